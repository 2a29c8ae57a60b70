#pragma once

#include "codegen/CodeNode.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What one line of a merged file is, read by plain text tests.
struct SignatureRecord {
    bool is_signature = false;
    std::optional<QString> type; // "class", "async_function", "magic_method" or "method"
    std::optional<QString> name;
    std::optional<QString> signature; // the trimmed line
};

// Maps every item of a merged module to the line of its signature in the module file.
class LineMapper {
public:
    static SignatureRecord detect_signature(const QString& line);

    // Item identifier -> line for the modules and all their descendants. A module
    // whose file is missing from `src_folder` is left out (its items keep their lines).
    static QHash<QString, int> update_line_numbers_after_merge(const std::vector<const CodeNode*>& modules,
                                                               const QString& src_folder);
    // The same for one module and the text of its file.
    static QHash<QString, int> map_module(const CodeNode& module, const QString& file_text);

    // The lines of a file as a reader sees them: a final line break ends the last
    // line instead of starting an empty one.
    static QStringList file_lines(const QString& text);
    // Reads a module file as UTF-8; nothing when it is missing or unreadable.
    static std::optional<QString> read_module_file(const QString& path);
};
