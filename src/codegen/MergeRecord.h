#pragma once

#include "codegen/CodeNode.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <map>

// What the last merge wrote into a source folder, kept beside the modules: per module
// file the SHA-256 of its bytes (so a hand-edited file is backed up before it is replaced)
// and the text of every item written there (so sync can tell which side changed since).
class MergeRecord {
public:
    // One item as the last merge wrote it.
    struct Text {
        QString parent_id;
        QString title;
        QString code;
    };

    static constexpr const char* FILE_NAME = ".quorvin-merge.json";
    static QString path_in(const QString& src_path);

    // The record at `path`; empty when it is absent or cannot be read.
    static MergeRecord read(const QString& path);
    QByteArray text() const;
    static QString digest_of(const QByteArray& bytes);

    // The items of a module tree that a merge writes (suppressed subtrees are left out).
    static std::map<QString, Text> texts_of(const CodeNode& module);

    std::map<QString, QString> digests;               // file name -> hex digest
    std::map<QString, std::map<QString, Text>> texts; // file name -> item id -> text
};
