/*
 * Collects a new project's name, author, description and license in a form and turns them into a
 * folder tree on disk. The button runs one path: the fields are read and checked, the folders and
 * template files are written, and only then does the dialog record the result, announce it on the
 * bus and close. A failure at any step shows a warning and leaves the dialog open for another try.
 * The path getters depend on that recorded result and return an empty string until a project has
 * been created.
 */
#include "scaffold/ProjectInfoDialog.h"

#include "codegen/ProjectPaths.h"
#include "core/AppPaths.h"
#include "core/AtomicFile.h"
#include "core/Bus.h"
#include "core/Dialogs.h"
#include "scaffold/ProjectTemplates.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

ProjectInfoDialog::ProjectInfoDialog(const QString& location, QWidget* parent)
    : QDialog(parent), target_folder_(location) {
    setWindowTitle("Project Information");
    setMinimumWidth(520);
    const QString icon = AppPaths::image("icon.png");
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));

    project_name_input = new QLineEdit(this);
    project_name_input->setPlaceholderText("my_project");
    author_input = new QLineEdit(this);
    author_input->setPlaceholderText("Your Name");
    description_input = new QPlainTextEdit(this);
    description_input->setPlaceholderText("Short description of the project...");
    // Tab moves on to the license box instead of putting a tab character into the text.
    description_input->setTabChangesFocus(true);
    // A few lines are enough for a short description; the form stays compact.
    description_input->setFixedHeight(description_input->fontMetrics().lineSpacing() * 5 + 12);
    license_input = new QComboBox(this);
    license_input->addItems(ProjectTemplates::license_choices());
    license_input->setCurrentIndex(0);
    create_btn = new QPushButton("Create Project", this);
    create_btn->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow("Project Name:", project_name_input);
    form->addRow("Author:", author_input);
    form->addRow("Description:", description_input);
    form->addRow("License:", license_input);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(create_btn);

    // The button does not accept the dialog directly; create_project does so once everything is
    // written, so a refused input keeps the form and its text.
    connect(create_btn, &QPushButton::clicked, this, &ProjectInfoDialog::create_project);
}

QString ProjectInfoDialog::project_folder() const {
    return created_ ? target_folder_ : QString();
}

// With location "/w" and name "app" this gives "/w/app/src/app", because target_folder_ already
// includes the name once created_ is set.
QString ProjectInfoDialog::source_folder() const {
    return created_ ? target_folder_ + "/src/" + project_name_ : QString();
}

QString ProjectInfoDialog::project_file_path() const {
    return created_ ? target_folder_ + "/" + project_name_ + ".oop" : QString();
}

// Accepts ASCII letters, digits and underscores, with no digit in front: "my_app2" passes, "2app",
// "my-app" and "café" do not. The empty test comes first because at(0) needs a character.
bool ProjectInfoDialog::_is_valid_package_name(const QString& text) {
    if (text.isEmpty() || text.at(0).isDigit())
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool ascii_alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!ascii_alnum && u != '_')
            return false;
    }
    // A keyword passes the character rule but could never be imported as a package.
    return !ProjectPaths::python_keywords().contains(text);
}

QString ProjectInfoDialog::get_license_text(const QString& choice, const QString& author, int year) {
    return ProjectTemplates::license_text(choice, author, year);
}

// Forwards "project open" alone and drops every other command. An invalid QVariant means no
// payload, and the bus is then called without one.
void ProjectInfoDialog::sender(const QString& command, const QVariant& payload) {
    if (command != QLatin1String("project open"))
        return;
    if (payload.isValid())
        get_bus().send("ProjectInfoDialog", command, payload);
    else
        get_bus().send("ProjectInfoDialog", command);
}

void ProjectInfoDialog::create_project() {
    const QString name = project_name_input->text().trimmed();
    const QString author = author_input->text().trimmed();
    const QString description = description_input->toPlainText().trimmed();
    const QString license = license_input->currentText();
    const int year = QDate::currentDate().year();
    // Joined through cleanPath so a location such as "/" does not give "//name".
    const QString folder = QDir::cleanPath(target_folder_ + "/" + name);

    if (!_validate(name, author, folder))
        return;
    if (!_write_project(folder, name, author, description, license, year))
        return;

    dialogs().information(this, "Success",
                          QString("Project '%1' created successfully at:\n%2").arg(name, folder));
    // Until here target_folder_ is the parent location, so a retry after a failure joins the name
    // to the same place. From here on it is the project folder itself. All three members are set
    // before the command goes out, so the getters already answer while it is handled.
    target_folder_ = folder;
    project_name_ = name;
    created_ = true;
    sender("project open");
    accept();
}

// The name is checked before the folder: an empty name would make `folder` the location itself,
// and the character rule keeps separators and ".." out of the path.
bool ProjectInfoDialog::_validate(const QString& name, const QString& author, const QString& folder) {
    if (name.isEmpty()) {
        dialogs().warning(this, "Missing Info", "Please enter the project name.");
        return false;
    }
    if (!_is_valid_package_name(name)) {
        dialogs().warning(this, "Invalid Name",
                          "Project name should be a valid Python package name:\n"
                          "- start with a letter or underscore\n"
                          "- use only letters, numbers, underscore");
        return false;
    }
    if (author.isEmpty()) {
        dialogs().warning(this, "Missing Info", "Please enter the author name.");
        return false;
    }
    // Hidden entries count too, so a folder holding only ".git" is refused, while an existing
    // empty one is accepted.
    const QDir dir(folder);
    if (dir.exists() &&
        !dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty()) {
        dialogs().warning(this, "Folder Not Empty",
                          "The project folder already exists and is not empty:\n" + folder);
        return false;
    }
    return true;
}

bool ProjectInfoDialog::_write_project(const QString& folder, const QString& name, const QString& author,
                                       const QString& description, const QString& license, int year) {
    // The project folder was absent or empty, so everything that exists afterwards and
    // did not exist before is ours; on a failure exactly that is taken away again, and a
    // second attempt does not meet a half-filled, "not empty" folder.
    QStringList made_dirs;
    QStringList written;
    // Files go first, since rmdir refuses a folder with content. Sorting by length puts children
    // before parents, as a path is longer than any of its ancestors: "/w/app/src" goes before
    // "/w/app".
    auto roll_back = [&] {
        for (const QString& f : written)
            QFile::remove(f);
        std::sort(made_dirs.begin(), made_dirs.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& d : made_dirs)
            QDir().rmdir(d); // only removes a folder that is empty again
    };
    auto make_dir = [&](const QString& path) {
        // Record every missing ancestor up to an existing one, then create them all.
        QStringList missing;
        // For "/w/app/src" with only "/w" present, this collects "/w/app/src" and "/w/app". A
        // project folder that existed beforehand is not collected, so a rollback keeps it.
        for (QString p = path; !QFileInfo::exists(p); p = QFileInfo(p).path()) {
            missing << p;
            // A root is its own parent; without this stop, a root that does not exist would loop
            // forever.
            if (QFileInfo(p).path() == p)
                break;
        }
        if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
            return false;
        made_dirs << missing;
        return true;
    };

    if (!make_dir(folder)) {
        dialogs().warning(this, "Error", "Could not create the folder:\n" + folder);
        roll_back();
        return false;
    }
    for (const QString& rel : ProjectTemplates::folders(name)) {
        const QString path = folder + "/" + rel;
        if (!make_dir(path)) {
            dialogs().warning(this, "Error", "Could not create the folder:\n" + path);
            roll_back();
            return false;
        }
    }

    const ProjectInfo info{name, author, description, license, year};
    for (const ProjectTemplates::File& file : ProjectTemplates::files(info)) {
        const QString path = folder + "/" + file.path;
        // An empty string from the write means success; only then is the path listed for removal.
        const QString error = AtomicFile::write(path, file.content);
        if (!error.isEmpty()) {
            dialogs().warning(this, "Error", "Could not write the file:\n" + path + "\n" + error);
            roll_back();
            return false;
        }
        written << path;
    }
    return true;
}
