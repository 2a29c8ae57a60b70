#pragma once

#include "editor/CompletionHook.h"
#include "python/PythonService.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QTimer>

class PyCodeEditor;
class QLabel;
class QListWidget;
class QListWidgetItem;

// Python completion in a code editor. Ctrl+Space arms it; from then on every change of
// the text asks the Python helper (jedi) for candidates at the cursor and shows up to 20
// in a small dark popup under the cursor, with a documentation frame beside it. The
// request is asynchronous: typing never waits for the helper, and an answer for an
// older text than the editor's is dropped.
class AutoCompleteSystem : public QFrame, public CompletionHook {
    Q_OBJECT
public:
    struct Candidate {
        QString name;
        QString kind;
        QString complete; // what would finish the word being typed
        QString doc;
    };
    static constexpr int max_rows = 20;

    AutoCompleteSystem(PyCodeEditor* editor, const QString& module_code, const QString& module_name,
                       const QString& oop_file_path);

    void activate_and_show();
    void deactivate() override;
    void on_text_changed_delayed();
    void show_completions();
    // Fills and places the popup with an engine answer (steps after the engine call).
    void show_candidates(const QList<Candidate>& candidates);
    static QString get_color_for_type(const QString& kind);
    void update_doc_popup();
    void complete_selected() override;
    void select_previous() override;
    void select_next() override;
    bool is_visible() const override { return isVisible(); }
    // Also reads "autocomplete_as_you_type", as the window loads its code.
    void set_enabled(bool enabled) override;

    // The helper completion talks to: a process of its own, so that jedi never waits
    // behind a long analysis request, nor the other way round.
    static PythonService& service();
    // Starts the helper and imports jedi in it (once per run, on the first editor).
    static void warm_up();

    PyCodeEditor* editor;
    // The edited item: completion reads its module from the design when it is there.
    QString item_id;
    bool autocomplete_enabled = true;
    // Arms itself after "." or three characters of a name typed in code.
    bool as_you_type = false;
    bool active = false;
    QString module_code;
    QString module_name;
    QString oop_file_path;
    QListWidget* list_widget = nullptr;
    QFrame* doc_popup = nullptr;
    QLabel* doc_label = nullptr;
    QTimer text_change_timer;

signals:
    // Completion cannot work (no Python, no jedi, the helper failed): said once until
    // it works again, which is told by an empty message.
    void unavailable(const QString& message);
    // The helper answered this place with an error; an empty message once it answers again.
    void failed_here(const QString& message);
    // The popup was filled with this many rows and shown.
    void candidates_shown(int rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void _answer(const PythonService::Reply& reply);
    void _report(const QString& problem);
    void _hide_all();
    // The text before the cursor asks for completion by itself.
    bool _typed_a_name() const;

    // The design's modules as files, written when completion is armed.
    QString design_folder_;
    // Document revision the last request was sent for; answers for others are dropped.
    int asked_revision_ = -1;
    bool in_flight_ = false;
    bool ask_again_ = false;
    bool reported_ = false;
    bool failed_ = false;
    bool inserted_ = false; // the last change was a candidate put in
};
