/*
 * Appends JSON text to the caller's string, keeping what it already holds. A value is walked
 * recursively: containers write their own punctuation, keys and strings go through the std::string
 * overload, and the remaining types through the library's dump. The QString overload stands apart
 * from that walk and escapes UTF-16 units directly.
 */
#include "python/AsciiJsonWriter.h"

#include "core/JsonStringWriter.h"

void AsciiJsonWriter::append_string(std::string& out, const std::string& text) {
    JsonStringWriter::append(out, text, true);
}

void AsciiJsonWriter::append_string(std::string& out, const QString& text) {
    const auto escaped = [&out](char16_t unit) {
        static const char hex[] = "0123456789abcdef";
        const char escape[6] = {'\\', 'u', hex[(unit >> 12) & 15], hex[(unit >> 8) & 15], hex[(unit >> 4) & 15],
                                hex[unit & 15]};
        out.append(escape, 6);
    };
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // Enough when nothing needs escaping; escapes let the string grow further.
    out.reserve(out.size() + size_t(n) + 2);
    out += '"';
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
            out += char(u);
            continue;
        }
        // Each `continue` here moves on the for loop, so only units without a short escape get
        // past the switch.
        switch (u) {
        case '\b': out += "\\b"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        default: break;
        }
        const bool high = u >= 0xD800 && u < 0xDC00, low = u >= 0xDC00 && u < 0xE000;
        if (low || (high && (i + 1 == n || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000))) {
            out += '?'; // as the conversion to UTF-8 writes it
            continue;
        }
        escaped(u);
        if (high)
            escaped(s[++i]);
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
        // The comma goes before every member but the first, so an empty object comes out as {}.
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
