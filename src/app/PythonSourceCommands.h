#pragma once

#include <functional>

class DesignScene;
class QWidget;

// File > Import Python Code... and Build > Update Design From Files: the files are read
// by the Python helper without blocking the window (progress with Cancel), and the
// answer is applied to the scene when it arrives.
class PythonSourceCommands {
public:
    using Changed = std::function<void()>;
    // Asks for a .py file or a folder (a package) and adds its modules to the design.
    static void import_python_code(QWidget* parent, DesignScene* scene, Changed changed);
    // Reads the merged files of the design's source folder and applies the changes the
    // user accepts.
    static void update_design_from_files(QWidget* parent, DesignScene* scene, Changed changed);
};
