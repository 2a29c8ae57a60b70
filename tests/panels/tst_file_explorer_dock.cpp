/*
 * Drives a real dock widget over temporary folders on disk and checks three kinds of result: what
 * changes on disk, what the dock sends on the bus, and which programs it would start. Dialog
 * answers are queued before the action that opens the dialog, because the dialog is answered while
 * that action is still running. The dock's launcher has its functions replaced by recorders, so a
 * double-click or menu entry leaves a command in a list instead of opening a program. Directory
 * listings arrive with a delay, so tests that need rows on screen wait for the row count before
 * they click. The platform command tests need no widget and question a launcher directly with
 * faked lookups.
 */
#include "core/Bus.h"
#include "panels/CustomIconProvider.h"
#include "panels/FileExplorerDock.h"
#include "settings/Settings.h"

#include "ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <memory>

using Command = FileLauncher::Command;
// Both types are used as columns of test data tables, and QTest::addColumn and QFETCH pass values
// through QVariant, which needs the types declared to the meta-type system.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(FileLauncher::Platform)

namespace {

// Everything the dock sends on its own channel.
struct DockMessages {
    // The QObject the listener is registered under. As a QObject member it also makes the struct
    // impossible to copy, which matters because the callback holds this object's address.
    QObject owner;
    // In order of arrival, so tests can check the exact number of messages as well as their
    // content.
    QList<BusMessage> messages;
    DockMessages() {
        get_bus().listen(&owner, [this](const BusMessage& m) {
            // Messages on other channels are dropped here; otherwise they would upset the tests
            // that expect exactly zero or one message.
            if (m.channel == "FileExplorerDock")
                messages << m;
        });
    }
};

// A project folder on disk: "a/" makes a folder, anything else an empty file.
struct Folder {
    // Deletes the folder with all its content when it goes out of scope, so a Folder has to
    // outlive the steps that still need its files.
    QTemporaryDir dir;
    explicit Folder(const QStringList& entries = {}) {
        for (const QString& e : entries)
            add(e);
    }
    // Cleaned so that results can be compared as strings with the paths the dock reports: "pkg/"
    // comes back as ".../pkg" without the slash. An empty argument gives the folder itself.
    QString path(const QString& rel = QString()) const {
        return rel.isEmpty() ? QDir::cleanPath(dir.path()) : QDir::cleanPath(dir.filePath(rel));
    }
    void add(const QString& rel) const {
        if (rel.endsWith('/')) {
            QDir().mkpath(path(rel));
            return;
        }
        // Parents are made first, so a single entry such as "pkg/deeper/b.txt" is enough to create
        // both folders and the file.
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QFile f(path(rel));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Files made here hold six bytes. A file created by the dock is expected to have size 0,
        // so the two can be told apart.
        f.write("x = 1\n");
    }
};

// A dock on screen whose launcher only records what it would start.
struct Explorer {
    FileExplorerDock dock;
    // Commands handed to start_detached, including those that were reported as failing to start.
    QList<Command> started;
    // Commands handed to run, which reports its result through a callback. Kept apart from the
    // started list so a test can tell which of the two ways was taken.
    QList<Command> ran;
    // Read at the time of each call, so a test may change it after construction. The same holds
    // for run_error and on_path.
    bool start_succeeds = true;
    // Passed to the callback of run. Empty stands for success; any other text is expected to show
    // up in the dock's warning.
    QString run_error;
    QStringList on_path; // programs find_program finds, under /opt/bin

    // Replaces the launcher's functions before any test acts on the dock. The lambdas capture
    // this, so the object must stay where it was built.
    Explorer() {
        FileLauncher& l = dock.launcher();
        // Pins the commands to the xdg-open style, so the expected values are the same on whatever
        // system the tests run.
        l.platform = FileLauncher::Platform::Other;
        l.start_detached = [this](const Command& c, const QString&, QString* error) {
            started << c;
            // The message is written only on failure and only if the caller passed a place for it.
            if (!start_succeeds && error)
                *error = "no such program";
            return start_succeeds;
        };
        // Calls back before returning, unlike a real process. A warning caused by run_error is
        // therefore already recorded when the triggering call comes back.
        l.run = [this](const Command& c, std::function<void(const QString&)> done) {
            ran << c;
            done(run_error);
        };
        // An empty string means not found. With "subl" in on_path the answer is "/opt/bin/subl",
        // which is the program name the double-click tests expect.
        l.find_program = [this](const QString& p) {
            return on_path.contains(p) ? "/opt/bin/" + p : QString();
        };
        // A fixed size and an exposed window give the tree a real layout. Item rectangles, and the
        // clicks aimed at their centres, depend on it.
        dock.resize(360, 500);
        dock.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dock));
    }

    // Shows `folder` and waits until the tree lists its top entries.
    void show(const Folder& folder) {
        // QFileSystemModel reads directories in a background thread, so the rows are not there yet
        // when navigate_to_path returns. Without the wait below, item positions could be asked for
        // too early.
        dock.navigate_to_path(folder.path());
        // Counts the top level without hidden entries: a folder made from "a.txt" and
        // "pkg/inner.py" gives 2. If the wait times out, the failed check leaves only this helper
        // and the calling test runs on.
        const int expected = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
        QTRY_COMPARE(dock.model()->rowCount(dock.tree()->rootIndex()), expected);
    }
    QModelIndex index(const QString& path) const { return dock.model()->index(path); }
    // In viewport coordinates, which is what context_menu_for and the simulated mouse events take.
    // The entry must already be listed and laid out, and its parent folders must be expanded.
    QPoint centre_of(const QString& path) const {
        const QRect rect = dock.tree()->visualRect(index(path));
        return rect.center();
    }
    // The caller owns the menu. It is null where the dock offers none, which trigger() reports as
    // a failure.
    std::unique_ptr<QMenu> menu_over(const QString& path) { return dock.context_menu_for(centre_of(path)); }
};

// Fires an entry by its exact label without showing the menu. Any dialog the action opens runs
// inside this call, so its answer has to be planned beforehand. A label that is not found fails
// the test rather than passing silently.
void trigger(QMenu* menu, const QString& text) {
    QVERIFY(menu);
    for (QAction* a : menu->actions())
        if (a->text() == text) {
            a->trigger();
            return;
        }
    QFAIL(qPrintable("no menu entry " + text));
}

} // namespace

// Qt Test calls each private slot in turn; a slot with a partner ending in _data runs once per row
// of the table that partner builds. Every test makes its own folder and dock, while the settings
// object and the bus are shared by the whole program.
class TestFileExplorerDock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Makes QStandardPaths answer with test locations instead of the user's own folders. It
        // has to come before anything asks for such a path.
        QStandardPaths::setTestModeEnabled(true);
        qRegisterMetaType<Command>();
    }

    void navigateShowsTheFolder_data();
    void navigateShowsTheFolder();
    void folderDialogAnnouncesTheNewRoot_data();
    void folderDialogAnnouncesTheNewRoot();

    void newEntryTakesTheFirstFreeName_data();
    void newEntryTakesTheFirstFreeName();
    void newEntryInAVanishedFolderWarns_data();
    void newEntryInAVanishedFolderWarns();

    void renameFollowsTheTypedName_data();
    void renameFollowsTheTypedName();
    void inPlaceRenameRefusesNamesThatLeaveTheFolder();
    void renamedEntryStaysSelected_data();
    void renamedEntryStaysSelected();

    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deletingTheOpenProjectAsksTwice_data();
    void deletingTheOpenProjectAsksTwice();
    void deletingALinkKeepsWhatItPointsTo();

    void contextMenuOpensOnlyOverAnEntry();
    void contextMenuEntriesReachTheSystem_data();
    void contextMenuEntriesReachTheSystem();

    void doubleClickDependsOnTheEntry_data();
    void doubleClickDependsOnTheEntry();
    void projectFileAnswerMayShowTheFolderAgain();

    void editorCommandFollowsPlatformAndSetting_data();
    void editorCommandFollowsPlatformAndSetting();
    void revealCommandFollowsPlatform_data();
    void revealCommandFollowsPlatform();

    void iconFollowsFolderOrSuffix_data();
    void iconFollowsFolderOrSuffix();
};

// ---------------------------------------------------------------- showing a folder

void TestFileExplorerDock::navigateShowsTheFolder_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("shown");
    // An empty target resolves to the temporary folder itself, so this row passes a folder path
    // and the next one the path of a file inside it.
    QTest::newRow("folder") << "" << true;
    QTest::newRow("file shows its folder") << "main.py" << true;
    QTest::newRow("missing path is ignored") << "gone/nothing.py" << false;
}

void TestFileExplorerDock::navigateShowsTheFolder() {
    QFETCH(QString, target);
    QFETCH(bool, shown);
    Folder folder({"main.py", "pkg/"});
    Explorer e;
    DockMessages bus;
    // Without a folder there is nowhere to create an entry, so the buttons start disabled.
    QVERIFY(!e.dock.new_file_btn()->isEnabled());

    // Called directly and not through show(), because the row with the missing path leaves the
    // dock without a model to wait for.
    e.dock.navigate_to_path(folder.path(target));

    QCOMPARE(e.dock.is_folder_open(), shown);
    QCOMPARE(e.dock.new_file_btn()->isEnabled(), shown);
    QCOMPARE(e.dock.new_folder_btn()->isEnabled(), shown);
    // Navigating by call stays silent on the bus; the folder dialog test below expects a message
    // for a choice made by the user. The difference matters because a listener may answer a dock
    // message by navigating again.
    QVERIFY(bus.messages.isEmpty());
    if (!shown) {
        // An ignored path must leave no trace: no model is created and the path field stays empty.
        QVERIFY(e.dock.model() == nullptr);
        QVERIFY(e.dock.path_display()->text().isEmpty());
        return;
    }
    QCOMPARE(e.dock.project_root(), folder.path());
    QCOMPARE(e.dock.current_path(), folder.path());
    QCOMPARE(e.dock.path_display()->text(), QDir::toNativeSeparators(folder.path()));
    QCOMPARE(e.dock.model()->filePath(e.dock.tree()->rootIndex()), folder.path());
    // In-place renaming goes through the model's setData, which QFileSystemModel refuses while it
    // is read-only.
    QVERIFY(!e.dock.model()->isReadOnly());
    // QFileSystemModel has four columns; 1 to 3 are size, type and date, so the name alone remains
    // visible.
    for (int c = 1; c < 4; ++c)
        QVERIFY(e.dock.tree()->isColumnHidden(c));
}

void TestFileExplorerDock::folderDialogAnnouncesTheNewRoot_data() {
    QTest::addColumn<QString>("answer"); // relative to the temporary folder; "-" cancels
    QTest::addColumn<bool>("announced");
    QTest::newRow("chosen folder") << "project" << true;
    QTest::newRow("cancelled") << "-" << false;
    // A path that comes back from the dialog but does not exist is treated like a cancelled
    // dialog: no folder opens and no message is sent.
    QTest::newRow("folder that does not exist") << "missing" << false;
}

void TestFileExplorerDock::folderDialogAnnouncesTheNewRoot() {
    QFETCH(QString, answer);
    QFETCH(bool, announced);
    Folder folder({"project/main.py"});
    Explorer e;
    DockMessages bus;
    ScriptedDialogs boxes;
    // An empty answer plays the part of a cancelled dialog. It must be queued before the trigger
    // below, which opens the dialog and returns after it is answered.
    boxes.plan(answer == "-" ? QString() : folder.path(answer));

    e.dock.open_btn()->trigger();

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("directory"));
    QCOMPARE(boxes.last().title, QString("Select Project Folder"));
    QCOMPARE(e.dock.is_folder_open(), announced);
    if (!announced) {
        QVERIFY(bus.messages.isEmpty());
        return;
    }
    // Exactly one message. A second one would make listeners handle the same change of root twice.
    QCOMPARE(bus.messages.size(), 1);
    QCOMPARE(bus.messages[0].command, QString("root_path_changed"));
    // The payload is a list with the path as its single element, not a bare string.
    QCOMPARE(bus.messages[0].payload.toList(), QVariantList{folder.path(answer)});
    QCOMPARE(e.dock.project_root(), folder.path(answer));
}

// ---------------------------------------------------------------- new entries

void TestFileExplorerDock::newEntryTakesTheFirstFreeName_data() {
    QTest::addColumn<bool>("make_folder");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file in empty root") << false << QStringList{} << ""
                                        << "untitled.py";
    // The numbering starts at 1 after the plain name: untitled.py and untitled_1.py are taken, so
    // the next free name is untitled_2.py.
    QTest::newRow("file after two taken") << false << QStringList{"untitled.py", "untitled_1.py"} << ""
                                          << "untitled_2.py";
    // The root already has an untitled.py, yet the expected name carries no number: a name counts
    // as taken only in the folder that receives the entry, here pkg.
    QTest::newRow("file beside the selected file")
        << false << QStringList{"pkg/a.py", "untitled.py"} << "pkg/a.py"
        << "pkg/untitled.py";
    QTest::newRow("file in the selected folder") << false << QStringList{"pkg/"} << "pkg"
                                                 << "pkg/untitled.py";
    QTest::newRow("folder in empty root") << true << QStringList{} << ""
                                          << "NewFolder";
    // NewFolder_1 has no trailing slash and so is a file. It still blocks the name for a folder,
    // which leads to NewFolder_2.
    QTest::newRow("folder after two taken") << true << QStringList{"NewFolder/", "NewFolder_1"} << ""
                                            << "NewFolder_2";
    QTest::newRow("folder beside the selected file") << true << QStringList{"pkg/a.py"} << "pkg/a.py"
                                                     << "pkg/NewFolder";
}

void TestFileExplorerDock::newEntryTakesTheFirstFreeName() {
    QFETCH(bool, make_folder);
    QFETCH(QStringList, existing);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    Folder folder(existing);
    Explorer e;
    ScriptedDialogs boxes;
    e.show(folder);
    if (!selected.isEmpty()) {
        // The selection decides where the new entry goes: into a selected folder, or beside a
        // selected file. With nothing selected it goes into the root.
        e.dock.tree()->setCurrentIndex(e.index(folder.path(selected)));
        QCOMPARE(e.dock.current_path(), folder.path(selected));
    }

    (make_folder ? e.dock.new_folder_btn() : e.dock.new_file_btn())->trigger();

    // No dialog asks for a name. The entry is created under a free name first and then renamed in
    // the tree.
    QVERIFY(boxes.boxes.isEmpty());
    const QFileInfo made(folder.path(expected));
    QVERIFY2(made.exists(), qPrintable(expected));
    QCOMPARE(made.isDir(), make_folder);
    if (!make_folder)
        QCOMPARE(made.size(), 0);
    // the new entry waits for its name
    QCOMPARE(e.dock.model()->filePath(e.dock.tree()->currentIndex()), folder.path(expected));
    // indexWidget returns the open editor of the current item, so a non-null result shows that
    // in-place renaming has begun.
    QVERIFY(e.dock.tree()->indexWidget(e.dock.tree()->currentIndex()));
}

void TestFileExplorerDock::newEntryInAVanishedFolderWarns_data() {
    QTest::addColumn<bool>("make_folder");
    QTest::addColumn<QString>("text");
    QTest::newRow("file") << false << "Could not create file:\n";
    QTest::newRow("folder") << true << "Could not create folder:\n";
}

void TestFileExplorerDock::newEntryInAVanishedFolderWarns() {
    QFETCH(bool, make_folder);
    QFETCH(QString, text);
    Folder folder({"project/"});
    Explorer e;
    ScriptedDialogs boxes;
    e.dock.navigate_to_path(folder.path("project"));
    // Removed behind the dock's back while it still shows the folder, so creating an entry in it
    // has to fail.
    QVERIFY(QDir(folder.path("project")).removeRecursively());

    (make_folder ? e.dock.new_folder_btn() : e.dock.new_file_btn())->trigger();

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("warning"));
    QCOMPARE(boxes.last().title, QString("Error"));
    // The text must be longer than the fixed opening, meaning that some reason follows the line
    // break.
    QVERIFY2(boxes.last().text.startsWith(text) && boxes.last().text.size() > text.size(),
             qPrintable(boxes.last().text));
    // Guards against a creation step that also makes missing parents, which would bring the
    // deleted folder back instead of warning.
    QVERIFY(!QFileInfo::exists(folder.path("project")));
}

// ---------------------------------------------------------------- rename

void TestFileExplorerDock::renameFollowsTheTypedName_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("answer");  // "" cancels
    QTest::addColumn<QString>("after");   // the entry's name afterwards
    QTest::addColumn<QString>("refusal"); // part of the warning, "" for none
    QTest::newRow("file") << "a.txt"
                          << "b.txt"
                          << "b.txt"
                          << "";
    QTest::newRow("folder") << "pkg"
                            << "lib"
                            << "lib"
                            << "";
    // The name is trimmed before use: " c.txt " produces c.txt.
    QTest::newRow("surrounding blanks dropped") << "a.txt"
                                                << " c.txt "
                                                << "c.txt"
                                                << "";
    QTest::newRow("cancelled") << "a.txt"
                               << ""
                               << "a.txt"
                               << "";
    // The target exists in this case too, since it is the entry itself. It must pass as nothing to
    // do and not be refused as a taken name.
    QTest::newRow("same name") << "a.txt"
                               << "a.txt"
                               << "a.txt"
                               << "";
    QTest::newRow("into the parent folder") << "a.txt"
                                            << "../escaped.txt"
                                            << "a.txt"
                                            << "path separator";
    QTest::newRow("into a subfolder") << "a.txt"
                                      << "pkg/moved.txt"
                                      << "a.txt"
                                      << "path separator";
    // Refused like a slash, although a backslash is an ordinary file name character on Unix
    // systems.
    QTest::newRow("backslash") << "a.txt"
                               << "pkg\\moved.txt"
                               << "a.txt"
                               << "path separator";
    QTest::newRow("dot dot") << "pkg"
                             << ".."
                             << "pkg"
                             << "not a name";
    // Differs from the cancelled row: an empty answer ends silently, while three blanks are a
    // typed name that trims to nothing and bring up a warning.
    QTest::newRow("blank") << "a.txt"
                           << "   "
                           << "a.txt"
                           << "empty";
    QTest::newRow("taken name keeps both") << "a.txt"
                                           << "other.txt"
                                           << "a.txt"
                                           << "already exists";
}

void TestFileExplorerDock::renameFollowsTheTypedName() {
    QFETCH(QString, entry);
    QFETCH(QString, answer);
    QFETCH(QString, after);
    QFETCH(QString, refusal);
    // The shown folder lies one level inside the temporary one, so a name like "../escaped.txt"
    // would land where the test can look for it and where it is cleaned up.
    Folder outer({"project/a.txt", "project/other.txt", "project/pkg/inner.py"});
    Explorer e;
    ScriptedDialogs boxes;
    // This temporary folder is deleted again at the end of the statement. The rename below
    // therefore happens after the dock has moved on from a folder that no longer exists.
    e.show(Folder());
    e.dock.navigate_to_path(outer.path("project"));
    // Three rows are expected: a.txt, other.txt and pkg. The wait is written out because show()
    // takes a whole Folder, and here a subfolder is shown.
    QTRY_COMPARE(e.dock.model()->rowCount(e.dock.tree()->rootIndex()), 3);
    const QString path = outer.path("project/" + entry);
    boxes.plan(answer);

    // The menu is a temporary that lives until the end of this statement, long enough for the
    // action and its dialogs to finish.
    trigger(e.menu_over(path).get(), "Rename");

    QCOMPARE(boxes.boxes.first().kind, QString("input"));
    QCOMPARE(boxes.boxes.first().title, QString("Rename"));
    QCOMPARE(boxes.boxes.first().text, QString("Enter new name:"));
    // For refused names this is the original name. In the taken-name row it shows that a.txt was
    // not moved over other.txt.
    QVERIFY(QFileInfo::exists(outer.path("project/" + after)));
    if (after != entry)
        QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(outer.path("escaped.txt")));
    QVERIFY(!QFileInfo::exists(outer.path("project/pkg/moved.txt")));
    QCOMPARE(QFileInfo(outer.path("project/other.txt")).size(), 6);
    if (refusal.isEmpty()) {
        QCOMPARE(boxes.boxes.size(), 1);
        return;
    }
    // The name prompt comes first and the warning second; a refusal does not ask for another name.
    QCOMPARE(boxes.boxes.size(), 2);
    QCOMPARE(boxes.last().title, QString("Error"));
    QVERIFY2(boxes.last().text.startsWith("Could not rename:\n") && boxes.last().text.contains(refusal),
             qPrintable(boxes.last().text));
}

void TestFileExplorerDock::inPlaceRenameRefusesNamesThatLeaveTheFolder() {
    Folder outer({"project/a.txt"});
    Explorer e;
    ScriptedDialogs boxes;
    e.dock.navigate_to_path(outer.path("project"));
    const QModelIndex index = e.index(outer.path("project/a.txt"));

    // Goes straight to the model, the same call the tree's editor makes when it commits. The name
    // check must therefore hold there as well as behind the menu entry.
    QVERIFY(!e.dock.model()->setData(index, "../escaped.txt"));
    QVERIFY(!QFileInfo::exists(outer.path("escaped.txt")));
    QCOMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.last().text.startsWith("Could not rename:\n"));

    // The refused attempt leaves the index usable. Here the file has its new name as soon as
    // setData returns, with no wait needed.
    QVERIFY(e.dock.model()->setData(index, "b.txt"));
    QVERIFY(QFileInfo::exists(outer.path("project/b.txt")));
}

void TestFileExplorerDock::renamedEntryStaysSelected_data() {
    QTest::addColumn<bool>("in_place");
    QTest::newRow("from the menu") << false;
    QTest::newRow("in place") << true;
}

// Once the model has let the old name go, the selection (and so the Delete key) is still
// on the renamed entry, not on its neighbour.
void TestFileExplorerDock::renamedEntryStaysSelected() {
    QFETCH(bool, in_place);
    // m.txt stands between two neighbours, and renamed.txt sorts into the same place. A selection
    // that slipped while the row was replaced would end up on a.txt or shop.oop.
    Folder folder({"a.txt", "m.txt", "shop.oop"});
    Explorer e;
    ScriptedDialogs boxes;
    e.show(folder);
    const QString old_path = folder.path("m.txt"), new_path = folder.path("renamed.txt");
    e.dock.tree()->setFocus();
    e.dock.tree()->setCurrentIndex(e.index(old_path));
    if (in_place) {
        e.dock.tree()->edit(e.index(old_path));
        // The editor is a child widget of the tree that exists only while editing, so it has to be
        // looked up after edit().
        auto* field = e.dock.tree()->findChild<QLineEdit*>();
        QVERIFY(field);
        // Typing must replace the whole name. The editor may start with only part of the text
        // selected, which would leave the old suffix behind.
        field->selectAll();
        QTest::keyClicks(field, "renamed.txt");
        QTest::keyClick(field, Qt::Key_Return);
    } else {
        boxes.plan(QString("renamed.txt"));
        trigger(e.menu_over(old_path).get(), "Rename");
    }
    QTRY_VERIFY(QFileInfo::exists(new_path)); // the editor commits from the event loop
    // The model may list the old and the new name together, or neither, for a moment; three rows
    // again means the change has settled.
    QTRY_COMPARE(e.dock.model()->rowCount(e.dock.tree()->rootIndex()), 3);
    QTest::qWait(50); // what the model's watcher still has to say
    QCOMPARE(e.dock.model()->filePath(e.dock.tree()->currentIndex()), new_path);
    QCOMPARE(e.dock.current_path(), new_path);

    // Drops the rename prompt from the record, so that last() below can only be the delete
    // question.
    boxes.clear();
    // Answering No keeps the file. The question is wanted just for its text, which names the path
    // the Delete key would act on.
    boxes.plan_button(QMessageBox::No);
    QTest::keyClick(e.dock.tree(), Qt::Key_Delete);
    QCOMPARE(boxes.last().text, "Are you sure you want to delete?\n" + new_path);
}

// ---------------------------------------------------------------- delete

void TestFileExplorerDock::deleteAsksFirst_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("by_key");
    QTest::newRow("file, yes") << "a.txt" << int(QMessageBox::Yes) << false;
    QTest::newRow("file, no") << "a.txt" << int(QMessageBox::No) << false;
    QTest::newRow("folder with content, yes") << "pkg" << int(QMessageBox::Yes) << false;
    QTest::newRow("folder with content, no") << "pkg" << int(QMessageBox::No) << false;
    QTest::newRow("Delete key, yes") << "pkg" << int(QMessageBox::Yes) << true;
    QTest::newRow("Delete key, no") << "a.txt" << int(QMessageBox::No) << true;
}

void TestFileExplorerDock::deleteAsksFirst() {
    QFETCH(QString, entry);
    QFETCH(int, answer);
    QFETCH(bool, by_key);
    // The folder has a nested subfolder with a hidden file in it. A recursive delete that skipped
    // hidden entries could not remove pkg/deeper, and so pkg would remain.
    Folder folder({"a.txt", "pkg/inner.py", "pkg/deeper/.hidden", "pkg/deeper/b.txt"});
    Explorer e;
    ScriptedDialogs boxes;
    e.show(folder);
    const QString path = folder.path(entry);
    boxes.plan_button(QMessageBox::StandardButton(answer));

    if (by_key) {
        // Key events are handled for the current entry, so this path needs focus and a selection.
        // The menu path works from the position alone.
        e.dock.tree()->setFocus();
        e.dock.tree()->setCurrentIndex(e.index(path));
        QTest::keyClick(e.dock.tree(), Qt::Key_Delete);
    } else {
        trigger(e.menu_over(path).get(), "Delete");
    }

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("question"));
    QCOMPARE(boxes.last().title, QString("Delete"));
    QCOMPARE(boxes.last().text, "Are you sure you want to delete?\n" + path);
    // Only Yes removes the entry. It is checked without waiting, so the deletion must be complete
    // when the handler returns.
    QCOMPARE(QFileInfo::exists(path), answer != QMessageBox::Yes);
    // Deleting pkg must leave its neighbour a.txt alone; the check does not apply when a.txt
    // itself is the entry.
    QVERIFY(QFileInfo::exists(folder.path("a.txt")) || entry == "a.txt");
}

void TestFileExplorerDock::deletingTheOpenProjectAsksTwice_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QList<int>>("answers"); // planned; an unplanned box takes its default
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("deleted");
    const int yes = QMessageBox::Yes, no = QMessageBox::No;
    // With no planned answer the box takes its default button. That has to be No, so that pressing
    // Return by habit does not delete anything.
    QTest::newRow("other file, unanswered: the default is No")
        << "proj/notes.txt" << QList<int>{} << 1 << false;
    QTest::newRow("other file, yes") << "proj/notes.txt" << QList<int>{yes} << 1 << true;
    QTest::newRow("project file, yes then no") << "proj/p.oop" << QList<int>{yes, no} << 2 << false;
    QTest::newRow("project file, yes twice") << "proj/p.oop" << QList<int>{yes, yes} << 2 << true;
    QTest::newRow("project file, second unanswered") << "proj/p.oop" << QList<int>{yes} << 2 << false;
    // A folder that contains the open project file needs the second question just as the file
    // itself does.
    QTest::newRow("project folder, yes then no") << "proj" << QList<int>{yes, no} << 2 << false;
    QTest::newRow("project folder, yes twice") << "proj" << QList<int>{yes, yes} << 2 << true;
}

void TestFileExplorerDock::deletingTheOpenProjectAsksTwice() {
    QFETCH(QString, entry);
    QFETCH(QList<int>, answers);
    QFETCH(int, questions);
    QFETCH(bool, deleted);
    Folder folder({"proj/p.oop", "proj/notes.txt"});
    Explorer e;
    ScriptedDialogs boxes;
    e.show(folder);
    // The dock is told which project is open; the second question depends on this path and not on
    // the .oop suffix being present in the tree.
    e.dock.set_open_project_file(folder.path("proj/p.oop"));
    for (int a : answers)
        boxes.plan_button(QMessageBox::StandardButton(a));
    const QString path = folder.path(entry);
    e.dock.tree()->setFocus();
    e.dock.tree()->setCurrentIndex(e.index(path));
    QTest::keyClick(e.dock.tree(), Qt::Key_Delete);
    QCOMPARE(boxes.boxes.size(), questions);
    // The second question names the entry to be deleted, which in the folder rows is the folder
    // and not the project file inside it.
    if (questions == 2)
        QVERIFY2(boxes.boxes[1].text.endsWith("Delete " + path + " anyway?"),
                 qPrintable(boxes.boxes[1].text));
    QCOMPARE(!QFileInfo::exists(path), deleted);
}

void TestFileExplorerDock::deletingALinkKeepsWhatItPointsTo() {
    // The link's target lives in a separate temporary folder, so it can be lost only by a delete
    // that follows the link.
    Folder outside({"keep/precious.txt"});
    Folder folder({"a.txt"});
    QVERIFY(QFile::link(outside.path("keep"), folder.path("linked")));
    Explorer e;
    ScriptedDialogs boxes;
    e.show(folder);
    boxes.plan_button(QMessageBox::Yes);

    trigger(e.menu_over(folder.path("linked")).get(), "Delete");

    QCOMPARE(boxes.boxes.size(), 1); // the question, no failure
    // Asks about the link itself. QFileInfo::exists follows links and would also say no if the
    // target had been deleted and a dangling link left behind.
    QVERIFY(!QFileInfo(folder.path("linked")).isSymLink());
    QVERIFY(QFileInfo::exists(outside.path("keep/precious.txt")));
}

// ---------------------------------------------------------------- context menu

void TestFileExplorerDock::contextMenuOpensOnlyOverAnEntry() {
    Folder folder({"a.txt"});
    Explorer e;
    // No model exists at this point, so the dock has to return null before it looks up any index.
    QVERIFY(!e.dock.context_menu_for(QPoint(20, 10))); // no folder shown
    e.show(folder);

    auto menu = e.menu_over(folder.path("a.txt"));
    QVERIFY(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(texts, (QStringList{"Open", QString::fromUtf8("\U0001F4C2 Reveal in File Explorer"), "-",
                                 "Rename", "Delete", "-", "Copy Path"}));

    // Three pixels above the bottom of the viewport. With a single entry at the top this spot is
    // blank, which the next check confirms before the menu is asked for.
    const QPoint below_last(20, e.dock.tree()->viewport()->height() - 3);
    QVERIFY(!e.dock.tree()->indexAt(below_last).isValid());
    QVERIFY(!e.dock.context_menu_for(below_last));
}

void TestFileExplorerDock::contextMenuEntriesReachTheSystem_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("run_error");
    QTest::addColumn<QString>("ran");     // program run and waited for, with the entry's path
    QTest::addColumn<QString>("started"); // program started, with the entry's folder
    QTest::addColumn<QString>("warning");
    QTest::newRow("open") << "a.txt"
                          << "Open"
                          << ""
                          << "xdg-open"
                          << ""
                          << "";
    QTest::newRow("open fails") << "a.txt"
                                << "Open"
                                << "xdg-open ended with exit code 3"
                                << "xdg-open"
                                << ""
                                << "Could not open:\nxdg-open ended with exit code 3";
    // Opening a file goes through run, whose failure is shown to the user; revealing goes through
    // start_detached and passes the containing folder, not the file.
    QTest::newRow("reveal a file shows its folder")
        << "a.txt" << QString::fromUtf8("\U0001F4C2 Reveal in File Explorer") << ""
        << ""
        << "xdg-open"
        << "";
}

void TestFileExplorerDock::contextMenuEntriesReachTheSystem() {
    QFETCH(QString, entry);
    QFETCH(QString, action);
    QFETCH(QString, run_error);
    QFETCH(QString, ran);
    QFETCH(QString, started);
    QFETCH(QString, warning);
    Folder folder({entry});
    Explorer e;
    ScriptedDialogs boxes;
    e.run_error = run_error;
    e.show(folder);

    trigger(e.menu_over(folder.path(entry)).get(), action);

    // Both lists are compared in full on every row, so a command sent the wrong way or sent twice
    // fails as well as a missing one.
    const QList<Command> expected_ran =
        ran.isEmpty() ? QList<Command>{} : QList<Command>{{ran, {folder.path(entry)}}};
    const QList<Command> expected_started =
        started.isEmpty() ? QList<Command>{} : QList<Command>{{started, {folder.path()}}};
    QCOMPARE(e.ran, expected_ran);
    QCOMPARE(e.started, expected_started);
    // No box at all counts as an empty warning, which lets one comparison cover the rows with and
    // without a failure.
    QCOMPARE(boxes.boxes.isEmpty() ? QString() : boxes.last().text, warning);
}

// ---------------------------------------------------------------- double-click

void TestFileExplorerDock::doubleClickDependsOnTheEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("on_path");
    QTest::addColumn<bool>("start_succeeds");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QString>("started"); // editor program started with the path
    QTest::addColumn<bool>("opened_by_default");
    const QStringList subl{"subl"};
    QTest::newRow("folder only toggles") << "pkg"
                                         << "sublime" << subl << true << false << "" << false;
    // An editor is available in this row, yet nothing is started: the project file goes out as a
    // bus message for the application to load.
    QTest::newRow("project file is announced") << "design.oop"
                                               << "sublime" << subl << true << true << "" << false;
    QTest::newRow("python in the chosen editor")
        << "main.py"
        << "sublime" << subl << true << false << "/opt/bin/subl" << false;
    QTest::newRow("upper-case suffix is python")
        << "MAIN.PY"
        << "vscode" << QStringList{"code"} << true << false << "/opt/bin/code" << false;
    QTest::newRow("no setting means sublime") << "main.py"
                                              << "" << subl << true << false << "/opt/bin/subl" << false;
    // The chosen editor is not on the path but another one is. The dock does not switch to that
    // other editor; the file goes to the system's default program.
    QTest::newRow("python, editor missing") << "main.py"
                                            << "vscode" << subl << true << false << "" << true;
    QTest::newRow("python, editor 'other'") << "main.py"
                                            << "other" << subl << true << false << "" << true;
    // The editor is found and its start is recorded, but it reports failure. So this row expects
    // two commands: the failed editor and then xdg-open.
    QTest::newRow("python, editor fails to start")
        << "main.py"
        << "sublime" << subl << false << false << "/opt/bin/subl" << true;
    QTest::newRow("other file") << "notes.txt"
                                << "sublime" << subl << true << false << "" << true;
}

void TestFileExplorerDock::doubleClickDependsOnTheEntry() {
    QFETCH(QString, entry);
    QFETCH(QString, editor);
    QFETCH(QStringList, on_path);
    QFETCH(bool, start_succeeds);
    QFETCH(bool, announced);
    QFETCH(QString, started);
    QFETCH(bool, opened_by_default);
    // The folder row gets a.txt as its second entry, because adding "pkg" as a file would clash
    // with the folder of that name.
    Folder folder({"pkg/inner.py", entry == "pkg" ? "a.txt" : entry});
    // The settings object outlives the test, so each row writes its own value, the empty one
    // included, and does not depend on the row before it.
    get_settings().set("external_editor", editor);
    Explorer e;
    DockMessages bus;
    e.on_path = on_path;
    e.start_succeeds = start_succeeds;
    e.show(folder);
    const QString path = folder.path(entry);
    // A listed row still needs a layout pass before it has a rectangle; until then the click would
    // miss it.
    QTRY_VERIFY(e.dock.tree()->visualRect(e.index(path)).isValid());

    // Sent to the viewport, since that child widget, not the tree itself, receives the mouse
    // events of an item view.
    QTest::mouseDClick(e.dock.tree()->viewport(), Qt::LeftButton, {}, e.centre_of(path));

    QCOMPARE(bus.messages.size(), announced ? 1 : 0);
    if (announced) {
        QCOMPARE(bus.messages[0].command, QString("oop_file_opened"));
        QCOMPARE(bus.messages[0].payload.toList(), QVariantList{path});
    }
    const QList<Command> expected_started =
        started.isEmpty() ? QList<Command>{} : QList<Command>{{started, {path}}};
    const QList<Command> expected_ran =
        opened_by_default ? QList<Command>{{"xdg-open", {path}}} : QList<Command>{};
    QCOMPARE(e.started, expected_started);
    QCOMPARE(e.ran, expected_ran);
    if (entry == "pkg") {
        QVERIFY(e.dock.tree()->isExpanded(e.index(path)));
        // A second double-click must close the folder again. If both the tree and the dock toggled
        // it, the two would cancel out and the check above would fail.
        QTest::mouseDClick(e.dock.tree()->viewport(), Qt::LeftButton, {}, e.centre_of(path));
        QVERIFY(!e.dock.tree()->isExpanded(e.index(path)));
        QVERIFY(bus.messages.isEmpty());
    }
}

// The main window answers oop_file_opened by loading the file and showing its folder
// again, which replaces the model while the double-click is still being handled.
void TestFileExplorerDock::projectFileAnswerMayShowTheFolderAgain() {
    Folder folder({"design.oop", "src/main.py"});
    Explorer e;
    // Plays the main window's part as listener on the bus.
    QObject answer;
    int answered = 0;
    get_bus().listen(&answer, [&](const BusMessage& m) {
        if (m.channel == "FileExplorerDock" && m.command == "oop_file_opened") {
            ++answered;
            // The payload holds the path of the file, and navigating to a file shows its folder,
            // so this replaces the model from inside the dock's own double-click handler.
            e.dock.navigate_to_path(m.payload.toList().value(0).toString());
        }
    });
    e.show(folder);
    // Kept only to compare addresses later. It must not be dereferenced once the dock has replaced
    // its model.
    QFileSystemModel* first_model = e.dock.model();
    const QString path = folder.path("design.oop");
    QTRY_VERIFY(e.dock.tree()->visualRect(e.index(path)).isValid());

    QTest::mouseDClick(e.dock.tree()->viewport(), Qt::LeftButton, {}, e.centre_of(path));

    QCOMPARE(answered, 1);
    // Proves that the replacement really took place during the click; without it the test would
    // not exercise the case it is meant for.
    QVERIFY(e.dock.model() != first_model);
    QCOMPARE(e.dock.project_root(), folder.path());
    // The new model reads the folder afresh, so its two rows, design.oop and src, need a wait of
    // their own.
    QTRY_COMPARE(e.dock.model()->rowCount(e.dock.tree()->rootIndex()), 2);
    QVERIFY(e.ran.isEmpty() && e.started.isEmpty());
}

// ---------------------------------------------------------------- platform commands

void TestFileExplorerDock::editorCommandFollowsPlatformAndSetting_data() {
    using P = FileLauncher::Platform;
    QTest::addColumn<P>("platform");
    QTest::addColumn<QString>("editor");
    // Windows: programs that exist; macOS: running application processes; others: the search path
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<Command>("expected"); // empty program: none
    const QString f = "/proj/src/main.py";
    // The Windows rows expect backslashes even when the test runs elsewhere, so the conversion has
    // to depend on the launcher's platform setting and not on the system it runs on.
    const QString wf = R"(\proj\src\main.py)";
    QTest::newRow("linux pycharm") << P::Other << "pycharm" << QStringList{"pycharm"}
                                   << Command{"/opt/bin/pycharm", {f}};
    QTest::newRow("linux code missing") << P::Other << "vscode" << QStringList{"subl"} << Command{};
    // Nothing is available here, and a command is still expected. The bare program name, without
    // /opt/bin, shows that no lookup supplied it.
    QTest::newRow("linux notepad is gedit unchecked")
        << P::Other << "notepad" << QStringList{} << Command{"gedit", {f}};
    QTest::newRow("linux other") << P::Other << "other" << QStringList{"subl"} << Command{};
    QTest::newRow("mac vscode running") << P::MacOS << "vscode" << QStringList{"Finder", "Visual Studio Code"}
                                        << Command{"open", {"-a", "Visual Studio Code", f}};
    QTest::newRow("mac sublime not running") << P::MacOS << "sublime" << QStringList{"Finder"} << Command{};
    // The process list is empty, yet a command comes back: this choice does not depend on a
    // running application, unlike the two rows above.
    QTest::newRow("mac notepad is TextEdit")
        << P::MacOS << "notepad" << QStringList{} << Command{"open", {"-a", "TextEdit", f}};
    // The available list names version 3 first, but version 4 is expected. The order comes from
    // the launcher's own candidates, not from this list.
    QTest::newRow("windows sublime takes the first that exists")
        << P::Windows << "sublime"
        << QStringList{R"(C:\Program Files (x86)\Sublime Text 3\subl.exe)",
                       R"(C:\Program Files\Sublime Text 4\subl.exe)"}
        << Command{R"(C:\Program Files\Sublime Text 4\subl.exe)", {wf}};
    // The profile folder is given with forward slashes as C:/Users/ada, while the program found
    // below it is expected with backslashes throughout.
    QTest::newRow("windows vscode in the user profile")
        << P::Windows << "vscode"
        << QStringList{R"(C:\Users\ada\AppData\Local\Programs\Microsoft VS Code\Code.exe)"}
        << Command{R"(C:\Users\ada\AppData\Local\Programs\Microsoft VS Code\Code.exe)", {wf}};
    QTest::newRow("windows notepad++ missing") << P::Windows << "notepad" << QStringList{} << Command{};
}

void TestFileExplorerDock::editorCommandFollowsPlatformAndSetting() {
    QFETCH(FileLauncher::Platform, platform);
    QFETCH(QString, editor);
    QFETCH(QStringList, available);
    QFETCH(Command, expected);
    FileLauncher l;
    l.platform = platform;
    // Commands whose output was requested, as one string each, so the query for running
    // applications can be checked word for word.
    QStringList asked;
    // The same list answers all three lookups, and the platform decides which of them is
    // consulted: the search path here, file existence for Windows, process names for macOS.
    l.find_program = [&](const QString& p) { return available.contains(p) ? "/opt/bin/" + p : QString(); };
    l.file_exists = [&](const QString& p) { return available.contains(p); };
    l.profile_folder = [] { return QString("C:/Users/ada"); };
    l.read_output = [&](const Command& c) {
        asked << c.program + " " + c.args.join(' ');
        // Joined the way osascript prints a list: "Finder, Visual Studio Code". Names may contain
        // blanks, so the comma is what separates them.
        return available.join(", ");
    };

    const auto command = l.editor_command(editor, "/proj/src/main.py");

    // Having no command and having one with an empty program compare as equal here, which lets the
    // table write "none" as Command{}.
    QCOMPARE(command.value_or(Command{}), expected);
    // Exactly one query is expected. The notepad choice is left out, since its command does not
    // rest on what is running.
    if (platform == FileLauncher::Platform::MacOS && editor != "notepad")
        QCOMPARE(asked, QStringList{"osascript -e tell application \"System Events\" to get name of every "
                                    "application process"});
}

void TestFileExplorerDock::revealCommandFollowsPlatform_data() {
    using P = FileLauncher::Platform;
    QTest::addColumn<P>("platform");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<Command>("expected");
    // The switch and the quoted path form a single argument, with the quotes as part of the text.
    // Splitting it in two would change what this row expects.
    QTest::newRow("windows file") << P::Windows << false << Command{"explorer", {R"(/select,"\proj\a.py")"}};
    QTest::newRow("windows folder") << P::Windows << true << Command{"explorer", {R"("\proj\a.py")"}};
    QTest::newRow("mac file") << P::MacOS << false << Command{"open", {"-R", "/proj/a.py"}};
    QTest::newRow("mac folder") << P::MacOS << true << Command{"open", {"/proj/a.py"}};
    // xdg-open has no way to select an entry, so a file is revealed by opening the folder that
    // holds it. A folder, as in the next row, is opened itself.
    QTest::newRow("linux file") << P::Other << false << Command{"xdg-open", {"/proj"}};
    QTest::newRow("linux folder") << P::Other << true << Command{"xdg-open", {"/proj/a.py"}};
}

void TestFileExplorerDock::revealCommandFollowsPlatform() {
    QFETCH(FileLauncher::Platform, platform);
    QFETCH(bool, folder);
    QFETCH(Command, expected);
    FileLauncher l;
    l.platform = platform;
    // Whether the path is a folder is passed in rather than read from disk, so the path need not
    // exist and the same "/proj/a.py" can serve for both cases.
    QCOMPARE(l.reveal_command("/proj/a.py", folder), expected);
}

// ---------------------------------------------------------------- icons

void TestFileExplorerDock::iconFollowsFolderOrSuffix_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("icon");
    // The name ends in .py on purpose: being a folder has to be decided before the suffix is
    // looked at.
    QTest::newRow("folder") << "pkg.py/"
                            << "folder.png";
    QTest::newRow("python") << "main.py"
                            << "python_icon.png";
    // Suffixes are matched without regard to case, here and in the a.JPEG row.
    QTest::newRow("upper-case suffix") << "MAIN.PY"
                                       << "python_icon.png";
    QTest::newRow("notebook") << "a.ipynb"
                              << "ipynb_icon.png";
    QTest::newRow("text") << "a.txt"
                          << "txt.png";
    QTest::newRow("json") << "a.json"
                          << "json.png";
    QTest::newRow("csv") << "a.csv"
                         << "csv.png";
    QTest::newRow("database") << "a.db"
                              << "db.png";
    QTest::newRow("jpeg") << "a.JPEG"
                          << "image.png";
    QTest::newRow("project") << "design.oop"
                             << "oop1.png";
    // No dot means no suffix at all, which falls through to the icon for unknown files.
    QTest::newRow("unknown") << "Makefile"
                             << "file_unknown.png";
}

void TestFileExplorerDock::iconFollowsFolderOrSuffix() {
    QFETCH(QString, entry);
    QFETCH(QString, icon);
    // The entry is created for real, because QFileInfo asks the disk whether a path is a folder.
    Folder folder({entry});
    QCOMPARE(CustomIconProvider::icon_file_for(QFileInfo(folder.path(entry))), icon);
    QVERIFY(!CustomIconProvider().icon(QFileInfo(folder.path(entry))).isNull());
}

QTEST_MAIN(TestFileExplorerDock)
#include "tst_file_explorer_dock.moc"
