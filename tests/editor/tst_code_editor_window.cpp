/*
 * Drives a shown CodeEditorWindow with keys, wheel steps and toolbar actions, and judges it by its
 * title, status bar, text and messages on the shared bus. A BusRecorder is made once the window is
 * open, so it holds just what the tested step sends, in order. ScriptedDialogs must exist, with
 * its answer planned, before the action that opens a dialog. Settings outlive a test, so the font
 * size is put back before each one.
 */
#include "EditorTestKit.h"
#include "ScriptedDialogs.h"

#include "core/AppPaths.h"
#include "editor/FindReplaceBar.h"
#include "editor/LineNumberArea.h"

#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QWheelEvent>
#include <QWindow>

using namespace editor_kit;

namespace {
// Reads the size from the settings file rather than from memory, so a change that was set but not
// saved shows up. Gives -1 when the file can't be opened or holds no such number.
int stored_font_size() {
    QFile f(get_settings().file_path());
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return QJsonDocument::fromJson(f.readAll()).object().value("editor_font_size").toInt(-1);
}
} // namespace

class TestCodeEditorWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { isolate_settings(); }
    // The font tests leave other sizes behind in the shared settings.
    void init() { get_settings().set("editor_font_size", 11); }
    void titleRunsFromRootToItem_data();
    void titleRunsFromRootToItem();
    void requestWithMissingFieldsOpensAtLineOne();
    void malformedRequestGivesNoWindow();
    void lineNumbersStartAtTheItemLine_data();
    void lineNumbersStartAtTheItemLine();
    void saveSendsCodeHistoryBeforeReturnedCode();
    void saveOfUnchangedTextSendsNothing();
    void saveStoresNormalisedIndentation_data();
    void saveStoresNormalisedIndentation();
    void closeAsksAboutUnsavedChanges_data();
    void closeAsksAboutUnsavedChanges();
    void fontStepsStayWithinLimitsAndAreStored_data();
    void fontStepsStayWithinLimitsAndAreStored();
    void positionsOfOtherWindowsAreIgnored();
    void cursorLineIsHighlightedAsItMoves();
    void toolbarIconsFallBackToTexts_data();
    void toolbarIconsFallBackToTexts();
    void titleMarksUnsavedTextAndSaveCanKeepTheWindowOpen();
    void goToLineCountsFromTheStartLine_data();
    void goToLineCountsFromTheStartLine();
    void matchingBracketIsHighlighted_data();
    void matchingBracketIsHighlighted();
};

void TestCodeEditorWindow::titleRunsFromRootToItem_data() {
    QTest::addColumn<QStringList>("parents");
    QTest::addColumn<QString>("title");
    // The parents run from the item up to the root, and the title shows them the other way round.
    QTest::newRow("three levels") << QStringList{"area", "Circle", "shapes"}
                                  << "[ shapes ] -> [ Circle ] -> [ area ]";
    QTest::newRow("root only") << QStringList{"shapes"} << "[ shapes ]";
    QTest::newRow("none") << QStringList{} << "";
}

void TestCodeEditorWindow::titleRunsFromRootToItem() {
    QFETCH(QStringList, parents);
    QFETCH(QString, title);
    auto w = open_window("x", 0, parents);
    QCOMPARE(w->windowHandle()->title(), title); // as the window system shows it
    QCOMPARE(w->toolbar_title->text(), QString("a1b2c3"));
    QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

void TestCodeEditorWindow::requestWithMissingFieldsOpensAtLineOne() {
    std::unique_ptr<CodeEditorWindow> w(
        CodeEditorWindow::from_request({"ffee01", "area", "Method", "return 1", false}, {}));
    QVERIFY(w);
    QCOMPARE(w->item_id(), QString("ffee01"));
    QCOMPARE(w->item_line(), 0);
    QCOMPARE(w->start_line_number(), 1);
    QCOMPARE(w->editor->toPlainText(), QString("return 1"));
    // "[*]" is Qt's placeholder for the modified mark and stays in windowTitle(), so it is removed
    // before the comparison. Without parents nothing else is left.
    QCOMPARE(w->windowTitle().remove("[*]"), QString());
}

void TestCodeEditorWindow::malformedRequestGivesNoWindow() {
    // Two fields are too few for a request.
    QVERIFY(!CodeEditorWindow::from_request({"ffee01", "area"}, {}));
    // The count is right here, but the identifier is null.
    QVERIFY(!CodeEditorWindow::from_request({QVariant(), "t", "Method", "", false}, {}));
}

void TestCodeEditorWindow::lineNumbersStartAtTheItemLine_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("first");
    QTest::newRow("unknown line") << 0 << 1;
    QTest::newRow("line 42") << 42 << 42;
}

void TestCodeEditorWindow::lineNumbersStartAtTheItemLine() {
    QFETCH(int, line);
    QFETCH(int, first);
    auto w = open_window("def area(self):\n    return 1\n", line);
    const QList<int> numbers = w->line_number_area->visible_numbers();
    QCOMPARE(numbers.mid(0, 3), (QList<int>{first, first + 1, first + 2}));
    QTest::keyClick(w->editor, Qt::Key_Down);
    // The status bar counts like the number area: one step down from 42 shows 43.
    QCOMPARE(w->status_bar->currentMessage(), QString("L : %1  C : 1").arg(first + 1));
}

void TestCodeEditorWindow::saveSendsCodeHistoryBeforeReturnedCode() {
    ScriptedDialogs dialogs;
    auto w = open_window("x = 1");
    BusRecorder bus({"CodeEditorWindow"});
    // A new window has its cursor at the start, so End is needed for the "2" to turn "x = 1" into
    // "x = 12".
    QTest::keyClick(w->editor, Qt::Key_End);
    QTest::keyClicks(w->editor, "2");
    QTest::keyClick(w->editor, Qt::Key_S, Qt::ControlModifier);
    // The order matters to those who listen: first the history entry, then the new code, and only
    // then the two messages of closing.
    QCOMPARE(bus.commands,
             (QStringList{"save_code", "returned-code", "remove_code_operations", "editor_closed"}));
    QCOMPARE(bus.payloads[0].toList(), (QVariantList{"a1b2c3", "x = 12"}));
    QCOMPARE(bus.payloads[1].toList(), (QVariantList{"a1b2c3", "x = 12"}));
    QCOMPARE(bus.payloads[3].toString(), QString("a1b2c3"));
    QVERIFY(dialogs.boxes.isEmpty()); // saved first, so closing does not ask
    QVERIFY(!w->isVisible());
    QCOMPARE(w->item_code(), QString("x = 12"));
}

void TestCodeEditorWindow::saveOfUnchangedTextSendsNothing() {
    auto w = open_window("x = 1");
    BusRecorder bus({"CodeEditorWindow"});
    // Called directly, because Ctrl+S would also close the window and add its messages.
    w->save_code();
    QVERIFY(bus.commands.isEmpty());
    QCOMPARE(w->status_bar->currentMessage(), QString("No changes to save"));
}

void TestCodeEditorWindow::saveStoresNormalisedIndentation_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("saved");
    QTest::newRow("tab") << "if x:\n\ty = 1"
                         << "if x:\n    y = 1";
    // With a tab size of 4, three blanks are raised to 4, so the line stays inside the block.
    QTest::newRow("three blanks stay in the block") << "if x:\n   y = 1"
                                                    << "if x:\n    y = 1";
    // The tab and two blanks reach column 6, which comes down to 4.
    QTest::newRow("tab and two blanks") << "if x:\n\t  y = 1"
                                        << "if x:\n    y = 1";
}

void TestCodeEditorWindow::saveStoresNormalisedIndentation() {
    QFETCH(QString, code);
    QFETCH(QString, saved);
    auto w = open_window(code);
    BusRecorder bus({"CodeEditorWindow"});
    // Nothing was typed here. The save goes through because the normalised text differs from the
    // stored code.
    w->save_code();
    // No closing messages follow: save_code() leaves the window open.
    QCOMPARE(bus.commands, (QStringList{"save_code", "returned-code"}));
    QCOMPARE(bus.payloads[1].toList().value(1).toString(), saved);
    QCOMPARE(w->editor->toPlainText(), saved);
    QCOMPARE(w->status_bar->currentMessage(), QString("Code saved for: method"));
    // the normalisation is one undo step of its own
    w->editor->undo();
    // One undo brings back the original indentation, so the user can step out of the rewrite.
    QCOMPARE(w->editor->toPlainText(), code);
}

void TestCodeEditorWindow::closeAsksAboutUnsavedChanges_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("cancel keeps the window") << int(QMessageBox::Cancel) << false << QStringList{};
    // Discarding skips both save messages but still announces the close.
    QTest::newRow("discard closes without saving")
        << int(QMessageBox::Discard) << true << QStringList{"remove_code_operations", "editor_closed"};
    QTest::newRow("save saves then closes")
        << int(QMessageBox::Save) << true
        << QStringList{"save_code", "returned-code", "remove_code_operations", "editor_closed"};
}

void TestCodeEditorWindow::closeAsksAboutUnsavedChanges() {
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QStringList, sent);
    ScriptedDialogs dialogs;
    // Released from the unique_ptr because the window is to delete itself on close; two owners
    // would delete it twice.
    auto* w = open_window("x = 1").release();
    w->setAttribute(Qt::WA_DeleteOnClose, true); // as the scene uses it
    // Turns null when the window is destroyed, which makes it possible to ask without touching
    // freed memory.
    QPointer<CodeEditorWindow> alive(w);
    BusRecorder bus({"CodeEditorWindow"});
    QTest::keyClicks(w->editor, "y");
    // Planned before close(), which asks its question before it returns.
    dialogs.plan_button(QMessageBox::StandardButton(answer));
    w->close();
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.last().kind, QString("question"));
    QCOMPARE(dialogs.last().title, QString("Unsaved Changes"));
    QCOMPARE(dialogs.last().text, QString("Do you want to save changes before closing?"));
    QCOMPARE(bus.commands, sent);
    // Delete-on-close only queues the deletion, so it is carried out here before the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(alive.isNull(), closed);
    // After Cancel the window is still there with the typed "y" in front of the stored code, and
    // the test has to delete it.
    if (!closed) {
        QCOMPARE(w->editor->toPlainText(), QString("yx = 1"));
        QCOMPARE(w->item_code(), QString("x = 1"));
        delete w;
    }
}

void TestCodeEditorWindow::fontStepsStayWithinLimitsAndAreStored_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("via");
    QTest::addColumn<int>("expected");
    QTest::newRow("larger") << 11 << "button+" << 12;
    QTest::newRow("smaller by shortcut") << 11 << "Ctrl+-" << 10;
    QTest::newRow("larger by shortcut") << 11 << "Ctrl+=" << 12;
    // The sizes run from 8 to 30, and the rows that start on a limit must not pass it.
    QTest::newRow("30 stays 30") << 30 << "button+" << 30;
    QTest::newRow("8 stays 8") << 8 << "button-" << 8;
    QTest::newRow("wheel up") << 11 << "wheel+" << 12;
    QTest::newRow("wheel up at 30") << 30 << "wheel+" << 30;
    QTest::newRow("wheel down") << 9 << "wheel-" << 8;
}

void TestCodeEditorWindow::fontStepsStayWithinLimitsAndAreStored() {
    QFETCH(int, start);
    QFETCH(QString, via);
    QFETCH(int, expected);
    // Set before the window opens, as the editor takes its size from the settings then.
    get_settings().set("editor_font_size", start);
    auto w = open_window("x = 1");
    QCOMPARE(w->editor->font().pointSize(), start);
    get_settings().set("editor_font_size", -1); // shows that the step writes it
    // Puts the -1 into the file as well. Even a step that stays at 8 or 30 must then write its
    // value, or the checks below find -1.
    get_settings().save();
    if (via == "button+")
        w->font_increase_action->trigger();
    else if (via == "button-")
        w->font_decrease_action->trigger();
    else if (via.startsWith("wheel")) {
        const QPoint centre = w->editor->viewport()->rect().center();
        // 120 units are one notch of a common wheel, and Ctrl turns the scroll into a font step.
        // The event goes to the viewport, which is where a scroll area receives wheel events.
        QWheelEvent e(centre, w->editor->viewport()->mapToGlobal(centre), QPoint(),
                      QPoint(0, via.endsWith('+') ? 120 : -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->editor->viewport(), &e);
    } else {
        // The row's name of the shortcut is parsed into key and modifiers, so the real shortcut is
        // tested and not the action behind it.
        const QKeyCombination k = QKeySequence(via)[0];
        QTest::keyClick(w->editor, k.key(), k.keyboardModifiers());
    }
    QCOMPARE(w->editor->font().pointSize(), expected);
    QVERIFY(w->editor->font().bold());
    QCOMPARE(get_settings().get_int("editor_font_size"), expected);
    // The size has to agree in three places: the editor's font, the settings in memory and the
    // file.
    QCOMPARE(stored_font_size(), expected);
}

void TestCodeEditorWindow::positionsOfOtherWindowsAreIgnored() {
    auto first = open_window("a\nb\nc", 10);
    auto second = open_window("a\nb\nc", 20);
    // Taken after both windows are open, so only the key press below could change it.
    const QString before = first->status_bar->currentMessage();
    QTest::keyClick(second->editor, Qt::Key_Down);
    QCOMPARE(second->status_bar->currentMessage(), QString("L : 21  C : 1"));
    QCOMPARE(first->status_bar->currentMessage(), before);
}

void TestCodeEditorWindow::cursorLineIsHighlightedAsItMoves() {
    auto w = open_window("a\nb\nc");
    QTest::keyClick(w->editor, Qt::Key_Down);
    QTest::keyClick(w->editor, Qt::Key_Down);
    const auto extra = w->editor->extraSelections();
    QCOMPARE(extra.size(), 1);
    // Blocks count from 0, so two steps down from the first line end at block 2. The text has no
    // brackets, hence a single selection.
    QCOMPARE(extra[0].cursor.blockNumber(), 2);
    QCOMPARE(extra[0].format.background().color(), QColor(45, 45, 55));
    // Makes the bar span the whole row and not just the text in it.
    QVERIFY(extra[0].format.boolProperty(QTextFormat::FullWidthSelection));
}

void TestCodeEditorWindow::toolbarIconsFallBackToTexts_data() {
    QTest::addColumn<bool>("icons");
    QTest::newRow("icon files present") << true;
    QTest::newRow("icon files missing") << false;
}

void TestCodeEditorWindow::toolbarIconsFallBackToTexts() {
    QFETCH(bool, icons);
    QTemporaryDir app;
    // The folder exists in both rows; only the image files differ.
    QDir(app.path()).mkpath("assets/image");
    if (icons) {
        QPixmap pixel(16, 16);
        pixel.fill(Qt::red);
        for (const char* name :
             {"save.png", "save_keep.png", "find.png", "font_decrease.png", "font_increase.png"})
            QVERIFY(pixel.save(app.filePath(QString("assets/image/") + name)));
    }
    AppPaths::set_app_folder(app.path());
    auto w = open_window("x");
    // Put back before the first check, because a failing QCOMPARE returns at once and would leave
    // the folder set for later tests.
    AppPaths::set_app_folder(QString());
    for (QAction* a : {w->save_action, w->save_keep_open_action, w->find_action, w->font_decrease_action,
                       w->font_increase_action})
        QCOMPARE(a->icon().isNull(), !icons);
    // From here on the values hold for both rows: the texts and tool tips are set whether or not
    // an icon was found.
    QCOMPARE(w->save_keep_open_action->text(), QString("Save"));
    QCOMPARE(w->save_keep_open_action->toolTip(), QString("Save (Ctrl+Shift+S)"));
    QCOMPARE(w->find_action->text(), QString("🔍"));
    QCOMPARE(w->font_decrease_action->text(), QString("A-"));
    QCOMPARE(w->font_increase_action->text(), QString("A+"));
    QCOMPARE(w->save_action->toolTip(), QString("Save and Close (Ctrl+S)"));
    QCOMPARE(w->find_action->toolTip(), QString("Find & Replace (Ctrl+F)"));
}

void TestCodeEditorWindow::titleMarksUnsavedTextAndSaveCanKeepTheWindowOpen() {
    auto w = open_window("x = 1", 0, {"area"});
    BusRecorder bus({"CodeEditorWindow"});
    QCOMPARE(w->windowHandle()->title(), QString("[ area ]"));
    QTest::keyClicks(w->editor, "y");
    // The mark depends on the text differing from the saved one, so the Backspace below clears it
    // again.
    QCOMPARE(w->windowHandle()->title(), QString("[ area ]*"));
    QTest::keyClick(w->editor, Qt::Key_Backspace); // back to the saved text
    QCOMPARE(w->windowHandle()->title(), QString("[ area ]"));
    QTest::keyClicks(w->editor, "2");
    // The variant with Shift saves without closing, so the two closing messages are missing from
    // the list below.
    QTest::keyClick(w->editor, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(w->isVisible());
    QCOMPARE(bus.commands, (QStringList{"save_code", "returned-code"}));
    QCOMPARE(w->item_code(), QString("2x = 1"));
    QCOMPARE(w->windowHandle()->title(), QString("[ area ]"));
    // the undo history survives a save that changed no indentation
    w->editor->undo();
    QCOMPARE(w->editor->toPlainText(), QString("x = 1"));
    // Undoing past the save makes the text differ from the stored code, so the mark comes back.
    QCOMPARE(w->windowHandle()->title(), QString("[ area ]*"));
    // Returns to the saved text, so the window ends the test with nothing unsaved.
    w->editor->redo();
}

void TestCodeEditorWindow::goToLineCountsFromTheStartLine_data() {
    QTest::addColumn<QString>("answer"); // "" cancels
    QTest::addColumn<int>("block");      // where the cursor ends
    QTest::addColumn<QString>("status");
    // Numbering starts at 40, so 41 is the second line, which is block 1.
    QTest::newRow("second line") << "41" << 1 << "";
    // Blanks around the number are ignored.
    QTest::newRow("last line") << " 42 " << 2 << "";
    // One below the first number: the cursor stays where it was and the status bar says why.
    QTest::newRow("before the first") << "39" << 0 << "No line 39 here";
    QTest::newRow("not a number") << "x" << 0 << "No line x here";
    QTest::newRow("cancelled") << "" << 0 << "";
}

void TestCodeEditorWindow::goToLineCountsFromTheStartLine() {
    QFETCH(QString, answer);
    QFETCH(int, block);
    QFETCH(QString, status);
    ScriptedDialogs dialogs;
    auto w = open_window("a\nb\nc", 40);
    // The answer must be ready before the key press, which opens the dialog and returns only after
    // it is closed.
    dialogs.plan(answer);
    QTest::keyClick(w->editor, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(dialogs.last().title, QString("Go to Line"));
    // Three lines from 40 on give 40 + 3 - 1 = 42 as the last number.
    QCOMPARE(dialogs.last().text, QString("Line (40 - 42):"));
    QCOMPARE(w->editor->textCursor().blockNumber(), block);
    // An empty status in a row means that the message is not checked.
    if (!status.isEmpty())
        QCOMPARE(w->status_bar->currentMessage(), status);
}

void TestCodeEditorWindow::matchingBracketIsHighlighted_data() {
    QTest::addColumn<QString>("text"); // "|" is the cursor
    // Text positions of the highlighted brackets, counted from 0 without the "|" and in rising
    // order.
    QTest::addColumn<QList<int>>("marked");
    // The cursor stands behind the closer at 8. Going back, the pair at 5 and 7 cancels out, so
    // the partner is at 1.
    QTest::newRow("after a closer") << "f(a, (b))|" << QList<int>{1, 8};
    // Going forward from 4, the inner pair at 8 and 10 is skipped and 11 matches.
    QTest::newRow("before an opener") << "x = |[1, [2]]" << QList<int>{4, 11};
    QTest::newRow("across lines") << "d = {\n 'a': 1\n}|" << QList<int>{4, 14};
    // The quoted brackets at 3 and 8 do not count; otherwise the search back from 10 would stop at
    // 8.
    QTest::newRow("brackets in strings pass") << "f(')', \"(\")|" << QList<int>{1, 10};
    // The ")" at 6 is behind the "#", so the partner of the opener at 0 is the one on the next
    // line.
    QTest::newRow("brackets in a comment pass") << "(a  # )\n)|" << QList<int>{0, 8};
    // A bracket without a partner is still marked, alone.
    QTest::newRow("unmatched") << "f(|" << QList<int>{1};
    QTest::newRow("no bracket") << "a|b" << QList<int>{};
}

void TestCodeEditorWindow::matchingBracketIsHighlighted() {
    QFETCH(QString, text);
    QFETCH(QList<int>, marked);
    auto w = open_window();
    set_marked_text(w->editor, text);
    QList<int> found;
    const auto selections = w->editor->extraSelections();
    for (const auto& s : selections)
        if (s.cursor.hasSelection())
            found << s.cursor.selectionStart();
    // Makes the comparison independent of which bracket the editor adds first.
    std::sort(found.begin(), found.end());
    QCOMPARE(found, marked);
}

QTEST_MAIN(TestCodeEditorWindow)
#include "tst_code_editor_window.moc"
