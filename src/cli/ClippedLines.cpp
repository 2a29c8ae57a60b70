/*
 * Clips overlong lines on their way to a C stream. writeData splits its input at newlines, _take
 * prints the start of a line and holds the rest back, and _end_line prints the omission note with
 * the held bytes. The line state outlives a write, so a line may arrive in pieces.
 */
#include "cli/ClippedLines.h"

#include <algorithm>
#include <cstring>

namespace {
// The first byte of a UTF-8 sequence (or a byte of its own): a cut there splits no character.
bool starts_character(char c) {
    return (uchar(c) & 0xC0) != 0x80;
}
} // namespace

ClippedLines::ClippedLines(FILE* to) : to_(to) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

ClippedLines::~ClippedLines() {
    if (!tail_.isEmpty())
        _end_line(false);
    std::fflush(to_);
}

qint64 ClippedLines::writeData(const char* data, qint64 size) {
    const char* end = data + size;
    for (const char* at = data; at < end;) {
        const char* newline = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        _take(at, (newline ? newline : end) - at);
        if (!newline)
            break;
        _end_line(true);
        at = newline + 1;
    }
    std::fflush(to_);
    return size;
}

void ClippedLines::_take(const char* data, qint64 size) {
    qint64 fits = 0;
    // Once the tail holds bytes the head is closed, even if a split character left it short of
    // HEAD; writing there again would put bytes out of order.
    if (tail_.isEmpty()) {
        fits = std::min(size, HEAD - column_);
        while (fits < size && fits > 0 && !starts_character(data[fits]))
            --fits; // the cut goes before the character it would split
        std::fwrite(data, 1, size_t(fits), to_);
        column_ += fits;
    }
    if (fits == size)
        return;
    tail_.append(data + fits, size - fits);
    if (tail_.size() > TAIL) {
        // A 700-byte ASCII line in one write prints 480, holds 220, then drops 100 and keeps 120.
        qsizetype cut = tail_.size() - TAIL;
        while (cut < tail_.size() && !starts_character(tail_[cut]))
            ++cut;
        left_out_ += cut;
        tail_.remove(0, cut);
    }
}

void ClippedLines::_end_line(bool newline) {
    if (left_out_ > 0)
        std::fprintf(to_, " [... %lld bytes left out ...] ", (long long)left_out_);
    std::fwrite(tail_.constData(), 1, size_t(tail_.size()), to_);
    if (newline)
        std::fputc('\n', to_);
    column_ = left_out_ = 0;
    tail_.clear();
}
