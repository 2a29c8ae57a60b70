// The merge writes only inside its project: a source folder reached through a symbolic
// link that leads out of the project is refused by name, and nothing lands where it points.
#include "codegen/Merge.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestMergeLinks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void sourceFolderLinksAreFollowedOnlyInsideTheProject_data();
    void sourceFolderLinksAreFollowedOnlyInsideTheProject();
};

void TestMergeLinks::sourceFolderLinksAreFollowedOnlyInsideTheProject_data() {
    QTest::addColumn<QString>("link");   // made in the project folder P
    QTest::addColumn<QString>("target"); // relative to the test's folder; "P/..." inside
    QTest::addColumn<QString>("source"); // the folder the merge writes into, under P
    QTest::addColumn<bool>("refused");
    QTest::newRow("src out of the project") << "src" << "outside" << "src" << true;
    QTest::newRow("package folder out of the project") << "src/app" << "outside" << "src/app" << true;
    QTest::newRow("src to a folder of the project") << "src" << "P/real" << "src" << false;
    QTest::newRow("src to the project's parent") << "src" << "." << "src" << true;
}

void TestMergeLinks::sourceFolderLinksAreFollowedOnlyInsideTheProject() {
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, source);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QDir base(dir.path());
    QVERIFY(base.mkpath("P/real") && base.mkpath("outside") && base.mkpath("P/src"));
    const QString link_path = base.filePath("P/" + link);
    if (link == "src")
        QVERIFY(QDir(link_path).removeRecursively());
    QVERIFY(QFile::link(base.filePath(target), link_path));

    CodeNode module;
    module.record = {{"item_id", "a00001"}, {"item_type", "Module"}, {"title", "app"}, {"code", "import os"}};
    const std::vector<CodeNode> modules{module};
    const Merge merge(CodeNode::pointers(modules), base.filePath("P/" + source), false);
    const QString written = merge.results().empty() ? QString() : merge.results().front().path;
    QCOMPARE(QDir(base.filePath("outside")).entryList(QDir::Files | QDir::Hidden), QStringList());
    if (!refused) {
        QCOMPARE(merge.failures(), 0);
        QVERIFY(QFile::exists(base.filePath("P/real/app.py")));
        return;
    }
    QCOMPARE(merge.boxes().front().title, QString("Write Error"));
    QCOMPARE(merge.boxes().front().text,
             QString("❌ No module was written: the folder %1 is a link to %2, outside the project.")
                 .arg(link_path, QFileInfo(base.filePath(target)).canonicalFilePath()));
    QVERIFY(merge.failures() > 0);
    QVERIFY(written.isEmpty());
}

QTEST_MAIN(TestMergeLinks)
#include "tst_merge_links.moc"
