#include "canvas/ItemKinds.h"

#include <QHash>

namespace {
struct Colors {
    const char* bg;
    const char* fg;
};

const QHash<QString, Colors>& color_table() {
    static const QHash<QString, Colors> table = {
        {"Module", {"#B35049", "#F5F7FA"}},       {"Entry Point", {"#47201D", "#C8C8C8"}},
        {"Test Module", {"#823B35", "#F5F7FA"}},  {"Class", {"#6495ED", "#FFFFFF"}},
        {"Abstract", {"#4682B4", "#FFFFFF"}},     {"Mixin", {"#4169E1", "#FFFFFF"}},
        {"Dataclass", {"#1E90FF", "#FFFFFF"}},    {"Exception", {"#0064C8", "#FFFFFF"}},
        {"Enum", {"#191970", "#C8C8FF"}},         {"Nested Class", {"#4876FF", "#FFFFFF"}},
        {"Descriptor", {"#0050A0", "#C8DCFF"}},   {"Method", {"#388E3C", "#F5F7FA"}},
        {"Static Method", {"#1B5E20", "#F5F7FA"}}, {"Class Method", {"#8BC34A", "#141414"}},
        {"Magic Method", {"#009679", "#F5F7FA"}}, {"Property", {"#9C27B0", "#F5F7FA"}},
        {"Function", {"#D1C4FF", "#000000"}},     {"Async Function", {"#B39DDB", "#FFFFFF"}},
        {"Generator", {"#9575CD", "#FFFFFF"}},    {"Decorator", {"#7E57C2", "#FFFFFF"}},
        {"Disabled", {"#9E9E9E", "#F5F7FA"}},     {"Locked", {"#B4B4BE", "#32323C"}},
        {"Isolate", {"#E6E6E6", "#7F7F7F"}},
    };
    return table;
}
} // namespace

namespace ItemKinds {

const QStringList& root_kinds() {
    static const QStringList kinds = {"Module", "Test Module"};
    return kinds;
}

const QStringList& class_like_kinds() {
    static const QStringList kinds = {"Class",     "Abstract", "Mixin",        "Dataclass",
                                      "Exception", "Enum",     "Nested Class", "Descriptor"};
    return kinds;
}

const QStringList& member_kinds() {
    static const QStringList kinds = {"Method", "Static Method", "Class Method", "Magic Method", "Property"};
    return kinds;
}

const QStringList& function_kinds() {
    static const QStringList kinds = {"Function", "Async Function", "Generator", "Decorator"};
    return kinds;
}

const QStringList& all_kinds() {
    static const QStringList kinds =
        root_kinds() + QStringList{"Entry Point"} + class_like_kinds() + member_kinds() + function_kinds();
    return kinds;
}

bool is_known(const QString& kind) { return all_kinds().contains(kind); }
bool is_root(const QString& kind) { return root_kinds().contains(kind); }
bool is_class_like(const QString& kind) { return class_like_kinds().contains(kind); }
bool is_foldable(const QString& kind) { return is_root(kind) || is_class_like(kind); }

const QStringList& color_keys() {
    static const QStringList keys = all_kinds() + QStringList{"Disabled", "Locked", "Isolate"};
    return keys;
}

QColor default_background(const QString& key) {
    auto it = color_table().constFind(key);
    return it == color_table().constEnd() ? QColor("#9E9E9E") : QColor(it->bg);
}

QColor default_text(const QString& key) {
    auto it = color_table().constFind(key);
    return it == color_table().constEnd() ? QColor("#F5F7FA") : QColor(it->fg);
}

} // namespace ItemKinds
