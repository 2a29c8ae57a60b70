#include "codegen/MergeRecord.h"

#include "core/JsonNesting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace {
QString text_of(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

void add_texts(const CodeNode& node, const QString& parent_id, std::map<QString, MergeRecord::Text>& out) {
    if (node.suppressed())
        return;
    const QString id = node.item_id();
    if (!id.isEmpty())
        out[id] = {parent_id, node.title(), node.code()};
    for (const CodeNode& child : node.children)
        add_texts(child, id, out);
}
} // namespace

QString MergeRecord::path_in(const QString& src_path) {
    return QDir(src_path).filePath(QLatin1String(FILE_NAME));
}

MergeRecord MergeRecord::read(const QString& path) {
    MergeRecord record;
    QFile store(path);
    if (!store.open(QIODevice::ReadOnly))
        return record;
    const QByteArray bytes = store.readAll();
    if (JsonNesting::too_deep(bytes))
        return record;
    const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!json.is_object())
        return record;
    if (const auto files = json.find("files"); files != json.end() && files->is_object())
        for (auto it = files->begin(); it != files->end(); ++it)
            if (it->is_string())
                record.digests[QString::fromStdString(it.key())] =
                    QString::fromStdString(it->get<std::string>());
    if (const auto texts = json.find("texts"); texts != json.end() && texts->is_object())
        for (auto file = texts->begin(); file != texts->end(); ++file) {
            if (!file->is_object())
                continue;
            auto& items = record.texts[QString::fromStdString(file.key())];
            for (auto it = file->begin(); it != file->end(); ++it)
                if (it->is_object())
                    items[QString::fromStdString(it.key())] = {text_of(*it, "parent_id"),
                                                               text_of(*it, "title"), text_of(*it, "code")};
        }
    return record;
}

QByteArray MergeRecord::text() const {
    nlohmann::ordered_json json = {{"version", 1}, {"files", nlohmann::ordered_json::object()}};
    for (const auto& [name, hex] : digests)
        json["files"][name.toStdString()] = hex.toStdString();
    nlohmann::ordered_json all = nlohmann::ordered_json::object();
    for (const auto& [name, items] : texts) {
        nlohmann::ordered_json file = nlohmann::ordered_json::object();
        for (const auto& [id, t] : items)
            file[id.toStdString()] = {{"parent_id", t.parent_id.toStdString()},
                                      {"title", t.title.toStdString()},
                                      {"code", t.code.toStdString()}};
        all[name.toStdString()] = std::move(file);
    }
    json["texts"] = std::move(all);
    return QByteArray::fromStdString(
        json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QString MergeRecord::digest_of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::map<QString, MergeRecord::Text> MergeRecord::texts_of(const CodeNode& module) {
    std::map<QString, Text> out;
    add_texts(module, QString(), out);
    return out;
}
