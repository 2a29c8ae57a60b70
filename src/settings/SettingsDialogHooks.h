#pragma once

#include <QColor>
#include <QString>

#include <functional>

// What the settings dialog needs from the window that opens it. The settings folder knows
// nothing of the canvas or the main window, so the opener fills these in; an empty hook is
// skipped.
struct SettingsDialogHooks {
    // The default background colour of an item kind ("Class", "Nested Class", ...).
    std::function<QColor(const QString& kind)> default_color;
    // After a successful Apply: give every live item the colour of its kind from the store
    // and repaint the scene and its views (nothing to do without an open project).
    std::function<void()> recolor_items;
    // After a successful Apply: put the toolbar icons of the newly stored theme.
    std::function<void(const QString& theme)> theme_icons;
};
