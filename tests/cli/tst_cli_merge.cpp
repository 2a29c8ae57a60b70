// quorvin-cli merge against the window's merge: for each design, the command line run and
// the scene's run (restored, modules selected as a user would) must write the same files
// and say the same things: status lines, boxes, warnings and compile-check lines.
#include "cli/ConsoleDialogs.h"

#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/SceneCodegen.h"
#include "codegen/CompileCheck.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using nlohmann::ordered_json;

namespace {

using Edit = std::function<void(ordered_json& items)>;

ordered_json& item_titled(ordered_json& items, const char* title) {
    for (ordered_json& r : items)
        if (r["title"] == title)
            return r;
    qFatal("no item %s", title);
}

// The example design, edited, saved as DIR/shapes.oop.
QString write_design(const QString& dir, const Edit& edit) {
    QFile in(QStringLiteral(QUORVIN_SOURCE_DIR "/examples/shapes/shapes.oop"));
    if (!in.open(QIODevice::ReadOnly))
        qFatal("example missing");
    ordered_json doc = ordered_json::parse(in.readAll().toStdString());
    if (edit)
        edit(doc["items"]);
    const QString path = dir + "/shapes.oop";
    if (!ProjectFile::write(path, doc).isEmpty())
        qFatal("cannot write the design");
    return path;
}

struct Run {
    int status = -1;
    QString out, err;
    QMap<QString, QString> files; // relative path -> text, under the source folder
    bool checked = true;          // Python compiled the files
};

// Paths and drawn identifiers differ between two runs; nothing else may. A module that
// names a drawn identifier has a digest of its own too.
void normalise(Run& run, const QString& dir) {
    static const QRegularExpression drawn(QStringLiteral("it becomes ([0-9a-f]{6})"));
    static const QRegularExpression digest(QStringLiteral("[0-9a-f]{64}"));
    QStringList ids;
    for (const QRegularExpressionMatch& m : drawn.globalMatch(run.err))
        ids << m.captured(1);
    auto clean = [&](QString text) {
        text.replace(dir, QStringLiteral("<dir>"));
        for (const QString& id : ids)
            text.replace(id, QStringLiteral("<id>"));
        if (!ids.isEmpty())
            text.replace(digest, QStringLiteral("<digest>"));
        return text;
    };
    run.out = clean(run.out);
    run.err = clean(run.err);
    QDirIterator it(dir + "/src", QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        run.files.insert(QDir(dir).relativeFilePath(f.fileName()), clean(QString::fromUtf8(f.readAll())));
    }
}

// Runs quorvin-cli to its end, with this test's settings (interpreter, prompt).
void run_cli(QProcess& p, const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QUORVIN_BINARY_DIR "/bin/quorvin-cli"), args);
    if (!p.waitForFinished(120000))
        qFatal("quorvin-cli did not finish");
}

Run cli_merge(const QString& dir, const QStringList& args) {
    Run run;
    QProcess p;
    run_cli(p, QStringList{"merge", dir + "/shapes.oop"} + args);
    run.status = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    // The compile check's "[AST Error]" lines go to the process's own error channel in
    // either run (the scene's to this test's); Qt's notes are no output of the program.
    QStringList err = QString::fromUtf8(p.readAllStandardError()).split('\n');
    err.removeIf([](const QString& line) {
        return line.startsWith(QLatin1String("[AST Error] ")) ||
               line.startsWith(QLatin1String("QStandardPaths: "));
    });
    run.err = err.join('\n');
    normalise(run, dir);
    return run;
}

// The window's way: the design restored into a scene, the named modules selected, the
// scene's merge run; its status lines and boxes in the console's form.
Run scene_merge(const QString& dir, const QStringList& modules, bool doc) {
    Run run;
    QTextStream out(&run.out), err(&run.err);
    ConsoleDialogs boxes(out);
    set_dialogs(&boxes);
    DesignScene scene([&out](const QString& s) { out << s << "\n"; }, ordered_json(), QString());
    const QString path = dir + "/shapes.oop";
    ProjectFile::ReadResult read = ProjectFile::read(path);
    scene.oop_file_path = QFileInfo(path).absoluteFilePath();
    const ProjectLoader::Result loaded = ProjectLoader::restore(read.data, scene);
    for (const QString& w : loaded.warnings)
        err << "warning: " << w << "\n";
    for (const QString& title : modules)
        for (BaseItem* item : scene.root_items())
            if (item->title == title && ItemKinds::is_root(item->item_type))
                item->setSelected(true);
    const SceneCodegen::MergeOutcome outcome = SceneCodegen::code_merging(scene, scene.oop_file_path, doc);
    // the findings follow the boxes and the status on the same stream, as "check" prints them
    for (const QString& w : outcome.title_warnings)
        out << "warning: " << w << "\n";
    for (const CompileProblem& p : outcome.check.problems)
        out << CompileCheck::cli_line(p) << "\n";
    if (!outcome.check.ran())
        out << "The merged files were not compiled: " << outcome.check.unavailable << "\n";
    run.checked = outcome.check.ran() || !outcome.merged;
    set_dialogs(nullptr);
    out.flush();
    err.flush();
    normalise(run, dir);
    return run;
}

// The AI document of both ways, with the export's clock and the folder blanked.
QPair<QString, QString> both_exports(const QString& cli_dir, const QString& scene_dir) {
    QProcess p;
    run_cli(p, {"export-ai", cli_dir + "/shapes.oop", "-o", cli_dir + "/ai.txt"});
    if (p.exitCode() != 0)
        qFatal("quorvin-cli export-ai failed: %s", p.readAllStandardError().constData());

    DesignScene scene({}, ordered_json(), QString());
    ProjectFile::ReadResult read = ProjectFile::read(scene_dir + "/shapes.oop");
    scene.oop_file_path = scene_dir + "/shapes.oop";
    ProjectLoader::restore(read.data, scene);
    scene.find_parent_classes_and_set_modifier(); // as the window does after a load
    if (SceneCodegen::ai_export(scene, scene_dir + "/ai.txt").isEmpty())
        qFatal("the scene's export failed");

    static const QRegularExpression clock(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    auto text = [](const QString& dir) {
        QFile f(dir + "/ai.txt");
        if (!f.open(QIODevice::ReadOnly))
            qFatal("no export");
        return QString::fromUtf8(f.readAll()).replace(dir, "<dir>").replace(clock, "<now>");
    };
    return {text(cli_dir), text(scene_dir)};
}

// A file's stale marks: the design's bases decide, on the command line as in the window.
void stale_parent_marks(ordered_json& items) {
    item_titled(items, "Shape")["item_modifire"] = "";
    item_titled(items, "Point")["item_modifire"] = "parent";
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestCliMerge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void mergeWritesAndSaysWhatTheSceneMergeDoes_data();
    void mergeWritesAndSaysWhatTheSceneMergeDoes();
    void damagedDesignLeavesTheMergedFilesAlone_data();
    void damagedDesignLeavesTheMergedFilesAlone();
    void exportWritesWhatTheSceneExportWrites_data();
    void exportWritesWhatTheSceneExportWrites();
};

void TestCliMerge::mergeWritesAndSaysWhatTheSceneMergeDoes_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QStringList>("modules");
    QTest::addColumn<bool>("doc");
    QTest::addColumn<int>("status");

    QTest::newRow("every module") << Edit() << QStringList() << true << 0;
    QTest::newRow("without docstrings") << Edit() << QStringList() << false << 0;
    QTest::newRow("a test module by title") << Edit() << QStringList{"test_shapes"} << true << 0;
    QTest::newRow("two modules by title") << Edit() << QStringList{"test_shapes", "shapes"} << true << 0;
    QTest::newRow("refused: duplicate module") << Edit([](ordered_json& items) {
        ordered_json& t = item_titled(items, "test_shapes");
        t["item_type"] = "Module";
        t["title"] = "shapes";
    }) << QStringList() << true << 1;
    QTest::newRow("refused: NUL character, title warning") << Edit([](ordered_json& items) {
        item_titled(items, "total_area")["code"] = std::string("def total_area():\n    return 0  # \0", 35);
        item_titled(items, "shapes")["title"] = "2d-shapes";
    }) << QStringList() << true << 1;
    QTest::newRow("compile failure") << Edit([](ordered_json& items) {
        item_titled(items, "to_json")["code"] = "def to_json(self):\n    data = {'a': 1\n    return data";
    }) << QStringList() << true << 1;
    QTest::newRow("no module") << Edit([](ordered_json& items) {
        item_titled(items, "shapes")["item_type"] = "Test Module";
    }) << QStringList() << true << 1;
}

void TestCliMerge::mergeWritesAndSaysWhatTheSceneMergeDoes() {
    QFETCH(Edit, edit);
    QFETCH(QStringList, modules);
    QFETCH(bool, doc);
    QFETCH(int, status);
    QTemporaryDir cli_dir, scene_dir;
    write_design(cli_dir.path(), edit);
    write_design(scene_dir.path(), edit);

    QStringList args;
    for (const QString& m : modules)
        args << "--module" << m;
    if (!doc)
        args << "--no-docstrings";
    const Run cli = cli_merge(cli_dir.path(), args);
    const Run scene = scene_merge(scene_dir.path(), modules, doc);

    QCOMPARE(cli.out, scene.out);
    QCOMPARE(cli.err.split('\n'), scene.err.split('\n'));
    QCOMPARE(cli.files.keys(), scene.files.keys());
    // the modules before the digest of their bytes, so a difference shows in the text
    QStringList names = cli.files.keys();
    std::stable_partition(names.begin(), names.end(), [](const QString& n) { return n.endsWith(".py"); });
    for (const QString& name : names)
        QCOMPARE(cli.files[name].split('\n'), scene.files[name].split('\n'));
    if (!scene.checked)
        QSKIP("no Python to compile with: the exit status says so");
    QCOMPARE(cli.status, status);
}

// A design the loader has to repair (what `check` reports) is never merged over good
// files: the merge says so, exits 1 and leaves every file as it was.
void TestCliMerge::damagedDesignLeavesTheMergedFilesAlone_data() {
    QTest::addColumn<Edit>("edit");
    QTest::newRow("a parent after its child") << Edit([](ordered_json& items) {
        ordered_json module = items[0];
        items.erase(items.begin());
        items.push_back(module);
    });
    QTest::newRow("parent cycle") << Edit([](ordered_json& items) {
        item_titled(items, "Circle")["parent_id"] = item_titled(items, "area")["item_id"];
    });
    QTest::newRow("repaired records") << Edit([](ordered_json& items) {
        item_titled(items, "test_shapes")["item_type"] = "Module";
        item_titled(items, "test_shapes")["parent_id"] = item_titled(items, "shapes")["item_id"];
        item_titled(items, "Positive")["parent_id"] = "abcdef";
        item_titled(items, "Point")["item_id"] = item_titled(items, "Color")["item_id"];
    });
}

void TestCliMerge::damagedDesignLeavesTheMergedFilesAlone() {
    QFETCH(Edit, edit);
    QTemporaryDir dir;
    write_design(dir.path(), Edit());
    const Run good = cli_merge(dir.path(), {});
    QVERIFY2(good.status == 0 || !good.checked, qPrintable(good.out + good.err));
    const auto bytes = [&dir] {
        QMap<QString, QByteArray> files;
        QDirIterator it(dir.path() + "/src", QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            QFile f(it.next());
            files.insert(f.fileName(), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        }
        return files;
    };
    const QMap<QString, QByteArray> before = bytes();
    write_design(dir.path(), edit);
    QProcess check;
    run_cli(check, {"check", dir.path() + "/shapes.oop"});
    QCOMPARE(check.exitCode(), 1);

    const Run damaged = cli_merge(dir.path(), {});
    QCOMPARE(damaged.status, 1);
    QVERIFY2(damaged.err.contains("The design is damaged (see `quorvin-cli check`): nothing was written."),
             qPrintable(damaged.err));
    QCOMPARE(bytes(), before);
}

void TestCliMerge::exportWritesWhatTheSceneExportWrites_data() {
    QTest::addColumn<Edit>("edit");
    QTest::newRow("example") << Edit();
    // The export orders items by path and laid-out place and leaves suppressed ones out: a
    // restore lays each tree out, hands suppression down (a locked item stops it), and
    // repairs parents and fields.
    QTest::newRow("restored places, suppression and repairs") << Edit([](ordered_json& items) {
        item_titled(items, "Shape")["is_folded"] = true;
        item_titled(items, "area")["y"] = 900.0; // under the folded class: keeps its place
        item_titled(items, "Circle")["y"] = 3.0;
        item_titled(items, "Positive")["item_suppress"] = true;
        item_titled(items, "__get__")["item_lock"] = true;
        item_titled(items, "Rectangle")["item_suppress"] = true;
        item_titled(items, "Units")["item_suppress"] = true;
        item_titled(items, "Color")["item_modifire"] = "bogus";
        item_titled(items, "JsonMixin")["item_modifire"] = "private";
        item_titled(items, "Point")["docstring"] = 3;
        item_titled(items, "test_shapes")["item_type"] = "Module";
        item_titled(items, "test_shapes")["parent_id"] = item_titled(items, "shapes")["item_id"];
        item_titled(items, "TestShapes")["item_type"] = "Module"; // under a module: keeps its path
        item_titled(items, "Square")["parent_id"] = "abcdef";
        item_titled(items, "log_call")["parent_id"] = "";
        item_titled(items, "shapes").erase("y");
    });
    QTest::newRow("stale parent marks") << Edit(stale_parent_marks);
}

void TestCliMerge::exportWritesWhatTheSceneExportWrites() {
    QFETCH(Edit, edit);
    QTemporaryDir cli_dir, scene_dir;
    write_design(cli_dir.path(), edit);
    write_design(scene_dir.path(), edit);
    const auto [cli, scene] = both_exports(cli_dir.path(), scene_dir.path());
    QCOMPARE(cli.split('\n'), scene.split('\n'));
}

QTEST_MAIN(TestCliMerge)
#include "tst_cli_merge.moc"
