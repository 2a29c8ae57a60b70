// What a merge that says success wrote means what the design says: small designs of ordinary
// valid Python, merged by quorvin-cli in both modes; every merge that exits 0 wrote modules
// that real Python imports and that return what their items say, and sync reads them back
// as the design. A design whose module could not be imported is a failed merge (and check).
#include "app/ProjectFile.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using nlohmann::ordered_json;

namespace {

// One item of a fixture: kind, title, code, children.
struct Item {
    // Kind and title are bare pointers, so the rows pass string literals, which outlive the copies
    // Qt Test keeps.
    const char* kind;
    const char* title;
    QString code;
    // A vector of the still incomplete type is allowed since C++17 and lets a row nest items to
    // any depth.
    std::vector<Item> children;
};

// Flattens the tree in preorder, so a parent's record stands before those of its children. The
// counter is shared by reference through the recursion, which keeps ids unique across branches.
void add_records(const Item& item, const std::string& parent, const std::string& module, int& next,
                 ordered_json& items) {
    // Six hex digits: the root gets a00000, the next item a00001. The counter has already moved on
    // when x is computed below, so the root sits at 360 and the next item at 660.
    const std::string id = QString::number(0xa00000 + next++, 16).toStdString();
    // The root is its own module; everything beneath it inherits that id unchanged, however deep
    // it is.
    const std::string module_id = parent.empty() ? id : module;
    items.push_back({{"item_id", id},
                     {"created_at", "Sunday | 15 December 2024 | 06:00:00"},
                     {"author", "Ada"},
                     {"item_lock", false},
                     {"item_type", item.kind},
                     {"title", item.title},
                     {"revision", "1.0"},
                     {"item_tag", ""},
                     {"docstring", ""},
                     {"code", item.code.toStdString()},
                     {"todo_list", ordered_json::array()},
                     {"parent_id", parent.empty() ? ordered_json() : ordered_json(parent)},
                     {"path", "/"},
                     {"item_suppress", false},
                     {"item_modifire", ""},
                     {"line", 0},
                     {"module_id", module_id},
                     {"g_flag", false},
                     {"r_flag", false},
                     {"is_folded", false},
                     {"x", 60.0 + 300.0 * next},
                     {"y", 60.0},
                     {"color", "#823b35"},
                     {"comment", ""},
                     {"icon_text", ""}});
    for (const Item& child : item.children)
        add_records(child, id, module_id, next, items);
}

// Saves the tree as design.oop in the given folder and returns its path. A non-empty result from
// the write is an error and ends the test program, since nothing after it would mean anything.
QString write_design(const QString& dir, const Item& module) {
    ordered_json items = ordered_json::array();
    int next = 0;
    add_records(module, std::string(), std::string(), next, items);
    const QString path = dir + "/design.oop";
    if (!ProjectFile::write(path, ordered_json{{"items", items}, {"connections_list", ordered_json::array()}})
             .isEmpty())
        qFatal("cannot write the design");
    return path;
}

struct Run {
    // Stays at -1 unless a program exits normally, so a crash can match neither of the expected
    // statuses, 0 and 1.
    int status = -1;
    QString out;
};

// Runs a program to its end and returns its exit code with both output channels in one text, so a
// failed check can print the error messages too.
Run run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Test mode applies to this process only; the child finds the same test settings through the
    // environment.
    env.insert("XDG_CONFIG_HOME", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    // Importing the merged module would otherwise leave a __pycache__ folder among the merged
    // files before sync looks at them.
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Also reached when the program could not be started, not just after two minutes.
    if (!p.waitForFinished(120000))
        qFatal("%s did not finish", qPrintable(program));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

Run cli(const QStringList& args) {
    return run(QStringLiteral(QUORVIN_BINARY_DIR "/bin/quorvin-cli"), args);
}

// The module is titled shapes because the probes import it under that name.
const Item shapes_with(std::vector<Item> children, const QString& code = "import math") {
    return Item{"Module", "shapes", code, std::move(children)};
}

} // namespace

// Lets Item be a column type of the data table; it has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Item)

class TestMergeMeaning : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        // The system's interpreter is preferred; the search path is consulted only if /usr/bin has
        // none. An empty path makes the test skip.
        python_ = QStandardPaths::findExecutable("python3", {"/usr/bin"});
        if (python_.isEmpty())
            python_ = QStandardPaths::findExecutable("python3");
    }
    void mergedModuleMeansWhatItsItemsSay_data();
    void mergedModuleMeansWhatItsItemsSay();

private:
    QString python_;
};

void TestMergeMeaning::mergedModuleMeansWhatItsItemsSay_data() {
    QTest::addColumn<Item>("module");
    QTest::addColumn<int>("status_doc");   // of merge and check with docstrings
    QTest::addColumn<int>("status_nodoc"); // and without
    QTest::addColumn<QString>("probe");    // a Python expression on the imported module
    QTest::addColumn<QString>("expected"); // its ascii()

    // Placing the method inside its class shifts the code by one level, but lines within the
    // string are data: an indented b, or a stripped blank-only line, would change the returned
    // value.
    QTest::newRow("multi-line string in a method")
        << shapes_with({{"Class",
                         "Text",
                         "class Text:\n    kind = 'text'",
                         {{"Method", "lines", "def lines(self):\n    return \"\"\"a\nb\n  \nc\"\"\""}}}})
        << 0 << 0 << "shapes.Text().lines()"
        << "'a\\nb\\n  \\nc'";
    QTest::newRow("multi-line string in a nested function")
        << shapes_with({{"Class",
                         "Maker",
                         "class Maker:\n    pass",
                         {{"Method", "make",
                           "def make(self):\n    def inner():\n        return '''x\n    y\n'''\n"
                           "    return inner()"}}}})
        << 0 << 0 << "shapes.Maker().make()"
        << "'x\\n    y\\n'";
    // The class body and its method both use two blanks, so the merged indentation has to stay
    // consistent. half(3) gives 1.5 and double() gives 2 * 2 = 4.
    QTest::newRow("two-blank indentation")
        << shapes_with({{"Function", "half", "def half(x):\n  if x:\n    return x / 2\n  return 0"},
                        {"Class",
                         "Box",
                         "class Box:\n  size = 2",
                         {{"Method", "double", "def double(self):\n  return self.size * 2"}}}})
        << 0 << 0 << "(shapes.half(3), shapes.Box().double())"
        << "(1.5, 4)";
    QTest::newRow("tab indentation")
        << shapes_with({{"Function", "sign", "def sign(x):\n\tif x < 0:\n\t\treturn -1\n\treturn 1"},
                        {"Class",
                         "Tabbed",
                         "class Tabbed:\n\tkind = 't'",
                         {{"Method", "get", "def get(self):\n\treturn self.kind"}}}})
        << 0 << 0 << "(shapes.sign(-2), shapes.Tabbed().get())"
        << "(-1, 't')";
    // the block with docstrings stands first, so only the merge without puts the cookie in force
    QTest::newRow("latin-1 coding declaration")
        << shapes_with({}, "# -*- coding: latin-1 -*-\nNAME = 'café'") << 0 << 0 << "shapes.NAME"
        << "'caf\\xe9'";
    // Python honours a coding comment only in the first two lines. With the docstring block above
    // it the file reads as UTF-8 and works; without the block ascii is in force and cannot hold
    // the é, hence 0 and 1.
    QTest::newRow("ascii coding declaration, a character it lacks")
        << shapes_with({}, "# coding: ascii\nNAME = 'café'") << 0 << 1 << "shapes.NAME"
        << "'caf\\xe9'";
    // Valid syntax, yet where Python evaluates annotations as the def runs, Circle is not defined
    // at that point and the import fails. The probe stays empty because a failing row never
    // reaches it.
    QTest::newRow("annotation naming a later class")
        << shapes_with({{"Function", "area_of", "def area_of(c: Circle):\n    return c.r ** 2"},
                        {"Class", "Circle", "class Circle:\n    r = 2"}})
        << 1 << 1 << QString() << QString();
    // The enum has to end up inside Light, since both the probe and self.Color reach it through
    // the class.
    QTest::newRow("Enum under a Class")
        << shapes_with({{"Class",
                         "Light",
                         "class Light:\n    on = False",
                         {{"Enum", "Color", "class Color(Enum):\n    RED = 1\n    GREEN = 2"},
                          {"Method", "color", "def color(self):\n    return self.Color.GREEN"}}}},
                       "from enum import Enum")
        << 0 << 0 << "(shapes.Light.Color.RED.value, shapes.Light().color().name)"
        << "(1, 'GREEN')";
}

// Takes each design through check, merge, import and sync, once with docstrings and once without.
// Check and merge must agree on the exit status.
void TestMergeMeaning::mergedModuleMeansWhatItsItemsSay() {
    QFETCH(Item, module);
    QFETCH(int, status_doc);
    QFETCH(int, status_nodoc);
    QFETCH(QString, probe);
    QFETCH(QString, expected);
    if (python_.isEmpty())
        QSKIP("python3 is needed to import the merged module");
    for (const bool doc : {true, false}) {
        // A fresh folder per mode, so the second merge never meets files written by the first.
        QTemporaryDir dir;
        const QString design = write_design(dir.path(), module);
        const QStringList mode = doc ? QStringList() : QStringList{"--no-docstrings"};
        const int status = doc ? status_doc : status_nodoc;
        const Run checked = cli(QStringList{"check", design} + mode);
        QVERIFY2(checked.status == status, qPrintable(checked.out));
        const Run merged = cli(QStringList{"merge", design} + mode);
        QVERIFY2(merged.status == status, qPrintable(merged.out));
        // A failed merge has to say so in its text as well as its status; there is nothing to
        // import, so the loop goes on to the other mode.
        if (status != 0) {
            QVERIFY(merged.out.contains("Merge Completed With Errors"));
            QVERIFY(merged.out.contains("\u274c"));
            continue;
        }
        QVERIFY2(merged.out.contains("Merge Completed Successfully"), qPrintable(merged.out));
        // The source folder goes first on the module path, ahead of any other module called
        // shapes. ascii() escapes characters such as é to \xe9, so the comparison does not depend
        // on the output encoding.
        const Run imported = run(python_, {"-c",
                                           "import sys; sys.path.insert(0, sys.argv[1]); import shapes; "
                                           "print(ascii(" +
                                               probe + "))",
                                           dir.path() + "/src"});
        QVERIFY2(imported.status == 0, qPrintable(imported.out));
        QCOMPARE(imported.out.trimmed(), expected);
        // The way back: reading the merged files must find no difference from the design. The dry
        // run asks for the comparison alone, and the verdict is taken from the text, not the exit
        // status.
        const Run synced = cli({"sync", design, "--dry-run"});
        QVERIFY2(synced.out.contains("The design matches the files."), qPrintable(synced.out));
    }
}

QTEST_MAIN(TestMergeMeaning)
#include "tst_merge_meaning.moc"
