/*
 * Tests the list of recently used projects through its three outlets: the paths it returns, the
 * entries of a menu and the settings file. Adding a file puts it at the front, and the menu is
 * rebuilt from the list. Choosing an entry hands its full path to a callback, which the tests
 * replace with a recorder or leave empty. The files have to exist on disk, because entries whose
 * file is gone are dropped when the menu is about to show.
 */
#include "app/RecentProjects.h"
#include "settings/Settings.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestRecentProjects : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void keepsTenNewestFirstWithoutRepeats();
    void menuEntriesOpenTheirFileAndShowTheFolder();
    void filesThatAreGoneDropOut();

private:
    // Creates an empty file together with its folders and returns its path. The content does not
    // matter to the list, but the file's existence does.
    static QString make_file(const QTemporaryDir& dir, const QString& name) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
};

void TestRecentProjects::keepsTenNewestFirstWithoutRepeats() {
    QTemporaryDir dir;
    Settings settings(dir.filePath("settings.json"));
    QMenu menu;
    // The empty callback is enough here, since no entry is triggered.
    RecentProjects recent(&menu, settings, {});
    QStringList made;
    for (int i = 0; i < 12; ++i)
        made << make_file(dir, QString("p%1/design%1.oop").arg(i));
    for (const QString& p : made)
        recent.add(p);
    // Must be recognised as design3 and move it to the front instead of adding a second entry.
    recent.add(dir.filePath("p3/../p3/design3.oop")); // the same file, written another way
    // With room for ten, the expected order is 3, 11, 10, 9, 8, 7, 6, 5, 4, 2. Number 3 is skipped
    // in the countdown because it already leads, and 1 and 0 fall off the end.
    QStringList expected{made[3]};
    for (int i = 11; i >= 0 && expected.size() < RecentProjects::max_entries; --i)
        if (i != 3)
            expected << made[i];
    QCOMPARE(recent.paths(), expected);
    // the list is in the settings file, for the next start
    const Settings reread(dir.filePath("settings.json"));
    QCOMPARE(reread.get("recent_projects").toStringList(), expected);
}

void TestRecentProjects::menuEntriesOpenTheirFileAndShowTheFolder() {
    QTemporaryDir dir;
    Settings settings(dir.filePath("settings.json"));
    QMenu menu;
    QStringList opened;
    RecentProjects recent(&menu, settings, [&](const QString& p) { opened << p; });
    // An empty list still gives the menu one entry, so it does not open blank.
    QCOMPARE(menu.actions().first()->text(), QString("(No Recent Projects)"));
    const QString a = make_file(dir, "alpha/a&b.oop");
    const QString b = make_file(dir, "beta/b.oop");
    recent.add(a);
    recent.add(b);
    const QList<QAction*> entries = menu.actions();
    // The file added last comes first. A single & marks the shortcut key, so the & in the name
    // a&b.oop has to be doubled to show as itself.
    QCOMPARE(entries[0]->text(), QString("&1 b.oop"));
    QCOMPARE(entries[1]->text(), QString("&2 a&&b.oop"));
    QCOMPARE(entries[1]->toolTip(), QDir::toNativeSeparators(dir.filePath("alpha")));
    entries[1]->trigger();
    // The callback gets the full path, not the shortened text of the entry.
    QCOMPARE(opened, QStringList{a});
    QAction* clear = menu.actions().last();
    QCOMPARE(clear->text(), QString("&Clear Recent Projects"));
    clear->trigger();
    QVERIFY(recent.paths().isEmpty());
}

void TestRecentProjects::filesThatAreGoneDropOut() {
    QTemporaryDir dir;
    Settings settings(dir.filePath("settings.json"));
    QMenu menu;
    RecentProjects recent(&menu, settings, {});
    const QString kept = make_file(dir, "kept.oop");
    const QString gone = make_file(dir, "gone.oop");
    recent.add(kept);
    recent.add(gone);
    QFile::remove(gone);
    // Emitted by hand in place of opening the menu, because this signal is what makes the list
    // look for missing files.
    emit menu.aboutToShow();
    QCOMPARE(recent.paths(), QStringList{kept});
    QCOMPARE(menu.actions().first()->text(), QString("&1 kept.oop"));
}

QTEST_MAIN(TestRecentProjects)
#include "tst_recent_projects.moc"
