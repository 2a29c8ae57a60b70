#pragma once

#include "codegen/CodeNode.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>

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
    // The same for a run that rewrites it: the items of each file are read only when the
    // record is written again, and only for the files the run did not replace (a merge
    // replaces most), so `texts` stays empty.
    static MergeRecord read_for_merge(const QString& path);
    // Starts read_for_merge(path) on a worker thread: the next read_for_merge of that path
    // takes what it read (a command that merges reads the record while the design is read).
    static void prefetch_for_merge(const QString& path);
    QByteArray text() const;
    // The bytes the record was read from (empty when there was none).
    const QByteArray& as_read() const { return as_read_; }
    static QString digest_of(const QByteArray& bytes);

    // The items of a module tree that a merge writes (suppressed subtrees are left out).
    static std::map<QString, Text> texts_of(const CodeNode& module);
    // texts_of(module) as the record's text keeps them, without copying them out of the
    // tree twice; safe on another thread while the tree is only read.
    static std::string items_json_of(const CodeNode& module);
    // Records items_json_of() of a module as the items of `file_name`.
    void set_items_json(const QString& file_name, std::string json);

    std::map<QString, QString> digests;               // file name -> hex digest
    std::map<QString, std::map<QString, Text>> texts; // file name -> item id -> text

private:
    struct Unread;
    static MergeRecord _read_now(const QString& path);
    static std::shared_ptr<const Unread> _parse(const QByteArray& bytes, std::map<QString, QString>& digests);
    void _append_texts(std::string& out) const;

    std::shared_ptr<const Unread> unread_;   // files' items as read, not parsed yet
    std::map<QString, std::string> written_; // file name -> its items as JSON text
    QByteArray as_read_;
};
