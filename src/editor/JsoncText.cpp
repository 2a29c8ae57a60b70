/*
 * Inserts members and array elements into JSON text that may hold comments, leaving the rest of
 * the text as written. A blanked copy of equal length is what gets parsed and searched, and
 * offsets found there are used directly on the original. Each edit checks the parsed object, finds
 * its place in the copy, inserts, and then rereads so that text, copy and object agree again.
 */
#include "editor/JsoncText.h"

#include <cctype>

using nlohmann::ordered_json;

namespace {
bool is_space(char c) {
    // The cast matters because std::isspace is undefined for negative values, which UTF-8 bytes
    // can be where char is signed.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Offset just after the string that starts at `i` (a double quote).
int skip_string(const QByteArray& s, int i) {
    // A backslash skips the character after it, so an escaped quote does not end the string.
    for (++i; i < s.size() && s[i] != '"'; ++i)
        if (s[i] == '\\')
            ++i;
    return i + 1;
}

// Comments and trailing commas become blanks, line breaks stay: offsets do not move.
QByteArray blank_extras(const QByteArray& in) {
    QByteArray out = in;
    const int n = int(in.size());
    int last_comma = -1;
    for (int i = 0; i < n;) {
        const char c = in[i];
        // Strings are passed over first, so a `//` inside one, as in a URL, is not taken for a
        // comment.
        if (c == '"') {
            i = skip_string(in, i);
            last_comma = -1;
        } else if (c == '/' && i + 1 < n && in[i + 1] == '/') {
            for (; i < n && in[i] != '\n'; ++i)
                out[i] = ' ';
        } else if (c == '/' && i + 1 < n && in[i + 1] == '*') {
            const int end = int(in.indexOf("*/", i + 2));
            const int stop = end < 0 ? n : end + 2;
            for (; i < stop; ++i)
                if (in[i] != '\n')
                    out[i] = ' ';
        } else {
            if (c == ',')
                last_comma = i;
            else if ((c == '}' || c == ']') && last_comma >= 0)
                out[last_comma] = ' ';
            if (!is_space(c) && c != ',')
                last_comma = -1;
            ++i;
        }
    }
    return out;
}
} // namespace

JsoncText::JsoncText(const QByteArray& text) : text_(text) {
    _reread();
}

// Has to run after every change of text_, or later offsets would point into outdated text.
void JsoncText::_reread() {
    plain_ = blank_extras(text_);
    // With exceptions switched off, a syntax error gives a discarded value, which is not an
    // object, so object_ becomes empty.
    ordered_json parsed = ordered_json::parse(plain_.constBegin(), plain_.constEnd(), nullptr, false);
    object_ = parsed.is_object() ? std::optional<ordered_json>(std::move(parsed)) : std::nullopt;
}

// Finds the offset of a top-level member's value, or -1. For `{"a": [1]}` and key a it gives 6,
// the bracket. Strings that are values or lie deeper are skipped, as expect_key is set only after
// the outer brace or a comma at depth 1.
int JsoncText::_value_of(const std::string& key) const {
    int depth = 0;
    bool expect_key = false;
    for (int i = 0; i < plain_.size();) {
        const char c = plain_[i];
        if (c == '"') {
            const int end = skip_string(plain_, i);
            if (depth == 1 && expect_key) {
                // Parsing the name decodes its escapes, so a key written with them still matches.
                const ordered_json name =
                    ordered_json::parse(plain_.mid(i, end - i).toStdString(), nullptr, false);
                int colon = int(plain_.indexOf(':', end));
                if (name.is_string() && name.get<std::string>() == key && colon >= 0) {
                    for (++colon; colon < plain_.size() && is_space(plain_[colon]); ++colon) {
                    }
                    return colon;
                }
                expect_key = false;
            }
            i = end;
            continue;
        }
        if (c == '{' || c == '[')
            ++depth, expect_key = depth == 1 && c == '{';
        else if (c == '}' || c == ']')
            --depth;
        else if (c == ',' && depth == 1)
            expect_key = true;
        ++i;
    }
    return -1;
}

int JsoncText::_closing(int open) const {
    int depth = 0;
    for (int i = open; i < plain_.size();) {
        const char c = plain_[i];
        if (c == '"') {
            i = skip_string(plain_, i);
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return i;
        ++i;
    }
    return -1;
}

// Blanked comments and a trailing comma count as space here, so new text goes right behind the
// last real value.
int JsoncText::_end_of_content_before(int end) const {
    int i = end - 1;
    while (i >= 0 && is_space(plain_[i]))
        --i;
    return i + 1;
}

bool JsoncText::add_member(const std::string& key, const ordered_json& value) {
    if (!object_ || object_->contains(key))
        return false;
    const int open = int(plain_.indexOf('{'));
    const int close = _closing(open);
    if (open < 0 || close < 0)
        return false;
    const int at = _end_of_content_before(close);
    const bool empty = at == open + 1;
    const QByteArray member =
        QByteArray::fromStdString("\n    " + ordered_json(key).dump() + ": " + value.dump());
    // `{}` gets the member on a line of its own; `{"a": 1}` gets a comma first. A trailing comma
    // already in the text ends up behind the new member.
    text_.insert(at, empty ? member + "\n" : "," + member);
    _reread();
    return true;
}

bool JsoncText::append_to_array(const std::string& key, const ordered_json& element) {
    // contains() comes first because operator[] on a non-const object would add a missing key as
    // null.
    if (!object_ || !object_->contains(key) || !(*object_)[key].is_array())
        return false;
    const int open = _value_of(key);
    const int close = open < 0 ? -1 : _closing(open);
    if (close < 0 || plain_[open] != '[')
        return false;
    const int at = _end_of_content_before(close);
    const QByteArray item = QByteArray::fromStdString(element.dump());
    // `[1, ]` with element 2 becomes `[1, 2, ]`; an empty array takes the item without a comma.
    text_.insert(at, at == open + 1 ? item : ", " + item);
    _reread();
    return true;
}
