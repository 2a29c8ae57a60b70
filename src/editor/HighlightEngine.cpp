#include "editor/HighlightEngine.h"

#include <QFont>

#include <algorithm>

namespace {
QTextCharFormat make_format(const char* colour, int weight = -1) {
    QTextCharFormat f;
    f.setForeground(QColor(colour));
    if (weight >= 0)
        f.setFontWeight(weight);
    return f;
}

// Word characters as the patterns' \b sees them (ASCII only: no Unicode properties).
inline bool is_word_char(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool any_protected(const std::vector<char>& mask, int from, int to) {
    for (int i = from; i < to; ++i)
        if (mask[size_t(i)])
            return true;
    return false;
}
} // namespace

HighlightEngine::HighlightEngine()
    : single_quote_pattern_(QStringLiteral(R"('([^'\\]|\\.)*')")),
      double_quote_pattern_(QStringLiteral(R"("([^"\\]|\\.)*")")) {
    _add_words({"False",    "None",   "True", "and",   "as",     "assert",   "async", "await", "break",
                "continue", "del",    "elif", "else",  "except", "finally",  "for",   "from",  "global",
                "if",       "import", "in",   "is",    "lambda", "nonlocal", "not",   "or",    "pass",
                "raise",    "return", "try",  "while", "with",   "yield",    "match", "case"},
               make_format("#64B5F6", QFont::Bold));
    _add_words({"int",
                "float",
                "complex",
                "bool",
                "str",
                "list",
                "tuple",
                "set",
                "frozenset",
                "dict",
                "bytes",
                "bytearray",
                "memoryview",
                "NoneType",
                "type",
                "Ellipsis",
                "NotImplemented",
                "np.ndarray",
                "pd.Series",
                "pd.DataFrame",
                "datetime.datetime",
                "pathlib.Path"},
               make_format("#81C784", QFont::DemiBold));
    _add_words({"ArithmeticError", "AssertionError", "AttributeError", "BaseException", "EOFError",
                "Exception", "ImportError", "IndexError", "KeyError", "MemoryError", "NameError",
                "NotImplementedError", "OSError", "RuntimeError", "SyntaxError", "TypeError", "ValueError",
                "ZeroDivisionError"},
               make_format("#E57373", QFont::Bold));
    _add_words({"os", "sys", "json", "re", "math", "random", "datetime", "collections", "itertools",
                "functools", "pathlib", "threading", "asyncio", "numpy", "pandas", "matplotlib", "sklearn",
                "tensorflow", "torch"},
               make_format("#BA68C8"));
    _add_words({"abs",       "all",    "any",        "bin",        "bool",    "chr",     "dict",   "dir",
                "enumerate", "filter", "float",      "format",     "getattr", "hasattr", "hash",   "hex",
                "id",        "int",    "isinstance", "issubclass", "iter",    "len",     "list",   "map",
                "max",       "min",    "next",       "oct",        "open",    "ord",     "pow",    "print",
                "range",     "repr",   "reversed",   "round",      "set",     "setattr", "sorted", "str",
                "sum",       "super",  "tuple",      "type",       "zip"},
               make_format("#FFD54F"));
    _add_words({"def", "class", "self", "args", "kwargs"}, make_format("#FFF176", QFont::Bold));

    string_format_ = make_format("#FF8A65");
    first_token_rule_ = int(rules_.size());
    _add_token(QStringLiteral(R"("[^"\\]*(\\.[^"\\]*)*")"), string_format_);
    _add_token(QStringLiteral(R"('[^'\\]*(\\.[^'\\]*)*')"), string_format_);
    // Python's number literals: 1_000, 0x1F, 0o17, 0b101, 3.14, .5, 1e-3, 3j
    _add_token(QStringLiteral("(?<![\\w.])(?:0[xX](?:_?[0-9a-fA-F])+|0[oO](?:_?[0-7])+|0[bB](?:_?[01])+"
                              "|(?:\\d(?:_?\\d)*(?:\\.(?:\\d(?:_?\\d)*)?)?|\\.\\d(?:_?\\d)*)"
                              "(?:[eE][+-]?\\d(?:_?\\d)*)?[jJ]?)(?![\\w.])"),
               make_format("#FFB74D", QFont::Bold));
    // a dotted name too (@app.route); strings in the arguments keep their own colour
    _add_token(QStringLiteral(R"(^\s*@[\w.]+(\(.*\))?)"), make_format("#FFB74D"));

    comment_format_ = make_format("#90A4AE");
    comment_h2_format_ = comment_format_;
    comment_h2_format_.setFontPointSize(14 + 2);
    comment_h3_format_ = comment_format_;
    comment_h3_format_.setFontPointSize(14 + 4);
    comment_h3_format_.setFontWeight(QFont::Bold);

    for (auto& r : rules_)
        r.pattern.optimize();
    single_quote_pattern_.optimize();
    double_quote_pattern_.optimize();
}

void HighlightEngine::_add_words(const QStringList& words, const QTextCharFormat& format) {
    for (const QString& w : words) {
        const int index = int(rules_.size());
        rules_.push_back({QRegularExpression("\\b" + QRegularExpression::escape(w) + "\\b"), format, w});
        const int dot = w.indexOf('.');
        if (dot < 0)
            word_rule_.insert(w, index); // later rules overwrite: their format wins
        else
            dotted_rule_.insert(w.left(dot), {w.mid(dot + 1), index});
    }
}

void HighlightEngine::_add_token(const QString& pattern, const QTextCharFormat& format) {
    rules_.push_back({QRegularExpression(pattern), format, QString()});
}

namespace {
using Range = HighlightEngine::Range;

struct ScanState {
    bool inside = false;
    int open_at = 0;
    int kind = 0;
};

const QString& quote_kind(int k) {
    static const QString kinds[2] = {QStringLiteral("'''"), QStringLiteral("\"\"\"")};
    return kinds[k];
}

inline bool is_quote(char16_t c) {
    return c == u'\'' || c == u'"';
}

// End of a one-line string whose opening quote is at `i` (the line end when it is not
// closed). In an f-string, the expressions between braces may hold strings of their own.
qsizetype skip_short_string(QStringView line, qsizetype i, bool f_string) {
    const QChar q = line[i];
    const qsizetype n = line.size();
    ++i;
    while (i < n) {
        const QChar c = line[i];
        if (c == u'\\') {
            i += 2;
        } else if (c == q) {
            return i + 1;
        } else if (f_string && c == u'{') {
            if (i + 1 < n && line[i + 1] == u'{') {
                i += 2;
                continue;
            }
            int depth = 1;
            ++i;
            while (i < n && depth > 0) {
                const QChar e = line[i];
                if (e == u'\'' || e == u'"')
                    i = skip_short_string(line, i, false);
                else {
                    depth += e == u'{' ? 1 : e == u'}' ? -1 : 0;
                    ++i;
                }
            }
        } else {
            ++i;
        }
    }
    return n;
}

bool is_triple_at(QStringView line, qsizetype i) {
    return i + 2 < line.size() && line[i + 1] == line[i] && line[i + 2] == line[i];
}

// One line of the document-wide scan, read as Python's tokenizer reads it: outside a
// string, a "#" ends the line, a one-line string is passed over and a triple quote opens
// a string; inside one, the same triple quote not escaped by a backslash closes it, and
// the rest of the line is read on.
void scan_line(QStringView text, qsizetype line_start, qsizetype line_end, ScanState& st,
               std::vector<Range>& out) {
    const QStringView line = text.mid(line_start, line_end - line_start);
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (st.inside) {
            const QChar q = quote_kind(st.kind)[0];
            while (i < n && !(line[i] == q && is_triple_at(line, i)))
                i += line[i] == u'\\' ? 2 : 1;
            if (i >= n)
                return;
            out.emplace_back(st.open_at, int(line_start + i + 3));
            st.inside = false;
            i += 3;
            continue;
        }
        const QChar c = line[i];
        if (c == u'#')
            return;
        if (is_quote(c.unicode())) {
            if (is_triple_at(line, i)) {
                st = {true, int(line_start + i), c == u'\'' ? 0 : 1};
                i += 3;
            } else {
                i = skip_short_string(line, i, false);
            }
            continue;
        }
        ++i;
    }
}

// Scans from the line start `pos`. Only lines holding a quote character can open or
// close a string, so the scan jumps from quote to quote. Before each such line,
// `stop(line_start, state)` may end the scan; returns where it stopped, or -1.
template <class Stop>
qsizetype scan_from(QStringView text, qsizetype pos, ScanState& st, std::vector<Range>& out, Stop&& stop) {
    const char16_t* d = text.utf16();
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype q = pos;
        while (q < size && !is_quote(d[q]))
            ++q;
        if (q >= size)
            break;
        qsizetype line_start = q;
        while (line_start > pos && d[line_start - 1] != u'\n')
            --line_start;
        if (stop(line_start, st))
            return line_start;
        qsizetype line_end = q;
        while (line_end < size && d[line_end] != u'\n')
            ++line_end;
        scan_line(text, line_start, line_end, st, out);
        pos = line_end + 1;
    }
    return -1;
}

int shift(int p, int position, int removed, int added) {
    if (p < position)
        return p;
    if (p >= position + removed)
        return p + added - removed;
    return position;
}
} // namespace

HighlightEngine::TripleQuotes HighlightEngine::scan_triple_quotes(QStringView text) {
    TripleQuotes result;
    ScanState st;
    scan_from(text, 0, st, result.ranges, [](qsizetype, const ScanState&) { return false; });
    if (st.inside) {
        result.open_at = st.open_at;
        result.open_kind = st.kind;
    }
    return result;
}

void HighlightEngine::update_triple_quotes(TripleQuotes& scan, QStringView text, int position, int removed,
                                           int added) {
    std::vector<Range>& old = scan.ranges;
    for (Range& r : old) {
        r.first = shift(r.first, position, removed, added);
        r.second = shift(r.second, position, removed, added);
    }
    if (scan.open_at >= 0)
        scan.open_at = shift(scan.open_at, position, removed, added);

    // The text before the edited line is unchanged, and so is the old scan up to there.
    const qsizetype edit_line = position > 0 ? text.lastIndexOf(u'\n', position - 1) + 1 : 0;
    // (A range cannot end at a line start, unless its end fell into the removed text:
    // then it is not before the edited line.)
    auto first_after = std::lower_bound(old.begin(), old.end(), int(edit_line),
                                        [](const Range& r, int pos) { return r.second < pos; });
    ScanState st;
    if (first_after != old.end() && first_after->first < edit_line)
        st = {true, first_after->first, text[first_after->first] == u'\'' ? 0 : 1};
    else if (first_after == old.end() && scan.open_at >= 0 && scan.open_at < edit_line)
        st = {true, scan.open_at, scan.open_kind};

    // True when the old scan is outside any string at `line`, a line start after the edit.
    auto old_outside = [&](qsizetype line) {
        auto after = std::upper_bound(old.begin(), old.end(), int(line),
                                      [](int pos, const Range& r) { return pos < r.first; });
        if (after != old.begin() && std::prev(after)->second > line)
            return false;
        return !(scan.open_at >= 0 && scan.open_at < line && after == old.end());
    };
    std::vector<Range> found;
    const qsizetype edit_end = position + added;
    const qsizetype stopped =
        scan_from(text, edit_line, st, found, [&](qsizetype line, const ScanState& now) {
            return line > edit_end && !now.inside && old_outside(line);
        });

    std::vector<Range> result(old.begin(), first_after);
    result.insert(result.end(), found.begin(), found.end());
    if (stopped >= 0) {
        // From here on the old scan holds; its open string, if any, lies after this point.
        auto rest = std::lower_bound(old.begin(), old.end(), int(stopped),
                                     [](const Range& r, int pos) { return r.first < pos; });
        result.insert(result.end(), rest, old.end());
    } else {
        scan.open_at = st.inside ? st.open_at : -1;
        scan.open_kind = st.inside ? st.kind : 0;
    }
    scan.ranges = std::move(result);
}

void HighlightEngine::highlight_line(QStringView line, int block_start, const std::vector<Range>& ranges,
                                     std::vector<Span>& out) const {
    out.clear();
    const int len = int(line.size());
    const int block_end = block_start + len;
    std::vector<char> protect(size_t(len), 0);

    // Triple-quoted strings touching this line (ranges are sorted and disjoint).
    auto it = std::lower_bound(ranges.begin(), ranges.end(), block_start,
                               [](const Range& r, int pos) { return r.second < pos; });
    for (; it != ranges.end() && it->first <= block_end; ++it) {
        const int s = std::max(it->first, block_start) - block_start;
        const int e = std::min(it->second, block_end) - block_start;
        if (s < len && e > s) {
            out.push_back({s, e - s, &string_format_});
            std::fill(protect.begin() + s, protect.begin() + e, 1);
        }
    }

    // Every one-line string is coloured and protected from every later rule; the comment
    // starts at the first "#" outside strings.
    int comment_start = len;
    for (int i = 0; i < len;) {
        if (protect[size_t(i)]) {
            ++i;
            continue;
        }
        const QChar c = line[i];
        if (c == u'#') {
            comment_start = i;
            break;
        }
        if (!is_quote(c.unicode())) {
            ++i;
            continue;
        }
        if (is_triple_at(line, i)) {
            i += 3; // opens a string never closed: not coloured
            continue;
        }
        int start = i;
        bool f_string = false;
        while (start > 0 && start > i - 2 && QStringLiteral("rRbBfFuU").contains(line[start - 1])) {
            f_string = f_string || line[start - 1] == u'f' || line[start - 1] == u'F';
            --start;
        }
        if (start > 0 && is_word_char(line[start - 1])) { // a name ending in "f", not a prefix
            start = i;
            f_string = false;
        }
        const int end = int(skip_short_string(line, i, f_string));
        out.push_back({start, end - start, &string_format_});
        std::fill(protect.begin() + start, protect.begin() + std::min(end, len), 1);
        i = end;
    }
    const bool has_comment = comment_start < len;

    // owner[c]: index of the last rule whose match covers character c; a later rule wins.
    std::vector<int> owner(size_t(len), -1);
    auto apply = [&](int from, int to, int rule) {
        if (any_protected(protect, from, to))
            return;
        for (int c = from; c < to; ++c)
            owner[size_t(c)] = std::max(owner[size_t(c)], rule);
    };

    // Word rules: every \bword\b match is a whole run of word characters, so one scan
    // with a lookup replaces a regular-expression search per word.
    QHash<int, int> dotted_end; // per dotted rule: end of its last match (matches never overlap)
    for (int i = 0; i < comment_start;) {
        if (!is_word_char(line[i])) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j < comment_start && is_word_char(line[j]))
            ++j;
        const QString word = QString::fromRawData(line.data() + i, j - i);
        const int rule = word_rule_.value(word, -1);
        if (rule >= 0)
            apply(i, j, rule);
        if (j + 1 < comment_start && line[j] == u'.' && is_word_char(line[j + 1]) &&
            dotted_rule_.contains(word)) {
            int k = j + 1;
            while (k < comment_start && is_word_char(line[k]))
                ++k;
            const QStringView second = line.mid(j + 1, k - j - 1);
            for (auto d = dotted_rule_.constFind(word); d != dotted_rule_.constEnd() && d.key() == word;
                 ++d) {
                if (d->first == second && dotted_end.value(d->second, -1) <= i) {
                    apply(i, k, d->second);
                    dotted_end.insert(d->second, k);
                }
            }
        }
        i = j;
    }

    // Token rules, with a cheap test before each search.
    bool has_digit = false;
    for (QChar c : line.first(comment_start))
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            has_digit = true;
            break;
        }
    // The string rules would only find what the line scan coloured and protected above.
    const bool needs[4] = {false, false, has_digit, line.contains(u'@')};
    const QString line_text = QString::fromRawData(line.data(), len);
    for (int t = 0; t < 4; ++t) {
        if (!needs[t])
            continue;
        const int rule = first_token_rule_ + t;
        auto matches = rules_[size_t(rule)].pattern.globalMatch(line_text);
        while (matches.hasNext()) {
            const auto m = matches.next();
            const int s = int(m.capturedStart());
            if (s >= comment_start)
                break;
            const int e = std::min(int(m.capturedEnd()), comment_start);
            if (e > s && t == 3) {
                for (int c = s; c < e; ++c) // a decorator around the strings of its arguments
                    if (!protect[size_t(c)])
                        owner[size_t(c)] = std::max(owner[size_t(c)], rule);
            } else if (e > s) {
                apply(s, e, rule);
            }
        }
    }

    for (int c = 0; c < len;) {
        const int rule = owner[size_t(c)];
        int d = c + 1;
        while (d < len && owner[size_t(d)] == rule)
            ++d;
        if (rule >= 0)
            out.push_back({c, d - c, &rules_[size_t(rule)].format});
        c = d;
    }

    if (has_comment) {
        const QStringView comment = line.mid(comment_start);
        const QTextCharFormat* f = comment.startsWith(u"###")  ? &comment_h3_format_
                                   : comment.startsWith(u"##") ? &comment_h2_format_
                                                               : &comment_format_;
        out.push_back({comment_start, len - comment_start, f});
    }
}
