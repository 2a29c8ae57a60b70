/*
 * Turns JSON objects into typed item records and back. from_json looks up each member's name with
 * key_of, wraps its value as a FieldValue and hands it to set, which stores it in the matching
 * field or marks its type as wrong. Two bit masks, present and wrong_type, carry the outcome, and
 * to_json consults them through holds to decide what to write. A member that was missing or
 * mistyped is therefore left out on the way back, not written as a default. Names that match no
 * field are dropped.
 */
#include "canvas/ItemRecord.h"

#include <algorithm>
#include <climits>
#include <cmath>

using nlohmann::ordered_json;

namespace {
// Indexed by Key, so the order here must be that of the enum; a name out of place would be read
// into and written from another field.
constexpr const char* NAMES[ItemRecord::KEY_COUNT] = {
    "item_id",   "created_at", "author",   "item_lock",     "item_type",
    "title",     "revision",   "item_tag", "docstring",     "code",
    "todo_list", "parent_id",  "path",     "item_suppress", "item_modifire",
    "line",      "module_id",  "g_flag",   "r_flag",        "is_folded",
    "x",         "y",          "color",    "comment",       "icon_text",
    "layout",    "package_path",
};

// Copies the bytes as UTF-8, so the record does not depend on the JSON text once it is filled.
QString text_of(const FieldValue& v) {
    return QString::fromUtf8(v.text.data(), qsizetype(v.text.size()));
}
} // namespace

// The result borrows from `v`: text is a view into its string and array points at the node itself.
// An object passes on just its type, since no field keeps one.
FieldValue FieldValue::of(const ordered_json& v) {
    FieldValue f;
    switch (v.type()) {
    case ordered_json::value_t::boolean:
        f.type = Type::Bool;
        f.boolean = v.get<bool>();
        break;
    case ordered_json::value_t::number_integer:
        f.type = Type::Int;
        f.integer = v.get<long long>();
        break;
    case ordered_json::value_t::number_unsigned:
        f.type = Type::Int;
        // Values beyond the signed range are clamped before the cast: 9223372036854775808 becomes
        // 9223372036854775807 instead of turning negative.
        f.integer = (long long)std::min<unsigned long long>(v.get<unsigned long long>(), LLONG_MAX);
        break;
    case ordered_json::value_t::number_float:
        f.type = Type::Double;
        f.real = v.get<double>();
        break;
    case ordered_json::value_t::string:
        f.type = Type::String;
        f.text = v.get_ref<const std::string&>();
        break;
    case ordered_json::value_t::array:
        f.type = Type::Array;
        f.array = &v;
        break;
    case ordered_json::value_t::object:
        f.type = Type::Object;
        break;
    default:
        f.type = Type::Null;
        break;
    }
    return f;
}

const char* ItemRecord::key_name(Key key) {
    return key >= 0 && key < KEY_COUNT ? NAMES[key] : "";
}

ItemRecord::Key ItemRecord::key_of(std::string_view name) {
    // Must come before the loop, because front() on an empty view is undefined.
    if (name.empty())
        return KEY_COUNT;
    // first letter, then the few names that share it
    for (int k = 0; k < KEY_COUNT; ++k)
        if (NAMES[k][0] == name.front() && name == NAMES[k])
            return Key(k);
    return KEY_COUNT;
}

void ItemRecord::set(Key key, const FieldValue& v) {
    if (key < 0 || key >= KEY_COUNT)
        return;
    // Set before the value is looked at, so a mistyped member ends up with both bits: has is true,
    // holds is false. One bit per key in a uint32_t leaves room for 32 keys.
    present |= 1u << key;
    using T = FieldValue::Type;
    auto wrong = [&] { wrong_type |= 1u << key; };
    auto text = [&](QString& field) {
        if (v.type == T::String)
            field = text_of(v);
        else
            wrong();
    };
    auto flag = [&](bool& field) {
        if (v.type == T::Bool)
            field = v.boolean;
        else
            wrong();
    };
    // Integers count as coordinates too, so 12 is stored as 12.0. Infinity and NaN are marked as a
    // wrong type and leave the field as it was.
    auto coordinate = [&](double& field) {
        if (v.is_number() && std::isfinite(v.number()))
            field = v.number();
        else
            wrong();
    };
    switch (key) {
    case ItemId:
        text(item_id);
        break;
    case CreatedAt:
        text(created_at);
        break;
    case Author:
        text(author);
        break;
    case ItemLock:
        flag(item_lock);
        break;
    case ItemType:
        if (v.type == T::String)
            item_type = text_of(v);
        else
            wrong();
        break;
    case Title:
        text(title);
        break;
    case Revision:
        text(revision);
        break;
    case ItemTag:
        text(item_tag);
        break;
    case Docstring:
        text(docstring);
        break;
    case Code:
        text(code);
        break;
    case TodoList:
        // The list is copied whole and its elements are not checked. An array value whose pointer
        // was left null counts as a wrong type.
        if (v.type == T::Array && v.array)
            todo_list = *v.array;
        else
            wrong();
        break;
    case ParentId:
        // Null is a legitimate value here, unlike in the text fields: it clears the parent without
        // the wrong-type mark, so to_json writes the null back.
        if (v.type == T::String)
            parent_id = text_of(v);
        else if (v.type == T::Null)
            parent_id.reset();
        else
            wrong();
        break;
    case Path:
        text(path);
        break;
    case ItemSuppress:
        flag(item_suppress);
        break;
    case ItemModifire:
        text(item_modifire);
        break;
    case Line:
        // Whole numbers only: 12 is taken, while 12.0 arrives as Double and is marked wrong.
        if (v.type == T::Int)
            line = v.integer;
        else
            wrong();
        break;
    case ModuleId:
        text(module_id);
        break;
    case GFlag:
        flag(g_flag);
        break;
    case RFlag:
        flag(r_flag);
        break;
    case IsFolded:
        flag(is_folded);
        break;
    case X:
        coordinate(x);
        break;
    case Y:
        coordinate(y);
        break;
    case Color:
        text(color);
        break;
    case Comment:
        text(comment);
        break;
    case IconText:
        text(icon_text);
        break;
    case Layout:
        text(layout);
        break;
    case PackagePath:
        text(package_path);
        break;
    case KEY_COUNT:
        break;
    }
}

ItemRecord ItemRecord::from_json(const ordered_json& record) {
    ItemRecord r;
    // The flag lets to_json give back null for such a record instead of an empty object.
    if (!record.is_object()) {
        r.is_object = false;
        return r;
    }
    for (auto it = record.begin(); it != record.end(); ++it) {
        const Key key = key_of(it.key());
        if (key != KEY_COUNT)
            r.set(key, FieldValue::of(it.value()));
    }
    // An empty kind means the member was missing, mistyped or an empty string. The JSON text shows
    // which value was there: 5 stays 5, an empty string becomes two quotes, a missing member reads
    // null. The replace handler keeps dump from throwing on invalid UTF-8.
    if (r.item_type.isEmpty()) {
        const auto kind = record.find("item_type");
        r.item_type_json =
            QString::fromStdString((kind == record.end() ? ordered_json() : *kind)
                                       .dump(-1, ' ', false, ordered_json::error_handler_t::replace));
    }
    return r;
}

ordered_json ItemRecord::to_json() const {
    ordered_json r = ordered_json::object();
    if (!is_object)
        return nullptr;
    // The key's bits decide, not the value: an empty string that was read is written again, and a
    // field assigned without set is not.
    auto text = [&](Key key, const QString& value) {
        if (holds(key))
            r[NAMES[key]] = value.toStdString();
    };
    auto flag = [&](Key key, bool value) {
        if (holds(key))
            r[NAMES[key]] = value;
    };
    // ordered_json keeps insertion order, so the sequence of these calls is the key order of the
    // output.
    text(ItemId, item_id);
    text(CreatedAt, created_at);
    text(Author, author);
    flag(ItemLock, item_lock);
    text(ItemType, item_type);
    text(Title, title);
    text(Revision, revision);
    text(ItemTag, item_tag);
    text(Docstring, docstring);
    text(Code, code);
    if (holds(TodoList))
        r["todo_list"] = todo_list;
    if (holds(ParentId))
        r["parent_id"] = parent_id ? ordered_json(parent_id->toStdString()) : ordered_json();
    text(Path, path);
    flag(ItemSuppress, item_suppress);
    text(ItemModifire, item_modifire);
    if (holds(Line))
        r["line"] = line;
    text(ModuleId, module_id);
    flag(GFlag, g_flag);
    flag(RFlag, r_flag);
    flag(IsFolded, is_folded);
    if (holds(X))
        r["x"] = x;
    if (holds(Y))
        r["y"] = y;
    text(Color, color);
    text(Comment, comment);
    text(IconText, icon_text);
    // absent unless set, so the records of every other design keep their 25 keys
    if (!layout.isEmpty())
        text(Layout, layout);
    if (!package_path.isEmpty())
        text(PackagePath, package_path);
    return r;
}
