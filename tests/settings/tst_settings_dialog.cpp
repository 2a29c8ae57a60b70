/*
 * Drives the settings dialog through its own widgets and checks the result in three places: the
 * controls, the Settings object and the file. A test fills a fresh temporary folder through
 * store(), builds the dialog on that store with hooks for the default colours, and clicks its
 * buttons. ScriptedDialogs supplies planned answers to the colour and question boxes and records
 * the boxes shown, so an answer has to be planned before the click that needs it. Edits and picked
 * colours stay in the dialog until Apply, while a confirmed Reset All changes the store at once.
 */
#include "canvas/ItemKinds.h"
#include "settings/DefaultAiPrompt.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"

#include "ScriptedDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using nlohmann::ordered_json;

namespace {
// What the control of `key` shows, in the type the store keeps.
QVariant shown(const SettingsDialog& d, const QString& key) {
    // The keys are tested one by one because the controls differ in type; a new setting needs its
    // own branch here before a data row can name it.
    if (key == "theme")
        return d.theme->currentText();
    if (key == "font_family")
        return d.font_family->currentText();
    if (key == "font_size")
        return d.font_size->value();
    if (key == "grid_size")
        return d.grid_size->value();
    if (key == "grid_color")
        return d.grid_color->text();
    if (key == "external_editor") {
        // checkedId() is -1 when no button is checked, which becomes an empty text. Other ids
        // index external_editor_values(), so the button ids have to follow the order of that list.
        const int id = d.external_editor->checkedId();
        return id < 0 ? QString() : SettingsDialog::external_editor_values()[id];
    }
    if (key == "editor_font_family")
        return d.editor_font_family->currentText();
    if (key == "editor_bg")
        return d.editor_bg->text();
    if (key == "editor_fg")
        return d.editor_fg->text();
    if (key == "line_number_bg")
        return d.line_number_bg->text();
    if (key == "line_number_fg")
        return d.line_number_fg->text();
    if (key == "editor_font_size")
        return d.editor_font_size->value();
    if (key == "editor_tab_size")
        return d.editor_tab_size->value();
    if (key == "autocomplete")
        return d.autocomplete->isChecked();
    if (key == "autocomplete_as_you_type")
        return d.autocomplete_as_you_type->isChecked();
    if (key == "zoom_step")
        return d.zoom_step->value();
    if (key == "zoom_min")
        return d.zoom_min->value();
    if (key == "zoom_max")
        return d.zoom_max->value();
    if (key == "scroll_step")
        return d.scroll_step->value();
    if (key == "ai_prompt")
        return d.ai_prompt->toPlainText();
    if (key == "python_interpreter")
        return d.python_interpreter->text();
    // Cutting the six characters of "color_" leaves the kind, for example "color_Nested Class"
    // gives "Nested Class". The kind must have a row in the dialog.
    if (key.startsWith("color_"))
        return d.color_pickers.value(key.mid(6))->text();
    // An unknown key gives an invalid variant, so a misspelt data row fails its comparison instead
    // of passing unnoticed.
    return QVariant();
}

// Sets just the hook that supplies default colours. Tests that watch recolouring or theme icons
// add those hooks to the returned value before they build the dialog.
SettingsDialogHooks kind_colours() {
    SettingsDialogHooks h;
    h.default_color = [](const QString& kind) { return ItemKinds::default_background(kind); };
    return h;
}

// JSON values compare as their texts, which also print on a mismatch.
QString text(const ordered_json& j) {
    return QString::fromStdString(j.dump());
}

// name() gives lowercase "#rrggbb", the form the colour fields and the store are compared against.
QString default_colour(const QString& kind) {
    return ItemKinds::default_background(kind).name();
}
} // namespace

// Holds one temporary folder per run of a test function, with the settings file at a fixed name
// inside it. The helpers below write that file, open a store on it and read its raw bytes.
class TestSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test function and again before each data row. Assigning a new
    // folder deletes the previous one with its files, so no row sees a file left by another.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void fieldsShowTheStoreAndApplyKeepsThem_data();
    void fieldsShowTheStoreAndApplyKeepsThem();
    void applyWritesEveryKeyAndActsOnTheWindow();
    void applyFailureIsReportedAndKeepsTheDialogOpen();
    void cancelLeavesStoreAndFileUnchanged();
    void resetAllStoresTheDefaultsAtOnce();
    void resetAllAnsweredNoChangesNothing();
    void colourRowsNameEveryKindOnce();
    void colourChoices_data();
    void colourChoices();
    void colourFieldTakesLowercaseNameOrNothingOnCancel();
    void aiPromptResetAndCount();
    void emptiedAiPromptStaysEmpty();
    void gridColourDefaultFollowsTheTheme_data();
    void gridColourDefaultFollowsTheTheme();

private:
    QString path() const { return dir_->filePath("settings.json"); }
    // Writes the given JSON and opens a Settings on it. It reports a failed open as a null pointer
    // because QVERIFY cannot be used in a function that returns a value; callers check the result
    // themselves. The default is an empty object, which reads as a valid file in which every key
    // takes its default.
    std::unique_ptr<Settings> store(const ordered_json& content = ordered_json::object()) {
        QFile f(path());
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write(QByteArray::fromStdString(content.dump(4)));
        // Closing flushes the buffer; without it the Settings built on the next line could read an
        // incomplete file.
        f.close();
        return std::make_unique<Settings>(path());
    }
    // Raw bytes rather than parsed values, so that a rewrite with the same meaning still shows up
    // as a change. A file that cannot be opened gives an empty array.
    QByteArray file_bytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestSettingsDialog::fieldsShowTheStoreAndApplyKeepsThem_data() {
    QTest::addColumn<QString>("key");
    // JSON texts: a stored value and the value Apply stores
    QTest::addColumn<QByteArray>("value_text");
    QTest::addColumn<QVariant>("expected_shown");
    QTest::addColumn<QByteArray>("stored_text");

    // Carries both JSON values through the table as their dumped texts. The text keeps the JSON
    // type, so 14 stays an integer and 1.0 a real once the test parses it again.
    auto row = [](const char* name, const char* key, ordered_json value, QVariant shown,
                  ordered_json stored) {
        QTest::newRow(name) << QString(key) << QByteArray::fromStdString(value.dump()) << shown
                            << QByteArray::fromStdString(stored.dump());
    };
    row("theme dark", "theme", "dark", "dark", "dark");
    row("theme light", "theme", "light", "light", "light");
    // an unlisted theme leaves the first entry, which Apply then stores
    row("theme unlisted", "theme", "Light", "dark", "dark");
    row("font any text", "font_family", "No Such Font", "No Such Font", "No Such Font");
    row("font size", "font_size", 14, 14, 14);
    // The spin box clamps to its range: the stored 3 shows as 8, and Apply then writes the 8.
    // Opening the dialog and applying it can thus change a value the user did not touch. The other
    // out-of-range rows work the same way, such as 400 becoming 100.
    row("font size below range", "font_size", 3, 8, 8);
    row("grid size", "grid_size", 55, 55, 55);
    row("grid size above range", "grid_size", 400, 100, 100);
    row("grid color", "grid_color", "#123456", "#123456", "#123456");
    row("editor pycharm", "external_editor", "pycharm", "pycharm", "pycharm");
    row("editor vscode", "external_editor", "vscode", "vscode", "vscode");
    row("editor notepad", "external_editor", "notepad", "notepad", "notepad");
    row("editor kate", "external_editor", "kate", "kate", "kate");
    row("editor system default", "external_editor", "xdg-open", "xdg-open", "xdg-open");
    // A name that is not in the list checks no button, so shown() gives an empty text. Apply does
    // not keep the unknown name but stores a listed one.
    row("editor unknown", "external_editor", "nano", "", "sublime");
    row("python interpreter", "python_interpreter", "/opt/py/bin/python3", "/opt/py/bin/python3",
        "/opt/py/bin/python3");
    // The field shows the spaces as stored; they are removed when Apply reads the field.
    row("python interpreter trimmed", "python_interpreter", " python3.11 ", " python3.11 ", "python3.11");
    row("editor font", "editor_font_family", "Mono X", "Mono X", "Mono X");
    row("editor bg", "editor_bg", "#010203", "#010203", "#010203");
    row("editor fg", "editor_fg", "#a0b0c0", "#a0b0c0", "#a0b0c0");
    row("line number bg", "line_number_bg", "#111111", "#111111", "#111111");
    row("line number fg", "line_number_fg", "#222222", "#222222", "#222222");
    row("editor font size", "editor_font_size", 20, 20, 20);
    // The store accepts 28, but this control stops at 24, so 24 is what Apply writes back.
    row("editor font size from font steps", "editor_font_size", 28, 24, 24);
    row("tab size", "editor_tab_size", 8, 8, 8);
    row("tab size below range", "editor_tab_size", 1, 2, 2);
    row("autocomplete off", "autocomplete", false, false, false);
    row("complete as you type", "autocomplete_as_you_type", true, true, true);
    row("zoom step", "zoom_step", 1.5, 1.5, 1.5);
    row("zoom step below range", "zoom_step", 1.0, 1.01, 1.01);
    row("zoom min", "zoom_min", 0.1, 0.1, 0.1);
    row("zoom max", "zoom_max", 8.5, 8.5, 8.5);
    row("zoom max above range", "zoom_max", 50.0, 10.0, 10.0);
    row("scroll step", "scroll_step", 70, 70, 70);
    // Characters outside ASCII have to survive the text box, the JSON dump and the file unchanged.
    row("ai prompt", "ai_prompt", "Review ✅ this 📊", "Review ✅ this 📊", "Review ✅ this 📊");
    row("kind colour", "color_Nested Class", "#abcdef", "#abcdef", "#abcdef");
    // an empty colour key shows the kind's default, which Apply then stores
    row("kind colour empty", "color_Enum", "", default_colour("Enum"), default_colour("Enum").toStdString());
}

// Each row makes one round trip: a value in the file, the control that shows it, Apply, then the
// store and a fresh read of the file. Nothing is edited in between, so a difference between the
// first and last value comes from the control or from Apply.
void TestSettingsDialog::fieldsShowTheStoreAndApplyKeepsThem() {
    QFETCH(QString, key);
    QFETCH(QByteArray, value_text);
    QFETCH(QVariant, expected_shown);
    QFETCH(QByteArray, stored_text);
    const ordered_json value = ordered_json::parse(value_text.toStdString());
    const ordered_json expected_stored = ordered_json::parse(stored_text.toStdString());

    ScriptedDialogs boxes;
    // A braced list of key and value pairs becomes a JSON object, here with a single key; the
    // other settings take their defaults.
    auto s = store({{key.toStdString(), value}});
    QVERIFY(s);
    if (key == "color_Enum") // the store reads only colour texts from the file
        s->set(key, "");
    SettingsDialog dialog(nullptr, kind_colours(), s.get());
    // Checked before the click, so a wrong value on screen is told apart from a wrong value
    // stored.
    QCOMPARE(shown(dialog, key), expected_shown);

    dialog.apply_button->click();
    QCOMPARE(boxes.last().text, QString("Settings saved!"));
    QCOMPARE(text(s->data()[key.toStdString()]), text(expected_stored));
    // Opens the file anew, because the store in memory could be right while the save wrote
    // something else.
    const Settings reread(path());
    QCOMPARE(text(reread.data()[key.toStdString()]), text(expected_stored));
}

// Changes a theme, an editor, a zoom step and one colour, applies once, and follows the effects in
// order: the store is updated before the hooks run, the dialog is accepted, and the file holds the
// new values.
void TestSettingsDialog::applyWritesEveryKeyAndActsOnTheWindow() {
    ScriptedDialogs boxes;
    auto s = store();
    QVERIFY(s);
    int recolored = 0;
    QStringList themes;
    SettingsDialogHooks hooks = kind_colours();
    // The counter shows how often the hook runs, and the check inside it shows when.
    hooks.recolor_items = [&] {
        ++recolored;
        // items read the store when they are recoloured, so it must hold the new values already
        QCOMPARE(s->kind_color("Class"), QColor("#ff0000"));
    };
    hooks.theme_icons = [&](const QString& theme) { themes << theme; };
    SettingsDialog dialog(nullptr, hooks, s.get());
    QSignalSpy accepted(&dialog, &QDialog::accepted);

    dialog.theme->setCurrentText("dark");
    dialog.editor_buttons[1]->setChecked(true);
    dialog.zoom_step->setValue(1.3);
    // The click opens the colour box and needs its answer right away, so the plan comes first. The
    // uppercase name is deliberate input: "#FF0000" has to arrive as "#ff0000".
    boxes.plan(QColor("#FF0000"));
    dialog.color_choose_buttons["Class"]->click();
    dialog.apply_button->click();

    QCOMPARE(accepted.count(), 1);
    QCOMPARE(recolored, 1);
    // Comparing the whole list also proves the hook ran just once, although the theme was first
    // changed in the combo box and then applied.
    QCOMPARE(themes, QStringList{"dark"});
    QCOMPARE(boxes.last().kind, QString("information"));
    QCOMPARE(boxes.last().title, QString("Done"));
    QCOMPARE(boxes.last().text, QString("Settings saved!"));

    const Settings reread(path());
    QCOMPARE(reread.get_string("theme"), QString("dark"));
    // Button 1 stands for "vscode", so this ties the order of the buttons to the values stored for
    // them.
    QCOMPARE(reread.get_string("external_editor"), QString("vscode"));
    QCOMPARE(reread.get_double("zoom_step"), 1.3);
    // every kind gets its key, appended after the default table in the order of the rows
    QStringList colour_keys;
    // rfind with position 0 matches only at the start of the key, so it works as a prefix test.
    // The loop keeps the order of the file, which the comparison below relies on.
    for (auto it = reread.data().begin(); it != reread.data().end(); ++it)
        if (it.key().rfind("color_", 0) == 0)
            colour_keys << QString::fromStdString(it.key()).mid(6);
    QCOMPARE(colour_keys, SettingsDialog::color_kinds());
    QCOMPARE(reread.get_string("color_Class"), QString("#ff0000"));
    // Method was not picked, yet Apply writes its shown default too; from then on the file has an
    // explicit colour for it.
    QCOMPARE(reread.get_string("color_Method"), default_colour("Method"));
}

void TestSettingsDialog::applyFailureIsReportedAndKeepsTheDialogOpen() {
    ScriptedDialogs boxes;
    // a folder that cannot be made: its parent is a plain file
    QFile blocker(dir_->filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder can exist below a plain file, so the save fails whatever rights the user running
    // the test has.
    Settings s(dir_->filePath("blocker/settings.json"));
    bool acted = false;
    SettingsDialogHooks hooks = kind_colours();
    hooks.recolor_items = [&] { acted = true; };
    hooks.theme_icons = [&](const QString&) { acted = true; };
    SettingsDialog dialog(nullptr, hooks, &s);
    QSignalSpy finished(&dialog, &QDialog::finished);

    dialog.font_size->setValue(17);
    dialog.apply_button->click();
    // Exactly one box: the warning is not followed by the usual "Settings saved!".
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("warning"));
    QCOMPARE(boxes.last().title, QString("Error"));
    QCOMPARE(boxes.last().text, QString("Failed to save!"));
    // finished is emitted for both accept and reject, so a count of zero means the dialog is still
    // open.
    QCOMPARE(finished.count(), 0);
    // Neither hook may run after a failed save, or the window would show settings that are not on
    // disk.
    QVERIFY(!acted);
    QCOMPARE(s.get_int("font_size"), 17); // kept in memory for a later save

    // Reset All cannot save either, and says so in place of "Done"
    boxes.clear();
    boxes.plan_button(QMessageBox::Yes);
    dialog.reset_button->click();
    // The question and the warning, counted from zero because the earlier box was cleared.
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.last().kind, QString("warning"));
    QCOMPARE(boxes.last().text, QString("Failed to save!"));
    // The controls go back to the defaults even though the file could not be written: 17 becomes
    // 10.
    QCOMPARE(dialog.font_size->value(), 10);
}

// Touches a number, a check box, the prompt and a colour, then cancels. The picked colour is the
// telling case, since its own box was confirmed before the dialog was cancelled.
void TestSettingsDialog::cancelLeavesStoreAndFileUnchanged() {
    ScriptedDialogs boxes;
    auto s = store({{"font_size", 12}, {"color_Class", "#00ff00"}});
    QVERIFY(s);
    // A copy, not a reference, so it keeps the old values if the store changes.
    const ordered_json before = s->data();
    const QByteArray file_before = file_bytes();
    SettingsDialog dialog(nullptr, kind_colours(), s.get());
    QSignalSpy rejected(&dialog, &QDialog::rejected);

    dialog.font_size->setValue(19);
    dialog.autocomplete->setChecked(false);
    dialog.ai_prompt->setPlainText("changed");
    boxes.plan(QColor("#0000ff"));
    dialog.color_choose_buttons["Class"]->click();
    dialog.cancel_button->click();

    QCOMPARE(rejected.count(), 1);
    QCOMPARE(text(s->data()), text(before));
    // The file made by store() has just two keys, while a save writes the default table as well,
    // so even a save without changed values would alter these bytes.
    QCOMPARE(file_bytes(), file_before);
}

// Starts from changed settings plus a colour picked but not applied, confirms the reset, and
// expects the defaults everywhere while the dialog stays open. The two last_ paths have no branch
// in shown(), yet the reset clears them as well.
void TestSettingsDialog::resetAllStoresTheDefaultsAtOnce() {
    ScriptedDialogs boxes;
    auto s = store({{"theme", "dark"},
                    {"font_size", 16},
                    {"last_project_path", "/p/x.oop"},
                    {"last_command_path", "/p/main.py"},
                    {"color_Class", "#00ff00"}});
    QVERIFY(s);
    SettingsDialog dialog(nullptr, kind_colours(), s.get());
    QSignalSpy finished(&dialog, &QDialog::finished);
    // Leaves a pick pending, so the test can tell whether the reset forgets it or a later Apply
    // brings it back.
    boxes.plan(QColor("#0000ff"));
    dialog.color_choose_buttons["Class"]->click();

    boxes.plan_button(QMessageBox::Yes);
    dialog.reset_button->click();
    // The colour box, the question and the final message, in that order; the question is therefore
    // at index 1.
    QCOMPARE(boxes.boxes.size(), 3);
    QCOMPARE(boxes.boxes[1].kind, QString("question"));
    QCOMPARE(boxes.boxes[1].title, QString("Reset"));
    QCOMPARE(boxes.boxes[1].text, QString("Reset to defaults?"));
    QCOMPARE(boxes.last().title, QString("Done"));
    QCOMPARE(boxes.last().text, QString("Reset to defaults!"));
    QCOMPARE(finished.count(), 0);

    // the map, the file and the controls are the defaults; the pick is forgotten
    QCOMPARE(text(s->data()), text(Settings::_defaults()));
    // Read from disk before any Apply, which proves that the reset saves by itself.
    QCOMPARE(text(Settings(path()).data()), text(Settings::_defaults()));
    QCOMPARE(dialog.theme->currentText(), QString("light"));
    QCOMPARE(dialog.font_size->value(), 10);
    QCOMPARE(dialog.color_pickers["Class"]->text(), default_colour("Class"));
    QVERIFY(dialog._temp_colors.isEmpty());

    // a later Cancel does not undo it; a later Apply stores the default class colour
    dialog.apply_button->click();
    const Settings reread(path());
    // Green was in the file and blue was pending; neither returns. Apply writes the colour the row
    // shows after the reset, which is the default.
    QCOMPARE(reread.get_string("color_Class"), default_colour("Class"));
    QCOMPARE(reread.get_string("last_project_path"), QString());
    QCOMPARE(reread.get_string("last_command_path"), QString());
}

void TestSettingsDialog::resetAllAnsweredNoChangesNothing() {
    ScriptedDialogs boxes;
    auto s = store({{"font_size", 16}});
    QVERIFY(s);
    const QByteArray file_before = file_bytes();
    SettingsDialog dialog(nullptr, kind_colours(), s.get());
    boxes.plan_button(QMessageBox::No);
    dialog.reset_button->click();
    // Only the question appeared; after No there is no "Done" message either.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(s->get_int("font_size"), 16);
    QCOMPARE(dialog.font_size->value(), 16);
    QCOMPARE(file_bytes(), file_before);
}

void TestSettingsDialog::colourRowsNameEveryKindOnce() {
    // the rows are spelled out here, apart from the canvas's catalogue; a typo would store a key no item
    // reads
    QStringList rows = SettingsDialog::color_kinds();
    QStringList kinds = ItemKinds::all_kinds();
    rows.sort();
    kinds.sort();
    QCOMPARE(rows, kinds);
}

void TestSettingsDialog::colourChoices_data() {
    // The picks run in order, and the last one that counts decides the result.
    QTest::addColumn<QVariantList>(
        "picks"); // a QColor per "Choose Color" (invalid: cancelled), "reset" per "↺"
    QTest::addColumn<QString>("expected");
    QTest::newRow("chosen") << QVariantList{QColor("#12AB34")} << "#12ab34";
    // Reset goes to the default of the kind, not back to the stored "#00ff00".
    QTest::newRow("chosen then reset") << QVariantList{QColor("#12ab34"), "reset"} << default_colour("Class");
    QTest::newRow("cancelled") << QVariantList{QColor()} << "#00ff00";
    QTest::newRow("chosen twice") << QVariantList{QColor("#111111"), QColor("#222222")} << "#222222";
    // A cancelled box keeps the earlier pick; it does not fall back to the stored colour.
    QTest::newRow("chosen, cancelled") << QVariantList{QColor("#111111"), QColor()} << "#111111";
}

// Plays the picks of one row against a store that holds "#00ff00", then compares the field, the
// preview, the store before Apply and the file after it.
void TestSettingsDialog::colourChoices() {
    QFETCH(QVariantList, picks);
    QFETCH(QString, expected);
    ScriptedDialogs boxes;
    auto s = store({{"color_Class", "#00ff00"}});
    QVERIFY(s);
    SettingsDialog dialog(nullptr, kind_colours(), s.get());
    for (const QVariant& pick : picks) {
        // A colour turned into text reads like "#12ab34", so it cannot be mistaken for the word
        // "reset".
        if (pick.toString() == "reset") {
            dialog.color_reset_buttons["Class"]->click();
        } else {
            boxes.plan(pick);
            dialog.color_choose_buttons["Class"]->click();
        }
    }
    QCOMPARE(dialog.color_pickers["Class"]->text(), expected);
    // The preview is painted through its style sheet, so the same colour name has to appear there
    // as in the field.
    QVERIFY(dialog.color_previews["Class"]->styleSheet().contains(expected));
    QCOMPARE(s->get_string("color_Class"), QString("#00ff00")); // nothing before Apply
    dialog.apply_button->click();
    QCOMPARE(Settings(path()).get_string("color_Class"), expected);
}

void TestSettingsDialog::colourFieldTakesLowercaseNameOrNothingOnCancel() {
    ScriptedDialogs boxes;
    auto s = store({{"editor_bg", "#1E1E1E"}});
    QVERIFY(s);
    SettingsDialog dialog(nullptr, kind_colours(), s.get());
    // An invalid colour is what QColorDialog returns when the user cancels.
    boxes.plan(QColor());
    // The buttons are looked up by the line edit they fill, so the field itself is the key.
    dialog.choose_buttons[dialog.editor_bg]->click();
    QCOMPARE(boxes.last().kind, QString("color"));
    // The uppercase spelling from the file stays: cancelling does not even rewrite the text in
    // lowercase.
    QCOMPARE(dialog.editor_bg->text(), QString("#1E1E1E"));
    boxes.plan(QColor("#ABCDEF"));
    dialog.choose_buttons[dialog.grid_color]->click();
    QCOMPARE(dialog.grid_color->text(), QString("#abcdef"));
    // The field has changed but the store still holds the default, because Apply was not clicked.
    QCOMPARE(s->get_string("grid_color"), QString("#e5e5e5"));
}

void TestSettingsDialog::aiPromptResetAndCount() {
    ScriptedDialogs boxes;
    auto s = store({{"ai_prompt", "short"}});
    QVERIFY(s);
    SettingsDialog dialog(nullptr, kind_colours(), s.get());
    // The count is right as soon as the dialog opens, before any edit.
    QCOMPARE(dialog.char_count->text(), QString("Characters: 5"));
    // a character outside the basic plane counts once
    dialog.ai_prompt->setPlainText("✅📊");
    QCOMPARE(dialog.char_count->text(), QString("Characters: 2"));

    dialog.ai_reset_button->click();
    const QString prompt = QString::fromUtf8(DEFAULT_AI_PROMPT);
    QCOMPARE(dialog.ai_prompt->toPlainText(), prompt);
    QCOMPARE(boxes.last().title, QString("Reset"));
    QCOMPARE(boxes.last().text, QString("AI prompt reset to default!"));
    // toUcs4() yields one entry per code point, the same way of counting as above.
    QCOMPARE(dialog.char_count->text(), "Characters: " + QString::number(prompt.toUcs4().size()));
    // This reset acts on the text box alone, unlike Reset All; the store keeps "short" until
    // Apply.
    QCOMPARE(s->get_string("ai_prompt"), QString("short"));
    dialog.apply_button->click();
    QCOMPARE(Settings(path()).get_string("ai_prompt"), prompt);
}

// An empty prompt is a choice of its own. It has to survive both the save and a reopened dialog
// instead of being taken for a missing value and filled with the default.
void TestSettingsDialog::emptiedAiPromptStaysEmpty() {
    ScriptedDialogs boxes;
    auto s = store();
    QVERIFY(s);
    {
        SettingsDialog dialog(nullptr, kind_colours(), s.get());
        // Makes sure there is text to clear; with an empty start the rest of the test would prove
        // nothing.
        QVERIFY(!dialog.ai_prompt->toPlainText().isEmpty());
        dialog.ai_prompt->clear();
        dialog.apply_button->click();
    }
    QCOMPARE(Settings(path()).get_string("ai_prompt"), QString());
    // Built on the same store after the first dialog is gone, so what it shows comes from the
    // store and not from leftover widget state.
    SettingsDialog again(nullptr, kind_colours(), s.get());
    QCOMPARE(again.ai_prompt->toPlainText(), QString());
    QCOMPARE(again.char_count->text(), QString("Characters: 0"));
}

void TestSettingsDialog::gridColourDefaultFollowsTheTheme_data() {
    QTest::addColumn<QString>("stored_theme");
    QTest::addColumn<QString>("stored_grid");
    QTest::addColumn<QString>("canvas_grid"); // what the canvas draws with before any change
    QTest::addColumn<QString>("new_theme");
    QTest::addColumn<QString>("shown_grid");
    // The stored colour is the default of the light theme, so switching to dark swaps it for the
    // dark default, "#3a3a3a".
    QTest::newRow("light default to dark") << "light"
                                           << "#e5e5e5"
                                           << "#e5e5e5"
                                           << "dark"
                                           << "#3a3a3a";
    // The theme is already dark, so setting it again changes nothing in the combo box. The field
    // therefore has to show the dark default from the moment the dialog is built.
    QTest::newRow("light default read as dark") << "dark"
                                                << "#e5e5e5"
                                                << "#3a3a3a"
                                                << "dark"
                                                << "#3a3a3a";
    QTest::newRow("dark default to light") << "dark"
                                           << "#3a3a3a"
                                           << "#3a3a3a"
                                           << "light"
                                           << "#e5e5e5";
    // A colour that is the default of neither theme counts as the user's own and stays through the
    // switch.
    QTest::newRow("own colour stays") << "light"
                                      << "#123456"
                                      << "#123456"
                                      << "dark"
                                      << "#123456";
}

void TestSettingsDialog::gridColourDefaultFollowsTheTheme() {
    QFETCH(QString, stored_theme);
    QFETCH(QString, stored_grid);
    QFETCH(QString, canvas_grid);
    QFETCH(QString, new_theme);
    QFETCH(QString, shown_grid);
    ScriptedDialogs boxes;
    auto s = store({{"theme", stored_theme.toStdString()}, {"grid_color", stored_grid.toStdString()}});
    QVERIFY(s);
    // grid_color() gives the colour to draw with, which can differ from the stored text: "#e5e5e5"
    // under the dark theme comes out as "#3a3a3a".
    QCOMPARE(s->grid_color().name(), canvas_grid);
    SettingsDialog dialog(nullptr, kind_colours(), s.get());
    // Only the combo box is touched, so the grid field has to follow at once, without Apply.
    dialog.theme->setCurrentText(new_theme);
    QCOMPARE(dialog.grid_color->text(), shown_grid);
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestSettingsDialog)
#include "tst_settings_dialog.moc"
