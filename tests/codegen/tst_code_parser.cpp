/*
 * Feeds short Python snippets to CodeParser's static functions and compares what comes back with
 * expected text, line numbers and lists. Each table-driven test is a pair of slots: the one ending
 * in _data fills named columns, and Qt Test then runs its partner once per row, which fetches the
 * columns by the same names. The rows share no state, so they can be added or moved freely. The
 * first groups pin the signature scan, and the later ones cover names, parameters, bodies,
 * docstrings and re-indentation. The last group only asks that extreme input is survived.
 */
#include "codegen/CodeParser.h"

#include <QTest>

namespace {
// Keeps "absent" and "empty" apart: a missing optional becomes an invalid QVariant, while an
// optional holding "" becomes a valid one. The tables rely on this, for instance to tell "def
// run():" (parameters "") from "class Point:" (no parameters).
QVariant opt(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant();
}
} // namespace

class TestCodeParser : public QObject {
    Q_OBJECT
private slots:
    void mainLineScanFindsSignatureAndDecorators_data();
    void mainLineScanFindsSignatureAndDecorators();
    void oneLineDefinitionsAreMarked_data();
    void oneLineDefinitionsAreMarked();
    void nameAndParametersFollowThePatternTables_data();
    void nameAndParametersFollowThePatternTables();
    void bodyLeavesOutSignatureDecoratorsAndEmptyBodies_data();
    void bodyLeavesOutSignatureDecoratorsAndEmptyBodies();
    void docstringIsSplitOffAfterTheFirstSignatureLine_data();
    void docstringIsSplitOffAfterTheFirstSignatureLine();
    void normalisationPutsTheSignatureInColumnZero_data();
    void normalisationPutsTheSignatureInColumnZero();
    void normalisationIsStableOnItsOwnResult();
    void hostileTextNeverFails_data();
    void hostileTextNeverFails();
};

// Line numbers here count from 0, and start and end both refer to the signature, not to its
// decorators. Without a signature both are -1 and main_line is an invalid QVariant.
void TestCodeParser::mainLineScanFindsSignatureAndDecorators_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariant>("main_line");
    QTest::addColumn<QStringList>("decorators");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    QTest::newRow("decorated property")
        << "@property\ndef area(self) -> float:\n    return self.w * self.h"
        << QVariant("def area(self) -> float:") << QStringList{"@property"} << 1 << 1;
    // The scan keeps the four leading blanks, while get_signature_only returns the trimmed form;
    // the test body checks both against this one column.
    QTest::newRow("signature kept as written, not trimmed")
        << "    def f(self):\n        pass" << QVariant("    def f(self):") << QStringList{} << 0 << 0;
    QTest::newRow("signature over three lines")
        << "def f(a,\n      b,\n      c):\n    return a" << QVariant("def f(a,\n      b,\n      c):")
        << QStringList{} << 0 << 2;
    // The blank line is dropped from the text but still counted: two lines are collected, yet end
    // is 2. So end - start + 1 can be more than the number of lines in main_line.
    QTest::newRow("blank lines inside a long signature are not collected")
        << "def f(a,\n\n   b):\n  x" << QVariant("def f(a,\n   b):") << QStringList{} << 0 << 2;
    QTest::newRow("a comment after the colon ends the signature")
        << "def f(x):  # note\n    if x:\n        return 1" << QVariant("def f(x):  # note") << QStringList{}
        << 0 << 0;
    QTest::newRow("colons in brackets, strings and comments end nothing")
        << "def f(a: int = {1: 2},  # c:\n      b=lambda x: x, s='a:b') -> 'X:Y':\n    pass"
        << QVariant("def f(a: int = {1: 2},  # c:\n      b=lambda x: x, s='a:b') -> 'X:Y':") << QStringList{}
        << 0 << 1;
    QTest::newRow("one-line class") << "class AppError(Exception): pass"
                                    << QVariant("class AppError(Exception): pass") << QStringList{} << 0 << 0;
    QTest::newRow("one-line body going on over the next lines")
        << "def f(c): return c or \\\n    (c + 1)\nx = [f(1),\n     2]"
        << QVariant("def f(c): return c or \\\n    (c + 1)") << QStringList{} << 0 << 1;
    QTest::newRow("one-line body with open brackets")
        << "def f(): return [1,\n    2]" << QVariant("def f(): return [1,\n    2]") << QStringList{} << 0
        << 1;
    QTest::newRow("decorator over several lines")
        << "@pytest.mark.parametrize(\n    \"a,b\",\n    [(1, 2)],\n)\ndef test_x(a, b):\n    assert a"
        << QVariant("def test_x(a, b):")
        << QStringList{"@pytest.mark.parametrize(\n    \"a,b\",\n    [(1, 2)],\n)"} << 4 << 4;
    QTest::newRow("brackets in a decorator's string")
        << "@app.route(\"/a(b\",\n           methods=[\"GET\"])\ndef index():\n    return 1"
        << QVariant("def index():") << QStringList{"@app.route(\"/a(b\",\n           methods=[\"GET\"])"} << 2
        << 2;
    // A definition line ends an open decorator even though its bracket was never closed; otherwise
    // the signature would be swallowed as decorator text.
    QTest::newRow("an unclosed decorator stops at the definition")
        << "@app.route(\ndef index():\n    return 1" << QVariant("def index():") << QStringList{"@app.route("}
        << 1 << 1;
    QTest::newRow("a lone colon ends the signature")
        << "class A(B\n)\n:\n  x = 1" << QVariant("class A(B\n)\n:") << QStringList{} << 0 << 2;
    QTest::newRow("text ends before the colon") << "def f(a,\n  b\n\n"
                                                << QVariant("def f(a,\n  b") << QStringList{} << 0 << 3;
    // The scan tests for the bare prefix "def" with no blank after it, so "default" passes.
    // Callers that need a real keyword have to check further.
    QTest::newRow("prefix test: an assignment to default qualifies")
        << "import os\ndefault = 3" << QVariant("default = 3") << QStringList{} << 1 << 1;
    // Other lines between decorators do not reset the list, and each entry is trimmed: "  @b(1)  "
    // arrives as "@b(1)".
    QTest::newRow("decorators collected across other lines")
        << "@a\n# comment\n  @b(1)  \nasync def g():\n    pass" << QVariant("async def g():")
        << QStringList{"@a", "@b(1)"} << 3 << 3;
    // Decorators are reported even when no signature follows them, so a filled list does not prove
    // that a definition was found.
    QTest::newRow("no signature") << "@orphan\nx = 1\n" << QVariant() << QStringList{"@orphan"} << -1 << -1;
    QTest::newRow("empty text") << "" << QVariant() << QStringList{} << -1 << -1;
}

// Checks the scan result and then the two narrower functions on the same input, so that they
// cannot drift away from the scan they should agree with.
void TestCodeParser::mainLineScanFindsSignatureAndDecorators() {
    QFETCH(QString, code);
    QFETCH(QVariant, main_line);
    QFETCH(QStringList, decorators);
    QFETCH(int, start);
    QFETCH(int, end);
    const MainLine ml = CodeParser::_find_main_line(code);
    QCOMPARE(opt(ml.main_line), main_line);
    QCOMPARE(ml.decorators, decorators);
    QCOMPARE(ml.start, start);
    QCOMPARE(ml.end, end);
    QCOMPARE(CodeParser::get_decorators_only(code, "Method"), decorators);
    // Only the outer blanks are trimmed; the inner lines of a long signature keep their
    // indentation. An absent signature must stay absent and not turn into an empty string.
    QCOMPARE(opt(CodeParser::get_signature_only(code)),
             main_line.isValid() ? QVariant(main_line.toString().trimmed()) : QVariant());
}

// inline_body tells whether a statement follows the closing colon on the same line. A comment
// there does not count, but a docstring does.
void TestCodeParser::oneLineDefinitionsAreMarked_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("inline_body");
    QTest::newRow("class with pass") << "class AppError(Exception): pass" << true;
    QTest::newRow("method returning") << "def f(self): return 1  # one" << true;
    QTest::newRow("docstring on the signature line") << "def f(): '''Doc.'''" << true;
    // The flag looks at the line that closes the signature, here the second one, not at the line
    // that starts with def.
    QTest::newRow("statement after a header over two lines") << "def f(a,\n      b): return a" << true;
    QTest::newRow("comment after the colon") << "def area(self):  # lazily\n    return 1" << false;
    QTest::newRow("plain header") << "class A(B):\n    x = 1" << false;
    // The line begins with "def" and has text after a colon, which is why the flag needs a test
    // for the whole keyword besides the prefix test.
    QTest::newRow("a prefix that is no keyword") << "definition: int = 3" << false;
}

void TestCodeParser::oneLineDefinitionsAreMarked() {
    QFETCH(QString, code);
    QFETCH(bool, inline_body);
    QCOMPARE(CodeParser::_find_main_line(code).inline_body, inline_body);
}

// The kind selects the pattern to try first; when it finds nothing, a table of fallback patterns
// is tried in order. An invalid QVariant means no match, an empty string means a match with
// nothing between the parentheses.
void TestCodeParser::nameAndParametersFollowThePatternTables_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QVariant>("parameters");

    QTest::newRow("property") << "@property\ndef area(self) -> float:\n    return 1"
                              << "Property" << QVariant("area") << QVariant("self");
    // The class line has no parentheses, so the parameters come from __init__ and include self.
    // For a class the result may therefore be either base names or initialiser parameters.
    QTest::newRow("class without parentheses falls back to the initialiser")
        << "class Shape:\n    def __init__(self, w, h):\n        pass"
        << "Class" << QVariant("Shape") << QVariant("self, w, h");
    QTest::newRow("class with two bases") << "class Square(Shape, Mixin):\n    pass"
                                          << "Class" << QVariant("Square") << QVariant("Shape, Mixin");
    QTest::newRow("empty parentheses give empty text") << "def run():\n    go()"
                                                       << "Function" << QVariant("run") << QVariant("");
    QTest::newRow("module: the function wins over an earlier class")
        << "import os\nclass A:\n    x = 1\ndef helper(a):\n    pass"
        << "Module" << QVariant("helper") << QVariant("a");
    // Without a word boundary, the "class" that ends "@dataclass", the line break and the next
    // word would match as a class named "class". The same trap is set with "@undef" for def.
    QTest::newRow("a decorator ending in the keyword is not the keyword")
        << "@dataclass\nclass Point:\n    x: int = 0"
        << "Dataclass" << QVariant("Point") << QVariant();
    QTest::newRow("a word ending in def is no def") << "@undef\ndef real(a):\n    pass"
                                                    << "Function" << QVariant("real") << QVariant("a");
    QTest::newRow("async function") << "async def fetch(url, *, timeout=3):\n    ..."
                                    << "Async Function" << QVariant("fetch") << QVariant("url, *, timeout=3");
    // The parameter text stops at the first closing parenthesis, so nested calls are not balanced:
    // "a=g(1), b=2" yields "a=g(1", and b is lost.
    QTest::newRow("a default with parentheses cuts the text short")
        << "def f(a=g(1), b=2):\n    pass"
        << "Function" << QVariant("f") << QVariant("a=g(1");
    QTest::newRow("parameters spanning lines") << "def f(a,\n      b):\n    pass"
                                               << "Method" << QVariant("f") << QVariant("a,\n      b");
    QTest::newRow("unicode identifiers") << "def grüße(wert):\n    pass"
                                         << "Function" << QVariant("grüße") << QVariant("wert");
    QTest::newRow("kind pattern fails, table fallback finds a def")
        << "def f(x):\n    pass"
        << "Class" << QVariant("f") << QVariant("x");
    // The patterns search the whole text and know nothing of comments, so a def inside a comment
    // is found when nothing else matches before it.
    QTest::newRow("search is not anchored") << "x = 1  # def later(y)"
                                            << "" << QVariant("later") << QVariant("y");
    // The class stands first in the text, but the def wins: the fallback goes by table order, not
    // by position.
    QTest::newRow("unknown kind uses the table order") << "class K(B): pass\ndef m(q): pass"
                                                       << "Entry Point" << QVariant("m") << QVariant("q");
    QTest::newRow("nothing matches") << "x = 1"
                                     << "Function" << QVariant() << QVariant();
    // A name needs no closing parenthesis, but parameters do. The two calls are independent, so a
    // name can come without parameters.
    QTest::newRow("opening parenthesis without a closing one") << "def f(a, b"
                                                               << "Function" << QVariant("f") << QVariant();
}

void TestCodeParser::nameAndParametersFollowThePatternTables() {
    QFETCH(QString, code);
    QFETCH(QString, kind);
    QFETCH(QVariant, name);
    QFETCH(QVariant, parameters);
    QCOMPARE(opt(CodeParser::extract_name(code, kind)), name);
    QCOMPARE(opt(CodeParser::extract_parameters(code, kind)), parameters);
}

// The body is a list of lines with their indentation. An empty list stands for no signature, a
// one-line definition, or a body of nothing but pass and comments.
void TestCodeParser::bodyLeavesOutSignatureDecoratorsAndEmptyBodies_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("body");

    QTest::newRow("one body line as written")
        << "@property\ndef area(self) -> float:\n    return self.w" << QStringList{"    return self.w"};
    QTest::newRow("after a three-line signature")
        << "def f(a,\n      b,\n      c):\n    return a" << QStringList{"    return a"};
    QTest::newRow("only pass") << "def f():\n    pass" << QStringList{};
    QTest::newRow("only comments") << "def f():\n    # one\n    # two" << QStringList{};
    QTest::newRow("pass followed by a comment") << "def f():\n    pass\n    # later" << QStringList{};
    QTest::newRow("pass with a trailing comment") << "def f():\n    pass  # todo" << QStringList{};
    // Decorators are left out by their position, not by their text. Removing every line equal to
    // "@cache" would also strip the one that belongs to inner().
    QTest::newRow("a repeated decorator text stays in the body")
        << "@cache\ndef outer():\n    @cache\n    def inner():\n        return 1\n    return inner"
        << QStringList{"    @cache", "    def inner():", "        return 1", "    return inner"};
    // The body is what remains of the whole text, not just what follows the signature, so a
    // comment above the decorator becomes the first body line.
    QTest::newRow("lines above the signature come first")
        << "# note\n@deco\ndef f():\n    return 1" << QStringList{"# note", "    return 1"};
    QTest::newRow("blank head and tail removed, inner blanks and comments kept")
        << "def f():\n\n    a = 1\n\n    # c\n    return a\n\n"
        << QStringList{"    a = 1", "", "    # c", "    return a"};
    QTest::newRow("no signature") << "import os\nx = 1" << QStringList{};
    QTest::newRow("continuation lines of a decorator stay out of the body")
        << "@app.route(\n    \"/\",\n    methods=[\"GET\"],\n)\ndef index():\n    return 1"
        << QStringList{"    return 1"};
    QTest::newRow("one-line definition has no body") << "def f(self): return 1" << QStringList{};
    QTest::newRow("the line after a commented signature is body")
        << "def area(self):  # lazily\n    return self._a" << QStringList{"    return self._a"};
}

void TestCodeParser::bodyLeavesOutSignatureDecoratorsAndEmptyBodies() {
    QFETCH(QString, code);
    QFETCH(QStringList, body);
    QCOMPARE(CodeParser::extract_body(code, "Method"), body);
}

// The result is a pair: the docstring with its lines trimmed, and the code without it. No
// docstring and an empty one both give "", so only the second value tells them apart.
void TestCodeParser::docstringIsSplitOffAfterTheFirstSignatureLine_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("docstring");
    QTest::addColumn<QString>("rest");

    // Indentation and the blank line inside the docstring are both lost: three lines of text
    // become "First line.\nSecond line.".
    QTest::newRow("multi-line with a blank line")
        << "def f():\n    \"\"\"First line.\n\n        Second line.\n    \"\"\"\n    return 1"
        << "First line.\nSecond line."
        << "def f():\n    return 1";
    // The whole closing line is taken out, so "trailing" after the quotes ends up in neither
    // value.
    QTest::newRow("text on the opening and closing lines")
        << "class A:\n    '''Opening\n    closing''' trailing\n    x = 1"
        << "Opening\nclosing"
        << "class A:\n    x = 1";
    QTest::newRow("one-line form") << "def f():\n\n    '''Short.'''\n    pass"
                                   << "Short."
                                   << "def f():\n\n    pass";
    QTest::newRow("two triple quotes are an empty docstring") << "def f():\n    \"\"\"\"\"\"\n    pass"
                                                              << ""
                                                              << "def f():\n    pass";
    QTest::newRow("a statement first: unchanged") << "def f():\n    x = 1\n    \"\"\"no\"\"\""
                                                  << ""
                                                  << "def f():\n    x = 1\n    \"\"\"no\"\"\"";
    // The search begins right below the first signature line. Here it meets "b):" as the first
    // text, takes it for a statement and returns the code unchanged.
    QTest::newRow("signature over lines: no docstring found") << "def f(a,\n      b):\n    \"\"\"Doc.\"\"\""
                                                              << ""
                                                              << "def f(a,\n      b):\n    \"\"\"Doc.\"\"\"";
    // Without closing quotes the docstring runs to the end of the text, so the statement "x = 1"
    // moves into it and only the signature is left.
    QTest::newRow("unterminated: every remaining line belongs to it")
        << "def f():\n    \"\"\"Never\n    closed\n    x = 1"
        << "Never\nclosed\nx = 1"
        << "def f():";
    QTest::newRow("quote kinds do not mix") << "def f():\n    '''a \"\"\" b\n    '''\n    pass"
                                            << "a \"\"\" b"
                                            << "def f():\n    pass";
    // This search wants a blank after def, unlike the signature scan, which accepts any word
    // starting with "def".
    QTest::newRow("def needs a blank after it") << "define = 1\n\"\"\"x\"\"\""
                                                << ""
                                                << "define = 1\n\"\"\"x\"\"\"";
    QTest::newRow("signature at the end of the text") << "x = 1\ndef f():\n"
                                                      << ""
                                                      << "x = 1\ndef f():\n";
    QTest::newRow("empty code") << ""
                                << ""
                                << "";
}

void TestCodeParser::docstringIsSplitOffAfterTheFirstSignatureLine() {
    QFETCH(QString, code);
    QFETCH(QString, docstring);
    QFETCH(QString, rest);
    const auto [doc, without] = CodeParser::extract_docstring(code);
    QCOMPARE(doc, docstring);
    QCOMPARE(without, rest);
}

// Normalising removes the signature's own indentation from the lines that have at least that much,
// and moves loose lines from between the decorators and the signature to below it.
void TestCodeParser::normalisationPutsTheSignatureInColumnZero_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("normalised");

    QTest::newRow("indented decorated method")
        << "    @staticmethod\n    def make(x):\n        return x\n\n        # done"
        << "@staticmethod\ndef make(x):\n    return x\n\n    # done";
    // With no decorator above it, the signature has to become the first line. The comment goes
    // below it unchanged, and the blank line is dropped.
    QTest::newRow("comment above an undecorated function moves below the signature")
        << "# helper\n\ndef f():\n    return 1"
        << "def f():\n# helper\n    return 1";
    QTest::newRow("comment above a decorator stays above it")
        << "# helper\n\n@deco\n\n  def f():\n      return 1"
        << "# helper\n\n@deco\ndef f():\n    return 1";
    QTest::newRow("lines between decorators move below the signature") << "@a\n# why\n@b\ndef f():\n  pass"
                                                                       << "@a\n@b\ndef f():\n# why\n  pass";
    // The signature is indented by 8. The parameter line goes from 14 blanks to 6 and "y" from 12
    // to 4, but "x" has only 4 and is left alone rather than cut in part.
    QTest::newRow("shallower lines below stay as written")
        << "        def f(a,\n              b):\n    x\n            y"
        << "def f(a,\n      b):\n    x\n    y";
    // Only blanks are counted as indentation. The signature has 2, so the line starting with a tab
    // stays whole while "y" goes from 4 blanks to 2.
    QTest::newRow("a tab is no indentation") << "  def f():\n\tx\n    y"
                                             << "def f():\n\tx\n  y";
    QTest::newRow("a decorator over several lines stays above the signature")
        << "    @app.route(\n        \"/\",\n    )\n    def index(self):\n        return 1"
        << "@app.route(\n    \"/\",\n)\ndef index(self):\n    return 1";
    QTest::newRow("no signature: unchanged") << "  @deco\n  x = 1"
                                             << "  @deco\n  x = 1";
    QTest::newRow("empty") << ""
                           << "";
}

void TestCodeParser::normalisationPutsTheSignatureInColumnZero() {
    QFETCH(QString, code);
    QFETCH(QString, normalised);
    QCOMPARE(CodeParser::normalize_signature(code), normalised);
}

// Normalising twice must change nothing more. The comment above the decorator is the delicate
// part: a second pass must not move it below the signature.
void TestCodeParser::normalisationIsStableOnItsOwnResult() {
    const QString once = CodeParser::normalize_signature("# c\n@deco\n    def f():\n        return 1");
    QCOMPARE(once, QString("# c\n@deco\ndef f():\n    return 1"));
    QCOMPARE(CodeParser::normalize_signature(once), once);
}

// Inputs meant to break assumptions about encoding, size or closed quotes. A pattern that hits its
// limits must show up as "nothing found", not as a crash or a hang.
void TestCodeParser::hostileTextNeverFails_data() {
    QTest::addColumn<QString>("code");
    QString binary;
    // Covers each code unit from 0 to 0x7FF, which includes NUL, the control characters and both
    // kinds of line break.
    for (int c = 0; c < 0x800; ++c)
        binary += QChar(char16_t(c));
    binary += QChar(char16_t(0xD800)); // lone surrogate
    // The surrogate sits where an identifier would begin. The hex escape ends before the "x",
    // which is no hex digit.
    binary += QStringLiteral("def \xD800x(");
    QTest::newRow("binary-like") << binary;
    // 200000 heads of 6 characters make 1.2 million characters with no ")". A pattern that ran to
    // the end from each head would need quadratic time.
    QTest::newRow("one huge line of heads without a closing parenthesis")
        << QString("def a(").repeated(200000);
    QTest::newRow("huge identifier") << "def " + QString("a").repeated(1000000);
    QTest::newRow("unterminated strings") << QString("def f():\n    \"\"\"\n    '''\n    \"");
    QTest::newRow("only line breaks") << QString("\n").repeated(1000);
    QTest::newRow("carriage returns") << QString("def f():\r\n    '''d'''\r\n    return 1\r\n");
}

// The return values are ignored on purpose: the calls only have to come back. The one thing
// checked is the length after normalising.
void TestCodeParser::hostileTextNeverFails() {
    QFETCH(QString, code);
    CodeParser::_find_main_line(code);
    CodeParser::get_signature_only(code, "Function");
    CodeParser::extract_name(code, "Class");
    CodeParser::extract_parameters(code, "Function");
    CodeParser::extract_parameters(code, "Class");
    CodeParser::extract_body(code);
    CodeParser::extract_docstring(code);
    const QString n = CodeParser::normalize_signature(code);
    // Normalising may cut indentation, drop blank lines and reorder, but it must not add
    // characters.
    QVERIFY(n.size() <= code.size());
}

// No window is needed, so the tests run on a core application without a display.
QTEST_GUILESS_MAIN(TestCodeParser)
#include "tst_code_parser.moc"
