// Completion in a shown editor, driven by real key events: against a scripted engine
// (fixed answers, a slow answer, no answer) and against jedi itself.
#include "EditorTestKit.h"

#include "editor/AutoCompleteSystem.h"
#include "editor/CompletionContext.h"
#include "editor/DesignCompletion.h"
#include "editor/EditorDiagnostics.h"
#include "canvas/BaseItem.h"
#include "canvas/DesignScene.h"
#include "python/PythonService.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>

using namespace editor_kit;

namespace {
// Answers "completions" by what the source holds: "slow" sleeps 5 s, "none" gives no
// candidate, "many" 30 of them, anything else 3; the first has 201 characters of help.
const char* scripted_engine = R"(import json, sys, time
print('{"quorvin_helper": 1}', flush=True)
for line in sys.stdin:
    r = json.loads(line)
    p = r.get('params') or {}
    out = []
    if r['method'] == 'completions':
        src = p['source']
        if 'slow' in src:
            time.sleep(5)
        if 'boom' in src:
            print(json.dumps({'id': r['id'], 'error': 'jedi failed here'}), flush=True)
            continue
        n = 0 if 'none' in src else 30 if 'many' in src else 3
        kinds = ['function', 'module', 'keyword']
        out = [{'name': 'cand%02d' % i, 'type': kinds[i % 3], 'complete': '',
                'doc': 'd' * 201 if i == 0 else ''} for i in range(n)]
    print(json.dumps({'id': r['id'], 'result': {'completions': out}}), flush=True)
)";

// Blocks until the interpreter ends. An interpreter that can't be started or that crashes gives a
// negative result, so it counts as one without jedi, just like a failed import.
bool has_jedi(const QString& python) {
    return !python.isEmpty() && QProcess::execute(python, {"-c", "import jedi"}) == 0;
}

// Returns the row texts from top to bottom, so the tests can check the order as well as the
// content.
QStringList rows(const AutoCompleteSystem* ac) {
    QStringList out;
    for (int i = 0; i < ac->list_widget->count(); ++i)
        out << ac->list_widget->item(i)->text();
    return out;
}

// Sent to the editor as a key event, so the request passes through the same key handling as a
// user's.
void ctrl_space(QWidget* w) {
    QTest::keyClick(w, Qt::Key_Space, Qt::ControlModifier);
}
} // namespace

// initTestCase writes the scripted engine to a file and looks for a Python with jedi. Before every
// test function and data row, init goes back to the scripted engine, and the jedi tests switch
// over with _use_jedi or skip. The completion service is shared by all editor windows, so a test
// that changes its script or interpreter would affect the next one without init.
class TestAutoComplete : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void contextPlacesTheSnippet_data();
    void contextPlacesTheSnippet();

    void popupShowsTwentyRowsColouredByKind();
    void popupHeightFollowsRows_data();
    void popupHeightFollowsRows();
    void documentationIsCutAndEscaped();
    void rowsWrapAroundFromTheEditorKeys();
    void escapeDisarmsAndAnEmptyAnswerKeepsArmed();
    void settingOffMeansNoPopupAndNoRequest();
    void asYouTypeOpensAfterADotOrThreeLetters_data();
    void asYouTypeOpensAfterADotOrThreeLetters();
    void killedHelperDoesNotFreezeTypingAndRestarts();
    void missingPythonIsSaidOnce();
    void aFailureAtOnePlaceIsSaidAndClears();

    void jediCompletesAModuleAttribute();
    void jediCompletesInTheMiddleOfAnIdentifier();
    void jediCompletesAMethodOfAClassInTheMergedFile();
    void twoWindowsEachGetTheirAnswers();
    void aDesignNeverMergedCompletes_data();
    void aDesignNeverMergedCompletes();
    void diagnosticsReadTheItemInItsModule();

private:
    void _use_engine(const QString& script);
    bool _use_jedi();
    // Holds engine.py, which the helper is started from, so it has to last as long as the test
    // object.
    QTemporaryDir dir_;
    // Stays empty when no interpreter tried can import jedi; the jedi tests then skip.
    QString jedi_python_;
};

void TestAutoComplete::initTestCase() {
    isolate_settings();
    QVERIFY(dir_.isValid());
    QFile f(dir_.filePath("engine.py"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(scripted_engine);
    // Closing writes the buffered text to disk, where the helper process reads it.
    f.close();
    // The interpreter the application would use is tried first and the system's python3 second;
    // the first one with jedi is kept.
    const QString found = PythonService::interpreter();
    for (const QString& p : {found, QString("/usr/bin/python3")})
        if (has_jedi(p)) {
            jedi_python_ = p;
            break;
        }
}

// Sets back what single tests change: the interpreter path, the completion switch and the engine's
// script.
void TestAutoComplete::init() {
    get_settings().set("python_interpreter", "");
    get_settings().set("autocomplete", true);
    _use_engine(dir_.filePath("engine.py"));
}

// A helper already running would go on with the script it was started with. Stopping it makes the
// next request start a new one from the path set here.
void TestAutoComplete::_use_engine(const QString& script) {
    AutoCompleteSystem::service().stop();
    AutoCompleteSystem::service().set_script_path(script);
}

// Returns false before touching any setting, so a test that skips leaves the scripted engine in
// place.
bool TestAutoComplete::_use_jedi() {
    if (jedi_python_.isEmpty())
        return false;
    get_settings().set("python_interpreter", jedi_python_);
    _use_engine(QString());
    return true;
}

void TestAutoComplete::contextPlacesTheSnippet_data() {
    QTest::addColumn<QString>("module"); // its key: package path and title
    QTest::addColumn<QString>("merged"); // the merged file, "" for none
    QTest::addColumn<QString>("module_code");
    QTest::addColumn<int>("item_line");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // snippet "def m(self):\n    se" with the cursor at the end (line 2, column 6)
    QTest::newRow("where the item stands") << "shapes" << "import os\nclass A:\n    def m(self):\n        pass"
                                           << "" << 3
                                           << "import os\nclass A:\n    def m(self):\n        se\n"
                                              "    def m(self):\n        pass"
                                           << 4 << 10;
    QTest::newRow("after the file when the line is unknown")
        << "shapes" << "x = 1\n"
        << "" << 1 << "x = 1\n\n\ndef m(self):\n    se" << 5 << 6;
    QTest::newRow("line past the file") << "shapes" << "x = 1"
                                        << "" << 9 << "x = 1\n\ndef m(self):\n    se" << 4 << 6;
    QTest::newRow("module code") << "shapes" << ""
                                 << "import os" << 3 << "import os\n\ndef m(self):\n    se" << 4 << 6;
    QTest::newRow("snippet alone") << "shapes" << ""
                                   << "" << 3 << "def m(self):\n    se" << 2 << 6;
    // The module's key holds the package path, so the text must come from src/geo/two/shapes.py.
    QTest::newRow("the file of a package's module") << "geo/two/shapes"
                                                     << "x = 1\n"
                                                     << "" << 1 << "x = 1\n\n\ndef m(self):\n    se" << 5 << 6;
}

void TestAutoComplete::contextPlacesTheSnippet() {
    QFETCH(QString, module);
    QFETCH(QString, merged);
    QFETCH(QString, module_code);
    QFETCH(int, item_line);
    QTemporaryDir project;
    // Creates src as well, which the rows without a package write to.
    QVERIFY(QDir(project.path()).mkpath("src/geo/two"));
    if (!merged.isEmpty()) {
        // The file object ends with this block, which closes it and writes the text out before
        // build looks for it.
        QFile f(project.filePath("src/" + module + ".py"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(merged.toUtf8());
    }
    // The project file p.oop is not created: its path serves to find the src folder beside it.
    const auto c = CompletionContext::build("def m(self):\n    se", 2, 6, item_line, module_code, module,
                                            project.filePath("p.oop"));
    QTEST(c.source, "source");
    QTEST(c.line, "line");
    QTEST(c.column, "column");
}

// The text "many" makes the engine send 30 candidates, of which the popup must keep the first 20.
// Kinds repeat in the order function, module, keyword, so the first three rows cover three
// colours.
void TestAutoComplete::popupShowsTwentyRowsColouredByKind() {
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    ctrl_space(w->editor);
    QTest::keyClicks(w->editor, "many");
    QTRY_VERIFY(ac->isVisible());
    QCOMPARE(ac->list_widget->count(), 20);
    QCOMPARE(rows(ac).first(), QString("cand00"));
    QCOMPARE(rows(ac).last(), QString("cand19"));
    QCOMPARE(ac->list_widget->item(0)->foreground().color(), QColor("#FFD54F"));
    QCOMPARE(ac->list_widget->item(1)->foreground().color(), QColor("#BA68C8"));
    QCOMPARE(ac->list_widget->item(2)->foreground().color(), QColor("#FF6347"));
    // Twenty rows would need more than 200 pixels, so this is also the greatest height.
    QCOMPARE(ac->size(), QSize(220, 200));
    // under the cursor, 4 px down
    const QRect r = w->editor->cursorRect();
    // The cursor rectangle is in viewport coordinates, so the viewport, not the editor, maps it to
    // the screen.
    QCOMPARE(ac->pos(), w->editor->viewport()->mapToGlobal(r.bottomRight()) + QPoint(0, 4));
    QVERIFY(ac->doc_popup->isVisible());
    QCOMPARE(ac->doc_popup->pos(), ac->mapToGlobal(QPoint(ac->width(), 0)) + QPoint(5, 0));
    QVERIFY(ac->doc_popup->width() <= 250);
    // Return inserts the row over the word at the cursor and disarms
    QTest::keyClick(w->editor, Qt::Key_Down);
    QTest::keyClick(w->editor, Qt::Key_Return);
    QCOMPARE(marked_text(w->editor), QString("cand01|"));
    QVERIFY(!ac->active);
    QVERIFY(!ac->isVisible());
    QVERIFY(!ac->doc_popup->isVisible());
}

// A row adds 22 pixels to a base of 10: 1 row gives 32 and 8 rows give 186. Nine rows would give
// 208, which is cut to 200.
void TestAutoComplete::popupHeightFollowsRows_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    QTest::newRow("1 row") << 1 << 32;
    QTest::newRow("8 rows") << 8 << 186;
    QTest::newRow("9 rows") << 9 << 200;
}

void TestAutoComplete::popupHeightFollowsRows() {
    QFETCH(int, count);
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    QList<AutoCompleteSystem::Candidate> list;
    for (int i = 0; i < count; ++i)
        list.append({QString("n%1").arg(i), "param", "", ""});
    // Hands the rows to the popup directly, so neither the helper nor the typed text plays a part
    // in the height.
    ac->show_candidates(list);
    QTEST(ac->height(), "height");
    QCOMPARE(ac->list_widget->item(0)->foreground().color(), QColor("#9CDCFE"));
}

void TestAutoComplete::documentationIsCutAndEscaped() {
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    // A candidate holds its name, its kind, the text still to be typed and its documentation. The
    // first has 201 characters of help, one over the limit, and an empty kind, which is shown as
    // "unknown".
    ac->show_candidates({{"first", "", "", QString(201, 'd')}, {"lt", "class", "t", "a < b & c"}});
    const QString first = ac->doc_label->text();
    QVERIFY(first.contains(QString(200, 'd') + "..."));
    QVERIFY(!first.contains(QString(201, 'd')));
    QVERIFY(first.contains("unknown"));
    QTest::keyClick(w->editor, Qt::Key_Down);
    // Unescaped, the "<" and "&" of the help would be taken as markup by the label.
    QVERIFY(ac->doc_label->text().contains("a &lt; b &amp; c"));
    QVERIFY(ac->doc_label->text().contains(">t<")); // the remaining text in place of the name
    ac->deactivate();
    QVERIFY(!ac->doc_popup->isVisible());
}

// The engine gives 3 rows, so Up from row 0 goes to row 2 and Down from there back to 0. The last
// Up selects row 2 again, and Tab puts in cand02. The keys go to the editor, which keeps the focus
// while the popup is open.
void TestAutoComplete::rowsWrapAroundFromTheEditorKeys() {
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    ctrl_space(w->editor);
    QTRY_VERIFY(ac->isVisible());
    QCOMPARE(ac->list_widget->currentRow(), 0);
    QTest::keyClick(w->editor, Qt::Key_Up);
    QCOMPARE(ac->list_widget->currentRow(), 2);
    QTest::keyClick(w->editor, Qt::Key_Down);
    QCOMPARE(ac->list_widget->currentRow(), 0);
    QTest::keyClick(w->editor, Qt::Key_Up);
    QTest::keyClick(w->editor, Qt::Key_Tab);
    QCOMPARE(marked_text(w->editor), QString("cand02|"));
}

void TestAutoComplete::escapeDisarmsAndAnEmptyAnswerKeepsArmed() {
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    ctrl_space(w->editor);
    QTest::keyClicks(w->editor, "none");
    // No request left open means that the empty answer has arrived. The short wait after it gives
    // a wrongly opened popup time to show.
    QTRY_COMPARE(AutoCompleteSystem::service().pending_count(), 0);
    QTest::qWait(20);
    QVERIFY(!ac->isVisible());
    QVERIFY(ac->active);
    // more text with candidates shows it again without a second Ctrl+Space
    QTest::keyClick(w->editor, Qt::Key_Backspace);
    // Backspace leaves "non", which no longer holds "none", so the engine answers with 3
    // candidates.
    QTRY_VERIFY(ac->isVisible());
    QTest::keyClick(w->editor, Qt::Key_Escape);
    QVERIFY(!ac->active);
    QVERIFY(!ac->isVisible());
    QVERIFY(w->isVisible()); // Escape went to the popup, not to the window
    QTest::keyClicks(w->editor, "x");
    // That something does not appear can be seen by waiting alone, so the events get 50 ms to
    // bring up a popup.
    QTest::qWait(50);
    QVERIFY(!ac->isVisible());
}

void TestAutoComplete::settingOffMeansNoPopupAndNoRequest() {
    // Has to be set before the window opens, because the window takes the setting over when it
    // loads its code.
    get_settings().set("autocomplete", false);
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    QVERIFY(!ac->autocomplete_enabled);
    ctrl_space(w->editor);
    QTest::keyClicks(w->editor, "abc");
    // Read right after the keys, before the event loop could bring in an answer, so a request sent
    // by mistake would still be counted.
    QCOMPARE(AutoCompleteSystem::service().pending_count(), 0);
    QTest::qWait(50);
    QVERIFY(!ac->isVisible());
    QVERIFY(!ac->active);
    // the window applies the setting whenever it loads its code
    get_settings().set("autocomplete", true);
    w->load_code();
    ctrl_space(w->editor);
    QTRY_VERIFY(ac->isVisible());
}

// Here Ctrl+Space is not pressed: the typed text alone must open the popup or leave it closed. The
// unclosed quote in "s = 'abcd" keeps the cursor inside the string, where even four letters open
// nothing.
void TestAutoComplete::asYouTypeOpensAfterADotOrThreeLetters_data() {
    QTest::addColumn<bool>("setting");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opens");
    QTest::newRow("three letters") << true << "abc" << true;
    QTest::newRow("two letters") << true << "ab" << false;
    QTest::newRow("after a dot") << true << "x." << true;
    QTest::newRow("a number's dot") << true << "1." << false;
    QTest::newRow("in a string") << true << "s = 'abcd" << false;
    QTest::newRow("in a comment") << true << "# abcd" << false;
    QTest::newRow("off by default") << false << "abcd" << false;
}

void TestAutoComplete::asYouTypeOpensAfterADotOrThreeLetters() {
    QFETCH(bool, setting);
    QFETCH(QString, typed);
    QFETCH(bool, opens);
    if (setting)
        get_settings().set("autocomplete_as_you_type", true);
    auto w = open_window();
    // The open window has already taken the setting over, so it can be put back now, before a
    // failing check could leave it on for the next row.
    get_settings().set("autocomplete_as_you_type", false);
    AutoCompleteSystem* ac = w->editor->completion();
    QTest::keyClicks(w->editor, typed);
    if (opens) {
        QTRY_VERIFY(ac->isVisible());
        // a candidate put in does not open it again by itself
        QTest::keyClick(w->editor, Qt::Key_Return);
        QVERIFY(!ac->active);
        // Long enough for a request started by the inserted text to be answered and to open the
        // popup again.
        QTest::qWait(100);
        QVERIFY(!ac->isVisible());
    } else {
        QTest::qWait(150);
        QVERIFY(!ac->isVisible());
        QVERIFY(!ac->active);
    }
}

// The engine sleeps 5 s on a text with "slow", which leaves time to type and to kill it in the
// middle of a request.
void TestAutoComplete::killedHelperDoesNotFreezeTypingAndRestarts() {
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    PythonService& helper = AutoCompleteSystem::service();
    ctrl_space(w->editor);
    QTest::keyClicks(w->editor, "slow");
    // Waits for a running process with an open request: the kill below needs a valid process id,
    // and an unanswered request is what is tested.
    QTRY_VERIFY(helper.process_id() > 0 && helper.pending_count() > 0);
    // typing goes on while the helper sleeps
    QTest::keyClicks(w->editor, "ly");
    QCOMPARE(w->editor->toPlainText(), QString("slowly"));
    ::kill(pid_t(helper.process_id()), SIGKILL);
    QTRY_VERIFY(w->completion_status->isVisible());
    QVERIFY(w->completion_status->text().contains("Completion unavailable"));
    QVERIFY(!ac->isVisible());
    // The dead helper can't answer any more, so its open requests must be dropped and not counted
    // for ever.
    QTRY_COMPARE(helper.pending_count(), 0);
    // the next change starts a fresh helper, which answers
    w->editor->selectAll();
    // Typing over the selection replaces "slowly", so the new text no longer makes the engine
    // sleep.
    QTest::keyClicks(w->editor, "fast");
    QTRY_VERIFY(ac->isVisible());
    QVERIFY(!w->completion_status->isVisible());
}

void TestAutoComplete::missingPythonIsSaidOnce() {
    get_settings().set("python_interpreter", dir_.filePath("no-python"));
    // A helper already running would go on answering with the interpreter it was started with and
    // hide the bad path.
    AutoCompleteSystem::service().stop();
    auto w = open_window();
    int said = 0;
    // Empty messages are not counted: what must come once is the text that says what is wrong.
    connect(w->editor->completion(), &AutoCompleteSystem::unavailable, this,
            [&](const QString& m) { said += m.isEmpty() ? 0 : 1; });
    ctrl_space(w->editor);
    QTest::keyClicks(w->editor, "abc");
    QTRY_VERIFY(said > 0);
    // Three more changes with the same bad interpreter must add no further message, though the
    // typed text still arrives.
    QTest::keyClicks(w->editor, "def");
    QTest::qWait(50);
    QCOMPARE(said, 1);
    QCOMPARE(w->editor->toPlainText(), QString("abcdef"));
    QVERIFY(w->completion_status->text().contains("could not be started"));
}

// The engine answers "boom" with an error for that request and keeps running, unlike the killed
// helper. The status shows the error's text behind a fixed beginning and goes away with the next
// good answer.
void TestAutoComplete::aFailureAtOnePlaceIsSaidAndClears() {
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    ctrl_space(w->editor);
    QTest::keyClicks(w->editor, "boom");
    QTRY_VERIFY(w->completion_status->isVisible());
    QCOMPARE(w->completion_status->text(), QString("⚠️ No completion here: jedi failed here"));
    QVERIFY(!ac->isVisible());
    w->editor->selectAll();
    QTest::keyClicks(w->editor, "fine"); // still armed: the next place answers
    QTRY_VERIFY(ac->isVisible());
    QVERIFY(!w->completion_status->isVisible());
}

void TestAutoComplete::jediCompletesAModuleAttribute() {
    if (!_use_jedi())
        QSKIP("no Python with jedi (tried the python3 on the search path and /usr/bin/python3)");
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    set_marked_text(w->editor, "import os\n|");
    ctrl_space(w->editor);
    QTest::keyClicks(w->editor, "os.pa");
    // Earlier answers, such as the one for the text before "os.", may show first, so the wait is
    // for the wanted row and not just for a visible popup. The 20 s replace the usual 5 s of
    // QTRY_VERIFY because jedi has to load and read modules.
    QTRY_VERIFY_WITH_TIMEOUT(ac->isVisible() && rows(ac).contains("path"), 20000);
    // Comes to an end because the list was just seen to hold "path" and Down wraps round at the
    // last row.
    while (ac->list_widget->currentItem()->text() != "path")
        QTest::keyClick(w->editor, Qt::Key_Down);
    QTest::keyClick(w->editor, Qt::Key_Return);
    QCOMPARE(marked_text(w->editor), QString("import os\nos.path|"));
}

void TestAutoComplete::jediCompletesInTheMiddleOfAnIdentifier() {
    if (!_use_jedi())
        QSKIP("no Python with jedi (tried the python3 on the search path and /usr/bin/python3)");
    auto w = open_window();
    AutoCompleteSystem* ac = w->editor->completion();
    // Only "getcw", left of the cursor, is matched, but accepting the row replaces the whole word,
    // so "xyz" goes as well.
    set_marked_text(w->editor, "import os\nos.getcw|xyz");
    ctrl_space(w->editor);
    QTRY_VERIFY_WITH_TIMEOUT(ac->isVisible(), 20000);
    QCOMPARE(rows(ac).first(), QString("getcwd"));
    QTest::keyClick(w->editor, Qt::Key_Tab);
    QCOMPARE(marked_text(w->editor), QString("import os\nos.getcwd|"));
}

void TestAutoComplete::jediCompletesAMethodOfAClassInTheMergedFile() {
    if (!_use_jedi())
        QSKIP("no Python with jedi (tried the python3 on the search path and /usr/bin/python3)");
    QTemporaryDir project;
    QVERIFY(QDir(project.path()).mkpath("src"));
    QString merged = "class Shape:\n";
    // The numbers are padded to two digits, so that the order by name is also the order by number:
    // the first 20 of the 30 methods are area_00 to area_19.
    for (int i = 0; i < 30; ++i)
        merged += QString("    def area_%1(self):\n        return %1\n").arg(i, 2, 10, QChar('0'));
    merged += "    def grow(self):\n        pass\n";
    const int grow_line = 2 + 30 * 2;
    QFile f(project.filePath("src/shapes.py"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(merged.toUtf8());
    f.close();

    // The line, the module's key and the project path together let the editor find the merged file
    // and the place of "grow" in it. The code itself holds just "grow", so the area methods can
    // come from nowhere but that file.
    CodeEditorWindow window("a1b2c3", "grow", "Method", "def grow(self):\n    pass", false, grow_line,
                            {"grow", "Shape", "shapes"}, "", "shapes", project.filePath("p.oop"));
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.editor->setFocus();
    AutoCompleteSystem* ac = window.editor->completion();
    set_marked_text(window.editor, "def grow(self):\n    |");
    ctrl_space(window.editor);
    QTest::keyClicks(window.editor, "self.area_");
    QTRY_VERIFY_WITH_TIMEOUT(ac->isVisible() && rows(ac).size() == 20, 20000);
    QCOMPARE(rows(ac).first(), QString("area_00"));
    QCOMPARE(rows(ac).last(), QString("area_19"));
    QTest::keyClick(window.editor, Qt::Key_Up); // wraps to the last of the 20
    QTest::keyClick(window.editor, Qt::Key_Return);
    QCOMPARE(window.editor->toPlainText(), QString("def grow(self):\n    self.area_19"));
    window.editor->document()->setModified(false);
    window.editor->setPlainText(window.item_code()); // nothing to ask about on close
}

void TestAutoComplete::twoWindowsEachGetTheirAnswers() {
    if (!_use_jedi())
        QSKIP("no Python with jedi (tried the python3 on the search path and /usr/bin/python3)");
    // Owns the windows until the test ends; the editor pointers taken below rely on that.
    std::vector<std::unique_ptr<CodeEditorWindow>> windows;
    for (const QString& id : {"a1a1a1", "b2b2b2"}) {
        auto w = std::make_unique<CodeEditorWindow>(id, "m", "Method", "", false, 0, QStringList{"m"});
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        QApplication::setActiveWindow(w.get());
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->editor->setFocus();
        set_marked_text(w->editor, "import os\n|");
        ctrl_space(w->editor);
        windows.push_back(std::move(w));
    }
    PyCodeEditor* a = windows[0]->editor;
    PyCodeEditor* b = windows[1]->editor;
    QSignalSpy shown_a(a->completion(), &AutoCompleteSystem::candidates_shown);
    QSignalSpy shown_b(b->completion(), &AutoCompleteSystem::candidates_shown);
    // both ask at once, several times over, each request racing the other window's
    for (const char* typed : {"os.", "pa"}) {
        // The keys go to the two editors in turn, so requests from both are open at the same
        // service and an answer could reach the wrong one.
        QTest::keyClicks(a, typed);
        QTest::keyClicks(b, typed);
    }
    QTRY_VERIFY_WITH_TIMEOUT(rows(a->completion()).contains("path") && rows(b->completion()).contains("path"),
                             20000);
    // and each goes on answering afterwards
    const qsizetype before_a = shown_a.size(), before_b = shown_b.size();
    QTest::keyClick(a, Qt::Key_Backspace);
    QTest::keyClick(b, Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(shown_a.size() > before_a && shown_b.size() > before_b, 20000);
    QVERIFY(rows(a->completion()).contains("pardir"));
    QVERIFY(rows(b->completion()).contains("pardir"));
    for (auto& w : windows) {
        w->editor->document()->setModified(false);
        w->editor->setPlainText(w->item_code()); // nothing to ask about on close
    }
}

namespace {
// Two modules never merged: shapes (classes Circle, Item, Book) and store (a function).
struct NeverMerged {
    DesignScene scene{[](const QString&) {}, nlohmann::ordered_json(), QString()};
    // Finds an item by its title, so the titles used here must differ: a second item of the same
    // title would take the place of the first.
    QHash<QString, BaseItem*> items;

    // Builds the design and then makes it the one completion reads. That hook is shared by the
    // whole program, so just one such object may exist at a time.
    NeverMerged() {
        BaseItem* shapes = module("shapes", "import math");
        BaseItem* circle = child(shapes, "Class", "Circle", "class Circle:");
        // the documentation as an item keeps it: apart from its code
        child(circle, "Method", "area", "def area(self):\n    return math.pi")->docstring = "The area.";
        child(circle, "Method", "grow", "def grow(self):\n    pass");
        child(shapes, "Class", "Item", "class Item:");
        child(shapes, "Class", "Book", "class Book:");
        BaseItem* store = module("store", "import os");
        child(store, "Function", "run", "def run():\n    pass");
        // two modules of the package geo
        BaseItem* point = child(module("plane", "import math", "geo"), "Class", "Point", "class Point:");
        child(point, "Method", "norm", "def norm(self):\n    return 0");
        child(module("solid", "import math", "geo"), "Function", "volume", "def volume():\n    pass");
        DesignCompletion::design() = [this] { return &scene; };
    }
    // The hook holds a pointer to this object, so it is cleared before the scene it leads to is
    // destroyed.
    ~NeverMerged() { DesignCompletion::design() = nullptr; }
    // A module is the top of its tree and so carries its own id as module id, which child hands on
    // to the items below. The scene takes ownership of the item.
    BaseItem* module(const QString& title, const QString& code, const QString& package = QString()) {
        auto* m = new BaseItem("Module", nullptr, title);
        m->package_path = package;
        m->set_item_id(scene.new_unique_id());
        m->module_id = m->item_id();
        m->path = "/";
        m->code = code;
        scene.addItem(m);
        items[title] = m;
        return m;
    }
    // The parent must already have its module id, since it is copied from there. The path is
    // worked out after the item has been added to its parent.
    BaseItem* child(BaseItem* parent, const QString& kind, const QString& title, const QString& code) {
        auto* item = new BaseItem(kind, parent, title);
        item->set_item_id(scene.new_unique_id());
        item->module_id = parent->module_id;
        item->code = code;
        parent->add_child(item);
        item->update_path_recursive();
        items[title] = item;
        return item;
    }
};
} // namespace

// Each row opens one item of the design with a text of its own; the wanted name stands in another
// item or in a module that it imports, not in that text.
void TestAutoComplete::aDesignNeverMergedCompletes_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("marked"); // the editor's text, "|" the cursor, before Ctrl+Space
    QTest::addColumn<QString>("wanted");
    QTest::newRow("self. in a method lists the class's methods") << "grow"
                                                                 << "def grow(self):\n    self.|"
                                                                 << "area";
    QTest::newRow("a sibling class as a base") << "Book"
                                               << "class Book(It|)"
                                               << "Item";
    QTest::newRow("another module of the design") << "run"
                                                  << "def run():\n    from shapes import Circle\n    Circle.|"
                                                  << "area";
    QTest::newRow("a module of a package") << "run"
                                           << "def run():\n    from geo.plane import Point\n    Point.|"
                                           << "norm";
    // A relative import depends on where the edited item lives: "volume" is in geo.solid, so
    // ".plane" means geo.plane.
    QTest::newRow("a relative import in a package") << "volume"
                                                    << "def volume():\n    from .plane import Point\n    Point.|"
                                                    << "norm";
    // The text has no import of its own: "math" is known through the code of the module shapes.
    QTest::newRow("the module's own imports") << "grow"
                                              << "def grow(self):\n    math.p|"
                                              << "pi";
}

void TestAutoComplete::aDesignNeverMergedCompletes() {
    QFETCH(QString, item);
    QFETCH(QString, marked);
    QFETCH(QString, wanted);
    if (!_use_jedi())
        QSKIP("no Python with jedi (tried the python3 on the search path and /usr/bin/python3)");
    // Declared before the window and so destroyed after it: the window's completion can read the
    // design as long as it exists.
    NeverMerged design;
    BaseItem* edited = design.items.value(item);
    // The line is 0 and no project path is given, so there is no merged file to read and the names
    // must come from the design.
    CodeEditorWindow window(edited->item_id(), item, edited->item_type, edited->code, false, 0, {item});
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.editor->setFocus();
    set_marked_text(window.editor, marked);
    AutoCompleteSystem* ac = window.editor->completion();
    ctrl_space(window.editor);
    QTRY_VERIFY_WITH_TIMEOUT(ac->isVisible() && rows(ac).contains(wanted), 20000);
    // Two rows want "area", one through self and one through an import; in both the help must be
    // the docstring, which the item keeps apart from its code.
    if (wanted == "area") { // its own documentation, not the merge's item lines
        while (ac->list_widget->currentItem()->text() != "area")
            QTest::keyClick(window.editor, Qt::Key_Down);
        QVERIFY2(ac->doc_label->text().contains("The area."), qPrintable(ac->doc_label->text()));
        QVERIFY(!ac->doc_label->text().contains("Item ID"));
    }
    window.editor->document()->setModified(false);
    window.editor->setPlainText(window.item_code()); // nothing to ask about on close
}

void TestAutoComplete::diagnosticsReadTheItemInItsModule() {
    // The interpreter found for jedi needs pyflakes too, as the diagnostics come from there.
    if (!_use_jedi() || QProcess::execute(jedi_python_, {"-c", "import pyflakes"}) != 0)
        QSKIP("no Python with jedi and pyflakes");
    NeverMerged design;
    BaseItem* grow = design.items.value("grow");
    // "math" comes from the module's imports; "size" is defined nowhere
    grow->code = "def grow(self):\n    return math.floor(size)";
    CodeEditorWindow window(grow->item_id(), "grow", "Method", grow->code, false, 0, {"grow"});
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    PyCodeEditor* editor = window.editor;
    // No key has been pressed: opening the window is enough to start the check.
    QTRY_VERIFY_WITH_TIMEOUT(!editor->marks().isEmpty(), 20000);
    QCOMPARE(window.diagnostics->problems().size(), 1);
    const EditorDiagnostics::Problem problem = window.diagnostics->problems().first();
    QCOMPARE(problem.line, 2);
    QCOMPARE(problem.message, QString("undefined name 'size'"));
    QVERIFY(!problem.error);
    const int size_at = int(editor->toPlainText().indexOf("size"));
    QCOMPARE(editor->marks().first().start, size_at);
    // The end is the position after the last character: "size" has 4 letters, so the mark runs
    // from its start to its start + 4.
    QCOMPARE(editor->marks().first().end, size_at + 4);
    QCOMPARE(editor->mark_message_at(size_at + 2), QString("undefined name 'size'"));
    // An undefined name is a warning and must leave the item unflagged on the canvas.
    QVERIFY(!grow->r_flag);

    // typing a syntax error: underlined as an error; saved, the item shows it on the canvas
    QTextCursor end = editor->textCursor();
    end.movePosition(QTextCursor::End);
    editor->setTextCursor(end);
    QTest::keyClicks(editor, " +");
    // The old warning may still be listed after the keys, so the wait is for a first problem that
    // is an error, not for any problem.
    QTRY_VERIFY_WITH_TIMEOUT(!window.diagnostics->problems().isEmpty() && window.diagnostics->problems().first().error,
                             20000);
    // The flag belongs to the item, whose code changes on saving, so it is checked after the save
    // and with a wait.
    window.save_code();
    QTRY_VERIFY_WITH_TIMEOUT(grow->r_flag, 20000);
    // Two presses take back the " +" typed above. "size" is still undefined, but without the
    // syntax error the saved item must lose its flag.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    window.save_code();
    QTRY_VERIFY_WITH_TIMEOUT(!grow->r_flag, 20000);
    editor->document()->setModified(false);
    editor->setPlainText(window.item_code()); // nothing to ask about on close
}

QTEST_MAIN(TestAutoComplete)
#include "tst_auto_complete.moc"
