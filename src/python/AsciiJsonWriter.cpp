#include "python/AsciiJsonWriter.h"

#include <array>

namespace {

// Bytes copied as they are: printable ASCII apart from the quote and the backslash.
constexpr std::array<bool, 256> plain_bytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[size_t(c)] = c != '"' && c != '\\';
    return plain;
}();

void append_u(std::string& out, unsigned unit) {
    static const char hex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15],
                            hex[unit & 15]};
    out.append(escape, 6);
}

void append_code_point(std::string& out, char32_t cp) {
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

// The range the byte after a lead byte must lie in (the later ones are all 0x80-0xBF), and
// how many follow; 0 for a byte that starts no sequence.
struct Lead {
    int follow = 0;
    unsigned char low = 0x80, high = 0xBF;
};
Lead lead_of(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF)
        return {1};
    if (b == 0xE0)
        return {2, 0xA0, 0xBF};
    if (b == 0xED)
        return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {2};
    if (b == 0xF0)
        return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {3};
    if (b == 0xF4)
        return {3, 0x80, 0x8F};
    return {};
}

} // namespace

void AsciiJsonWriter::append_string(std::string& out, const std::string& text) {
    out += '"';
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t run = i;
        while (run < n && plain_bytes[s[run]])
            ++run;
        out.append(text, i, run - i);
        i = run;
        if (i == n)
            break;
        const unsigned char b = s[i];
        if (b < 0x80) {
            append_code_point(out, b);
            ++i;
            continue;
        }
        const Lead lead = lead_of(b);
        if (lead.follow == 0) { // a byte no sequence starts with: replaced, and passed
            append_u(out, 0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = b & (0x3F >> lead.follow);
        size_t k = 1;
        for (; k <= size_t(lead.follow) && i + k < n; ++k) {
            const unsigned char c = s[i + k];
            const bool fits = k == 1 ? c >= lead.low && c <= lead.high : c >= 0x80 && c <= 0xBF;
            if (!fits)
                break;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (k <= size_t(lead.follow)) {
            // a broken or cut sequence is one replacement; the byte that broke it is read again
            append_u(out, 0xFFFD);
            i += k;
            continue;
        }
        append_code_point(out, cp);
        i += k;
    }
    out += '"';
}

void AsciiJsonWriter::append(std::string& out, const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        append_string(out, value.get_ref<const std::string&>());
        return;
    case nlohmann::json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            append_string(out, it.key());
            out += ':';
            append(out, it.value());
        }
        out += '}';
        return;
    }
    case nlohmann::json::value_t::array: {
        out += '[';
        bool first = true;
        for (const nlohmann::json& element : value) {
            if (!first)
                out += ',';
            first = false;
            append(out, element);
        }
        out += ']';
        return;
    }
    default: // numbers, booleans, null: short
        out += value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
        return;
    }
}
