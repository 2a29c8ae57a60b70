#pragma once

#include <QString>

// Normalises the indentation of Python source to 4 blanks per block level, without
// changing what the code means: every statement line gets 4 × its depth in the block
// structure (so 3-blank or tab indentation becomes 4, 8, ...; a line is never moved out
// of its block), continuation lines inside brackets or after a backslash move along with
// their statement, comment lines go to the block level at or above them, blank lines
// keep only whole steps of 4, and lines inside string literals stay exactly as they are.
// Tabs count 4 columns.
class IndentationNormaliser {
public:
    static constexpr int width = 4;
    static QString normalise(const QString& text);
};
