// Real instances of the program side by side: each is a child process running the main
// window, driven line by line over its standard input, its boxes answered by plan.
#include "ChildProcess.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"

#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "app/ProjectLock.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "editor/CodeEditorWindow.h"
#include "editor/PyCodeEditor.h"
#include "settings/Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QLockFile>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <unistd.h>

using nlohmann::ordered_json;

namespace {
// Backslashes are doubled first, so those added for line breaks are not doubled again: a line
// break turns into \n and a real backslash into two. Tabs become blanks because a tab separates
// the fields of a reply, and that change cannot be undone.
QString one_line(QString text) {
    return text.replace('\\', "\\\\").replace('\n', "\\n").replace('\t', ' ');
}

// ---- the instance: a main window that takes one command per input line -------------

void say(const QString& line) {
    // Opened on first use and unbuffered, so a line reaches the waiting test at once, even while a
    // box or command is still running.
    static QFile out;
    if (!out.isOpen())
        out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    out.write(line.toUtf8() + "\n");
}

// Gives the first item with the title, or null without a scene or a match, so titles should be
// unique within a test's project.
BaseItem* item_titled(MainWindow& w, const QString& title) {
    if (DesignScene* s = w.scene())
        for (BaseItem* item : s->code_items())
            if (item->title == title)
                return item;
    return nullptr;
}

// Accepts a null item, so a lookup by title can be passed straight in. The result is null as long
// as no editor is registered for the item.
CodeEditorWindow* editor_of(MainWindow& w, BaseItem* item) {
    return item && w.scene()
               ? qobject_cast<CodeEditorWindow*>(w.scene()->code_editors.value(item->item_id()).data())
               : nullptr;
}

// Carries out one command on the window and returns its result as text, which child_main sends
// back after "done". Boxes the command opens take their answers from boxes, so a plan has to
// arrive before the command that needs it.
QString run_command(MainWindow& w, ScriptedDialogs& boxes, const QString& command, const QString& arg) {
    if (command == "plan") {
        // A number is planned as an int, the way the tests send QMessageBox::Discard; text such as
        // Open Anyway or a file path fails the conversion and is planned as a string.
        bool number = false;
        const int n = arg.toInt(&number);
        boxes.plan(number ? QVariant(n) : QVariant(arg));
        return "ok";
    }
    if (command == "open")
        return w.load_data(arg) ? "true" : "false";
    if (command == "save")
        return w.save_data() ? "true" : "false";
    if (command == "add_module") {
        BaseItem* item = w.scene() ? w.scene()->add_module() : nullptr;
        if (!item)
            return "false";
        // Title and code are set straight on the item after it was added, not typed, so no editor
        // is involved.
        item->title = arg;
        item->code = "import " + arg + "\n";
        return "true";
    }
    if (command == "type") { // TITLE<TAB>TEXT: real key events into the item's editor
        BaseItem* item = item_titled(w, arg.section('\t', 0, 0));
        if (!item)
            return "false";
        // Called so that the item's editor exists; the lookup after it finds nothing otherwise.
        item->item_code_editor();
        CodeEditorWindow* editor = editor_of(w, item);
        if (!editor)
            return "false";
        // Typing goes after the existing code, so import alpha stays in front of the new text.
        editor->editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor->editor, arg.section('\t', 1));
        return editor->is_changed() ? "true" : "false";
    }
    if (command == "editor_text") {
        CodeEditorWindow* editor = editor_of(w, item_titled(w, arg));
        return editor ? one_line(editor->editor->toPlainText()) : QString("none");
    }
    // Sorted, so tests can compare the titles without depending on the scene's order.
    if (command == "items") {
        QStringList titles;
        if (DesignScene* s = w.scene())
            for (BaseItem* item : s->code_items())
                titles << item->title;
        titles.sort();
        return titles.join('|');
    }
    if (command == "activate") { // the window gets the focus back
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&w, &activate);
        // Runs the event loop for 50 ms, so work the window puts off on activation can happen, and
        // its boxes be reported, before the reply.
        QTest::qWait(50);
        return "ok";
    }
    if (command == "set") {
        bool number = false;
        // "grid_size 45" stores the int 45, while "autocomplete false" stores the text false.
        const int n = arg.section(' ', 1).toInt(&number);
        get_settings().set(arg.section(' ', 0, 0), number ? QVariant(n) : QVariant(arg.section(' ', 1)));
        return "ok";
    }
    if (command == "get")
        return get_settings().get(arg).toString();
    if (command == "look") { // the canvas's colour beside its grid lines, and their spacing
        if (!w.scene())
            return "none";
        QImage pixel(1, 1, QImage::Format_RGB32);
        QPainter painter(&pixel);
        // Draws the one scene unit at (7, 7) into a single pixel, a spot off the grid lines, so
        // the colour is the background's. The reply joins colour and spacing, and two looks can be
        // compared as strings.
        w.scene()->render(&painter, QRectF(0, 0, 1, 1), QRectF(7, 7, 1, 1));
        painter.end();
        return pixel.pixelColor(0, 0).name() + " " + QString::number(w.scene()->grid_size);
    }
    if (command == "close")
        return w.close_project() ? "true" : "false";
    if (command == "save_settings")
        return get_settings().save() ? "true" : "false";
    // The result has a tab of its own; Instance::send joins such parts again, and the tests split
    // them.
    if (command == "paths")
        return get_settings().file_path() + "\t" + w.guard().recovery().folder();
    if (command == "title")
        return w.sub_window ? w.sub_window->windowTitle() : QString("none");
    // False means the window refused to close, and then the instance keeps running.
    if (command == "quit")
        return w.close() ? "true" : "false";
    return "unknown";
}

// The program's side of the pipe. The main window runs in a normal event loop and commands arrive
// as events, so timers such as autosave go on between them. Replies are tab-separated lines: any
// number of "box" lines, then one "done" line.
int child_main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quorvin");
    QStandardPaths::setTestModeEnabled(true);
    ScriptedDialogs boxes;
    // Reports a box as it appears, which is before the "done" line of the command that caused it;
    // that order lets the test tie boxes to commands.
    boxes.on_box = [](const ScriptedDialogs::Box& b) {
        say("box\t" + b.kind + "\t" + b.title + "\t" + one_line(b.text) + "\t" + b.choices.join('|'));
    };
    MainWindow w;
    w.show();
    // Bytes not yet ended by a line break. One read may bring half a command or several.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input means the test closed its end of the pipe. The loop ends without asking the
        // window to close, so no save question can hold it up.
        if (n <= 0) {
            QApplication::exit(0);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            // Decoded only once the line is whole, so a UTF-8 character split between two reads
            // stays intact.
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            // Only the first blank separates the command; the argument keeps its own, as in "plan
            // Save As...".
            const QString command = line.section(' ', 0, 0);
            const QString result = run_command(w, boxes, command, line.section(' ', 1));
            say("done\t" + command + "\t" + result);
            if (command == "quit" && result == "true")
                QTimer::singleShot(0, &app, [] { QApplication::exit(0); });
        }
    });
    return QApplication::exec();
}

// ---- the test's side of an instance --------------------------------------------------

struct Box {
    // The text is in the escaped form of one_line, so a line break in it reads as backslash and n.
    QString kind, title, text;
    QStringList choices;
};

// Owns one child process and talks to it in strict turns: send writes a line and blocks until that
// command's "done". Ending it can go three ways: the quit command closes the window properly, the
// destructor just ends the input, and kill_hard gives it no chance to clean up.
class Instance {
public:
    explicit Instance(const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home); // both instances share the user's folders
        // Needs no display, so the windows of several instances can exist on a machine without a
        // screen.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        // Error output goes on to the test's own, which keeps the reply channel free of Qt's
        // warnings.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same executable again; the argument turns it into an instance instead of a
        // test run.
        process.start(QCoreApplication::applicationFilePath(), {"--child"});
        process.waitForStarted();
    }
    ~Instance() {
        if (process.state() != QProcess::NotRunning) {
            // The child sees the end of its input and exits. One that has not ended after 5
            // seconds is killed, so no process outlives its test.
            process.closeWriteChannel();
            if (!process.waitForFinished(5000))
                process.kill(), process.waitForFinished();
        }
    }
    // Runs one command; its result, with the boxes it showed in `boxes`.
    QString send(const QString& line) {
        // After the call boxes holds just what this command showed, so it must be read before the
        // next send.
        boxes.clear();
        process.write(line.toUtf8() + "\n");
        process.waitForBytesWritten(5000);
        QElapsedTimer clock;
        clock.start();
        // The 30 seconds cover the whole command. Running out gives "timeout", which fails a
        // comparison with the expected result instead of hanging the test.
        while (clock.elapsed() < 30000) {
            while (process.canReadLine()) {
                // Drops the line break before splitting. Box fields come in the order kind, title,
                // text, choices.
                const QStringList parts = QString::fromUtf8(process.readLine()).chopped(1).split('\t');
                if (parts.value(0) == "box")
                    boxes.append({parts.value(1), parts.value(2), parts.value(3), parts.value(4).split('|')});
                else if (parts.value(0) == "done")
                    return parts.mid(2).join('\t');
            }
            // Buffered lines were read above, so "died" is returned only when nothing more arrived
            // and the process has ended.
            if (!process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
                return "died";
        }
        return "timeout";
    }
    qint64 pid() const { return process.processId(); }
    // SIGKILL cannot be caught, so the lock and the recovery file stay behind as after a crash.
    // The wait makes sure the process is gone before the test opens the project again.
    void kill_hard() {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(5000);
    }

    QProcess process;
    QList<Box> boxes;
};

// Builds a project file without the window. For alpha and beta the ids are a00001 and a00002, at x
// 300 and 600, and each module's code is one import line, which the editor checks rely on.
QByteArray project_with(const QStringList& modules) {
    ordered_json doc = ProjectFile::empty_document();
    int n = 0;
    for (const QString& title : modules) {
        ordered_json r = ordered_json::object();
        r["item_id"] = QString("a0000%1").arg(++n).toStdString();
        r["item_type"] = "Module";
        r["title"] = title.toStdString();
        r["parent_id"] = "";
        r["code"] = ("import " + title + "\n").toStdString();
        r["x"] = 300.0 * n;
        r["y"] = 0.0;
        doc["items"].push_back(r);
    }
    return ProjectFile::text(doc);
}

// Reads the file from disk, so it shows what was saved and not what an instance holds in memory.
QStringList titles_in(const QString& project) {
    QStringList titles;
    const ProjectFile::ReadResult r = ProjectFile::read(project);
    for (const ItemRecord& item : r.data.items)
        titles << item.title;
    titles.sort();
    return titles;
}
} // namespace

// Each test makes its own home and work folders, so settings, locks and recovery files do not leak
// between tests; the instances within one test share them.
class TestTwoInstances : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceIsToldAndSavesAskAfterTheOtherSaved();
    void changeOnDiskIsOfferedOnFocus();
    void killedInstanceOffersItsUnsavedWorkBack();
    void settingsSavedBesideAnotherKeepEachLook();
    void sharedCacheFolderGoesWithTheLastProjectClosed();
    void instanceBesideTakesTheLockOverAndKeepsItsWork_data();
    void instanceBesideTakesTheLockOverAndKeepsItsWork();
};

// Follows two windows on one project from opening to quitting: the second is warned, saves
// elsewhere, and the first one's file stays as it saved it.
void TestTwoInstances::secondInstanceIsToldAndSavesAskAfterTheOtherSaved() {
    QTemporaryDir home, work;
    const QString project = work.filePath("shapes.oop");
    write_plain(project, project_with({"alpha"}));
    Instance first(home.path());
    QCOMPARE(first.send("open " + project), QString("true"));
    QVERIFY(first.boxes.isEmpty());

    Instance second(home.path());
    // Planned ahead because the box opens during the next command, and send does not return until
    // that command is done.
    second.send("plan Open Anyway");
    QCOMPARE(second.send("open " + project), QString("true"));
    QCOMPARE(second.boxes.size(), 1);
    QCOMPARE(second.boxes[0].title, QString("Project Already Open"));
    // The warning names the holder by process id, so it must be the first instance's.
    QVERIFY(second.boxes[0].text.contains(QString("(process %1 on ").arg(first.pid())));
    QCOMPARE(second.boxes[0].choices, (QStringList{"Open Read-Only", "Open Anyway", "Cancel"}));

    QCOMPARE(first.send("add_module beta"), QString("true"));
    QCOMPARE(first.send("save"), QString("true"));
    QVERIFY(first.boxes.isEmpty());

    // the second one's save finds the first one's work on disk and asks
    second.send("add_module gamma");
    second.send("plan Save As...");
    // Two answers queue up: the first picks Save As... in the conflict box, the second is the file
    // name asked for next.
    second.send("plan " + work.filePath("mine.oop"));
    QCOMPARE(second.send("save"), QString("true"));
    QCOMPARE(second.boxes.value(0).title, QString("Project Changed on Disk"));
    QCOMPARE(second.boxes.value(0).choices, (QStringList{"Reload", "Keep Mine", "Save As..."}));
    // beta is the first instance's work and gamma the second's; neither file may hold both.
    QCOMPARE(titles_in(project), (QStringList{"alpha", "beta"}));
    QCOMPARE(titles_in(work.filePath("mine.oop")), (QStringList{"alpha", "gamma"}));

    // preferences both changed survive
    const QStringList paths = first.send("paths").split('\t');
    first.send("set theme dark");
    second.send("set grid_size 45");
    QCOMPARE(first.send("save_settings"), QString("true"));
    // The second instance saves without having set the theme itself; writing its whole memory back
    // would turn dark into its own old value.
    QCOMPARE(second.send("save_settings"), QString("true"));
    const ordered_json settings = ordered_json::parse(read_bytes(paths[0]).toStdString());
    QVERIFY(settings["theme"] == "dark");
    QVERIFY(settings["grid_size"] == 45);

    // both end cleanly: locks gone, no recovery left, the shared cache folder goes with the last
    QCOMPARE(first.send("quit"), QString("true"));
    // The second instance still has mine.oop open in the same folder, so the cache folder must
    // outlive the first.
    QVERIFY(QFileInfo::exists(work.filePath("__oopcache__")));
    QCOMPARE(second.send("quit"), QString("true"));
    QVERIFY(!QFileInfo::exists(work.filePath("__oopcache__")));
    QVERIFY(!QFileInfo::exists(ProjectLock::lock_path_for(project)));
    QVERIFY(!QFileInfo::exists(ProjectLock::lock_path_for(work.filePath("mine.oop"))));
    QVERIFY(QDir(paths[1]).isEmpty());
}

void TestTwoInstances::changeOnDiskIsOfferedOnFocus() {
    QTemporaryDir home, work;
    const QString project = work.filePath("shapes.oop");
    write_plain(project, project_with({"alpha"}));
    Instance first(home.path());
    QCOMPARE(first.send("open " + project), QString("true"));
    first.send("activate");
    QVERIFY(first.boxes.isEmpty()); // nothing changed: nothing asked

    // Keeps the two writes apart in time, so the file's modification time can differ.
    QTest::qWait(20);
    write_plain(project, project_with({"alpha", "from_elsewhere"}));
    first.send("plan Reload");
    first.send("activate");
    QCOMPARE(first.boxes.size(), 1);
    QCOMPARE(first.boxes[0].title, QString("Project Changed on Disk"));
    // The reload replaced the scene's items, including the module that exists only in the new
    // file.
    QCOMPARE(first.send("items"), QString("alpha|from_elsewhere"));
    // asked once per change
    first.send("activate");
    QVERIFY(first.boxes.isEmpty());
}

// A kill with unsaved work: the autosaved recovery file must bring back both an added module and
// text that was only typed in an editor, without touching the project file.
void TestTwoInstances::killedInstanceOffersItsUnsavedWorkBack() {
    QTemporaryDir home, work;
    const QString project = work.filePath("shapes.oop");
    const QByteArray saved = project_with({"alpha"});
    write_plain(project, saved);
    {
        Instance setup(home.path());
        // Autosave each second keeps the wait short, and without autocomplete the editor gets just
        // the keys sent. A separate instance saves both settings, so the next one starts with
        // them.
        setup.send("set autosave_seconds 1");
        setup.send("set autocomplete false");
        QCOMPARE(setup.send("save_settings"), QString("true"));
        setup.send("quit");
    }
    Instance doomed(home.path());
    QCOMPARE(doomed.send("open " + project), QString("true"));
    const QString recovery_folder = doomed.send("paths").split('\t').value(1);
    QCOMPARE(doomed.send("add_module beta"), QString("true"));
    QCOMPARE(doomed.send("type alpha\t# typed, never saved"), QString("true"));
    // Gives an empty array while there is no recovery file, so it serves to wait for one and later
    // to check that it is gone.
    const auto recovered_text = [&] {
        const QStringList files = QDir(recovery_folder).entryList({"*.recovery.json"}, QDir::Files);
        return files.isEmpty() ? QByteArray() : read_bytes(QDir(recovery_folder).filePath(files[0]));
    };
    // The recovery file is written by a timer in the other process, so the test polls for up to 10
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(recovered_text().contains("# typed, never saved"), 10000);
    QVERIFY(recovered_text().contains("\"beta\""));
    doomed.kill_hard();
    // Autosave wrote only the recovery file; the project still has its original bytes.
    QCOMPARE(read_bytes(project), saved);

    Instance next(home.path());
    // Showing the dates leads back to the same question, so two planned answers go with three
    // boxes, the middle one showing the recovered design.
    next.send("plan Show Both Dates");
    next.send("plan Restore Recovered");
    QCOMPARE(next.send("open " + project), QString("true"));
    QStringList titles;
    for (const Box& b : next.boxes)
        titles << b.title;
    // the dead instance's lock is taken over without a word
    QCOMPARE(titles, (QStringList{"Recover Unsaved Work", "Recovered Work", "Recover Unsaved Work"}));
    QVERIFY(next.boxes[1].text.startsWith("Recovered design: "));
    QCOMPARE(next.send("items"), QString("alpha|beta"));
    // Without an open editor the answer would be "none", so this also shows that the restore
    // brought alpha's editor back.
    QCOMPARE(next.send("editor_text alpha"), QString("import alpha\\n# typed, never saved"));
    QCOMPARE(read_bytes(project), saved);

    // a clean close (discarding) removes the recovery
    next.send("plan " + QString::number(QMessageBox::Discard));
    QCOMPARE(next.send("quit"), QString("true"));
    QVERIFY(recovered_text().isEmpty());
}

// Both instances' preferences end up in the one file, but neither window takes the
// other's: a save merges into the file, not into the memory of the one that saves.
void TestTwoInstances::settingsSavedBesideAnotherKeepEachLook() {
    QTemporaryDir home, work;
    const QString project = work.filePath("shapes.oop");
    write_plain(project, project_with({"alpha"}));
    Instance first(home.path());
    Instance second(home.path());
    // Read before anything is set, to compare at the end with what the first instance still uses.
    const QString grid = first.send("get grid_size");
    QCOMPARE(second.send("get theme"), QString("light"));
    first.send("set theme dark");
    QCOMPARE(first.send("save_settings"), QString("true"));
    second.send("set grid_size 45");
    QCOMPARE(second.send("save_settings"), QString("true"));
    // Each instance changed one key, and the file must hold both although the second was saved
    // last.
    const ordered_json settings =
        ordered_json::parse(read_bytes(first.send("paths").section('\t', 0, 0)).toStdString());
    QVERIFY(settings["theme"] == "dark");
    QVERIFY(settings["grid_size"] == 45);
    QCOMPARE(second.send("get theme"), QString("light"));
    QCOMPARE(first.send("get grid_size"), grid);

    // opening saves the recent projects: the design still opens in the window's own look
    QCOMPARE(second.send("open " + project), QString("true"));
    // The look of a light window with a spacing of 45, kept as the reference for opening the
    // project again.
    const QString light = second.send("look");
    first.send("plan Open Anyway");
    QCOMPARE(first.send("open " + project), QString("true"));
    // The first instance draws with the dark theme and its own grid, so its look must differ.
    QVERIFY(first.send("look") != light);
    QCOMPARE(second.send("close"), QString("true"));
    QCOMPARE(second.send("open " + project), QString("true"));
    // The settings file says dark by now; opening again must still use the window's own memory.
    QCOMPARE(second.send("look"), light);
    QCOMPARE(second.send("get theme"), QString("light"));
}

// Instances with projects of one folder share its cache folder: each project closed
// takes its own registration out of it, and the last one the folder.
void TestTwoInstances::sharedCacheFolderGoesWithTheLastProjectClosed() {
    QTemporaryDir home, work, other;
    for (const QString& name : {"one", "two"})
        write_plain(work.filePath(name + ".oop"), project_with({name}));
    write_plain(other.filePath("three.oop"), project_with({"three"}));
    const QDir registrations(work.filePath("__oopcache__/.instances"));
    // Lists hidden files too, so a registration is found even if its name starts with a dot.
    const auto registered = [&] { return registrations.entryList({"*.lock"}, QDir::Files | QDir::Hidden); };
    Instance first(home.path());
    Instance second(home.path());
    QCOMPARE(first.send("open " + work.filePath("one.oop")), QString("true"));
    QCOMPARE(second.send("open " + work.filePath("two.oop")), QString("true"));
    QCOMPARE(registered().size(), 2);
    // Opening a project elsewhere closes one.oop, which takes the first instance's registration
    // out of the shared folder.
    QCOMPARE(first.send("open " + other.filePath("three.oop")), QString("true"));
    // Holds only for exactly one entry: an empty list would be compared with a list of one empty
    // string and fail.
    QCOMPARE(registered(), QStringList{registered().value(0)});
    // A registration's name starts with the process id, which shows that the remaining one is the
    // second instance's.
    QVERIFY(registered().value(0).startsWith(QString::number(second.pid()) + "-"));
    QVERIFY(QFileInfo(other.filePath("__oopcache__")).isDir());
    QCOMPARE(second.send("close"), QString("true"));
    QVERIFY(!QFileInfo::exists(work.filePath("__oopcache__")));
    QCOMPARE(first.send("close"), QString("true"));
    QVERIFY(!QFileInfo::exists(other.filePath("__oopcache__")));
}

namespace {
// Only reads who holds the lock and never tries to take it, so asking does not disturb the
// instances. The answer is 0 when there is no lock file to read.
qint64 lock_owner(const QString& project) {
    QLockFile lock(ProjectLock::lock_path_for(project));
    qint64 pid = 0;
    QString host, app;
    return lock.getLockInfo(&pid, &host, &app) ? pid : 0;
}

QByteArray newest_recovery(const QString& folder, const QString& pattern) {
    QDir dir(folder);
    const QStringList files =
        dir.entryList(QDir::Files, QDir::Time).filter(QRegularExpression("^" + pattern + "$"));
    return files.isEmpty() ? QByteArray() : read_bytes(dir.filePath(files[0]));
}

// A short-lived instance writes the settings and quits before the others start, because a running
// one does not take over what another saved.
void autosave_every_second(const QString& home) {
    Instance setup(home);
    setup.send("set autosave_seconds 1");
    setup.send("set autocomplete false");
    QCOMPARE(setup.send("save_settings"), QString("true"));
    setup.send("quit");
}
} // namespace

// An instance opened beside the lock's holder keeps its unsaved work in a recovery file
// of its own; when the holder ends it takes the lock over, and after a kill its work
// comes back on the next open.
void TestTwoInstances::instanceBesideTakesTheLockOverAndKeepsItsWork_data() {
    QTest::addColumn<QString>("choice");
    QTest::newRow("opened anyway") << "Open Anyway";
    QTest::newRow("opened read-only") << "Open Read-Only";
}

// The kill comes after the handover, so the next open must find the work under the project's own
// recovery name and not under that of the dead process.
void TestTwoInstances::instanceBesideTakesTheLockOverAndKeepsItsWork() {
    QFETCH(QString, choice);
    QTemporaryDir home, work;
    const QString project = work.filePath("shapes.oop");
    const QByteArray saved = project_with({"alpha"});
    write_plain(project, saved);
    autosave_every_second(home.path());
    Instance owner(home.path());
    QCOMPARE(owner.send("open " + project), QString("true"));
    const QString recovery_folder = owner.send("paths").split('\t').value(1);
    Instance beside(home.path());
    beside.send("plan " + choice);
    QCOMPARE(beside.send("open " + project), QString("true"));
    QCOMPARE(beside.boxes.value(0).title, QString("Project Already Open"));
    QCOMPARE(beside.send("add_module beta"), QString("true"));
    QCOMPARE(beside.send("type alpha\t# typed beside"), QString("true"));
    // While another instance holds the lock, the recovery file has .p and the process id in its
    // name, which keeps it apart from the holder's.
    const QString slot = QString("shapes-[0-9a-f]+\\.p%1\\.recovery\\.json").arg(beside.pid());
    QTRY_VERIFY_WITH_TIMEOUT(newest_recovery(recovery_folder, slot).contains("# typed beside"), 10000);
    // Opening beside the holder must not take the lock, whichever choice was made.
    QCOMPARE(lock_owner(project), owner.pid());

    QCOMPARE(owner.send("quit"), QString("true"));
    // The takeover happens in the other process some time after the owner has ended, so it is
    // polled for.
    QTRY_COMPARE_WITH_TIMEOUT(lock_owner(project), beside.pid(), 10000);
    // its work moved to the project's own recovery file, which the next open offers
    const QString own = "shapes-[0-9a-f]+\\.recovery\\.json";
    QTRY_VERIFY_WITH_TIMEOUT(newest_recovery(recovery_folder, own).contains("# typed beside"), 10000);
    // The file with the process id has to go, or the same work would exist twice.
    QVERIFY(newest_recovery(recovery_folder, slot).isEmpty());
    if (choice == "Open Read-Only")
        QCOMPARE(beside.send("title"), QString("shapes")); // no longer read-only
    beside.kill_hard();
    // Neither the takeover nor the kill writes the project; the work exists only in the recovery
    // file.
    QCOMPARE(read_bytes(project), saved);

    Instance next(home.path());
    next.send("plan Restore Recovered");
    QCOMPARE(next.send("open " + project), QString("true"));
    // The first box is already the recovery question, so the killed instance's lock raised no
    // Project Already Open box.
    QCOMPARE(next.boxes.value(0).title, QString("Recover Unsaved Work"));
    QCOMPARE(next.send("items"), QString("alpha|beta"));
    QCOMPARE(next.send("editor_text alpha"), QString("import alpha\\n# typed beside"));
    next.send("plan " + QString::number(QMessageBox::Discard));
    QCOMPARE(next.send("quit"), QString("true"));
}

// One executable plays both parts: started with --child it runs child_main, otherwise the tests,
// which start it again through Instance.
QUORVIN_TEST_MAIN_WITH_CHILD(TestTwoInstances, child_main)
#include "tst_two_instances.moc"
