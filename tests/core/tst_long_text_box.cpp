// The real message boxes with long reports: the box fits the screen, the text scrolls and
// the buttons stay on the screen and answer.
#include "core/LongTextBox.h"
#include "core/QtDialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace {
QString numbered_lines(int n, const QString& each) {
    QStringList lines;
    for (int i = 1; i <= n; ++i)
        lines << each.arg(i);
    return lines.join('\n');
}

// Runs `check` on the box once it shows, then presses the button with `button_text`.
struct WhenShown {
    QString seen;
    // Must be built before the call that opens the box, since that call blocks: the zero timer
    // fires inside the box's own event loop. The lambda copies both arguments, so temporaries may
    // be passed, but it writes to this object, which has to outlive the box.
    explicit WhenShown(const QString& button_text, const std::function<void(QWidget*)>& check) {
        QTimer::singleShot(0, [=, this] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box);
            seen = box->metaObject()->className();
            // A check that fails returns from the check alone, so the button below is still
            // pressed and the blocked call can end.
            check(box);
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text().remove('&') == button_text) {
                    b->click();
                    return;
                }
            QFAIL(qPrintable("no button " + button_text));
        });
    }
};

void fits_with_buttons_on_screen(QWidget* box) {
    // The available area leaves out panels and docks, and the frame geometry counts the title bar
    // and borders, so the whole window is measured.
    const QRect room = box->screen()->availableGeometry();
    QVERIFY2(room.contains(box->frameGeometry()),
             qPrintable(QString("box %1x%2 on a screen of %3x%4")
                            .arg(box->frameGeometry().width())
                            .arg(box->frameGeometry().height())
                            .arg(room.width())
                            .arg(room.height())));
    for (QPushButton* b : box->findChildren<QPushButton*>()) {
        QVERIFY(b->isVisible());
        // A button's position is relative to its parent, so it is mapped to the screen before the
        // comparison.
        QVERIFY(room.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size())));
    }
}
} // namespace

class TestLongTextBox : public QObject {
    Q_OBJECT
private slots:
    // Test mode moves the standard paths away from the user's real settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void longReportScrollsInABoxThatFits_data();
    void longReportScrollsInABoxThatFits();
    void shortTextKeepsThePlainBox();
    void choiceAmongOwnWordsAnswersWithALongText();
};

void TestLongTextBox::longReportScrollsInABoxThatFits_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("import report of 600 lines")
        << "Imported 600 files:\n" + numbered_lines(600, "\u2705 src/pkg/module_%1.py");
    // There is no line break here, so the text can grow downwards by wrapping alone.
    QTest::newRow("load errors, one endless line")
        << "Could not load file: " + QString(20000, 'x');
    QTest::newRow("rich text with 300 breaks")
        << "<b>Merge warnings</b><br>" + numbered_lines(300, "Module m%1: the title is a keyword<br>");
}

void TestLongTextBox::longReportScrollsInABoxThatFits() {
    QFETCH(QString, text);
    QtDialogs qt;
    WhenShown shown("OK", [&](QWidget* box) {
        fits_with_buttons_on_screen(box);
        auto* field = box->findChild<QTextEdit*>();
        QVERIFY(field);
        QVERIFY(field->verticalScrollBar()->isVisible());
        QVERIFY(field->verticalScrollBar()->maximum() > 0);
        QVERIFY(!field->horizontalScrollBar()->isVisible()); // long lines wrap
    });
    QCOMPARE(qt.message(Dialogs::Kind::Warning, nullptr, "Import Python Code", text, QMessageBox::Ok,
                        QMessageBox::NoButton),
             QMessageBox::Ok);
    QCOMPARE(shown.seen, QString("LongTextBox"));
}

void TestLongTextBox::shortTextKeepsThePlainBox() {
    QtDialogs qt;
    WhenShown shown("No", fits_with_buttons_on_screen);
    // The button pressed is No while Yes is passed last, so the answer must come from the click.
    QCOMPARE(qt.message(Dialogs::Kind::Question, nullptr, "Save Project", "Save the changes?",
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes),
             QMessageBox::No);
    QCOMPARE(shown.seen, QString("QMessageBox"));
}

void TestLongTextBox::choiceAmongOwnWordsAnswersWithALongText() {
    QtDialogs qt;
    WhenShown shown("Keep Mine", fits_with_buttons_on_screen);
    // The answer is a position in the list, counted from 0: "Keep Mine" is 1. It differs from the
    // 2 passed last, so it shows that the click decided.
    QCOMPARE(qt.choose(Dialogs::Kind::Warning, nullptr, "Project Changed on Disk", numbered_lines(200, "line %1"),
                       {"Reload", "Keep Mine", "Save As..."}, 2),
             1);
    QCOMPARE(shown.seen, QString("LongTextBox"));
}

QTEST_MAIN(TestLongTextBox)
#include "tst_long_text_box.moc"
