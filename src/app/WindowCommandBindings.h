#pragma once

class CanvasView;
class DesignScene;
class MainWindow;

// What each of the window's commands runs: those that need no project once, the project's
// anew for every design (a binding replaces the one made for the design before).
class WindowCommandBindings {
public:
    static void bind_window_commands(MainWindow& w);
    static void bind_project_commands(MainWindow& w, CanvasView& view, DesignScene& scene);
};
