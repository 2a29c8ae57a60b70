/*
 * Finds the deepest bracket nesting in one pass over the bytes, without validating the text:
 * {"a":[1,"]"]} gives 2.
 */
#include "core/JsonNesting.h"

#include <algorithm>

namespace JsonNesting {

int depth(const QByteArray& bytes) {
    int level = 0, deepest = 0;
    bool in_string = false;
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    for (; p < end; ++p) {
        const char c = *p;
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++p;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++level);
        } else if (c == ']' || c == '}') {
            --level;
        }
    }
    return deepest;
}

} // namespace JsonNesting
