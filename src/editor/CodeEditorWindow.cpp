/*
 * Builds and runs the window in which one item's code is edited: toolbar, find bar, line numbers,
 * editor and status bar. The text travels from the constructor into item_code_, then through
 * load_code() into the editor, and back out over the message bus when it is saved. item_code_
 * holds the last loaded, saved or followed code, and the unsaved mark, the save and the closing
 * question all come from comparing the editor with it. Code changed elsewhere enters through
 * follow_item(), which replaces the shown text only if the user has typed nothing. Bus messages
 * come in through receiver(), which picks out cursor positions for the status bar.
 */
#include "editor/CodeEditorWindow.h"

#include "core/AppPaths.h"
#include "core/Bus.h"
#include "core/Dialogs.h"
#include "core/MonospaceFont.h"
#include "editor/AutoCompleteSystem.h"
#include "editor/CompletionHook.h"
#include "editor/EditorDiagnostics.h"
#include "editor/FindReplaceBar.h"
#include "editor/LineNumberArea.h"
#include "editor/PyCodeEditor.h"
#include "settings/Settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

// Creates the child widgets, connects them, and only then loads the code, because load_code() uses
// both the editor and the line number area.
CodeEditorWindow::CodeEditorWindow(const QString& item_id, const QString& item_title,
                                   const QString& item_type, const QString& item_code, bool item_lock,
                                   int item_line, const QStringList& item_parents, const QString& module_code,
                                   const QString& module_name, const QString& oop_file_path, QWidget* parent)
    : QWidget(parent), item_id_(item_id), item_title_(item_title), item_type_(item_type),
      item_code_(item_code), item_lock_(item_lock), item_line_(item_line), module_code_(module_code),
      module_name_(module_name), oop_file_path_(oop_file_path) {
    // The list arrives with the root last, while title_from_parents() wants it first, so the
    // window keeps a reversed copy.
    item_parents_ = item_parents;
    std::reverse(item_parents_.begin(), item_parents_.end());
    // Zero or a negative line means no known position, and numbering then starts at 1. With 40,
    // the first line of the text is shown as 40.
    start_line_number_ = item_line_ > 0 ? item_line_ : 1;

    // Qt deletes the window once a close is accepted, so a pointer kept elsewhere is dead after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString icon = AppPaths::image(QStringLiteral("icon.png"));
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));
    // "[*]": Qt shows the "*" while the text differs from the saved one
    setWindowTitle(title_from_parents(item_parents_) + QStringLiteral("[*]"));
    resize(900, 400);
    // Qt::Window makes this a window of its own even when a parent is given; without it the widget
    // would be drawn inside the parent.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The editor comes first because the line number area and the find bar are both built around
    // it.
    editor = new PyCodeEditor(start_line_number_, module_code_, module_name_, oop_file_path_, this);
    line_number_area = new LineNumberArea(editor, start_line_number_, this);
    find_replace_widget = new FindReplaceBar(editor, this);
    find_replace_widget->hide();
    // Sets `toolbar` and `find_action`; it has to run before the toolbar is put in the layout
    // below.
    _build_toolbar();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(line_number_area);
    row->addWidget(editor);

    status_bar = new QStatusBar(this);
    status_bar->setSizeGripEnabled(false);
    status_bar->setStyleSheet(QStringLiteral("QStatusBar { background: #1E1E1E; color: #888888; padding: 2px "
                                             "8px; font-family: Consolas; font-size: 10pt; }"));

    completion_status = new QLabel(status_bar);
    completion_status->setStyleSheet(QStringLiteral("color: #FFB74D; background: transparent;"));
    completion_status->hide();
    status_bar->addPermanentWidget(completion_status);
    editor->completion()->item_id = item_id;
    // Both completion signals share one label, so the later message replaces the earlier one. An
    // empty message, which tells that the trouble is over, hides the label.
    const auto show_completion_status = [this](const QString& message) {
        completion_status->setText(message);
        completion_status->setVisible(!message.isEmpty());
    };
    connect(editor->completion(), &AutoCompleteSystem::failed_here, this, show_completion_status);
    connect(editor->completion(), &AutoCompleteSystem::unavailable, this, show_completion_status);

    layout->addWidget(toolbar);
    layout->addWidget(find_replace_widget);
    layout->addLayout(row);
    layout->addWidget(status_bar);

    connect(editor, &PyCodeEditor::find_requested, this, &CodeEditorWindow::toggle_find_replace);
    connect(editor, &PyCodeEditor::replace_requested, this, [this] {
        // an open bar stays: what the user types next goes into the replace field
        if (find_replace_widget->isHidden())
            toggle_find_replace();
        // Has to follow the toggle, which puts the focus in the find field when it opens the bar.
        find_replace_widget->replace_input->setFocus();
        find_replace_widget->replace_input->selectAll();
    });
    // A new font size changes the line heights, so the numbers beside the text must be drawn
    // again.
    connect(editor, &PyCodeEditor::font_size_changed, line_number_area, qOverload<>(&QWidget::update));
    connect(find_replace_widget, &FindReplaceBar::close_requested, this,
            &CodeEditorWindow::hide_find_replace);

    // The channel is passed along with each message, and receiver() does the filtering.
    get_bus().listen(this, [this](const BusMessage& m) { receiver(m.channel, m); });
    connect(editor->document(), &QTextDocument::contentsChanged, this,
            &CodeEditorWindow::_update_unsaved_mark);
    load_code();
    // Made after load_code(), so that the check below finds the item's text already in the editor.
    diagnostics = new EditorDiagnostics(editor, item_id);
    // an item of the open design is checked at once: its red flag shows before any merge
    if (EditorDiagnostics::check_saved(item_id, item_code_))
        diagnostics->check_now();
}

// Turns a request list into a window. The order is id, title, type, code, lock and, optionally,
// the first line number. Gives null when one of the first five is absent or the id is empty, so
// the caller must test the result.
CodeEditorWindow* CodeEditorWindow::from_request(const QVariantList& request, const QStringList& parents,
                                                 const QString& module_code, const QString& module_name,
                                                 const QString& oop_file_path) {
    if (request.size() < 5 || request[0].toString().isEmpty())
        return nullptr;
    // An absent, unreadable or negative line becomes 0, which the constructor turns into 1.
    const int line = request.size() > 5 && request[5].canConvert<int>() ? std::max(0, request[5].toInt()) : 0;
    return new CodeEditorWindow(request[0].toString(), request[1].toString(), request[2].toString(),
                                request[3].toString(), request[4].toBool(), line, parents, module_code,
                                module_name, oop_file_path);
}

// The names "a" and "b" give "[ a ] -> [ b ]"; an empty list gives an empty string.
QString CodeEditorWindow::title_from_parents(const QStringList& root_first) {
    QStringList pieces;
    for (const QString& t : root_first)
        pieces << "[ " + t + " ]";
    return pieces.join(QStringLiteral(" -> "));
}

void CodeEditorWindow::_build_toolbar() {
    toolbar = new QToolBar(this);
    toolbar->setMovable(false);
    toolbar->setIconSize(QSize(20, 20));
    const bool dark = get_settings().dark_theme();
    toolbar->setStyleSheet(
        QStringLiteral(
            "QToolBar { background: %1; border: none; padding: 4px 8px; spacing: 6px; }"
            "QToolButton { background: transparent; border: none; border-radius: 3px; padding: 4px; }"
            "QToolButton:hover { background: %2; }"
            "QToolButton:pressed { background: %3; }"
            "QToolBar::separator { background: %4; width: 1px; margin: 4px 6px; }"
            "QLabel { color: #7F7F7F; background: transparent; }")
            .arg(dark ? "#2D2D2D" : "#E4E8ED", dark ? "#3E3E42" : "#D0D0D0", dark ? "#094771" : "#B8B8B8",
                 dark ? "#555555" : "#B8B8B8"));

    // A missing icon file leaves the entry with its fallback text.
    auto make = [this](const QString& file, const QString& fallback, const QString& tip) {
        // The action belongs to the window, and being on the toolbar as well is what makes a
        // shortcut set on it later work.
        auto* action = new QAction(fallback, this);
        const QString path = AppPaths::image(file);
        if (!path.isEmpty())
            action->setIcon(QIcon(path));
        action->setToolTip(tip);
        toolbar->addAction(action);
        return action;
    };
    save_action = make(QStringLiteral("save.png"), QString(), QStringLiteral("Save and Close (Ctrl+S)"));
    save_action->setShortcut(QKeySequence::Save);
    save_action->setShortcutContext(Qt::WindowShortcut);
    connect(save_action, &QAction::triggered, this, &CodeEditorWindow::save_and_close);

    save_keep_open_action =
        make(QStringLiteral("save_keep.png"), QStringLiteral("Save"), QStringLiteral("Save (Ctrl+Shift+S)"));
    save_keep_open_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    save_keep_open_action->setShortcutContext(Qt::WindowShortcut);
    connect(save_keep_open_action, &QAction::triggered, this, &CodeEditorWindow::save_code);

    // This action has no toolbar entry, so it is added to the window itself; a shortcut on an
    // action that no widget holds would never fire.
    go_to_line_action = new QAction(this);
    go_to_line_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    go_to_line_action->setShortcutContext(Qt::WindowShortcut);
    addAction(go_to_line_action);
    connect(go_to_line_action, &QAction::triggered, this, &CodeEditorWindow::go_to_line);

    find_action =
        make(QStringLiteral("find.png"), QStringLiteral("🔍"), QStringLiteral("Find & Replace (Ctrl+F)"));
    // The check mark mirrors whether the bar is open. A click flips it before the slot runs, and
    // the slot then sets it explicitly, so it also stays right when the editor's own signal opens
    // the bar.
    find_action->setCheckable(true);
    connect(find_action, &QAction::triggered, this, &CodeEditorWindow::toggle_find_replace);

    toolbar->addSeparator();

    font_decrease_action = make(QStringLiteral("font_decrease.png"), QStringLiteral("A-"),
                                QStringLiteral("Decrease Font Size (Ctrl+-  or Ctrl+Mouse Scroll)"));
    font_decrease_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+-")));
    font_decrease_action->setShortcutContext(Qt::WindowShortcut);
    connect(font_decrease_action, &QAction::triggered, this, &CodeEditorWindow::decrease_font_size);

    font_increase_action = make(QStringLiteral("font_increase.png"), QStringLiteral("A+"),
                                QStringLiteral("Increase Font Size (Ctrl+= or Ctrl+Mouse Scroll)"));
    font_increase_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+=")));
    font_increase_action->setShortcutContext(Qt::WindowShortcut);
    connect(font_increase_action, &QAction::triggered, this, &CodeEditorWindow::increase_font_size);

    // F3 / Shift+F3 search again from the editor, with the bar shown or not.
    find_next_action = new QAction(this);
    find_next_action->setShortcut(QKeySequence(Qt::Key_F3));
    find_previous_action = new QAction(this);
    find_previous_action->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    for (QAction* a : {find_next_action, find_previous_action}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(find_next_action, &QAction::triggered, this, [this] { _search_again(true); });
    connect(find_previous_action, &QAction::triggered, this, [this] { _search_again(false); });

    // An empty widget that takes all the spare width and so pushes the title to the right edge.
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    spacer->setStyleSheet(QStringLiteral("background: transparent;"));
    toolbar->addWidget(spacer);

    toolbar_title = new QLabel(item_id_, toolbar);
    toolbar_title->setStyleSheet(QStringLiteral(
        "color: #7F7F7F; font-family: Consolas; font-size: 12pt; font-weight: bold; padding: 4px 12px;"));
    toolbar->addWidget(toolbar_title);
}

// Applies the settings and puts item_code_ into the editor. It replaces the whole text without
// looking for unsaved typing, so it belongs to the construction of the window.
void CodeEditorWindow::load_code() {
    Settings& s = get_settings();
    if (editor->autocomplete())
        editor->autocomplete()->set_enabled(s.get_bool(QStringLiteral("autocomplete")));
    editor->setPlainText(item_code_);

    QFont font = MonospaceFont::make(s.get_string(QStringLiteral("editor_font_family")), 0);
    // A stored size outside the editor's limits is pulled to the nearest one, the same limits the
    // editor class declares for its font.
    font.setPointSize(std::clamp(s.get_int(QStringLiteral("editor_font_size")), PyCodeEditor::min_font_size,
                                 PyCodeEditor::max_font_size));
    font.setBold(true);
    editor->setFont(font);
    // The tab stop is set in pixels, so the setting is multiplied by the width of a space: 4
    // columns of 8 pixels give 32. It is measured with the final bold font, and a setting below 1
    // counts as 1.
    const int tab_setting = std::max(1, s.get_int(QStringLiteral("editor_tab_size")));
    editor->setTabStopDistance(tab_setting * QFontMetricsF(font).horizontalAdvance(u' '));

    editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid #444;"
                       " padding: 4px; selection-background-color: #264f78;"
                       " selection-color: #ffffff; }")
            .arg(s.get_string(QStringLiteral("editor_bg")), s.get_string(QStringLiteral("editor_fg"))));
    line_number_area->set_colours(QColor(s.get_string(QStringLiteral("line_number_bg"))),
                                  QColor(s.get_string(QStringLiteral("line_number_fg"))));
}

// Compares the editor with item_code_. The document counts one closing separator beyond the text,
// hence the minus one: "abc" has a characterCount() of 4.
bool CodeEditorWindow::is_changed() const {
    // the length first: most edits change it, and it costs nothing on a long text
    if (editor->document()->characterCount() - 1 != item_code_.size())
        return true;
    return editor->toPlainText() != item_code_;
}

// Runs on every change of the document and after item_code_ moves. The modified flag controls the
// "*" in the title, so undoing back to the saved text clears it.
void CodeEditorWindow::_update_unsaved_mark() {
    setWindowModified(is_changed());
}

// Works in the numbers shown beside the text, not in block numbers. With a first line of 10 and 5
// blocks the range is 10 to 14, and the answer 12 leads to block 2.
void CodeEditorWindow::go_to_line() {
    const int first = start_line_number_;
    const int last = first + editor->blockCount() - 1;
    bool ok = false;
    const QString answer = dialogs().text_input(
        this, QStringLiteral("Go to Line"), QStringLiteral("Line (%1 - %2):").arg(first).arg(last),
        QString::number(editor->textCursor().blockNumber() + first), &ok);
    if (!ok)
        return;
    bool number = false;
    const int line = answer.trimmed().toInt(&number);
    // Text that is no number and a number outside the range end the same way: a short message,
    // with the cursor left where it was.
    if (!number || line < first || line > last) {
        status_bar->showMessage(QStringLiteral("No line %1 here").arg(answer.trimmed()), 2000);
        return;
    }
    QTextCursor c(editor->document()->findBlockByNumber(line - first));
    editor->setTextCursor(c);
    editor->centerCursor();
    editor->setFocus();
}

// Sends the code out and makes it the new saved state. Calling it with nothing changed sends
// nothing.
void CodeEditorWindow::save_code() {
    // Runs before the text is read, so that the comparison and both messages use the corrected
    // indentation.
    editor->fix_indentation();
    const QString code = editor->toPlainText();
    if (code == item_code_) {
        status_bar->showMessage(QStringLiteral("No changes to save"), 1500);
        return;
    }
    sender(QStringLiteral("save_code"), QVariantList{item_id_, code});
    // Moves on before the mark is updated, otherwise the window would still count as changed. From
    // here a follow_item() with the same code only takes over the title.
    item_code_ = code;
    sender(QStringLiteral("returned-code"), QVariantList{item_id_, code});
    _update_unsaved_mark();
    status_bar->showMessage("Code saved for: " + item_title_, 2000);
    EditorDiagnostics::check_saved(item_id_, code); // its red flag follows the saved code
}

// After the save the editor and item_code_ agree, so closing asks no question.
void CodeEditorWindow::save_and_close() {
    save_code();
    close();
}

// Asks about unsaved text and tells the bus that the editor is going. The two messages are sent
// only once nothing can stop the close, so cancelling leaves the rest of the program undisturbed.
void CodeEditorWindow::closeEvent(QCloseEvent* event) {
    if (CompletionHook* popup = editor->autocomplete()) {
        try {
            popup->deactivate();
        } catch (...) {
            // a popup that cannot hide must not keep the window open
        }
    }
    if (is_changed() && !discard_on_close_) {
        const auto answer =
            dialogs().question(this, QStringLiteral("Unsaved Changes"),
                               QStringLiteral("Do you want to save changes before closing?"),
                               QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        if (answer == QMessageBox::Save) {
            save_code();
        } else if (answer != QMessageBox::Discard) {
            // Cancel, or any answer other than Save and Discard, keeps the window open and makes
            // close() return false.
            event->ignore();
            return;
        }
    }
    sender(QStringLiteral("remove_code_operations"), item_id_);
    sender(QStringLiteral("editor_closed"), item_id_);
    event->accept();
}

// Closes without the question about unsaved text. The flag is dropped again if the close is
// refused, so that a later ordinary close asks as usual.
void CodeEditorWindow::close_discarding() {
    discard_on_close_ = true;
    if (!close())
        discard_on_close_ = false;
}

void CodeEditorWindow::increase_font_size() {
    editor->step_font_size(+1);
}
void CodeEditorWindow::decrease_font_size() {
    editor->step_font_size(-1);
}

// Opens or closes the find bar, for the toolbar button and the editor's signal alike. It tests
// isHidden() rather than isVisible(), because the latter is also false while the window itself is
// not shown.
void CodeEditorWindow::toggle_find_replace() {
    if (find_replace_widget->isHidden()) {
        // a selection within one line is what the user wants to find
        const QString selected = editor->textCursor().selectedText();
        // selectedText() holds U+2029 where the text has a line break, so a search for "\n" would
        // miss a selection over several lines.
        if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator))
            find_replace_widget->find_input->setText(selected);
        find_replace_widget->show();
        find_action->setChecked(true);
        find_replace_widget->find_input->setFocus();
        find_replace_widget->find_input->selectAll();
    } else {
        find_replace_widget->hide();
        find_action->setChecked(false);
        editor->setFocus();
    }
}

// Searches with the text already in the find field, even while the bar is hidden. With an empty
// field it at most opens the bar; the search itself waits for the next key press.
void CodeEditorWindow::_search_again(bool forward) {
    if (find_replace_widget->find_input->text().isEmpty()) {
        if (find_replace_widget->isHidden())
            toggle_find_replace(); // nothing to search for yet: ask for it
        return;
    }
    forward ? find_replace_widget->find_next() : find_replace_widget->find_previous();
}

// Unlike the toggle, this ends with the bar hidden whatever its state was before.
void CodeEditorWindow::hide_find_replace() {
    find_replace_widget->hide();
    find_action->setChecked(false);
    editor->setFocus();
}

void CodeEditorWindow::bring_to_front() {
    show();
    raise();
    activateWindow();
}

// Takes over code and title that were changed elsewhere. item_code_ always follows, but text the
// user has typed stays in the editor and then counts as unsaved against the new code.
void CodeEditorWindow::follow_item(const QString& code, const QString& title) {
    item_title_ = title;
    if (code == item_code_)
        return;
    // Must be read before item_code_ is replaced; afterwards any difference from the new code
    // would look like typing.
    const bool typed = is_changed();
    item_code_ = code;
    if (typed) {
        status_bar->showMessage(
            QStringLiteral("The item's code was changed outside this editor; your unsaved text is kept "
                           "(saving puts it in place of the new code)"),
            8000);
    } else if (editor->toPlainText() != code) {
        const int line = editor->textCursor().blockNumber();
        // Replacing the text through a cursor keeps the undo history, which setPlainText() would
        // throw away, so the user can step back to the former code.
        QTextCursor all(editor->document());
        all.select(QTextCursor::Document);
        all.insertText(code);
        // The cursor returns to its former line, or to the last one if the new code is shorter:
        // from block 30 in a text that now has 12 blocks it goes to block 11.
        QTextCursor at(editor->document()->findBlockByNumber(std::min(line, editor->blockCount() - 1)));
        editor->setTextCursor(at);
        status_bar->showMessage(
            QStringLiteral("The item's code was changed outside this editor; it is shown now"), 5000);
    }
    _update_unsaved_mark();
}

void CodeEditorWindow::sender(const QString& command, const QVariant& payload, const QString& channel) {
    get_bus().send(channel, command, payload);
}

// Lets through only "LineNumber" on the "PyCodeEditor" channel. Other windows may hear the same
// message, so the window also checks that its own editor is the one sending.
void CodeEditorWindow::receiver(const QString& channel, const BusMessage& data) {
    if (channel != QLatin1String("PyCodeEditor") || data.command != QLatin1String("LineNumber"))
        return;
    if (!editor || !editor->is_sending())
        return; // another window's editor
    // A payload that is no list gives an empty one here, and anything but a pair of line and
    // column is ignored.
    const QVariantList position = data.payload.toList();
    if (position.size() == 2)
        line_number_updater(position[0].toInt(), position[1].toInt());
}

// Shown without a time limit, so it stays until another message replaces it. After a timed message
// has run out, the position returns only with the next update.
void CodeEditorWindow::line_number_updater(int line, int column) {
    status_bar->showMessage(QStringLiteral("L : %1  C : %2").arg(line).arg(column));
}
