#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The "tree" member of the AI document, written straight from the export's records in the
// text the document takes (two-blank indentation, UTF-8 as it is), module by module side
// by side: a large design's tree is most of the document, and building it as JSON values
// first cost more than writing it.
class AIDocumentTree {
public:
    // The fields of one record the document reads, as views into the record; null when
    // the field is missing or no string.
    struct Record {
        bool object = false;
        bool has_id = false; // "item_id" present, whatever its type
        bool root = false;   // an object whose "parent_id" is missing, null or ""
        const std::string *id = nullptr, *parent = nullptr, *kind = nullptr, *title = nullptr,
                          *code = nullptr, *path = nullptr, *modifier = nullptr, *docstring = nullptr,
                          *comment = nullptr, *tag = nullptr, *author = nullptr, *revision = nullptr;
    };

    // `items`: the export's records, which must outlive the tree.
    explicit AIDocumentTree(const nlohmann::ordered_json& items);

    const std::vector<Record>& records() const { return records_; }
    bool empty() const { return tops_.empty(); }
    // The members of the tree object in order, each as its text at the document's second
    // level (",\n" before all but the first): the text between "{\n" and "\n  }".
    std::vector<std::string> members() const;

    // "1|" before the first line, "N|" after each line break; "0|(No code)" for none.
    static void numbered_code(const std::string& code, std::string& out);

private:
    void _write_item(std::string& out, int index, int indent, std::vector<char>& visited,
                     std::string& scratch) const;

    std::vector<Record> records_;
    std::vector<std::vector<int>> children_; // record index -> child record indices, sorted
    // The tree's members: the key and the record it shows (a repeated key keeps its first
    // place and shows the last record that has it).
    std::vector<std::pair<std::string, int>> tops_;
};
