/*
 * Builds a modal dialog of five tabs that edits a Settings store. Each page builder only creates
 * and wires widgets; _load_to_ui() then fills them from the store, once at the end of construction
 * and again after a reset. Edits stay in the widgets and in _temp_colors until Apply gathers them
 * with _ui_to_settings(), sets them, saves, and refreshes the look through the store and the
 * hooks. Resetting everything takes effect in the store and the file at once, whereas the smaller
 * reset buttons only change what the page shows.
 */
#include "settings/SettingsDialog.h"

#include "core/Dialogs.h"
#include "settings/DefaultAiPrompt.h"
#include "settings/Settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The value of `key`, or the default table's when the store lacks it.
QVariant stored(const Settings& s, const QString& key) {
    // The table is rebuilt on each call, which is cheap enough for filling a dialog but makes this
    // a poor choice for code that runs often.
    const nlohmann::ordered_json defaults = Settings::_defaults();
    auto it = defaults.find(key.toStdString());
    return s.get(key, it != defaults.end() ? json_to_variant(*it) : QVariant());
}

const char* const EDITOR_GROUP_STYLE =
    "QGroupBox { font-weight: bold; border: 1px solid #cccccc; border-radius: 5px;"
    " margin-top: 10px; padding-top: 10px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 3px; }"
    "QRadioButton { spacing: 8px; padding: 4px; font-weight: normal; }"
    "QRadioButton::indicator { width: 15px; height: 15px; border-radius: 8px; }"
    "QRadioButton::indicator:unchecked { background-color: white; border: 1px solid #888; }"
    "QRadioButton::indicator:checked { background-color: #0078D4; border: 2px solid #0078D4; }";
} // namespace

// Gives the rows of the Colors tab in display order. The same texts form the settings keys, as in
// "color_Async Function", so renaming an entry cuts it off from the colour a user has already
// saved.
const QStringList& SettingsDialog::color_kinds() {
    static const QStringList kinds{"Module",        "Entry Point",    "Test Module",  "Class",
                                   "Abstract",      "Mixin",          "Dataclass",    "Exception",
                                   "Enum",          "Nested Class",   "Descriptor",   "Method",
                                   "Static Method", "Class Method",   "Magic Method", "Property",
                                   "Function",      "Async Function", "Generator",    "Decorator"};
    return kinds;
}

// The position in this list is also the radio button id, so it must keep the order and length of
// the labels in _build_general(). Index 3, for example, is "sublime" here and "Sublime Text"
// there.
const QStringList& SettingsDialog::external_editor_values() {
    static const QStringList values{"pycharm", "vscode", "notepad", "sublime", "gedit",
                                    "kate",    "gvim",   "emacs",   "xdg-open"};
    return values;
}

// A null `store` selects the shared one of get_settings(); passing another lets the dialog work on
// a separate file.
SettingsDialog::SettingsDialog(QWidget* parent, SettingsDialogHooks hooks, Settings* store)
    : QDialog(parent), settings(store ? *store : get_settings()), hooks_(std::move(hooks)) {
    setWindowTitle("Settings");
    setMinimumSize(600, 500);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    tabs->addTab(_build_general(), "General");
    tabs->addTab(_build_editor(), "Editor");
    tabs->addTab(_build_colors(), "Colors");
    tabs->addTab(_build_ai_prompt(), "AI Prompt");
    tabs->addTab(_build_canvas(), "Canvas");
    layout->addWidget(tabs);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    reset_button = new QPushButton("Reset All", this);
    apply_button = new QPushButton("Apply", this);
    cancel_button = new QPushButton("Cancel", this);
    // Makes Return trigger Apply unless another button that accepts it has the focus.
    apply_button->setDefault(true);
    buttons->addWidget(reset_button);
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);

    connect(reset_button, &QPushButton::clicked, this, [this] { _reset(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { _apply(); });
    // Nothing needs undoing here because edits reach the store only in _apply(). A Reset All that
    // was confirmed before is already saved, so Cancel does not take it back.
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);

    // Has to come after all the pages are built, since it writes to widgets of every tab.
    _load_to_ui();
}

// Editable so that a stored family missing from this machine can still be shown and kept. In a
// fixed list, setCurrentText() would ignore "Consolas" where it is not installed, and Apply would
// store some other font.
QComboBox* SettingsDialog::_font_box() {
    auto* box = new QComboBox();
    box->setEditable(true);
    QStringList families = QFontDatabase::families();
    families.sort();
    box->addItems(families);
    return box;
}

// `field` refers to the caller's member pointer, which is set here, so the member is usable only
// after this call. The returned row holds the field and its button.
QWidget* SettingsDialog::_color_field(QLineEdit*& field) {
    auto* row = new QWidget();
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    field = new QLineEdit(row);
    // Read-only, so the user can change the text only through the colour dialog and cannot type a
    // malformed colour.
    field->setReadOnly(true);
    auto* choose = new QPushButton("Choose", row);
    h->addWidget(field);
    h->addWidget(choose);
    QLineEdit* target = field;
    // Keyed by the field, so the button that belongs to a given colour can be found again.
    choose_buttons.insert(target, choose);
    connect(choose, &QPushButton::clicked, this, [this, target] { _pick_color(target); });
    return row;
}

QWidget* SettingsDialog::_build_general() {
    auto* page = new QWidget();
    auto* form = new QFormLayout(page);

    theme = new QComboBox();
    theme->addItems({"dark", "light"});
    form->addRow("Theme:", theme);

    font_family = _font_box();
    form->addRow("Font:", font_family);

    font_size = new QSpinBox();
    // A spin box clamps what it is given: a stored 30 appears as 20, and Apply then stores 20.
    font_size->setRange(8, 20);
    form->addRow("Font Size:", font_size);

    grid_size = new QSpinBox();
    grid_size->setRange(10, 100);
    form->addRow("Grid Size:", grid_size);

    form->addRow("Grid Color:", _color_field(grid_color));

    auto* group = new QGroupBox("External Editor");
    group->setStyleSheet(EDITOR_GROUP_STYLE);
    // two columns: the Windows editors left, the ones Linux desktops have right
    auto* grid = new QGridLayout(group);
    // The group provides ids and exclusivity only; the layout and the group box take care of
    // placing the buttons.
    external_editor = new QButtonGroup(this);
    external_editor->setExclusive(true);
    const QStringList labels{"PyCharm",      "VS Code", "Notepad++",
                             "Sublime Text", "gedit",   "Kate",
                             "gVim",         "Emacs",   "System Default (xdg-open)"};
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QRadioButton(labels[i], group);
        // The id is the index into external_editor_values(), which is how checkedId() is turned
        // back into a stored value.
        external_editor->addButton(button, i);
        editor_buttons.append(button);
        // The first four go down the left column and the remaining five down the right. For i = 3
        // this gives row 3, column 0; for i = 4 it gives row 0, column 1; and for i = 8 it gives
        // row 4, column 1.
        grid->addWidget(button, i < 4 ? i : i - 4, i < 4 ? 0 : 1);
    }
    form->addRow(group);

    python_interpreter = new QLineEdit();
    python_interpreter->setPlaceholderText("python3 on the search path");
    auto* interpreter_row = new QWidget();
    auto* interpreter_layout = new QHBoxLayout(interpreter_row);
    interpreter_layout->setContentsMargins(0, 0, 0, 0);
    auto* browse = new QPushButton("Browse...", interpreter_row);
    interpreter_layout->addWidget(python_interpreter);
    interpreter_layout->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = dialogs().open_file(this, "Python Interpreter", QString(), "All Files (*)");
        // An empty path means nothing was picked, and the present entry is kept.
        if (!path.isEmpty())
            python_interpreter->setText(path);
    });
    form->addRow("Python Interpreter:", interpreter_row);

    // the grid colour default follows the theme unless the user chose one
    connect(theme, &QComboBox::currentTextChanged, this, [this](const QString& now) {
        // The previous theme can be inferred because the box has exactly two entries; a third
        // would need the old value remembered. Going from light to dark turns "#e5e5e5" into
        // "#3a3a3a", while a chosen "#ff0000" matches neither default and stays.
        const QString before = now == "dark" ? "light" : "dark";
        if (grid_color->text().compare(Settings::default_grid_color(before), Qt::CaseInsensitive) == 0)
            grid_color->setText(Settings::default_grid_color(now));
    });
    return page;
}

// The colour fields here share _color_field() with the grid colour, so they have no preview square
// and do not use _temp_colors.
QWidget* SettingsDialog::_build_editor() {
    auto* page = new QWidget();
    auto* form = new QFormLayout(page);

    editor_font_family = _font_box();
    form->addRow("Editor Font:", editor_font_family);
    form->addRow("Editor Background:", _color_field(editor_bg));
    form->addRow("Text Color:", _color_field(editor_fg));
    form->addRow("Line Number BG:", _color_field(line_number_bg));
    form->addRow("Line Number Color:", _color_field(line_number_fg));

    editor_font_size = new QSpinBox();
    editor_font_size->setRange(8, 24);
    form->addRow("Font Size:", editor_font_size);

    editor_tab_size = new QSpinBox();
    // The default of 4 lies inside the range; a stored 1 or 12 would be shown as 2 or 8.
    editor_tab_size->setRange(2, 8);
    form->addRow("Tab Size:", editor_tab_size);

    autocomplete = new QCheckBox();
    form->addRow("AutoComplete:", autocomplete);
    autocomplete_as_you_type = new QCheckBox();
    form->addRow("Complete As You Type:", autocomplete_as_you_type);
    return page;
}

QWidget* SettingsDialog::_build_colors() {
    auto* page = new QWidget();
    auto* v = new QVBoxLayout(page);

    auto* info = new QLabel("Customize Colors for Each Item Type. Click 'Choose' to pick a new color.");
    info->setWordWrap(true);
    info->setStyleSheet("color: #888; padding: 5px;");
    v->addWidget(info);

    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the width of the view, so the rows only have to scroll
    // vertically.
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget();
    auto* form = new QFormLayout(inner);
    form->setVerticalSpacing(6);

    for (const QString& kind : color_kinds()) {
        auto* row = new QWidget();
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);

        auto* preview = new QLabel(row);
        preview->setFixedSize(24, 24);
        auto* field = new QLineEdit(row);
        field->setReadOnly(true);
        field->setFixedWidth(100);
        auto* choose = new QPushButton("Choose Color", row);
        auto* reset = new QPushButton("↺", row);
        // The dark style sheet has a rule for this name that removes the side padding. With the
        // general 12 px on each side and a 1 px border, a 30 px button would leave only 4 px for
        // the arrow.
        reset->setObjectName("reset_color_button");
        reset->setFixedWidth(30);
        reset->setToolTip("Reset to Defaults?");

        h->addWidget(preview);
        h->addWidget(field);
        h->addWidget(choose);
        h->addWidget(reset);
        h->addStretch();

        // Loading and collecting look these maps up by kind for every entry of color_kinds(). A
        // kind without an entry would yield a null pointer there, so each row has to be
        // registered.
        color_pickers.insert(kind, field);
        color_previews.insert(kind, preview);
        color_choose_buttons.insert(kind, choose);
        color_reset_buttons.insert(kind, reset);
        // The lambdas capture the row's own pointers and a copy of the kind, so each button acts
        // on its row without searching the maps.
        connect(choose, &QPushButton::clicked, this,
                [this, field, kind, preview] { _pick_color_with_preview(field, kind, preview); });
        connect(reset, &QPushButton::clicked, this,
                [this, field, kind, preview] { _reset_color_with_preview(field, kind, preview); });
        form->addRow(kind + ":", row);
    }
    scroll->setWidget(inner);
    v->addWidget(scroll);
    return page;
}

QWidget* SettingsDialog::_build_ai_prompt() {
    auto* page = new QWidget();
    auto* v = new QVBoxLayout(page);

    auto* info =
        new QLabel("Customize the AI prompt that is sent to the AI model when analyzing project code.");
    info->setWordWrap(true);
    info->setStyleSheet("color: #888;");
    v->addWidget(info);

    ai_reset_button = new QPushButton("Reset to Default");
    ai_reset_button->setFixedHeight(30);
    // Only the text box is refilled; the store keeps its old prompt until Apply.
    connect(ai_reset_button, &QPushButton::clicked, this, [this] { _reset_ai_prompt(); });
    v->addWidget(ai_reset_button);

    ai_prompt = new QPlainTextEdit();
    ai_prompt->setPlaceholderText("Enter your custom AI prompt here...");
    // The widget's own sheet overrides the application's, so the box stays dark in the light theme
    // too.
    ai_prompt->setStyleSheet("QPlainTextEdit { background-color: #1E1E1E; color: #D4D4D4;"
                             " border: 1px solid #444; padding: 8px; }");
    ai_prompt->setFont(QFont("Consolas", 10));
    // The slot writes to char_count, which is created a few lines below, so no text may be put
    // into the box before that.
    connect(ai_prompt, &QPlainTextEdit::textChanged, this, [this] { _update_char_count(); });
    v->addWidget(ai_prompt);

    char_count = new QLabel("Characters: 0");
    char_count->setStyleSheet("color: #888;");
    v->addWidget(char_count);
    return page;
}

QWidget* SettingsDialog::_build_canvas() {
    auto* page = new QWidget();
    auto* form = new QFormLayout(page);
    // Values are rounded to two decimals, so a stored 1.234 shows as 1.23 and is saved that way by
    // Apply.
    auto real = [](double lo, double hi, double step) {
        auto* box = new QDoubleSpinBox();
        box->setDecimals(2);
        box->setRange(lo, hi);
        box->setSingleStep(step);
        return box;
    };
    // The lower bound stays above 1, so the step cannot be a factor that leaves a value as it is
    // or shrinks it.
    zoom_step = real(1.01, 2.0, 0.05);
    form->addRow("Zoom Step:", zoom_step);
    // This range ends at 0.5 and the one for the maximum begins at 2.0, so the user cannot enter a
    // minimum above the maximum and no cross-check is needed.
    zoom_min = real(0.05, 0.5, 0.05);
    form->addRow("Min Zoom:", zoom_min);
    zoom_max = real(2.0, 10.0, 0.5);
    form->addRow("Max Zoom:", zoom_max);
    scroll_step = new QSpinBox();
    scroll_step->setRange(10, 100);
    form->addRow("Scroll Step:", scroll_step);
    return page;
}

// Asks the opener's hook first. An absent hook and an invalid answer are handled alike, so callers
// always receive a valid colour.
QColor SettingsDialog::_default_color(const QString& kind) const {
    if (hooks_.default_color) {
        const QColor c = hooks_.default_color(kind);
        if (c.isValid())
            return c;
    }
    return QColor("#808080"); // no opener told us; a neutral grey keeps the row usable
}

void SettingsDialog::_fill_preview(QLabel* preview, const QString& color) {
    preview->setStyleSheet(
        QString("background-color: %1; border: 1px solid #888; border-radius: 4px;").arg(color));
}

// Overwrites what the widgets show with the store's values. Since it also runs after a reset, a
// new setting needs a line here that replaces an earlier value, not just one that fills an empty
// widget.
void SettingsDialog::_load_to_ui() {
    const QString stored_theme = stored(settings, "theme").toString();
    const int theme_index = theme->findText(stored_theme);
    // An unknown theme name gives -1 and leaves the current selection, which is "dark", the first
    // entry, in a new dialog.
    if (theme_index >= 0)
        theme->setCurrentIndex(theme_index);

    font_family->setCurrentText(stored(settings, "font_family").toString());
    font_size->setValue(stored(settings, "font_size").toInt());
    grid_size->setValue(stored(settings, "grid_size").toInt());
    QString grid = settings.get("grid_color", "#DCDCDC").toString();
    // Makes the same substitution as Settings::grid_color(), so the field agrees with the canvas.
    // Apply in the dark theme therefore stores "#3a3a3a" itself, and the theme box handler turns
    // it back when the user picks light.
    if (settings.dark_theme() &&
        grid.compare(Settings::default_grid_color("light"), Qt::CaseInsensitive) == 0)
        grid = Settings::default_grid_color("dark"); // what the dark canvas draws
    grid_color->setText(grid);
    python_interpreter->setText(stored(settings, "python_interpreter").toString());

    const int editor_index = external_editor_values().indexOf(stored(settings, "external_editor").toString());
    // an exclusive group refuses to uncheck its last button
    external_editor->setExclusive(false);
    for (int i = 0; i < editor_buttons.size(); ++i)
        editor_buttons[i]->setChecked(i == editor_index);
    external_editor->setExclusive(true);

    editor_font_family->setCurrentText(stored(settings, "editor_font_family").toString());
    editor_bg->setText(stored(settings, "editor_bg").toString());
    editor_fg->setText(stored(settings, "editor_fg").toString());
    line_number_bg->setText(stored(settings, "line_number_bg").toString());
    line_number_fg->setText(stored(settings, "line_number_fg").toString());
    editor_font_size->setValue(stored(settings, "editor_font_size").toInt());
    editor_tab_size->setValue(stored(settings, "editor_tab_size").toInt());
    autocomplete->setChecked(stored(settings, "autocomplete").toBool());
    autocomplete_as_you_type->setChecked(stored(settings, "autocomplete_as_you_type").toBool());

    zoom_step->setValue(stored(settings, "zoom_step").toDouble());
    zoom_min->setValue(stored(settings, "zoom_min").toDouble());
    zoom_max->setValue(stored(settings, "zoom_max").toDouble());
    scroll_step->setValue(stored(settings, "scroll_step").toInt());

    const QString prompt = stored(settings, "ai_prompt").toString();
    // An empty prompt leaves the box as it is. No textChanged signal comes in that case, which is
    // why the count is refreshed explicitly afterwards.
    if (!prompt.isEmpty())
        ai_prompt->setPlainText(prompt);
    _update_char_count();

    for (const QString& kind : color_kinds()) {
        QString color = settings.get("color_" + kind).toString();
        // No stored colour reads as empty text, and the row then shows the kind's default so that
        // it is never blank.
        if (color.isEmpty())
            color = _default_color(kind).name();
        color_pickers[kind]->setText(color);
        _fill_preview(color_previews[kind], color);
    }
}

// Only reads the widgets, so the store is untouched if the caller drops the result. Each value
// must have the type of its default, an int for "grid_size" and a double for "zoom_step", or the
// store will reject it when the file is next loaded.
SettingsDialog::Values SettingsDialog::_ui_to_settings() const {
    Values v;
    v.append({"theme", theme->currentText()});
    v.append({"font_family", font_family->currentText()});
    v.append({"font_size", font_size->value()});
    v.append({"grid_size", grid_size->value()});
    v.append({"grid_color", grid_color->text()});
    // Trimmed because a space pasted along with a path would become part of the file name.
    v.append({"python_interpreter", python_interpreter->text().trimmed()});
    v.append({"editor_bg", editor_bg->text()});
    v.append({"editor_fg", editor_fg->text()});
    v.append({"editor_font_family", editor_font_family->currentText()});
    v.append({"editor_font_size", editor_font_size->value()});
    v.append({"editor_tab_size", editor_tab_size->value()});
    v.append({"line_number_bg", line_number_bg->text()});
    v.append({"line_number_fg", line_number_fg->text()});
    v.append({"autocomplete", autocomplete->isChecked()});
    v.append({"autocomplete_as_you_type", autocomplete_as_you_type->isChecked()});
    v.append({"zoom_step", zoom_step->value()});
    v.append({"zoom_min", zoom_min->value()});
    v.append({"zoom_max", zoom_max->value()});
    v.append({"scroll_step", scroll_step->value()});
    const int checked = external_editor->checkedId();
    // With no button checked the id is -1 and "sublime" is used, the same value as in the default
    // table. A stored name that this dialog does not know is thus replaced on Apply.
    v.append({"external_editor", checked >= 0 && checked < external_editor_values().size()
                                     ? external_editor_values()[checked]
                                     : QString("sublime")});
    v.append({"ai_prompt", ai_prompt->toPlainText()});
    for (const QString& kind : color_kinds()) {
        QString color = color_pickers[kind]->text();
        // A colour picked in this session takes precedence over the field's text. Picking writes
        // both, so they agree, and resetting a row removes the entry so that the default in the
        // field is used.
        if (auto it = _temp_colors.constFind(kind); it != _temp_colors.constEnd())
            color = *it;
        if (!color.isEmpty())
            v.append({"color_" + kind, color});
    }
    return v;
}

// Saves before changing any look: when the save fails, the dialog stays open and the windows keep
// their present style.
void SettingsDialog::_apply() {
    for (const auto& [key, value] : _ui_to_settings())
        settings.set(key, value);
    if (!settings.save()) {
        // the values stay in memory; a later Apply or writer can still save them
        dialogs().warning(this, "Error", "Failed to save!");
        return;
    }
    // The parent is passed so that its canvas, if it has one, takes the new zoom, scroll and grid
    // values.
    settings.apply(parentWidget());
    // The hooks are optional and run after the store is updated, so code they call that reads the
    // settings sees the new values.
    if (hooks_.recolor_items)
        hooks_.recolor_items();
    if (hooks_.theme_icons)
        hooks_.theme_icons(settings.get_string("theme"));
    dialogs().information(this, "Done", "Settings saved!");
    accept();
}

// Anything but an explicit Yes leaves the store and the form as they are. The dialog remains open
// afterwards and shows the defaults.
void SettingsDialog::_reset() {
    if (dialogs().question(this, "Reset", "Reset to defaults?", QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    settings.reset_to_defaults();
    const bool saved = settings.save();
    // A colour left here would win over the reloaded field in _ui_to_settings(), and the next
    // Apply would bring it back.
    _temp_colors.clear();
    _load_to_ui();
    settings.apply();
    if (saved)
        dialogs().information(this, "Done", "Reset to defaults!");
    else
        dialogs().warning(this, "Error", "Failed to save!"); // the defaults hold in memory only
}

// The field's present colour is the starting point of the colour dialog. An invalid result means
// no choice was made and keeps the old text.
void SettingsDialog::_pick_color(QLineEdit* field) {
    const QColor chosen = dialogs().color(this, QColor(field->text()), "Select Color");
    if (chosen.isValid())
        field->setText(chosen.name());
}

// Updates three places that must agree: the field, the preview square and the pending colour that
// Apply reads.
void SettingsDialog::_pick_color_with_preview(QLineEdit* field, const QString& kind, QLabel* preview) {
    const QColor chosen = dialogs().color(this, QColor(field->text()), "Select Color");
    if (!chosen.isValid())
        return;
    field->setText(chosen.name());
    _fill_preview(preview, chosen.name());
    _temp_colors.insert(kind, chosen.name());
}

// Leaves the store alone. The default's name stays in the field, so Apply writes it as an explicit
// colour and does not remove the key.
void SettingsDialog::_reset_color_with_preview(QLineEdit* field, const QString& kind, QLabel* preview) {
    const QString color = _default_color(kind).name();
    field->setText(color);
    _fill_preview(preview, color);
    _temp_colors.remove(kind);
}

void SettingsDialog::_reset_ai_prompt() {
    // The prompt contains emoji encoded as UTF-8, hence fromUtf8(). Setting the text also triggers
    // the character count through textChanged.
    ai_prompt->setPlainText(QString::fromUtf8(DEFAULT_AI_PROMPT));
    dialogs().information(this, "Reset", "AI prompt reset to default!");
}

void SettingsDialog::_update_char_count() {
    // code points, so an emoji outside the basic plane counts once
    char_count->setText("Characters: " + QString::number(ai_prompt->toPlainText().toUcs4().size()));
}
