/*
 * Stores and finds recovery files, each a JSON document that carries a format number, the
 * project's identity, a time, the design and the editor texts. The file name is derived from the
 * project's path, so writing, reading and removing agree on it without an index. A writer beside
 * the lock's holder first calls claim_slot and passes that slot to write. Reading looks at the
 * project's own file and at the slots whose lock can be taken, and returns the newest one that
 * passes the checks. Paths go through the AtomicFile ownership checks before they are read,
 * replaced or moved.
 */
#include "app/RecoveryStore.h"

#include "core/AtomicFile.h"
#include "core/JsonNesting.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

using nlohmann::ordered_json;

namespace {
// Written into each file and compared on reading; a file with another number is passed over, so
// raise it when the layout changes.
constexpr int FORMAT = 1;

// Gives an empty string for a missing key and for a value that is not a string, so a damaged file
// does not throw here.
QString text_of(const ordered_json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// One name per project however it was reached (a relative path, a link to its folder).
QString identity(const QString& project_file) {
    // canonicalFilePath() is empty for a file that does not exist, such as a project not yet
    // written; the absolute path then stands in.
    const QFileInfo info(project_file);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}
} // namespace

RecoveryStore::RecoveryStore(const QString& folder) : folder_(folder.isEmpty() ? default_folder() : folder) {}

QString RecoveryStore::default_folder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("recovery");
}

// The base name is for people and the hash tells apart projects of the same name in different
// folders. It is cut to 16 hex digits, which is 64 bits. With slot "p42", shop.json becomes
// shop-<hash>.p42.recovery.json; without a slot it is shop-<hash>.recovery.json. read() builds its
// search pattern from this shape, so change both together.
QString RecoveryStore::file_for(const QString& project_file, const QString& slot) const {
    const QString id = identity(project_file);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString stem = QFileInfo(id).completeBaseName() + QLatin1Char('-') + hash;
    return QDir(folder_).filePath(stem + (slot.isEmpty() ? QString() : QLatin1Char('.') + slot) +
                                  QStringLiteral(".recovery.json"));
}

std::unique_ptr<QLockFile> RecoveryStore::claim_slot(const QString& project_file, QString* slot) const {
    if (!AtomicFile::own_folder_problem(folder_).isEmpty() || !QDir().mkpath(folder_))
        return nullptr;
    // Owner only, since the files hold whole designs and unsaved code.
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The process id keeps instances running at the same time in separate slots.
    const QString name = QStringLiteral("p%1").arg(QCoreApplication::applicationPid());
    const QString lock_path = file_for(project_file, name) + QStringLiteral(".lock");
    if (!AtomicFile::own_file_problem(lock_path).isEmpty())
        return nullptr;
    auto lock = std::make_unique<QLockFile>(lock_path);
    // With 0 the lock never goes stale by age, so a long session keeps its slot. QLockFile can
    // still take over a lock whose process has died.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return nullptr;
    *slot = name;
    return lock;
}

QString RecoveryStore::write(const QString& project_file, const ordered_json& document,
                             const QList<EditorText>& editors, const QString& slot) const {
    QString problem = AtomicFile::own_folder_problem(folder_);
    if (!problem.isEmpty())
        return problem;
    if (!QDir().mkpath(folder_))
        return QStringLiteral("the folder %1 could not be created").arg(folder_);
    QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ordered_json data = ordered_json::object();
    data["format"] = FORMAT;
    // Stored in full because the file name holds only a shortened hash; _read_file compares it
    // with the project asked for.
    data["project_file"] = identity(project_file).toStdString();
    // Milliseconds are kept because read() picks the newest file by this time.
    data["written_at"] = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString();
    data["document"] = document;
    ordered_json texts = ordered_json::array();
    for (const EditorText& e : editors)
        texts.push_back({{"item_id", e.item_id.toStdString()},
                         {"title", e.title.toStdString()},
                         {"text", e.text.toStdString()}});
    data["editors"] = std::move(texts);
    // The replace handler turns invalid UTF-8 into a replacement character where dump() would
    // otherwise throw, so one bad string cannot cost the whole recovery.
    return AtomicFile::write_own(
        file_for(project_file, slot),
        QByteArray::fromStdString(data.dump(-1, ' ', true, ordered_json::error_handler_t::replace)));
}

std::optional<RecoveryStore::Recovery> RecoveryStore::_read_file(const QString& path,
                                                                 const QString& project_file) const {
    if (!AtomicFile::own_folder_problem(folder_).isEmpty() || !AtomicFile::own_file_problem(path).isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Tested on the raw bytes, before the parser builds a tree from deeply nested input.
    if (JsonNesting::too_deep(bytes))
        return std::nullopt;
    // With exceptions off, broken JSON yields a discarded value, which fails the is_object() test
    // below. That test must come first, as value() throws on anything but an object.
    const ordered_json data = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!data.is_object() || data.value("format", 0) != FORMAT ||
        text_of(data, "project_file") != identity(project_file))
        return std::nullopt;
    const auto document = data.find("document");
    if (document == data.end() || !document->is_object())
        return std::nullopt;
    Recovery r;
    r.document = *document;
    r.project_file = text_of(data, "project_file");
    r.file = path;
    r.written_at = QDateTime::fromString(text_of(data, "written_at"), Qt::ISODateWithMs);
    // Editor texts are optional: a missing list still gives a usable recovery, and entries without
    // an item id are skipped.
    if (const auto editors = data.find("editors"); editors != data.end() && editors->is_array())
        for (const ordered_json& e : *editors)
            if (e.is_object() && !text_of(e, "item_id").isEmpty())
                r.editors.append({text_of(e, "item_id"), text_of(e, "title"), text_of(e, "text")});
    return r;
}

std::optional<RecoveryStore::Recovery> RecoveryStore::read(const QString& project_file) const {
    std::optional<Recovery> newest = _read_file(file_for(project_file), project_file);
    // Turns shop-<hash>.recovery.json into the pattern shop-<hash>.*.recovery.json. It matches
    // slot files but not the project's own file, which was read above.
    const QFileInfo own(file_for(project_file));
    const QString pattern = own.completeBaseName().chopped(QStringLiteral(".recovery").size()) +
                            QStringLiteral(".*.recovery.json");
    for (const QString& name : QDir(folder_).entryList({pattern}, QDir::Files | QDir::Hidden)) {
        const QString path = QDir(folder_).filePath(name);
        // a slot whose writer still runs is that instance's own
        QLockFile writer(path + QStringLiteral(".lock"));
        writer.setStaleLockTime(0);
        // The lock is only a probe: if it can be taken, no running writer holds the slot, and it
        // is released at once.
        if (!AtomicFile::own_file_problem(writer.fileName()).isEmpty() || !writer.tryLock(0))
            continue;
        writer.unlock();
        std::optional<Recovery> r = _read_file(path, project_file);
        // Strictly newer wins, so on equal times the project's own file is kept.
        if (r && (!newest || r->written_at > newest->written_at))
            newest = std::move(r);
    }
    return newest;
}

void RecoveryStore::remove(const QString& project_file, const QString& slot) const {
    const QString path = file_for(project_file, slot);
    if (AtomicFile::own_file_problem(path).isEmpty())
        QFile::remove(path);
}

void RecoveryStore::discard(const Recovery& recovery) const {
    const QString& path = recovery.file;
    // The added ending keeps the file out of the pattern read() searches with, so a discarded
    // recovery is not offered again.
    const QString aside = path + QStringLiteral(".discarded");
    if (path.isEmpty() || !AtomicFile::own_file_problem(path).isEmpty() ||
        !AtomicFile::own_file_problem(aside).isEmpty())
        return;
    // QFile::rename does not overwrite, so the earlier discarded copy has to go first.
    QFile::remove(aside);
    QFile::rename(path, aside);
}

void RecoveryStore::set_aside(const QString& project_file) const {
    const QString path = file_for(project_file);
    if (!QFileInfo::exists(path) || !AtomicFile::own_file_problem(path).isEmpty())
        return;
    // The name fits the slot pattern of read(), and no process holds a lock for it, so the next
    // read counts it as left behind. The milliseconds keep successive names apart.
    const QString slot =
        QStringLiteral("left-") + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmsszzz");
    QFile::rename(path, file_for(project_file, slot));
}
