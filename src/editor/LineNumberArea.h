#pragma once

#include <QFont>
#include <QWidget>

class PyCodeEditor;

// The strip beside the editor that shows line numbers, starting at the item's line in
// its merged module file. Its font is fixed; it never follows the editor's zoom.
class LineNumberArea : public QWidget {
    Q_OBJECT
public:
    LineNumberArea(PyCodeEditor* editor, int start_line_number, QWidget* parent = nullptr);

    void set_colours(const QColor& background, const QColor& foreground);
    int start_line_number() const { return start_line_number_; }
    // The number drawn for each visible block, top to bottom (what paintEvent draws).
    QList<int> visible_numbers() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _follow_editor(const QRect& rect, int dy);

    PyCodeEditor* editor_;
    int start_line_number_;
    QFont font_;
    QColor background_;
    QColor foreground_;
};
