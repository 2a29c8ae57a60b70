#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Just enough of Python's lexical rules, line by line, to tell code from the text of
// strings and comments: bracket depth, open strings (triple-quoted ones span lines)
// and the first ":" outside brackets. Linear in the text; never fails.
class PyLexer {
public:
    struct Line {
        int colon = -1;                // index of the first ":" at depth 0 in code, or -1
        bool starts_in_string = false; // the line began inside a triple-quoted string
        bool continues = false;        // brackets or a string stay open, or a "\" ends the line
    };

    // Reads one line (without its line break) and moves the state past it.
    Line scan(const QString& line);

    // Where a cursor standing before `column` of `line` is, the line read from the current
    // state (the state does not move): what a character typed there would belong to.
    enum class Place { Code, String, Comment };
    Place place_at(const QString& line, int column) const;
    // The quote of the string open at that cursor (null in code or a comment).
    QChar quote_at(const QString& line, int column) const;

    int depth() const { return depth_; }
    bool in_string() const { return quote_ != QChar(); }

    // For each line, whether it begins inside a string literal: such a line is the
    // string's text, never indentation, so nothing may re-indent or trim it.
    static std::vector<bool> string_lines(const QStringList& lines);

    // True when `rest` (the text after a colon) holds no statement: blank or a comment.
    static bool is_blank_or_comment(QStringView rest);

private:
    // Reads `line` up to `stop` (exclusive) or its comment; the index where it stopped.
    qsizetype _advance(const QString& line, qsizetype stop, Line& out, bool& backslash_end);

    int depth_ = 0;
    QChar quote_; // the quote of an open string, or null
    bool triple_ = false;
};
