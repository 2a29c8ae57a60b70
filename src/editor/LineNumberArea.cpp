/*
 * Draws one number beside each visible block of the editor. It keeps no layout of its own:
 * painting and visible_numbers both walk down from the editor's first visible block and ask the
 * editor for tops and heights. The editor's updateRequest signal drives the repainting, so the
 * strip follows scrolling and edits.
 */
#include "editor/LineNumberArea.h"

#include "editor/PyCodeEditor.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

LineNumberArea::LineNumberArea(PyCodeEditor* editor, int start_line_number, QWidget* parent)
    : QWidget(parent), editor_(editor), start_line_number_(start_line_number),
      font_(QStringLiteral("Consolas"), 10), background_("#232327"), foreground_("#969696") {
    setObjectName(QStringLiteral("line_number_area"));
    const QFontMetrics fm(font_);
    // Room for five digits with 8 pixels on either side, never under 50. A digit 7 pixels wide
    // gives 8 + 35 + 8 = 51; one of 6 gives 46, raised to 50.
    setFixedWidth(std::max(50, 8 + 5 * fm.horizontalAdvance(u'0') + 8));
    connect(editor_, &QPlainTextEdit::updateRequest, this, &LineNumberArea::_follow_editor);
}

void LineNumberArea::set_colours(const QColor& background, const QColor& foreground) {
    background_ = background;
    foreground_ = foreground;
    update();
}

void LineNumberArea::_follow_editor(const QRect&, int dy) {
    // A scroll shifts the pixels already painted, so just the uncovered part needs painting again;
    // with dy at 0 the text may have changed and the whole strip is redrawn.
    if (dy)
        scroll(0, dy);
    else
        update();
}

QList<int> LineNumberArea::visible_numbers() const {
    QList<int> numbers;
    QTextBlock block = editor_->first_visible_block();
    int index = block.isValid() ? block.blockNumber() : 0;
    int top = block.isValid() ? editor_->block_top(block) : 0;
    const int bottom_limit = editor_->viewport()->height();
    while (block.isValid() && top <= bottom_limit) {
        if (block.isVisible())
            numbers.append(index + start_line_number_);
        top += editor_->block_height(block);
        block = block.next();
        // Hidden blocks count too, so the numbers after them still match the text.
        ++index;
    }
    return numbers;
}

void LineNumberArea::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, background_);
    painter.setPen(foreground_);
    painter.setFont(font_);
    QTextBlock block = editor_->first_visible_block();
    if (!block.isValid())
        return;
    int index = block.blockNumber();
    int top = editor_->block_top(block);
    int bottom = top + editor_->block_height(block);
    const int line_height = QFontMetrics(font_).height();
    while (block.isValid() && top <= dirty.bottom()) {
        if (block.isVisible() && bottom >= dirty.top())
            // Centred on the block's own height so the number sits beside its line
            // whatever the editor's font size.
            painter.drawText(4, top, width() - 6, std::max(line_height, bottom - top),
                             Qt::AlignRight | Qt::AlignVCenter, QString::number(index + start_line_number_));
        block = block.next();
        top = bottom;
        bottom = top + (block.isValid() ? editor_->block_height(block) : 0);
        ++index;
    }
}
