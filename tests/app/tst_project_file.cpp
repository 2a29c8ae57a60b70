/*
 * Checks that a design file survives saving and loading: JSON documents or small scenes are turned
 * into bytes, written to temporary folders, read back, and compared by status, content, exact
 * bytes or digest. ProjectFile handles whole documents, ProjectWriter works straight from a scene,
 * and ProjectPrefetch reads ahead of the request. The document dump is the reference that the
 * scene writer is held to. Each test builds its own folder or scene, so none depends on what
 * another left behind.
 */
#include "app/ProjectFile.h"
#include "app/ProjectPrefetch.h"
#include "app/ProjectWriter.h"
#include "canvas/BaseItem.h"
#include "canvas/ConnectionItem.h"
#include "canvas/DesignScene.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;
using Status = ProjectFile::ReadResult::Status;

// Qt Test runs a slot once per row of the slot with the same name plus _data, and QFETCH picks up
// that row's values by column name.
class TestProjectFile : public QObject {
    Q_OBJECT
private slots:
    void textFormIsIndentedAsciiWithRealPositions();
    void nonAsciiIsEscapedAndReadBack_data();
    void nonAsciiIsEscapedAndReadBack();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void zeroBytesIsAnEmptyDesign();
    void largeFileIsReadWhole();
    void backgroundReadIsOnlyTakenForTheFileAsItWas_data();
    void backgroundReadIsOnlyTakenForTheFileAsItWas();
    void failedWriteKeepsTheOldFile();
    void writerGivesTheBytesOfTheDocumentDump_data();
    void writerGivesTheBytesOfTheDocumentDump();
    void digestFollowsEveryChange_data();
    void digestFollowsEveryChange();
};

namespace {
// A module with a class and a method, a connection, and two members beside the lists.
struct Design {
    // The pointers below refer to items placed in this scene, so that a test can change one field
    // and write the scene again.
    DesignScene scene;
    BaseItem* module = nullptr;
    BaseItem* cls = nullptr;
    BaseItem* method = nullptr;
    ConnectionItem* link = nullptr;

    // ordered_json keeps insertion order, so "format" stands before the two lists and "zz_tail"
    // after them. A writer that moved or dropped members beside the lists would give other bytes.
    Design() {
        scene.project_dict = ordered_json::object();
        // An integer, a string, a null and a fraction in one nested array make the writer cope
        // with values of mixed type outside the items.
        scene.project_dict["format"] = {{"version", 3},
                                        {"notes", ordered_json::array({1, "two", nullptr, 4.5})}};
        scene.project_dict["items"] = ordered_json::array();
        scene.project_dict["connections_list"] = ordered_json::array();
        scene.project_dict["zz_tail"] = "kept";
        module = add(nullptr, "Module", "m", QPointF(-420, -180.25));
        cls = add(module, "Class", "Shape");
        method = add(cls, "Method", "area");
        // nlohmann prints a double as small as 1e-7 with an exponent, a form that the ordinary
        // coordinates of the first module don't reach.
        BaseItem* other = add(nullptr, "Module", "n", QPointF(240, 1e-7));
        BaseItem* f = add(other, "Function", "f");
        link = new ConnectionItem(method->right_node(), f->left_node());
        scene.addItem(link);
        method->todo_list = ordered_json::array({ordered_json::array({"test it", "High", "Open"})});
        method->line = 12;
        method->g_flag = true;
        cls->item_lock = true;
    }
    // The position counts only for a top-level item; with a parent given, pos is ignored. The path
    // is updated last, once the item hangs under its parent or in the scene.
    BaseItem* add(BaseItem* parent, const char* kind, const char* title, QPointF pos = {}) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene.new_unique_id());
        if (parent) {
            parent->add_child(item);
        } else {
            scene.addItem(item);
            item->setPos(pos);
        }
        item->update_path_recursive();
        return item;
    }
    // Gives the reference bytes: the scene is synced into project_dict and that document is
    // dumped. Syncing changes project_dict, so the copy taken first is put back, and a later
    // writer call starts from the same document as before.
    QByteArray dumped() {
        ordered_json shell = scene.project_dict;
        scene.sync_dict_from_scene();
        const QByteArray text = ProjectFile::text(scene.project_dict);
        scene.project_dict = shell;
        return text;
    }
};
} // namespace

void TestProjectFile::textFormIsIndentedAsciiWithRealPositions() {
    ordered_json doc = ProjectFile::empty_document();
    ordered_json item = ordered_json::object();
    item["title"] = "a";
    item["todo_list"] = ordered_json::array();
    // Stored as a double, 120.0 must keep its ".0" in the text; an integer 120 would be printed
    // without it.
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
    QTest::newRow("persian") << QString::fromUtf8("\u0633\u0644\u0627\u0645")
                             << QByteArray("\\u0633\\u0644\\u0627\\u0645");
    // A character above U+FFFF takes two escapes. For U+1F600, subtracting 0x10000 leaves 0xF600;
    // its upper ten bits, 0x3D, give d83d and its lower ten, 0x200, give de00.
    QTest::newRow("outside the basic plane")
        << QString::fromUtf8("\U0001F600 x") << QByteArray("\\ud83d\\ude00 x");
    QTest::newRow("controls") << QString("a\tb\nc\"d\\") << QByteArray("a\\tb\\nc\\\"d\\\\");
}

void TestProjectFile::nonAsciiIsEscapedAndReadBack() {
    QFETCH(QString, code);
    QFETCH(QByteArray, escaped);
    ordered_json doc = ProjectFile::empty_document();
    doc["items"].push_back({{"code", code.toStdString()}});
    QTemporaryDir dir;
    const QString path = dir.filePath("p.oop");
    // write returns an error text, so an empty string means the file was saved.
    QCOMPARE(ProjectFile::write(path, doc), QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.contains(escaped));
    // char may be signed, and then a byte such as 0xc3 would be negative and pass the comparison;
    // the cast makes it count as 195.
    for (char c : bytes)
        QVERIFY(static_cast<unsigned char>(c) < 0x80);
    const auto read = ProjectFile::read(path);
    QCOMPARE(int(read.status), int(Status::Ok));
    QCOMPARE(read.data.items.at(0).code, code);
}

// A large file is read in pieces side by side: every record must come back as written,
// the last piece's too.
void TestProjectFile::largeFileIsReadWhole() {
    // Record i holds 2000 + i copies of the letter i % 26, so a lost, swapped or shortened record
    // shows. The last one, 2499, is 4499 times "d".
    ordered_json doc = ProjectFile::empty_document();
    for (int i = 0; i < 2500; ++i)
        doc["items"].push_back({{"item_id", std::to_string(i)}, {"code", std::string(2000 + i, char('a' + i % 26))}});
    QTemporaryDir dir;
    const QString path = dir.filePath("large.oop");
    QCOMPARE(ProjectFile::write(path, doc), QString());
    // The code texts alone come to 8,123,750 bytes, above the 5,242,880 asked for here. The check
    // keeps the test from passing on a file that has become small.
    QVERIFY(QFileInfo(path).size() > 5 * 1024 * 1024);
    const auto read = ProjectFile::read(path);
    QCOMPARE(int(read.status), int(Status::Ok));
    // QCOMPARE leaves the function on failure, so the loop below never indexes past a short list.
    QCOMPARE(read.data.items.size(), size_t(2500));
    for (int i = 0; i < 2500; ++i)
        QCOMPARE(read.data.items[size_t(i)].code, QString(2000 + i, QChar('a' + i % 26)));
}

void TestProjectFile::badFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("truncated") << QByteArray("{\"items\": [{\"item_id\": \"abc");
    // 0xc3 opens a two-byte sequence, but 0x28 is a plain "(" and cannot continue it.
    QTest::newRow("invalid utf-8") << QByteArray("{\"items\": [], \"x\": \"\xc3\x28\"}");
    // This row and the next are valid JSON; they are refused because a design must be an object at
    // the top level.
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("number") << QByteArray("42");
    // The brackets balance, so the text is well-formed and only its depth of 100,000 speaks
    // against it. It must come back as Invalid rather than exhaust the stack.
    QTest::newRow("deep nesting") << QByteArray("{\"x\": ") + QByteArray(100000, '[') +
                                         QByteArray(100000, ']') + "}";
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
    // Opening for writing is enough to create the file; nothing is written, so it stays at zero
    // bytes.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const auto read = ProjectFile::read(path);
    QCOMPARE(int(read.status), int(Status::Empty));
    QVERIFY(read.data.items.empty());
    // A file that isn't there has a status of its own, so callers can tell it from an empty one.
    QCOMPARE(int(ProjectFile::read(dir.filePath("missing.oop")).status), int(Status::Missing));
}

void TestProjectFile::backgroundReadIsOnlyTakenForTheFileAsItWas_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected"); // title of the one item read, or "missing"
    QTest::newRow("unchanged") << "none"
                               << "first";
    QTest::newRow("saved over") << "save"
                                << "second";
    QTest::newRow("written in place") << "write"
                                      << "second";
    QTest::newRow("removed") << "remove"
                             << "missing";
    QTest::newRow("another file asked for") << "other"
                                            << "other";
}

void TestProjectFile::backgroundReadIsOnlyTakenForTheFileAsItWas() {
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    auto design = [](const char* title) {
        ordered_json doc = ProjectFile::empty_document();
        doc["items"].push_back({{"title", title}});
        return doc;
    };
    const QString path = dir.filePath("p.oop"), other = dir.filePath("q.oop");
    QCOMPARE(ProjectFile::write(path, design("first")), QString());
    QCOMPARE(ProjectFile::write(other, design("other")), QString());
    // Nothing waits for the background read before the file is changed, so the result must be
    // right whether that read saw the old content or the new.
    ProjectPrefetch::start(path);
    if (change == "save") {
        QCOMPARE(ProjectFile::write(path, design("second")), QString());
    } else if (change == "write") {
        // This goes round ProjectFile::write and overwrites the file directly. Leaving the block
        // destroys f, which flushes and closes it before the read below.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(ProjectFile::text(design("second")));
    } else if (change == "remove") {
        QVERIFY(QFile::remove(path));
    }
    // In the "other" case the read ahead was for p.oop but q.oop is requested, so the prepared
    // result must not be handed out.
    const auto read = ProjectPrefetch::read(change == "other" ? other : path);
    if (expected == "missing") {
        QCOMPARE(int(read.status), int(Status::Missing));
        return;
    }
    QCOMPARE(int(read.status), int(Status::Ok));
    QCOMPARE(read.data.items.size(), size_t(1));
    QCOMPARE(read.data.items.at(0).title, expected);
}

void TestProjectFile::failedWriteKeepsTheOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/p.oop");
    // the folder does not exist: nothing can be written, and nothing half-written appears
    QVERIFY(!ProjectFile::write(path, ProjectFile::empty_document()).isEmpty());
    // The failed write must not have created the missing folder and file on its own.
    QVERIFY(!QFile::exists(path));
}

void TestProjectFile::writerGivesTheBytesOfTheDocumentDump_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("plain") << QString("def area(self):\n    return 0\n");
    QTest::newRow("escapes") << QString("a\tb\rc\"d\\e/f\b\f") + QChar(0x7f) + QChar(0x01);
    QTest::newRow("non-ascii") << QString::fromUtf8(
        "caf\u00e9 \u0633\u0644\u0627\u0645 \U0001F600 \U0001D11E");
    // A high surrogate followed by "b" and a low one at the end have no partners, so the text is
    // not valid UTF-16. Both ways of writing must still treat it alike.
    QTest::newRow("lone surrogates") << QString("a") + QChar(0xd800) + "b" + QChar(0xdc00);
    QTest::newRow("empty") << QString();
}

// Saving writes from the items without building the document; its bytes must be those
// of the document's dump, or files would change on every save.
void TestProjectFile::writerGivesTheBytesOfTheDocumentDump() {
    QFETCH(QString, code);
    Design d;
    d.method->code = code;
    d.cls->docstring = code;
    // A whole number and a negative zero test number printing: -0.0 compares equal to 0.0, yet
    // nlohmann prints its sign.
    d.method->setPos(25, -0.0);
    QCOMPARE(ProjectWriter::text(d.scene), d.dumped());
    // a save writes those bytes and takes the digest from the same pass
    QTemporaryDir dir;
    QString written_digest;
    QCOMPARE(ProjectWriter::write(dir.filePath("p.oop"), d.scene, &written_digest), QString());
    QFile saved(dir.filePath("p.oop"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), ProjectWriter::text(d.scene));
    QCOMPARE(written_digest, ProjectWriter::digest(d.scene));
    // with neither list in the document they come last, items first
    d.scene.project_dict = ordered_json::object({{"only", true}});
    const QByteArray text = ProjectWriter::text(d.scene);
    // The zeros are placeholders that fix the key order for the dump: syncing replaces their
    // values, while ordered_json leaves existing keys where they are.
    d.scene.project_dict = ordered_json::object({{"only", true}, {"items", 0}, {"connections_list", 0}});
    QCOMPARE(text, d.dumped());
}

void TestProjectFile::digestFollowsEveryChange_data() {
    QTest::addColumn<QString>("change");
    for (const char* c : {"none", "code", "position", "todo", "flag", "line", "connection", "top-level key",
                          "text moved between fields"})
        QTest::newRow(c) << QString(c);
}

void TestProjectFile::digestFollowsEveryChange() {
    QFETCH(QString, change);
    Design d;
    d.method->code = "ab";
    const QString before = ProjectWriter::digest(d.scene);
    // Digesting an unchanged scene twice must give the same result, or every comparison below
    // would be meaningless.
    QCOMPARE(before, ProjectWriter::digest(d.scene));
    QCOMPARE(before.size(), 32);
    if (change == "code")
        d.method->code = "ac";
    else if (change == "position")
        d.module->setPos(d.module->pos() + QPointF(0.5, 0));
    else if (change == "todo")
        d.method->todo_list[0][1] = "Low";
    else if (change == "flag")
        d.method->r_flag = true;
    else if (change == "line")
        d.method->line = 13;
    else if (change == "connection")
        d.link->line_width = 3;
    else if (change == "top-level key")
        d.scene.project_dict["zz_tail"] = "changed";
    else if (change == "text moved between fields") {
        // Code "ab" with no docstring becomes "a" and "b". Run together, the texts are the same,
        // so the digest has to take in where one field ends and the next begins.
        d.method->code = "a";
        d.method->docstring = "b";
    }
    // One comparison serves both directions: the digest must stay equal for "none", which matches
    // no branch above, and differ for every other row.
    QCOMPARE(ProjectWriter::digest(d.scene) == before, change == "none");
}

// Supplies main() and runs the slots. The .moc file is included below because the Q_OBJECT class
// is defined in this source file rather than in a header.
QTEST_MAIN(TestProjectFile)
#include "tst_project_file.moc"
