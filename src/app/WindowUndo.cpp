#include "app/WindowUndo.h"

#include "app/DesignHistory.h"
#include "app/MainCommands.h"
#include "app/MainWindow.h"
#include "app/UndoManager.h"
#include "core/Dialogs.h"

#include <QAction>
#include <QStatusBar>
#include <QUndoStack>

#include <optional>

using nlohmann::ordered_json;

void WindowUndo::undo(MainWindow& w) {
    DesignHistory* history = w.history();
    auto say = [&w](const QString& t) { w.statusBar()->showMessage(t, 1500); };
    if (!history) {
        say("No undo manager");
        return;
    }
    history->checkpoint();
    if (!history->stack()->canUndo()) {
        say("Nothing to undo");
        return;
    }
    // only a deletion asks first; every other step is undone at once
    const std::optional<ordered_json> deletion = history->newest_deletion();
    if (!deletion) {
        const QString text = history->stack()->undoText();
        if (history->undo()) // not when an editor of an item it takes away was kept open
            w.project_status_bar(QString::fromUtf8("\u2705 Undo: ") + text);
        return;
    }
    const ordered_json& record = *deletion;
    auto text_of = [&record](const char* key) {
        auto it = record.find(key);
        return it != record.end() && it->is_string()
                   ? QString::fromStdString(it->get<std::string>()).toHtmlEscaped()
                   : QString("Unknown");
    };
    const QString question =
        "<b>Undo this operation?</b><br><br><b>Operation:</b> " + text_of("desc") + "<br><b>Time:</b> " +
        text_of("time") +
        QString::fromUtf8("<br><br><span style='color: orange;'>\u26a0\ufe0f This will restore "
                          "the previous state.</span>");
    // redo takes it back, so the answer that goes on is the default
    if (dialogs().question(&w, "Confirm Undo", question, QMessageBox::Yes | QMessageBox::No,
                           QMessageBox::Yes) != QMessageBox::Yes) {
        say("Undo cancelled"); // the step stays the newest
        return;
    }
    const QString desc = text_of("desc");
    if (!history->undo())
        return;
    if (w.undo_manager && w.undo_manager->can_undo())
        w.undo_manager->undo(); // the same deletion, kept in step with the history
    w.project_status_bar(QString::fromUtf8("\u2705 Undo: ") + desc);
}

void WindowUndo::undo_without_asking(MainWindow& w) {
    DesignHistory* history = w.history();
    if (!history)
        return;
    history->checkpoint();
    const bool deletion = history->newest_deletion().has_value();
    if (history->undo() && deletion && w.undo_manager && w.undo_manager->can_undo())
        w.undo_manager->undo(); // the same deletion, kept in step with the history
}

void WindowUndo::redo(MainWindow& w) {
    if (DesignHistory* history = w.history())
        history->redo();
}

void WindowUndo::show_steps(MainCommands& commands, QUndoStack* stack) {
    QAction* undo = commands.action("undo_action_m");
    QAction* redo = commands.action("redo_action_m");
    QAction* undo_tool = commands.action("undo_action");
    // the entries name the change they would undo or redo
    auto retext = [undo, redo, undo_tool, stack] {
        const bool can_undo = stack && stack->canUndo(), can_redo = stack && stack->canRedo();
        undo->setText(can_undo ? "&Undo " + stack->undoText() : QString("&Undo"));
        redo->setText(can_redo ? "&Redo " + stack->redoText() : QString("&Redo"));
        if (stack)
            redo->setEnabled(can_redo);
        undo_tool->setToolTip(can_undo ? "Undo " + stack->undoText() + " (Ctrl+Z)" : QString("Undo Delete item"));
    };
    if (stack) {
        QObject::connect(stack, &QUndoStack::indexChanged, redo, retext);
        QObject::connect(stack, &QUndoStack::cleanChanged, redo, retext);
    }
    retext();
}
