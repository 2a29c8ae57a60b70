#pragma once

#include "editor/HighlightEngine.h"

#include <QSyntaxHighlighter>

#include <vector>

class QTextDocument;

// Colours Python code in an editor document. Every line ends with block state 0:
// strings that span lines are known from the document-wide triple-quote ranges, which
// are found again once per change of the text (never once per line).
class CodeHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit CodeHighlighter(QTextDocument* document);
    ~CodeHighlighter() override;

    // Marks the ranges stale and colours the whole document again.
    void rehighlight();

    const HighlightEngine& engine() const { return engine_; }
    const std::vector<HighlightEngine::Range>& triple_quote_ranges() const { return _triple_quote_ranges; }

protected:
    void highlightBlock(const QString& text) override;

private:
    void _before_reformat(int position, int removed, int added);
    void _after_reformat();
    void _refresh_ranges();
    bool _update_cached_text(int position, int removed, int added, bool& structural);

    HighlightEngine engine_;
    std::vector<HighlightEngine::Range> _triple_quote_ranges;
    // The document text the ranges belong to, kept up to date edit by edit.
    QString _cached_text;
    bool _dirty = true;
    // Character ranges whose string colour changed outside the edited text; their
    // lines are coloured again once Qt has coloured the edited ones.
    std::vector<HighlightEngine::Range> pending_;
    std::vector<HighlightEngine::Span> spans_;
    QMetaObject::Connection before_, after_;
};
