// Importing Python into a design: kinds, counts, refusals, reports, and the round trip
// through the merge, checked by CPython's own test suites against the merged copies.
#include "ProgramRun.h"
#include "ScriptedDialogs.h"

#include "app/ProjectFile.h"
#include "app/ProjectLoader.h"
#include "canvas/DesignScene.h"
#include "core/Bus.h"
#include "app/ProjectWriter.h"
#include "canvas/BaseItem.h"
#include "canvas/ItemKinds.h"
#include "codegen/ItemDocstring.h"
#include "importer/SourceImport.h"
#include "panels/InspectorDock.h"
#include "python/PythonService.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The macro must expand to a string literal, because the path is built by joining adjacent
// literals at compile time. The tests therefore run the command line program of the configured
// build directory.
const QString CLI = QStringLiteral(QUORVIN_BINARY_DIR "/bin/quorvin-cli");
// Runs the helper scripts and the unittest modules. initTestCase checks for this path and skips
// the whole set when nothing is there.
const QString PYTHON = QStringLiteral("/usr/bin/python3");
// Real modules from here serve as large import samples. The kinds expected of them are computed
// from the same files, so no list of their definitions has to be kept up to date.
const QString STDLIB = QStringLiteral("/usr/lib/python3.11");
const QString PACKAGE = QStringLiteral(QUORVIN_TEST_DATA "/import_package");
const QString ROUNDTRIP = QStringLiteral(QUORVIN_TEST_DATA "/import_roundtrip");

using Run = ProgramRun;

// Gives the two trailing parameters defaults, so that most calls name just a program and its
// arguments; the child then inherits the environment of the test process.
Run run(const QString& program, const QStringList& args, const QString& dir = QString(),
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    return run_program(program, args, dir, env);
}

// Runs the test module `test_module` (already in `dir`) under unittest against the merged
// files in dir/src; the test finds them through MERGED_PACKAGE.
Run unittest_against_merge(const QString& dir, const QString& test_module, const QString& merged_package) {
    // Starts from the system environment and adds to it. PYTHONPATH makes the merged modules
    // importable by name, and dir as working directory lets "-m unittest" find the test module
    // there. Without bytecode writing, no __pycache__ folders appear beside the merged files.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONPATH", dir + "/src");
    env.insert("MERGED_PACKAGE", merged_package);
    env.insert("PYTHONDONTWRITEBYTECODE", "1");
    return run(PYTHON, {"-m", "unittest", "-q", test_module}, dir, env);
}

// Writes the bytes untranslated, since no text mode is set, so CR LF samples reach the disk as
// given. The file is flushed and closed when f goes out of scope, before a child process reads it.
// A failed open marks the test as failed but returns from this helper alone, not from the calling
// test.
void write(const QString& path, const QByteArray& text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A file that cannot be opened reads as an empty array, so a merge that wrote nothing shows up as
// a failed comparison in the caller. The bytes are untranslated here too.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every definition of a project file as "kind:title", sorted (entry points are no definitions).
QStringList kinds_in(const QString& design) {
    const ProjectFile::ReadResult r = ProjectFile::read(design);
    QStringList out;
    for (const ItemRecord& item : r.data.items)
        if (item.item_type != "Entry Point")
            out << item.item_type + ":" + item.title;
    // The script in EXPECTED_KINDS sorts its list as well, so the two can be compared as joined
    // text whatever order the design stores its items in.
    out.sort();
    return out;
}

// The same list computed by `ast` from the sources: what every definition must become.
const char* const EXPECTED_KINDS = R"PY(
import ast, sys
sys.path.insert(0, sys.argv[1])
import quorvin_import as q
out = []
for path in sys.argv[2:]:
    tree = ast.parse(open(path, encoding="utf-8").read())
    out.append(("Test Module" if path.rsplit("/", 1)[-1].startswith("test_") else "Module") + ":" +
               path.rsplit("/", 1)[-1][:-3])
    def members(cls, nested):
        last = None
        for s in cls.body:
            if isinstance(s, (ast.FunctionDef, ast.AsyncFunctionDef)):
                kind = q.member_kind(s)
                if kind == "Property" and last == s.name:
                    continue
                last = s.name if kind == "Property" else None
                out.append(kind + ":" + s.name)
            elif isinstance(s, ast.ClassDef) and not nested:
                out.append("Nested Class:" + s.name)
                members(s, True)
    for s in tree.body:
        if isinstance(s, (ast.FunctionDef, ast.AsyncFunctionDef)):
            out.append(q.function_kind(s, ast.unparse(s)) + ":" + s.name)
        elif isinstance(s, ast.ClassDef):
            out.append(q.class_kind(s) + ":" + s.name)
            members(s, False)
print("\n".join(sorted(out)))
)PY";

} // namespace

// The tests work at two levels. Some call SourceImport in this process: collect finds the files,
// python_service parses them, and the constructor turns the reply into CodeNode trees. Others run
// the command line program on a design in a fresh temporary folder, so that files on disk are the
// only thing passed between import, merge and sync. A slot ending in _data supplies the rows for
// the slot of the same name without that ending, and QFETCH reads columns by name, so column names
// and variable names must agree.
class SourceImportTest : public QObject {
    Q_OBJECT
    ScriptedDialogs boxes;

private slots:
    void initTestCase() {
        // Moves the standard settings and data locations to test folders, so a run does not touch
        // the user's own.
        QStandardPaths::setTestModeEnabled(true);
        set_dialogs(&boxes);
        // QSKIP inside initTestCase skips every test function of the class, including those that
        // never start the interpreter themselves.
        if (!QFileInfo::exists(PYTHON))
            QSKIP("needs /usr/bin/python3");
    }
    // Takes the pointer back before boxes is destroyed together with the test object.
    void cleanupTestCase() { set_dialogs(nullptr); }

    // The expected lists are in walk order, a parent before its children and siblings as in the
    // file, and are not sorted. Imports at the top stay in the module's own text and so give no
    // entry.
    void definitionsBecomeItemsOfTheirKind_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QStringList>("items");
        // The function deco counts as a decorator because it returns a function defined inside it.
        // That inner function gets no entry, as function bodies are not split into items.
        QTest::newRow("function kinds")
            << QByteArray("import os\n\ndef f():\n    return 1\n\nasync def a():\n    pass\n\n"
                          "def g():\n    yield 1\n\ndef deco(fn):\n    def inner():\n"
                          "        return fn()\n    return inner\n")
            << QStringList{"Function:f", "Async Function:a", "Generator:g", "Decorator:deco"};
        // Different evidence decides each kind. A is abstract through its base and B through its
        // abstractmethod, while m itself stays a plain Method. X follows from its base ValueError
        // and Desc from defining __get__. LogMixin has the same empty body as C, so its name alone
        // sets it apart.
        QTest::newRow("class kinds")
            << QByteArray(
                   "import abc, enum\nfrom dataclasses import dataclass\n\nclass A(abc.ABC):\n    pass\n\n"
                   "class B:\n    @abc.abstractmethod\n    def m(self):\n        pass\n\n"
                   "@dataclass\nclass D:\n    x: int = 0\n\nclass E(enum.Enum):\n    R = 1\n\n"
                   "class X(ValueError):\n    pass\n\nclass LogMixin:\n    pass\n\n"
                   "class Desc:\n    def __get__(self, obj, t=None):\n        return 1\n\nclass C:\n    "
                   "pass\n")
            << QStringList{
                   "Abstract:A",  "Abstract:B",     "Method:m",        "Dataclass:D",          "Enum:E",
                   "Exception:X", "Mixin:LogMixin", "Descriptor:Desc", "Magic Method:__get__", "Class:C"};
        // The getter and setter of v together make one Property item, hence eight entries for nine
        // definitions. A method of a nested class is an ordinary Method and follows its class in
        // the list.
        QTest::newRow("member kinds")
            << QByteArray(
                   "class C:\n    def __init__(self):\n        self._v = 0\n\n    @classmethod\n    def "
                   "make(cls):\n"
                   "        return cls()\n\n    @staticmethod\n    def unit():\n        return 1\n\n    "
                   "@property\n"
                   "    def v(self):\n        return self._v\n\n    @v.setter\n    def v(self, value):\n"
                   "        self._v = value\n\n    def plain(self):\n        return 2\n\n    class Inner:\n"
                   "        def deep(self):\n            return 3\n")
            << QStringList{"Class:C",    "Magic Method:__init__", "Class Method:make",  "Static Method:unit",
                           "Property:v", "Method:plain",          "Nested Class:Inner", "Method:deep"};
        // VALUE calls f, so the statements below f cannot move up into the module's text, where f
        // would not exist yet. They form one entry point item together with the main guard, and
        // that guard gives it the title Module Entry Point.
        QTest::newRow("statements that need the definitions")
            << QByteArray("import re\n\ndef f():\n    return 1\n\nPATTERN = re.compile('x')\nVALUE = f()\n"
                          "DOUBLE = VALUE * 2\n\nif __name__ == '__main__':\n    print(DOUBLE)\n")
            << QStringList{"Function:f", "Entry Point:Module Entry Point"};
    }

    // Kinds, code as written (comments and decorators above it), docstrings split off,
    // and statements placed where they keep their meaning.
    void definitionsBecomeItemsOfTheirKind() {
        QFETCH(QByteArray, source);
        QFETCH(QStringList, items);
        QTemporaryDir dir;
        const QString file = dir.filePath("sample.py");
        write(file, source);
        std::vector<SourceImport::Problem> problems;
        // The same source list builds the request and is later handed to the import together with
        // the reply. The import tests in this process all go through this sequence.
        const auto sources = SourceImport::collect({file}, &problems);
        const PythonService::Reply reply =
            python_service().call("read_sources", SourceImport::request(sources, false));
        QVERIFY2(reply.ok, qPrintable(reply.error));
        SourceImport import(sources, reply.result, {}, {}, {});
        // Checked before modules[0] is used. QCOMPARE needs both sides to have the same type,
        // hence size_t(1).
        QCOMPARE(import.modules.size(), size_t(1));
        QStringList got;
        // A std::function, because the lambda calls itself and needs a name with a declared type.
        // It lists the children of a node but not the node itself, so the module is missing from
        // the result.
        std::function<void(const CodeNode&)> walk = [&](const CodeNode& n) {
            for (const CodeNode& c : n.children) {
                got << c.item_type() + ":" + c.title();
                walk(c);
            }
        };
        walk(import.modules[0]);
        QCOMPARE(got, items);
        // Any problem reported is a failure. QFAIL returns from the test, so the first problem is
        // the one displayed.
        for (const auto& p : import.problems)
            QFAIL(qPrintable(p.display()));
    }

    // The three texts checked here, the module's and those of its two children, joined in order
    // give back the source byte for byte. This is what lets a merge write an imported file back
    // unchanged.
    void codeKeepsCommentsDecoratorsAndOrder() {
        QTemporaryDir dir;
        const QString file = dir.filePath("m.py");
        write(
            file,
            "\"\"\"Module doc.\"\"\"\nimport os\n\n# about f\n@staticmethod\ndef f(a):\n    \"\"\"F doc.\n\n"
            "    More.\n    \"\"\"\n    return a  # kept\n\nLATE = os.sep\nUSES = f(1)\n");
        std::vector<SourceImport::Problem> problems;
        const auto sources = SourceImport::collect({file}, &problems);
        const auto reply = python_service().call("read_sources", SourceImport::request(sources, false));
        QVERIFY(reply.ok);
        SourceImport import(sources, reply.result, {}, {}, {});
        const CodeNode& module = import.modules.at(0);
        // the items in the file's order, each with the blank lines and comments above it
        QCOMPARE(module.text("docstring"), QString("Module doc."));
        // Marks a module whose items keep the order and spacing of the file. The editor test below
        // sets the same value by hand to get such a module.
        QCOMPARE(module.text("layout"), QString("source"));
        // The module's own text ends after the import. The blank line that follows already belongs
        // to f, and the docstring stays in this text although the field holds it too.
        QCOMPARE(module.code(), QString("\"\"\"Module doc.\"\"\"\nimport os\n"));
        QCOMPARE(module.children.size(), size_t(2));
        const CodeNode& f = module.children.at(0);
        QCOMPARE(f.code(),
                 QString("\n# about f\n@staticmethod\ndef f(a):\n    \"\"\"F doc.\n\n    More.\n    \"\"\"\n"
                         "    return a  # kept\n"));
        // The field holds the cleaned docstring: the four spaces before "More." and the blank last
        // line are gone, while the text above keeps them.
        QCOMPARE(f.text("docstring"), QString("F doc.\n\nMore."));
        QCOMPARE(f.record["line"].get<int>(), 6);
        QCOMPARE(module.children.at(1).item_type(), QString("Entry Point"));
        // The title is Module Code here because these statements include no main guard; with one,
        // the kinds test expects Module Entry Point.
        QCOMPARE(module.children.at(1).title(), QString("Module Code"));
        QCOMPARE(module.children.at(1).code(), QString("\nLATE = os.sep\nUSES = f(1)\n"));
    }

    // Files Python reads are read alike: a byte order mark, CR LF and CR line ends.
    void sourceBytesAreReadAsPythonReadsThem_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("function");
        // CR LF stays in the texts, so the file is written back as it was
        QTest::newRow("byte order mark and CR LF")
            << QByteArray("\xef\xbb\xbfimport os\r\n\r\ndef f():\r\n    return 1\r\n") << QString("import os\r\n")
            << QString("\r\ndef f():\r\n    return 1\r\n");
        // A lone CR does not survive: it ends a line for Python, but the texts come out with LF,
        // unlike the CR LF row above.
        QTest::newRow("CR alone") << QByteArray("import os\r\rdef f():\r    return 1\r") << QString("import os\n")
                                  << QString("\ndef f():\n    return 1\n");
    }
    void sourceBytesAreReadAsPythonReadsThem() {
        QFETCH(QByteArray, source);
        QFETCH(QString, module);
        QFETCH(QString, function);
        QTemporaryDir dir;
        const QString file = dir.filePath("m.py");
        write(file, source);
        std::vector<SourceImport::Problem> problems;
        const auto sources = SourceImport::collect({file}, &problems);
        // Problems come from two places: collect reports on finding files, and the import keeps
        // its own list for what it reads in them. Both must be empty.
        QVERIFY(problems.empty());
        const auto reply = python_service().call("read_sources", SourceImport::request(sources, false));
        QVERIFY(reply.ok);
        SourceImport import(sources, reply.result, {}, {}, {});
        QVERIFY(import.problems.empty());
        QCOMPARE(import.modules.at(0).code(), module);
        QCOMPARE(import.modules.at(0).children.at(0).code(), function);
    }

    // Every definition of the sources is an item of the right kind; a second save of the
    // reopened design gives the same bytes; a title the design holds is refused.
    void importedDesignCountsSavesAndRefuses() {
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        QStringList files;
        // Mixes library modules with a package module and a test module, since a file name
        // beginning with test_ must give a Test Module in place of a Module.
        for (const char* m : {"textwrap", "colorsys", "shlex", "glob"})
            files << STDLIB + "/" + m + ".py";
        files << PACKAGE + "/shapes/figures.py" << PACKAGE + "/test_shapes.py";
        const Run imported = run(CLI, QStringList{"import"} + files + QStringList{"-o", design});
        QVERIFY2(imported.status == 0, qPrintable(imported.err));

        // The script receives the folder of quorvin_import as its first argument and the files
        // after it. It asks that module for each kind but walks the syntax tree on its own, so a
        // lost or doubled definition shows up as a difference. A property's setter directly below
        // its getter is not counted again.
        const Run expected =
            run(PYTHON, QStringList{"-c", EXPECTED_KINDS, QUORVIN_SOURCE_DIR "/python"} + files);
        QVERIFY2(expected.status == 0, qPrintable(expected.err));
        // trimmed() drops the line end that print adds, which the joined list lacks.
        QCOMPARE(kinds_in(design).join("\n"), expected.out.trimmed());

        const QByteArray saved = read(design);
        // Loads the design into a scene and builds the project dictionary from that scene again.
        // The loaded shell goes in first, since the text is compared with the whole saved file and
        // not with its items alone.
        DesignScene scene;
        ProjectFile::ReadResult r = ProjectFile::read(design);
        QVERIFY(ProjectLoader::restore(r.data, scene).errors.isEmpty());
        scene.project_dict = r.data.shell;
        scene.sync_dict_from_scene();
        QCOMPARE(ProjectFile::text(scene.project_dict), saved);

        // One of the two files is already in the design. The status is 1 because of the refusal,
        // yet geometry is still imported, so a refused module does not hold back the others.
        const Run again =
            run(CLI, {"import", PACKAGE + "/shapes/figures.py", PACKAGE + "/shapes/geometry.py", "-o", design});
        QCOMPARE(again.status, 1);
        QVERIFY2(again.err.contains("the design holds a module titled \"figures\" already"),
                 qPrintable(again.err));
        const QStringList after = kinds_in(design);
        QVERIFY(after.contains("Module:geometry"));
        // A count, not contains(), because a second module of the same title would satisfy
        // contains().
        QCOMPARE(after.count("Module:figures"), 1);
    }

    // A package of three modules importing each other merges back into its folder below
    // the source folder, and its own tests pass.
    void packageRoundTripPassesItsTests() {
        QTemporaryDir dir;
        const QString design = dir.filePath("shapes.oop");
        const Run imported = run(CLI, {"import", PACKAGE + "/shapes", "-o", design});
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        QVERIFY(imported.out.contains("Imported 3 module(s)"));
        // No target is named, so the merge writes to the src folder beside the design. The option
        // leaves out generated docstrings, so the package's own tests run on the code as imported.
        const Run merged = run(CLI, {"merge", design, "--no-docstrings"});
        QVERIFY2(merged.status == 0, qPrintable(merged.out));
        // The test module goes beside src, not inside it, because unittest runs with this folder
        // as its working directory.
        QVERIFY(QFile::copy(PACKAGE + "/test_shapes.py", dir.filePath("test_shapes.py")));
        const Run tested = unittest_against_merge(dir.path(), "test_shapes", dir.filePath("src/shapes"));
        QVERIFY2(tested.status == 0, qPrintable(tested.err));
    }

    // Code a design once could not hold (class attributes made from methods above them,
    // docstrings the program reads, a one-line body going on below) behaves as before.
    void oddCodeRoundTripsUnreported() {
        QTemporaryDir dir;
        const QString design = dir.filePath("odd.oop");
        const Run imported = run(CLI, {"import", ROUNDTRIP + "/oddities.py", "-o", design});
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        const Run merged = run(CLI, {"merge", design, "--no-docstrings"});
        QVERIFY2(merged.status == 0, qPrintable(merged.out + merged.err));
        QVERIFY(QFile::copy(ROUNDTRIP + "/test_oddities.py", dir.filePath("test_oddities.py")));
        // A module imported on its own merges straight into src, so src itself is the folder
        // passed on, where the package test passes src/shapes.
        const Run tested = unittest_against_merge(dir.path(), "test_oddities", dir.filePath("src"));
        QVERIFY2(tested.status == 0, qPrintable(tested.err));
        // and every comment is still there
        const char* const comments = "import sys, tokenize\n"
                                     "def c(p):\n"
                                     "    with open(p, 'rb') as f:\n"
                                     "        return sorted(t.string for t in tokenize.tokenize(f.readline)\n"
                                     "                      if t.type == tokenize.COMMENT)\n"
                                     "sys.exit(0 if c(sys.argv[1]) == c(sys.argv[2]) else 1)\n";
        // The script compares sorted lists of comments, so a lost, altered, doubled or added
        // comment gives exit status 1, while a mere change of order does not. tokenize finds real
        // comments only, so a "#" inside a string does not count.
        QCOMPARE(
            run(PYTHON, {"-c", comments, ROUNDTRIP + "/oddities.py", dir.filePath("src/oddities.py")}).status,
            0);
    }

    // Read back from its merged file, in either mode, the same code finds no change.
    void oddCodeSyncsBackUnchanged_data() {
        // Holds the start of the command line; the test appends the design's path to it.
        QTest::addColumn<QStringList>("merge");
        QTest::newRow("with docstrings") << QStringList{"merge"};
        QTest::newRow("without docstrings") << QStringList{"merge", "--no-docstrings"};
    }
    void oddCodeSyncsBackUnchanged() {
        QFETCH(QStringList, merge);
        QTemporaryDir dir;
        const QString design = dir.filePath("odd.oop");
        QCOMPARE(run(CLI, {"import", ROUNDTRIP + "/oddities.py", "-o", design}).status, 0);
        QCOMPARE(run(CLI, merge + QStringList{design}).status, 0);
        const Run synced = run(CLI, {"sync", design, "--dry-run"});
        QVERIFY2(synced.out.contains("The design matches the files."), qPrintable(synced.out + synced.err));
    }

    // Each module keeps its folder: a package's own name leads, a plain folder's does not;
    // files of one name in different folders are different modules.
    void packagePathsFollowTheFolders_data() {
        QTest::addColumn<bool>("package");
        QTest::addColumn<QStringList>("keys");
        // collect must return this very order, which QCOMPARE checks: __init__ leads its folder,
        // and the files of a folder come before those of its subfolder.
        QTest::newRow("a package") << true << QStringList{"pkg/__init__", "pkg/a", "pkg/sub/__init__", "pkg/sub/a"};
        QTest::newRow("a plain folder") << false << QStringList{"a", "sub/__init__", "sub/a"};
    }
    void packagePathsFollowTheFolders() {
        QFETCH(bool, package);
        QFETCH(QStringList, keys);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("pkg/sub"));
        for (const char* f : {"pkg/a.py", "pkg/sub/__init__.py", "pkg/sub/a.py"})
            write(dir.filePath(f), "X = 1\n");
        // This one file is the sole difference between the rows; sub is a package in both. Being
        // empty, it also shows that its presence counts and not its content.
        if (package)
            write(dir.filePath("pkg/__init__.py"), "");
        std::vector<SourceImport::Problem> problems;
        const auto sources = SourceImport::collect({dir.filePath("pkg")}, &problems);
        QVERIFY(problems.empty());
        QStringList got;
        for (const auto& s : sources)
            got << s.key();
        QCOMPARE(got, keys);
        const auto reply = python_service().call("read_sources", SourceImport::request(sources, false));
        QVERIFY(reply.ok);
        SourceImport import(sources, reply.result, {}, {}, {});
        // The last module comes from pkg/sub/a.py. Its title equals that of the a.py one folder
        // up, so the path is what tells the two apart.
        QCOMPARE(import.modules.back().text("package_path"), QString(package ? "pkg/sub" : "sub"));
        QCOMPARE(import.modules.back().title(), QString("a"));
    }

    // A docstring edited in the inspector or in the editor reaches the file written back as
    // it was read: replaced, added or removed in the item's text, every other byte as it was.
    void editedDocstringReachesTheFile_data() {
        // Each row changes one item of the common source. changed_from and changed_to give the
        // bytes that differ in the file written back. In the inspector rows docstring is what gets
        // typed; in the editor rows it is what the field must hold after the save.
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("in_editor"); // else in the inspector
        QTest::addColumn<QString>("docstring");
        QTest::addColumn<QByteArray>("changed_from");
        QTest::addColumn<QByteArray>("changed_to");
        // The new text takes the indentation of the body, so the example line goes from four
        // spaces to eight. With more than one line, the closing quotes move to a line of their
        // own.
        QTest::newRow("a function's replaced")
            << "area" << false << "Area of a circle.\n\nExample:\n    area(2) == 12"
            << QByteArray("    \"\"\"Old text.\"\"\"\n")
            << QByteArray("    \"\"\"Area of a circle.\n\n    Example:\n        area(2) == 12\n    \"\"\"\n");
        QTest::newRow("a class's, in its own quotes")
            << "Shape" << false << "Any shape."
            << QByteArray("    '''A shape.\n\n    Long text.\n    '''\n") << QByteArray("    '''Any shape.'''\n");
        // The backslash is doubled so that Python reads it back as one. Of the four quotes at the
        // end, the first, second and fourth are escaped, so no three in a row can close the
        // literal early; the quotes around shape stay as they are.
        QTest::newRow("a method's added, with quotes and a backslash")
            << "name" << false << "Says \"shape\"\\n, ends with \"\"\"\""
            << QByteArray("    def name(self):\n")
            << QByteArray("    def name(self):\n        \"\"\"Says \"shape\"\\\\n, ends with \\\"\\\"\"\\\"\"\"\"\n");
        // A docstring cannot be put before a body that shares the line with its def, so the body
        // moves to a line of its own.
        QTest::newRow("a one-line definition's added")
            << "one" << false << "One." << QByteArray("def one(): return 1\n")
            << QByteArray("def one():\n    \"\"\"One.\"\"\"\n    return 1\n");
        // A class body must not be empty, so pass takes the place of the docstring, and the
        // comment behind it stays.
        QTest::newRow("the only statement removed")
            << "Empty" << false << "" << QByteArray("class Empty:\n    \"\"\"Nothing.\"\"\"  # kept\n")
            << QByteArray("class Empty:\n    pass  # kept\n");
        QTest::newRow("the module's removed")
            << "m" << false << "" << QByteArray("\"\"\"Module doc.\"\"\"\n") << QByteArray();
        QTest::newRow("an editor save keeps it in the text")
            << "area" << true << "Old text." << QByteArray("    return 3 * r * r\n")
            << QByteArray("    return 3.14 * r * r\n");
        QTest::newRow("an editor save removes it")
            << "area" << true << "" << QByteArray("    \"\"\"Old text.\"\"\"\n") << QByteArray();
        // The common indentation of eight spaces is removed from the later lines, so the line
        // indented by ten keeps two. The r prefix keeps the backslash of "\editor" as written.
        QTest::newRow("an editor save changes it")
            << "Shape" << true << "Edited\n\nin the \\editor,\n  indented."
            << QByteArray("    '''A shape.\n\n    Long text.\n    '''\n")
            << QByteArray("    r'''Edited\n\n        in the \\editor,\n          indented.\n    '''\n");
    }
    void editedDocstringReachesTheFile() {
        QFETCH(QString, title);
        QFETCH(bool, in_editor);
        QFETCH(QString, docstring);
        QFETCH(QByteArray, changed_from);
        QFETCH(QByteArray, changed_to);
        const QByteArray source = "#!/usr/bin/env python3\n"
                                  "\"\"\"Module doc.\"\"\"\n"
                                  "import os\n\n\n"
                                  "def area(r):\n"
                                  "    \"\"\"Old text.\"\"\"\n"
                                  "    return 3 * r * r\n\n\n"
                                  "class Shape:\n"
                                  "    '''A shape.\n\n    Long text.\n    '''\n\n"
                                  "    def name(self):\n"
                                  "        return \"shape\"\n\n\n"
                                  "def one(): return 1\n\n\n"
                                  "class Empty:\n"
                                  "    \"\"\"Nothing.\"\"\"  # kept\n";
        // Without this check a mistyped changed_from would leave expected equal to source, and the
        // row would test nothing.
        QVERIFY(source.contains(changed_from));
        QByteArray expected = source;
        expected.replace(changed_from, changed_to);

        QTemporaryDir dir;
        write(dir.filePath("m.py"), source);
        const QString design = dir.filePath("d.oop");
        const Run imported = run(CLI, {"import", dir.filePath("m.py"), "-o", design});
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        {
            // The scene lives in this block alone; the design must be on disk before the command
            // line program reads it below.
            DesignScene scene;
            ProjectFile::ReadResult r = ProjectFile::read(design);
            QVERIFY(ProjectLoader::restore(r.data, scene).errors.isEmpty());
            scene.project_dict = r.data.shell;
            BaseItem* item = nullptr;
            for (BaseItem* candidate : scene.code_items())
                if (candidate->title == title)
                    item = candidate;
            QVERIFY(item);
            if (in_editor) {
                QVERIFY(item->code.contains(QString::fromUtf8(changed_from)));
                // Works on a copy, because replace() alters the string it is called on and the
                // item's code must change through the message alone.
                const QString saved = QString(item->code).replace(QString::fromUtf8(changed_from),
                                                                  QString::fromUtf8(changed_to));
                // Stands in for the editor window: the item's identifier and the complete new text
                // are what its save sends.
                get_bus().send("CodeEditorWindow", "returned-code", QVariantList{item->item_id(), saved});
            } else {
                InspectorDock dock;
                // Loading fills the fields from the item, so it has to come before the edit, which
                // it would otherwise overwrite.
                dock.load_item_data_to_dock(item->data_for_inspector_dock());
                dock.docstring_edit->setPlainText(docstring);
                dock.apply_all_changes();
            }
            QCOMPARE(item->docstring, docstring);
            QVERIFY(ProjectWriter::write(design, scene).isEmpty());
        }
        const QString merged = dir.filePath("src/m.py");
        // Takes the last node of the given name, or the tree itself when there is none, which is
        // how the title m reaches the module. repr() keeps a missing docstring, None, apart from
        // an empty one.
        const char* const docstring_of = R"PY(
import ast, sys
tree = ast.parse(open(sys.argv[1], encoding="utf-8").read())
nodes = [tree] + [n for n in ast.walk(tree) if getattr(n, "name", None) == sys.argv[2]]
sys.stdout.write(repr(ast.get_docstring(nodes[-1])))
)PY";
        // An empty argument becomes None, to match what ast reports once the docstring is removed.
        const Run wanted = run(PYTHON, {"-c", "import sys; sys.stdout.write(repr(sys.argv[1] or None))", docstring});
        // Both modes write the same file from the same design. The bytes are compared only without
        // docstrings, but in either mode Python must read the wanted docstring and a sync must
        // find nothing to take.
        for (const bool doc : {false, true}) {
            const Run merge = run(CLI, doc ? QStringList{"merge", design} : QStringList{"merge", design, "--no-docstrings"});
            QVERIFY2(merge.status == 0, qPrintable(merge.out + merge.err));
            if (!doc)
                QCOMPARE(QString::fromUtf8(read(merged)), QString::fromUtf8(expected));
            const Run read_back = run(PYTHON, {"-c", docstring_of, merged, title});
            QVERIFY2(read_back.status == 0, qPrintable(read_back.err));
            QCOMPARE(read_back.out, wanted.out);
            QVERIFY(run(CLI, {"sync", design, "--dry-run"}).out.contains("The design matches the files."));
        }
    }

    // An editor save reads named characters ("\N{BULLET}") as the interpreter does, whose own
    // table of names is the reference; a name it does not know leaves the field as it was,
    // and the status bar says so.
    void editorSaveReadsNamedCharactersAsPythonDoes_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("names in any case, with other escapes")
            << "def f():\n    \"\"\"\\N{BULLET} one\n    \\N{bullet}\\x41 \\N{Greek Small Letter Alpha}\"\"\"\n";
        QTest::newRow("aliases and algorithmic names")
            << "def f():\n    '\\N{LF}\\N{ZWJ}\\N{CJK UNIFIED IDEOGRAPH-4E00}\\N{HANGUL SYLLABLE GA}'\n";
        // Only the first literal is decoded. The raw one keeps its backslash and braces, so the
        // docstring is an em dash followed by the literal text \N{EM DASH}.
        QTest::newRow("joined literals, one raw") << "def f():\n    \"\\N{EM DASH}\" r'\\N{EM DASH}'\n";
        QTest::newRow("a name Python does not know") << "def f():\n    \"\"\"\\N{NO SUCH NAME} x\"\"\"\n";
        QTest::newRow("a name in the wrong case for its range")
            << "def f():\n    \"\"\"\\N{cjk unified ideograph-4e00}\"\"\"\n";
    }
    void editorSaveReadsNamedCharactersAsPythonDoes() {
        QFETCH(QString, code);
        // Uses the interpreter the service itself picks, not PYTHON, because the table of
        // character names differs between Python versions.
        const QString python = PythonService::interpreter();
        QVERIFY(!python.isEmpty());
        // Status 3 is kept for code Python refuses to parse, which includes an unknown character
        // name. An uncaught exception ends with status 1 and so fails the check after the run.
        const char* const docstring_of = R"PY(
import ast, sys
try:
    sys.stdout.write(ast.get_docstring(ast.parse(sys.argv[1]).body[0], clean=True))
except SyntaxError:
    sys.exit(3)
)PY";
        const Run reference = run(python, {"-c", docstring_of, code});
        QVERIFY2(reference.status == 0 || reference.status == 3, qPrintable(reference.err));

        // Declared before the scene, whose callback holds a reference to it, so that it is
        // destroyed after the scene.
        QStringList status;
        DesignScene scene{[&](const QString& s) { status << s; }, nlohmann::ordered_json(), QString()};
        // Builds a module with one function by hand, without an import. Both items carry the
        // module's identifier in module_id, and f is created with the module as its parent as well
        // as registered through add_child.
        auto* module = new BaseItem("Module", nullptr, "m");
        module->set_item_id(scene.new_unique_id());
        module->module_id = module->item_id();
        module->layout = "source";
        scene.addItem(module);
        auto* f = new BaseItem("Function", module, "f");
        f->set_item_id(scene.new_unique_id());
        f->module_id = module->item_id();
        module->add_child(f);
        f->code = "def f():\n    \"\"\"Before.\"\"\"\n";
        f->docstring = "Before.";
        get_bus().send("CodeEditorWindow", "returned-code", QVariantList{f->item_id(), code});
        // The text is taken in both cases; an unknown name holds back the docstring field alone.
        QCOMPARE(f->code, code);
        if (reference.status == 0) {
            QCOMPARE(f->docstring, reference.out);
            QVERIFY(status.filter("Docstring field").isEmpty());
        } else {
            QCOMPARE(f->docstring, QString("Before."));
            // Exactly one message must match, so neither silence nor a repeated report passes.
            QVERIFY2(status.filter("Docstring field of f unchanged: Python knows no \\N{").size() == 1,
                     qPrintable(status.join('\n')));
        }
    }

    // The docstring read from an imported item's text, which an editor save puts in the
    // field, is the one Python's own `ast` found in real code.
    void docstringInTheTextIsTheOneAstReads() {
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        QStringList files;
        for (const char* m : {"argparse", "inspect", "textwrap", "typing", "codecs", "pydoc"})
            files << STDLIB + "/" + m + ".py";
        const Run imported = run(CLI, QStringList{"import"} + files + QStringList{"-o", design});
        QVERIFY2(imported.status == 0, qPrintable(imported.err));
        const ProjectFile::ReadResult r = ProjectFile::read(design);
        int with_docstring = 0;
        for (const ItemRecord& item : r.data.items) {
            if (item.item_type == "Entry Point")
                continue;
            // The flag says whether the text is a whole module or a single definition, since the
            // docstring stands at the top of the one and inside the body of the other. A result
            // that tests false means the text could not be read, which differs from an empty
            // docstring.
            const auto read_back = ItemDocstring::read(item.code, ItemKinds::is_root(item.item_type));
            QVERIFY2(read_back, qPrintable(item.title));
            QCOMPARE(*read_back, item.docstring);
            // Adds 1 for each item with a docstring, so the final check can tell that the
            // comparisons were not all between empty strings.
            with_docstring += !item.docstring.isEmpty();
        }
        QVERIFY(with_docstring > 300); // the set holds docstrings of every form
    }

    // The files a merge of the imported modules would replace are named, and nothing is
    // imported without --replace; a file that holds the very bytes imported is no loss.
    void importNamesTheFilesAMergeWouldReplace() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("src/shop")); // a scaffolded project's package
        const QString scaffold = dir.filePath("src/shop/__init__.py");
        write(scaffold, "__version__ = \"0.1.0\"\n");
        QVERIFY(QDir(dir.path()).mkpath("other"));
        write(dir.filePath("other/__init__.py"), "X = 1\n");
        write(dir.filePath("other/same.py"), "Y = 2\n");
        write(dir.filePath("src/shop/same.py"), "Y = 2\n");
        const QString design = dir.filePath("shop.oop");
        // The first file differs from the one in src/shop, while the second holds the same bytes
        // as its counterpart there, so just the first may be named in the refusal.
        const QStringList sources{dir.filePath("other/__init__.py"), dir.filePath("other/same.py")};
        const Run refused = run(CLI, QStringList{"import"} + sources + QStringList{"-o", design});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains("would replace these files of the source folder:\n    " + scaffold + "\n"),
                 qPrintable(refused.err));
        QVERIFY(!refused.err.contains("same.py"));
        // The refusal comes before anything is written, so not even an empty design is left
        // behind.
        QVERIFY(!QFileInfo::exists(design));
        const Run replaced = run(CLI, QStringList{"import"} + sources + QStringList{"-o", design, "--replace"});
        QVERIFY2(replaced.status == 0, qPrintable(replaced.err));
        QCOMPARE(read(scaffold), QByteArray("__version__ = \"0.1.0\"\n")); // until the merge
    }

    // A merged file edited by hand (a method's body changed, a method added, a class
    // removed) gives exactly those three changes; after them a merge writes the edited
    // bytes again, apart from the identifier comments, and keeps no backup.
    void syncTakesHandEditsBack_data() {
        QTest::addColumn<bool>("doc");
        QTest::newRow("merged with docstrings") << true;
        QTest::newRow("merged without docstrings") << false;
    }
    void syncTakesHandEditsBack() {
        QFETCH(bool, doc);
        QTemporaryDir dir;
        const QString design = dir.filePath("d.oop");
        QVERIFY(run(CLI, {"import", PACKAGE + "/shapes/figures.py", "-o", design}).status == 0);
        const QStringList merge_args =
            doc ? QStringList{"merge", design} : QStringList{"merge", design, "--no-docstrings"};
        QVERIFY(run(CLI, merge_args).status == 0);
        const QString file = dir.filePath("src/figures.py");
        QString text = QString::fromUtf8(read(file));
        // The three edits are made on the merged text, as a user would make them: here a new
        // expression in an existing body, next a method inserted below perimeter, and last a class
        // cut out.
        text.replace("return math.pi * self.radius ** 2", "return math.pi * self.radius * self.radius");
        const QString perimeter =
            "        return sum(geometry.distance(a, b) for a, b in pairs(self.points))";
        QVERIFY(text.contains(perimeter));
        text.replace(perimeter, perimeter + "\n\n    def corners(self):\n        return len(self.points)");
        // a definition's lines begin after the blank lines above it (and the merge's comments)
        const auto above = [&text](const char* line) { return text.lastIndexOf("\n\n", text.indexOf(line)); };
        const qsizetype from = above("class ShapeError"), to = above("class Figure");
        QVERIFY(from > 0 && to > from);
        text.remove(from, to - from);
        write(file, text.toUtf8());

        const Run dry = run(CLI, {"sync", design, "--dry-run"});
        QCOMPARE(dry.status, 0);
        // Keeps the lines that begin with a visible character, which are the summaries; the lines
        // of the differences are indented and drop out.
        const QStringList summaries = dry.out.split('\n').filter(QRegularExpression("^\\S"));
        QCOMPARE(summaries, (QStringList{"taken: changed Method Circle.area in figures",
                                         "taken: added Method Polygon.corners in figures",
                                         "taken: removed Exception ShapeError in figures"}));
        QVERIFY(dry.out.contains("+        return math.pi * self.radius * self.radius"));
        QCOMPARE(read(file), text.toUtf8()); // a dry run changes nothing
        const Run applied = run(CLI, {"sync", design});
        QVERIFY2(applied.status == 0 && applied.out.contains("Applied 3 change(s)"),
                 qPrintable(applied.out + applied.err));
        // Applying must bring the design level with the file, so a second look finds nothing more
        // to take.
        QVERIFY(run(CLI, {"sync", design, "--dry-run"}).out.contains("The design matches the files."));

        QVERIFY(run(CLI, merge_args).status == 0);
        // the merge's comments carry the items' identifiers: an added item's is new
        const QRegularExpression ids("\n *# \\|\\| Item (ID|Author) [^\n]*");
        QString again = QString::fromUtf8(read(file));
        QCOMPARE(again.remove(ids), QString(text).remove(ids));
        QCOMPARE(QDir(dir.filePath("src")).entryList({"*.bak"}, QDir::Files), QStringList());
    }
};

// The scene and the inspector need a running application object, which this macro creates before
// the tests start. The include after it is needed because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(SourceImportTest)
#include "tst_source_import.moc"
