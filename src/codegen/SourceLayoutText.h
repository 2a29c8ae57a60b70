#pragma once

#include "codegen/CodeNode.h"

#include <QHash>
#include <QString>

class ModuleText;

// The text of a module written back as it was read: the module's code, then every item
// below it in sibling order, each item's text as it stands (whole lines: its blank lines and
// comments above it included), one after the other; a text whose last line has no line end
// gets one when another follows, and nothing else is added. An item whose first line is
// not at the indentation its place asks for (made in the window, or edited to column 0) is
// shifted there; lines inside its strings stay as they are. With docstrings each item gets
// two comment lines of its identifier, author and revision right above its first line, so
// its own docstring stays its `__doc__`.
class SourceLayoutText {
public:
    // Fills `out` (its text, layout, counted items and boxes) for `module`.
    static void write(const CodeNode& module, bool doc, ModuleText& out);
    // Item identifier -> the line of its signature (an entry point's: its first statement) in
    // the text written for `module`, and that text.
    static QHash<QString, int> item_lines(const CodeNode& module, bool doc, QString* text);

    // The two comment lines a merge with docstrings writes above an item (no final line end).
    static QString metadata(const CodeNode& item, const QString& indent);

    // Whether an item's text `design` is written as `file`: the same, or the same once moved
    // to the indentation the file has it at.
    static bool same_text(const QString& design, const QString& file);

    // The indentation (leading blanks and tabs) of `line`.
    static QString indentation_of(const QString& line);
};
