// Real Python through import, merge and sync: the files come back byte for byte, behave as
// before (CPython's own test suites against the merged copies), and sync reads back exactly
// what changed.
#include "DesignBuilder.h"
#include "ProgramRun.h"
#include "TestFiles.h"

#include "app/ProjectWriter.h"
#include "canvas/DesignScene.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The tests run the built command line program as a separate process; the build passes its folder
// in as a macro, as it does for the examples and the test data.
const QString CLI = QStringLiteral(QUORVIN_BINARY_DIR "/bin/quorvin-cli");
const QString PYTHON = QStringLiteral("/usr/bin/python3");
// The original modules are read from here, and PYTHON later runs the suites against the merged
// copies of them.
const QString STDLIB = QStringLiteral("/usr/lib/python3.11");
const QString EXAMPLES = QStringLiteral(QUORVIN_SOURCE_DIR "/examples");
const QString SHAPES = QStringLiteral(QUORVIN_TEST_DATA "/import_package/shapes");

using Run = ProgramRun;

Run run(const QString& program, const QStringList& args, const QString& dir = QString()) {
    // Without bytecode files no __pycache__ folder appears beside the merged sources, and a module
    // imported again after an edit is compiled from its current text and not taken from a cache.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    return run_program(program, args, dir, env);
}

Run cli(const QStringList& args) {
    return run(CLI, args);
}

// The lines of a sync that name a change ("taken: changed Method C.m in shapes/figures"), in order.
QStringList summaries(const Run& sync) {
    // Keeps lines such as "taken: added Class Later in made" and drops the rest of the output, for
    // instance the closing message.
    return sync.out.split('\n').filter(QRegularExpression("^\\w+: (changed|added|removed) "));
}

// Loads an original and a merged copy of one module and compares what a program sees:
// every name, the kind and __doc__ of every class and function (and of a class's members),
// and what probe() returns when the module has one.
const char* const SAME_BEHAVIOUR = R"PY(
import importlib.util, inspect, json, sys
def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    return module
def picture(module):
    out = {"__doc__": module.__doc__}
    for name, value in sorted(vars(module).items()):
        if name.startswith("__"):
            continue
        if inspect.isclass(value) or inspect.isfunction(value):
            members = [[n, type(m).__name__, getattr(m, "__doc__", None)] for n, m in sorted(vars(value).items())
                       if inspect.isfunction(m) or inspect.isclass(m)] if inspect.isclass(value) else []
            out[name] = [type(value).__name__, value.__doc__, members]
        else:
            out[name] = type(value).__name__
    if hasattr(module, "probe"):
        out["probe()"] = repr(module.probe())
    return out
a, b = picture(load(sys.argv[1], "original")), picture(load(sys.argv[2], "merged"))
if a != b:
    sys.exit("original:\n%s\nmerged:\n%s" % (json.dumps(a, indent=1), json.dumps(b, indent=1)))
)PY";

// Runs CPython's test suites against the merged copies in argv[1]: every module named
// first comes from there (also one the interpreter imported at start), then each suite runs.
const char* const SUITES = R"PY(
import importlib, os, sys, unittest
src, pairs = sys.argv[1], [a.split(":") for a in sys.argv[2:]]
sys.path.insert(0, src)
for module, _ in pairs:
    top = module.split(".")[0]
    for key in [k for k in sys.modules if k == top or k.startswith(top + ".")]:
        del sys.modules[key]
for module, _ in pairs:
    found = importlib.import_module(module).__file__
    assert found.startswith(src + os.sep), (module, found)
failed = []
for _, suite in pairs:
    result = unittest.TextTestRunner(stream=sys.stderr, verbosity=0).run(
        unittest.defaultTestLoader.loadTestsFromName(suite))
    if not result.wasSuccessful() or result.testsRun == 0:
        failed.append(suite)
sys.exit("failed: " + " ".join(failed) if failed else 0)
)PY";

// The .py files below `folder`, relative to it.
QStringList python_files(const QString& folder) {
    // A directory iterator promises no order, so the list is sorted; callers compare it with
    // another sorted list.
    QStringList files;
    QDirIterator it(folder, {"*.py"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A design as the window makes one: the module's commented default code, a function, a
// class with a one-line initialiser and a method, and an entry point.
void write_window_design(const QString& path, const QString& layout = QString()) {
    // Builds the design in memory and saves it. A merge then produces src/made.py, whose entry
    // point prints 2: get() doubles the 1 set in __init__.
    DesignScene scene;
    BaseItem* module = add_code_item(scene, nullptr, "Module", "made", "# import math , json , re\n");
    module->layout = layout; // "source": switched in the inspector
    add_code_item(scene, module, "Function", "double", "def double(x):\n    return 2 * x");
    // The class item holds just its header line; the body comes from the two items added below it.
    BaseItem* point = add_code_item(scene, module, "Class", "Point", "class Point:");
    add_code_item(scene, point, "Magic Method", "__init__", "def __init__(self): self.x = 1");
    add_code_item(scene, point, "Method", "get", "def get(self):\n    return double(self.x)");
    add_code_item(scene, module, "Entry Point", "Module Entry Point",
                  "if __name__ == \"__main__\":\n    print(Point().get())");
    // write() returns a text, and an empty one counts as success.
    QVERIFY(ProjectWriter::write(path, scene).isEmpty());
}

} // namespace

// The tests share one cycle: import or build a design, merge it into the `src` folder beside it,
// then let a dry run of sync compare design and files. Each works in a temporary folder of its own
// that is deleted afterwards, so merges and hand edits never touch the examples or the installed
// library.
class RoundTripTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Sends this process's standard user locations to test folders, away from the real
        // settings and data.
        QStandardPaths::setTestModeEnabled(true);
        // A skip in initTestCase() skips the whole class, so the tests below need not look for the
        // interpreter again.
        if (!QFileInfo::exists(PYTHON))
            QSKIP("needs /usr/bin/python3");
    }

    // Standard modules and packages (with subpackages) come back byte for byte, the design
    // reads back unchanged, and CPython's own tests pass against the merged copies.
    void standardLibraryComesBackByteForByte() {
        if (!QFileInfo::exists(STDLIB + "/test/test_email/__init__.py"))
            QSKIP("needs the Debian package libpython3.11-testsuite");
        // fractions, statistics and configparser make class attributes from methods above them;
        // cmd, timeit and statistics read their docstrings; email and xml hold subpackages
        const QStringList modules{"textwrap", "colorsys", "shlex",   "glob",       "fractions", "statistics",
                                  "configparser", "cmd", "timeit", "dataclasses", "argparse"};
        const QStringList packages{"json", "email", "xml"};
        QTemporaryDir dir;
        const QString design = dir.filePath("std.oop");
        QStringList sources;
        for (const QString& m : modules)
            sources << STDLIB + "/" + m + ".py";
        for (const QString& p : packages)
            sources << STDLIB + "/" + p;
        // Everything goes into one design with a single import, so modules and packages also have
        // to get along with each other there.
        const Run imported = cli(QStringList{"import"} + sources + QStringList{"-o", design});
        QVERIFY2(imported.status == 0, qPrintable(imported.all()));
        const Run merged = cli({"merge", design, "--no-docstrings"});
        QVERIFY2(merged.status == 0, qPrintable(merged.all()));

        const QString src = dir.filePath("src");
        // The expected files are read from the library itself and not written down, so a file that
        // is missing and one that is too many both fail the comparison.
        QStringList expected;
        for (const QString& m : modules)
            expected << m + ".py";
        for (const QString& p : packages)
            for (const QString& f : python_files(STDLIB + "/" + p))
                expected << p + "/" + f;
        expected.sort();
        // The list of files is compared first; after that the loop below can compare content file
        // by file, knowing that each one exists.
        QCOMPARE(python_files(src), expected);
        for (const QString& f : expected)
            QVERIFY2(read_bytes(src + "/" + f) == read_bytes(STDLIB + "/" + f), qPrintable(f + " differs"));
        QVERIFY(cli({"sync", design, "--dry-run"}).out.contains("The design matches the files."));

        // Each entry is "module:suite". The script drops already imported modules of the same
        // top-level package, imports the module and insists that it comes from `src`; otherwise
        // the suite could pass against the installed copy. Hence email.mime.text stands for the
        // whole of `email`.
        const QStringList suites{"textwrap:test.test_textwrap",
                                 "colorsys:test.test_colorsys",
                                 "shlex:test.test_shlex",
                                 "glob:test.test_glob",
                                 "fractions:test.test_fractions",
                                 "statistics:test.test_statistics",
                                 "configparser:test.test_configparser",
                                 "cmd:test.test_cmd",
                                 "timeit:test.test_timeit",
                                 "dataclasses:test.test_dataclasses",
                                 "argparse:test.test_argparse",
                                 "json:test.test_json",
                                 "email.mime.text:test.test_email",
                                 "xml.sax:test.test_sax",
                                 "xml.dom.minidom:test.test_minidom"};
        // With -c, the script sees `src` as argv[1] and the pairs after it. Running in the
        // temporary folder keeps files a suite writes to its working directory out of the source
        // tree.
        const Run tested = run(PYTHON, QStringList{"-c", SUITES, src} + suites, dir.path());
        // unittest prints its failures and the script its list of failed suites at the end, so the
        // last 3000 characters are the useful ones.
        QVERIFY2(tested.status == 0, qPrintable(tested.err.right(3000)));
    }

    // Each form of Python a design once refused or changed, imported and merged in both modes:
    // it compiles and behaves as the original; without docstrings the file is the original
    // byte for byte, with them every __doc__ is still the one written.
    void syntaxFormsRoundTripInBothModes_data() {
        // Bytes and not a string, because the comparison covers tabs and the presence or absence
        // of a last line break. Where a source has a probe(), its result is compared as well.
        QTest::addColumn<QByteArray>("source");
        // The default is evaluated when `f` is defined, so the assignment has to stay between the
        // two classes: above A there is nothing to call, below B the name is missing. probe()
        // gives True.
        QTest::newRow("instance made between two classes")
            << QByteArray("class A:\n    pass\n\nDEFAULT = A()\n\nclass B:\n    def f(self, x=DEFAULT):\n"
                          "        return x is DEFAULT\n\ndef probe():\n    return B().f()\n");
        QTest::newRow("sentinel between functions used as a default")
            << QByteArray("def first():\n    return 1\n\n_MISSING = object()\n\n\ndef get(d, key, default=_MISSING):\n"
                          "    return d.get(key, default) is _MISSING\n\ndef probe():\n    return get({}, 'k')\n");
        // Both branches define `version`, and neither may be dropped or moved out of its `if`.
        // probe() gives 3 on Python 3.
        QTest::newRow("conditional definitions")
            << QByteArray("import sys\n\nif sys.version_info >= (3,):\n    def version():\n        return 3\nelse:\n"
                          "    def version():\n        return 2\n\nclass C:\n    if True:\n        def m(self):\n"
                          "            return version()\n\ndef probe():\n    return C().m()\n");
        // The comparison script loads the module under another name, so the block in the middle
        // does not run there, but it has to keep its place between the functions.
        QTest::newRow("a __main__ block between definitions")
            << QByteArray("def main():\n    return 0\n\nif __name__ == \"__main__\":\n    main()\n\n"
                          "def probe():\n    return main()\n");
        // The import is meant to fail, so probe() gives (None, 1).
        QTest::newRow("try import except ImportError")
            << QByteArray("def before():\n    return 1\n\ntry:\n    import _no_such_module as impl\n"
                          "except ImportError:\n    impl = None\n\ndef probe():\n    return impl, before()\n");
        // property(get_x) needs the method above it and `del get_x` has to come last. Sorting
        // members by kind would break the class; kept in order, probe() gives 2.
        QTest::newRow("class statements using members above them")
            << QByteArray("class C:\n    def get_x(self):\n        return 1\n    x = property(get_x)\n\n"
                          "    class Inner:\n        pass\n    y = property(get_x)\n    del get_x\n\n"
                          "def probe():\n    return C().x + C().y\n");
        // Two __init__ methods at different depths must each stay with their own class; probe()
        // gives the 2 passed to Inner.
        QTest::newRow("nested class after the methods, with its own __init__")
            << QByteArray("class Outer:\n    \"\"\"Outer doc.\"\"\"\n    def __init__(self):\n"
                          "        self.inner = Outer.Inner(2)\n\n    def value(self):\n        return self.inner.v\n\n"
                          "    class Inner:\n        \"\"\"Inner doc.\"\"\"\n        def __init__(self, v):\n"
                          "            self.v = v\n\ndef probe():\n    return Outer().value()\n");
        // The continued lines belong to the strings, so indenting them along with the method would
        // change both the docstring and the returned value.
        QTest::newRow("strings whose lines start left of their definition")
            << QByteArray("class A:\n    def m(self):\n        \"\"\"Doc\nat column 0.\"\"\"\n        return '''a\n"
                          "  b\n\tc'''\n\ndef probe():\n    return A().m()\n");
        // The docstring has to stay the first statement and the __future__ import has to precede
        // other code. That import also keeps `Undefined` from being evaluated. There is no probe()
        // here, so names, kinds and docstrings are compared.
        QTest::newRow("module docstring before a __future__ import")
            << QByteArray("\"\"\"Module doc.\"\"\"\nfrom __future__ import annotations\n\nX: int = 1\n\n"
                          "def f() -> Undefined:\n    \"\"\"F doc.\"\"\"\n    return X\n");
        QTest::newRow("docstrings, comments and decorators everywhere")
            << QByteArray("#!/usr/bin/env python3\n# -*- coding: utf-8 -*-\n\"\"\"Doc.\n\n    Indented.\n\"\"\"\n"
                          "import functools\n\n\n# a comment of its own\n\n# the decorator's\n@functools.lru_cache\n"
                          "def cached(n):\n    '''Cached doc.'''\n    return n\n\n\nclass K:\n    # above a member\n"
                          "    @staticmethod\n    def s():  # trailing\n        'single quoted doc'\n        return 1\n"
                          "# the end\n");
        // The source ends without a line break and mixes tabs with definitions on one line;
        // probe() gives 1 + 2 = 3.
        QTest::newRow("tabs, semicolons and one-line definitions")
            << QByteArray("import os; import sys\nclass T:\n\tdef m(self): return 1\n\tdef n(self):\n\t\treturn 2\n"
                          "def f(): return T().m() + T().n()\ndef probe():\n\treturn f()");
        // With no definition and no text at all, the merge still has to write the file, with zero
        // bytes.
        QTest::newRow("an empty file") << QByteArray();
        QTest::newRow("comments alone") << QByteArray("# nothing but a comment\n\n");
    }
    void syntaxFormsRoundTripInBothModes() {
        QFETCH(QByteArray, source);
        QTemporaryDir dir;
        const QString original = dir.filePath("form.py");
        write_plain(original, source);
        const QString design = dir.filePath("d.oop");
        const Run imported = cli({"import", original, "-o", design});
        QVERIFY2(imported.status == 0, qPrintable(imported.all()));
        const QString merged = dir.filePath("src/form.py");
        // Both modes write to the same path, so the second merge replaces the result of the first,
        // and each result is checked before the next one overwrites it.
        for (const bool doc : {false, true}) {
            const Run merge = cli(doc ? QStringList{"merge", design} : QStringList{"merge", design, "--no-docstrings"});
            QVERIFY2(merge.status == 0, qPrintable(merge.all())); // written and compiled
            // Merging with docstrings may lay the file out differently, so that mode is held to
            // behaviour alone, through the script below.
            if (!doc)
                QCOMPARE(read_bytes(merged), source);
            const Run same = run(PYTHON, {"-c", SAME_BEHAVIOUR, original, merged});
            QVERIFY2(same.status == 0, qPrintable(same.all()));
            // The dry run follows each merge, so sync has to recognise the design in both forms of
            // the file.
            const Run sync = cli({"sync", design, "--dry-run"});
            QVERIFY2(sync.out.contains("The design matches the files."), qPrintable(sync.all()));
        }
    }

    // Right after a merge, in either mode, sync finds no change, whatever made the design.
    void syncFindsNoChangeRightAfterAMerge_data() {
        // `kind` selects how the design comes about; "window" and "window source" differ just in
        // the layout given to the module.
        QTest::addColumn<QString>("kind");
        QTest::newRow("example inventory") << "inventory";
        QTest::newRow("example shapes") << "shapes";
        QTest::newRow("made in the window") << "window";
        QTest::newRow("made in the window, written back as read") << "window source";
        QTest::newRow("in a scaffolded project") << "scaffold";
        QTest::newRow("imported package") << "package";
    }
    void syncFindsNoChangeRightAfterAMerge() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString design = dir.filePath("d.oop");
        // The example is copied first because a merge writes its `src` folder beside the design.
        if (kind == "inventory" || kind == "shapes") {
            design = dir.filePath(kind + ".oop");
            QVERIFY(QFile::copy(EXAMPLES + "/" + kind + "/" + kind + ".oop", design));
        } else if (kind == "package") {
            QCOMPARE(cli({"import", SHAPES, "-o", design}).status, 0);
        } else {
            // What remains are the designs built in memory. For "scaffold" the package folder with
            // its __init__.py has to exist before the merge, and the design shares its name,
            // `shop`.
            if (kind == "scaffold") { // the source folder is the project's package
                design = dir.filePath("shop.oop");
                QVERIFY(QDir(dir.path()).mkpath("src/shop"));
                write_plain(dir.filePath("src/shop/__init__.py"), "\"\"\"The shop package.\"\"\"\n");
            }
            write_window_design(design, kind == "window source" ? "source" : "");
        }
        // This time the docstring mode comes first, so the plain merge has to replace a file
        // written with docstrings.
        for (const bool doc : {true, false}) {
            const Run merge = cli(doc ? QStringList{"merge", design} : QStringList{"merge", design, "--no-docstrings"});
            QVERIFY2(merge.status == 0, qPrintable(merge.all()));
            const Run sync = cli({"sync", design, "--dry-run"});
            QVERIFY2(sync.status == 0 && sync.out.contains("The design matches the files."), qPrintable(sync.all()));
        }
    }

    // A hand edit of a merged file comes back as exactly its change; once applied, the next
    // merge writes the edited file again (an imported module byte for byte) and it still runs.
    void syncTakesEachHandEditBack_data() {
        // `from` is the piece of the merged file to replace by `to`, and `changes` lists the
        // expected report lines in order, without their "taken: " prefix.
        QTest::addColumn<QString>("kind"); // "imported" or "window"
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("imported: a body changed")
            << "imported" << "return math.pi * self.radius ** 2" << "return math.pi * self.radius * self.radius"
            << QStringList{"changed Method Circle.area in shapes/figures"};
        // The function names a class defined further down, which Python looks up only when the
        // function is called. Both additions have to be reported, in file order.
        QTest::newRow("imported: a function and a class added in one sync")
            << "imported" << "\n\nclass Kind(enum.Enum):"
            << "\n\ndef added():\n    return Later\n\n\nclass Later:\n    pass\n\n\nclass Kind(enum.Enum):"
            << QStringList{"added Function added in shapes/figures", "added Class Later in shapes/figures"};
        // The new line uses Kind and stands before Figure, so it has to keep this place; a loose
        // statement is reported as an entry point called Module Code.
        QTest::newRow("imported: a statement added between definitions")
            << "imported" << "\n\nclass Figure:" << "\n\nUNIT = Kind.ROUND\n\n\nclass Figure:"
            << QStringList{"added Entry Point Module Code in shapes/figures"};
        // A comment directly above the decorator belongs to the method, so the report says changed
        // and not added.
        QTest::newRow("imported: a comment added above a member")
            << "imported" << "    @staticmethod\n    def unit():" << "    # the unit\n    @staticmethod\n    def unit():"
            << QStringList{"changed Static Method Figure.unit in shapes/figures"};
        // An empty `to` deletes the piece. A class derived from ValueError is reported as an
        // Exception, not as a Class.
        QTest::newRow("imported: a class removed")
            << "imported" << "\n\nclass ShapeError(ValueError):\n    \"\"\"Raised for a figure that cannot exist.\"\"\"\n"
            << "" << QStringList{"removed Exception ShapeError in shapes/figures"};
        QTest::newRow("window: a function and a class added in one sync")
            << "window" << "\nclass Point:"
            << "\ndef triple(x):\n    return 3 * x\n\nclass Later:\n    pass\n\nclass Point:"
            << QStringList{"added Function triple in made", "added Class Later in made"};
        QTest::newRow("window: a method changed")
            << "window" << "return double(self.x)" << "return double(self.x) + 1"
            << QStringList{"changed Method Point.get in made"};
    }
    void syncTakesEachHandEditBack() {
        QFETCH(QString, kind);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, changes);
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        QString file;
        // Both ways end in one file to edit: a module inside an imported package, or the single
        // module of the window design.
        if (kind == "imported") {
            QCOMPARE(cli({"import", SHAPES, "-o", design}).status, 0);
            file = dir.filePath("src/shapes/figures.py");
        } else {
            write_window_design(design);
            file = dir.filePath("src/made.py");
        }
        QCOMPARE(cli({"merge", design, "--no-docstrings"}).status, 0);
        QString text = QString::fromUtf8(read_bytes(file));
        // If the piece is missing, indexOf() would give -1 and the edit would hit the wrong place,
        // so the test stops here and shows the file.
        QVERIFY2(text.contains(from), qPrintable(text));
        // Only the first occurrence is replaced, so a row needs a `from` whose first match is the
        // intended one.
        text.replace(text.indexOf(from), from.size(), to);
        write_plain(file, text.toUtf8());

        QStringList taken; // every change is on the file's side: the design is as merged
        for (const QString& c : changes)
            taken << "taken: " + c;
        // A dry run leaves the design alone, so the same changes are still open for the real sync
        // in the next step.
        QCOMPARE(summaries(cli({"sync", design, "--dry-run"})), taken);
        const Run applied = cli({"sync", design});
        QVERIFY2(applied.status == 0, qPrintable(applied.all()));
        QVERIFY(cli({"sync", design, "--dry-run"}).out.contains("The design matches the files."));
        // The merge writes over the edited file. Had sync lost part of the edit, it would be
        // missing from the text compared below.
        const Run merged = cli({"merge", design, "--no-docstrings"});
        QVERIFY2(merged.status == 0, qPrintable(merged.all()));
        // For a window design the test does not ask for the same bytes, only that the module still
        // imports and runs.
        if (kind == "imported")
            QCOMPARE(QString::fromUtf8(read_bytes(file)), text);
        // With -c Python looks for modules in the working directory, so running in `src` finds the
        // merged copies.
        const Run runs = run(PYTHON, {"-c", kind == "imported" ? "import shapes.figures" : "import made; made.Point().get()"},
                             dir.filePath("src"));
        QVERIFY2(runs.status == 0, qPrintable(runs.all()));
    }

    // The blanks of a string that spans lines are the string's text, also in a signature's
    // default: a hand edit of them is a change, and once synced the next merge writes what
    // Python read from the edited file.
    void syncKeepsTheBlanksOfAStringThatSpansLines_data() {
        // `code` becomes an item called `f`, either directly in the module or inside class C, and
        // `probe` is the expression whose value shows the string as Python reads it.
        QTest::addColumn<QString>("code"); // of a function, or of a method of class C
        QTest::addColumn<bool>("method");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("probe"); // what Python prints of the module `made`
        // The default changes from "x\n    y  \n  z" to "x\ny\nz". `b` is keyword-only, so
        // __defaults__ holds the string alone.
        QTest::newRow("lines inside a triple-quoted default")
            << "def f(a,\n      sep=\"\"\"x\n    y  \n  z\"\"\", *, b=1):\n    return sep" << false
            << "    y  \n  z\"\"\"" << "y\nz\"\"\"" << "made.f.__defaults__";
        QTest::newRow("blanks ending the line a default opens on")
            << "def f(a, sep=\"\"\"x  \ny\"\"\",\n      b=1):\n    return sep" << false << "x  \n" << "x\n" << "made.f.__defaults__";
        // The string continues after a backslash, so the three blanks are part of it: "x   y"
        // becomes "xy". The method is indented inside its class, but this line must not be, or
        // `from` would not be found in the merged file.
        QTest::newRow("a method's default carried on by a backslash")
            << "def f(self,\n      sep=\"x\\\n   y\"):\n    return sep" << true << "\n   y\"" << "\ny\"" << "made.C.f.__defaults__";
        QTest::newRow("blanks ending a body's string line")
            << "def f():\n    s = \"\"\"x  \ny\"\"\"\n    return s" << false << "x  \n" << "x\n" << "made.f()";
    }
    void syncKeepsTheBlanksOfAStringThatSpansLines() {
        QFETCH(QString, code);
        QFETCH(bool, method);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, probe);
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        {
            DesignScene scene;
            BaseItem* module = add_code_item(scene, nullptr, "Module", "made", "import os\n");
            // The parent decides whether the same name `f` becomes a method or a function.
            BaseItem* parent = method ? add_code_item(scene, module, "Class", "C", "class C:") : module;
            add_code_item(scene, parent, method ? "Method" : "Function", "f", code);
            QVERIFY(ProjectWriter::write(design, scene).isEmpty());
        }
        // Each call starts a new Python, so it reads the file as it is at that moment. If the
        // import fails, the output is empty.
        const auto value = [&] {
            return run(PYTHON, {"-c", "import made; print(repr(" + probe + "))"}, dir.filePath("src")).out;
        };
        QCOMPARE(cli({"merge", design, "--no-docstrings"}).status, 0);
        QVERIFY(cli({"sync", design, "--dry-run"}).out.contains("The design matches the files."));
        // Taken before the edit, as the value the edited file has to differ from.
        const QString as_designed = value();

        const QString file = dir.filePath("src/made.py");
        QString text = QString::fromUtf8(read_bytes(file));
        QVERIFY2(text.contains(from), qPrintable(text));
        // replace() changes `text` in place and returns it, so the edited text is what gets
        // written.
        write_plain(file, text.replace(text.indexOf(from), from.size(), to).toUtf8());
        const QString edited = value();
        // Makes sure that the edit really changed the value and that Python could still read the
        // file; otherwise the last comparison would prove nothing.
        QVERIFY2(edited != as_designed && !edited.isEmpty(), qPrintable(edited));

        // One edited string has to show up as exactly one change, in the item that contains it.
        QCOMPARE(summaries(cli({"sync", design, "--dry-run"})).size(), 1);
        QCOMPARE(cli({"sync", design}).status, 0);
        QCOMPARE(cli({"merge", design, "--no-docstrings"}).status, 0);
        // The merge has rewritten the file from the design, so an equal value means the edited
        // blanks went into the design and came out again.
        QCOMPARE(value(), edited);
    }

    // A file that does not compile is named and not compared: the dry run never says the
    // design matches it.
    void syncNamesAFileThatDoesNotCompile() {
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        write_window_design(design);
        QCOMPARE(cli({"merge", design}).status, 0);
        const QString file = dir.filePath("src/made.py");
        // The broken definition is added at the end, so everything above it is still as merged.
        // Sync must nevertheless not claim a match for a file it could not read.
        write_plain(file, read_bytes(file) + "def broken(:\n");
        const Run sync = cli({"sync", design, "--dry-run"});
        // The result shows in three places: exit status 1, the file named on the error stream, and
        // no message of a match in the normal output.
        QCOMPARE(sync.status, 1);
        QVERIFY2(sync.err.contains("made.py does not compile, so it was not compared"), qPrintable(sync.all()));
        QVERIFY(!sync.out.contains("The design matches the files."));
    }
};

// Supplies main(), which runs the private slots in the order of their declaration, each `_data`
// slot before the test it feeds.
QTEST_MAIN(RoundTripTest)
#include "tst_round_trip.moc"
