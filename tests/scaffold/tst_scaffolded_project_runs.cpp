// A freshly scaffolded project, once its design is merged, runs its own README commands:
// "python -m unittest -v" finds and passes the merged test module, "python -m <name>" runs
// the entry point. Real python3, in the project folder.
#include "DesignBuilder.h"
#include "ScriptedDialogs.h"

#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "canvas/ItemKinds.h"
#include "canvas/SceneCodegen.h"
#include "core/AtomicFile.h"
#include "scaffold/ProjectTemplates.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;

class TestScaffoldedProjectRuns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void readmeCommandsWorkAfterAMerge();
};

void TestScaffoldedProjectRuns::readmeCommandsWorkAfterAMerge() {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is needed to run the project");
    QTemporaryDir root;
    // This folder does not exist yet; the mkpath() calls below create it along with its
    // subfolders.
    const QString folder = root.filePath("shop");
    const ProjectInfo info{"shop", "Ada", "A shop.", "MIT", 2031};
    // Folders come before files, so that each file has a place to be written to.
    for (const QString& sub : ProjectTemplates::folders(info.name))
        QVERIFY(QDir().mkpath(folder + "/" + sub));
    QString readme;
    for (const ProjectTemplates::File& f : ProjectTemplates::files(info)) {
        // An empty return value means success.
        QVERIFY(AtomicFile::write(folder + "/" + f.path, f.content).isEmpty());
        // Keeps the README as generated, so the commands run below are those a user would read.
        if (f.path == "README.md")
            readme = QString::fromUtf8(f.content);
    }

    ScriptedDialogs dialogs;
    DesignScene scene([](const QString&) {}, ordered_json(), QString());
    scene.oop_file_path = folder + "/shop.oop";
    BaseItem* cart = add_code_item(scene, nullptr, "Module", "cart", "import sys");
    // An empty tuple makes len(self.items) 0, which is where the "total 0" expected further down
    // comes from.
    BaseItem* basket = add_code_item(scene, cart, "Class", "Basket", "class Basket:\n    items = ()");
    // The method is given without class indentation. The merge has to indent it under Basket, or
    // Python could not run the module.
    add_code_item(scene, basket, "Method", "total", "def total(self):\n    return len(self.items)");
    add_code_item(scene, cart, "Entry Point", "main",
                  "if __name__ == \"__main__\":\n    print(\"total\", Basket().total())");
    BaseItem* tests =
        add_code_item(scene, nullptr, "Test Module", "test_cart", "import unittest\nfrom cart import Basket");
    // The class starts with just "pass", and its test method is a child item. The run finds a test
    // if the merge puts that method inside the class.
    BaseItem* case_ =
        add_code_item(scene, tests, "Class", "CartTest", "class CartTest(unittest.TestCase):\n    pass");
    add_code_item(scene, case_, "Method", "test_empty",
                  "def test_empty(self):\n    self.assertEqual(Basket().total(), 0)");
    // The two top-level modules are selected; their classes and methods are reached as children.
    cart->setSelected(true);
    tests->setSelected(true);
    const SceneCodegen::MergeOutcome outcome = SceneCodegen::code_merging(scene, scene.oop_file_path, true);
    QVERIFY(outcome.not_merged.isEmpty());
    // Shows that the module landed inside the package folder, where the entry point is expected to
    // find it.
    QVERIFY(QFile::exists(folder + "/src/shop/cart.py"));

    // the README's own commands, with the interpreter the test has
    QStringList commands;
    // MultilineOption lets ^ and $ match at each line of the README; without it they would match
    // at the ends of the whole text.
    static const QRegularExpression line(QStringLiteral("^python -m (.+)$"),
                                         QRegularExpression::MultilineOption);
    // Commands starting with "venv" are left out, so no virtual environment is created. From
    // "python -m unittest -v" the capture keeps "unittest -v".
    for (auto it = line.globalMatch(readme); it.hasNext();)
        if (const QString args = it.next().captured(1); !args.startsWith("venv"))
            commands << args;
    // Guards the loop below: if the README's wording changed and nothing matched, no command would
    // run and the test would pass unnoticed.
    QCOMPARE(commands, QStringList({"shop", "unittest -v"}));
    for (const QString& args : commands) {
        QProcess run;
        // "python -m" looks for modules in the current folder first, so the commands depend on
        // starting in the project folder.
        run.setWorkingDirectory(folder);
        // unittest reports on standard error, so both channels are merged to get its lines into
        // the output.
        run.setProcessChannelMode(QProcess::MergedChannels);
        // "unittest -v" has to become two arguments, giving "-m", "unittest", "-v".
        run.start(python, QStringList{"-m"} + args.split(' '));
        QVERIFY(run.waitForFinished(60000));
        const QString output = QString::fromUtf8(run.readAll());
        QVERIFY2(run.exitCode() == 0, qPrintable("python -m " + args + ":\n" + output));
        // The whole output must match for the entry point, so a stray warning fails too. The
        // unittest output contains timings and is searched for fixed parts instead.
        if (args == "shop")
            QCOMPARE(output, QString("total 0\n"));
        else
            QVERIFY2(output.contains("test_empty") && output.contains("Ran 1 test"), qPrintable(output));
    }
}

QTEST_MAIN(TestScaffoldedProjectRuns)
#include "tst_scaffolded_project_runs.moc"
