#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class EditorDiagnostics;
class FindReplaceBar;
class LineNumberArea;
class PyCodeEditor;
class QAction;
class QLabel;
class QStatusBar;
class QToolBar;
struct BusMessage;

// The editor window of one code item. It edits a private copy of the code; saving
// publishes the new code on the bus ("save_code", then "returned-code").
//
// What the scene does with it (item_code_editor): keep a map item_id() ->
// QPointer<CodeEditorWindow>. For a request, when the map holds a live window that is
// not hidden, call bring_to_front() and stop; otherwise drop the entry, create the
// window with from_request(data, parents, module code, module name, project path),
// store it and show() it. Drop the entry on "editor_closed" (the window deletes itself
// once closed, so a QPointer also turns null). To close windows (item deleted, project
// closed) call close(): the close protocol, with its question, runs as for the user.
class CodeEditorWindow : public QWidget {
    Q_OBJECT
public:
    CodeEditorWindow(const QString& item_id, const QString& item_title, const QString& item_type,
                     const QString& item_code, bool item_lock, int item_line, const QStringList& item_parents,
                     const QString& module_code = QString(), const QString& module_name = QString(),
                     const QString& oop_file_path = QString(), QWidget* parent = nullptr);

    // From an editor request [identifier, title, kind, code, lock flag, line?] and the
    // parents (item first, as the scene's hierarchy gives them). Null when the request
    // is malformed (fewer than five elements or no identifier).
    static CodeEditorWindow* from_request(const QVariantList& request, const QStringList& parents,
                                          const QString& module_code = QString(),
                                          const QString& module_name = QString(),
                                          const QString& oop_file_path = QString());

    void load_code();
    void save_code();
    void save_and_close();
    // Asks for a line number (as the strip shows them) and moves the cursor there.
    void go_to_line();
    // Closes without the unsaved-changes question: the owner has already asked.
    void close_discarding();
    void increase_font_size();
    void decrease_font_size();
    void toggle_find_replace();
    void hide_find_replace();
    // Brings an open window to the front (the scene's second request for the same item).
    void bring_to_front();
    // The item's code was replaced from outside this window (undo, redo, the files, the
    // outside editor): it becomes the baseline. Without unsaved typing the editor shows it
    // (one step of the editor's own undo); with unsaved typing that text stays.
    Q_INVOKABLE void follow_item(const QString& code, const QString& title);

    void sender(const QString& command, const QVariant& payload,
                const QString& channel = QStringLiteral("CodeEditorWindow"));
    void receiver(const QString& channel, const BusMessage& data);
    void line_number_updater(int line, int column);

    bool is_changed() const;
    QString item_id() const { return item_id_; }
    QString item_title() const { return item_title_; }
    QString item_type() const { return item_type_; }
    QString item_code() const { return item_code_; }
    bool item_lock() const { return item_lock_; }
    int item_line() const { return item_line_; }
    QStringList item_parents() const { return item_parents_; }
    int start_line_number() const { return start_line_number_; }

    PyCodeEditor* editor = nullptr;
    FindReplaceBar* find_replace_widget = nullptr;
    LineNumberArea* line_number_area = nullptr;
    QToolBar* toolbar = nullptr;
    QStatusBar* status_bar = nullptr;
    QLabel* toolbar_title = nullptr;
    // Right end of the status bar: why completion cannot work, when it cannot.
    QLabel* completion_status = nullptr;
    // Compile errors and warnings of the code, underlined as the user types.
    EditorDiagnostics* diagnostics = nullptr;
    QAction* save_action = nullptr;
    // Saves and keeps the window open (Ctrl+Shift+S, which the editor's keys leave free).
    QAction* save_keep_open_action = nullptr;
    QAction* go_to_line_action = nullptr;
    QAction* find_action = nullptr;
    QAction* font_decrease_action = nullptr;
    QAction* font_increase_action = nullptr;
    QAction* find_next_action = nullptr;
    QAction* find_previous_action = nullptr;

    // "[ root ] -> [ ... ] -> [ item ]" from the parents, root first.
    static QString title_from_parents(const QStringList& root_first);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_toolbar();
    void _search_again(bool forward);
    void _update_unsaved_mark();

    QString item_id_;
    QString item_title_;
    QString item_type_;
    QString item_code_;
    bool item_lock_ = false;
    int item_line_ = 0;
    QStringList item_parents_;
    QString module_code_;
    QString module_name_;
    QString oop_file_path_;
    int start_line_number_ = 1;
    bool discard_on_close_ = false;
};
