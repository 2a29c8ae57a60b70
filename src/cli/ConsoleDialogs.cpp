/*
 * Answers dialogs without a user: the text is stripped of markup, printed under a label and
 * answered at once. Critical and warning boxes also raise the problem count.
 */
#include "ConsoleDialogs.h"

#include <QTextDocumentFragment>

QString ConsoleDialogs::plain(const QString& text) {
    // Text without markup returns untouched, so its line breaks and outer spaces survive; only
    // converted text is trimmed.
    if (!Qt::mightBeRichText(text))
        return text;
    QString html = text;
    // the boxes' rich texts break lines with <br>; a bare line break is layout only
    if (!html.contains("<br"))
        html.replace("\n", "<br>");
    QString plain_text = QTextDocumentFragment::fromHtml(html).toPlainText().trimmed();
    // QTextDocument keeps the rich text's layout line breaks as line separators
    plain_text.replace(QChar(0x2028), '\n');
    return plain_text;
}

QMessageBox::StandardButton ConsoleDialogs::message(Kind kind, QWidget*, const QString& title,
                                                    const QString& text, QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton default_button) {
    const char* label = "";
    switch (kind) {
    case Kind::Critical:
        label = "error";
        ++problems;
        break;
    case Kind::Warning:
        label = "warning";
        ++problems;
        break;
    case Kind::Question:
        label = "question";
        break;
    default:
        label = "info";
        break;
    }
    out_ << "[" << label << "] " << title << "\n" << plain(text) << "\n\n";
    out_.flush();
    // The caller's default wins. Without one, the first offered button of Ok, No, Cancel is taken,
    // so a Yes/No box is answered No; Yes is returned only as a default.
    if (default_button != QMessageBox::NoButton)
        return default_button;
    for (auto b : {QMessageBox::Ok, QMessageBox::No, QMessageBox::Cancel})
        if (buttons.testFlag(b))
            return b;
    return QMessageBox::Ok;
}

int ConsoleDialogs::choose(Kind kind, QWidget* parent, const QString& title, const QString& text,
                           const QStringList& choices, int default_choice) {
    // Printing and counting are left to message, whose answer is ignored. The choices "A" and "B"
    // appear as "[A / B]", and the default index goes back unchecked.
    message(kind, parent, title, text + "\n[" + choices.join(" / ") + "]", QMessageBox::Ok, QMessageBox::Ok);
    return default_choice;
}
