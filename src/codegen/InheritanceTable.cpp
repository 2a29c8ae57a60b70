/*
 * Finds which class-like items name which bases in their signatures, and from that which items
 * gain or lose the "parent" modifier. The item tree is first flattened into Class entries in
 * design order, then each signature is read, and the relations are built from the results in the
 * same order. Bases and classes are matched by the plain text of name and title, across modules.
 * The modifiers come last because they need the complete set of base names.
 */
#include "codegen/InheritanceTable.h"

#include "codegen/CodeParser.h"
#include "core/ParallelRanges.h"

#include <QStringList>

#include <QSet>

namespace {
const QStringList& class_kinds() {
    static const QStringList k{"Class",     "Abstract", "Mixin",        "Dataclass",
                               "Exception", "Enum",     "Nested Class", "Descriptor"};
    return k;
}

// An item is listed before its children, which is what makes the list follow the design order.
// Children are visited also below items that are no classes.
void collect(const CodeNode& node, const QString& module, std::vector<InheritanceTable::Class>& out) {
    if (const QString kind = node.item_type(); InheritanceTable::is_class_kind(kind))
        out.push_back({node.title(), kind, module, node.item_id(), node.code(), node.text("item_modifire")});
    for (const CodeNode& child : node.children)
        collect(child, module, out);
}
} // namespace

bool InheritanceTable::is_class_kind(const QString& kind) {
    return class_kinds().contains(kind);
}

// "Base, object, Mixin" gives Base and Mixin. A name written twice is returned twice; of_classes
// drops the repeat.
QStringList InheritanceTable::parent_names_in(const QString& parameters) {
    QStringList names;
    if (parameters.isEmpty() || parameters == QLatin1String("None"))
        return names;
    static const QSet<QString> skipped{"self", "cls", "*args", "**kwargs", "object"};
    for (const QString& raw : parameters.split(QLatin1Char(','))) {
        const QString name = raw.trimmed();
        if (!name.isEmpty() && !skipped.contains(name))
            names << name;
    }
    return names;
}

InheritanceTable
InheritanceTable::find_parent_classes_and_set_modifier(const std::vector<const CodeNode*>& roots) {
    std::vector<Class> classes;
    for (const CodeNode* root : roots) {
        if (!root)
            continue;
        const QString kind = root->item_type();
        // Only a module root lends its title; classes under another kind of root get an empty
        // module.
        const bool is_module = kind == QLatin1String("Module") || kind == QLatin1String("Test Module");
        collect(*root, is_module ? root->title() : QString(), classes);
    }
    return of_classes(classes);
}

InheritanceTable InheritanceTable::of_classes(const std::vector<Class>& classes) {
    InheritanceTable table;
    // the signatures are read side by side in a large design; the table is made in order
    std::vector<std::optional<QString>> parameters(classes.size());
    // Each range writes only its own indices of a vector that already has its full size, so the
    // workers need no lock.
    ParallelRanges::run(classes.size(), 512, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            parameters[i] = CodeParser::extract_parameters(classes[i].code, "Class");
    });
    for (size_t i = 0; i < classes.size(); ++i) {
        const Class& entry = classes[i];
        const std::optional<QString>& params = parameters[i];
        // A class without a readable parameter text adds no bases, but the modifier loop below
        // still visits it.
        if (!params)
            continue;
        // a class is listed once under each base it names, however often it names it;
        // each class is visited once, so only its own list of bases needs the check
        QSet<QString> named;
        for (const QString& name : parent_names_in(*params)) {
            if (named.contains(name))
                continue;
            named.insert(name);
            table.parent_names.insert(name);
            table.inheritance_relations[name].push_back(
                {entry.title, entry.type, entry.module, entry.item_id});
        }
    }
    // This needs a loop of its own: a base may stand before the class that names it, so
    // parent_names is complete only now.
    for (const Class& entry : classes) {
        const bool is_parent = table.parent_names.contains(entry.title);
        if (is_parent && entry.modifier.isEmpty())
            table.modifier_changes.insert(entry.item_id, QStringLiteral("parent"));
        else if (!is_parent && entry.modifier == QLatin1String("parent"))
            table.modifier_changes.insert(entry.item_id, QString());
    }
    return table;
}
