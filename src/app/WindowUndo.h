#pragma once

class MainCommands;
class MainWindow;
class QUndoStack;

// The window's undo and redo of the open design: Ctrl+Z and Edit › Undo take back the newest
// step (a deletion after asking), the toolbar entry without asking; the entries name the
// step they would take back or bring again.
class WindowUndo {
public:
    static void undo(MainWindow& w);
    static void undo_without_asking(MainWindow& w);
    static void redo(MainWindow& w);
    // The entries follow `stack`; without one (no project) they go back to their plain texts.
    static void show_steps(MainCommands& commands, QUndoStack* stack);
};
