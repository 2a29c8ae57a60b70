/*
 * Works out row size hints from two caches: one size from the style per line count, and one
 * measured width per non-ASCII run. sizeHint finds the widest line through _advance, then corrects
 * the cached size by the difference in text width. The cached numbers hold for one font and style
 * only, so forget_sizes has to run when either changes.
 */
#include "panels/ResultRowDelegate.h"

#include <QFontMetrics>

int ResultRowDelegate::_advance(const QFontMetrics& metrics, QStringView line) const {
    // Measuring a colour emoji decodes its bitmap every time: runs outside ASCII (the
    // rows' markers, mostly) are measured once each and remembered.
    int width = 0;
    qsizetype start = 0;
    while (start < line.size()) {
        const bool ascii = line[start].unicode() < 0x80;
        qsizetype end = start + 1;
        while (end < line.size() && (line[end].unicode() < 0x80) == ascii)
            ++end;
        const QString run = line.mid(start, end - start).toString();
        if (ascii) {
            width += metrics.horizontalAdvance(run);
        } else {
            auto known = advances_.constFind(run);
            if (known == advances_.constEnd())
                known = advances_.insert(run, metrics.horizontalAdvance(run));
            width += *known;
        }
        start = end;
    }
    return width;
}

QSize ResultRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    int lines = 0;
    int width = 0;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        width = qMax(width, _advance(option.fontMetrics, line));
        ++lines;
    }
    auto found = by_lines_.constFind(lines);
    if (found == by_lines_.constEnd())
        found = by_lines_.insert(lines, {QStyledItemDelegate::sizeHint(option, index), width});
    QSize size = found->size;
    // If the cached size is 200 wide for a text of 150, a text of 180 gets 200 + 180 - 150 = 230;
    // the margins around the text stay as measured.
    size.rwidth() += width - found->text_width;
    return size;
}

void ResultRowDelegate::forget_sizes() {
    by_lines_.clear();
    advances_.clear();
}
