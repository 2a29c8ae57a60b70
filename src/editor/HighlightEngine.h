#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>

#include <utility>
#include <vector>

// The Python colouring rules, free of any widget or document: given one line, its
// offset in the document and the document's triple-quoted ranges, it tells which
// format covers which characters. CodeHighlighter only applies the result.
class HighlightEngine {
public:
    struct Rule {
        QRegularExpression pattern;
        QTextCharFormat format;
        // The word of a word rule (matched by a word scan, not by the pattern), "" for
        // the token rules. Kept so a test can check the scan against the patterns.
        QString word;
    };
    // Half-open character range [start, end) of the document.
    using Range = std::pair<int, int>;
    struct Span {
        int start = 0;
        int length = 0;
        const QTextCharFormat* format = nullptr;
    };

    HighlightEngine();

    // Triple-quoted strings of the whole text, in document order; an unclosed one is left out.
    static std::vector<Range> find_triple_quote_ranges(QStringView text);

    // Format spans of one line, in the order they are to be applied (later ones win).
    // `ranges` must be sorted, as find_triple_quote_ranges returns them.
    void highlight_line(QStringView line, int block_start, const std::vector<Range>& ranges,
                        std::vector<Span>& out) const;

    const std::vector<Rule>& rules() const { return rules_; }
    const QTextCharFormat& string_format() const { return string_format_; }
    const QTextCharFormat& comment_format() const { return comment_format_; }
    const QTextCharFormat& comment_h2_format() const { return comment_h2_format_; }
    const QTextCharFormat& comment_h3_format() const { return comment_h3_format_; }
    const QRegularExpression& single_quote_pattern() const { return single_quote_pattern_; }
    const QRegularExpression& double_quote_pattern() const { return double_quote_pattern_; }

private:
    void _add_words(const QStringList& words, const QTextCharFormat& format);
    void _add_token(const QString& pattern, const QTextCharFormat& format);

    std::vector<Rule> rules_;
    // Plain word -> index of the last rule matching it (a later rule's format wins).
    QHash<QString, int> word_rule_;
    // Dotted data-type words ("np.ndarray"): first part -> (second part, rule index).
    QMultiHash<QString, std::pair<QString, int>> dotted_rule_;
    int first_token_rule_ = 0;
    QTextCharFormat string_format_;
    QTextCharFormat comment_format_;
    QTextCharFormat comment_h2_format_;
    QTextCharFormat comment_h3_format_;
    QRegularExpression single_quote_pattern_;
    QRegularExpression double_quote_pattern_;
};
