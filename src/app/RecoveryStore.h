#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

class QLockFile;

// Unsaved work kept for after a crash: per project file, one recovery file in the
// per-user data folder ("recovery" under the application data location), never beside
// or over the project. It holds the design and the unsaved text of open code editors.
//
// The instance that holds the project's lock writes the project's own recovery file; an
// instance beside it (opened anyway, or read-only) writes one of its own (a "slot"),
// claimed with a lock file so that no one takes it for lost while its writer runs.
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
        QString file; // the recovery file it was read from
    };

    // `folder` "" is the per-user folder.
    explicit RecoveryStore(const QString& folder = QString());

    static QString default_folder();
    const QString& folder() const { return folder_; }
    // The recovery file of a project file; `slot` "" is the project's own, else that of
    // one instance beside the lock's holder.
    QString file_for(const QString& project_file, const QString& slot = QString()) const;
    // A slot of this process for the project, claimed while the returned lock lives;
    // nullptr when it cannot be claimed.
    std::unique_ptr<QLockFile> claim_slot(const QString& project_file, QString* slot) const;

    // "" when written, else why not.
    QString write(const QString& project_file, const nlohmann::ordered_json& document,
                  const QList<EditorText>& editors, const QString& slot = QString()) const;
    // The newest usable recovery of the project whose writer is gone; nothing when none.
    std::optional<Recovery> read(const QString& project_file) const;
    void remove(const QString& project_file, const QString& slot = QString()) const;
    // Puts a recovery aside (one copy, beside it) when the user chose the saved file.
    void discard(const Recovery& recovery) const;
    // Moves the project's own recovery file to a slot of nobody, where the next open finds
    // it: an instance that takes the lock over must not write over a dead owner's work.
    void set_aside(const QString& project_file) const;

private:
    std::optional<Recovery> _read_file(const QString& path, const QString& project_file) const;

    QString folder_;
};
