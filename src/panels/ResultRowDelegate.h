#pragma once

#include <QHash>
#include <QStyledItemDelegate>

// Draws result rows as the list's style does, but sizes them without laying each one out:
// the style is asked once per line count, and another row differs from that one only by
// the width of its text. A list of tens of thousands of rows is laid out at once.
class ResultRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A changed font or style sheet sizes rows anew.
    void forget_sizes();

private:
    int _advance(const QFontMetrics& metrics, QStringView line) const;

    struct Measured {
        QSize size;
        int text_width = 0;
    };
    mutable QHash<int, Measured> by_lines_;
    mutable QHash<QString, int> advances_;
};
