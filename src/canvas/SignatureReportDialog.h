#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The signature report of one merged module, with a button that copies it.
class SignatureReportDialog : public QDialog {
    Q_OBJECT
public:
    SignatureReportDialog(const QString& title, const QString& report, QWidget* parent = nullptr);

    QPlainTextEdit* text_view = nullptr;
    QPushButton* copy_button = nullptr;
    QPushButton* close_button = nullptr;

    void copy_to_clipboard();
};
