#include "core/JsonStringWriter.h"

#include <array>

namespace {

// Bytes copied as they are: printable ASCII apart from the quote and the backslash, and
// DEL unless every non-ASCII character is escaped.
constexpr std::array<bool, 256> plain_table(bool ascii) {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c)
        plain[size_t(c)] = c != '"' && c != '\\' && (c != 0x7F || !ascii);
    return plain;
}
constexpr std::array<bool, 256> plain_ascii = plain_table(true);
constexpr std::array<bool, 256> plain_utf8 = plain_table(false);

void append_u(std::string& out, unsigned unit) {
    static const char hex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15],
                            hex[unit & 15]};
    out.append(escape, 6);
}

void append_escaped(std::string& out, char32_t cp) {
    switch (cp) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    default: break;
    }
    if (cp <= 0xFFFF) {
        append_u(out, unsigned(cp));
        return;
    }
    append_u(out, unsigned(0xD7C0 + (cp >> 10)));
    append_u(out, unsigned(0xDC00 + (cp & 0x3FF)));
}

// One UTF-8 sequence from a byte of 0x80 or more: its code point and length, or, when it
// is broken, how many bytes it takes (the byte that broke it starts the next one).
struct Sequence {
    bool valid = false;
    size_t length = 1;
    char32_t cp = 0;
};

Sequence sequence_at(const unsigned char* s, size_t left) {
    const unsigned char b = s[0];
    int follow = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the byte after the lead
    if (b >= 0xC2 && b <= 0xDF)
        follow = 1;
    else if (b == 0xE0)
        follow = 2, low = 0xA0;
    else if (b == 0xED)
        follow = 2, high = 0x9F;
    else if (b >= 0xE1 && b <= 0xEF)
        follow = 2;
    else if (b == 0xF0)
        follow = 3, low = 0x90;
    else if (b >= 0xF1 && b <= 0xF3)
        follow = 3;
    else if (b == 0xF4)
        follow = 3, high = 0x8F;
    else
        return {}; // a byte no sequence starts with
    char32_t cp = b & (0x3F >> follow);
    size_t k = 1;
    for (; k <= size_t(follow) && k < left; ++k) {
        const unsigned char c = s[k];
        if (k == 1 ? c < low || c > high : c < 0x80 || c > 0xBF)
            break;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (k <= size_t(follow))
        return {false, k, 0};
    return {true, k, cp};
}

} // namespace

void JsonStringWriter::append(std::string& out, std::string_view text, bool ascii) {
    const std::array<bool, 256>& plain = ascii ? plain_ascii : plain_utf8;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    out += '"';
    size_t run = 0; // the start of the bytes not written yet
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (plain[b]) {
            ++i;
            continue;
        }
        Sequence seq;
        if (b >= 0x80) {
            seq = sequence_at(s + i, n - i);
            if (seq.valid && !ascii) { // copied with the run
                i += seq.length;
                continue;
            }
        } else {
            seq = {true, 1, b};
        }
        out.append(text.data() + run, i - run);
        if (seq.valid)
            append_escaped(out, seq.cp);
        else if (ascii)
            append_u(out, 0xFFFD);
        else
            out += "\xEF\xBF\xBD";
        i += seq.length;
        run = i;
    }
    out.append(text.data() + run, n - run);
    out += '"';
}
