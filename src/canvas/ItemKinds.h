#pragma once

#include <QColor>
#include <QHash>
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

// Badge letters drawn in the item's badge ("" for an unknown kind).
QString badge(const QString& kind);
// The commented-out sample code a new item of the kind starts with.
QString default_code(const QString& kind);
// Kinds under which a user may create the kind (empty for the root kinds).
const QStringList& creation_parents(const QString& kind);
// Allowed parents after a move or paste: kind -> parent kinds (empty for the root kinds).
const QHash<QString, QStringList>& oop_rule();
bool allowed_under(const QString& kind, const QString& parent_kind);

// The refusal and success texts of creating a child of the kind; `success` has "%1"
// for the parent's title.
struct CreationTexts {
    QString no_selection;
    QString locked;
    QString suppressed;
    QString wrong_parent;
    QString success;
};
CreationTexts creation_texts(const QString& kind);

} // namespace ItemKinds
