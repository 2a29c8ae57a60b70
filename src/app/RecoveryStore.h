#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Unsaved work kept for after a crash: per project file, one recovery file in the
// per-user data folder ("recovery" under the application data location), never beside
// or over the project. It holds the design and the unsaved text of open code editors.
class RecoveryStore {
public:
    struct EditorText {
        QString item_id;
        QString title;
        QString text;
    };
    struct Recovery {
        nlohmann::ordered_json document;
        QList<EditorText> editors;
        QDateTime written_at;
        QString project_file;
    };

    // `folder` "" is the per-user folder.
    explicit RecoveryStore(const QString& folder = QString());

    static QString default_folder();
    const QString& folder() const { return folder_; }
    // The recovery file of a project file.
    QString file_for(const QString& project_file) const;

    // "" when written, else why not.
    QString write(const QString& project_file, const nlohmann::ordered_json& document,
                  const QList<EditorText>& editors) const;
    // Nothing when there is no usable recovery for the project.
    std::optional<Recovery> read(const QString& project_file) const;
    void remove(const QString& project_file) const;
    // Puts the recovery aside (one copy, beside it) when the user chose the saved file.
    void discard(const QString& project_file) const;

private:
    QString folder_;
};
