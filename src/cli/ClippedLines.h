#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstdio>

// The command line's output: every line passes unchanged up to a length a terminal can
// show, a longer one (a title of megabytes) keeps its start and its end and says how
// much was left out between them. Lines are written as they come, never held whole.
class ClippedLines : public QIODevice {
public:
    static constexpr qint64 HEAD = 480;
    static constexpr qint64 TAIL = 120;

    explicit ClippedLines(FILE* to);
    ~ClippedLines() override;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    void _take(const char* data, qint64 size);
    void _end_line(bool newline);

    FILE* to_;
    qint64 column_ = 0; // bytes of the line written
    qint64 left_out_ = 0;
    QByteArray tail_; // the last bytes of the line once it is too long
};
