/*
 * Turns the bytes of a project file into a ProjectData, and a document back into text. read()
 * checks the path, loads the file into a padded buffer and hands it to parse_padded(), which
 * parse() also uses for bytes already in memory. simdjson builds a tree first; items and
 * connections become records from it, and the other top-level members become JSON in the shell.
 * The tree points into the parser, so the records must be finished before the parser is given
 * away.
 */
#include "app/ProjectFile.h"

#include "core/AtomicFile.h"
#include "core/FreedAside.h"
#include "core/ParallelRanges.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <simdjson.h>

#include <atomic>
#include <cstring>

using nlohmann::ordered_json;
namespace dom = simdjson::dom;

namespace ProjectFile {

ordered_json empty_document() {
    ordered_json d = ordered_json::object();
    d["items"] = ordered_json::array();
    d["connections_list"] = ordered_json::array();
    return d;
}

namespace {

// Recurses once per nesting level; the depth given to the parser in parse_padded() bounds this.
// Signed, unsigned and floating numbers stay apart, so a large integer doesn't lose digits by
// passing through a double. When an object repeats a key, the last value wins and keeps the place
// of the first.
ordered_json to_json(dom::element e) {
    switch (e.type()) {
    case dom::element_type::ARRAY: {
        ordered_json a = ordered_json::array();
        for (dom::element v : dom::array(e))
            a.push_back(to_json(v));
        return a;
    }
    case dom::element_type::OBJECT: {
        ordered_json o = ordered_json::object();
        for (dom::key_value_pair kv : dom::object(e))
            o[std::string(kv.key)] = to_json(kv.value);
        return o;
    }
    case dom::element_type::INT64:
        return int64_t(e);
    case dom::element_type::UINT64:
        return uint64_t(e);
    case dom::element_type::DOUBLE:
        return double(e);
    case dom::element_type::STRING:
        return std::string(std::string_view(e));
    case dom::element_type::BOOL:
        return bool(e);
    case dom::element_type::NULL_VALUE:
        break;
    }
    return nullptr;
}

// Arrays and objects yield only their type here, without their content; item_record() attaches the
// content for the one key that needs it.
FieldValue field_value(dom::element e) {
    FieldValue f;
    using T = FieldValue::Type;
    switch (e.type()) {
    case dom::element_type::ARRAY:
        f.type = T::Array;
        break;
    case dom::element_type::OBJECT:
        f.type = T::Object;
        break;
    case dom::element_type::INT64:
        f.type = T::Int;
        f.integer = int64_t(e);
        break;
    case dom::element_type::UINT64:
        f.type = T::Int;
        // simdjson reports this type only for numbers above the signed range, so
        // 9223372036854775808 becomes 9223372036854775807 here instead of wrapping to a negative
        // value.
        f.integer = (long long)std::min<uint64_t>(uint64_t(e), uint64_t(LLONG_MAX));
        break;
    case dom::element_type::DOUBLE:
        f.type = T::Double;
        f.real = double(e);
        break;
    case dom::element_type::STRING:
        f.type = T::String;
        f.text = std::string_view(e);
        break;
    case dom::element_type::BOOL:
        f.type = T::Bool;
        f.boolean = bool(e);
        break;
    case dom::element_type::NULL_VALUE:
        break;
    }
    return f;
}

// Runs on several threads at once: it only reads the shared tree and fills a record of its own. An
// element that is not an object still yields a record, marked by is_object, so the positions in
// the list stay the same.
ItemRecord item_record(dom::element e) {
    ItemRecord r;
    if (e.type() != dom::element_type::OBJECT) {
        r.is_object = false;
        return r;
    }
    std::optional<dom::element> kind;
    for (dom::key_value_pair kv : dom::object(e)) {
        const ItemRecord::Key key = ItemRecord::key_of(kv.key);
        if (key == ItemRecord::KEY_COUNT)
            continue;
        FieldValue v = field_value(kv.value);
        // v.array points at this local, which lives only until the end of the pass, so the pointer
        // is good just for the r.set() call below.
        ordered_json todo;
        if (key == ItemRecord::TodoList && v.type == FieldValue::Type::Array) {
            todo = to_json(kv.value);
            v.array = &todo;
        }
        if (key == ItemRecord::ItemType)
            kind = kv.value;
        r.set(key, v);
    }
    // With no type text, the raw JSON of the member is kept instead: an empty string gives two
    // quote characters, a missing member gives null.
    if (r.item_type.isEmpty())
        r.item_type_json = kind ? QString::fromStdString(simdjson::minify(*kind)) : QStringLiteral("null");
    return r;
}

ConnectionRecord connection_record(dom::element e) {
    ConnectionRecord r;
    if (e.type() != dom::element_type::OBJECT) {
        r.is_object = false;
        return r;
    }
    for (dom::key_value_pair kv : dom::object(e))
        r.set(kv.key, field_value(kv.value));
    return r;
}

// Never returns Missing: that is the default in ProjectData, and it stays when the key does not
// occur in the file.
ProjectData::List list_kind(dom::element e) {
    switch (e.type()) {
    case dom::element_type::ARRAY:
        return ProjectData::List::Array;
    case dom::element_type::NULL_VALUE:
        return ProjectData::List::Null;
    default:
        return ProjectData::List::Other;
    }
}

// Above this, a file is read side by side and its buffers are freed on a thread of their
// own: freeing them takes a while that nobody waits for.
constexpr qint64 LARGE_FILE = 4 * 1024 * 1024;

// Reads bytes [0, size) of the file at `path` into `into` in a few pieces side by side,
// each through a handle of its own; false when any piece came short.
bool read_side_by_side(const QString& path, char* into, qint64 size) {
    constexpr qint64 piece = 1024 * 1024;
    // Rounds up: 5 MiB and one byte make 6 pieces, and the std::min below cuts the last one to
    // that single byte.
    const size_t pieces = size_t((size + piece - 1) / piece);
    // Atomic because several ranges may clear it at the same time; nothing sets it back to true.
    std::atomic<bool> whole{true};
    ParallelRanges::run(pieces, 2, [&](size_t from, size_t to) {
        QFile file(path);
        const qint64 begin = qint64(from) * piece;
        const qint64 end = std::min(size, qint64(to) * piece);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(begin) || file.read(into + begin, end - begin) != end - begin)
            whole = false;
    });
    return whole;
}

// `padded` states that the buffer has simdjson's padding after `size` bytes; when false, the
// parser copies the input into a padded buffer of its own. A ReadResult starts as Invalid, so the
// early returns need to set only the error.
ReadResult parse_padded(const char* bytes, size_t size, bool padded) {
    ReadResult r;
    if (size == 0) {
        r.status = ReadResult::Status::Empty;
        r.data = ProjectData::from_json(empty_document());
        return r;
    }
    // JSON text never holds a raw NUL; a parser could take it for the end of the input
    // and accept whatever valid text came before it
    if (std::memchr(bytes, '\0', size)) {
        r.error = "the file holds NUL bytes";
        return r;
    }
    dom::parser parser;
    // deeper nesting is refused by the parser itself, before anything is built from it
    if (parser.allocate(size, MAX_DEPTH + 1) != simdjson::SUCCESS) {
        r.error = "the file is too large to read";
        return r;
    }
    dom::element root;
    if (const auto error = parser.parse(bytes, size, !padded).get(root)) {
        r.error = error == simdjson::DEPTH_ERROR ? QString("nesting too deep")
                                                 : QString(simdjson::error_message(error));
        return r;
    }
    if (root.type() != dom::element_type::OBJECT) {
        r.error = "the file does not hold a JSON object";
        return r;
    }
    ProjectData& data = r.data;
    for (dom::key_value_pair kv : dom::object(root)) {
        if (kv.key == "items") {
            data.items_list = list_kind(kv.value);
            // If the key occurs twice, the later list replaces the earlier one instead of adding
            // to it.
            data.items.clear();
            if (data.items_list == ProjectData::List::Array) {
                // the records are made side by side: most of a large file's read
                std::vector<dom::element> elements;
                for (dom::element e : dom::array(kv.value))
                    elements.push_back(e);
                // The vector gets its full size first, so each range writes only its own slots and
                // nothing is reallocated while the threads run.
                data.items.resize(elements.size());
                ParallelRanges::run(elements.size(), 2048, [&](size_t from, size_t to) {
                    for (size_t i = from; i < to; ++i)
                        data.items[i] = item_record(elements[i]);
                });
            }
            // The empty array only marks the key's place in the order; items_list remembers
            // whether the file held an array, a null or something else.
            data.shell["items"] = ordered_json::array();
        } else if (kv.key == "connections_list") {
            data.connections_list = list_kind(kv.value);
            data.connections.clear();
            if (data.connections_list == ProjectData::List::Array)
                for (dom::element e : dom::array(kv.value))
                    data.connections.push_back(connection_record(e));
            data.shell["connections_list"] = ordered_json::array();
        } else {
            data.shell[std::string(kv.key)] = to_json(kv.value);
        }
    }
    r.status = ReadResult::Status::Ok;
    // Only here is the parser no longer needed: the elements used above point into its memory.
    if (size > size_t(LARGE_FILE))
        free_aside(std::move(parser));
    return r;
}

} // namespace

// A QByteArray does not promise the padding the parser reads into, hence false.
ReadResult parse(const QByteArray& bytes) {
    return parse_padded(bytes.constData(), size_t(bytes.size()), false);
}

namespace {
// written by whichever thread reads (the open may read on a worker)
std::atomic<qint64> last_read{0};
} // namespace

qint64 last_read_ms() {
    return last_read;
}

ReadResult read(const QString& path) {
    QElapsedTimer timer;
    timer.start();
    // The destructor stores the time on every way out of this function, failed reads included.
    struct Timed {
        QElapsedTimer& timer;
        ~Timed() { last_read = timer.elapsed(); }
    } timed{timer};
    if (!QFileInfo::exists(path)) {
        ReadResult r;
        r.status = ReadResult::Status::Missing;
        return r;
    }
    // a FIFO would block the open, a device never end
    if (!QFileInfo(path).isFile()) {
        ReadResult r;
        r.unreadable = true;
        r.error = QStringLiteral("it is not a regular file");
        return r;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult r;
        r.unreadable = true;
        r.error = file.errorString();
        return r;
    }
    // read into a buffer with the parser's padding, so it is parsed where it lies
    const qint64 size = file.size();
    simdjson::padded_string buffer(size_t(std::max<qint64>(size, 0)));
    const bool large = size > LARGE_FILE;
    // Both ways of reading end in one test: a piece that came short gives -1, which differs from
    // any size. An empty file gives 0, passes the test and is reported as Empty by parse_padded().
    const qint64 got = large ? (read_side_by_side(path, buffer.data(), size) ? size : -1)
                       : size > 0 ? file.read(buffer.data(), size)
                                  : 0;
    if (got != size) {
        ReadResult r;
        r.error = large ? QStringLiteral("the file could not be read whole") : file.errorString();
        return r;
    }
    ReadResult r = parse_padded(buffer.data(), size_t(got), true);
    // The buffer was parsed in place, so it must outlive the parse and can be given away only now.
    if (large)
        free_aside(std::move(buffer));
    return r;
}

QByteArray text(const ordered_json& document) {
    // `true` escapes the non-ASCII characters, and the replace handler writes U+FFFD for invalid
    // UTF-8, where the default handler would throw.
    const std::string s = document.dump(4, ' ', true, ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(s);
}

QString write(const QString& path, const ordered_json& document) {
    return AtomicFile::write(path, text(document));
}

} // namespace ProjectFile
