#pragma once

#include "python/PythonService.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class PyCodeEditor;

// Compile errors and pyflakes warnings of an editor's code as the user types: the helper
// of completion reads the code in its module (as the merge would write it, when the item
// is in the open design; else the code alone) in its own process, and the editor
// underlines what it finds, the message shown on hover. When the checked text is the
// item's saved code, an error marks the item on the canvas with its red flag, before
// any merge.
class EditorDiagnostics : public QObject {
    Q_OBJECT
public:
    struct Problem {
        int line = 1;   // in the editor, from 1
        int column = 0; // character index in that line
        QString message;
        bool error = false; // the code does not compile
    };
    static constexpr int delay_ms = 400;

    EditorDiagnostics(PyCodeEditor* editor, const QString& item_id);

    const QList<Problem>& problems() const { return problems_; }
    // Asks at once (the timer does so after each pause in typing).
    void check_now();
    // Checks `code` as the item's saved code and sets or takes back its red flag; the
    // answer is applied even when the editor has closed meanwhile. False when the open
    // design does not hold the item.
    static bool check_saved(const QString& item_id, const QString& code);

signals:
    void checked();

private:
    // The request for `text` in its module; lines maps file lines back to the text's.
    static nlohmann::json _request(const QString& item_id, const QString& text,
                                   QHash<int, std::pair<int, int>>* lines);
    void _answer(const PythonService::Reply& reply, const QString& text, const QHash<int, std::pair<int, int>>& lines);
    void _show();
    static void _flag_item(const QString& item_id, bool compiles);

    PyCodeEditor* editor_;
    QString item_id_;
    QTimer timer_;
    QList<Problem> problems_;
};
