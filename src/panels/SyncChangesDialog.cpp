/*
 * Shows the differences as rows on the left and the selected row's state, texts and diff on the
 * right, working on its own copy of the entries. Row i of the list stands for entry i, and both
 * the selection handler and the collection of accepted changes rely on that shared index. Ticking
 * a box changes only the list item; the boxes are read when the caller asks for the accepted
 * changes. Nothing is applied to the design here.
 */
#include "panels/SyncChangesDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using Side = ThreeWaySync::Side;

// Made without a parent: the dialog takes ownership once the pane's layout is attached to the
// dialog's own.
QPlainTextEdit* code_pane() {
    auto* pane = new QPlainTextEdit;
    pane->setReadOnly(true);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return pane;
}

// Whatever is neither File nor Design counts as a conflict. Each arg() fills the lowest marker
// left, so the calls must keep the order %1 to %4.
QString heading(const std::vector<ThreeWaySync::Entry>& entries) {
    int taken = 0, kept = 0, conflicts = 0;
    for (const ThreeWaySync::Entry& e : entries)
        ++(e.side == Side::File ? taken : e.side == Side::Design ? kept : conflicts);
    return QString("%1 difference(s) between the design and the merged files: %2 edited in the files "
                   "(checked, taken), %3 edited in the design since the last merge (kept), %4 edited on both "
                   "sides (conflicts: left as they are unless checked to take the file's text).")
        .arg(entries.size())
        .arg(taken)
        .arg(kept)
        .arg(conflicts);
}
} // namespace

SyncChangesDialog::SyncChangesDialog(const std::vector<ThreeWaySync::Entry>& entries, QWidget* parent)
    : QDialog(parent), entries_(entries) {
    setWindowTitle("Update Design From Files");
    resize(1100, 620);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(heading(entries_));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* row = new QHBoxLayout;
    list_ = new QListWidget;
    // Every entry gets a row, even one that cannot be checked: leaving one out would shift the
    // later rows against entries_.
    for (const ThreeWaySync::Entry& e : entries_) {
        auto* item = new QListWidgetItem(e.summary(), list_);
        item->setToolTip(e.summary());
        // List items are user-checkable by default, so the flag has to be taken off;
        // accepted_changes() skips rows without it.
        if (e.side == Side::Design) {
            // nothing to apply: the next merge writes the design's text
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            continue;
        }
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Accepting the dialog untouched therefore takes the file-only edits and leaves the
        // conflicts alone.
        item->setCheckState(e.side == Side::File ? Qt::Checked : Qt::Unchecked);
        if (e.side == Side::Both)
            item->setForeground(QColor("#C62828"));
    }
    auto* detail = new QGridLayout;
    state_ = new QLabel;
    state_->setWordWrap(true);
    // two lines always: a wrapped label in a grid is otherwise squeezed to one
    state_->setMinimumHeight(state_->fontMetrics().lineSpacing() * 2 + 4);
    design_ = code_pane();
    file_ = code_pane();
    diff_ = code_pane();
    detail->addWidget(state_, 0, 0, 1, 2);
    detail->addWidget(new QLabel("In the design"), 1, 0);
    detail->addWidget(new QLabel("In the file"), 1, 1);
    detail->addWidget(design_, 2, 0);
    detail->addWidget(file_, 2, 1);
    detail->addWidget(new QLabel("Difference (- design, + file)"), 3, 0, 1, 2);
    detail->addWidget(diff_, 4, 0, 1, 2);
    detail->setRowStretch(2, 3);
    detail->setRowStretch(4, 2);
    row->addWidget(list_, 3);
    row->addLayout(detail, 4);
    layout->addLayout(row, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("Apply Checked");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected before the first row is selected, and after the panes exist, so that this
    // selection already fills them through _show().
    connect(list_, &QListWidget::currentRowChanged, this, &SyncChangesDialog::_show);
    if (!entries_.empty())
        list_->setCurrentRow(0);
}

// The list reports row -1 when it has no current item; the panes are then emptied.
void SyncChangesDialog::_show(int row) {
    if (row < 0 || size_t(row) >= entries_.size()) {
        for (QPlainTextEdit* pane : {design_, file_, diff_})
            pane->clear();
        state_->clear();
        return;
    }
    const ThreeWaySync::Entry& e = entries_[size_t(row)];
    // The text follows the entry's side and not its box, so ticking a row does not change it.
    state_->setText(e.side == Side::File ? QString("Edited in the file only: checked, the design takes it.")
                    : e.side == Side::Design
                        ? QString("Edited in the design only since the last merge: the "
                                  "design keeps it and the next merge writes it.")
                        : QString("Conflict: both sides differ from what the last merge "
                                  "wrote. Nothing changes unless you check it to take the "
                                  "file's text."));
    design_->setPlainText(e.design_text());
    file_->setPlainText(e.file_text());
    diff_->setPlainText(e.change.diff());
}

// Reads the boxes as they are now, whether the dialog was accepted or cancelled, so the caller has
// to check the dialog's result first. Changes come in row order: with untouched rows File, Design,
// Both only the first is returned; ticking the third adds it after the first.
std::vector<DesignSync::Change> SyncChangesDialog::accepted_changes() const {
    std::vector<DesignSync::Change> out;
    for (int i = 0; i < list_->count(); ++i)
        if ((list_->item(i)->flags() & Qt::ItemIsUserCheckable) &&
            list_->item(i)->checkState() == Qt::Checked)
            out.push_back(entries_[size_t(i)].change);
    return out;
}
