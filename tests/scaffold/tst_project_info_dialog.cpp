/*
 * Fills in a ProjectInfoDialog, clicks its create button and checks the outcome from four sides:
 * the message boxes recorded by ScriptedDialogs, the entries on disk, the messages on the bus and
 * the dialog's own state. The recorders are set up before the click, because the boxes and
 * messages they collect come up while the click is handled. Disk contents are compared as sorted
 * listings from tree(), so a leftover file fails a test just as a missing one does. Refused input
 * must leave the disk, the bus and the form as they were, while success closes the dialog and
 * sends one message.
 */
#include "ScriptedDialogs.h"
#include "core/Bus.h"
#include "scaffold/ProjectInfoDialog.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Compared as a whole with the text of the warning box, so the line breaks and the leading dashes
// must match the dialog's wording exactly.
const QString invalid_name_text = "Project name should be a valid Python package name:\n"
                                  "- start with a letter or underscore\n"
                                  "- use only letters, numbers, underscore";

// Every entry below `root`, relative and sorted, folders with a trailing "/".
QStringList tree(const QString& root) {
    QStringList out;
    // Hidden and System bring dot-files such as .gitignore into the listing. Without them a
    // leftover hidden file would go unnoticed, and so would a missing one.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // next() has to come first: fileInfo() below describes the entry that next() has just
        // moved to.
        const QString path = it.next();
        // The + binds tighter than <<, so the slash is joined to the path before the entry is
        // appended: a folder "src" gives the single entry "src/".
        out << QDir(root).relativeFilePath(path) + (it.fileInfo().isDir() ? "/" : "");
    }
    // QDirIterator promises no order, so two equal trees could otherwise yield different lists.
    out.sort();
    return out;
}

// An unreadable file gives "<missing>" rather than empty bytes, so that it cannot compare equal to
// a file that is meant to be empty.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Collects what arrives on the dialog's channel; `folder_at_send` is what the main
// window would read from the dialog while it handles the message.
struct BusRecorder : QObject {
    QList<BusMessage> messages;
    // Grows together with `messages`: entry i is the folder at the moment message i arrived.
    QStringList folder_at_send;
    // Does not own the dialog. It is null until a test sets it and turns null again when the
    // dialog is destroyed; the folder is then recorded as an empty string.
    QPointer<ProjectInfoDialog> dialog;
    BusRecorder() {
        // Asking the dialog inside the handler matters. Reading project_folder() after the click
        // has returned would not show whether it was already set when the message went out.
        get_bus().listen(this, [this](const BusMessage& m) {
            if (m.channel != "ProjectInfoDialog")
                return;
            messages << m;
            folder_at_send << (dialog ? dialog->project_folder() : QString());
        });
    }
};

} // namespace

class TestProjectInfoDialog : public QObject {
    Q_OBJECT
private slots:
    // Makes QStandardPaths answer with test locations, which keeps the user's real settings and
    // data folders out of the run.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void formShowsItsFieldsInOrder();
    void packageNameRule_data();
    void packageNameRule();
    void validationStopsAtFirstFailure_data();
    void validationStopsAtFirstFailure();
    void createsProjectAndAnnouncesItOnce_data();
    void createsProjectAndAnnouncesItOnce();
    void folderThatCannotBeCreatedWarnsAndStaysOpen();
    void fileThatCannotBeWrittenIsRolledBack_data();
    void fileThatCannotBeWrittenIsRolledBack();
    void senderDropsOtherCommands();

private:
    // The caller owns the dialog and must keep it alive while it clicks and reads the widgets.
    // Text goes in exactly as given, blanks included, so trimming is left to the dialog. The
    // defaults suit tests that don't care about description or license.
    static std::unique_ptr<ProjectInfoDialog> open_dialog(const QString& location, const QString& name,
                                                          const QString& author,
                                                          const QString& description = QString(),
                                                          const QString& license = "MIT") {
        auto d = std::make_unique<ProjectInfoDialog>(location);
        d->project_name_input->setText(name);
        d->author_input->setText(author);
        d->description_input->setPlainText(description);
        d->license_input->setCurrentText(license);
        // Tests later use isVisible() to tell a dialog that stayed open from one that closed,
        // which means something just when it was shown first.
        d->show();
        return d;
    }
};

void TestProjectInfoDialog::formShowsItsFieldsInOrder() {
    ProjectInfoDialog d("/tmp");
    QCOMPARE(d.windowTitle(), QString("Project Information"));
    QCOMPARE(d.minimumWidth(), 520);
    auto* form = d.findChild<QFormLayout*>();
    QVERIFY(form);
    QStringList labels;
    QList<QWidget*> fields;
    // Walking the rows by index yields the labels and fields in display order, so a swapped pair
    // of rows fails as well as a missing one.
    for (int row = 0; row < form->rowCount(); ++row) {
        labels << qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text();
        fields << form->itemAt(row, QFormLayout::FieldRole)->widget();
    }
    QCOMPARE(labels, QStringList({"Project Name:", "Author:", "Description:", "License:"}));
    // Compares widget pointers, which ties each label to the very input that the other tests fill
    // in.
    QCOMPARE(fields,
             QList<QWidget*>({d.project_name_input, d.author_input, d.description_input, d.license_input}));
    QCOMPARE(d.project_name_input->placeholderText(), QString("my_project"));
    QCOMPARE(d.author_input->placeholderText(), QString("Your Name"));
    QCOMPARE(d.description_input->placeholderText(), QString("Short description of the project..."));
    QStringList licenses;
    for (int i = 0; i < d.license_input->count(); ++i)
        licenses << d.license_input->itemText(i);
    QCOMPARE(licenses, QStringList({"MIT", "Apache 2.0", "GPL v3", "BSD 3-Clause"}));
    // Nothing has been selected yet, so this is the license a user gets without touching the box.
    QCOMPARE(d.license_input->currentText(), QString("MIT"));
    QCOMPARE(d.create_btn->text(), QString("Create Project"));
}

// The rule is narrower than Python's own, which also accepts letters such as "é" in identifiers.
// The rows cover the first character, the characters after it and the reserved words.
void TestProjectInfoDialog::packageNameRule_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // clang-format off
    QTest::newRow("underscore start") << "_x1" << true;
    QTest::newRow("mixed case") << "Alpha_2" << true;
    // The shortest valid kind of name: a permitted first character with nothing after it.
    QTest::newRow("lone underscore") << "_" << true;
    // Begins with the keyword "class", so the keyword check has to compare the whole name and not
    // a prefix.
    QTest::newRow("keyword inside") << "classes" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("leading digit") << "1abc" << false;
    QTest::newRow("hyphen") << "my-project" << false;
    QTest::newRow("inner blank") << "my project" << false;
    QTest::newRow("accented letter") << "café" << false;
    // U+0663 is a decimal digit in Unicode. A check built on QChar::isDigit() would let it
    // through; the rule wants 0 to 9.
    QTest::newRow("non-ASCII digit") << "x\u0663" << false;
    QTest::newRow("dot") << "a.b" << false;
    // The name becomes one folder below the location, and a separator would turn it into two
    // levels.
    QTest::newRow("path separator") << "a/b" << false;
    // Keywords fit the character rule but can never be imported.
    QTest::newRow("keyword") << "class" << false;
    QTest::newRow("constant keyword") << "None" << false;
    // clang-format on
}

void TestProjectInfoDialog::packageNameRule() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    // Called on the class, so the rule is tested without building a dialog or its widgets.
    QCOMPARE(ProjectInfoDialog::_is_valid_package_name(name), valid);
}

// Rows with two mistakes fix the order of the checks: name missing, name invalid, author missing,
// folder not empty. "my-project" with no author, for example, must report the name and say nothing
// of the author.
void TestProjectInfoDialog::validationStopsAtFirstFailure_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("occupant"); // an entry put into location/name first ("" none)
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString no_name = "Please enter the project name.";
    const QString no_author = "Please enter the author name.";
    // clang-format off
    QTest::newRow("empty name") << "" << "Ada" << "" << "Missing Info" << no_name;
    // Three blanks count as no name at all, so the title is "Missing Info" and not "Invalid Name".
    QTest::newRow("blank name before missing author") << "   " << "" << "" << "Missing Info" << no_name;
    QTest::newRow("invalid name") << "1abc" << "Ada" << "" << "Invalid Name" << invalid_name_text;
    QTest::newRow("invalid name before missing author") << "my-project" << "" << "" << "Invalid Name"
                                                        << invalid_name_text;
    QTest::newRow("blank author") << "demo" << "  " << "" << "Missing Info" << no_author;
    QTest::newRow("missing author before full folder") << "demo" << "" << "file.txt" << "Missing Info"
                                                       << no_author;
    // The text stays empty here because it contains the temporary folder's path, which is not
    // known until the test runs.
    QTest::newRow("folder holds a file") << "demo" << "Ada" << "file.txt" << "Folder Not Empty" << "";
    QTest::newRow("folder holds a hidden file") << "demo" << "Ada" << ".keep" << "Folder Not Empty" << "";
    QTest::newRow("folder holds a folder") << "demo" << "Ada" << "sub/" << "Folder Not Empty" << "";
    // clang-format on
}

void TestProjectInfoDialog::validationStopsAtFirstFailure() {
    QFETCH(QString, name);
    QFETCH(QString, author);
    QFETCH(QString, occupant);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QTemporaryDir location;
    // Uses the trimmed name, as the dialog does for the folder it creates. An occupant placed
    // under an untrimmed name would not be in its way.
    const QString folder = location.path() + "/" + name.trimmed();
    if (!occupant.isEmpty()) {
        QVERIFY(QDir().mkpath(folder));
        // A trailing slash in the row asks for a folder, such as "sub/"; anything else becomes an
        // empty file, closed as soon as the temporary QFile goes away.
        if (occupant.endsWith('/'))
            QVERIFY(QDir().mkpath(folder + "/" + occupant));
        else
            QVERIFY(QFile(folder + "/" + occupant).open(QIODevice::WriteOnly));
    }
    if (title == "Folder Not Empty")
        text = "The project folder already exists and is not empty:\n" + folder;
    // Taken after the occupant is in place and before the dialog exists, so any difference later
    // comes from the click.
    const QStringList before = tree(location.path());

    ScriptedDialogs boxes;
    BusRecorder bus;
    auto d = open_dialog(location.path(), name, author, "Some text");
    bus.dialog = d.get();
    QTest::mouseClick(d->create_btn, Qt::LeftButton);

    // Exactly one box: a second would mean that the checks went on after the first failure.
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("warning"));
    QCOMPARE(boxes.last().title, title);
    QCOMPARE(boxes.last().text, text);
    QCOMPARE(tree(location.path()), before);
    QVERIFY(bus.messages.isEmpty());
    QVERIFY(d->isVisible());
    // Rejected is also the result of a QDialog that has not finished yet. Together with
    // isVisible() it shows that the dialog was not accepted.
    QCOMPARE(d->result(), int(QDialog::Rejected));
    // Until a project has been created, target_folder() gives the chosen location and
    // project_folder() is empty.
    QCOMPARE(d->target_folder(), location.path());
    QVERIFY(d->project_folder().isEmpty());
    // The entries stay for the user to correct.
    QCOMPARE(d->project_name_input->text(), name);
    QCOMPARE(d->author_input->text(), author);
}

// The three rows must end in the same folder and the same texts. With the trailing slash, plain
// joining would give "//demo_app", which the comparisons below would reject.
void TestProjectInfoDialog::createsProjectAndAnnouncesItOnce_data() {
    QTest::addColumn<bool>("folder_exists");
    QTest::addColumn<bool>("trailing_slash");
    // clang-format off
    QTest::newRow("new folder") << false << false;
    QTest::newRow("existing empty folder") << true << false;
    QTest::newRow("location with trailing slash") << false << true;
    // clang-format on
}

void TestProjectInfoDialog::createsProjectAndAnnouncesItOnce() {
    QFETCH(bool, folder_exists);
    QFETCH(bool, trailing_slash);
    QTemporaryDir location;
    const QString folder = location.path() + "/demo_app";
    if (folder_exists)
        QVERIFY(QDir().mkpath(folder));

    ScriptedDialogs boxes;
    BusRecorder bus;
    // The "basic" golden case, entered with blanks around the name.
    auto d = open_dialog(location.path() + (trailing_slash ? "/" : ""), "  demo_app ", " Ada Lovelace ",
                         "\nA tool for demos.  ", "MIT");
    // Must be set before the click, since the recorder asks for the folder while the message is
    // being delivered.
    bus.dialog = d.get();
    QTest::mouseClick(d->create_btn, Qt::LeftButton);

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("information"));
    QCOMPARE(boxes.last().title, QString("Success"));
    QCOMPARE(boxes.last().text, "Project 'demo_app' created successfully at:\n" + folder);

    QCOMPARE(bus.messages.size(), 1);
    QCOMPARE(bus.messages[0].command, QString("project open"));
    // The message carries no path, so a receiver has to ask the dialog for it. That is why the
    // folder must already be set when the message is sent.
    QVERIFY(!bus.messages[0].has_payload);
    QCOMPARE(bus.folder_at_send[0], folder);

    QCOMPARE(d->result(), int(QDialog::Accepted));
    QVERIFY(!d->isVisible());
    // After success target_folder() has moved from the location to the new project folder.
    QCOMPARE(d->target_folder(), folder);
    QCOMPARE(d->project_folder(), folder);
    QCOMPARE(d->project_name(), QString("demo_app"));
    QCOMPARE(d->source_folder(), folder + "/src/demo_app");
    QCOMPARE(d->project_file_path(), folder + "/demo_app.oop");

    // What lands on disk is the golden tree plus the empty folders, nothing else
    // (no temporary files left behind by the atomic writes).
    const QString golden = QUORVIN_TEST_DATA "/scaffold/basic/expected";
    // The golden listing lacks the three asset folders, which hold no files. They are appended at
    // the end, so the list needs sorting again before it can match tree().
    QStringList expected = tree(golden);
    expected += QStringList{"assets/", "assets/icons/", "assets/images/"};
    expected.sort();
    QCOMPARE(tree(folder), expected);
    // The golden license was made for 2031 while the dialog uses today's date. If the current year
    // were 2027, "2031" in the expected text would become "2027" before the comparison.
    const QByteArray year = QByteArray::number(QDate::currentDate().year());
    for (const QString& rel : tree(golden)) {
        if (rel.endsWith('/'))
            continue;
        QByteArray want = read(golden + "/" + rel);
        if (rel == "LICENSE")
            want.replace("2031", year);
        // Reports the relative path on failure, which tells which file differs.
        QVERIFY2(read(folder + "/" + rel) == want, qPrintable(rel));
    }
    QCOMPARE(QFileInfo(folder + "/demo_app.oop").size(), 0);
}

void TestProjectInfoDialog::folderThatCannotBeCreatedWarnsAndStaysOpen() {
    QTemporaryDir tmp;
    // A plain file where the location should be: no folder can be made below it,
    // whatever the user's rights are.
    const QString location = tmp.path() + "/not_a_folder";
    QVERIFY(QFile(location).open(QIODevice::WriteOnly));

    ScriptedDialogs boxes;
    BusRecorder bus;
    auto d = open_dialog(location, "demo", "Ada");
    QTest::mouseClick(d->create_btn, Qt::LeftButton);

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("warning"));
    QCOMPARE(boxes.last().title, QString("Error"));
    // The text names the project folder that was wanted, not the location that blocked it.
    QCOMPARE(boxes.last().text, "Could not create the folder:\n" + location + "/demo");
    QVERIFY(bus.messages.isEmpty());
    QVERIFY(d->isVisible());
    QCOMPARE(d->target_folder(), location);
    QVERIFY(d->project_folder().isEmpty());
}

// The rows differ in who made the project folder, and that decides whether the rollback removes
// it.
void TestProjectInfoDialog::fileThatCannotBeWrittenIsRolledBack_data() {
    QTest::addColumn<bool>("folder_exists");
    QTest::newRow("new folder") << false;
    QTest::newRow("existing empty folder") << true;
}

void TestProjectInfoDialog::fileThatCannotBeWrittenIsRolledBack() {
    QFETCH(bool, folder_exists);
    QTemporaryDir location;
    // 252 characters make a valid folder name, but "<name>.oop" exceeds the file
    // system's 255 bytes: the eighth file fails after seven were written.
    const QString long_name = QString(252, u'a');
    if (folder_exists)
        QVERIFY(QDir().mkpath(location.path() + "/" + long_name));

    ScriptedDialogs boxes;
    BusRecorder bus;
    auto d = open_dialog(location.path(), long_name, "Ada");
    QTest::mouseClick(d->create_btn, Qt::LeftButton);

    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.last().kind, QString("warning"));
    QCOMPARE(boxes.last().title, QString("Error"));
    const QString failed = location.path() + "/" + long_name + "/" + long_name + ".oop";
    // Only the start is compared, because what follows the path is not fixed by this test.
    QVERIFY2(boxes.last().text.startsWith("Could not write the file:\n" + failed + "\n"),
             qPrintable(boxes.last().text));
    QVERIFY(bus.messages.isEmpty());
    QVERIFY(d->isVisible());
    // Everything this attempt made is gone, so a corrected name is not refused as
    // "Folder Not Empty"; a folder that was there before stays.
    QCOMPARE(tree(location.path()), folder_exists ? QStringList{long_name + "/"} : QStringList());

    // Clearing makes last() speak for the second click. The bus messages are kept, so the final
    // count of one also covers the failed attempt.
    boxes.clear();
    // The same dialog is used again with its author still filled in: a failure must leave it fit
    // for another try.
    d->project_name_input->setText("short");
    QTest::mouseClick(d->create_btn, Qt::LeftButton);
    QCOMPARE(boxes.last().title, QString("Success"));
    QCOMPARE(bus.messages.size(), 1);
}

void TestProjectInfoDialog::senderDropsOtherCommands() {
    ProjectInfoDialog d("/tmp");
    BusRecorder bus;
    // A different command, different capitals and an empty string must all be dropped, so the
    // match is exact and case-sensitive.
    d.sender("project close");
    d.sender("Project Open");
    d.sender("");
    QVERIFY(bus.messages.isEmpty());
    d.sender("project open");
    QCOMPARE(bus.messages.size(), 1);
    QCOMPARE(bus.messages[0].channel, QString("ProjectInfoDialog"));
    QCOMPARE(bus.messages[0].command, QString("project open"));
}

// Provides the QApplication that widgets need.
QTEST_MAIN(TestProjectInfoDialog)
#include "tst_project_info_dialog.moc"
