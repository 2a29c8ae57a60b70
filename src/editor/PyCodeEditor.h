#pragma once

#include "codegen/PyLexer.h"
#include "editor/InsertedClosers.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QVariant>

class AutoCompleteSystem;
class CodeHighlighter;
class CompletionHook;

// The code text widget of an editor window: Python-aware keys, quote and bracket
// pairing, comment toggling, automatic indentation, the indentation normaliser,
// Control + wheel zoom and the cursor position on the bus.
class PyCodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int tab_size = 4;
    static constexpr int min_font_size = 8;
    static constexpr int max_font_size = 30;

    PyCodeEditor(int start_line_number, const QString& module_code, const QString& module_name,
                 const QString& oop_file_path, QWidget* parent = nullptr);

    // Indentation of 4 blanks per block level, meaning kept (IndentationNormaliser).
    void fix_indentation();
    static QString normalized_indentation(const QString& text);
    // The cursor's column counted from 1, a tab moving to the next multiple of `tab_width`.
    static int get_visual_column(const QTextCursor& cursor, int tab_width = tab_size);

    // Emits `data` (command, payload) on the bus under channel "PyCodeEditor".
    void sender(const QString& command, const QVariant& payload);
    // True while this editor delivers a message on the bus (tells its window the
    // position is its own editor's).
    bool is_sending() const { return sending_; }

    int start_line_number() const { return _start_line_number; }
    CodeHighlighter* highlighter() const { return highlighter_; }
    const QString& module_code() const { return module_code_; }
    const QString& module_name() const { return module_name_; }
    const QString& oop_file_path() const { return oop_file_path_; }

    // The completion popup: the editor's own AutoCompleteSystem (a child widget), or
    // another one installed here (not owned), or none.
    void set_autocomplete(CompletionHook* hook) { autocomplete_ = hook; }
    CompletionHook* autocomplete() const { return autocomplete_; }
    // The editor's own completion system (whatever set_autocomplete installed).
    AutoCompleteSystem* completion() const { return completion_; }

    // Where the cursor (the selection's start) stands: code, a string or a comment.
    PyLexer::Place cursor_place() const;

    // Editor font one point larger or smaller within 8..30; stores and saves the setting.
    void step_font_size(int delta);

    // Underlined stretches of the text (diagnostics), each with its message on hover.
    struct Mark {
        int start = 0;
        int end = 0;
        QString message;
        bool error = false;
    };
    void set_marks(const QList<Mark>& marks);
    const QList<Mark>& marks() const { return marks_; }
    // The messages of the marks at a document position, one per line.
    QString mark_message_at(int position) const;

    // Geometry of visible blocks, for the line-number strip.
    QTextBlock first_visible_block() const { return firstVisibleBlock(); }
    int block_top(const QTextBlock& block) const;
    int block_height(const QTextBlock& block) const;

signals:
    void find_requested();
    void replace_requested();
    void font_size_changed(int points);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool _handle_key(QKeyEvent* event);
    void _indent_selection();
    void _dedent_lines(bool whole_selection);
    void _type_quote(QChar quote);
    // An odd run of backslashes stands right before the cursor.
    bool _after_escape() const;
    void _step_over_closer();
    bool _backspace_pair();
    void _wrap_selection(const QString& before, const QString& after, int cursor_back);
    bool _backspace_in_indent();
    void _toggle_comments();
    void _auto_indent(QKeyEvent* event);
    void _cursor_moved();
    void _highlight_current_line();

    int _start_line_number = 1;
    QString module_code_;
    QString module_name_;
    QString oop_file_path_;
    CodeHighlighter* highlighter_ = nullptr;
    CompletionHook* autocomplete_ = nullptr;
    AutoCompleteSystem* completion_ = nullptr;
    bool sending_ = false;
    InsertedClosers closers_;
    QList<Mark> marks_;
    QList<QTextCursor> mark_cursors_; // each mark's stretch, following edits
};
