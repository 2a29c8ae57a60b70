#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// The twenty item kinds and what follows from a kind alone.
namespace ItemKinds {

const QStringList& all_kinds();
const QStringList& root_kinds();
const QStringList& class_like_kinds();
const QStringList& member_kinds();
const QStringList& function_kinds();

bool is_known(const QString& kind);
bool is_root(const QString& kind);
bool is_class_like(const QString& kind);
bool is_foldable(const QString& kind);

// Default colours of the 23 colour-map keys (the kinds plus "Disabled", "Locked", "Isolate").
const QStringList& color_keys();
QColor default_background(const QString& key);
QColor default_text(const QString& key);

} // namespace ItemKinds
