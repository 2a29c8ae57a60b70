#include "python/AsciiJsonWriter.h"

#include "core/JsonStringWriter.h"

void AsciiJsonWriter::append_string(std::string& out, const std::string& text) {
    JsonStringWriter::append(out, text, true);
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
