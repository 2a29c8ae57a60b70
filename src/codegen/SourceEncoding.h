#pragma once

#include <QByteArray>
#include <QString>

// The bytes of a module file that Python reads back as the module's text: Python decodes
// a file by the coding declaration on its first two lines, so a file that declares one is
// written in that encoding, and one that does not in UTF-8.
class SourceEncoding {
public:
    struct Encoded {
        QByteArray bytes;
        QString encoding;     // the declared encoding as written; "" for UTF-8
        QString problem;      // why the text cannot be written so; "" when it can
        int problem_line = 0; // the line of the text that holds what the encoding lacks
    };

    // The encoding the coding declaration of `text` names, as Python finds it (line 1, or
    // line 2 below a blank or comment line); "" when there is none.
    static QString declared(const QString& text);
    // True for a declaration of UTF-8 (or none), where the bytes are the text's UTF-8.
    static bool is_utf8(const QString& encoding);
    static Encoded encode(const QString& text);
    // The text Python reads from a module file's bytes; `problem` says why they are no
    // text in the encoding they declare (UTF-8 when they declare none).
    static QString decode(const QByteArray& bytes, QString* problem);
};
