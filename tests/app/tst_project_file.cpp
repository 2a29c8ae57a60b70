#include "app/ProjectFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;
using Status = ProjectFile::ReadResult::Status;

class TestProjectFile : public QObject {
    Q_OBJECT
private slots:
    void textFormIsIndentedAsciiWithRealPositions();
    void nonAsciiIsEscapedAndReadBack_data();
    void nonAsciiIsEscapedAndReadBack();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void zeroBytesIsAnEmptyDesign();
    void failedWriteKeepsTheOldFile();
    void digestFollowsEveryChange();
};

void TestProjectFile::textFormIsIndentedAsciiWithRealPositions() {
    ordered_json doc = ProjectFile::empty_document();
    ordered_json item = ordered_json::object();
    item["title"] = "a";
    item["todo_list"] = ordered_json::array();
    item["x"] = 120.0;
    item["y"] = -30.5;
    doc["items"].push_back(item);
    const QByteArray text = ProjectFile::text(doc);
    QCOMPARE(text, QByteArray("{\n"
                              "    \"items\": [\n"
                              "        {\n"
                              "            \"title\": \"a\",\n"
                              "            \"todo_list\": [],\n"
                              "            \"x\": 120.0,\n"
                              "            \"y\": -30.5\n"
                              "        }\n"
                              "    ],\n"
                              "    \"connections_list\": []\n"
                              "}"));
}

void TestProjectFile::nonAsciiIsEscapedAndReadBack_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("latin") << QString::fromUtf8("caf\u00e9") << QByteArray("caf\\u00e9");
    QTest::newRow("persian") << QString::fromUtf8("\u0633\u0644\u0627\u0645") << QByteArray("\\u0633\\u0644\\u0627\\u0645");
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\U0001F600 x") << QByteArray("\\ud83d\\ude00 x");
    QTest::newRow("controls") << QString("a\tb\nc\"d\\") << QByteArray("a\\tb\\nc\\\"d\\\\");
}

void TestProjectFile::nonAsciiIsEscapedAndReadBack() {
    QFETCH(QString, code);
    QFETCH(QByteArray, escaped);
    ordered_json doc = ProjectFile::empty_document();
    doc["items"].push_back({{"code", code.toStdString()}});
    QTemporaryDir dir;
    const QString path = dir.filePath("p.oop");
    QCOMPARE(ProjectFile::write(path, doc), QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.contains(escaped));
    for (char c : bytes)
        QVERIFY(static_cast<unsigned char>(c) < 0x80);
    const auto read = ProjectFile::read(path);
    QCOMPARE(int(read.status), int(Status::Ok));
    QCOMPARE(QString::fromStdString(read.document["items"][0]["code"].get<std::string>()), code);
}

void TestProjectFile::badFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("truncated") << QByteArray("{\"items\": [{\"item_id\": \"abc");
    QTest::newRow("invalid utf-8") << QByteArray("{\"items\": [], \"x\": \"\xc3\x28\"}");
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("number") << QByteArray("42");
    QTest::newRow("deep nesting") << QByteArray("{\"x\": ") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    QTest::newRow("garbage") << QByteArray("\x00\x01\x02 not json", 14);
}

void TestProjectFile::badFilesAreRefused() {
    QFETCH(QByteArray, bytes);
    const auto read = ProjectFile::parse(bytes);
    QCOMPARE(int(read.status), int(Status::Invalid));
}

void TestProjectFile::zeroBytesIsAnEmptyDesign() {
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.oop");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const auto read = ProjectFile::read(path);
    QCOMPARE(int(read.status), int(Status::Empty));
    QVERIFY(read.document["items"].empty());
    QCOMPARE(int(ProjectFile::read(dir.filePath("missing.oop")).status), int(Status::Missing));
}

void TestProjectFile::failedWriteKeepsTheOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/p.oop");
    // the folder does not exist: nothing can be written, and nothing half-written appears
    QVERIFY(!ProjectFile::write(path, ProjectFile::empty_document()).isEmpty());
    QVERIFY(!QFile::exists(path));
}

void TestProjectFile::digestFollowsEveryChange() {
    ordered_json a = ProjectFile::empty_document();
    a["items"].push_back({{"x", 1.0}});
    ordered_json b = a;
    QCOMPARE(ProjectFile::digest(a), ProjectFile::digest(b));
    b["items"][0]["x"] = 2.0;
    QVERIFY(ProjectFile::digest(a) != ProjectFile::digest(b));
    QCOMPARE(ProjectFile::digest(a).size(), 64);
}

QTEST_GUILESS_MAIN(TestProjectFile)
#include "tst_project_file.moc"
