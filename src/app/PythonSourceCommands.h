#pragma once

#include <functional>

class DesignScene;
class QWidget;

// File > Import Python Code... and Build > Update Design From Files: the files are read
// by the Python helper without blocking the window (progress with Cancel), and the
// answer is applied to the scene when it arrives.
class PythonSourceCommands {
public:
    // Saves the project; true when it was written.
    using Save = std::function<bool()>;
    // Asks for a .py file or a folder (a package) and adds its modules to the design.
    static void import_python_code(QWidget* parent, DesignScene* scene);
    // Reads the merged files of the design's source folder and applies the changes the
    // user accepts; the design is then saved with `save`, so that the next merge takes the
    // files as its own and keeps no backup of them.
    static void update_design_from_files(QWidget* parent, DesignScene* scene, Save save);
};
