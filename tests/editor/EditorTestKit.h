#pragma once

// Shared fixtures of the editor tests: a shown, active editor window and a cursor
// notation for texts ("|" is the cursor, "^" the anchor of a selection).

#include "core/Bus.h"
#include "editor/CodeEditorWindow.h"
#include "editor/PyCodeEditor.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace editor_kit {

// Every test run starts from the default editor settings in a private settings file.
inline void isolate_settings() {
    QStandardPaths::setTestModeEnabled(true);
    Settings& s = get_settings();
    s.set("editor_font_size", 11);
    s.set("editor_tab_size", 4);
    s.set("editor_font_family", "Consolas");
}

inline std::unique_ptr<CodeEditorWindow> open_window(const QString& code = QString(), int line = 0,
                                                     const QStringList& parents = {"method", "Shape",
                                                                                   "shapes"}) {
    auto w = std::make_unique<CodeEditorWindow>("a1b2c3", "method", "Method", code, false, line, parents);
    w->setAttribute(Qt::WA_DeleteOnClose, false); // the test owns it
    w->show();
    QApplication::setActiveWindow(w.get());
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("editor window did not become active");
    w->editor->setFocus();
    return w;
}

// Sets the text; "|" marks the cursor and an optional "^" the anchor of a selection.
inline void set_marked_text(QPlainTextEdit* editor, QString marked) {
    int anchor = marked.indexOf('^');
    if (anchor >= 0)
        marked.remove(anchor, 1);
    int cursor = marked.indexOf('|');
    if (cursor >= 0)
        marked.remove(cursor, 1);
    else
        cursor = int(marked.size());
    if (anchor > cursor && anchor >= 0)
        --anchor; // "|" stood before "^"
    editor->setPlainText(marked);
    QTextCursor c(editor->document());
    c.setPosition(anchor >= 0 ? anchor : cursor);
    c.setPosition(cursor, QTextCursor::KeepAnchor);
    editor->setTextCursor(c);
}

// The text with "|" at the cursor and "^" at the anchor when something is selected.
inline QString marked_text(const QPlainTextEdit* editor) {
    QString text = editor->toPlainText();
    const QTextCursor c = editor->textCursor();
    const int pos = c.position(), anchor = c.anchor();
    if (c.hasSelection() && anchor > pos) {
        text.insert(anchor, '^');
        text.insert(pos, '|');
    } else {
        text.insert(pos, '|');
        if (c.hasSelection())
            text.insert(anchor, '^');
    }
    return text;
}

// Records the messages of the given channels, in order, as "command" strings.
class BusRecorder : public QObject {
public:
    explicit BusRecorder(const QStringList& channels) {
        get_bus().listen(this, [this, channels](const BusMessage& m) {
            if (channels.contains(m.channel)) {
                commands << m.command;
                payloads << m.payload;
            }
        });
    }
    QStringList commands;
    QVariantList payloads;
};

} // namespace editor_kit
