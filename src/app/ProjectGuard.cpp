/*
 * Looks after one window's hold on its project file: the lock against other instances, the
 * recovery copy of unsaved work, and changes made on disk by others. An open takes two steps:
 * prepare_open() asks the questions and parks the lock in pending_lock_, then opened() makes the
 * lock and the plan current. If another instance holds the lock, the window works beside it with a
 * recovery slot of its own, and a timer tries take_over() every second. autosave() writes or
 * clears the recovery copy, and saved() and closed() remove it.
 */
#include "app/ProjectGuard.h"

#include "core/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QTimer>

namespace {
QString shown_name(const QString& path) {
    return QFileInfo(path).fileName();
}

QString shown_time(const QDateTime& t) {
    return t.isValid() ? QLocale().toString(t, QLocale::LongFormat) : QStringLiteral("unknown");
}
} // namespace

// Neither timer runs yet: set_autosave_seconds() starts the first, _use_slot() the second.
ProjectGuard::ProjectGuard(Host& host, const QString& recovery_folder)
    : host_(host), recovery_(recovery_folder) {
    autosave_timer_ = new QTimer(this);
    connect(autosave_timer_, &QTimer::timeout, this, [this] { autosave(); });
    takeover_timer_ = new QTimer(this);
    connect(takeover_timer_, &QTimer::timeout, this, [this] { take_over(); });
}

ProjectGuard::~ProjectGuard() = default;

void ProjectGuard::set_autosave_seconds(int seconds) {
    if (seconds > 0)
        autosave_timer_->start(seconds * 1000);
    else
        autosave_timer_->stop();
}

ProjectGuard::OpenPlan ProjectGuard::prepare_open(const QString& path) {
    OpenPlan plan;
    // A lock parked by an earlier plan that never reached opened() is let go here.
    pending_lock_.reset();
    auto lock = std::make_unique<ProjectLock>(path);
    // When the same project is opened again, the lock already held is passed on instead of being
    // acquired a second time, and neither question is asked.
    const bool ours_already = lock_ && lock_->project_file() == lock->project_file();
    if (ours_already) {
        pending_lock_ = std::move(lock_);
    } else if (!_ask_about_lock(path, *lock, plan)) {
        return plan;
    } else if (lock->is_locked()) {
        pending_lock_ = std::move(lock);
    }
    // the recovery of a project another instance has open is that instance's own
    if (!ours_already && !plan.beside_other && !_offer_recovery(path, plan))
        return plan;
    plan.go = true;
    return plan;
}

// Returns false only when the user cancels. A lock that is Unavailable does not stop the open; the
// checks after the switch then find out whether saving is possible.
bool ProjectGuard::_ask_about_lock(const QString& path, ProjectLock& lock, OpenPlan& plan) {
    switch (lock.acquire()) {
    case ProjectLock::Outcome::Locked:
        break;
    case ProjectLock::Outcome::HeldByOther: {
        const int choice = dialogs().choose(
            Dialogs::Kind::Warning, host_.dialog_parent(), "Project Already Open",
            QString::fromUtf8("\u201c%1\u201d is already open in another Quorvin instance (%2).\n\n"
                              "Open it read-only here, or open it anyway? When both save it, the later save "
                              "asks before it replaces the other's work.")
                .arg(shown_name(path), lock.owner()),
            {"Open Read-Only", "Open Anyway", "Cancel"}, 0);
        if (choice != 0 && choice != 1)
            return false;
        plan.beside_other = true;
        plan.read_only = choice == 0;
        if (plan.read_only)
            plan.read_only_reason = QStringLiteral("it is open in another instance (%1)").arg(lock.owner());
        return true;
    }
    case ProjectLock::Outcome::Unavailable: // a read-only folder, found below
        break;
    }
    const QFileInfo info(path);
    // The folder comes first: a writable file in a read-only folder is still opened read-only.
    if (!QFileInfo(info.absolutePath()).isWritable()) {
        plan.read_only = true;
        plan.read_only_reason = QStringLiteral("the folder %1 is read-only").arg(info.absolutePath());
    } else if (info.exists() && !info.isWritable()) {
        plan.read_only = true;
        plan.read_only_reason = QStringLiteral("the file is read-only");
    }
    return true;
}

// Every way out returns true, so the recovery question never stops an open. "Show Both Dates" only
// informs and asks again, which is why this is a loop.
bool ProjectGuard::_offer_recovery(const QString& path, OpenPlan& plan) {
    std::optional<RecoveryStore::Recovery> recovered = recovery_.read(path);
    if (!recovered)
        return true;
    for (;;) {
        const int choice = dialogs().choose(
            Dialogs::Kind::Question, host_.dialog_parent(), "Recover Unsaved Work",
            QString::fromUtf8("\u201c%1\u201d has unsaved work that Quorvin kept when it last ended without "
                              "saving it.\n\nRestore the recovered design, or open the saved file?")
                .arg(shown_name(path)),
            {"Restore Recovered", "Open Saved File", "Show Both Dates"}, 0);
        if (choice == 0) {
            // The stored copy is not removed here, so the work stays on disk until it is saved or
            // the project is closed.
            plan.recovered = std::move(recovered);
            return true;
        }
        if (choice == 1) {
            recovery_.discard(*recovered);
            return true;
        }
        if (choice != 2)
            return true; // closed: open the saved file and keep the recovery for another time
        const QDateTime saved = QFileInfo(path).lastModified();
        dialogs().information(host_.dialog_parent(), "Recovered Work",
                              QString("Recovered design: %1\nSaved file: %2\n\n%3")
                                  .arg(shown_time(recovered->written_at), shown_time(saved),
                                       saved > recovered->written_at
                                           ? QString("The saved file is newer than the recovered design.")
                                           : QString("The recovered design is newer than the saved file.")));
    }
}

// The order matters: _drop_slot() removes the slot file of the previous project through
// disk_.path(), so it must run before remember() puts the new path there.
void ProjectGuard::opened(const QString& path, const OpenPlan& plan) {
    _drop_slot();
    lock_ = std::move(pending_lock_);
    read_only_ = plan.read_only;
    // A restored recovery still lies in the store; with this set, autosave() removes it once the
    // design has nothing unsaved.
    wrote_recovery_ = plan.recovered.has_value();
    disk_.remember(path);
    if (plan.beside_other)
        _use_slot(path);
    // Set last because _drop_slot() clears it. It tells take_over() that the window is read-only
    // only because of the other instance.
    read_only_for_other_ = plan.read_only && plan.beside_other;
}

void ProjectGuard::_use_slot(const QString& path) {
    beside_ = true;
    slot_lock_ = recovery_.claim_slot(path, &slot_);
    // the lock's holder lets go when it closes the project, ends or dies
    takeover_timer_->start(1000);
}

void ProjectGuard::_drop_slot() {
    // The slot's file goes while its lock is still held, so no other instance can claim the slot
    // and then lose a file of its own.
    if (!slot_.isEmpty() && !disk_.path().isEmpty())
        recovery_.remove(disk_.path(), slot_);
    slot_lock_.reset();
    slot_.clear();
    beside_ = false;
    read_only_for_other_ = false;
    takeover_timer_->stop();
}

// Returns whether this window holds the lock afterwards. When not beside another instance it only
// reports. A failed try drops its lock object, and the next tick makes a new one.
bool ProjectGuard::take_over() {
    if (!beside_)
        return lock_ && lock_->is_locked();
    const QString path = disk_.path();
    auto lock = std::make_unique<ProjectLock>(path);
    if (path.isEmpty() || lock->acquire() != ProjectLock::Outcome::Locked)
        return false;
    lock_ = std::move(lock);
    // a holder that died left its unsaved work in the project's own file: keep it for the next open
    recovery_.set_aside(path);
    // Read before _drop_slot(), which clears the flag.
    const bool writable = read_only_for_other_;
    _drop_slot();
    if (writable)
        read_only_ = false;
    wrote_recovery_ = false;
    host_.guard_status(
        QString::fromUtf8("\U0001F513 The other instance let go of \u201c%1\u201d: this window "
                          "holds it now%2")
            .arg(shown_name(path), writable ? QStringLiteral(" and may save it") : QString()));
    host_.guard_took_over(writable);
    // The slot's copy is gone by now, so unsaved work is written again at once, this time as the
    // project's own recovery. That is why set_aside() has to come earlier: this write would
    // otherwise replace what a dead holder left.
    autosave();
    return true;
}

// A save to the same place only refreshes the disk state and removes the recovery copy. A save
// elsewhere also moves the lock, and if another instance holds the new place, this window goes on
// beside it with a slot.
void ProjectGuard::saved(const QString& path) {
    const QString before = disk_.path();
    if (QFileInfo(before).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
        // a new place: its lock is ours now, the old place is let go
        if (!before.isEmpty())
            recovery_.remove(before, slot_);
        _drop_slot();
        auto lock = std::make_unique<ProjectLock>(path);
        const ProjectLock::Outcome outcome = lock->acquire();
        // Anything but Locked leaves lock_ null, which also releases the lock of the old place.
        lock_ = outcome == ProjectLock::Outcome::Locked ? std::move(lock) : nullptr;
        read_only_ = false;
        disk_.remember(path);
        if (outcome == ProjectLock::Outcome::HeldByOther)
            _use_slot(path);
    }
    disk_.remember(path);
    recovery_.remove(path, slot_);
    wrote_recovery_ = false;
}

// The recovery copy is removed first, as its path and slot are cleared by the calls that follow.
void ProjectGuard::closed() {
    if (!disk_.path().isEmpty())
        recovery_.remove(disk_.path(), slot_);
    _drop_slot();
    lock_.reset();
    disk_.forget();
    read_only_ = false;
    wrote_recovery_ = false;
}

ProjectGuard::DiskAnswer ProjectGuard::before_save(const QString& path) {
    // Used up by one save, so a change on disk after that save is asked about again.
    if (keep_mine_once_) {
        keep_mine_once_ = false;
        return DiskAnswer::Unchanged;
    }
    // a removed file is written anew: there is nothing of someone else's to lose
    if (QFileInfo(path).absoluteFilePath() != QFileInfo(disk_.path()).absoluteFilePath() ||
        !QFileInfo::exists(path) || !disk_.changed_by_others())
        return DiskAnswer::Unchanged;
    return _ask_about_disk(true);
}

ProjectGuard::DiskAnswer ProjectGuard::on_focus() {
    if (asking_ || !QFileInfo::exists(disk_.path()) || !disk_.newly_changed())
        return DiskAnswer::Unchanged;
    // Acknowledged before the box opens, so the same change is not put to the user at each focus.
    // before_save() uses changed_by_others() and still asks, unless the answer was Keep Mine.
    disk_.acknowledge();
    const DiskAnswer answer = _ask_about_disk(false);
    keep_mine_once_ = answer == DiskAnswer::KeepMine; // the save that follows asks no more
    return answer;
}

ProjectGuard::DiskAnswer ProjectGuard::_ask_about_disk(bool before_save) {
    // Timers and focus changes still arrive while the box is open; autosave() and on_focus()
    // return at once when they see this flag.
    asking_ = true;
    const int choice = dialogs().choose(
        Dialogs::Kind::Warning, host_.dialog_parent(), "Project Changed on Disk",
        QString::fromUtf8("\u201c%1\u201d was changed on disk by someone else since this window opened or "
                          "saved it.\n\nReload it from disk (the changes made here are lost), keep yours and "
                          "save over it, or save yours under another name?")
            .arg(shown_name(disk_.path())),
        {"Reload", "Keep Mine", "Save As..."}, before_save ? 2 : 0);
    asking_ = false;
    switch (choice) {
    case 0:
        return DiskAnswer::Reload;
    case 1:
        return DiskAnswer::KeepMine;
    case 2:
        return DiskAnswer::SaveAs;
    default:
        return DiskAnswer::Cancel;
    }
}

// Without unsaved work the design comes back empty, and a copy written earlier is removed, so that
// the next open offers nothing out of date.
void ProjectGuard::autosave() {
    const QString file = host_.guarded_file();
    // beside another instance without a slot of its own, the project's file is the other's
    if (file.isEmpty() || asking_ || (beside_ && slot_.isEmpty()))
        return;
    QList<RecoveryStore::EditorText> editors;
    const std::optional<nlohmann::ordered_json> design = host_.unsaved_design(&editors);
    if (!design) {
        if (wrote_recovery_)
            recovery_.remove(file, slot_);
        wrote_recovery_ = false;
        return;
    }
    const QString error = recovery_.write(file, *design, editors, slot_);
    // On failure wrote_recovery_ keeps its value, so an earlier copy is still known and can be
    // removed later.
    if (!error.isEmpty()) {
        host_.guard_status(QString::fromUtf8("\u26a0\ufe0f Autosave failed: ") + error);
        return;
    }
    wrote_recovery_ = true;
}
