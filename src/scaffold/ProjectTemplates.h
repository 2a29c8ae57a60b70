#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// What the user entered in the new-project dialog, already trimmed.
struct ProjectInfo {
    QString name;
    QString author;
    QString description;
    QString license;
    int year = 0;
};

// The texts of a freshly scaffolded project. Pure functions of their inputs, so each
// template can be compared against its exact expected text.
class ProjectTemplates {
public:
    struct File {
        QString path; // relative to the project folder
        QByteArray content;
    };

    // The licence choices, in the order the dialog offers them.
    static QStringList license_choices();
    // The folders to create, relative to the project folder, in creation order.
    static QStringList folders(const QString& name);
    // Every file of the project, in the order it is written, as UTF-8.
    static std::vector<File> files(const ProjectInfo& info);

    static QString readme(const QString& name, const QString& description, const QString& license);
    // "No license selected.\n" for a choice that is not one of `license_choices()`.
    static QString license_text(const QString& choice, const QString& author, int year);
    static QString gitignore();
    static QString pyproject(const QString& name, const QString& description, const QString& author);
    static QString requirements();
    static QString package_init(const QString& name);
    static QString docs_index(const QString& name, const QString& description);
    // src/<name>/__main__.py: runs the merged module that holds the entry point.
    static QString package_main(const QString& name);
    // tests/__init__.py: lets unittest discovery find the test modules merged into src/<name>.
    static QString tests_init(const QString& name);
    // <name>.py in the project folder: "python -m <name>" there runs the package in src/.
    static QString root_runner(const QString& name);

    // A text made safe to stand between double quotes on one line of pyproject.toml.
    static QString toml_safe(const QString& text);
};
