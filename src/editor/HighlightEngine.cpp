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
    _add_token(QStringLiteral(R"(\b\d+(\.\d+)?\b)"), make_format("#FFB74D", QFont::Bold));
    _add_token(QStringLiteral(R"(^\s*@\w+(\(.*\))?)"), make_format("#FFB74D"));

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

std::vector<HighlightEngine::Range> HighlightEngine::find_triple_quote_ranges(QStringView text) {
    static const QString kinds[2] = {QStringLiteral("'''"), QStringLiteral("\"\"\"")};
    std::vector<Range> ranges;
    bool inside = false;
    int open_at = 0;
    int open_kind = 0;
    qsizetype line_start = 0;
    const qsizetype size = text.size();
    while (true) {
        qsizetype nl = text.indexOf(u'\n', line_start);
        const qsizetype line_end = nl < 0 ? size : nl;
        const QStringView line = text.mid(line_start, line_end - line_start);
        if (!inside) {
            for (int k = 0; k < 2; ++k) {
                const qsizetype i = line.indexOf(kinds[k]);
                if (i < 0)
                    continue;
                const qsizetype j = line.indexOf(kinds[k], i + 3);
                if (j >= 0) {
                    ranges.emplace_back(int(line_start + i), int(line_start + j + 3));
                } else {
                    inside = true;
                    open_at = int(line_start + i);
                    open_kind = k;
                }
                break;
            }
        } else {
            const qsizetype k = line.indexOf(kinds[open_kind]);
            if (k >= 0) {
                ranges.emplace_back(open_at, int(line_start + k + 3));
                inside = false;
            }
        }
        if (nl < 0)
            break;
        line_start = nl + 1;
    }
    return ranges;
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

    // The first string of each quote kind is protected from every later rule.
    const QString line_text = QString::fromRawData(line.data(), len);
    for (const QRegularExpression* p : {&single_quote_pattern_, &double_quote_pattern_}) {
        const QChar quote = p == &single_quote_pattern_ ? u'\'' : u'"';
        if (!line.contains(quote))
            continue;
        const auto m = p->match(line_text);
        if (m.hasMatch() && m.capturedLength() > 0) {
            const int s = int(m.capturedStart()), e = int(m.capturedEnd());
            out.push_back({s, e - s, &string_format_});
            std::fill(protect.begin() + s, protect.begin() + e, 1);
        }
    }

    const int hash = int(line.indexOf(u'#'));
    const bool has_comment = hash >= 0 && !protect[size_t(hash)];
    const int comment_start = has_comment ? hash : len;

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
    const bool needs[4] = {line.contains(u'"'), line.contains(u'\''), has_digit, line.contains(u'@')};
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
            if (e > s)
                apply(s, e, rule);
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
