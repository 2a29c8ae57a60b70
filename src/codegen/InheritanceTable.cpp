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

struct ClassEntry {
    const CodeNode* node;
    QString module;
};

void collect(const CodeNode& node, const QString& module, std::vector<ClassEntry>& out) {
    if (class_kinds().contains(node.item_type()))
        out.push_back({&node, module});
    for (const CodeNode& child : node.children)
        collect(child, module, out);
}
} // namespace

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
    InheritanceTable table;
    std::vector<ClassEntry> classes;
    for (const CodeNode* root : roots) {
        if (!root)
            continue;
        const QString kind = root->item_type();
        const bool is_module = kind == QLatin1String("Module") || kind == QLatin1String("Test Module");
        collect(*root, is_module ? root->title() : QString(), classes);
    }
    // the signatures are read side by side in a large design; the table is made in order
    std::vector<std::optional<QString>> parameters(classes.size());
    ParallelRanges::run(classes.size(), 512, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            parameters[i] = CodeParser::extract_parameters(classes[i].node->code(), "Class");
    });
    for (size_t i = 0; i < classes.size(); ++i) {
        const ClassEntry& entry = classes[i];
        const std::optional<QString>& params = parameters[i];
        if (!params)
            continue;
        const QString id = entry.node->item_id();
        // a class is listed once under each base it names, however often it names it;
        // each class is visited once, so only its own list of bases needs the check
        QSet<QString> named;
        for (const QString& name : parent_names_in(*params)) {
            if (named.contains(name))
                continue;
            named.insert(name);
            table.parent_names.insert(name);
            table.inheritance_relations[name].push_back(
                {entry.node->title(), entry.node->item_type(), entry.module, id});
        }
    }
    for (const ClassEntry& entry : classes) {
        const QString modifier = entry.node->text("item_modifire");
        const bool is_parent = table.parent_names.contains(entry.node->title());
        if (is_parent && modifier.isEmpty())
            table.modifier_changes.insert(entry.node->item_id(), QStringLiteral("parent"));
        else if (!is_parent && modifier == QLatin1String("parent"))
            table.modifier_changes.insert(entry.node->item_id(), QString());
    }
    return table;
}
