/*
 * Checks the text that ProjectTemplates generates against golden files and against a real TOML
 * parser. Each folder under the golden root is one case: case.json holds the input and expected/
 * the files that must come out. Test rows are built from expected/, which finds files the
 * templates leave out, while the fixed path list in the order test finds additional ones. Setting
 * QUORVIN_REGENERATE_GOLDEN turns the comparison into a rewrite of the golden files.
 */
#include "scaffold/ProjectInfoDialog.h"
#include "scaffold/ProjectTemplates.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

// The macro must expand to a string literal, because it is joined with the suffix at compile time.
const QString golden_root = QStringLiteral(QUORVIN_TEST_DATA "/scaffold");

// On an unreadable or malformed file the name comes back empty, which callers check. The values
// are matched to ProjectInfo's members by position, so their order here must follow the struct. A
// missing key gives an empty string, or 0 for the year.
ProjectInfo read_case(const QString& case_dir) {
    QFile f(case_dir + "/case.json");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    return {o["name"].toString(), o["author"].toString(), o["description"].toString(),
            o["license"].toString(), o["year"].toInt()};
}

QStringList case_dirs() {
    QStringList out;
    for (const QString& d : QDir(golden_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        out << golden_root + "/" + d;
    return out;
}

// The differing stretch between two texts, "-" expected and "+" actual lines.
QString line_diff(const QByteArray& expected, const QByteArray& actual) {
    const QStringList e = QString::fromUtf8(expected).split('\n');
    const QStringList a = QString::fromUtf8(actual).split('\n');
    qsizetype head = 0;
    while (head < e.size() && head < a.size() && e[head] == a[head])
        ++head;
    qsizetype tail = 0;
    // Limiting the tail to what the head left over keeps a line from being counted twice. With "a,
    // a" against "a", head takes the one shared line, tail stays 0 and the second "a" is reported.
    while (tail < e.size() - head && tail < a.size() - head &&
           e[e.size() - 1 - tail] == a[a.size() - 1 - tail])
        ++tail;
    // head counts from 0, line numbers from 1.
    QString out = QString("@@ line %1 @@\n").arg(head + 1);
    for (qsizetype i = head; i < e.size() - tail; ++i)
        out += "-" + e[i] + "\n";
    for (qsizetype i = head; i < a.size() - tail; ++i)
        out += "+" + a[i] + "\n";
    return out;
}

} // namespace

class TestProjectTemplates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyTemplateMatchesItsGoldenFile_data();
    void everyTemplateMatchesItsGoldenFile();
    void filesComeInWritingOrder();
    void unknownLicenseSaysNoneSelected();
    void pyprojectStaysValidToml_data();
    void pyprojectStaysValidToml();
};

void TestProjectTemplates::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // The golden rows are built from these folders, so a wrong path would otherwise leave nothing
    // to compare.
    QVERIFY2(case_dirs().size() >= 4, qPrintable("golden cases missing under " + golden_root));
}

void TestProjectTemplates::everyTemplateMatchesItsGoldenFile_data() {
    QTest::addColumn<QString>("case_dir");
    QTest::addColumn<QString>("file");
    // Rows come from the golden tree, so a file the templates forget still fails.
    for (const QString& dir : case_dirs()) {
        const QString expected = dir + "/expected";
        // Hidden is needed for .gitignore.
        QDirIterator it(expected, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList rels;
        while (it.hasNext())
            rels << QDir(expected).relativeFilePath(it.next());
        rels.sort();
        for (const QString& rel : rels)
            QTest::addRow("%s/%s", qPrintable(QDir(dir).dirName()), qPrintable(rel)) << dir << rel;
    }
}

void TestProjectTemplates::everyTemplateMatchesItsGoldenFile() {
    QFETCH(QString, case_dir);
    QFETCH(QString, file);
    const ProjectInfo info = read_case(case_dir);
    // Catches a case.json that could not be read, before it shows up as a confusing text
    // difference.
    QVERIFY(!info.name.isEmpty());

    QByteArray actual;
    bool found = false;
    for (const auto& f : ProjectTemplates::files(info))
        if (f.path == file) {
            actual = f.content;
            found = true;
        }
    QVERIFY2(found, qPrintable("no template writes " + file));

    const QString golden = case_dir + "/expected/" + file;
    // Overwrites the golden file with the current output and ends without comparing. Rows exist
    // for golden files already on disk, so a new template needs a file created in expected/ before
    // this can fill it.
    if (qEnvironmentVariableIsSet("QUORVIN_REGENERATE_GOLDEN")) {
        QFile out(golden);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(actual);
        return;
    }
    QFile in(golden);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray expected = in.readAll();
    // The leading line break puts the diff on lines of its own in the test log.
    QVERIFY2(actual == expected, qPrintable("\n" + line_diff(expected, actual)));
}

void TestProjectTemplates::filesComeInWritingOrder() {
    const ProjectInfo info{"pkg", "A", "", "MIT", 2031};
    QStringList paths;
    for (const auto& f : ProjectTemplates::files(info))
        paths << f.path;
    // An exact list, so an additional, missing or moved file fails. The package name appears both
    // inside paths and as a file name.
    QCOMPARE(paths, QStringList({"README.md", "LICENSE", ".gitignore", "pyproject.toml", "requirements.txt",
                                 "src/pkg/__init__.py", "src/pkg/__main__.py", "tests/__init__.py", "pkg.py",
                                 "pkg.oop", "docs/index.md"}));
    // "src" is not listed by itself, so whoever creates these folders must create parents too, as
    // QDir::mkpath() does.
    QCOMPARE(ProjectTemplates::folders("pkg"),
             QStringList({"src/pkg", "tests", "docs", "assets", "assets/icons", "assets/images"}));
}

void TestProjectTemplates::unknownLicenseSaysNoneSelected() {
    QCOMPARE(ProjectInfoDialog::get_license_text("WTFPL", "A", 2031), QString("No license selected.\n"));
    QCOMPARE(ProjectInfoDialog::get_license_text("", "A", 2031), QString("No license selected.\n"));
    // The dialog's function and the template's must agree for a known license as well.
    QCOMPARE(ProjectInfoDialog::get_license_text("MIT", "A", 2031),
             ProjectTemplates::license_text("MIT", "A", 2031));
}

void TestProjectTemplates::pyprojectStaysValidToml_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("read_description"); // what a TOML reader must see
    QTest::addColumn<QString>("read_author");
    // clang-format off
    QTest::newRow("plain") << "A tool." << "Ada" << "A tool." << "Ada";
    // Double quotes become single ones and each line break becomes one blank. "\r\n" counts as one
    // break, so there is a single blank before "three".
    QTest::newRow("quotes and breaks") << "one\n\"two\"\r\nthree" << "Jo \"JJ\"" << "one 'two' three"
                                       << "Jo 'JJ'";
    // Backslashes must be escaped in the file, or a TOML reader would take the "\t" in "C:\tools"
    // for a tab.
    QTest::newRow("backslashes") << "C:\\tools\\new" << "Dom\\Admin" << "C:\\tools\\new" << "Dom\\Admin";
    // TOML allows a tab inside a string but no other control character, so the bell turns into a
    // blank and the tab survives.
    QTest::newRow("control characters") << QString("bell\x07here\ttab") << "x" << "bell here\ttab" << "x";
    QTest::newRow("non-ASCII") << "Über café ✅" << "Zoë" << "Über café ✅" << "Zoë";
    // clang-format on
}

void TestProjectTemplates::pyprojectStaysValidToml() {
    QFETCH(QString, description);
    QFETCH(QString, author);
    QFETCH(QString, read_description);
    QFETCH(QString, read_author);
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        QSKIP("python3 is not installed");

    QProcess p;
    // The script works on raw bytes and names UTF-8 for both directions, so the non-ASCII row does
    // not depend on the system's locale.
    p.start(python,
            {"-c", "import sys, tomllib, json; d = tomllib.loads(sys.stdin.buffer.read().decode('utf-8'))"
                   "['project']; sys.stdout.buffer.write(json.dumps([d['description'], "
                   "d['authors'][0]['name']]).encode('utf-8'))"});
    QVERIFY(p.waitForStarted());
    p.write(ProjectTemplates::pyproject("pkg", description, author).toUtf8());
    // The script reads its input to the end. Without closing the channel it would keep waiting and
    // waitForFinished() would time out.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished());
    // A parse error ends Python with a non-zero code, and its traceback becomes the failure
    // message.
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QJsonDocument read = QJsonDocument::fromJson(p.readAllStandardOutput());
    QCOMPARE(read[0].toString(), read_description);
    QCOMPARE(read[1].toString(), read_author);
}

// No widget is created here, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestProjectTemplates)
#include "tst_project_templates.moc"
