#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The order in which a project is opened, created and closed, and the questions on the
// way. One request runs at a time: a request that arrives while another is running (its
// question or file dialog is showing, a file is loading) is refused, never queued.
//
// Every request first settles the open project's unsaved work (the design and the text
// of modified code editors) with one Save / Discard / Cancel question that names the
// project; Cancel, a cancelled file dialog, a failed save or a file that cannot be read
// leave the open project exactly as it was.
class ProjectLifecycle {
public:
    // What the lifecycle needs from the window that holds the project.
    class Host {
    public:
        virtual ~Host() = default;
        virtual QWidget* dialog_parent() = 0;
        virtual bool has_project() const = 0;
        virtual bool has_project_file() const = 0;
        // The name the questions use for the open project.
        virtual QString project_display_name() const = 0;
        // The design differs from what was last saved or loaded (and holds items).
        virtual bool design_changed() = 0;
        // Titles of the items whose open editor holds unsaved text.
        virtual QStringList modified_editors() const = 0;
        // Titles of every item with an open editor.
        virtual QStringList open_editors() const = 0;
        // Every modified editor writes its text into its item.
        virtual void save_editors() = 0;
        // Saves the project, asking for a file when it has none; true when written.
        virtual bool save_project() = 0;
        // The file the user chooses to open; "" when cancelled.
        virtual QString choose_project_file() = 0;
        // Reads the file; false (reported) when it cannot be opened. `close_current`
        // runs once the file has been read, before its design is built.
        virtual bool open_project_file(const QString& path, const std::function<void()>& close_current) = 0;
        // Closes editors without asking again, then discards the project.
        virtual void discard_project() = 0;
        virtual void create_design() = 0;
    };

    enum class State { NoProject, Open, Busy };

    explicit ProjectLifecycle(Host& host) : host_(host) {}

    State state() const;
    bool busy() const { return busy_; }

    // Opens `path`, or the file the user chooses when it is empty.
    bool open(const QString& path = QString());
    // Creates an empty design; `prepare` runs after the open project is gone (it sets
    // the paths of a scaffolded project).
    bool create(const std::function<void()>& prepare = {});
    // Closes the open project; true when none is open afterwards.
    bool close();
    // The questions of the user closing the project's sub-window; true to let it close.
    bool allow_sub_window_close();
    // The questions before the program ends; true to let it end.
    bool allow_exit();

private:
    // Settles unsaved work; false when the user cancelled or the save failed.
    bool _settle_unsaved(bool exiting);
    bool _ask_about_clean_editors();
    QString _unsaved_text(const QStringList& editors, bool exiting) const;

    Host& host_;
    bool busy_ = false;
};
