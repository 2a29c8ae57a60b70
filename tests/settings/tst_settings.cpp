/*
 * Exercises the settings store against real files in temporary folders. A typical test writes a
 * JSON file by hand, builds a Settings on it, and checks the values it reports, the bytes it
 * saves, or what a second Settings reads back from the same path. The reading tests cover damaged
 * files and wrongly typed values, and the saving tests cover layout, failure and two stores
 * sharing one file. The last two tests need no file of their own: they check the style sheets and
 * the shared instance.
 */
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void badFilesGiveDefaults_data();
    void badFilesGiveDefaults();
    void wrongTypedValuesFallBackPerKey();
    void colourKeysSurviveARestart();
    void unknownKeysAreDroppedOnSave();
    void saveWritesOrderedIndentedUtf8();
    void unreadableFileIsKeptAsBadBeforeSave();
    void saveFailureReturnsFalse();
    void twoStoresOnOneFileKeepEachOthersKeys();
    void themeOtherThanDarkIsLight();
    void singletonReadsOnce();

private:
    // QFile closes and flushes when it leaves scope, so the bytes are on disk before a caller
    // builds a Settings on the path. A failed QVERIFY marks the test as failed but returns from
    // this helper only, not from the test that called it.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

void TestSettings::badFilesGiveDefaults_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("invalid") << QByteArray("{ this is not json");
    // The theme is complete before the cut, yet the test expects plain defaults: nothing is
    // salvaged from a file that does not parse as a whole.
    QTest::newRow("truncated") << QByteArray("{\"theme\": \"dark\", \"font_size\": 1");
    QTest::newRow("array") << QByteArray("[1, 2, 3]");
    // The explicit length keeps the zero byte and what follows it; without it the array would end
    // after two bytes.
    QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01", 4);
}

void TestSettings::badFilesGiveDefaults() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    write(path, content);
    Settings s(path);
    QVERIFY(s.data() == Settings::_defaults());
    // Holds for the empty file and for the valid JSON array too, so "unreadable" covers more than
    // syntax errors: the top level has to be an object.
    QVERIFY(s.file_was_unreadable());
}

void TestSettings::wrongTypedValuesFallBackPerKey() {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // Each key is judged alone, so one bad value does not spoil its neighbours. The 5, "big",
    // "yes" and 12.5 give way to the defaults light, 10, true and 30; 12.5 is not rounded to 12.
    write(path, R"({"theme": 5, "font_size": "big", "zoom_step": 2, "snap_enabled": "yes",
                   "grid_size": 12.5, "editor_font_size": 14, "external_editor": "vscode"})");
    Settings s(path);
    QCOMPARE(s.get_string("theme"), QString("light"));
    QCOMPARE(s.get_int("font_size"), 10);
    QCOMPARE(s.get_double("zoom_step"), 2.0); // an integer is a fine real
    QCOMPARE(s.get_bool("snap_enabled"), true);
    QCOMPARE(s.get_int("grid_size"), 30);
    QCOMPARE(s.get_int("editor_font_size"), 14);
    QCOMPARE(s.get_string("external_editor"), QString("vscode"));
    QCOMPARE(s.get("missing", "fallback").toString(), QString("fallback"));
}

void TestSettings::colourKeysSurviveARestart() {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        // The inner block destroys this store before the next one opens the file, so the colours
        // below can come only from disk.
        Settings s(path);
        s.set("color_Module", "#123456");
        s.set("color_Nested Class", "#abcdef");
        QVERIFY(s.save());
    }
    write(dir.filePath("other.json"),
          R"({"color_Class": 7, "color_Enum": "#zzzzzz", "color_Method": "#00ff00"})");
    Settings again(path);
    QCOMPARE(again.kind_color("Module"), QColor("#123456"));
    QCOMPARE(again.kind_color("Nested Class"), QColor("#abcdef"));
    Settings typed(dir.filePath("other.json"));
    // 7 has the wrong type and "#zzzzzz" is text but no colour; both end as an invalid QColor, and
    // the good key beside them still loads.
    QVERIFY(!typed.kind_color("Class").isValid());
    QVERIFY(!typed.kind_color("Enum").isValid());
    QCOMPARE(typed.kind_color("Method"), QColor("#00ff00"));
}

void TestSettings::unknownKeysAreDroppedOnSave() {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    write(path, R"({"bogus": 1, "grid_size": 40})");
    Settings s(path);
    QCOMPARE(s.get_int("grid_size"), 40);
    QVERIFY(s.save());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    QVERIFY(!saved.contains("bogus"));
    QVERIFY(saved.contains("\"grid_size\": 40"));
}

void TestSettings::saveWritesOrderedIndentedUtf8() {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    Settings s(path);
    s.set("color_Module", "#010203");
    QVERIFY(s.save());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // Pins the four-space indent and the order of the default table, with theme first.
    QVERIFY(saved.startsWith("{\n    \"theme\": \"light\",\n    \"font_family\": \"Consolas\","));
    // A colour key that was set lands after the last default key, just before the closing brace.
    QVERIFY(saved.contains("\"autosave_seconds\": 60,\n    \"recent_projects\": [],\n    \"color_Module\": \"#010203\"\n}"));
    QVERIFY(saved.contains(QString("\u2705 The issue table").toUtf8())); // not escaped
    const ordered_json parsed = ordered_json::parse(saved.toStdString());
    // ordered_json keeps the order of the text; the plain json type would sort the keys and hide a
    // wrong order.
    QCOMPARE(parsed.begin().key(), std::string("theme"));
}

void TestSettings::unreadableFileIsKeptAsBadBeforeSave() {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    write(path, "{broken");
    Settings s(path);
    // The save has to put the old bytes aside before it replaces them, otherwise the user's broken
    // but perhaps repairable file would be lost.
    QVERIFY(s.save());
    QFile bad(path + ".bad");
    QVERIFY(bad.open(QIODevice::ReadOnly));
    QCOMPARE(bad.readAll(), QByteArray("{broken"));
    Settings reread(path);
    QVERIFY(!reread.file_was_unreadable());
}

void TestSettings::saveFailureReturnsFalse() {
    QTemporaryDir dir;
    // the target is a folder: nothing can be written there
    QVERIFY(QDir(dir.path()).mkdir("settings.json"));
    Settings s(dir.filePath("settings.json"));
    QVERIFY(!s.save());
}

void TestSettings::twoStoresOnOneFileKeepEachOthersKeys() {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // Both stores load before either one saves, so neither sees the other's changes in memory.
    Settings first(path), second(path);
    first.set("theme", "dark");
    first.set("color_Module", "#010203");
    second.set("grid_size", 45);
    second.set("theme", "light"); // the value it already holds: not a change of its own
    QVERIFY(first.save());
    // The second save adds grid_size 45 to what the first wrote. Writing its whole map instead
    // would turn the theme back to light and drop the Module colour.
    QVERIFY(second.save());
    Settings reread(path);
    QCOMPARE(reread.get_string("theme"), QString("dark"));
    QCOMPARE(reread.get_int("grid_size"), 45);
    QCOMPARE(reread.kind_color("Module"), QColor("#010203"));
    // the file has the other's values, the store keeps its own: its window's look stays
    QCOMPARE(second.get_string("theme"), QString("light"));
    QVERIFY(!second.kind_color("Module").isValid());
    second.set("ai_prompt", "mine");
    // This store still holds light in memory, but only the prompt is new, so the file stays dark.
    QVERIFY(second.save());
    QCOMPARE(Settings(path).get_string("theme"), QString("dark"));

    // a key changed by both: the later save wins; a reset wins over everything
    first.set("grid_size", 60);
    QVERIFY(first.save());
    // The reset reaches keys this store did not change itself: the 60 just saved by the first
    // store becomes 30, dark becomes light, and the Module colour goes.
    second.reset_to_defaults();
    QVERIFY(second.save());
    Settings after_reset(path);
    QCOMPARE(after_reset.get_int("grid_size"), 30);
    QCOMPARE(after_reset.get_string("theme"), QString("light"));
    QVERIFY(!after_reset.kind_color("Module").isValid());
}

void TestSettings::themeOtherThanDarkIsLight() {
    // The match is case-sensitive: "Dark" is not "dark" and so gets the light sheet.
    QCOMPARE(Settings::style_sheet("Dark"), Settings::style_sheet("light"));
    QCOMPARE(Settings::style_sheet("whatever"), Settings::style_sheet("light"));
    QVERIFY(Settings::style_sheet("dark") != Settings::style_sheet("light"));
    QVERIFY(Settings::style_sheet("dark").contains("#1E1E1E"));
}

void TestSettings::singletonReadsOnce() {
    Settings& a = get_settings();
    Settings& b = get_settings();
    QCOMPARE(&a, &b);
    QVERIFY(a.file_path().endsWith("settings.json"));
    // The path lies under a qttest folder because initTestCase turned on the test mode of
    // QStandardPaths before this first call, which keeps the user's own settings out of the test.
    QVERIFY(a.file_path().contains(".qttest") || a.file_path().contains("qttest"));
}

// Runs with a QCoreApplication, so no display is needed; QColor works without one.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
