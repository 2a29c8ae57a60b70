#pragma once

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The text of a JSON-with-comments file (VS Code's settings.json, pyrightconfig.json):
// comments and trailing commas allowed. Members are added by editing the text in place,
// so the user's comments, order and layout stay as they were.
class JsoncText {
public:
    explicit JsoncText(const QByteArray& text);

    // The top-level object, or nothing when the text is not one even with comments and
    // trailing commas allowed.
    const std::optional<nlohmann::ordered_json>& object() const { return object_; }
    // Adds `key` as the last member of the top-level object; false when it is present
    // already or the text is no object.
    bool add_member(const std::string& key, const nlohmann::ordered_json& value);
    // Appends `element` to the array under the top-level `key`; false when there is no
    // such array.
    bool append_to_array(const std::string& key, const nlohmann::ordered_json& element);

    const QByteArray& text() const { return text_; }

private:
    void _reread();
    // Offset of the value of a top-level member, or -1.
    int _value_of(const std::string& key) const;
    // Offset of the bracket that closes the one at `open`, or -1.
    int _closing(int open) const;
    // Offset just after the last significant character before `end`.
    int _end_of_content_before(int end) const;

    QByteArray text_;
    QByteArray plain_; // text_ with comments and trailing commas blanked, offsets kept
    std::optional<nlohmann::ordered_json> object_;
};
