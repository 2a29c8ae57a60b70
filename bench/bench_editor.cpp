// Editor hot paths: colouring a large snippet, and one keystroke in it.
#include "editor/AutoCompleteSystem.h"
#include "editor/CodeEditorWindow.h"
#include "editor/CodeHighlighter.h"
#include "editor/DesignCompletion.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "editor/PyCodeEditor.h"
#include "python/PythonService.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QProcess>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {
// A snippet of `lines` lines mixing every rule: keywords, types, strings, numbers,
// comments, decorators and triple-quoted docstrings.
QString python_snippet(int lines) {
    static const char* block[] = {
        "class Shape{n}(object):",
        "    \"\"\"A shape with an area.",
        "    It keeps its size in self.size.\"\"\"",
        "    ## section heading",
        "    @property",
        "    def area(self, scale: float = 1.5) -> int:",
        "        # the area, rounded down",
        "        values = [len(str(x)) for x in range(10) if isinstance(x, int)]",
        "        text = 'it''s' + \"quoted # not a comment\" + f'{self.size}'",
        "        try:",
        "            return int(sum(values) * scale) / 2.0",
        "        except (ValueError, ZeroDivisionError) as error:",
        "            raise RuntimeError(\"failed\") from error",
        "        import os, sys, json, datetime",
        "        stamp = datetime.datetime.now()  ### big note",
        "        path = pathlib.Path(os.getcwd()) / 'data.json'",
    };
    const int n = int(std::size(block));
    QStringList out;
    out.reserve(lines);
    for (int i = 0; i < lines; ++i)
        out << QString::fromLatin1(block[i % n]).replace("{n}", QString::number(i / n));
    return out.join('\n');
}
} // namespace

namespace {
// An interpreter that has jedi, as the completion tests look for one ("" when none).
QString interpreter_with_jedi() {
    for (const QString& p : {PythonService::interpreter(), QStringLiteral("/usr/bin/python3")})
        if (!p.isEmpty() && QProcess::execute(p, {"-c", "import jedi"}) == 0)
            return p;
    return QString();
}

// Types one key into the editor and runs the event loop until the popup is filled
// again (or 10 s pass). False on time-out.
bool key_until_popup(CodeEditorWindow& window, Qt::Key key, const QString& text) {
    AutoCompleteSystem* ac = window.editor->completion();
    QEventLoop loop;
    bool shown = false;
    const auto c = QObject::connect(ac, &AutoCompleteSystem::candidates_shown, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(window.editor, &press);
    if (!shown)
        loop.exec();
    QObject::disconnect(c);
    return shown;
}

// Completion armed at the end of the window's text, then one letter typed and taken back
// in turn, each time until the popup is filled again.
void type_and_complete(benchmark::State& state, CodeEditorWindow& window) {
    window.show();
    QTextCursor end = window.editor->textCursor();
    end.movePosition(QTextCursor::End);
    window.editor->setTextCursor(end);
    window.editor->completion()->activate_and_show();
    // warm: jedi imported and this module read once
    if (!key_until_popup(window, Qt::Key_R, "r") || !key_until_popup(window, Qt::Key_Backspace, QString())) {
        state.SkipWithError("the helper did not answer");
        return;
    }
    bool typed = false;
    for (auto _ : state) {
        const bool ok = typed ? key_until_popup(window, Qt::Key_Backspace, QString())
                              : key_until_popup(window, Qt::Key_R, "r");
        typed = !typed;
        if (!ok) {
            state.SkipWithError("the helper did not answer");
            break;
        }
    }
    window.editor->completion()->deactivate();
    window.editor->document()->setModified(false);
    window.editor->setPlainText(window.item_code()); // closes without a question
    window.close();
}

// A module of about 500 lines whose last line asks for members of self ("area").
QString completion_module() {
    return python_snippet(496) + "\n    def probe(self):\n        return self.a";
}
} // namespace

static void BM_HighlightDocument(benchmark::State& state) {
    const QString code = python_snippet(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument doc;
        doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
        CodeHighlighter highlighter(&doc);
        doc.setPlainText(code); // Qt colours every block synchronously here
        benchmark::DoNotOptimize(doc.lastBlock().layout()->formats().size());
    }
}
BENCHMARK(BM_HighlightDocument)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_TypeAtEnd(benchmark::State& state) {
    CodeEditorWindow window("a1b2c3", "area", "Method", python_snippet(int(state.range(0))), false, 1,
                            {"area"});
    window.show();
    QApplication::processEvents();
    QTextCursor end = window.editor->textCursor();
    end.movePosition(QTextCursor::End);
    window.editor->setTextCursor(end);
    // completion armed, as while the user types with the popup in use
    const QString python = interpreter_with_jedi();
    if (!python.isEmpty())
        get_settings().set("python_interpreter", python);
    get_settings().set("autocomplete", true);
    window.editor->completion()->set_enabled(true);
    window.editor->completion()->activate_and_show();
    QApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(window.editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(window.editor, &release);
        QApplication::processEvents(); // layout and repaint requests of the keystroke
    }
    window.editor->completion()->deactivate();
    window.editor->document()->setModified(false);
    window.editor->setPlainText(window.item_code()); // closes without a question
    window.close();
}
BENCHMARK(BM_TypeAtEnd)->Arg(10000)->Unit(benchmark::kMillisecond);

// One completion request to a warm helper, from the keystroke to the popup filled.
static void BM_CompletionWarm(benchmark::State& state) {
    const QString python = interpreter_with_jedi();
    if (python.isEmpty()) {
        state.SkipWithError("no Python with jedi");
        return;
    }
    get_settings().set("python_interpreter", python);
    get_settings().set("autocomplete", true);
    CodeEditorWindow window("a1b2c3", "probe", "Method", completion_module(), false, 1, {"probe"});
    type_and_complete(state, window);
}
BENCHMARK(BM_CompletionWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same in a design never merged: each keystroke writes the item's module as the merge
// would (here 100 classes of 5 methods, about 2,000 lines) and asks jedi in it.
static void BM_CompletionInDesign(benchmark::State& state) {
    const QString python = interpreter_with_jedi();
    if (python.isEmpty()) {
        state.SkipWithError("no Python with jedi");
        return;
    }
    get_settings().set("python_interpreter", python);
    get_settings().set("autocomplete", true);
    DesignScene scene{[](const QString&) {}, nlohmann::ordered_json(), QString()};
    auto make = [&](const QString& kind, BaseItem* parent, const QString& title, const QString& code) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene.new_unique_id());
        item->module_id = parent ? parent->module_id : item->item_id();
        item->code = code;
        if (parent) {
            parent->add_child(item);
            item->update_path_recursive();
        } else {
            item->path = "/";
            scene.addItem(item);
        }
        return item;
    };
    BaseItem* module = make("Module", nullptr, "shapes", "import math");
    BaseItem* probe = nullptr;
    for (int c = 0; c < 100; ++c) {
        BaseItem* cls = make("Class", module, QString("Shape%1").arg(c), QString("class Shape%1:").arg(c));
        for (int m = 0; m < 5; ++m)
            probe = make("Method", cls, QString("area%1").arg(m),
                         QString("def area%1(self):\n    size = %1\n    return math.pi * size").arg(m));
    }
    DesignCompletion::design() = [&] { return &scene; };
    CodeEditorWindow window(probe->item_id(), "area4", "Method", "def area4(self):\n    return self.a", false, 0,
                            {"area4"});
    type_and_complete(state, window);
    DesignCompletion::design() = nullptr;
}
BENCHMARK(BM_CompletionInDesign)->Unit(benchmark::kMillisecond)->UseRealTime();
