#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Asks for the name, author, description and licence of a new project, writes the
// project's folders and files under the chosen location, and announces the new
// project on the bus ("project open").
class ProjectInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjectInfoDialog(const QString& location, QWidget* parent = nullptr);

    // The location until a project was created, then the project folder itself.
    QString target_folder() const { return target_folder_; }
    // The name of the created project ("" before).
    QString project_name() const { return project_name_; }
    // For the main window after "project open"; each is "" before a project was created.
    QString project_folder() const;
    QString source_folder() const;
    QString project_file_path() const;

    static bool _is_valid_package_name(const QString& text);
    // The licence text of `choice`, "No license selected.\n" for an unknown choice.
    static QString get_license_text(const QString& choice, const QString& author, int year);

    // Emits on channel "ProjectInfoDialog"; anything but "project open" is dropped.
    void sender(const QString& command, const QVariant& payload = QVariant());

    // The "Create Project" button: validates, writes the project and opens it.
    void create_project();

    QLineEdit* project_name_input = nullptr;
    QLineEdit* author_input = nullptr;
    QPlainTextEdit* description_input = nullptr;
    QComboBox* license_input = nullptr;
    QPushButton* create_btn = nullptr;

private:
    bool _validate(const QString& name, const QString& author, const QString& folder);
    bool _write_project(const QString& folder, const QString& name, const QString& author,
                        const QString& description, const QString& license, int year);

    QString target_folder_;
    QString project_name_;
    bool created_ = false;
};
