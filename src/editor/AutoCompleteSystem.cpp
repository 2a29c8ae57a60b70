/*
 * Offers completions for a Python editor in a popup, with a second window for the selected entry's
 * documentation. Ctrl+Space or a typed name arms it; while armed, each text change leads through a
 * timer to show_completions(), which sends the source and cursor position to a shared helper. The
 * reply passes through _answer() to show_candidates(), and complete_selected() writes the choice
 * into the editor and disarms. Hiding the windows does not disarm. One request is out at a time,
 * and changes made meanwhile are remembered in ask_again_.
 */
#include "editor/AutoCompleteSystem.h"

#include "codegen/ProjectPaths.h"
#include "editor/CompletionContext.h"
#include "editor/DesignCompletion.h"
#include "editor/PyCodeEditor.h"
#include "settings/Settings.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
constexpr int popup_width = 220;
constexpr int row_height = 22;
constexpr int max_popup_height = 200;
constexpr int max_doc_width = 250;
constexpr int max_doc_chars = 200;

// Counted in code points, as the engine counts columns.
int code_point_column(const QTextCursor& cursor) {
    // positionInBlock() counts UTF-16 units, so a character outside the basic plane counts twice
    // there: after one letter and one emoji it says 3, while this gives 2.
    return int(cursor.block().text().left(cursor.positionInBlock()).toUcs4().size());
}

bool is_word(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// A missing key and a value that is not a string, such as null, both give an empty string, so a
// partial entry from the helper still makes a row.
QString text_of(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
} // namespace

AutoCompleteSystem::AutoCompleteSystem(PyCodeEditor* editor_widget, const QString& module_code_text,
                                       const QString& module_name_text, const QString& oop_path)
    : QFrame(editor_widget, Qt::ToolTip | Qt::WindowStaysOnTopHint), editor(editor_widget),
      module_code(module_code_text), module_name(module_name_text), oop_file_path(oop_path) {
    setObjectName(QStringLiteral("AutoCompletePopup"));
    autocomplete_enabled = get_settings().get_bool(QStringLiteral("autocomplete"));
    as_you_type = get_settings().get_bool(QStringLiteral("autocomplete_as_you_type"));
    setStyleSheet(QStringLiteral(
        "#AutoCompletePopup { background: #1e1e1e; border: 1px solid #444; border-radius: 4px; }"
        "QListWidget { background: #1e1e1e; color: white; border: none; outline: none; padding: 2px;"
        " font-family: Consolas; font-size: 9pt; }"
        "QListWidget::item { padding: 3px 6px; border-radius: 3px; }"
        "QListWidget::item:selected { background: #264f78; color: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    list_widget = new QListWidget(this);
    list_widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets eventFilter() see the list's keys before the list handles them.
    list_widget->installEventFilter(this);
    layout->addWidget(list_widget);

    // A child of the editor, not of the popup, and a window of its own, so hiding the popup does
    // not hide it; hideEvent() does that.
    doc_popup = new QFrame(editor, Qt::ToolTip | Qt::WindowStaysOnTopHint);
    doc_popup->setObjectName(QStringLiteral("AutoCompleteDoc"));
    doc_popup->setStyleSheet(
        QStringLiteral("#AutoCompleteDoc { background: #252526; border: 1px solid #444; border-radius: 4px; }"
                       "QLabel { color: white; background: transparent; padding: 6px; font-family: Consolas;"
                       " font-size: 8pt; }"));
    auto* doc_layout = new QVBoxLayout(doc_popup);
    doc_layout->setContentsMargins(4, 4, 4, 4);
    doc_label = new QLabel(doc_popup);
    doc_label->setTextFormat(Qt::RichText);
    doc_label->setWordWrap(true);
    doc_label->setMaximumWidth(max_doc_width);
    doc_layout->addWidget(doc_label);
    hide();
    doc_popup->hide();

    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Space")), editor);
    // The shortcut works only while the editor itself has the focus, so several editors in one
    // window do not compete for the same keys.
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, &AutoCompleteSystem::activate_and_show);

    // Zero delay and single shot: changes made within one turn of the event loop restart the timer
    // and end in one call, which runs after the edit is complete and the cursor is in place.
    text_change_timer.setSingleShot(true);
    text_change_timer.setInterval(0);
    connect(&text_change_timer, &QTimer::timeout, this, &AutoCompleteSystem::on_text_changed_delayed);
    connect(editor, &QPlainTextEdit::textChanged, &text_change_timer, qOverload<>(&QTimer::start));
    connect(list_widget, &QListWidget::currentRowChanged, this, &AutoCompleteSystem::update_doc_popup);
    connect(list_widget, &QListWidget::itemClicked, this, &AutoCompleteSystem::complete_selected);

    // A tool-tip window does not follow its window: hide it when that one moves or
    // goes to the background (still armed: the next change shows it again).
    editor->window()->installEventFilter(this);

    if (autocomplete_enabled)
        warm_up();
}

// One helper serves every editor; it is created on first use and lives until the process ends.
PythonService& AutoCompleteSystem::service() {
    static PythonService completion_helper;
    return completion_helper;
}

void AutoCompleteSystem::warm_up() {
    static bool warmed = false;
    if (warmed)
        return;
    // Set before the request goes out, so it is sent once per process even if it fails. The reply
    // is ignored because only the loading matters.
    warmed = true;
    PythonService::RequestOptions options;
    options.timeout_ms = 30000; // importing jedi on a cold disk
    service().request(
        QStringLiteral("completion_warmup"), nlohmann::json::object(), nullptr,
        [](const PythonService::Reply&) {}, options);
}

// Arms the popup. The design folder is written here and not at each request, so the requests that
// follow while armed reuse the same folder.
void AutoCompleteSystem::activate_and_show() {
    if (!autocomplete_enabled)
        return;
    active = true;
    // the other modules as they stand now, for imports of them
    if (!item_id.isEmpty())
        design_folder_ = DesignCompletion::write_design_folder();
    show_completions();
}

void AutoCompleteSystem::deactivate() {
    active = false;
    // Otherwise the reply still on its way would start another request. That reply, if good, finds
    // `active` false in _answer() and shows nothing.
    ask_again_ = false;
    _hide_all();
}

// Leaves `active` alone, so the next text change can bring the popup back; deactivate() is the way
// to end the session.
void AutoCompleteSystem::_hide_all() {
    hide();
    doc_popup->hide();
}

void AutoCompleteSystem::hideEvent(QHideEvent* event) {
    doc_popup->hide();
    QFrame::hideEvent(event);
}

void AutoCompleteSystem::set_enabled(bool enabled) {
    autocomplete_enabled = enabled;
    as_you_type = get_settings().get_bool(QStringLiteral("autocomplete_as_you_type"));
}

void AutoCompleteSystem::on_text_changed_delayed() {
    // Taken and cleared before any return, so the mark left by complete_selected() covers one
    // round of changes and cannot silence later typing.
    const bool inserted = std::exchange(inserted_, false);
    if (!autocomplete_enabled)
        return;
    if (active) {
        show_completions();
    } else if (as_you_type && !inserted && editor->hasFocus() && _typed_a_name()) {
        activate_and_show();
    }
}

// Tells whether the text before the cursor looks like a name being typed. "pri" and "self." do;
// "pr" is too short, "12." is a number, and ")." counts as the end of a call.
bool AutoCompleteSystem::_typed_a_name() const {
    const QTextCursor cursor = editor->textCursor();
    if (cursor.hasSelection() || editor->cursor_place() != PyLexer::Place::Code)
        return false;
    const QString line = cursor.block().text();
    const int column = cursor.positionInBlock();
    if (column < line.size() && is_word(line[column]))
        return false; // inside a name: the user edits, not types
    // A dot in the first column has nothing before it and does not count. This also keeps line[end
    // - 1] below within the line.
    const bool dot = column > 1 && line[column - 1] == u'.';
    const int end = dot ? column - 1 : column;
    int start = end;
    while (start > 0 && is_word(line[start - 1]))
        --start;
    if (dot) // after a name (not a number) or a call or subscript
        return start < end ? !line[start].isDigit() : line[end - 1] == u')' || line[end - 1] == u']';
    // The length is that of the last part only: in "self.na" it is 2, so an unarmed popup stays
    // closed until a third letter.
    return end - start >= 3 && !line[start].isDigit();
}

void AutoCompleteSystem::show_completions() {
    if (!active)
        return;
    if (in_flight_) {
        // asked again when the answer comes: the text is read and sent once per answer
        ask_again_ = true;
        return;
    }
    const QTextCursor cursor = editor->textCursor();
    nlohmann::json params = {{"limit", max_rows}};
    CompletionContext context;
    // place() takes the UTF-16 column, unlike CompletionContext::build() below, which takes code
    // points; the two must not be swapped.
    if (const auto placed = DesignCompletion::place(item_id, editor->toPlainText(), cursor.blockNumber() + 1,
                                                    cursor.positionInBlock())) {
        // the module as the merge would write it, the design's other modules beside it
        context = {placed->text, placed->line, placed->column};
        // The folder is empty until activate_and_show() has written one; the request then goes out
        // without project paths.
        if (!design_folder_.isEmpty()) {
            params["project"] = design_folder_.toStdString();
            params["path"] = placed->path.toStdString();
            params["sys_path"] = nlohmann::json::array({ProjectPaths::source_folder_for(oop_file_path).toStdString()});
        }
    } else {
        // No place in the design: the source is built from the editor's text and the module code
        // given to the constructor.
        context = CompletionContext::build(editor->toPlainText(), cursor.blockNumber() + 1,
                                           code_point_column(cursor), editor->start_line_number(), module_code,
                                           module_name, oop_file_path);
    }
    params["source"] = context.source.toStdString();
    params["line"] = context.line;
    params["column"] = context.column;
    // Compared in _answer() to recognise a reply to a text that has changed since.
    asked_revision_ = editor->document()->revision();
    PythonService::RequestOptions options;
    // one kind per editor: another window's request must never replace this one's
    options.latest_only_kind = QStringLiteral("completions@%1").arg(quintptr(this), 0, 16);
    options.timeout_ms = 15000;
    in_flight_ = true;
    service().request(
        QStringLiteral("completions"), params, this,
        [this](const PythonService::Reply& reply) {
            // Must come before show_completions() below, which would otherwise see a request in
            // flight and only set ask_again_ once more.
            in_flight_ = false;
            // A failed reply is not followed by a new request even if the text changed; its error
            // goes to _answer(), and the next change asks again.
            if (ask_again_ && reply.ok) {
                ask_again_ = false; // this answer is for an older text
                show_completions();
                return;
            }
            ask_again_ = false;
            _answer(reply);
        },
        options);
}

// Deals with a failure first, then withdraws old error messages, and only then checks whether the
// reply still fits the text.
void AutoCompleteSystem::_answer(const PythonService::Reply& reply) {
    if (!reply.ok) {
        _hide_all();
        if (reply.unavailable) {
            _report(reply.error);
        } else {
            // the helper works, only not at this place: said until an answer comes
            failed_ = true;
            emit failed_here("⚠️ No completion here: " + reply.error);
        }
        return;
    }
    // An empty text withdraws the message. This stands before the check for an outdated reply,
    // since even an outdated one proves that the helper works again.
    if (reported_) {
        reported_ = false;
        emit unavailable(QString());
    }
    if (failed_) {
        failed_ = false;
        emit failed_here(QString());
    }
    // Disarmed meanwhile, or the text changed since: a newer request is on its way.
    if (!active || editor->document()->revision() != asked_revision_)
        return;
    QList<Candidate> candidates;
    const auto list = reply.result.find("completions");
    // A result without the array leaves the list empty, which hides the popup; entries that are
    // not objects are skipped.
    if (list != reply.result.end() && list->is_array())
        for (const auto& c : *list)
            if (c.is_object())
                candidates.append(
                    {text_of(c, "name"), text_of(c, "type"), text_of(c, "complete"), text_of(c, "doc")});
    show_candidates(candidates);
}

void AutoCompleteSystem::_report(const QString& problem) {
    // Said once and not again at each keystroke, until a good reply clears the flag.
    if (reported_)
        return;
    reported_ = true;
    emit unavailable("⚠️ Completion unavailable: " + problem);
}

void AutoCompleteSystem::show_candidates(const QList<Candidate>& candidates) {
    if (candidates.isEmpty()) {
        _hide_all(); // still armed: the next change may find some
        return;
    }
    list_widget->clear();
    const int rows = int(std::min<qsizetype>(candidates.size(), max_rows));
    for (int i = 0; i < rows; ++i) {
        auto* item = new QListWidgetItem(candidates[i].name);
        item->setForeground(QColor(get_color_for_type(candidates[i].kind)));
        // The three roles are a private agreement with update_doc_popup(), which reads them back
        // by the same numbers: kind, completed form, documentation.
        item->setData(Qt::UserRole + 1, candidates[i].kind);
        item->setData(Qt::UserRole + 2, candidates[i].complete);
        item->setData(Qt::UserRole + 3, candidates[i].doc);
        list_widget->addItem(item);
    }
    list_widget->setCurrentRow(0);
    // fixed: the list's own minimum must not make a short popup taller
    setFixedSize(popup_width, std::min(rows * row_height + 10, max_popup_height));
    const QRect r = editor->cursorRect();
    // cursorRect() is in viewport coordinates, so the viewport does the mapping, not the editor.
    move(editor->viewport()->mapToGlobal(r.bottomRight()) + QPoint(0, 4));
    show();
    raise();
    // Called again after show(): setCurrentRow() above may have run it while the popup was still
    // hidden, and then it only hides the documentation.
    update_doc_popup();
    emit candidates_shown(rows);
}

QString AutoCompleteSystem::get_color_for_type(const QString& kind) {
    static const QHash<QString, QString> colours = {
        {"module", "#BA68C8"},   {"class", "#FFD54F"},     {"function", "#FFD54F"}, {"method", "#FFD54F"},
        {"property", "#81C784"}, {"statement", "#64B5F6"}, {"keyword", "#FF6347"},  {"param", "#9CDCFE"},
        {"path", "#CE9178"},     {"builtin", "#FFD54F"}};
    // A kind not in the table, an empty one included, gets light grey.
    return colours.value(kind, QStringLiteral("#D4D4D4"));
}

void AutoCompleteSystem::update_doc_popup() {
    QListWidgetItem* item = list_widget->currentItem();
    if (!item || !isVisible()) {
        doc_popup->hide();
        return;
    }
    const QString name = item->text();
    const QString complete = item->data(Qt::UserRole + 2).toString();
    QString kind = item->data(Qt::UserRole + 1).toString();
    QString doc = item->data(Qt::UserRole + 3).toString();
    if (kind.isEmpty())
        kind = QStringLiteral("unknown");
    if (doc.isEmpty())
        doc = QStringLiteral("No documentation available");
    else if (doc.size() > max_doc_chars)
        doc = doc.left(max_doc_chars) + "...";
    // Escaped: documentation is full of "<" and "&", which are text here, not markup.
    auto html = [](const QString& t) { return t.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")); };
    doc_label->setText(
        QStringLiteral(
            "<div style=\"font-family: Consolas; font-size: 8pt;\">"
            "<b style=\"font-size: 10pt;\">%1</b><br>"
            "<span style=\"color: #4FC1FF;\">%2</span><br>"
            "<span style=\"color: #C586C0;\">Type:</span> <span style=\"color: #CE9178;\">%3</span><br>"
            "<span style=\"color: #D4D4D4;\">%4</span></div>")
            .arg(html(name), html(complete.isEmpty() ? name : complete), html(kind), html(doc)));
    // Undoes the fixed size an earlier wide entry may have left, so that adjustSize() can fit this
    // one.
    doc_popup->setMinimumSize(0, 0);
    doc_popup->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    doc_popup->adjustSize();
    if (doc_popup->width() > max_doc_width)
        doc_popup->setFixedSize(max_doc_width, doc_popup->height());
    doc_popup->move(mapToGlobal(QPoint(width(), 0)) + QPoint(5, 0));
    doc_popup->show();
}

// Replaces the whole word around the cursor, not only the part before it: with the cursor after
// "na" in "self.name", choosing "names" gives "self.names".
void AutoCompleteSystem::complete_selected() {
    QListWidgetItem* item = list_widget->currentItem();
    if (!item)
        return;
    const QString text = item->text().trimmed();
    QTextCursor cursor = editor->textCursor();
    cursor.clearSelection();
    const QString line = cursor.block().text();
    const int column = cursor.positionInBlock();
    int start = column, end = column;
    while (start > 0 && is_word(line[start - 1]))
        --start;
    while (end < line.size() && is_word(line[end]))
        ++end;
    // Columns count within the line, setPosition() within the document; the block's start joins
    // the two.
    const int block = cursor.block().position();
    cursor.setPosition(block + start);
    cursor.setPosition(block + end, QTextCursor::KeepAnchor);
    // disarmed first: the insertion must not ask for completions again
    deactivate();
    // Disarming alone is not enough: the change reaches the timer later, and the completed name
    // could pass _typed_a_name() and open the popup again.
    inserted_ = true;
    cursor.insertText(text);
    // textCursor() gave a copy, so the editor's own cursor is put after the inserted text here.
    editor->setTextCursor(cursor);
    editor->setFocus();
}

void AutoCompleteSystem::select_previous() {
    const int n = list_widget->count();
    if (n > 0)
        list_widget->setCurrentRow((list_widget->currentRow() - 1 + n) % n);
}

void AutoCompleteSystem::select_next() {
    const int n = list_widget->count();
    if (n > 0)
        list_widget->setCurrentRow((list_widget->currentRow() + 1) % n);
}

// Keys while the popup itself has the keyboard focus.
bool AutoCompleteSystem::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor->window() &&
        (event->type() == QEvent::Move || event->type() == QEvent::WindowDeactivate ||
         event->type() == QEvent::Hide)) {
        _hide_all();
        // Only observed: the window must still handle its own event.
        return false;
    }
    if (watched == list_widget && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            complete_selected();
            // True keeps the key from the list; for Up and Down its own handling would move the
            // selection a second time.
            return true;
        case Qt::Key_Escape:
            // Escape disarms, so further typing does not refresh the popup, unlike the hiding
            // above.
            deactivate();
            editor->setFocus();
            return true;
        case Qt::Key_Up:
            select_previous();
            return true;
        case Qt::Key_Down:
            select_next();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
