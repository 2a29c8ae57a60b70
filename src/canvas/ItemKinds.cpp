/*
 * Answers the questions that a kind's name alone decides: its group, colours, badge, starter code,
 * permitted parents and creation messages. Each table is a function-local static, built on the
 * first call and returned by reference or searched in place, so one table may use another without
 * depending on start-up order. The group lists are the base: the full kind list joins them, the
 * colour keys extend that list, and the move rule and the messages consult the groups. Names are
 * compared exactly, case included, and an unknown name gets a fallback value instead of an error.
 */
#include "canvas/ItemKinds.h"

#include <QHash>

namespace {
// Both members point at string literals, which live as long as the program, so nothing here owns
// memory. They become QColor values only when looked up.
struct Colors {
    const char* bg;
    const char* fg;
};

// Besides the twenty kinds the table holds three display states, "Disabled", "Locked" and
// "Isolate". A key left out here still gets a colour, because both lookups below have a fallback,
// so an omission shows up only as a grey item.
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

// These kinds sit at the top of a tree: both parent tables give them an empty list, so nothing can
// be their parent.
const QStringList& root_kinds() {
    static const QStringList kinds = {"Module", "Test Module"};
    return kinds;
}

// Membership here also makes a kind foldable and lets its tooltip list inheriting classes. The
// method parents in creation_parents() spell out the same eight names separately, so a new
// class-like kind has to be added there as well.
const QStringList& class_like_kinds() {
    static const QStringList kinds = {"Class",     "Abstract", "Mixin",        "Dataclass",
                                      "Exception", "Enum",     "Nested Class", "Descriptor"};
    return kinds;
}

// oop_rule() loops over this list, so a kind added here gets the members' move rule at once, while
// its colours, badge, template and creation parents still need their own entries.
const QStringList& member_kinds() {
    static const QStringList kinds = {"Method", "Static Method", "Class Method", "Magic Method", "Property"};
    return kinds;
}

// Both oop_rule() and creation_texts() treat this group as a unit: its kinds go under a module and
// share the wrong-parent text.
const QStringList& function_kinds() {
    static const QStringList kinds = {"Function", "Async Function", "Generator", "Decorator"};
    return kinds;
}

// "Entry Point" belongs to no group and is added by hand, which gives 2 + 1 + 8 + 5 + 4 = 20
// names. The order is that of the groups and carries over into color_keys().
const QStringList& all_kinds() {
    static const QStringList kinds =
        root_kinds() + QStringList{"Entry Point"} + class_like_kinds() + member_kinds() + function_kinds();
    return kinds;
}

// An exact match is needed: "Module" is known, while "module" and the colour-only key "Locked" are
// not.
bool is_known(const QString& kind) { return all_kinds().contains(kind); }
bool is_root(const QString& kind) { return root_kinds().contains(kind); }
bool is_class_like(const QString& kind) { return class_like_kinds().contains(kind); }
// Ten kinds qualify, the two roots and the eight class-like ones; members, functions and "Entry
// Point" do not fold.
bool is_foldable(const QString& kind) { return is_root(kind) || is_class_like(kind); }

// The three names at the end are states an item can be shown in, not kinds, so code that walks
// these 23 keys must not take each one for a creatable kind.
const QStringList& color_keys() {
    static const QStringList keys = all_kinds() + QStringList{"Disabled", "Locked", "Isolate"};
    return keys;
}

// An unknown key gets the same grey as "Disabled", so the result is a valid colour for whatever
// name comes in.
QColor default_background(const QString& key) {
    auto it = color_table().constFind(key);
    return it == color_table().constEnd() ? QColor("#9E9E9E") : QColor(it->bg);
}

// The fallback is again the one of "Disabled", which keeps the pair of background and text
// readable together for an unknown key.
QColor default_text(const QString& key) {
    auto it = color_table().constFind(key);
    return it == color_table().constEnd() ? QColor("#F5F7FA") : QColor(it->fg);
}

} // namespace ItemKinds

namespace ItemKinds {

// The letters are case-sensitive: "M" is a module and "m" a method. An unknown kind falls through
// to value()'s default, an empty string.
QString badge(const QString& kind) {
    static const QHash<QString, QString> badges = {
        {"Module", "M"},        {"Test Module", "TM"},   {"Entry Point", "EP"},  {"Class", "C"},
        {"Abstract", "AC"},     {"Mixin", "MC"},         {"Dataclass", "DC"},    {"Exception", "XC"},
        {"Enum", "EC"},         {"Descriptor", "D"},     {"Nested Class", "NC"}, {"Method", "m"},
        {"Static Method", "Sm"}, {"Class Method", "Cm"}, {"Magic Method", "Mm"}, {"Property", "Pr"},
        {"Function", "F"},      {"Async Function", "SF"}, {"Generator", "G"},    {"Decorator", "De"},
    };
    return badges.value(kind);
}

// In each template every line that isn't blank starts with "#", so a new item contributes no
// running Python until the user uncomments something. An unknown kind starts with empty code.
QString default_code(const QString& kind) {
    static const QHash<QString, QString> templates = {
        {"Module", "# import math , json , re\n"},
        {"Test Module", "# import unittest\n# from unittest import Mock, patch, MagicMock\n# import pytest\n"},
        {"Entry Point", "#if __name__ == \"__main__\" :\n#    pass\n"},
        {"Class", "# class Untitle :\n"},
        {"Abstract", "# Add Below line to Module Item\n# from abc import ABC, abstractmethod\n\n# class Abstarct(ABC):\n\n#     @abstractmethod\n#     def help(self):\n#         '''Show general guide'''\n#         pass\n#     @abstractmethod\n#     def example(self):\n#         \"\"\"Show a simple example\"\"\"\n#         pass\n#     @abstractmethod\n#     def run(self):\n#         \"\"\"Code execution\"\"\"\n#         pass\n"},
        {"Mixin", "# class Untitle :\n"},
        {"Dataclass", "# from dataclasses import dataclass # add to module item\n\n# @dataclass\n# class User:\n#    name: str\n#    age: int\n#    email: str\n"},
        {"Exception", "# class ValidationError(Exception):\n# \"\"\"Raised when validation fails\"\"\"\n#    def __init__(self, message: str, field: str = None):\n#        self.message = message\n#        self.field = field\n#        super().__init__(self.message)\n"},
        {"Enum", "# from enum import Enum   # Add this line to Module Item\n\n# class Color(Enum):\n#   RED = \"red\"\n#   GREEN = \"green\"\n#   BLUE = \"blue\"\n"},
        {"Descriptor", "# class StandardDescriptor:\n# \"\"\"Complete template for descriptor\"\"\"\n\n# def __init__(self, default=None):\n#     self.default = default\n\n# def __set_name__(self, owner, name):\n#     self.private_name = f\"_{name}\"\n\n# def __get__(self, obj, objtype=None):\n#     if obj is None:\n#         return self\n#     return getattr(obj, self.private_name, self.default)\n\n# def __set__(self, obj, value):\n#     \"\"\"Validation logic here\"\"\"\n#     setattr(obj, self.private_name, value)\n\n# def __delete__(self, obj):\n#     delattr(obj, self.private_name))\n\n"},
        {"Nested Class", "# class Untitle :\n#     pass\n"},
        {"Method", "# def untitle (self) :\n#     pass\n"},
        {"Static Method", "# @staticmethod \n# def untitle ():\n#     pass\n"},
        {"Class Method", "# @classmethod \n# def untitle (cls):\n#    pass\n"},
        {"Magic Method", "# def __untitle__ (self):\n#    pass\n"},
        {"Property", "# @property\n# def name(self):\n#   return self._attribute\n\n# @name.setter\n# def name(self, value):\n#   self._attribute = value\n\n# @name.deleter\n# def name(self):\n#   del self._attribute\n\n"},
        {"Function", "# def func (a,b):\n#    pass\n"},
        {"Async Function", "# import asyncio # Add to Module item\n\n# async def get_user(user_id: int) -> dict:\n#     \"\"\"Fetch user data from API\"\"\"\n#     await asyncio.sleep(1)  # Simulate network request\n#     return {\"id\": user_id, \"name\": \"Ali\"}\n\n## Usage\n# async def main():\n#    user = await get_user(1)\n#    print(user)\n\n# asyncio.run(main())\n"},
        {"Generator", "# def simple_generator(n: int):\n#     for i in range(n):\n#         yield i\n\n# Usage\n# gen = simple_generator(3)\n# print(list(gen))  # [0, 1, 2]\n"},
        {"Decorator", "# def logger(func):\n#     def wrapper(*args, **kwargs):\n#         print(f\"Calling {func.__name__}\")\n#         result = func(*args, **kwargs)\n#         print(f\"{func.__name__} returned {result}\")\n#         return result\n#     return wrapper\n\n# @logger\n# def add(a, b):\n#     return a + b\n\n# add(3, 5)  # Calling add returned 8"},
    };
    return templates.value(kind);
}

// Governs creation only; moves and pastes go by oop_rule(), and the two are not interchangeable. A
// "Nested Class", for example, is created under "Class" alone but may be moved under "Abstract"
// too.
const QStringList& creation_parents(const QString& kind) {
    // Must be static, since a reference to it is handed to the caller for kinds without an entry.
    static const QStringList none;
    static const QStringList modules = {"Module", "Test Module"};
    static const QStringList modules_and_classes = {"Module", "Test Module", "Class", "Abstract"};
    static const QStringList class_only = {"Class"};
    static const QStringList method_parents = {"Class",     "Abstract", "Mixin",        "Dataclass",
                                               "Exception", "Enum",     "Nested Class", "Descriptor"};
    static const QStringList property_parents = {"Class", "Nested Class", "Abstract", "Mixin"};
    // The table stores addresses, so kinds with equal parents share one list. That works because
    // the lists are static too: they neither move nor die while the table exists.
    static const QHash<QString, const QStringList*> table = {
        {"Entry Point", &modules},
        {"Class", &modules},
        {"Abstract", &modules_and_classes},
        {"Mixin", &modules_and_classes},
        {"Dataclass", &modules_and_classes},
        {"Exception", &modules_and_classes},
        {"Enum", &modules_and_classes},
        {"Descriptor", &modules_and_classes},
        {"Nested Class", &class_only},
        {"Method", &method_parents},
        {"Static Method", &method_parents},
        {"Class Method", &method_parents},
        {"Magic Method", &method_parents},
        {"Property", &property_parents},
        {"Function", &modules},
        {"Async Function", &modules},
        {"Generator", &modules},
        {"Decorator", &modules},
    };
    // The fallback pointer keeps the dereference valid: root kinds and unknown names have no entry
    // and yield the empty list rather than a null pointer.
    return *table.value(kind, &none);
}

const QHash<QString, QStringList>& oop_rule() {
    // The lambda runs once, on the first call, and its result is const from then on, so callers
    // may keep the reference.
    static const QHash<QString, QStringList> rule = [] {
        const QStringList modules = {"Module", "Test Module"};
        const QStringList modules_and_classes = {"Module", "Test Module", "Class", "Abstract"};
        const QStringList members = {"Class",     "Abstract",     "Mixin",     "Dataclass",
                                     "Exception", "Nested Class", "Descriptor"};
        QHash<QString, QStringList> r;
        // The root kinds get an entry with an empty list, so a caller can tell a known kind
        // without parents from an unknown one, which has no entry.
        r["Module"] = {};
        r["Test Module"] = {};
        r["Entry Point"] = {"Module"};
        r["Class"] = modules;
        for (const char* k : {"Abstract", "Mixin", "Dataclass", "Exception", "Enum", "Descriptor"})
            r[k] = modules_and_classes;
        r["Nested Class"] = {"Class", "Abstract"};
        // Filling by group keeps the rule in step with the group lists; the same goes for the
        // function kinds below.
        for (const QString& k : member_kinds())
            r[k] = members;
        for (const QString& k : function_kinds())
            r[k] = modules;
        return r;
    }();
    return rule;
}

// False for an unknown kind, for a root kind under any parent and for an empty parent name.
// "Method" under "Class" is true, "Function" under "Class" is false.
bool allowed_under(const QString& kind, const QString& parent_kind) {
    auto it = oop_rule().constFind(kind);
    return it != oop_rule().constEnd() && it->contains(parent_kind);
}

// Starts from the common wording and then replaces only the texts in which a kind differs, so a
// kind without a branch, such as "Enum", keeps all five defaults.
CreationTexts creation_texts(const QString& kind) {
    // The values fill CreationTexts in the order of its fields. All five are strings, so
    // reordering the struct would swap messages without a compile error. The kind is inserted
    // here, while "%1" stays for the caller to fill: "Enum" gives "Added Enum under: %1".
    CreationTexts t{"Please select an item first", "Item is Locked", "Item is Suppressed",
                    "Please select a valid Class", "Added " + kind + " under: %1"};
    if (kind == "Class") {
        t.no_selection = "Please Select an Item First";
        t.wrong_parent = "Please Select a Valid Module";
    } else if (kind == "Entry Point") {
        t.locked = "Item is Lock";
        t.suppressed = "Item is Suppress";
        t.wrong_parent = "Please Select a Valid Module";
    } else if (kind == "Dataclass") {
        t.locked = "Item is Lock";
        t.suppressed = "Item is Suppress";
    } else if (kind == "Nested Class") {
        t.locked = "Item is Lockeded";
        t.wrong_parent = "Please Select a Valid Class";
        t.success = "Added Nested Class Under: %1";
    } else if (kind == "Mixin") {
        t.wrong_parent = "Please select a valid Class ";
    } else if (kind == "Property") {
        t.wrong_parent = "Please Select a Valid Class";
        t.success = "Added Property Under: %1";
    } else if (function_kinds().contains(kind)) {
        // One branch serves the four function kinds, and their success text keeps the default, for
        // example "Added Generator under: %1".
        t.wrong_parent = "Please Select a Valid Module";
    } else if (kind == "Method") {
        t.success = "Added Instance Method Under: %1";
    }
    return t;
}

} // namespace ItemKinds
