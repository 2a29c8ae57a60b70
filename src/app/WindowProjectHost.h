#pragma once

#include "app/ProjectGuard.h"
#include "app/ProjectLifecycle.h"

class MainWindow;

// What the project's lifecycle and its guard ask of the main window: its state, the
// questions' words, the open editors, the design's unsaved work, and the steps that build
// or drop the project's sub-window (those stay the window's own).
class WindowProjectHost : public ProjectLifecycle::Host, public ProjectGuard::Host {
public:
    explicit WindowProjectHost(MainWindow& window) : w_(window) {}

    // ProjectLifecycle::Host
    QWidget* dialog_parent() override;
    bool has_project() const override;
    bool has_project_file() const override;
    QString project_display_name() const override;
    bool design_changed() override;
    QStringList modified_editors() const override;
    QStringList open_editors() const override;
    void save_editors() override;
    bool save_project() override;
    QString choose_project_file() override;
    bool open_project_file(const QString& path, const std::function<void()>& close_current) override;
    void discard_project() override;
    void create_design() override;

    // ProjectGuard::Host
    QString guarded_file() const override;
    std::optional<nlohmann::ordered_json> unsaved_design(QList<RecoveryStore::EditorText>* editors) override;
    void guard_status(const QString& text) override;
    void guard_took_over(bool writable) override;

    // Whether the design differs from the saved one, as the history's steps stand now
    // (no checkpoint): what the window's "*" shows and the close question asks about.
    bool differs_from_saved();

private:
    MainWindow& w_;
    // the last answer of differs_from_saved() and the steps it was given for
    struct Judged {
        int index = -1, clean_index = -2, count = -1;
        const void* top = nullptr;
        bool operator==(const Judged&) const = default;
    };
    Judged judged_for_;
    bool judged_ = false;
};
