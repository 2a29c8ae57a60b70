#pragma once

#include <QString>

// Where the program finds what it ships: assets/image and python/ beside its bin/ folder
// (build tree and installed tree alike).
namespace AppPaths {
// The application folder: the parent of the folder that holds the executable.
QString app_folder();
// True when the program runs from an installed tree (its files in share/quorvin), not from
// a build tree: nothing of the user's may be written beside it then.
bool is_installed();
QString image_folder();
// Full path of an image in assets/image, or "" when the file is missing.
QString image(const QString& file_name);
QString python_folder();
// The per-user temporary folder only the user can read (clipboard file, outside-editor
// files, launch script): the runtime folder, else a 0700 folder of our own under the temp
// location.
QString private_temp_folder();
// Overrides the application folder (tests, the command-line tool).
void set_app_folder(const QString& folder);
} // namespace AppPaths
