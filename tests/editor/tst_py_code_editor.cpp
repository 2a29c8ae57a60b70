/*
 * Drives the Python code editor with simulated key strokes and compares the resulting text, cursor
 * and selection with tables of expected values. In the tables `|` marks the cursor and `^` the
 * other end of a selection; the kit's helpers put marked text into the editor and read it back.
 * One table starts from text set in place, another from text typed character by character, because
 * the editor treats a closer it inserted itself differently from one already in the text. Other
 * tests cover the completion popup, closing with Escape, the find bar and the status line. The
 * last two share one list of cases for the indentation normaliser: one compares exact text, the
 * other asks a real Python whether the meaning survived.
 */
#include "EditorTestKit.h"
#include "ScriptedDialogs.h"

#include "editor/CompletionHook.h"
#include "editor/FindReplaceBar.h"
#include "python/PythonService.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QStatusBar>

using namespace editor_kit;

namespace {
// Plays strokes separated by blanks: one character is typed as that character, a
// name ("Tab", "Shift+Tab", "Ctrl+/") is pressed as that key.
void play(QWidget* w, const QString& strokes) {
    // Since blanks separate the strokes and empty parts are skipped, an empty string plays
    // nothing, and a blank itself cannot be typed this way.
    for (const QString& s : strokes.split(' ', Qt::SkipEmptyParts)) {
        // The length decides: "x" or ")" is typed as text, anything longer has to be a key name
        // QKeySequence can parse.
        if (s.size() == 1) {
            QTest::keyClick(w, s[0].toLatin1());
        } else if (s == "Shift+Tab") {
            QTest::keyClick(w, Qt::Key_Backtab, Qt::ShiftModifier); // what X11 delivers
        } else {
            // Only the first chord of the sequence is used. "Ctrl+/" splits into the key `/` and
            // the Control modifier, while "Return" and "Enter" give two different keys, the main
            // one and the keypad one.
            const QKeyCombination k = QKeySequence(s)[0];
            QTest::keyClick(w, k.key(), k.keyboardModifiers());
        }
    }
}

// Stands in for the completion popup and writes down, in order, what the editor asks of it, so a
// test can compare the whole conversation with one list.
class FakePopup : public CompletionHook {
public:
    // Starts out shown, so the editor hands over its keys from the first stroke without the test
    // opening anything.
    bool visible = true;
    QStringList calls;
    bool is_visible() const override { return visible; }
    void deactivate() override {
        calls << "deactivate";
        // Hiding here lets one test cover both states: after Escape the same popup counts as
        // hidden and the editor has its keys back.
        visible = false;
    }
    void complete_selected() override { calls << "complete"; }
    void select_previous() override { calls << "previous"; }
    void select_next() override { calls << "next"; }
    // Left out of `calls` on purpose of the count: the list holds nothing but reactions to keys,
    // and its size can be compared exactly.
    void set_enabled(bool) override {}
};
} // namespace

// Qt Test pairs each `_data` slot with the slot of the same name and runs that slot once per row.
// A slot that opens a window opens its own, so no text, undo history or remembered pair passes
// from one row to the next.
class TestPyCodeEditor : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test slot, so it takes effect before any editor
    // window exists.
    void initTestCase() { isolate_settings(); }
    void keyTableRows_data();
    void keyTableRows();
    void typingThroughPairs_data();
    void typingThroughPairs();
    void blockCommandsAreOneUndoStep_data();
    void blockCommandsAreOneUndoStep();
    void popupTakesItsKeysOnlyWhileVisible();
    void escapeClosesTheWindowThroughItsProtocol();
    void findKeysOpenTheBarAndFocusItsFields();
    void visualColumnCountsTabStops_data();
    void visualColumnCountsTabStops();
    void normaliserKeepsTheMeaning_data();
    void normaliserKeepsTheMeaning();
    void normalisedCodeCompilesToTheSameTree();
};

// The rows begin with text that was set, not typed, so the editor has no pair of its own to
// remember at the start. An `after` without `|` leaves the cursor unchecked, which the rows
// changing several lines make use of.
void TestPyCodeEditor::keyTableRows_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<QString>("after");

    QTest::newRow("quote once pairs") << "|"
                                      << "'"
                                      << "'|'";
    QTest::newRow("quote twice steps over") << "|"
                                            << "' '"
                                            << "''|";
    // The third quote turns a finished empty string into a triple one: `'|'`, then `''|`, then
    // `'''|'''`.
    QTest::newRow("quote thrice opens triple") << "|"
                                               << "' ' '"
                                               << "'''|'''";
    QTest::newRow("double quote thrice") << "|"
                                         << "\" \" \""
                                         << "\"\"\"|\"\"\"";
    QTest::newRow("quote after closed string steps") << "'ab'|x"
                                                     << "'"
                                                     << "'ab'x|";
    QTest::newRow("quote after three does nothing") << "'''|"
                                                    << "'"
                                                    << "'''|";
    // A wrapping quote leaves the cursor behind the closing quote, whereas the round bracket
    // further down leaves it in front of the closer.
    QTest::newRow("quote wraps selection") << "^abc|"
                                           << "\""
                                           << "\"abc\"|";
    // The cursor is inside an open single-quoted string, so the double quote is plain text and
    // gets no partner.
    QTest::newRow("other quote kind in a string is text") << "'|"
                                                          << "\""
                                                          << "'\"|";

    QTest::newRow("tab with selection indents touched lines") << "^a\nb|\nc"
                                                              << "Tab"
                                                              << "    a\n    b\nc";
    // The selection ends at column 0 of the second line without covering a character of it, and
    // that line is indented all the same.
    QTest::newRow("tab to next line start touches it") << "^a\n|b"
                                                       << "Tab"
                                                       << "    a\n    b";
    // With nothing selected Tab inserts a real tab character, not four blanks.
    QTest::newRow("tab without selection inserts a tab") << "a|"
                                                         << "Tab"
                                                         << "a\t|";
    // Up to four leading characters go from each line: four of the six blanks, both of the two,
    // and all three tabs, because a tab counts as one character here and not as a full indent.
    QTest::newRow("shift-tab selection") << "^      a\n  b\n\t\t\tc|"
                                         << "Shift+Tab"
                                         << "  a\nb\nc";
    QTest::newRow("shift-tab two blanks") << "  a|b"
                                          << "Shift+Tab"
                                          << "a|b";
    QTest::newRow("shift-tab two tabs") << "\t\tx|"
                                        << "Shift+Tab"
                                        << "x|";
    // Tab, blank, blank, tab makes four characters, so the last two blanks stay.
    QTest::newRow("shift-tab mixed stops at four") << "\t  \t  x|"
                                                   << "Shift+Tab"
                                                   << "  x|";

    QTest::newRow("ctrl-down selects to next word") << "|foo bar"
                                                    << "Ctrl+Down"
                                                    << "^foo |bar";
    // The anchor stays where the cursor was and the cursor moves to the line start, so the
    // selection runs backwards over "ab".
    QTest::newRow("ctrl-left selects to line start") << "x\nab|cd"
                                                     << "Ctrl+Left"
                                                     << "x\n|ab^cd";
    // At column 0 the key neither selects anything nor moves up to the line above.
    QTest::newRow("ctrl-left at line start") << "x\n|ab"
                                             << "Ctrl+Left"
                                             << "x\n|ab";

    // Return does not split the comment: the new line opens after "cd", at column 0, without the
    // four blanks of indentation. Shift+Return, two rows below, does split it.
    QTest::newRow("return in comment goes to line end") << "    # ab|cd"
                                                        << "Return"
                                                        << "    # abcd\n|";
    QTest::newRow("return on comment without indent") << "#x|"
                                                      << "Return"
                                                      << "#x\n|";
    QTest::newRow("shift-return splits a comment") << "    # ab|cd"
                                                   << "Shift+Return"
                                                   << "    # ab\n|cd";
    // This bracket pair was set as text, so the closer is not one the editor inserted, and typing
    // `)` adds a second one instead of stepping over the first.
    QTest::newRow("closer typed by hand is inserted") << "(|)"
                                                      << ")"
                                                      << "()|)";
    // For the same reason Backspace takes the opener alone. The typed counterpart, where both go,
    // is among the rows of typingThroughPairs.
    QTest::newRow("backspace in a pair typed by hand") << "(|)"
                                                       << "Backspace"
                                                       << "|)";

    QTest::newRow("paren pair") << "f|"
                                << "("
                                << "f(|)";
    QTest::newRow("paren wraps") << "^ab|"
                                 << "("
                                 << "(ab|)";
    QTest::newRow("brace pair") << "|"
                                << "{"
                                << "{|}";
    // A selection wrapped in braces becomes the key of a dict, with the cursor where the value
    // belongs.
    QTest::newRow("brace wraps as dict") << "^k|"
                                         << "{"
                                         << "{k: |}";
    QTest::newRow("bracket pair") << "|"
                                  << "["
                                  << "[|]";
    // The blanks around the comma are part of the expected text, and the cursor lands right behind
    // the comma.
    QTest::newRow("bracket wraps as list") << "^a|"
                                           << "["
                                           << "[a ,| ]";

    QTest::newRow("backspace deletes an indent step") << "        |x"
                                                      << "Backspace"
                                                      << "    |x";
    // The step is counted back from the cursor and not from the text: four of the six blanks on
    // the left go, and the two on the right stay.
    QTest::newRow("backspace at column 6 of 8") << "      |  x"
                                                << "Backspace"
                                                << "  |  x";
    // With just two blanks on the left, both go and the step ends at column 0.
    QTest::newRow("backspace at column 2 of 4") << "  |  x"
                                                << "Backspace"
                                                << "|  x";
    // On an indented line Backspace at column 0 does nothing, so the line is not joined to the one
    // above; a line without indentation still joins, as a later row shows.
    QTest::newRow("backspace at column 0 keeps lines") << "a\n|    x"
                                                       << "Backspace"
                                                       << "a\n|    x";
    QTest::newRow("backspace in code is default") << "    ab|"
                                                  << "Backspace"
                                                  << "    a|";
    QTest::newRow("backspace on unindented line joins") << "a\n|b"
                                                        << "Backspace"
                                                        << "a|b";
    // A selection comes before the indent step: the two selected blanks are deleted, not four.
    QTest::newRow("backspace with selection deletes it") << "    ^  |x"
                                                         << "Backspace"
                                                         << "    |x";

    QTest::newRow("comment toggle adds") << "a|"
                                         << "Ctrl+/"
                                         << "# a|";
    QTest::newRow("comment toggle removes hash blank") << "# a|"
                                                       << "Ctrl+/"
                                                       << "a|";
    QTest::newRow("comment toggle removes hash") << "#a|"
                                                 << "Ctrl+/"
                                                 << "a|";
    // A hash counts as a comment mark only at column 0. This one stands behind four blanks, so the
    // line is commented once more.
    QTest::newRow("comment toggle indented adds another") << "    # a|"
                                                          << "Ctrl+/"
                                                          << "#     # a|";
    // One line that is not commented is enough to make the whole selection gain "# ", including
    // the empty line and the one that already has a hash.
    QTest::newRow("comment selection code empty commented") << "^x\n\n#y|"
                                                            << "Ctrl+/"
                                                            << "# x\n# \n# #y";
    // Both lines with text are commented, so the marks come off. The empty line does not stand in
    // the way and stays empty.
    QTest::newRow("uncomment selection") << "^# a\n\n#b|"
                                         << "Ctrl+/"
                                         << "a\n\nb";

    QTest::newRow("enter after colon indent 4") << "    def f():|"
                                                << "Return"
                                                << "    def f():\n        |";
    // The header itself is corrected as well: three blanks become four, and the body goes one step
    // deeper, to eight.
    QTest::newRow("enter after colon indent 3") << "   def f():|"
                                                << "Return"
                                                << "    def f():\n        |";
    QTest::newRow("enter after colon and blanks") << "if x:  |"
                                                  << "Return"
                                                  << "if x:  \n    |";
    QTest::newRow("enter keeps indentation") << "    x = 1|"
                                             << "Return"
                                             << "    x = 1\n    |";
    // The new line gets as many blanks as the cursor's column, two, followed by the two that stood
    // to the right of the cursor.
    QTest::newRow("enter in leading blanks keeps column") << "  |  code"
                                                          << "Return"
                                                          << "  \n  |  code";
    // What counts is the text before the cursor. It ends in "a", not in a colon, so the new line
    // keeps the indentation of four.
    QTest::newRow("enter before colon uses indentation") << "    if a|:"
                                                         << "Return"
                                                         << "    if a\n    |:";
    QTest::newRow("keypad enter") << "x:|"
                                  << "Enter"
                                  << "x:\n    |";
    // The selected text is removed first, then the line breaks with the indentation of four.
    QTest::newRow("enter replaces selection") << "    a^bc|d"
                                              << "Return"
                                              << "    a\n    |d";
}

// Sets the text, plays the strokes and compares. The block count at the end is needed because
// toPlainText() returns a soft line separator as '\n' too, so comparing text alone would not tell
// it from a real line break; an `after` with two breaks must give three blocks.
void TestPyCodeEditor::keyTableRows() {
    QFETCH(QString, before);
    QFETCH(QString, strokes);
    QFETCH(QString, after);
    auto w = open_window();
    set_marked_text(w->editor, before);
    play(w->editor, strokes);
    if (after.contains('|'))
        QCOMPARE(marked_text(w->editor), after);
    else
        QCOMPARE(w->editor->toPlainText(), after);
    // every line break is a real block (no soft line separator)
    QCOMPARE(w->editor->blockCount(), int(after.count('\n')) + 1);
}

// The text is typed into an empty editor, so each automatic closer has to be stepped over again by
// the closer the user types. Where nothing else is played, a leftover or doubled character shows
// up as a difference from what was typed.
void TestPyCodeEditor::typingThroughPairs_data() {
    QTest::addColumn<QString>("typed"); // character by character, as a user types
    QTest::addColumn<QString>("strokes");
    QTest::addColumn<QString>("after");
    QTest::newRow("string closed by its quote") << "x = 'abc'"
                                                << ""
                                                << "x = 'abc'|";
    QTest::newRow("call with a string") << "print('hi')"
                                        << ""
                                        << "print('hi')|";
    // Before the first closer is typed, three are waiting to the right of the cursor, `)]}`, and
    // they are used up from the inside out.
    QTest::newRow("nested brackets") << "d = {'k': [1, (2)]}"
                                     << ""
                                     << "d = {'k': [1, (2)]}|";
    // Were the apostrophe paired inside the double-quoted string, a second one would be left
    // behind.
    QTest::newRow("apostrophe in a word") << "s = \"it's\""
                                          << ""
                                          << "s = \"it's\"|";
    // After a digit a quote gets no partner, unlike after the string prefixes in the next rows.
    QTest::newRow("quote after a digit") << "n = 2'"
                                         << ""
                                         << "n = 2'|";
    QTest::newRow("f-string prefix pairs") << "f'{x}'"
                                           << ""
                                           << "f'{x}'|";
    // Typing stops right after the opening quote, so the waiting closer is still visible in the
    // expected text.
    QTest::newRow("raw bytes prefix pairs") << "rb'"
                                            << ""
                                            << "rb'|'";
    // The three opening quotes produce three closing ones, and each of the last three typed quotes
    // steps over one of those.
    QTest::newRow("docstring") << "\"\"\"doc\"\"\""
                               << ""
                               << "\"\"\"doc\"\"\"|";
    // inside strings and comments a bracket or quote is only text
    QTest::newRow("paren in a string") << "head = line.split(\"(\")[0]"
                                       << ""
                                       << "head = line.split(\"(\")[0]|";
    QTest::newRow("bracket in a string") << "s.replace('[', '')"
                                         << ""
                                         << "s.replace('[', '')|";
    // The bracket inside the string must not add a closer. If it did, that closer would stand
    // between the cursor and the waiting quote, and the typed quote could not step over it.
    QTest::newRow("unclosed call in a string") << "print(\"f(x\")"
                                               << ""
                                               << "print(\"f(x\")|";
    // The quote behind the backslash is text and must not step over the waiting one; the next
    // quote ends the string.
    QTest::newRow("escaped quote") << "d = {\"q\": \"a\\\"b\"}"
                                   << ""
                                   << "d = {\"q\": \"a\\\"b\"}|";
    QTest::newRow("f-string with nested quotes") << "f\"{d['k']}\""
                                                 << ""
                                                 << "f\"{d['k']}\"|";
    // The closing quotes follow "f" and "rb", which look like string prefixes. Inside a string
    // they are plain letters, so the quote has to close and not open a new pair.
    QTest::newRow("prefix letters inside a string") << "x = \"if\" + \"rb\""
                                                    << ""
                                                    << "x = \"if\" + \"rb\"|";
    QTest::newRow("comment after code") << "x = 1  # it's (a) [b] {c} \"d"
                                        << ""
                                        << "x = 1  # it's (a) [b] {c} \"d|";
    QTest::newRow("comment line") << "# (don't"
                                  << "Return"
                                  << "# (don't\n|";
    // The open docstring carries over to the second line: the `)` there is plain text, the line
    // gets no indentation, and the three quotes step over the waiting ones.
    QTest::newRow("bracket in a docstring over two lines") << "s = \"\"\"("
                                                           << "Return ) \" \" \""
                                                           << "s = \"\"\"(\n)\"\"\"|";
    // The bracket in the string must not count as open, or the line would not be seen as a header
    // that ends in a colon.
    QTest::newRow("indent after a header with a paren in a string")
        << "if s.endswith(\"(\"):"
        << "Return x"
        << "if s.endswith(\"(\"):\n    x|";
    QTest::newRow("backspace of a paren pair") << "f("
                                               << "Backspace"
                                               << "f|";
    QTest::newRow("backspace of a quote pair") << "'"
                                               << "Backspace"
                                               << "|";
    QTest::newRow("backspace of a bracket pair") << "x = ["
                                                 << "Backspace"
                                                 << "x = |";
    // The pair is still remembered once its content is gone: `(a|)`, then `(|)`, then nothing.
    QTest::newRow("pair emptied again") << "(a"
                                        << "Backspace Backspace"
                                        << "|";
    // After `)` has been stepped over the pair is finished. Going back between the brackets does
    // not revive it, so Backspace removes the opener alone.
    QTest::newRow("stepping over forgets the closer") << "()"
                                                      << "Left Backspace"
                                                      << "|)";
}

void TestPyCodeEditor::typingThroughPairs() {
    QFETCH(QString, typed);
    QFETCH(QString, strokes);
    QFETCH(QString, after);
    auto w = open_window();
    QTest::keyClicks(w->editor, typed);
    play(w->editor, strokes);
    QCOMPARE(marked_text(w->editor), after);
}

// The first three rows touch several lines; the last one inserts a line break and four blanks,
// which also have to go back together.
void TestPyCodeEditor::blockCommandsAreOneUndoStep_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("strokes");
    QTest::newRow("tab") << "^a\nb\nc|"
                         << "Tab";
    QTest::newRow("shift-tab") << "^    a\n    b|"
                               << "Shift+Tab";
    QTest::newRow("comment") << "^a\nb\nc|"
                             << "Ctrl+/";
    QTest::newRow("enter with indent") << "    x|"
                                       << "Return";
}

void TestPyCodeEditor::blockCommandsAreOneUndoStep() {
    QFETCH(QString, before);
    QFETCH(QString, strokes);
    auto w = open_window();
    set_marked_text(w->editor, before);
    // Read back from the editor because `before` still contains the marks.
    const QString text = w->editor->toPlainText();
    play(w->editor, strokes);
    // Without this check a stroke that did nothing could not be told from one that was undone
    // properly.
    QVERIFY(w->editor->toPlainText() != text);
    // A single undo has to be enough. If each line were a step of its own, three indented lines
    // would come back one at a time.
    w->editor->undo();
    QCOMPARE(w->editor->toPlainText(), text);
}

void TestPyCodeEditor::popupTakesItsKeysOnlyWhileVisible() {
    auto w = open_window();
    FakePopup popup;
    w->editor->set_autocomplete(&popup);
    set_marked_text(w->editor, "ab|");
    // Tab and Return both accept the selected entry, which is why "complete" appears twice. Escape
    // comes last because it hides the popup.
    play(w->editor, "Up Down Tab Return Escape");
    QCOMPARE(popup.calls, (QStringList{"previous", "next", "complete", "complete", "deactivate"}));
    // Escape went to the popup, so it did not also close the window, as it does when no popup is
    // shown.
    QVERIFY(w->isVisible());
    QCOMPARE(marked_text(w->editor), QString("ab|"));
    // hidden popup: the keys edit again
    play(w->editor, "Tab");
    QCOMPARE(marked_text(w->editor), QString("ab\t|"));
    QCOMPARE(popup.calls.size(), 5);
    // The editor holds a pointer to a popup on the stack, and `popup`, declared after `w`, is
    // destroyed before it. Detaching keeps the window from reaching a popup that is gone.
    w->editor->set_autocomplete(nullptr);
}

// Escape has to go through the same question as any close with unsaved text: Cancel keeps the
// window and sends nothing, Discard closes it and sends both commands, in this order.
void TestPyCodeEditor::escapeClosesTheWindowThroughItsProtocol() {
    ScriptedDialogs dialogs;
    auto w = open_window("x = 1");
    BusRecorder bus({"CodeEditorWindow"});
    // One typed letter makes the text modified; the question about unsaved changes depends on it.
    QTest::keyClicks(w->editor, "y");
    dialogs.plan_button(QMessageBox::Cancel);
    play(w->editor, "Escape");
    QVERIFY(w->isVisible());
    QCOMPARE(dialogs.last().title, QString("Unsaved Changes"));
    QVERIFY(bus.commands.isEmpty());

    dialogs.plan_button(QMessageBox::Discard);
    play(w->editor, "Escape");
    QVERIFY(!w->isVisible());
    QCOMPARE(bus.commands, (QStringList{"remove_code_operations", "editor_closed"}));
}

void TestPyCodeEditor::findKeysOpenTheBarAndFocusItsFields() {
    auto w = open_window("abc");
    FindReplaceBar* bar = w->find_replace_widget;
    // Gives the replace field some content, so that the later check on selected text has something
    // to find.
    bar->replace_input->setText("old");
    play(w->editor, "Ctrl+F");
    QVERIFY(bar->isVisible());
    QVERIFY(w->find_action->isChecked());
    QVERIFY(bar->find_input->hasFocus());
    play(bar->find_input, "Ctrl+F"); // the field is not the editor: nothing happens there
    QVERIFY(bar->isVisible());
    w->editor->setFocus();
    // In the editor Ctrl+F is a toggle: with the bar open it hides the bar, unchecks the action
    // and returns the focus to the editor.
    play(w->editor, "Ctrl+F");
    QVERIFY(!bar->isVisible());
    QVERIFY(!w->find_action->isChecked());
    QVERIFY(w->editor->hasFocus());

    play(w->editor, "Ctrl+H");
    QVERIFY(bar->isVisible());
    QVERIFY(bar->replace_input->hasFocus());
    // The old text is selected, so the first character typed replaces it.
    QCOMPARE(bar->replace_input->selectedText(), QString("old"));

    // with the bar open, Ctrl+H leads to the replace field instead of hiding the bar
    w->editor->setFocus();
    play(w->editor, "Ctrl+H");
    QVERIFY(bar->isVisible());
    QVERIFY(w->find_action->isChecked());
    QVERIFY(bar->replace_input->hasFocus());
    // The keys go to whichever widget has the focus, not to a named field. The two checks that
    // follow show that they reached the replace field and not the code.
    QTest::keyClicks(QApplication::focusWidget(), "new");
    QCOMPARE(bar->replace_input->text(), QString("new"));
    QCOMPARE(w->editor->toPlainText(), QString("abc"));
}

// The column is counted from 1, with tab stops every four columns. "ab" plus a tab reaches the
// stop at 4 and shows 5; "abcd" is already on that stop, so its tab runs on to 8 and shows 9.
void TestPyCodeEditor::visualColumnCountsTabStops_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("status");
    QTest::newRow("two letters and a tab") << "ab\t|x" << 0 << "L : 1  C : 5";
    QTest::newRow("tab at start") << "\t|" << 0 << "L : 1  C : 5";
    QTest::newRow("four letters and a tab") << "abcd\t|" << 0 << "L : 1  C : 9";
    // The first line counts as 42, so the second shows 43. The rows passing 0 still count from 1.
    QTest::newRow("from line 42") << "a\nbc|" << 42 << "L : 43  C : 3";
}

void TestPyCodeEditor::visualColumnCountsTabStops() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, status);
    auto w = open_window(QString(), line);
    set_marked_text(w->editor, text);
    QCOMPARE(w->status_bar->currentMessage(), status);
}

namespace {
// `name` points to a string literal, so it stays valid after the list it came from is gone; the
// last test reads it from a temporary list.
struct NormaliserCase {
    const char* name;
    QString text;
    QString expected;
};

// Both normaliser tests use these cases, so each `text` must also be valid Python on its own. A
// new case is picked up by both.
QList<NormaliserCase> normaliser_cases() {
    // The target follows the depth of the block, not the width: in "close levels stay apart" the
    // indents 5, 7, 5 become 4, 8, 4. Continuation lines move by as much as the line that opened
    // the bracket, so in "brackets move along" 2 becomes 4 and 8 becomes 10. Lines inside a string
    // stay as they are, since their blanks belong to its value.
    return {
        {"tab", "if a:\n\tx", "if a:\n    x"},
        {"three blanks round up", "if a:\n   x\n   if b:\n      y\nz",
         "if a:\n    x\n    if b:\n        y\nz"},
        {"two blanks stay in the block", "def f():\n  return 1", "def f():\n    return 1"},
        {"tab and two blanks", "if a:\n\t  x", "if a:\n    x"},
        {"close levels stay apart", "if a:\n     if b:\n       x\n     y",
         "if a:\n    if b:\n        x\n    y"},
        {"dedent to an outer block", "class A:\n  def f(self):\n      pass\n  x = 1\ny = 2",
         "class A:\n    def f(self):\n        pass\n    x = 1\ny = 2"},
        {"triple-quoted lines untouched", "def f():\n  s = '''\n      a\n   '''\n  return s",
         "def f():\n    s = '''\n      a\n   '''\n    return s"},
        {"docstring untouched", "def f():\n   \"\"\"Doc.\n\n     more\n   \"\"\"",
         "def f():\n    \"\"\"Doc.\n\n     more\n   \"\"\""},
        {"quote of the other kind inside", "if a:\n  s = \"\"\"it's '''\n  x\"\"\"\n  t = 1",
         "if a:\n    s = \"\"\"it's '''\n  x\"\"\"\n    t = 1"},
        {"escaped line break in a string", "if a:\n  s = 'a\\\n   b'\n  t = 1",
         "if a:\n    s = 'a\\\n   b'\n    t = 1"},
        {"brackets move along", "if a:\n  x = f(1,\n        2)\n  y = [\n   3]",
         "if a:\n    x = f(1,\n          2)\n    y = [\n     3]"},
        {"backslash continuation", "if a:\n  x = 1 + \\\n      2", "if a:\n    x = 1 + \\\n        2"},
        {"bracket in a string or comment", "if a:\n  s = '('  # [\n  t = 1",
         "if a:\n    s = '('  # [\n    t = 1"},
        {"comment lines go to a level", "if a:\n  x\n # note\ny", "if a:\n    x\n    # note\ny"},
        {"blank-only line", "a\n      \nb", "a\n    \nb"},
        {"inner tabs stay", "if a:\n    a =\t1", "if a:\n    a =\t1"},
    };
}
} // namespace

void TestPyCodeEditor::normaliserKeepsTheMeaning_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    for (const NormaliserCase& c : normaliser_cases())
        QTest::newRow(c.name) << c.text << c.expected;
}

void TestPyCodeEditor::normaliserKeepsTheMeaning() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PyCodeEditor::normalized_indentation(text), expected);
}

// Python reads every case the same before and after normalising.
void TestPyCodeEditor::normalisedCodeCompilesToTheSameTree() {
    // The service's interpreter is tried first and the system one second. With neither, the test
    // is skipped and not failed, because the exact texts are still compared by the test before it.
    QString python;
    for (const QString& p : {PythonService::interpreter(), QString("/usr/bin/python3")})
        if (!p.isEmpty() && QFileInfo(p).isExecutable()) {
            python = p;
            break;
        }
    if (python.isEmpty())
        QSKIP("no Python 3 found");
    // All pairs go to a single Python process. JSON carries the tabs, quotes and line breaks
    // through stdin unchanged.
    QJsonArray pairs;
    for (const NormaliserCase& c : normaliser_cases())
        pairs.append(QJsonArray{c.text, PyCodeEditor::normalized_indentation(c.text)});
    QProcess p;
    // ast.dump() leaves out line and column numbers by default, so moved code still compares equal
    // while a changed string or block does not. The extra compile() catches what parsing alone
    // accepts, such as a `return` outside a function.
    p.start(python, {"-c", "import ast, json, sys\n"
                           "out = []\n"
                           "for before, after in json.load(sys.stdin):\n"
                           "    a = ast.dump(ast.parse(before))\n"
                           "    compile(after, 'after', 'exec')\n"
                           "    out.append(ast.dump(ast.parse(after)) == a)\n"
                           "print(json.dumps(out))\n"});
    p.write(QJsonDocument(pairs).toJson());
    // json.load() reads until end of input, so without closing the channel Python would keep
    // waiting and the test would run into its timeout.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QJsonArray same = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // Output that is not valid JSON gives an empty array, and the loop below would then check
    // nothing and pass.
    QCOMPARE(same.size(), pairs.size());
    // The answers come back in the order the cases were sent, so the index leads to the name of
    // the failing case.
    for (int i = 0; i < same.size(); ++i)
        QVERIFY2(same[i].toBool(), normaliser_cases()[i].name);
}

// The class with Q_OBJECT lives in a .cpp file, so the generated .moc has to be included after it.
QTEST_MAIN(TestPyCodeEditor)
#include "tst_py_code_editor.moc"
