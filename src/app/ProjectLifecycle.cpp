/*
 * Takes requests to open, create, close or exit through the same steps: refuse when busy, set the
 * busy flag, settle unsaved work, then act through the host. The requests share that flag because
 * a dialog can run its own event loop, in which a second request may arrive. _settle_unsaved only
 * asks and saves; the old project is dropped later with discard_project, so a refusal before that
 * leaves it open. The exit and sub-window requests only answer the question and discard nothing
 * themselves.
 */
#include "app/ProjectLifecycle.h"

#include "core/Dialogs.h"

namespace {
// Marks the lifecycle busy for the length of one request.
class BusyScope {
public:
    // The destructor clears the flag without restoring an earlier value, so scopes must not nest:
    // an inner one would end the outer request's busy state. Callers therefore test busy_ before
    // making one.
    explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag_;
};
} // namespace

ProjectLifecycle::State ProjectLifecycle::state() const {
    // Busy comes first because, in the middle of a request, the old project may be gone and the
    // next one not yet built.
    if (busy_)
        return State::Busy;
    return host_.has_project() ? State::Open : State::NoProject;
}

bool ProjectLifecycle::open(const QString& given_path) {
    if (busy_)
        return false;
    const BusyScope scope(busy_);
    // Settled before the file dialog appears, but a Discard answer drops nothing yet: after a
    // cancelled dialog the project is still open with its changes.
    if (host_.has_project() && !_settle_unsaved(false))
        return false;
    const QString path = given_path.isEmpty() ? host_.choose_project_file() : given_path;
    if (path.isEmpty())
        return false;
    // The old project is discarded from within the host's read, so it must not be discarded before
    // this call: a file that cannot be read would then leave the user with nothing open.
    return host_.open_project_file(path, [this] {
        if (host_.has_project())
            host_.discard_project();
    });
}

bool ProjectLifecycle::create(const std::function<void()>& prepare) {
    if (busy_)
        return false;
    const BusyScope scope(busy_);
    if (host_.has_project()) {
        if (!_settle_unsaved(false))
            return false;
        host_.discard_project();
    }
    // Must come after the discard, which belongs to the old project, and before create_design,
    // which can then rely on what was prepared.
    if (prepare)
        prepare();
    host_.create_design();
    return host_.has_project();
}

bool ProjectLifecycle::close() {
    if (busy_)
        return false;
    if (!host_.has_project())
        return true;
    const BusyScope scope(busy_);
    if (!_settle_unsaved(false))
        return false;
    host_.discard_project();
    return true;
}

bool ProjectLifecycle::allow_sub_window_close() {
    if (busy_)
        return false;
    const BusyScope scope(busy_);
    return _settle_unsaved(false);
}

bool ProjectLifecycle::allow_exit() {
    if (busy_)
        return false;
    if (!host_.has_project())
        return true;
    const BusyScope scope(busy_);
    // Asked only when no editor is modified. Otherwise the save question already lists the
    // modified editors by title.
    if (host_.modified_editors().isEmpty() && !_ask_about_clean_editors())
        return false;
    return _settle_unsaved(true);
}

// Open editors without unsaved text are still asked about before exiting.
bool ProjectLifecycle::_ask_about_clean_editors() {
    const QStringList titles = host_.open_editors();
    if (titles.isEmpty())
        return true;
    QString text = QString("<b>%1 code editor(s) are still open.</b><br>"
                           "You must close all code editors before exiting.<br><br><b>Open editors:</b><br>")
                       .arg(titles.size());
    // At most five titles are listed: with seven open editors, five lines and "... and 2 more".
    // Titles are escaped because the message is HTML.
    for (int i = 0; i < titles.size() && i < 5; ++i)
        text += QString::fromUtf8("&nbsp;&nbsp;\u2022 ") + titles[i].toHtmlEscaped() + "<br>";
    if (titles.size() > 5)
        text += QString::fromUtf8("&nbsp;&nbsp;\u2022 ... and %1 more<br>").arg(titles.size() - 5);
    text += QString::fromUtf8("<br><b>Options:</b><br>\u2022 Click <b>\"Yes\"</b> to close all editors "
                              "(unsaved changes will be lost)<br>\u2022 Click <b>\"No\"</b> to cancel and "
                              "close editors manually");
    return dialogs().question(host_.dialog_parent(), "Code Editors Open", text,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool ProjectLifecycle::_settle_unsaved(bool exiting) {
    const QStringList editors = host_.modified_editors();
    // a design that was never saved is always offered for saving at exit
    const bool unsaved_design = (exiting && !host_.has_project_file()) || host_.design_changed();
    if (!unsaved_design && editors.isEmpty())
        return true;
    const auto answer =
        dialogs().question(host_.dialog_parent(), "Save Project", _unsaved_text(editors, exiting),
                           QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // Discard only permits the caller to go on; the changes still exist until the project is
    // discarded.
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    // the editors' text belongs to the design that is saved next
    host_.save_editors();
    // a save that did not write keeps the project open: closing now would lose the changes
    return host_.save_project();
}

QString ProjectLifecycle::_unsaved_text(const QStringList& editors, bool exiting) const {
    const QString name = host_.project_display_name();
    // The same condition makes _settle_unsaved ask at exit even when the design is unchanged, so
    // this wording does not speak of changes.
    QString text = exiting && !host_.has_project_file()
                       ? QString("\"%1\" is not saved. Do you want to save it before closing?").arg(name)
                       : QString("Do you want to save the changes to \"%1\" before closing?").arg(name);
    if (!editors.isEmpty()) {
        text += "\n\nUnsaved code in the editors of:";
        for (const QString& title : editors)
            text += QString::fromUtf8("\n  \u2022 ") + title;
    }
    return text;
}
