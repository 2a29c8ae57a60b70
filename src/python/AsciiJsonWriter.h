#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

// Writes JSON as nlohmann's dump(-1, ' ', true, error_handler_t::replace) does, byte for
// byte (ASCII only, invalid UTF-8 as U+FFFD), several times faster on long texts: runs of
// plain characters are copied whole. The requests to the Python helper carry whole module
// texts, megabytes of them.
class AsciiJsonWriter {
public:
    static void append(std::string& out, const nlohmann::json& value);
    static void append_string(std::string& out, const std::string& text);
    // A text as append_string writes its UTF-8 (a lone surrogate is "?" there), without
    // converting it first.
    static void append_string(std::string& out, const QString& text);
};
