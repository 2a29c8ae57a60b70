// Where the merge writes: only inside its project (a source folder reached through a
// symbolic link that leads out of it is refused by name, and nothing lands where it
// points), and nothing a killed merge left behind stays there.
#include "codegen/Merge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Runs the merge for real in temporary folders and judges it by what lies on disk afterwards as
// well as by the results, failure count and message boxes it reports. The link test is driven by a
// table in which each row names a link, where it leads and whether the merge must refuse it. The
// leftover test plants files of chosen names and ages before a single merge and compares the
// complete folder listing after it. A fresh QTemporaryDir per run keeps files of one row out of
// the next.
class TestMergePlaces : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void sourceFolderLinksAreFollowedOnlyInsideTheProject_data();
    void sourceFolderLinksAreFollowedOnlyInsideTheProject();
    void temporaryFilesOfAKilledMergeAreRemoved();
};

void TestMergePlaces::sourceFolderLinksAreFollowedOnlyInsideTheProject_data() {
    QTest::addColumn<QString>("link");   // made in the project folder P
    QTest::addColumn<QString>("target"); // relative to the test's folder; "P/..." inside
    QTest::addColumn<QString>("source"); // the folder the merge writes into, under P
    QTest::addColumn<bool>("refused");
    QTest::newRow("src out of the project") << "src"
                                            << "outside"
                                            << "src" << true;
    QTest::newRow("package folder out of the project") << "src/app"
                                                       << "outside"
                                                       << "src/app" << true;
    QTest::newRow("src to a folder of the project") << "src"
                                                    << "P/real"
                                                    << "src" << false;
    QTest::newRow("src to the project's parent") << "src"
                                                 << "."
                                                 << "src" << true;
}

void TestMergePlaces::sourceFolderLinksAreFollowedOnlyInsideTheProject() {
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, source);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QDir base(dir.path());
    // "P/src" is made for each row because a link at "src/app" needs a real parent folder to sit
    // in.
    QVERIFY(base.mkpath("P/real") && base.mkpath("outside") && base.mkpath("P/src"));
    const QString link_path = base.filePath("P/" + link);
    // QFile::link() fails where something already exists, so the folder just made has to give way
    // when the link itself is "src".
    if (link == "src")
        QVERIFY(QDir(link_path).removeRecursively());
    QVERIFY(QFile::link(base.filePath(target), link_path));

    CodeNode module;
    module.record = {{"item_id", "a00001"}, {"item_type", "Module"}, {"title", "app"}, {"code", "import os"}};
    const std::vector<CodeNode> modules{module};
    const Merge merge(CodeNode::pointers(modules), base.filePath("P/" + source), false);
    // A refused merge may have no results at all, and front() on an empty container is undefined,
    // hence the check first.
    const QString written = merge.results().empty() ? QString() : merge.results().front().path;
    // Stands before the branch so that it holds for each row; QDir::Hidden makes a stray dot-file
    // count too.
    QCOMPARE(QDir(base.filePath("outside")).entryList(QDir::Files | QDir::Hidden), QStringList());
    if (!refused) {
        QCOMPARE(merge.failures(), 0);
        QVERIFY(QFile::exists(base.filePath("P/real/app.py")));
        return;
    }
    QCOMPARE(merge.boxes().front().title, QString("Write Error"));
    // The message names the link as the caller gave it but the target in canonical form: for the
    // "." row that is the temporary folder itself, without the trailing dot.
    QCOMPARE(merge.boxes().front().text,
             QString("❌ No module was written: the folder %1 is a link to %2, outside the project.")
                 .arg(link_path, QFileInfo(base.filePath(target)).canonicalFilePath()));
    QVERIFY(merge.failures() > 0);
    QVERIFY(written.isEmpty());
}

// Only files of the merge's own, older than a running merge's could be, go.
void TestMergePlaces::temporaryFilesOfAKilledMergeAreRemoved() {
    QTemporaryDir dir;
    const QString src = dir.filePath("src");
    QVERIFY(QDir().mkpath(src));
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    const QStringList left{"app.py.Ab12Cd", ".quorvin-merge.json.x9Y8z7"};
    // Each name misses one condition for removal: the first belongs to no module of this merge,
    // the second has another ending, the third is fresh.
    const QStringList kept{"other.py.Ab12Cd", "app.py.20270104-101500.bak", "app.py.young1"};
    for (const QString& name : left + kept) {
        QFile f(QDir(src).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("partial");
        // Without the flush, the buffered bytes would reach the disk on close, after
        // setFileTime(), and make the file look new again.
        f.flush();
        if (name != "app.py.young1")
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    CodeNode module;
    module.record = {{"item_id", "a00001"}, {"item_type", "Module"}, {"title", "app"}, {"code", "import os"}};
    const std::vector<CodeNode> modules{module};
    const Merge merge(CodeNode::pointers(modules), src, false);
    QCOMPARE(merge.failures(), 0);
    // Both lists are sorted the same way before comparing, since entryList() has its own order.
    QStringList expected = kept + QStringList{"app.py", ".quorvin-merge.json"};
    expected.sort();
    QStringList present = QDir(src).entryList(QDir::Files | QDir::Hidden);
    present.sort();
    QCOMPARE(present, expected);
}

QTEST_MAIN(TestMergePlaces)
#include "tst_merge_places.moc"
