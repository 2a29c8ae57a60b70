#pragma once

#include "codegen/CodeNode.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <map>
#include <vector>

// One class that derives from a base name.
struct InheritanceChild {
    QString title;
    QString type;
    QString module; // title of its module, "" when none
    QString item_id;
};

// Which classes of the design derive from which base names, and the "parent"
// modifier that follows: a class whose title is a base name of another class.
class InheritanceTable {
public:
    // Reads every class-like item of `roots` (all depths, suppressed ones included).
    static InheritanceTable find_parent_classes_and_set_modifier(const std::vector<const CodeNode*>& roots);

    // What the table reads of one class-like item.
    struct Class {
        QString title, type;
        QString module; // title of its module, "" when none
        QString item_id, code, modifier;
    };
    // The table of the given classes, in design order.
    static InheritanceTable of_classes(const std::vector<Class>& classes);
    // The kinds the table reads.
    static bool is_class_kind(const QString& kind);

    // Base name -> the classes deriving from it, in design order.
    std::map<QString, std::vector<InheritanceChild>> inheritance_relations;
    QSet<QString> parent_names;
    // Item identifier -> new modifier ("parent" or ""), only for classes whose
    // modifier changes; "private" and "protect" are never touched.
    QHash<QString, QString> modifier_changes;

    // The base names split off a parameter text, as they count for the table.
    static QStringList parent_names_in(const QString& parameters);
};
