#include "codegen/CodeNode.h"

#include <string_view>
#include <unordered_map>

const nlohmann::ordered_json* CodeNode::field(const char* key) const {
    if (!record.is_object())
        return nullptr;
    // the members in order, without making a key string for the lookup: a record has few,
    // and the accessors are asked for every item of a design, many times over
    const std::string_view name(key);
    for (const auto& member : record.get_ref<const nlohmann::ordered_json::object_t&>())
        if (std::string_view(member.first) == name)
            return &member.second;
    return nullptr;
}

QString CodeNode::text(const char* key, const QString& fallback) const {
    const nlohmann::ordered_json* value = field(key);
    if (!value || !value->is_string())
        return fallback;
    return QString::fromStdString(value->get_ref<const std::string&>());
}

bool CodeNode::holds_nul(const char* key) const {
    const nlohmann::ordered_json* value = field(key);
    // UTF-8 gives a NUL character only for a NUL byte, invalid bytes never become one
    return value && value->is_string() && value->get_ref<const std::string&>().find('\0') != std::string::npos;
}

bool CodeNode::flag(const char* key) const {
    const nlohmann::ordered_json* value = field(key);
    return value && value->is_boolean() && value->get<bool>();
}

namespace {
// The string under `key` of a record, or "" when it is missing or not a string; a view
// into the record, read without converting it.
std::string_view record_text(const nlohmann::ordered_json& record, const char* key) {
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>())
                                                 : std::string_view();
}
} // namespace

std::vector<CodeNode> CodeNode::forest_from_records(nlohmann::ordered_json items) {
    std::vector<CodeNode> forest;
    if (!items.is_array())
        return forest;
    const int n = int(items.size());
    // Views into the records, which stay in place until the links are made.
    std::vector<std::string_view> parents(n);
    std::unordered_map<std::string_view, int> index; // the first record of an identifier wins
    index.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        parents[i] = record_text(items[i], "parent_id");
        const std::string_view id = record_text(items[i], "item_id");
        if (!id.empty())
            index.emplace(id, i);
    }
    std::vector<std::vector<int>> kids(n);
    std::vector<int> roots;
    for (int i = 0; i < n; ++i) {
        if (!items[i].is_object())
            continue;
        if (parents[i].empty()) {
            roots.push_back(i);
            continue;
        }
        const auto it = index.find(parents[i]);
        if (it != index.end() && it->second != i)
            kids[it->second].push_back(i);
    }
    // Iterative, and each record is placed once, so neither deep nesting nor a cycle
    // of parents can hurt.
    std::vector<char> placed(n, 0);
    struct Frame {
        int record;
        CodeNode* node;
    };
    forest.reserve(roots.size());
    for (int r : roots) {
        placed[r] = 1;
        forest.push_back(CodeNode{std::move(items[r]), {}});
    }
    for (size_t ri = 0; ri < roots.size(); ++ri) {
        std::vector<Frame> stack{{roots[ri], &forest[ri]}};
        while (!stack.empty()) {
            const Frame f = stack.back();
            stack.pop_back();
            std::vector<int> taken;
            for (int k : kids[f.record])
                if (!placed[k]) {
                    placed[k] = 1;
                    taken.push_back(k);
                }
            // Reserved up front: the frames keep pointers into this vector.
            f.node->children.reserve(taken.size());
            for (int k : taken)
                f.node->children.push_back(CodeNode{std::move(items[k]), {}});
            for (size_t c = 0; c < taken.size(); ++c)
                stack.push_back({taken[c], &f.node->children[c]});
        }
    }
    return forest;
}

CodeNode CodeNode::from_tree_record(const nlohmann::ordered_json& tree_record) {
    CodeNode root;
    if (!tree_record.is_object())
        return root;
    struct Frame {
        const nlohmann::ordered_json* source;
        CodeNode* node;
    };
    std::vector<Frame> stack{{&tree_record, &root}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        f.node->record = *f.source;
        f.node->record.erase("children");
        const auto it = f.source->find("children");
        if (it == f.source->end() || !it->is_array())
            continue;
        f.node->children.resize(it->size());
        for (size_t i = 0; i < it->size(); ++i)
            if ((*it)[i].is_object())
                stack.push_back({&(*it)[i], &f.node->children[i]});
    }
    return root;
}

std::vector<const CodeNode*> CodeNode::pointers(const std::vector<CodeNode>& nodes) {
    std::vector<const CodeNode*> out;
    out.reserve(nodes.size());
    for (const CodeNode& n : nodes)
        out.push_back(&n);
    return out;
}
