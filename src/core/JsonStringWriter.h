#pragma once

#include <string>
#include <string_view>

// Appends a text as a JSON string exactly as nlohmann's serializer writes it with the
// replace error handler, runs of plain bytes copied whole: several times faster on long
// texts. Invalid UTF-8 becomes U+FFFD, one for each broken or cut sequence. `ascii`
// escapes every non-ASCII character as \u (dump's ensure_ascii); otherwise valid UTF-8
// is copied as it is.
class JsonStringWriter {
public:
    static void append(std::string& out, std::string_view text, bool ascii);
};
