#pragma once

#include <QString>

#include <vector>

// Where every line of a merged module file came from: which item wrote it and, for a
// line of the item's own code, which line of that code. The merge records it while it
// builds the text, so a message about line N of the file can name the item and the
// line the user wrote.
class ModuleLayout {
public:
    struct Item {
        QString item_id;
        QString title;
        QString kind;
    };
    struct Origin {
        QString item_id;
        QString title;
        QString kind;
        int code_line = 0; // 1-based line in the item's code
    };

    // Starts the lines of an item; called again right after for the same item, it
    // returns the same index.
    int add_item(const QString& item_id, const QString& title, const QString& kind);
    // Records `count` lines written by item `item` whose first one is line `code_line`
    // of its code; `step` false when they all stand for that one line (its block).
    void add_lines(int item, int count, int code_line, bool step);

    int line_count() const { return int(lines_.size()); }
    // The origin of file line `line` (1-based); past the end, the last line's origin.
    // Empty when the layout holds no line.
    Origin origin(int line) const;

private:
    struct Line {
        int item;
        int code_line;
    };
    std::vector<Item> items_;
    std::vector<Line> lines_;
};
