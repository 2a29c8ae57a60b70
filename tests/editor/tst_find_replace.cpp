/*
 * Drives a find and replace bar inside a real editor window with simulated clicks and key presses,
 * then checks the selection, the document text, the status line and the message boxes. Tests open
 * a window through open_bar with a marked text, fill the bar's fields, press a button and compare
 * the result with expected values, mostly taken from data rows. Options and search text have to be
 * set before the button is pressed, because changing either one resets the status. Tests that
 * expect or rule out message boxes create a ScriptedDialogs first, so that it is in place before
 * the window opens.
 */
#include "EditorTestKit.h"
#include "ScriptedDialogs.h"

#include "editor/FindReplaceBar.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace editor_kit;

namespace {
using Tone = FindReplaceBar::Tone;

// Owns the window; bar and editor are borrowed pointers taken from it, so they are usable only
// while the Fixture lives. The unique_ptr makes the struct move-only, and moving it leaves both
// pointers valid because the window itself stays where it is on the heap.
struct Fixture {
    std::unique_ptr<CodeEditorWindow> window;
    FindReplaceBar* bar = nullptr;
    QPlainTextEdit* editor = nullptr;
};

// The text and its selection are set before the bar is toggled, because the find field is filled
// from the editor's selection at opening. In the marked text "|" is the cursor and "^" the other
// end of a selection: "^ab| ab" gives the document "ab ab" with 0-2 selected. Without "^" nothing
// is selected.
Fixture open_bar(const QString& marked_text) {
    Fixture f;
    f.window = open_window();
    f.editor = f.window->editor;
    set_marked_text(f.editor, marked_text);
    f.window->toggle_find_replace();
    f.bar = f.window->find_replace_widget;
    return f;
}

// Sends mouse press and release events to the button instead of calling its slot, so the button's
// own signal wiring is tested too.
void click(QPushButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

// Gives the selection as "start-end" in document positions, where a line break counts as one. The
// start is the smaller number whichever way the selection was made, and with nothing selected both
// numbers equal the cursor position, as in "0-0".
QString selection(QPlainTextEdit* e) {
    const QTextCursor c = e->textCursor();
    return QString("%1-%2").arg(c.selectionStart()).arg(c.selectionEnd());
}

// Sets all three boxes, so a letter missing from options unchecks its box and an empty string
// turns everything off. Call it before pressing a button: a changed box puts the status back to
// "Ready".
void set_options(FindReplaceBar* bar, const QString& options) {
    bar->match_case_cb->setChecked(options.contains('c'));
    bar->whole_word_cb->setChecked(options.contains('w'));
    bar->regex_cb->setChecked(options.contains('r'));
}
} // namespace

// Qt Test runs the private slots in declaration order. A slot ending in _data fills the table for
// the slot of the same name without that ending, which then runs once per row. The names and types
// in QFETCH must match the columns added there.
class TestFindReplace : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the settings are isolated before any
    // window is created.
    void initTestCase() { isolate_settings(); }
    void nextAndPreviousWrapAround_data();
    void nextAndPreviousWrapAround();
    void keysOfTheBar();
    void emptyOrMissingTextSetsTheStatus_data();
    void emptyOrMissingTextSetsTheStatus();
    void countUsesThePatternOptions_data();
    void countUsesThePatternOptions();
    void replaceChecksTheSelectionThenMovesOn_data();
    void replaceChecksTheSelectionThenMovesOn();
    void replaceAllIsOneUndoStep();
    void replaceAllAsksAndCanBeRefused_data();
    void replaceAllAsksAndCanBeRefused();
    void optionChangesResetTheStatus();
    void closeButtonReturnsFocusToTheEditor();
};

void TestFindReplace::nextAndPreviousWrapAround_data() {
    QTest::addColumn<QString>("text"); // with "|" for the cursor
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("options");   // c: match case, w: whole word, r: regex
    QTest::addColumn<QString>("button");    // "next" or "prev"
    QTest::addColumn<QStringList>("steps"); // selection after each press

    // The match starting at the cursor is passed over: the search begins one character further on.
    // From 0 it looks from 1 and finds 3-5, from 5 it wraps to 0-2, and from 2 it looks from 3 and
    // finds 3-5 again.
    QTest::newRow("passes the one at the cursor") << "|ab ab"
                                                  << "ab"
                                                  << ""
                                                  << "next" << QStringList{"3-5", "0-2", "3-5"};
    QTest::newRow("only match at the cursor wraps to it") << "|ab"
                                                          << "ab"
                                                          << ""
                                                          << "next" << QStringList{"0-2", "0-2"};
    // Pins the one-character step with overlapping matches. From 0 the search starts at 1 and
    // gives 1-3. From 3 it starts at 4, finds nothing and wraps to 0-2. From 2 it starts at 3,
    // where one letter is left, so it wraps to 0-2 again and never selects 2-4.
    QTest::newRow("four equal letters stay at 0") << "|aaaa"
                                                  << "aa"
                                                  << ""
                                                  << "next" << QStringList{"1-3", "0-2", "0-2"};
    QTest::newRow("next ignores case by default") << "|Ab ab"
                                                  << "ab"
                                                  << ""
                                                  << "next" << QStringList{"3-5", "0-2"};
    // "Ab" at 0 doesn't count here, so the wrap from the end comes back to the same match at 3-5.
    QTest::newRow("next with match case") << "|Ab ab"
                                          << "ab"
                                          << "c"
                                          << "next" << QStringList{"3-5", "3-5"};
    QTest::newRow("next whole word") << "|cat concat cat"
                                     << "cat"
                                     << "w"
                                     << "next" << QStringList{"11-14", "0-3"};
    QTest::newRow("next regex") << "|x a1 b22"
                                << "\\d+"
                                << "r"
                                << "next" << QStringList{"3-4", "6-8"};
    // "x*" can match with length zero at any position of "ab". Such matches are ignored, so the
    // cursor stays at 0 and the status reports that nothing was found.
    QTest::newRow("next regex skips empty matches") << "|ab"
                                                    << "x*"
                                                    << "r"
                                                    << "next" << QStringList{"0-0"};
    QTest::newRow("no match anywhere") << "|abc"
                                       << "x"
                                       << ""
                                       << "next" << QStringList{"0-0"};
    // Going back, a match that ends exactly at the cursor is passed over. From 8 the match 6-8 is
    // skipped and 3-5 is selected, then 0-2, and from 2 nothing is left before the cursor, so the
    // search wraps to 6-8.
    QTest::newRow("previous walks back and wraps") << "ab ab ab|"
                                                   << "ab"
                                                   << ""
                                                   << "prev" << QStringList{"3-5", "0-2", "6-8"};
    QTest::newRow("previous from position 1 wraps to last") << "a|b ab"
                                                            << "ab"
                                                            << ""
                                                            << "prev" << QStringList{"3-5"};
    // "Cat" fails on case and "concat" on the word boundary, which leaves 4-7 as the single match,
    // reached again by wrapping.
    QTest::newRow("previous whole word match case") << "Cat cat concat|"
                                                    << "cat"
                                                    << "cw"
                                                    << "prev" << QStringList{"4-7", "4-7"};
}

void TestFindReplace::nextAndPreviousWrapAround() {
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(QString, options);
    QFETCH(QString, button);
    QFETCH(QStringList, steps);
    Fixture f = open_bar(text);
    f.bar->find_input->setText(needle);
    set_options(f.bar, options);
    // The presses share one window, so each step starts from the selection that the step before it
    // left.
    for (const QString& expected : steps) {
        click(button == "next" ? f.bar->find_next_btn : f.bar->find_prev_btn);
        QCOMPARE(selection(f.editor), expected);
    }
    // A last step of "0-0" stands for no match. This works because the rows without a match put
    // the cursor at 0; a row with the cursor elsewhere would need a different test here.
    const bool found = steps.last() != "0-0";
    QCOMPARE(f.bar->status_label->text(), found ? "Found: '" + needle + "'" : QString("No matches found"));
}

void TestFindReplace::keysOfTheBar() {
    Fixture f = open_bar("x = os.path\nos.sep|");
    f.bar->find_input->setText("os");
    QTest::keyClick(f.bar->find_input, Qt::Key_Escape);
    QVERIFY(f.bar->isHidden());
    QVERIFY(!f.window->find_action->isChecked());
    QVERIFY(f.editor->hasFocus());
    // F3 and Shift+F3 search from the editor with the bar closed
    QTest::keyClick(f.editor, Qt::Key_F3);
    // The cursor starts at the end, 18, so the search wraps to the "os" in the first line at 4-6.
    // The next one is at 12-14, since the line break takes position 11.
    QCOMPARE(selection(f.editor), QString("4-6"));
    QTest::keyClick(f.editor, Qt::Key_F3);
    QCOMPARE(selection(f.editor), QString("12-14"));
    QTest::keyClick(f.editor, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(selection(f.editor), QString("4-6"));
    // the find field starts with the selected text
    QTextCursor c = f.editor->textCursor();
    // Positions 7 to 11 cover "path" in "os.path". The find field still holds "os" from before, so
    // the check below proves that opening the bar replaces the old text.
    c.setPosition(7);
    c.setPosition(11, QTextCursor::KeepAnchor);
    f.editor->setTextCursor(c);
    QTest::keyClick(f.editor, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(f.bar->isVisible());
    QCOMPARE(f.bar->find_input->text(), QString("path"));
    // The filled-in text is also selected, so typing straight away overwrites it.
    QCOMPARE(f.bar->find_input->selectedText(), QString("path"));
    QVERIFY(f.bar->find_input->hasFocus());
}

void TestFindReplace::emptyOrMissingTextSetsTheStatus_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("status");
    // The tone is stored as an int in the table and cast back to Tone where it is needed.
    QTest::addColumn<int>("tone");
    QTest::newRow("next") << "next"
                          << "Enter search text" << int(Tone::Warning);
    QTest::newRow("prev") << "prev"
                          << "Enter search text" << int(Tone::Warning);
    QTest::newRow("count") << "count"
                           << "Enter search text" << int(Tone::Warning);
    // The find field is empty in this row as well, so it also fixes the precedence: a missing
    // selection is reported rather than missing search text.
    QTest::newRow("replace without selection")
        << "replace"
        << "No selection to replace. Use Find first." << int(Tone::Warning);
}

void TestFindReplace::emptyOrMissingTextSetsTheStatus() {
    QFETCH(QString, button);
    QFETCH(QString, status);
    QFETCH(int, tone);
    ScriptedDialogs dialogs;
    // No text is selected, so the find field opens empty and there is nothing for Replace to work
    // on.
    Fixture f = open_bar("abc|");
    QPushButton* b = button == "next"    ? f.bar->find_next_btn
                     : button == "prev"  ? f.bar->find_prev_btn
                     : button == "count" ? f.bar->count_btn
                                         : f.bar->replace_btn;
    click(b);
    QCOMPARE(f.bar->status_label->text(), status);
    QCOMPARE(int(f.bar->status_tone()), tone);
    QVERIFY(f.bar->status_label->styleSheet().contains(FindReplaceBar::tone_colour(Tone(tone))));
    // These cases are reported in the status line alone, without a message box.
    QVERIFY(dialogs.boxes.isEmpty());
}

void TestFindReplace::countUsesThePatternOptions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("options"); // c: match case, w: whole word, r: regex
    QTest::addColumn<int>("count");       // -1: pattern error, no box
    QTest::newRow("ignores case by default") << "Ab ab"
                                             << "ab"
                                             << "" << 2;
    QTest::newRow("match case") << "Ab ab"
                                << "ab"
                                << "c" << 1;
    // The underscore counts as a word character, so "cat_" is no whole word, and neither is the
    // end of "concat". One match remains.
    QTest::newRow("whole word") << "cat concat cat_"
                                << "cat"
                                << "w" << 1;
    QTest::newRow("special characters literal") << "a.b axb"
                                                << "a.b"
                                                << "" << 1;
    QTest::newRow("regex") << "cat cot concat"
                           << "c.t"
                           << "r" << 3;
    // With both options on, the regex is used as written, without word boundaries: "cat" and the
    // end of "concat" give 2.
    QTest::newRow("regex ignores whole word") << "cat concat"
                                              << "cat"
                                              << "rw" << 2;
    // "^" has to match after each line break, not just at the start of the document. Lines one and
    // two count, while "xab" does not.
    QTest::newRow("regex line start at every line") << "ab\nab\nxab"
                                                    << "^ab"
                                                    << "r" << 2;
    QTest::newRow("regex line end at every line") << "ab\nab\nabx"
                                                  << "ab$"
                                                  << "r" << 2;
    // The document contains a literal "(", so quietly falling back to a plain search would count 1
    // instead of reporting an error.
    QTest::newRow("invalid regex") << "a(b"
                                   << "("
                                   << "r" << -1;
    QTest::newRow("nothing found") << "abc"
                                   << "zz"
                                   << "" << 0;
}

void TestFindReplace::countUsesThePatternOptions() {
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(QString, options);
    QFETCH(int, count);
    ScriptedDialogs dialogs;
    Fixture f = open_bar(text);
    f.bar->find_input->setText(needle);
    set_options(f.bar, options);
    click(f.bar->count_btn);
    if (count < 0) {
        QVERIFY(f.bar->status_label->text().startsWith("Regex error: "));
        // The prefix "Regex error: " is 13 characters long, so a greater size means that a
        // description of the error follows it.
        QVERIFY(f.bar->status_label->text().size() > 13);
        QCOMPARE(f.bar->status_tone(), Tone::Error);
        QVERIFY(dialogs.boxes.isEmpty());
        click(f.bar->replace_all_btn); // does nothing more either
        QVERIFY(dialogs.boxes.isEmpty());
        return;
    }
    QCOMPARE(f.bar->status_label->text(),
             count ? QString("✅ Found %1 match(es)").arg(count) : QString("❌ No matches found"));
    QCOMPARE(f.bar->status_tone(), count ? Tone::Success : Tone::Error);
    // The count is shown in a box even when it is 0.
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.last().title, QString("Match Count"));
    QCOMPARE(dialogs.last().text, QString("Found %1 match(es) in the document.").arg(count));
}

void TestFindReplace::replaceChecksTheSelectionThenMovesOn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("tone");
    // After Replace, the status text and the tone come from different steps. The text reports the
    // search that follows, while the tone tells whether the replacement took place.
    QTest::newRow("matching selection") << "^ab| ab"
                                        << "ab"
                                        << ""
                                        << "X ab"
                                        << "Found: 'ab'" << int(Tone::Success);
    // A plain search may match anywhere in the selection, and just the matched part is replaced.
    // "x ab y" becomes "x X y", not "X".
    QTest::newRow("only the match inside a wider selection") << "^x ab y| ab"
                                                             << "ab"
                                                             << ""
                                                             << "x X y ab"
                                                             << "Found: 'ab'" << int(Tone::Success);
    // The first "cat" in the selection is part of "cats" and is passed over, so the second one is
    // replaced.
    QTest::newRow("whole word inside the selection") << "^cats cat| cat"
                                                     << "cat"
                                                     << "w"
                                                     << "cats X cat"
                                                     << "Found: 'cat'" << int(Tone::Success);
    // Nothing is replaced, yet the search goes on to the next match. The text therefore says
    // "Found" while the tone stays Error.
    QTest::newRow("mismatch still moves on") << "^xy| ab"
                                             << "ab"
                                             << ""
                                             << "xy ab"
                                             << "Found: 'ab'" << int(Tone::Error);
    QTest::newRow("case differs, match case") << "^AB| ab"
                                              << "ab"
                                              << "c"
                                              << "AB ab"
                                              << "Found: 'ab'" << int(Tone::Error);
    QTest::newRow("case differs, no match case") << "^AB| ab"
                                                 << "ab"
                                                 << ""
                                                 << "X ab"
                                                 << "Found: 'ab'" << int(Tone::Success);
    QTest::newRow("regex at selection start") << "^a1| a2"
                                              << "a\\d"
                                              << "r"
                                              << "X a2"
                                              << "Found: 'a\\d'" << int(Tone::Success);
    // QTextCursor::selectedText() returns line breaks as U+2029, so a selection read that way
    // needs them turned into "\n" before this pattern can match. No match is left in "X c", but
    // the tone is still Success because of the replacement.
    QTest::newRow("regex over a line break") << "^a\nb| c"
                                             << "a\\nb"
                                             << "r"
                                             << "X c"
                                             << "No matches found" << int(Tone::Success);
    // "^ab" does match at the second line, inside the selection, but a regex must match at the
    // start of the selection, so the text stays as it was. The search that follows wraps round to
    // that same match.
    QTest::newRow("regex line start inside the selection") << "^x\nab| ab"
                                                           << "^ab"
                                                           << "r"
                                                           << "x\nab ab"
                                                           << "Found: '^ab'" << int(Tone::Error);
    // Unlike a plain search, a regex isn't looked for further inside the selection: "a1" begins
    // one character in, so it is left alone.
    QTest::newRow("regex not at start") << "^xa1| a2"
                                        << "a\\d"
                                        << "r"
                                        << "xa1 a2"
                                        << "Found: 'a\\d'" << int(Tone::Error);
}

void TestFindReplace::replaceChecksTheSelectionThenMovesOn() {
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(QString, options);
    QFETCH(QString, after);
    QFETCH(QString, status);
    QFETCH(int, tone);
    Fixture f = open_bar(text);
    // Replaces whatever the find field took from the row's selection when the bar opened.
    f.bar->find_input->setText(needle);
    f.bar->replace_input->setText("X");
    set_options(f.bar, options);
    click(f.bar->replace_btn);
    QCOMPARE(f.editor->toPlainText(), after);
    QCOMPARE(f.bar->status_label->text(), status);
    QCOMPARE(int(f.bar->status_tone()), tone);
}

void TestFindReplace::replaceAllIsOneUndoStep() {
    ScriptedDialogs dialogs;
    Fixture f = open_bar("a.a\n.a|");
    f.bar->find_input->setText("a");
    f.bar->replace_input->setText("xyz");
    // The answer has to be planned before the click, because the question box opens while the
    // click is being handled.
    dialogs.plan_button(QMessageBox::Yes);
    click(f.bar->replace_all_btn);
    QCOMPARE(f.editor->toPlainText(), QString("xyz.xyz\n.xyz"));
    // The first box asks for confirmation, the second reports the result.
    QCOMPARE(dialogs.boxes.size(), 2);
    QCOMPARE(dialogs.boxes[0].title, QString("Replace All"));
    QCOMPARE(dialogs.boxes[0].text, QString("Replace 3 occurrence(s) of 'a' with 'xyz'?"));
    QCOMPARE(dialogs.boxes[1].title, QString("Replace All Complete"));
    QCOMPARE(dialogs.boxes[1].text, QString("Replaced 3 occurrence(s)."));
    QCOMPARE(f.bar->status_label->text(), QString("Replaced 3 occurrence(s)"));
    QCOMPARE(f.bar->status_tone(), Tone::Success);
    // A single undo has to bring back all three replacements, which fails if each one is recorded
    // as its own step. The replacement is longer than the search text, so every change also shifts
    // the matches after it by two.
    f.editor->undo();
    QCOMPARE(f.editor->toPlainText(), QString("a.a\n.a"));
}

void TestFindReplace::replaceAllAsksAndCanBeRefused_data() {
    QTest::addColumn<QString>("needle");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("boxes"); // "title: text"
    QTest::newRow("no") << "a" << int(QMessageBox::No)
                        << QStringList{"Replace All: Replace 2 occurrence(s) of 'a' with 'b'?"};
    // Yes is planned here too, so the unchanged text comes from having no match and not from a
    // refusal. One box appears and no question is asked.
    QTest::newRow("no match") << "q" << int(QMessageBox::Yes)
                              << QStringList{"Replace All: No matches found."};
}

void TestFindReplace::replaceAllAsksAndCanBeRefused() {
    QFETCH(QString, needle);
    QFETCH(int, answer);
    QFETCH(QStringList, boxes);
    ScriptedDialogs dialogs;
    Fixture f = open_bar("a a");
    f.bar->find_input->setText(needle);
    f.bar->replace_input->setText("b");
    dialogs.plan_button(QMessageBox::StandardButton(answer));
    click(f.bar->replace_all_btn);
    QStringList seen;
    for (const auto& b : dialogs.boxes)
        seen << b.title + ": " + b.text;
    // Comparing the whole list also proves that no completion box follows.
    QCOMPARE(seen, boxes);
    QCOMPARE(f.editor->toPlainText(), QString("a a"));
}

void TestFindReplace::optionChangesResetTheStatus() {
    ScriptedDialogs dialogs;
    Fixture f = open_bar("abc");
    f.bar->find_input->setText("zz");
    click(f.bar->count_btn);
    QCOMPARE(f.bar->status_tone(), Tone::Error);
    // Changing an option makes the old result out of date, so both the text and the tone are
    // reset.
    f.bar->whole_word_cb->setChecked(true);
    QCOMPARE(f.bar->status_label->text(), QString("Ready"));
    QCOMPARE(f.bar->status_tone(), Tone::Neutral);
    // Counting again moves the status away from "Ready"; without it the last check would pass on
    // the reset from the checkbox alone.
    click(f.bar->count_btn);
    QTest::keyClicks(f.bar->find_input, "z");
    QCOMPARE(f.bar->status_label->text(), QString("Ready"));
}

void TestFindReplace::closeButtonReturnsFocusToTheEditor() {
    Fixture f = open_bar("abc");
    QVERIFY(f.bar->find_input->hasFocus());
    QVERIFY(f.window->find_action->isChecked());
    // Closing by button must leave the same state as Escape does: bar hidden, menu action
    // unchecked and focus back in the editor.
    click(f.bar->close_btn);
    QVERIFY(f.bar->isHidden());
    QVERIFY(!f.window->find_action->isChecked());
    QVERIFY(f.editor->hasFocus());
}

// Supplies main() with a QApplication, which the widgets need. The class using Q_OBJECT is defined
// in this .cpp file, so the moc output has to be included below, after the class.
QTEST_MAIN(TestFindReplace)
#include "tst_find_replace.moc"
