// A freshly scaffolded project, once its design is merged, runs its own README commands:
// "python -m unittest -v" finds and passes the merged test module, "python -m <name>" runs
// the entry point, and "import <name>" gives the package. Real python3 and git, in the
// project folder.
#include "DesignBuilder.h"
#include "ScriptedDialogs.h"

#include "app/ProjectLock.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/SceneCodegen.h"
#include "codegen/MergeRecord.h"
#include "core/AtomicFile.h"
#include "scaffold/ProjectTemplates.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;

namespace {
// "shop" scaffolded into a temporary folder, with a design of one module, its entry point
// and a test module merged into it.
struct MergedShop {
    QTemporaryDir root;
    QString folder = root.filePath("shop");
    QString readme;

    bool make() {
        const ProjectInfo info{"shop", "Ada", "A shop.", "MIT", 2031};
        for (const QString& sub : ProjectTemplates::folders(info.name))
            if (!QDir().mkpath(folder + "/" + sub))
                return false;
        for (const ProjectTemplates::File& f : ProjectTemplates::files(info)) {
            if (!AtomicFile::write(folder + "/" + f.path, f.content).isEmpty())
                return false;
            if (f.path == "README.md")
                readme = QString::fromUtf8(f.content);
        }
        ScriptedDialogs dialogs;
        DesignScene scene([](const QString&) {}, ordered_json(), QString());
        scene.oop_file_path = folder + "/shop.oop";
        BaseItem* cart = add_code_item(scene, nullptr, "Module", "cart", "import sys");
        BaseItem* basket = add_code_item(scene, cart, "Class", "Basket", "class Basket:\n    items = ()");
        add_code_item(scene, basket, "Method", "total", "def total(self):\n    return len(self.items)");
        add_code_item(scene, cart, "Entry Point", "main",
                      "if __name__ == \"__main__\":\n    print(\"total\", Basket().total())");
        BaseItem* tests =
            add_code_item(scene, nullptr, "Test Module", "test_cart", "import unittest\nfrom cart import Basket");
        BaseItem* case_ =
            add_code_item(scene, tests, "Class", "CartTest", "class CartTest(unittest.TestCase):\n    pass");
        add_code_item(scene, case_, "Method", "test_empty",
                      "def test_empty(self):\n    self.assertEqual(Basket().total(), 0)");
        cart->setSelected(true);
        tests->setSelected(true);
        const SceneCodegen::MergeOutcome outcome = SceneCodegen::code_merging(scene, scene.oop_file_path, true);
        return outcome.not_merged.isEmpty() && QFile::exists(folder + "/src/shop/cart.py");
    }

    // Runs `program` with `args` in the project folder: exit code and merged output.
    std::pair<int, QString> run(const QString& program, const QStringList& args) const {
        QProcess run;
        run.setWorkingDirectory(folder);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(program, args);
        if (!run.waitForFinished(60000))
            return {-1, "did not finish"};
        return {run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1, QString::fromUtf8(run.readAll())};
    }
};
} // namespace

class TestScaffoldedProjectRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        python_ = QStandardPaths::findExecutable("python3");
    }
    void readmeCommandsWorkAfterAMerge();
    void programsOwnFilesStayOutOfVersionControl();

private:
    QString python_;
};

void TestScaffoldedProjectRuns::readmeCommandsWorkAfterAMerge() {
    if (python_.isEmpty())
        QSKIP("python3 is needed to run the project");
    MergedShop shop;
    QVERIFY(shop.make());
    const QString& readme = shop.readme;
    const QString& python = python_;

    // the README's own commands, with the interpreter the test has
    QStringList commands;
    static const QRegularExpression line(QStringLiteral("^python -m (.+)$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(readme); it.hasNext();)
        if (const QString args = it.next().captured(1); !args.startsWith("venv"))
            commands << args;
    QCOMPARE(commands, QStringList({"shop", "unittest -v"}));
    for (const QString& args : commands) {
        const auto [code, output] = shop.run(python, QStringList{"-m"} + args.split(' '));
        QVERIFY2(code == 0, qPrintable("python -m " + args + ":\n" + output));
        if (args == "shop")
            QCOMPARE(output, QString("total 0\n"));
        else
            QVERIFY2(output.contains("test_empty") && output.contains("Ran 1 test"), qPrintable(output));
    }
    // the runner beside the package folder must not stand in for the package
    const auto [code, output] = shop.run(python, {"-c", "import shop; print(shop.__version__)"});
    QVERIFY2(code == 0, qPrintable(output));
    QCOMPARE(output, QString("0.1.0\n"));
}

// What the program leaves in a project folder while it is open and after it merged and
// synced (lock, merge record, backups, cache folder) never shows as a change to commit.
void TestScaffoldedProjectRuns::programsOwnFilesStayOutOfVersionControl() {
    const QString git = QStandardPaths::findExecutable("git");
    if (git.isEmpty())
        QSKIP("git is needed to read the ignore file");
    MergedShop shop;
    QVERIFY(shop.make());
    const QString oop = shop.folder + "/shop.oop";
    const QString record = MergeRecord::path_in(shop.folder + "/src/shop");
    QVERIFY2(QFile::exists(record), qPrintable(record));
    ProjectLock lock(oop);
    QCOMPARE(lock.acquire(), ProjectLock::Outcome::Locked);
    QVERIFY(QFile::exists(lock.lock_path()));
    QVERIFY(AtomicFile::write(AtomicFile::free_backup_name(oop), "{}").isEmpty());
    QVERIFY(AtomicFile::write(AtomicFile::free_backup_name(shop.folder + "/src/shop/cart.py"), "x").isEmpty());
    QVERIFY(QDir().mkpath(shop.folder + "/__oopcache__/.instances"));
    QVERIFY(AtomicFile::write(shop.folder + "/__oopcache__/.instances/1-ab.lock", "1").isEmpty());

    QCOMPARE(shop.run(git, {"init", "-q"}).first, 0);
    const auto [code, output] = shop.run(git, {"status", "--porcelain", "--untracked-files=all"});
    QCOMPARE(code, 0);
    QStringList listed = output.split('\n', Qt::SkipEmptyParts);
    for (QString& line : listed)
        line = line.mid(3);
    listed.sort();
    QCOMPARE(listed, (QStringList{".gitignore", "LICENSE", "README.md", "docs/index.md", "pyproject.toml",
                                  "requirements.txt", "shop.oop", "shop.py", "src/shop/__init__.py",
                                  "src/shop/__main__.py", "src/shop/cart.py", "src/shop/test_cart.py",
                                  "tests/__init__.py"}));
}

QTEST_MAIN(TestScaffoldedProjectRuns)
#include "tst_scaffolded_project_runs.moc"
