/*
 * Shows the found changes and hands back the checked ones. The constructor copies the changes and
 * adds one list entry per change in the same order, so a list row is also an index into changes_;
 * _show_diff and accepted_changes both depend on that. Nothing is applied here: the buttons just
 * close the dialog as accepted or rejected.
 */
#include "panels/SyncChangesDialog.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

SyncChangesDialog::SyncChangesDialog(const std::vector<DesignSync::Change>& changes, QWidget* parent)
    : QDialog(parent), changes_(changes) {
    setWindowTitle("Update Design From Files");
    resize(900, 520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QString(
            "%1 change(s) found in the merged files. Checked changes are applied; removed items are deleted.")
            .arg(changes_.size())));
    auto* row = new QHBoxLayout;
    list_ = new QListWidget;
    for (const DesignSync::Change& c : changes_) {
        auto* entry = new QListWidgetItem(c.summary(), list_);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Checked);
    }
    diff_ = new QPlainTextEdit;
    diff_->setReadOnly(true);
    diff_->setLineWrapMode(QPlainTextEdit::NoWrap);
    diff_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    row->addWidget(list_, 2);
    row->addWidget(diff_, 3);
    layout->addLayout(row, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("Apply Checked");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected before the first row is selected below, so that this selection already fills the
    // diff pane.
    connect(list_, &QListWidget::currentRowChanged, this, &SyncChangesDialog::_show_diff);
    if (!changes_.empty())
        list_->setCurrentRow(0);
}

void SyncChangesDialog::_show_diff(int row) {
    // The row is -1 when the list has no current entry. Its sign is checked before the cast to
    // size_t, which would turn -1 into a huge index.
    diff_->setPlainText(row >= 0 && size_t(row) < changes_.size() ? changes_[size_t(row)].diff() : QString());
}

std::vector<DesignSync::Change> SyncChangesDialog::accepted_changes() const {
    std::vector<DesignSync::Change> out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked)
            out.push_back(changes_[size_t(i)]);
    return out;
}
