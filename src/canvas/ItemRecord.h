#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

// One JSON value as the record readers see it, whatever parser produced it.
struct FieldValue {
    enum class Type { Null, Bool, Int, Double, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    long long integer = 0;
    double real = 0;
    std::string_view text;
    // Filled by the reader for an array under a key that keeps one (the to-do list).
    const nlohmann::ordered_json* array = nullptr;

    bool is_number() const { return type == Type::Int || type == Type::Double; }
    double number() const { return type == Type::Int ? double(integer) : real; }
    // A view of an ordered JSON value (it must outlive the view).
    static FieldValue of(const nlohmann::ordered_json& value);
};

// One item as a project file, the clipboard or an undo record holds it: the 25 fields
// (and a module's two of its own),
// typed, with the keys that were present and those whose value had the wrong type (the
// field then keeps its default). Readers fill it straight from the parsed text.
struct ItemRecord {
    enum Key : int {
        ItemId,
        CreatedAt,
        Author,
        ItemLock,
        ItemType,
        Title,
        Revision,
        ItemTag,
        Docstring,
        Code,
        TodoList,
        ParentId,
        Path,
        ItemSuppress,
        ItemModifire,
        Line,
        ModuleId,
        GFlag,
        RFlag,
        IsFolded,
        X,
        Y,
        Color,
        Comment,
        IconText,
        // Module records only, written when set: "source" for a module written back as it
        // was read, and the folder of its package below the source folder ("a/b").
        Layout,
        PackagePath,
        KEY_COUNT
    };
    // What a new item holds, and a restored one whose record has nothing usable there.
    static constexpr const char* NEW_TITLE = "Untitle";
    static constexpr const char* NEW_AUTHOR = "Unknown";
    static constexpr const char* NEW_REVISION = "1.0";

    static const char* key_name(Key key);
    // KEY_COUNT for a name that is no field.
    static Key key_of(std::string_view name);

    QString item_id, created_at, author, item_type, title, revision, item_tag, docstring, code;
    nlohmann::ordered_json todo_list = nlohmann::ordered_json::array();
    std::optional<QString> parent_id; // null or missing: none
    QString path, item_modifire, module_id, color, comment, icon_text, layout, package_path;
    bool item_lock = false, item_suppress = false, g_flag = false, r_flag = false, is_folded = false;
    long long line = 0;
    double x = 0, y = 0;

    bool is_object = true;
    uint32_t present = 0;
    uint32_t wrong_type = 0;
    // The "item_type" value as JSON text when it is no usable kind name (for messages).
    QString item_type_json;

    bool has(Key key) const { return present & (1u << key); }
    bool has_wrong_type(Key key) const { return wrong_type & (1u << key); }
    // Present with a usable value.
    bool holds(Key key) const { return has(key) && !has_wrong_type(key); }
    // Records one member; a value of the wrong type is noted and leaves the default.
    void set(Key key, const FieldValue& value);
    // A record from an ordered JSON object (clipboard, undo, tests).
    static ItemRecord from_json(const nlohmann::ordered_json& record);
    // The usable members as an ordered JSON object, in the record's key order.
    nlohmann::ordered_json to_json() const;
};
