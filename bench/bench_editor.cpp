// Editor hot paths: colouring a large snippet, and one keystroke in it.
#include "editor/CodeEditorWindow.h"
#include "editor/CodeHighlighter.h"
#include "editor/PyCodeEditor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>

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
    QApplication::processEvents();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(window.editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(window.editor, &release);
        QApplication::processEvents(); // layout and repaint requests of the keystroke
    }
    window.editor->document()->setModified(false);
    window.editor->setPlainText(window.item_code()); // closes without a question
    window.close();
}
BENCHMARK(BM_TypeAtEnd)->Arg(10000)->Unit(benchmark::kMillisecond);
