/*
 * Shows one item's record in a form, tracks what the user edits and sends just the differences on
 * Apply. A bus message brings a record in; loading fills the widgets and then stores a baseline in
 * loaded_fields_, so an edit is simply a field whose shown value no longer equals the baseline.
 * current_item_id_ decides whether there is anything to apply, and type_label doubles as the
 * record of the item's kind. The widgets must therefore be filled, type_label included, before the
 * baseline is taken. A reload collects the edits first, loads the new record and puts them back on
 * top.
 */
#include "panels/InspectorDock.h"

#include "core/AppPaths.h"
#include "core/Bus.h"
#include "panels/TodoDialog.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The middle QWidget in the second selector is the scroll area's viewport; the body is matched by
// the object name given in the constructor, so renaming one means renaming the other.
const char* const SCROLL_STYLE =
    "QScrollArea { border: none; background: transparent; }"
    "QScrollArea > QWidget > QWidget#inspector_body { background: transparent; }"
    "QScrollBar:vertical { width: 10px; background: #2D2D2D; margin: 0px; }"
    "QScrollBar::handle:vertical { background: #555; border-radius: 5px; min-height: 20px; }"
    "QScrollBar::handle:vertical:hover { background: #777; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }";

const char* const READ_ONLY_TITLE_STYLE = "QLineEdit { background-color: #f5f5f5; color: #333; }";
const char* const DARK_READ_ONLY_TITLE_STYLE = "QLineEdit { background-color: #2D2D2D; color: #BBBBBB; }";

// Exact, case-sensitive match. These kinds alone get an editable title, a layout choice and a
// title in what Apply sends; "Entry Point" is not one of them, nor is the empty text of a cleared
// type_label.
bool is_module_kind(const QString& kind) {
    return kind == "Module" || kind == "Test Module";
}

// An empty path yields a null icon, which _make_flag_button tests for to fall back to text; the
// other buttons then just show no picture.
QIcon icon_or_null(const QString& name) {
    const QString path = AppPaths::image(name);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

// Created without a parent: the form row it is added to hands it to the page.
QLabel* selectable_label(const QString& style) {
    auto* label = new QLabel;
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(style);
    // a long creation date wraps instead of widening the dock past the window
    label->setWordWrap(true);
    return label;
}
} // namespace

// Built on the first call and kept for the program's life, so the reference and iterators into it
// stay valid. A kind missing here gets an unstyled header.
const QHash<QString, QPair<QColor, QColor>>& InspectorDock::COLOR_MAP() {
    static const QHash<QString, QPair<QColor, QColor>> map{
        {"Module", {QColor(179, 80, 73), QColor(245, 247, 250)}},
        {"Entry Point", {QColor(71, 32, 29), QColor(200, 200, 200)}},
        {"Test Module", {QColor(130, 59, 53), QColor(245, 247, 250)}},
        {"Class", {QColor(100, 149, 237), QColor(255, 255, 255)}},
        {"Abstract", {QColor(70, 130, 180), QColor(255, 255, 255)}},
        {"Mixin", {QColor(65, 105, 225), QColor(255, 255, 255)}},
        {"Dataclass", {QColor(30, 144, 255), QColor(255, 255, 255)}},
        {"Exception", {QColor(0, 100, 200), QColor(255, 255, 255)}},
        {"Enum", {QColor(25, 25, 112), QColor(200, 200, 255)}},
        {"Nested Class", {QColor(72, 118, 255), QColor(255, 255, 255)}},
        {"Descriptor", {QColor(0, 80, 160), QColor(200, 220, 255)}},
        {"Method", {QColor(56, 142, 60), QColor(245, 247, 250)}},
        {"Static Method", {QColor(27, 94, 32), QColor(245, 247, 250)}},
        {"Class Method", {QColor(139, 195, 74), QColor(20, 20, 20)}},
        {"Magic Method", {QColor(0, 150, 121), QColor(245, 247, 250)}},
        {"Property", {QColor(156, 39, 176), QColor(245, 247, 250)}},
        {"Function", {QColor(209, 196, 255), QColor(0, 0, 0)}},
        {"Async Function", {QColor(179, 157, 219), QColor(255, 255, 255)}},
        {"Generator", {QColor(149, 117, 205), QColor(255, 255, 255)}},
        {"Decorator", {QColor(126, 87, 194), QColor(255, 255, 255)}},
        {"Locked", {QColor(180, 180, 190), QColor(50, 50, 60)}},
        {"Isolate", {QColor(230, 230, 230), QColor(127, 127, 127)}},
    };
    return map;
}

InspectorDock::InspectorDock(QWidget* parent) : QDockWidget("Inspector", parent) {
    setObjectName("InspectorDock");

    auto* scroll = new QScrollArea(this);
    // Lets the body follow the dock's width, so there is vertical scrolling instead of a form
    // stuck at its initial size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(SCROLL_STYLE);

    auto* body = new QWidget;
    body->setObjectName("inspector_body");
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    status_box = new QFrame;
    // _set_header styles the box and its label by object name, so the kind's colours do not spill
    // onto other frames and labels.
    status_box->setObjectName("status_box");
    status_box->setFixedHeight(45);
    auto* header_layout = new QVBoxLayout(status_box);
    header_layout->setContentsMargins(4, 0, 4, 0);
    title_label = new QLabel("No item selected");
    title_label->setObjectName("title_label");
    title_label->setAlignment(Qt::AlignCenter);
    // a long title is clipped inside the header rather than pushing the fields out of view
    title_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont header_font = title_label->font();
    header_font.setPointSize(14);
    header_font.setBold(true);
    title_label->setFont(header_font);
    header_layout->addWidget(title_label);
    layout->addWidget(status_box);

    tabs = new QTabWidget;
    tabs->addTab(_build_general_tab(), "General");
    tabs->addTab(_build_document_tab(), "Document");
    connect(tabs, &QTabWidget::currentChanged, this, [this] { _update_action_buttons(); });
    layout->addWidget(tabs);

    todo_btn = new QPushButton("ToDo List (0)");
    todo_btn->setObjectName("todo_btn");
    todo_btn->setIcon(icon_or_null("todo_list2.png"));
    todo_btn->setIconSize(QSize(24, 24));
    todo_btn->setFixedHeight(50);
    connect(todo_btn, &QPushButton::clicked, this, &InspectorDock::open_todo);
    layout->addWidget(todo_btn);

    // An empty label serves as a spacer between the two buttons.
    layout->addWidget(new QLabel);

    apply_btn = new QPushButton("Apply Changes");
    apply_btn->setObjectName("apply_btn");
    apply_btn->setIcon(icon_or_null("apply2.png"));
    apply_btn->setIconSize(QSize(24, 24));
    apply_btn->setFixedHeight(60);
    connect(apply_btn, &QPushButton::clicked, this, &InspectorDock::apply_all_changes);
    layout->addWidget(apply_btn);
    layout->addStretch(1);

    // The scroll area takes ownership of the body here, and the dock takes the scroll area, so
    // widgets built without a parent are deleted with the dock.
    scroll->setWidget(body);
    setWidget(scroll);

    // Subscribing and clearing come last because both lead to code that touches widgets from every
    // section above, without null checks.
    get_bus().listen(this, [this](const BusMessage& m) { reciver(m); });
    clear_and_disable_item_dock();
}

QWidget* InspectorDock::_build_general_tab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);

    id_label = selectable_label("color: grey; font-style: italic;");
    created_label = selectable_label("color: #4DD0E1;");
    type_label = selectable_label("color: #4DD0E1;");
    author_edit = new QLineEdit;
    revision_edit = new QLineEdit;
    title_edit = new QLineEdit;
    tag_edit = new QLineEdit;
    comment_edit = new QPlainTextEdit;
    comment_edit->setMaximumHeight(100);
    // on_comment_changed uses both flag buttons, so comment_edit must stay untouched until they
    // have been created below.
    connect(comment_edit, &QPlainTextEdit::textChanged, this, &InspectorDock::on_comment_changed);

    green_flag_btn =
        _make_flag_button("Green Flag (Toggle)", "g_flag.png", QString::fromUtf8("✅"), "#4CAF50", "#388E3C");
    red_flag_btn =
        _make_flag_button("Red Flag (Toggle)", "r_flag.png", QString::fromUtf8("🚫"), "#f44336", "#c62828");
    // toggled rather than clicked: it also fires when code calls setChecked, and loading a record
    // relies on that to bring g_flag and r_flag in line with the buttons.
    connect(green_flag_btn, &QPushButton::toggled, this, &InspectorDock::on_green_flag_toggled);
    connect(red_flag_btn, &QPushButton::toggled, this, &InspectorDock::on_red_flag_toggled);
    auto* flags = new QHBoxLayout;
    flags->addWidget(green_flag_btn);
    flags->addWidget(red_flag_btn);
    flags->addStretch(1);

    form->addRow("ID", id_label);
    form->addRow("Created", created_label);
    form->addRow("Type", type_label);
    form->addRow(new QLabel);
    form->addRow("Author", author_edit);
    form->addRow("Revision", revision_edit);
    form->addRow("Title", title_edit);
    form->addRow(new QLabel);
    form->addRow("Tag", tag_edit);
    form->addRow(new QLabel);
    form->addRow("Issues", comment_edit);
    form->addRow("Flags:", flags);
    // a short label: the dock keeps the width the window gives it
    source_layout_check = new QCheckBox("As read");
    source_layout_check->setToolTip("Written back as it was read: the merge writes this module's items in "
                                    "their order, each text as it stands, with no blank lines or blocks of "
                                    "its own");
    package_label = selectable_label("color: #4DD0E1;");
    package_label->setWordWrap(true);
    // only the box and its text take a click, not the row's empty rest
    source_layout_check->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    form->addRow("Layout", source_layout_check);
    form->addRow("Package", package_label);
    return page;
}

QWidget* InspectorDock::_build_document_tab() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    docstring_edit = new QPlainTextEdit;
    form->addRow("Docstring", docstring_edit);
    return page;
}

// Makes a checkable 30 by 30 button. The fallback text appears only when the icon is not found;
// the two colours apply while the button is checked.
QPushButton* InspectorDock::_make_flag_button(const QString& tooltip, const QString& icon,
                                              const QString& fallback, const QString& checked_bg,
                                              const QString& checked_border) {
    auto* b = new QPushButton;
    b->setCheckable(true);
    b->setFixedSize(30, 30);
    b->setToolTip(tooltip);
    const QIcon i = icon_or_null(icon);
    if (i.isNull()) {
        b->setText(fallback);
    } else {
        b->setIcon(i);
        b->setIconSize(QSize(24, 24));
    }
    b->setStyleSheet(QString("QPushButton { background-color: #e0e0e0; border: 2px solid #cccccc;"
                             " border-radius: 4px; font-size: 16px; padding: 0px; }"
                             "QPushButton:checked { background-color: %1; border: 2px solid %2; }"
                             "QPushButton:hover { border: 2px solid #999999; }")
                         .arg(checked_bg, checked_border));
    return b;
}

// For "Enum" the colours are (25, 25, 112) and (200, 200, 255), which become #191970 for the box
// and #c8c8ff for the text. With an unknown kind the style is reset, so the previous item's
// colours do not linger.
void InspectorDock::_set_header(const QString& kind, const QString& text) {
    title_label->setText(text);
    const auto it = COLOR_MAP().constFind(kind);
    if (it == COLOR_MAP().constEnd()) {
        status_box->setStyleSheet({});
        return;
    }
    status_box->setStyleSheet(QString("QFrame#status_box { background-color: %1; border-radius: 5px; }"
                                      "QLabel#title_label { color: %2; background: transparent; }")
                                  .arg(it->first.name(), it->second.name()));
}

void InspectorDock::_set_title_editable(bool editable) {
    title_edit->setReadOnly(!editable);
    // The theme is read on each call, so a theme change reaches the field the next time an item is
    // loaded or the dock is cleared.
    const char* read_only = get_settings().dark_theme() ? DARK_READ_ONLY_TITLE_STYLE : READ_ONLY_TITLE_STYLE;
    title_edit->setStyleSheet(editable ? QString() : QString(read_only));
}

void InspectorDock::_update_action_buttons() {
    const bool shown = !current_item_id_.isEmpty();
    todo_btn->setEnabled(shown);
    apply_btn->setEnabled(shown);
}

// Enabling locks the title as well; load_item_data_to_dock unlocks it afterwards for a module that
// has one. Call this before that step, not after it.
void InspectorDock::enable_item_dock(bool enabled) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{author_edit, revision_edit, title_edit, tag_edit, comment_edit,
                                         docstring_edit, green_flag_btn, red_flag_btn})
        w->setEnabled(enabled);
    // Goes by the kind currently in type_label. During a load that is still the previous item's,
    // which is why the load sets this box again once the new kind is in place.
    source_layout_check->setEnabled(enabled && is_module_kind(type_label->text()));
    if (enabled)
        _set_title_editable(false);
}

// Returns the dock to its empty state; edits not yet applied are dropped. With the id empty,
// reload, Apply and the to-do button all return early.
void InspectorDock::clear_and_disable_item_dock() {
    current_item_id_.clear();
    loaded_fields_.clear();
    for (QLabel* l : {id_label, created_label, type_label})
        l->clear();
    for (QLineEdit* e : {author_edit, revision_edit, title_edit, tag_edit})
        e->clear();
    comment_edit->clear();
    docstring_edit->clear();
    source_layout_check->setChecked(false);
    package_label->clear();
    todo_list.clear();
    update_todo_display();
    clear_flags();
    _set_title_editable(false);
    // Disables title_edit along with the rest, so the line that enables it again has to come
    // after.
    enable_item_dock(false);
    title_edit->setEnabled(true); // read-only, not disabled: its text stays selectable
    todo_btn->setEnabled(false);
    apply_btn->setEnabled(false);
    status_box->setStyleSheet({});
    title_label->setText("No item selected");
}

// Replaces everything shown, unapplied edits included; reload_item_data is the path that keeps
// them. A record without an id leaves the dock as it was.
void InspectorDock::load_item_data_to_dock(const QVariantMap& record) {
    const QString id = record.value("item_id").toString();
    if (id.isEmpty())
        return; // a record that names no item cannot be applied to one
    current_item_id_ = id;
    enable_item_dock(true);
    _update_action_buttons();

    const QString kind = record.value("item_type").toString();
    const QString title = record.value("title").toString();
    // Without a title the header reads "N/A" while the field itself stays empty and locked, even
    // for a module, so the placeholder can't be sent as a title.
    if (!title.isEmpty()) {
        title_edit->setText(title);
        _set_header(kind, title);
        _set_title_editable(is_module_kind(kind));
    } else {
        title_edit->clear();
        _set_header(kind, "N/A");
        _set_title_editable(false);
    }

    // The fallback applies only when the key is absent; a value that is present but empty stays
    // empty. A fallback such as "Unknown" becomes part of the baseline and so is not sent unless
    // the user changes it.
    auto text_or = [&](const char* key, const QString& fallback) {
        auto it = record.constFind(key);
        return it == record.constEnd() ? fallback : it->toString();
    };
    id_label->setText(id);
    created_label->setText(text_or("created_at", "Unknown"));
    // Has to be set before _shown_fields runs below, which reads the kind from this label to treat
    // the title and layout.
    type_label->setText(kind);
    source_layout_check->setEnabled(is_module_kind(kind));
    source_layout_check->setChecked(text_or("layout", {}) == "source");
    package_label->setText(text_or("package_path", {}));
    author_edit->setText(text_or("author", "Unknown"));
    revision_edit->setText(text_or("revision", "1.0"));
    tag_edit->setText(text_or("item_tag", {}));
    comment_edit->setPlainText(text_or("comment", {}));
    // enable_item_dock enabled both flag buttons whatever the comment holds; this corrects them
    // even if setting the text emitted no change.
    on_comment_changed();

    // Clears the previous item's flags first. Green wins if the record has both: g_flag shows true
    // and r_flag false, while the baseline keeps r_flag true, so the next Apply sends r_flag as
    // false.
    clear_flags();
    if (record.value("g_flag").toBool())
        green_flag_btn->setChecked(true);
    else if (record.value("r_flag").toBool())
        red_flag_btn->setChecked(true);

    todo_list = TodoEntries::normalise(record.value("todo_list"));
    update_todo_display();
    docstring_edit->setPlainText(text_or("docstring", {}));
    // what the item holds, so a value the dock shows differently (both flags set) is sent
    loaded_fields_ = _shown_fields();
    // The raw title, not the normalised one: a module stored as "my mod" is shown as "my_mod" by
    // _shown_fields, counts as edited and is sent with the next Apply.
    loaded_fields_["title"] = title;
    loaded_fields_["g_flag"] = record.value("g_flag").toBool();
    loaded_fields_["r_flag"] = record.value("r_flag").toBool();
}

void InspectorDock::reload_item_data(const QVariantMap& record) {
    if (current_item_id_.isEmpty() || record.value("item_id").toString() != current_item_id_)
        return;
    // Taken before loading, which overwrites both widgets and baseline. If the user typed author
    // "B" over "A" and the new record has "A" with revision "2.0", the dock ends up with "B" and
    // "2.0", and author is still the only pending edit.
    const QVariantMap edited = _edited_fields();
    load_item_data_to_dock(record);
    for (auto it = edited.cbegin(); it != edited.cend(); ++it)
        _show_field(it.key(), it.value());
}

QVariantMap InspectorDock::_shown_fields() const {
    // A module's title is trimmed and each remaining whitespace character becomes an underscore: "
    // my  mod " gives "my__mod". Other kinds are only trimmed.
    QString title = title_edit->text().trimmed();
    if (is_module_kind(type_label->text()))
        for (QChar& c : title)
            if (c.isSpace())
                c = '_';
    QVariantMap shown{
        {"author", author_edit->text()},
        {"revision", revision_edit->text()},
        {"title", title},
        {"item_tag", tag_edit->text()},
        {"comment", comment_edit->toPlainText()},
        {"todo_list", TodoEntries::to_variant(todo_list)},
        {"docstring", docstring_edit->toPlainText()},
        {"g_flag", g_flag},
        {"r_flag", r_flag},
    };
    // The key exists for modules only, so other kinds never report a layout edit. An unticked box
    // gives an empty string.
    if (is_module_kind(type_label->text()))
        shown.insert("layout", source_layout_check->isChecked() ? QStringLiteral("source") : QString());
    return shown;
}

QVariantMap InspectorDock::_edited_fields() const {
    const QVariantMap shown = _shown_fields();
    QVariantMap edited;
    // A key absent from the baseline compares as an invalid QVariant and so counts as edited. A
    // field changed and then changed back does not.
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (loaded_fields_.value(it.key()) != it.value())
            edited.insert(it.key(), it.value());
    return edited;
}

// Puts one kept edit back into its widget. A title is restored only for modules, as other kinds
// take theirs from the new record; an unknown key is ignored. Checking a flag unchecks the other
// through the toggle handlers, so the two stay exclusive here too.
void InspectorDock::_show_field(const QString& key, const QVariant& value) {
    if (key == "author")
        author_edit->setText(value.toString());
    else if (key == "revision")
        revision_edit->setText(value.toString());
    else if (key == "title" && is_module_kind(type_label->text()))
        title_edit->setText(value.toString());
    else if (key == "item_tag")
        tag_edit->setText(value.toString());
    else if (key == "comment")
        comment_edit->setPlainText(value.toString());
    else if (key == "todo_list")
        set_todo_list(TodoEntries::normalise(value));
    else if (key == "docstring")
        docstring_edit->setPlainText(value.toString());
    else if (key == "layout")
        source_layout_check->setChecked(value.toString() == "source");
    else if (key == "g_flag" || key == "r_flag")
        (key == "g_flag" ? green_flag_btn : red_flag_btn)->setChecked(value.toBool());
}

void InspectorDock::apply_all_changes() {
    if (current_item_id_.isEmpty())
        return;
    // Only what the user changed: the rest may have changed in the item since (its
    // code gives a class or method its title), and writing it back would undo that.
    QVariantMap fields = _edited_fields();
    // a title that follows from the code is never sent back
    if (!is_module_kind(type_label->text()))
        fields.remove("title");
    // Copied before sending, so item_applied names the item that was applied even if a listener
    // makes the dock show another one.
    const QString id = current_item_id_;
    // The payload is a list of the id and a map of the changed fields. With no edits nothing goes
    // out on the bus, though item_applied is still emitted.
    if (!fields.isEmpty())
        sender(QVariantList{id, fields});
    // The item stays selected and shown, so Delete or a new child still reach it: what is
    // shown is the new baseline until its owner shows the item as it now is.
    loaded_fields_ = _shown_fields();
    emit item_applied(id);
}

void InspectorDock::open_todo() {
    if (current_item_id_.isEmpty())
        return;
    // show() returns at once, so the dialog outlives this call. It deletes itself when closed, and
    // the QPointer in dialog then turns null by itself.
    auto* d = new TodoDialog(todo_list, current_item_id_, this);
    d->setAttribute(Qt::WA_DeleteOnClose);
    connect(d, &QDialog::finished, this, &InspectorDock::update_todo_display);
    dialog = d;
    d->show();
}

void InspectorDock::set_todo_list(const TodoEntries::List& list) {
    todo_list = list;
    update_todo_display();
}

void InspectorDock::update_todo_display() {
    const qsizetype count = todo_list.size();
    todo_btn->setText(QString("ToDo List (%1)").arg(count));
    todo_btn->setStyleSheet(count > 0 ? QString("QPushButton { background-color: #4CAF50; }") : QString());
}

// Keeps the flags exclusive. Unchecking red emits toggled(false), which runs on_red_flag_toggled,
// but its unchecked branch touches only r_flag, so the two handlers do not call each other in a
// loop.
void InspectorDock::on_green_flag_toggled(bool checked) {
    if (checked) {
        g_flag = true;
        r_flag = false;
        red_flag_btn->setChecked(false);
    } else {
        g_flag = false;
    }
}

void InspectorDock::on_red_flag_toggled(bool checked) {
    if (checked) {
        r_flag = true;
        g_flag = false;
        green_flag_btn->setChecked(false);
    } else {
        r_flag = false;
    }
}

// The buttons emit toggled only when their state changes, so the fields are also reset directly.
void InspectorDock::clear_flags() {
    green_flag_btn->setChecked(false);
    red_flag_btn->setChecked(false);
    g_flag = false;
    r_flag = false;
}

// The flags can be clicked only while there is a comment; whitespace alone counts as none.
// Disabling a button leaves its checked state, and a flag loaded without a comment is still shown.
void InspectorDock::on_comment_changed() {
    const bool has_text = !comment_edit->toPlainText().trimmed().isEmpty();
    green_flag_btn->setEnabled(has_text);
    red_flag_btn->setEnabled(has_text);
}

// Any other channel or command is ignored, and so is a dock message whose payload is not a
// QVariantMap, leaving the current item in place.
void InspectorDock::reciver(const BusMessage& m) {
    if (m.channel == QLatin1String("BaseItem") && m.command == QLatin1String("dock")) {
        if (m.payload.typeId() == QMetaType::QVariantMap)
            load_item_data_to_dock(m.payload.toMap());
    } else if (m.channel == QLatin1String("Canvas") && m.command == QLatin1String("click on empty space")) {
        clear_and_disable_item_dock();
    }
}

void InspectorDock::sender(const QVariant& payload) {
    get_bus().send("InspectorDock", "refresh_item_data", payload);
}
