/*
 * Checks the Python highlighting at two levels: the engine on plain strings, and the formats a
 * real document shows after loading, typing, deleting and undo. The tests on documents look up one
 * character and compare its format, written as a short string, with a literal. The engine tests
 * mostly compare two ways to the same answer: the word scan against the stored patterns, and
 * triple-quote ranges updated per edit against a fresh scan.
 */
#include "EditorTestKit.h"

#include "editor/CodeHighlighter.h"
#include "editor/HighlightEngine.h"

#include <QRandomGenerator>
#include <QTextLayout>

using namespace editor_kit;

namespace {
// The format Qt shows at one character of one line ("" colour: no rule coloured it).
QTextCharFormat format_at(QTextDocument* doc, int line, int column) {
    // The line must exist: an unknown number gives an invalid block, which has no layout to ask.
    // The layout is read because a syntax highlighter keeps its formats there and not in the
    // document's own character formats.
    const QTextBlock block = doc->findBlockByNumber(line);
    QTextCharFormat found;
    // Ranges are half open: start 4 with length 2 covers columns 4 and 5.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (column >= r.start && column < r.start + r.length)
            found = r.format; // later ranges win, as when Qt draws them
    return found;
}

// The property is tested first because an unset foreground still returns a brush, whose colour is
// black and would read as a real "#000000". Upper case matches the tables, since name() gives
// lower-case digits.
QString colour_of(const QTextCharFormat& f) {
    return f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name(QColor::HexRgb).toUpper()
                                                       : QString();
}

// "colour/weight/size", weight and size left out when the format does not set them.
QString describe(const QTextCharFormat& f) {
    // The parts come in a fixed order because the tests compare the whole string: a heading
    // comment gives "#90A4AE/w700/18pt", and a character without any format gives "".
    QString d = colour_of(f);
    if (f.hasProperty(QTextFormat::FontWeight))
        d += "/w" + QString::number(f.fontWeight());
    if (f.hasProperty(QTextFormat::FontPointSize))
        d += "/" + QString::number(f.fontPointSize()) + "pt";
    return d;
}

// Counts hits from 0, and each search starts one past the last hit. For the second "datetime" in
// "d = datetime.datetime.now()" it finds 4, searches on from 5 and returns 13. A line past the end
// reads as empty, so the result is -1.
int column_of(const QString& text, int line, const QString& needle, int nth = 0) {
    const QString l = text.split('\n').value(line);
    int at = -1;
    for (int i = 0; i <= nth; ++i)
        at = int(l.indexOf(needle, at + 1));
    return at;
}
} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills the table, then the slot without that
// ending runs once per row. Renaming one of them alone breaks the pair.
class TestCodeHighlighter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolate_settings(); }
    void linesShowTheirRuleFormats_data();
    void linesShowTheirRuleFormats();
    void wordScanAgreesWithTheWordPatterns_data();
    void wordScanAgreesWithTheWordPatterns();
    void tripleQuoteRanges_data();
    void tripleQuoteRanges();
    void closingATripleQuoteColoursTheLinesBetween();
    void rangesFollowEveryEdit_data();
    void rangesFollowEveryEdit();
    void updatedScanEqualsFreshScan_data();
    void updatedScanEqualsFreshScan();
    void everyLineEndsWithStateZero();
};

void TestCodeHighlighter::linesShowTheirRuleFormats_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("at"); // the character is the first of this text in the line
    QTest::addColumn<int>("nth");    // which occurrence of `at`
    QTest::addColumn<QString>("format");

    // Qt's bold and demi-bold weights. A row has to append them where the rule sets a weight, as
    // describe() would otherwise return a longer string than expected.
    const QString bold = "/w700", demi = "/w600";
    QTest::newRow("keyword") << "return x" << 0 << "return" << 0 << "#64B5F6" + bold;
    // The winning format replaces the other one whole instead of merging with it: no "/w600" from
    // the data type is left in the expected string.
    QTest::newRow("data type and built-in: built-in wins") << "x = int(y)" << 0 << "int" << 0 << "#FFD54F";
    QTest::newRow("pure data type") << "s: frozenset" << 0 << "frozenset" << 0 << "#81C784" + demi;
    QTest::newRow("exception") << "raise ValueError" << 0 << "ValueError" << 0 << "#E57373" + bold;
    QTest::newRow("structure word") << "def f(self):" << 0 << "self" << 0 << "#FFF176" + bold;
    QTest::newRow("no rule") << "foo = bar" << 0 << "foo" << 0 << "";
    QTest::newRow("word inside identifier") << "printer = 1" << 0 << "print" << 0 << "";
    // The dotted name is one data type match, then the module word recolours both halves. Just the
    // dot keeps the first colour, which the next row checks.
    QTest::newRow("datetime.datetime: module words")
        << "d = datetime.datetime.now()" << 0 << "datetime" << 1 << "#BA68C8";
    QTest::newRow("datetime.datetime: dot keeps data type")
        << "d = datetime.datetime.now()" << 0 << "." << 0 << "#81C784" + demi;
    QTest::newRow("pathlib.Path: Path is data type")
        << "p = pathlib.Path" << 0 << "Path" << 0 << "#81C784" + demi;
    QTest::newRow("pathlib.Path: module word") << "p = pathlib.Path" << 0 << "pathlib" << 0 << "#BA68C8";
    QTest::newRow("np.ndarray") << "a: np.ndarray" << 0 << "np" << 0 << "#81C784" + demi;
    // A dotted type has to end at a word boundary. One more letter and it matches nothing, and
    // "np" by itself has no rule.
    QTest::newRow("np.ndarrays is no data type") << "a: np.ndarrays" << 0 << "np" << 0 << "";
    QTest::newRow("string protected") << "x = '5 in'" << 0 << "5" << 0 << "#FF8A65";
    QTest::newRow("second string protected too") << "x = 'a' + 'b 5 c'" << 0 << "5" << 0 << "#FF8A65";
    // If the apostrophe in "it's" opened a string, that string would end at the quote before a,
    // and the 5 would stand outside as a number.
    QTest::newRow("quote of the other kind inside") << "x = \"it's\" + 'a 5'" << 0 << "5" << 0 << "#FF8A65";
    QTest::newRow("after a string with the other quote")
        << "x = \"it's\" + len" << 0 << "len" << 0 << "#FFD54F";
    QTest::newRow("escaped quote") << "s = 'it\\'s' + len" << 0 << "len" << 0 << "#FFD54F";
    QTest::newRow("string prefix") << "p = rb'\\d'" << 0 << "rb" << 0 << "#FF8A65";
    // The f before the quote belongs to the word elif, so it must stay a keyword and not be taken
    // into the string.
    QTest::newRow("name ending in f is no prefix") << "x = elif'a'" << 0 << "elif" << 0 << "#64B5F6" + bold;
    QTest::newRow("f-string with nested quotes") << "f\"{d['k']} # {x}\"" << 0 << "x" << 0 << "#FF8A65";
    QTest::newRow("f-string nesting its own quote")
        << "f\"{d[\"k\"]}\" + len" << 0 << "len" << 0 << "#FFD54F";
    QTest::newRow("f-string double brace") << "f'{{x}}' + len" << 0 << "len" << 0 << "#FFD54F";
    QTest::newRow("second string coloured as string") << "x = 'a' + 'b 5 c'" << 0 << "b" << 0 << "#FF8A65";
    QTest::newRow("double quoted first string") << "print(\"if\")" << 0 << "if" << 0 << "#FF8A65";
    QTest::newRow("number") << "x = 3.14" << 0 << "3" << 0 << "#FFB74D" + bold;
    // This row and the next ones look at a character behind the first digit, such as the x of 0x1F
    // or the minus of 1e-3. A rule that coloured leading digits alone would fail here.
    QTest::newRow("number with underscores") << "n = 1_000" << 0 << "000" << 0 << "#FFB74D" + bold;
    QTest::newRow("hex number") << "n = 0x1F" << 0 << "x1F" << 0 << "#FFB74D" + bold;
    QTest::newRow("binary number") << "n = 0b1010" << 0 << "b" << 0 << "#FFB74D" + bold;
    QTest::newRow("exponent") << "n = 1e-3" << 0 << "-3" << 0 << "#FFB74D" + bold;
    QTest::newRow("imaginary") << "n = 3j" << 0 << "j" << 0 << "#FFB74D" + bold;
    QTest::newRow("leading dot") << "n = .5" << 0 << ".5" << 0 << "#FFB74D" + bold;
    QTest::newRow("exponent in a name is none") << "x1e3 = 2" << 0 << "1e3" << 0 << "";
    QTest::newRow("number in identifier") << "x1 = 2" << 0 << "1" << 0 << "";
    QTest::newRow("comment") << "x = 1  # note" << 0 << "#" << 0 << "#90A4AE";
    QTest::newRow("keyword in comment stays comment") << "x = 1  # return" << 0 << "return" << 0 << "#90A4AE";
    QTest::newRow("h2 comment") << "## part" << 0 << "part" << 0 << "#90A4AE/16pt";
    QTest::newRow("h3 comment") << "### Title" << 0 << "Title" << 0 << "#90A4AE/w700/18pt";
    QTest::newRow("hash in a string: comment after it")
        << "s = '#x'  # real" << 0 << "real" << 0 << "#90A4AE";
    // The # lies inside the second string. If it began a comment, len would turn grey instead of
    // showing as a built-in.
    QTest::newRow("hash in a second string") << "s = 'a' + \"b # c\" + len" << 0 << "len" << 0 << "#FFD54F";
    QTest::newRow("hash after first string is comment") << "s = 'x'  # real" << 0 << "real" << 0 << "#90A4AE";
    QTest::newRow("string cut at comment") << "x = 1 # it's" << 0 << "s" << 0 << "#90A4AE";
    QTest::newRow("decorator") << "@property" << 0 << "property" << 0 << "#FFB74D";
    QTest::newRow("decorator with call") << "  @cache(size=2)" << 0 << ")" << 0 << "#FFB74D";
    QTest::newRow("dotted decorator")
        << "@app.route('/x', methods=['GET'])" << 0 << "route" << 0 << "#FFB74D";
    // Names in the argument list keep the decorator's colour, while strings among them still get
    // the string colour.
    QTest::newRow("decorator argument")
        << "@app.route('/x', methods=['GET'])" << 0 << "methods" << 0 << "#FFB74D";
    QTest::newRow("string in a decorator")
        << "@app.route('/x', methods=['GET'])" << 0 << "GET" << 0 << "#FF8A65";
    QTest::newRow("matrix operator") << "x = a @ b" << 0 << "@" << 0 << "";
    QTest::newRow("triple string middle line") << "s = '''a\nif x\nb'''" << 1 << "if" << 0 << "#FF8A65";
    QTest::newRow("triple string end line") << "s = '''a\nif x\nb'''" << 2 << "b" << 0 << "#FF8A65";
    // An opening without a closing one colours nothing below it, so the keyword on the next line
    // keeps its own format.
    QTest::newRow("unclosed triple string") << "s = '''a\nif x" << 1 << "if" << 0 << "#64B5F6" + bold;
    QTest::newRow("every opening on a line counts")
        << "'''a''' '''b\nif c\n'''" << 1 << "if" << 0 << "#FF8A65";
    QTest::newRow("apostrophes inside a docstring")
        << "\"\"\"Doc ''' here\nif x\n\"\"\"" << 1 << "if" << 0 << "#FF8A65";
    QTest::newRow("after a docstring holding apostrophes")
        << "\"\"\"Doc ''' here\"\"\"\nif x" << 1 << "if" << 0 << "#64B5F6" + bold;
    QTest::newRow("triple quote in a one-line string")
        << "s = \"'''\"\nif x" << 1 << "if" << 0 << "#64B5F6" + bold;
    QTest::newRow("triple quote in a comment") << "# '''\nif x" << 1 << "if" << 0 << "#64B5F6" + bold;
    QTest::newRow("triple double quotes") << "\"\"\"doc\nreturn\n\"\"\"" << 1 << "return" << 0 << "#FF8A65";
    QTest::newRow("hash inside triple string") << "s = '''\n# no\n'''" << 1 << "no" << 0 << "#FF8A65";
}

void TestCodeHighlighter::linesShowTheirRuleFormats() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, at);
    QFETCH(int, nth);
    QFETCH(QString, format);
    PyCodeEditor editor(1, {}, {}, {});
    // The format is read right after this call, with no event loop run between, so loading the
    // text must colour it before returning.
    editor.setPlainText(text);
    const int column = column_of(text, line, at, nth);
    // Without this check a misspelt row would pass column -1, which no range covers, and rows that
    // expect no format would pass for the wrong reason.
    QVERIFY(column >= 0);
    QCOMPARE(describe(format_at(editor.document(), line, column)), format);
}

// The engine finds word matches by scanning words instead of running every word
// pattern; on lines without strings, comments, numbers or decorators the result must
// equal applying the stored patterns one after another.
void TestCodeHighlighter::wordScanAgreesWithTheWordPatterns_data() {
    QTest::addColumn<QString>("line");
    // Letters and underscores join a word, so int_x, xint, _int and int_ must not match, while
    // int.int holds two separate words.
    QTest::newRow("neighbours") << "int_x xint int.int _int int_ self.args";
    // The row doesn't say whether an accented letter or a middle dot ends a word. It asks that
    // both ways decide it alike.
    QTest::newRow("non-ascii around words") << "éint intë μos os·sys";
    // Three names in a chain test overlap: globalMatch goes on behind the end of a match, so the
    // middle datetime can't belong to two dotted matches of one pattern.
    QTest::newRow("dotted chains") << "datetime.datetime.datetime np.ndarray.np pd.Series pd.DataFrame.x";
    QTest::newRow("dotted with gap") << "np. ndarray pathlib .Path pathlib..Path";
    QTest::newRow("mixed groups")
        << "class A(Exception): def f(self, *args, **kwargs): return len(list(set()))";
}

void TestCodeHighlighter::wordScanAgreesWithTheWordPatterns() {
    QFETCH(QString, line);
    HighlightEngine engine;
    // One format pointer per character, null where no rule matched. Comparing pointers tells two
    // rules apart even when their formats look the same, so both sides must come from this one
    // engine, which has to outlive the comparison.
    std::vector<const QTextCharFormat*> expected(size_t(line.size()), nullptr);
    for (const auto& rule : engine.rules()) {
        if (rule.word.isEmpty())
            continue;
        auto it = rule.pattern.globalMatch(line);
        while (it.hasNext()) {
            const auto m = it.next();
            // A later rule overwrites an earlier one, so the order of rules() decides which format
            // a character keeps.
            for (qsizetype c = m.capturedStart(); c < m.capturedEnd(); ++c)
                expected[size_t(c)] = &rule.format;
        }
    }
    std::vector<HighlightEngine::Span> spans;
    engine.highlight_line(line, 0, {}, spans);
    // Spans are laid down in the order they were returned, so here too the later one wins.
    std::vector<const QTextCharFormat*> actual(size_t(line.size()), nullptr);
    for (const auto& s : spans)
        for (int c = s.start; c < s.start + s.length; ++c)
            actual[size_t(c)] = s.format;
    // Going column by column lets the message name the first differing character. QFAIL leaves the
    // function there.
    for (int c = 0; c < line.size(); ++c)
        if (actual[size_t(c)] != expected[size_t(c)])
            QFAIL(qPrintable(QString("column %1 ('%2') differs").arg(c).arg(line[c])));
}

void TestCodeHighlighter::tripleQuoteRanges_data() {
    QTest::addColumn<QString>("text");
    // Offsets count from the start of the whole text, newlines included, and the end lies one past
    // the closing quotes. In "a '''b''' c" the range opens at 2 and ends at 2 + 3 + 1 + 3 = 9.
    QTest::addColumn<QList<int>>("ranges"); // start, end pairs
    QTest::newRow("one line") << "a '''b''' c" << QList<int>{2, 9};
    QTest::newRow("two lines") << "'''a\nb'''" << QList<int>{0, 9};
    QTest::newRow("unclosed") << "'''a\nb" << QList<int>{};
    QTest::newRow("earliest kind opens") << "\"\"\" '''\nx'''\"\"\"" << QList<int>{0, 15};
    QTest::newRow("rest of closing line read on") << "'''\n''' '''a'''\nx" << QList<int>{0, 7, 8, 15};
    QTest::newRow("escaped quote does not close") << "'''a\\''''''" << QList<int>{0, 9};
    QTest::newRow("double quote kind") << "\"\"\"\n'''\n\"\"\"" << QList<int>{0, 11};
}

void TestCodeHighlighter::tripleQuoteRanges() {
    QFETCH(QString, text);
    QFETCH(QList<int>, ranges);
    // Flat numbers let QCOMPARE report the first index and value that differ.
    QList<int> flat;
    for (const auto& [s, e] : HighlightEngine::find_triple_quote_ranges(text))
        flat << s << e;
    QCOMPARE(flat, ranges);
}

// Qt colours only the edited line; the lines whose string state an edit changes must
// be coloured again too.
void TestCodeHighlighter::closingATripleQuoteColoursTheLinesBetween() {
    auto w = open_window("s = a\nif x\nreturn\nb'''");
    QTextDocument* doc = w->editor->document();
    const QString keyword = "#64B5F6/w700", string = "#FF8A65";
    QCOMPARE(describe(format_at(doc, 1, 0)), keyword); // never closed: not a string
    QTextCursor c(doc);
    // Offset 4 is just before the a, so the first line becomes "s = '''a" and the quotes on the
    // last line, until now an opening without an end, close the string.
    c.setPosition(4);
    c.insertText("'''"); // now it closes on the last line
    QCOMPARE(describe(format_at(doc, 1, 0)), string);
    QCOMPARE(describe(format_at(doc, 2, 0)), string);
    // Selecting offsets 4 to 7 removes the three quotes with a single key press, so the string
    // ends in one edit.
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    w->editor->setTextCursor(c);
    QTest::keyClick(w->editor, Qt::Key_Backspace);
    QCOMPARE(doc->firstBlock().text(), QString("s = a"));
    QCOMPARE(describe(format_at(doc, 1, 0)), keyword);
    QCOMPARE(describe(format_at(doc, 2, 0)), keyword);
    // Undo brings the quotes back without a key handler inserting them, and the lines between must
    // follow that change too.
    w->editor->undo();
    QCOMPARE(describe(format_at(doc, 2, 0)), string);
}

// The ranges follow the text edit by edit; after any edit they must be those of a
// fresh scan of the whole text.
void TestCodeHighlighter::rangesFollowEveryEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed"); // typed at the end of line 1; "\n" presses Return
    // The quotes lie behind the typing position, so their range has to move: its start goes from 4
    // to 7 once xyz is typed.
    QTest::newRow("plain typing") << "a\nb\n'''c'''"
                                  << "xyz";
    QTest::newRow("quotes typed") << "a\nb\nc"
                                  << "'''";
    QTest::newRow("line breaks") << "'''a\nb'''\nc"
                                 << "\n\nq";
    QTest::newRow("between quotes") << "s = ''\nt"
                                    << "x";
}

void TestCodeHighlighter::rangesFollowEveryEdit() {
    QFETCH(QString, text);
    QFETCH(QString, typed);
    auto w = open_window(text);
    QTextCursor c(w->editor->document()->findBlockByNumber(1));
    c.movePosition(QTextCursor::EndOfBlock);
    w->editor->setTextCursor(c);
    auto check = [&] {
        // The text is read back from the editor instead of predicted, so the comparison holds
        // whatever the key handler inserts besides the typed character.
        const auto fresh = HighlightEngine::find_triple_quote_ranges(w->editor->toPlainText());
        QVERIFY(w->editor->highlighter()->triple_quote_ranges() == fresh);
    };
    for (QChar ch : typed) {
        // keyClick takes a key code or a single-byte character, so the typed column has to stay
        // within Latin-1.
        if (ch == '\n')
            QTest::keyClick(w->editor, Qt::Key_Return);
        else
            QTest::keyClick(w->editor, ch.toLatin1());
        check();
    }
    QTest::keyClick(w->editor, Qt::Key_Backspace);
    check();
    QTest::keyClick(w->editor, Qt::Key_Home);
    QTest::keyClick(w->editor, Qt::Key_Backspace); // joins two lines
    check();
    // Deleting everything and undoing it makes all ranges vanish and return, each time in one
    // large edit.
    w->editor->selectAll();
    QTest::keyClick(w->editor, Qt::Key_Delete);
    check();
    w->editor->undo();
    check();
}

// Random edits of quote-heavy texts: the updated scan must always equal a fresh scan
// of the edited text.
void TestCodeHighlighter::updatedScanEqualsFreshScan_data() {
    QTest::addColumn<quint32>("seed");
    // Fixed seeds give the same edits on each run, so a failing step can be repeated.
    for (quint32 seed : {1u, 2u, 3u, 4u})
        QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
}

void TestCodeHighlighter::updatedScanEqualsFreshScan() {
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    // Quotes fill 8 of the 15 places, which makes runs of three common. Newlines, # and
    // backslashes add the cases where quotes don't count.
    const QString alphabet = "''''\"\"\"\"\n\nab #\\";
    auto piece = [&](int max) {
        QString s;
        // bounded() excludes its upper limit, so the + 1 lets a piece have 0 to max characters.
        for (int n = int(random.bounded(max + 1)); n > 0; --n)
            s += alphabet[int(random.bounded(int(alphabet.size())))];
        return s;
    };
    QString text = piece(60);
    // This one scan is carried through all the steps, so each update builds on the result of the
    // one before.
    auto scan = HighlightEngine::scan_triple_quotes(text);
    for (int step = 0; step < 500; ++step) {
        const int position = int(random.bounded(int(text.size()) + 1));
        // At most 4 characters go, and no more than follow the position: in a text of 10 with
        // position 8, the count is 0, 1 or 2.
        const int removed = int(random.bounded(std::min(4, int(text.size()) - position) + 1));
        const QString inserted = piece(4);
        const QString before = text;
        text.replace(position, removed, inserted);
        // The update gets the text after the edit, plus where it happened and how many characters
        // left and came. The replacement therefore has to come first.
        HighlightEngine::update_triple_quotes(scan, text, position, removed, int(inserted.size()));
        if (!(scan == HighlightEngine::scan_triple_quotes(text)))
            QFAIL(qPrintable(QString("step %1: '%2' -> '%3'").arg(step).arg(before, text)));
    }
}

// Qt gives a block state -1 until something sets it, so 0 also shows that each line was visited.
// An equal state on all lines keeps Qt from passing a recolouring on to the next line by itself.
void TestCodeHighlighter::everyLineEndsWithStateZero() {
    PyCodeEditor editor(1, {}, {}, {});
    editor.setPlainText("'''\na\n'''\nx");
    for (QTextBlock b = editor.document()->begin(); b.isValid(); b = b.next())
        QCOMPARE(b.userState(), 0);
}

QTEST_MAIN(TestCodeHighlighter)
#include "tst_code_highlighter.moc"
