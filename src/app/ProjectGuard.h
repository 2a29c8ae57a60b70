#pragma once

#include "app/ProjectDiskState.h"
#include "app/ProjectLock.h"
#include "app/RecoveryStore.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;
class QTimer;
class QWidget;

// Keeps the open project safe from other instances and from crashes: the lock beside its
// file, the watch on that file, and the periodic autosave of unsaved work into the
// recovery store. The window tells it what happens to the project; it asks the user.
class ProjectGuard : public QObject {
    Q_OBJECT
public:
    // What the guard needs from the window that holds the project.
    class Host {
    public:
        virtual ~Host() = default;
        virtual QWidget* dialog_parent() = 0;
        // The open project's file, "" without one.
        virtual QString guarded_file() const = 0;
        // The design and the unsaved editor texts when anything is unsaved, else nothing.
        virtual std::optional<nlohmann::ordered_json>
        unsaved_design(QList<RecoveryStore::EditorText>* editors) = 0;
        virtual void guard_status(const QString& text) = 0;
        // The instance that held the lock let go and this one took it over; `writable`
        // when it was read-only only because of the other one and may save now.
        virtual void guard_took_over(bool writable) { (void)writable; }
    };

    // The outcome of the questions before a project file is opened.
    struct OpenPlan {
        bool go = false;
        bool read_only = false;
        QString read_only_reason;
        bool beside_other = false;                        // another running instance has the project open
        std::optional<RecoveryStore::Recovery> recovered; // restore this instead of the file
    };
    // What to do about a project file changed by someone else.
    enum class DiskAnswer { Unchanged, Reload, KeepMine, SaveAs, Cancel };

    ProjectGuard(Host& host, const QString& recovery_folder = QString());
    ~ProjectGuard() override;

    // Before the file's design is built: the lock (a second instance is told and chooses
    // read-only or open anyway) and the offer of recovered work. Nothing changes yet.
    OpenPlan prepare_open(const QString& path);
    // The file is open now, as `plan` said.
    void opened(const QString& path, const OpenPlan& plan);
    // The project was written to `path` (a new place after Save As).
    void saved(const QString& path);
    // The project was closed on purpose: its recovery file goes, its lock is released.
    void closed();

    // Before a save over `path`: asks when someone else changed the file.
    DiskAnswer before_save(const QString& path);
    // On focus: asks once per change made by someone else.
    DiskAnswer on_focus();

    bool read_only() const { return read_only_; }
    const ProjectLock* lock() const { return lock_.get(); }
    const RecoveryStore& recovery() const { return recovery_; }
    // Writes the recovery file now when anything is unsaved (the timer calls it).
    void autosave();
    // 0 turns autosave off.
    void set_autosave_seconds(int seconds);
    // Beside another instance: takes the lock when its holder has let go (a timer calls
    // it); true when this instance holds the lock afterwards.
    bool take_over();
    // The recovery slot this instance writes ("" for the project's own file).
    const QString& recovery_slot() const { return slot_; }

private:
    DiskAnswer _ask_about_disk(bool before_save);
    bool _ask_about_lock(const QString& path, ProjectLock& lock, OpenPlan& plan);
    bool _offer_recovery(const QString& path, OpenPlan& plan);
    // Writes the recovery into a slot of its own while another instance holds the lock.
    void _use_slot(const QString& path);
    void _drop_slot();

    Host& host_;
    RecoveryStore recovery_;
    ProjectDiskState disk_;
    std::unique_ptr<ProjectLock> lock_;
    std::unique_ptr<ProjectLock> pending_lock_; // taken by prepare_open, kept by opened()
    QTimer* autosave_timer_ = nullptr;
    QTimer* takeover_timer_ = nullptr;
    QString slot_; // beside another instance: the recovery slot claimed by slot_lock_
    std::unique_ptr<QLockFile> slot_lock_;
    bool beside_ = false;              // another instance holds the lock
    bool read_only_for_other_ = false; // read-only only because another instance holds it
    bool read_only_ = false;
    bool asking_ = false;
    bool wrote_recovery_ = false;
    bool keep_mine_once_ = false; // the user chose to save over a change made elsewhere
};
