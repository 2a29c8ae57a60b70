// Sync after a merge, with real command-line runs over real files: each difference goes to
// the side that made it since the merge, and an item edited on both sides stays as it is.
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

const QString CLI = QStringLiteral(QUORVIN_BINARY_DIR "/bin/quorvin-cli");

struct Run {
    int status = -1;
    QString out;
    QString err;
};

Run cli(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", "/usr/bin:" + env.value("PATH"));
    p.setProcessEnvironment(env);
    p.start(CLI, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

const QByteArray SHOP = "class Cart:\n"
                        "    def total(self):\n        return 1\n\n"
                        "    def count(self):\n        return 2\n\n"
                        "    def clear(self):\n        return 3\n\n"
                        "    def empty(self):\n        return 4\n\n"
                        "    def pay(self):\n        return 7\n\n\n"
                        "class Till:\n    def open(self):\n        return 8\n";

// The design as the project file holds it, edited record by record.
struct Design {
    QString path;
    ordered_json doc;
    explicit Design(const QString& p) : path(p), doc(ordered_json::parse(read_bytes(p).toStdString())) {}
    ordered_json* item(const QString& title) {
        for (ordered_json& r : doc["items"])
            if (r["title"] == title.toStdString())
                return &r;
        return nullptr;
    }
    QString code(const QString& title) {
        const ordered_json* r = item(title);
        return r ? QString::fromStdString((*r)["code"].get<std::string>()) : QString("<gone>");
    }
    void set_code(const QString& title, const QString& from, const QString& to) {
        ordered_json* r = item(title);
        QVERIFY(r);
        (*r)["code"] = code(title).replace(from, to).toStdString();
    }
    void remove(const QString& title) {
        auto& items = doc["items"];
        for (auto it = items.begin(); it != items.end(); ++it)
            if ((*it)["title"] == title.toStdString()) {
                items.erase(it);
                return;
            }
    }
    void add_method(const QString& title, const QString& code) {
        ordered_json r = *item("total");
        r["item_id"] = "feed01";
        r["title"] = title.toStdString();
        r["code"] = code.toStdString();
        r["y"] = r["y"].get<double>() + 500;
        doc["items"].push_back(r);
    }
    void save() { write_plain(path, QByteArray::fromStdString(doc.dump(4))); }
};

// Lines of the sync's output that name a difference, without the module.
QStringList listed(const QString& out) {
    QStringList rows;
    for (const QString& line : out.split('\n'))
        if (line.startsWith("taken: ") || line.startsWith("kept: ") || line.startsWith("conflict: "))
            rows << line.section(" in shop", 0, 0) + line.section(" in shop", 1);
    rows.sort();
    return rows;
}

} // namespace

class TestThreeWaySync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void eachDifferenceGoesToTheSideThatMadeIt_data();
    void eachDifferenceGoesToTheSideThatMadeIt();
    void aDesignWithoutMergeRecordTakesNothingOnTrust();
};

void TestThreeWaySync::eachDifferenceGoesToTheSideThatMadeIt_data() {
    QTest::addColumn<bool>("doc");
    QTest::newRow("merged with docstrings") << true;
    QTest::newRow("merged without docstrings") << false;
}

// total: edited in the design; count: in the file; clear: on both sides; empty: deleted
// from the file while edited in the design; extra: added to the design; fresh: added to
// the file; pay: deleted from the design; Till: deleted from the file while its method
// open was edited in the design.
void TestThreeWaySync::eachDifferenceGoesToTheSideThatMadeIt() {
    QFETCH(bool, doc);
    QTemporaryDir dir;
    write_plain(dir.filePath("shop.py"), SHOP);
    const QString design = dir.filePath("d.oop");
    QCOMPARE(cli({"import", dir.filePath("shop.py"), "-o", design}).status, 0);
    QCOMPARE(cli(doc ? QStringList{"merge", design} : QStringList{"merge", design, "--no-docstrings"}).status,
             0);

    Design d(design);
    d.set_code("total", "return 1", "return 10");
    d.set_code("clear", "return 3", "return 30");
    d.set_code("empty", "return 4", "return 40");
    d.add_method("extra", "def extra(self):\n    return 5");
    d.remove("pay");
    d.set_code("open", "return 8", "return 80");
    d.save();
    const QString module = dir.filePath("src/shop.py");
    QString text = QString::fromUtf8(read_bytes(module));
    text.replace("return 2", "return 20").replace("return 3", "return 300");
    text.remove(QRegularExpression("\n    def empty\\(self\\):.*return 4",
                                   QRegularExpression::DotMatchesEverythingOption));
    text.remove(QRegularExpression("\n+class Till:.*", QRegularExpression::DotMatchesEverythingOption));
    text += "\n\n    def fresh(self):\n        return 6\n";
    write_plain(module, text.toUtf8());
    const QByteArray design_before = read_bytes(design);

    const QStringList expected{
        "conflict: changed Method Cart.clear (edited in the design and in the file)",
        "conflict: removed Class Till (edited in the design, deleted from the file)",
        "conflict: removed Method Cart.empty (edited in the design, deleted from the file)",
        "kept: added Method Cart.pay (deleted from the design since the last merge)",
        "kept: changed Method Cart.total (edited in the design since the last merge)",
        "kept: removed Method Cart.extra (added to the design since the last merge)",
        "taken: added Method Cart.fresh",
        "taken: changed Method Cart.count",
    };
    const Run dry = cli({"sync", design, "--dry-run"});
    QCOMPARE(dry.status, 1);
    QCOMPARE(listed(dry.out), expected);
    // an imported item's text is its lines as they stand in the file
    QVERIFY2(dry.out.contains("    in the design:\n        \n            def clear(self):\n                return 30\n"
                              "        \n    in the file:\n        \n            def clear(self):\n"
                              "                return 300\n"),
             qPrintable(dry.out));
    QVERIFY(dry.err.contains("3 conflict(s) left unchanged"));
    QCOMPARE(read_bytes(design), design_before);

    const Run applied = cli({"sync", design});
    QCOMPARE(applied.status, 1);
    QCOMPARE(listed(applied.out), expected);
    Design after(design);
    QCOMPARE(after.code("total"), QString("    def total(self):\n        return 10\n"));
    QVERIFY(after.code("count").contains("return 20"));
    QCOMPARE(after.code("clear"), QString("\n    def clear(self):\n        return 30\n"));
    QCOMPARE(after.code("empty"), QString("\n    def empty(self):\n        return 40\n"));
    QCOMPARE(after.code("extra"), QString("def extra(self):\n    return 5"));
    QVERIFY(after.code("fresh").contains("return 6"));
    QCOMPARE(after.code("pay"), QString("<gone>"));
    QCOMPARE(after.code("open"), QString("    def open(self):\n        return 80\n"));
    QCOMPARE(read_bytes(module), text.toUtf8()); // sync never writes the module files
    // the design as it was before, beside it
    const QStringList backups = QDir(dir.path()).entryList({"d.oop.*.bak"}, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(read_bytes(dir.filePath(backups[0])), design_before);
    QVERIFY(applied.out.contains("Backed up the design as " + dir.filePath(backups[0])));

    // what was taken counts as merged now; the conflicts stay conflicts
    const Run again = cli({"sync", design, "--dry-run"});
    QCOMPARE(again.status, 1);
    QCOMPARE(listed(again.out),
             (QStringList{expected[0], expected[1], expected[2], expected[3], expected[4], expected[5]}));

    // the file still holds an edit the design lacks: the next merge keeps it as a backup
    QCOMPARE(cli({"merge", design}).status, 0);
    const QStringList kept = QDir(dir.filePath("src")).entryList({"shop.py.*.bak"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(read_bytes(dir.filePath("src/" + kept[0])), text.toUtf8());
    QVERIFY(read_bytes(module).contains("return 10"));
}

// A source folder merged by a version that kept no item texts: nothing is known of what
// the merge wrote, so a changed or missing item is a conflict and only an addition is taken.
void TestThreeWaySync::aDesignWithoutMergeRecordTakesNothingOnTrust() {
    QTemporaryDir dir;
    write_plain(dir.filePath("shop.py"), SHOP);
    const QString design = dir.filePath("d.oop");
    QCOMPARE(cli({"import", dir.filePath("shop.py"), "-o", design}).status, 0);
    QCOMPARE(cli({"merge", design}).status, 0);
    QVERIFY(QFile::remove(dir.filePath("src/.quorvin-merge.json")));
    const QString module = dir.filePath("src/shop.py");
    QString text = QString::fromUtf8(read_bytes(module));
    write_plain(module, text.replace("return 2", "return 20")
                            .replace("return 7\n", "return 7\n\n    def fresh(self):\n        return 6\n")
                            .toUtf8());
    const Run dry = cli({"sync", design, "--dry-run"});
    QCOMPARE(dry.status, 1);
    QCOMPARE(listed(dry.out),
             (QStringList{"conflict: changed Method Cart.count (the last merge left no record of it)",
                          "taken: added Method Cart.fresh"}));
}

QTEST_MAIN(TestThreeWaySync)
#include "tst_three_way_sync.moc"
