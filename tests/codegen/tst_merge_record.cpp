// The merge record: what a merge writes into it, what a later merge keeps of it, and how
// a record edited by hand reads.
#include "codegen/CodeNode.h"
#include "codegen/Merge.h"
#include "codegen/MergeRecord.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using nlohmann::ordered_json;

namespace {

// Merges small hand-built modules into a temporary folder, reads the record back through
// MergeRecord and compares it with the tree or with an earlier reading. Trees come from node(),
// and a record edited by hand is put in place with write(). Where two merges are compared, the
// first must have written the record before it is re-indented or its state noted, and its Merge
// object is gone before the second starts. Replacement of the file is told by its inode, its
// content by digests and texts.
CodeNode node(const std::string& id, const std::string& kind, const std::string& title, const std::string& code,
              std::vector<CodeNode> children = {}, bool suppressed = false) {
    return CodeNode{ordered_json{{"item_id", id},
                                 {"item_type", kind},
                                 {"title", title},
                                 {"code", code},
                                 {"item_suppress", suppressed}},
                    std::move(children)};
}

// Gives 0 when stat() fails, so a caller has to rule out 0 before it takes two equal results for
// the same file.
ino_t inode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A failed check returns from this helper only; the calling test is marked as failed but goes on.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestMergeRecord : public QObject {
    Q_OBJECT
private slots:
    void mergedItemsReadBackAsTheTreeHeldThem_data();
    void mergedItemsReadBackAsTheTreeHeldThem();
    void filesNotMergedAgainKeepTheirItems();
    void recordIsReplacedOnlyWhenItsTextChanges_data();
    void recordIsReplacedOnlyWhenItsTextChanges();
    void handEditedRecordReadsAsAFullParseReadsIt_data();
    void handEditedRecordReadsAsAFullParseReadsIt();
};

void TestMergeRecord::mergedItemsReadBackAsTheTreeHeldThem_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::newRow("plain") << QByteArray("def f():\n    return 1\n");
    QTest::newRow("quotes and escapes") << QByteArray("def f():\n    return \"a\\\\b\\t\" + '\"'\n");
    // JSON allows no raw bytes below 0x20 inside a string, so each of these must be escaped on
    // writing and restored on reading.
    QTest::newRow("control characters") << QByteArray("def f():\n    return 1\r\n\x01\x1f\b\f");
    QTest::newRow("beyond ASCII") << QByteArray("def f():\n    return 'caf\xc3\xa9 \xf0\x9f\x93\x81'\n");
    // read as the conversion to text reads it, as the window's items hold it
    QTest::newRow("not UTF-8") << QByteArray("def f():\n    return '\xff\xc3('\n");
}

void TestMergeRecord::mergedItemsReadBackAsTheTreeHeldThem() {
    QFETCH(QByteArray, code);
    QTemporaryDir dir;
    const std::vector<CodeNode> modules{
        node("m1", "Module", "app", "import os",
             {node("f1", "Function", "f", code.toStdString()),
              node("c1", "Class", "Hidden", "class Hidden:\n    pass", {node("h1", "Method", "m", "def m(self): pass")},
                   true),
              node("", "Function", "nameless", "def g():\n    pass", {node("n1", "Function", "inner", "def i(): pass")})})};
    const Merge merge(CodeNode::pointers(modules), dir.path(), true);
    QVERIFY(merge.results().front().written);
    const MergeRecord record = MergeRecord::read(MergeRecord::path_in(dir.path()));
    QCOMPARE(record.texts.size(), size_t(1));
    const std::map<QString, MergeRecord::Text>& items = record.texts.at("app.py");
    // The expected side is taken from the tree in memory, so the loop below compares what was read
    // from disk with what the merge was given.
    const std::map<QString, MergeRecord::Text> expected = MergeRecord::texts_of(modules.front());
    // The tree has six nodes; without c1 and h1 four are left, and the function with the empty id
    // has no entry of its own, which leaves three.
    QCOMPARE(items.size(), size_t(3)); // the suppressed class and its method are not written
    QCOMPARE(expected.size(), items.size());
    // With equal sizes, finding each expected id also proves that the record holds no extra one.
    for (const auto& [id, text] : expected) {
        QVERIFY2(items.count(id), qPrintable(id));
        QCOMPARE(items.at(id).parent_id, text.parent_id);
        QCOMPARE(items.at(id).title, text.title);
        QCOMPARE(items.at(id).code, text.code);
    }
    // Checked apart from texts_of(), which could err the same way on both sides. In the row that
    // is not UTF-8, fromUtf8() puts replacement characters for the invalid bytes, and the record
    // must hold that same text.
    QCOMPARE(items.at("f1").code, QString::fromUtf8(code));
    // The parent of n1 is the function without an id, so the field stays empty and does not name
    // the module further up.
    QCOMPARE(items.at("n1").parent_id, QString());
}

void TestMergeRecord::filesNotMergedAgainKeepTheirItems() {
    QTemporaryDir dir;
    std::vector<CodeNode> modules{
        node("a1", "Module", "a", "import os", {node("a2", "Function", "f", "def f():\n    return 'a\\n\"'\n")}),
        node("b1", "Module", "b", "import re", {node("b2", "Function", "g", "def g():\n    return 2\n")})};
    { const Merge first(CodeNode::pointers(modules), dir.path(), true); }
    // a record as an older version wrote it: indented, with the same entries
    const QString path = MergeRecord::path_in(dir.path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The ordered type keeps the entries in their written order, so dump(2) changes the white
    // space and nothing else.
    const ordered_json old = ordered_json::parse(f.readAll().toStdString());
    f.close();
    write(path, QByteArray::fromStdString(old.dump(2)));
    // Read from the indented text, so the checks below compare two readings and not the layout of
    // the file.
    const MergeRecord before = MergeRecord::read(path);

    // The second merge gets this module alone; whatever the record says of a.py afterwards must
    // have come from the old record.
    modules[1].children[0].record["code"] = "def g():\n    return 3\n";
    { const Merge second({&modules[1]}, dir.path(), true); }
    const MergeRecord after = MergeRecord::read(path);
    QCOMPARE(after.digests.at("a.py"), before.digests.at("a.py"));
    QVERIFY(after.digests.at("b.py") != before.digests.at("b.py"));
    const auto& kept = after.texts.at("a.py");
    QCOMPARE(kept.size(), before.texts.at("a.py").size());
    // The code of a2 holds a backslash, a double quote and a line break, all escaped in JSON, so
    // carrying the entry over must neither drop an escape nor add a second one.
    QCOMPARE(kept.at("a2").code, before.texts.at("a.py").at("a2").code);
    QCOMPARE(kept.at("a2").parent_id, QString("a1"));
    QCOMPARE(after.texts.at("b.py").at("b2").code, QString("def g():\n    return 3\n"));
}

// A run that would write the record's very bytes leaves the file alone (a replaced file
// gets a new inode); any other run replaces it.
void TestMergeRecord::recordIsReplacedOnlyWhenItsTextChanges_data() {
    QTest::addColumn<bool>("change_code");
    QTest::addColumn<bool>("indent_record");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("same design") << false << false << false;
    QTest::newRow("changed function") << true << false << true;
    QTest::newRow("record indented by hand") << false << true << true;
}

void TestMergeRecord::recordIsReplacedOnlyWhenItsTextChanges() {
    QFETCH(bool, change_code);
    QFETCH(bool, indent_record);
    QFETCH(bool, replaced);
    QTemporaryDir dir;
    std::vector<CodeNode> modules{
        node("a1", "Module", "a", "import os", {node("a2", "Function", "f", "def f():\n    return 1\n")})};
    { const Merge first(CodeNode::pointers(modules), dir.path(), true); }
    const QString path = MergeRecord::path_in(dir.path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The first merge's own text, kept as the yardstick for all three rows.
    const QByteArray compact = f.readAll();
    f.close();
    if (indent_record)
        write(path, QByteArray::fromStdString(ordered_json::parse(compact.toStdString()).dump(2)));
    if (change_code)
        modules[0].children[0].record["code"] = "def f():\n    return 2\n";
    // Taken after the edits above and right before the second merge, so that only this merge can
    // account for a different inode.
    const ino_t before = inode(path);
    QVERIFY(before != 0);
    { const Merge second(CodeNode::pointers(modules), dir.path(), true); }
    QCOMPARE(inode(path) != before, replaced);
    // The file was closed above, so opening it again by its path reads whichever file is there
    // now, the replaced one included.
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    // In the indented row the file is replaced although the design is the same, and its text is
    // back to the compact form.
    QCOMPARE(after == compact, !change_code);
    QCOMPARE(MergeRecord::read(path).texts.at("a.py").at("a2").code,
             change_code ? QString("def f():\n    return 2\n") : QString("def f():\n    return 1\n"));
}

void TestMergeRecord::handEditedRecordReadsAsAFullParseReadsIt_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("digests"); // name=hex, in order
    QTest::addColumn<QStringList>("items");   // file/id=parent|title|code, in order
    // In "files", a.py goes from "1" to "2", and b.py ends as the number 4, which is no digest, so
    // its earlier "3" is lost too. In "texts", the second a.py replaces the first whole, x takes
    // the later code "d", y ends as 5 and c.py as 7, so both vanish, and the empty b.py lists
    // nothing.
    QTest::newRow("repeated names: the last counts")
        << QByteArray(R"({"files": {"a.py": "1", "a.py": "2", "b.py": "3", "b.py": 4},
                          "texts": {"a.py": {"x": {"code": "old"}}, "a.py": {"x": {"code": "c", "code": "d"},
                                    "y": {"title": "t"}, "y": 5}, "b.py": {}, "c.py": {"z": {}}, "c.py": 7}})")
        << QStringList{"a.py=2"} << QStringList{"a.py/x=||d"};
    // The item x stays, with three empty fields, while "files" as a number gives no digests and
    // does not spoil the rest.
    QTest::newRow("fields of other types read as empty")
        << QByteArray(R"({"texts": {"a.py": {"x": {"parent_id": null, "title": 3, "code": ["c"]}}}, "files": 5})")
        << QStringList{} << QStringList{"a.py/x=||"};
    // The number has 30 digits, more than 64 bits can hold, yet it sits beside the entries and
    // must not cost any of them.
    QTest::newRow("an integer too large for the fast reader")
        << QByteArray(R"({"files": {"a.py": "1"}, "texts": {"a.py": {"x": {"code": "c"}}}, "n": 123456789012345678901234567890})")
        << QStringList{"a.py=1"} << QStringList{"a.py/x=||c"};
    // The outer brace is not closed. The digest before the break is complete but still does not
    // count: a text is read whole or not at all.
    QTest::newRow("not JSON") << QByteArray(R"({"files": {"a.py": "1"})") << QStringList{} << QStringList{};
    QTest::newRow("not an object") << QByteArray("[1, 2]") << QStringList{} << QStringList{};
    // The digest comes before the 300 nested arrays, and it is dropped all the same.
    QTest::newRow("too deep") << QByteArray(R"({"files": {"a.py": "1"}, "d": )" + QByteArray(300, '[') +
                                            QByteArray(300, ']') + "}")
                              << QStringList{} << QStringList{};
}

void TestMergeRecord::handEditedRecordReadsAsAFullParseReadsIt() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, digests);
    QFETCH(QStringList, items);
    QTemporaryDir dir;
    const QString path = MergeRecord::path_in(dir.path());
    write(path, text);
    // Flattens a record into two plain lists. The texts are std::maps and come out by key, so a
    // row must list its items in sorted order.
    const auto listed = [](const MergeRecord& record) {
        QStringList d, t;
        for (const auto& [name, hex] : record.digests)
            d << name + "=" + hex;
        for (const auto& [name, file] : record.texts)
            for (const auto& [id, item] : file)
                t << name + "/" + id + "=" + item.parent_id + "|" + item.title + "|" + item.code;
        return std::pair{d, t};
    };
    const auto [read_digests, read_items] = listed(MergeRecord::read(path));
    QCOMPARE(read_digests, digests);
    QCOMPARE(read_items, items);
    // a merge that writes nothing new keeps what a full read finds, and only that
    write(path, MergeRecord::read_for_merge(path).text());
    // The file now holds what read_for_merge() made of the edited text. Rows that read as empty
    // must still be empty here, so the second way of reading may not save entries that the full
    // one rejects.
    const auto [kept_digests, kept_items] = listed(MergeRecord::read(path));
    QCOMPARE(kept_digests, digests);
    QCOMPARE(kept_items, items);
}

// The guiless main creates a QCoreApplication only, which is enough here and needs no display.
QTEST_GUILESS_MAIN(TestMergeRecord)
#include "tst_merge_record.moc"
