/*
 * Finds which callable items of a design call which others, and turns that into a plan of labels,
 * inputs and uses with markers for the items. Names are matched as text, and syntax readings of
 * modules and classes settle names that several items share. run() alternates step(), which
 * returns the texts still to be read, with supply(), which files their readings, until nothing is
 * missing; result() then builds the outcome. The readings, labels and waiting items are members,
 * so a caller can also drive step() and supply() itself, in that order.
 */
#include "codegen/RelationAnalysis.h"

#include "codegen/ProjectPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// The kinds that get a label and whose code is searched for calls. Mixin, Enum, Nested Class and
// Descriptor are missing here though they are class kinds: they can be the class part of a
// method's key but have no label of their own.
const QStringList& callable_kinds() {
    static const QStringList kinds = {"Function", "Async Function", "Generator",    "Decorator",
                                      "Class",    "Abstract",       "Dataclass",    "Exception",
                                      "Method",   "Static Method",  "Class Method", "Magic Method"};
    return kinds;
}

const QStringList& class_kinds() {
    static const QStringList kinds = {"Class",     "Abstract", "Mixin",        "Dataclass",
                                      "Exception", "Enum",     "Nested Class", "Descriptor"};
    return kinds;
}

bool is_module_kind(const QString& kind) {
    return kind == "Module" || kind == "Test Module";
}

bool is_function_kind(const QString& kind) {
    return kind == "Function" || kind == "Async Function" || kind == "Generator" || kind == "Decorator";
}

void append_unique(QStringList& list, const QString& value) {
    if (!list.contains(value))
        list.append(value);
}

// Keeps what is left of a line once its comment is gone, when anything is left.
void keep_cleaned(QStringList& kept, const QString& text) {
    if (text.trimmed().isEmpty())
        return;
    const QString cleaned = RelationAnalysis::remove_inline_comment(text);
    if (!cleaned.trimmed().isEmpty())
        kept.append(cleaned);
}

// Static, so that a reference to it outlives the call that took it.
const SyntaxReading& empty_reading() {
    static const SyntaxReading reading;
    return reading;
}

} // namespace

// Reads nothing yet. `parent` and `children` of the items are indices into this same vector, so
// its order must not change afterwards. The reader may be empty; run() then reports that as the
// error.
RelationAnalysis::RelationAnalysis(std::vector<RelationItem> items, QString source_folder,
                                   SyntaxReader reader)
    : items_(std::move(items)), source_folder_(std::move(source_folder)), reader_(std::move(reader)) {}

// asked for every item and every ancestor: a hash lookup, not a list scan
bool RelationAnalysis::is_callable_kind(const QString& kind) {
    static const QSet<QString> kinds(callable_kinds().begin(), callable_kinds().end());
    return kinds.contains(kind);
}
bool RelationAnalysis::is_class_kind(const QString& kind) {
    static const QSet<QString> kinds(class_kinds().begin(), class_kinds().end());
    return kinds.contains(kind);
}

// 0 gives "A", 25 "Z", 26 "α", 49 "ω", 50 "AA", 51 "AB" and 76 "BA". A negative position gives
// "?", the mark also used for an unknown module.
QString RelationAnalysis::module_letter(int p) {
    static const QString greek = QString::fromUtf8("αβγδεζηθικλμνξοπρστυφχψω");
    if (p < 0)
        return "?";
    if (p < 26)
        return QString(QChar('A' + p));
    if (p < 50)
        return QString(greek.at(p - 26));
    const int n = p - 50;
    // past "ZZ" the first letter keeps counting through the code points; such scenes
    // are beyond any real design
    return QString(QChar('A' + n / 26)) + QChar('A' + n % 26);
}

// Cuts at the first "#" outside quotes: f("#a") # b keeps f("#a") and the space after it. Each
// call starts outside any string, so text of a string opened on an earlier line has to be removed
// beforehand.
QString RelationAnalysis::remove_inline_comment(const QString& line) {
    QChar quote;
    bool escaped = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // The character after a backslash is passed over unseen, so an escaped quote does not end
        // the string.
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\') {
            escaped = true;
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#') {
            return line.left(i);
        }
    }
    return line;
}

// Works by whole lines: triple-quoted text is dropped together with blank lines and comments, and
// what remains keeps its order but not its line numbers.
QString RelationAnalysis::remove_comments_and_docstrings(const QString& code) {
    if (code.isEmpty())
        return QString();
    static const QString triples[2] = {"'''", "\"\"\""};
    QStringList kept;
    bool inside = false;
    QString closing;
    for (QString line : code.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (inside) {
            const int at = line.indexOf(closing);
            if (at < 0)
                continue;
            inside = false;
            // Code after the closing quotes is kept; the 3 skips the quotes themselves.
            keep_cleaned(kept, line.mid(at + 3));
            continue;
        }
        bool handled = false;
        for (const QString& triple : triples) {
            const int at = line.indexOf(triple);
            if (at < 0)
                continue;
            handled = true;
            // a complete one-line triple-quoted string goes whole
            if (line.indexOf(triple, at + 3) < 0) {
                inside = true;
                closing = triple;
                // Code before the opening quotes survives: from x = f(""" the part x = f( is kept.
                keep_cleaned(kept, line.left(at));
            }
            break;
        }
        if (handled)
            continue;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        keep_cleaned(kept, line);
    }
    return kept.join('\n');
}

// The walk starts at the item itself and stops at the nearest class, so in module A a function
// gives "A:run", a method "A:Box:open" and the class itself "A:Box:Box". Items with the same title
// in the same place share a key. `guard` ends the walk if the parents form a loop.
QString RelationAnalysis::_item_key(int index) const {
    const RelationItem& item = items_[size_t(index)];
    QString key = module_letter_.value(item.module_id, "?") + ":";
    for (int i = index, guard = 0; i >= 0 && guard <= int(items_.size());
         i = items_[size_t(i)].parent, ++guard) {
        if (is_class_kind(items_[size_t(i)].item_type)) {
            key += items_[size_t(i)].title + ":";
            break;
        }
    }
    return key + item.title;
}

// Prefers the merged file on disk and falls back to code put together from the module and its
// direct children. An empty or unreadable file, or a refused title, counts as no file. The flag
// tells _class_code whether the text is a merged file it can search.
RelationAnalysis::ModuleCode RelationAnalysis::_module_code(int module) const {
    const RelationItem& m = items_[size_t(module)];
    if (!source_folder_.isEmpty() && QFileInfo(source_folder_).isDir()) {
        const QString path = ProjectPaths::module_file(source_folder_, m.package_path, m.title, nullptr);
        QFile file(path);
        if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll());
            if (!text.isEmpty())
                return {text, true};
        }
    }
    // Children without code get a one-line stub, so their names still appear in the text that is
    // read.
    QStringList parts{m.code};
    for (int c : m.children) {
        const RelationItem& child = items_[size_t(c)];
        if (is_class_kind(child.item_type))
            parts.append(child.code.isEmpty() ? QString("class %1: pass").arg(child.title) : child.code);
        else if (is_function_kind(child.item_type))
            parts.append(child.code.isEmpty() ? QString("def %1(): pass").arg(child.title) : child.code);
        else if (child.item_type == "Entry Point")
            parts.append(child.code.isEmpty() ? QString("# Entry Point") : child.code);
    }
    return {parts.join('\n'), false};
}

// Queues a text once: it is skipped when already read or already waiting. `missing_keys_` mirrors
// `missing_` for quick lookup, so the two must change together.
void RelationAnalysis::_ask(const QString& identifier, const QString& code) {
    QString key = identifier + '\n' + code;
    if (readings_.contains(key) || missing_keys_.contains(key))
        return;
    missing_keys_.insert(std::move(key));
    missing_.emplace_back(identifier, code);
}

// Readings are matched to texts by position. A text without one is filed with an empty reading,
// which keeps it from being asked for again and lets the loop in run() end even after a failure.
void RelationAnalysis::supply(const Texts& texts, const std::vector<SyntaxReading>& readings,
                              const QString& error) {
    // once the reader failed in this run it is not asked again: one failure, one message
    if (!error.isEmpty() && reader_error_.isEmpty())
        reader_error_ = error;
    for (size_t i = 0; i < texts.size(); ++i) {
        QString key = texts[i].first + '\n' + texts[i].second;
        missing_keys_.remove(key);
        readings_.insert(std::move(key), i < readings.size() ? readings[i] : SyntaxReading());
    }
    // Only what was supplied leaves the queue, so a caller may hand over part of the texts and get
    // the rest from the next step().
    std::erase_if(missing_,
                  [this](const auto& t) { return !missing_keys_.contains(t.first + '\n' + t.second); });
}

// For the key "A:Box:open", _label() stored the suffixes "Box:open" and "open", each pointing to
// the first key that ends so. The result is empty when no key does.
QString RelationAnalysis::_first_key_ending_with(const QString& name) const {
    return first_key_by_suffix_.value(name);
}

// Finds the keys meant by a call to a name that several keys end with. Imports are tried first,
// then the receiver is followed from class to class. When a class on the way has not been read
// yet, its text is queued and `incomplete` set; the caller must then drop what it collected and
// try the item again.
QStringList RelationAnalysis::_resolve_duplicate(const QString& line, const QString& called,
                                                 const QString& module_id, bool* incomplete) {
    QStringList keys;
    const auto code_it = module_code_.constFind(module_id);
    if (code_it == module_code_.constEnd() || code_it->text.isEmpty())
        return keys;
    const ModuleCode& module = *code_it;
    // module readings were made in the batch; looking them up by identifier spares
    // hashing the whole module text for every line
    const auto module_reading = module_reading_.constFind(module_id);
    const SyntaxReading& reading =
        module_reading == module_reading_.constEnd() ? empty_reading() : *module_reading;
    const QString letter = module_letter_.value(module_id, "?");

    // from-imports of the caller's module decide first, whatever the receiver
    for (const auto& [name, from] : reading.imports) {
        // With "from shapes import Box" and shapes labelled A, a call to Box( looks for
        // "A:Box:Box". An unknown module gives "?", which matches no label.
        const QString from_letter = letter_of_module_title_.value(from, "?");
        const QString key = from_letter + ":" + name + ":" + called;
        if (labels_.contains(key))
            append_unique(keys, key);
    }
    // A call without a dot has no receiver to follow, so the imports were its only clue.
    if (!keys.isEmpty() || !line.contains('.'))
        return keys;

    // self.box.open(3) becomes self, box, open; the called name is then taken off the end, leaving
    // the receiver.
    QStringList chain = line.left(line.indexOf('(')).trimmed().split('.');
    for (QString& part : chain)
        part = part.trimmed();
    if (!chain.isEmpty() && chain.last() == called)
        chain.removeLast();
    if (chain.isEmpty())
        return keys;

    // These point into the stored readings and move to the next class as the chain is followed.
    // They stay valid because nothing in this method inserts into `readings_` or
    // `module_reading_`.
    const QHash<QString, QString>* plain = &reading.assign_plain;
    const QHash<QString, QString>* on_self = &reading.assign_self;
    // Take self.shelf.box.open() in module B: "shelf" is found as Shelf in the module's reading,
    // then "box" as Box in the reading of Shelf's code, and the key is "B:Box:open". A part with
    // no known class ends the search without a key.
    for (int i = 0; i < chain.size(); ++i) {
        const QString& part = chain[i];
        if (part == "self")
            continue;
        // Attributes set on self win over plain variables of the same name.
        QString cls = on_self->value(part);
        if (cls.isEmpty())
            cls = plain->value(part);
        if (cls.isEmpty())
            return keys;
        if (i == chain.size() - 1) {
            const QString key = letter + ":" + cls + ":" + called;
            if (labels_.contains(key))
                keys.append(key);
            return keys;
        }
        const QString class_code = _class_code(module_id, module, cls);
        if (class_code.isEmpty())
            return keys;
        const QString identifier = module_id + "_" + cls;
        const auto class_reading_it = readings_.constFind(identifier + '\n' + class_code);
        if (class_reading_it == readings_.constEnd()) {
            // The text is read between steps; meanwhile this call stays unresolved.
            _ask(identifier, class_code);
            *incomplete = true;
            return keys;
        }
        const SyntaxReading& class_reading = *class_reading_it;
        plain = &class_reading.assign_plain;
        on_self = &class_reading.assign_self;
    }
    return keys;
}

// The result is cached per module and class, an empty one included, so the search runs once for
// each pair. The text must stay the same between calls, since it is part of the key under which
// the class's reading is filed.
QString RelationAnalysis::_class_code(const QString& module_id, const ModuleCode& module,
                                      const QString& cls) {
    const QString cache_key = module_id + '\n' + cls;
    if (auto it = class_code_.constFind(cache_key); it != class_code_.constEnd())
        return *it;
    QString code;
    if (module.merged) {
        // Takes the text from the class name up to the next line that starts with "class " or to
        // the end of the file. An indented nested class does not stop it, because the lookahead
        // wants "class " directly after a line break.
        const QRegularExpression re("class " + cls + R"(.*?(?=\nclass |\n\z|$))",
                                    QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = re.match(module.text);
        if (match.hasMatch())
            code = match.captured(0);
    }
    // Without a merged file, or when the class is not in it, the code of the first class item with
    // that title stands in, from whichever module.
    if (code.isEmpty())
        code = class_item_code_.value(cls);
    class_code_.insert(cache_key, code);
    return code;
}

// Ends because supply() files a reading for each text it is given, empty if need be, so no text
// comes back twice. Without a reader the first round records the error and step() then fills in
// the rest itself.
RelationResult RelationAnalysis::run(int selected) {
    for (Texts texts = step(); !texts.empty(); texts = step()) {
        QString error = reader_ ? QString() : QStringLiteral("no syntax reader");
        const std::vector<SyntaxReading> got =
            reader_ ? reader_(texts, &error) : std::vector<SyntaxReading>();
        supply(texts, got, error);
    }
    return result(selected);
}

// Returns the texts that must be read before the analysis can go on, or nothing when it is
// finished or _stopped() is true. Labelling happens on the first call only.
RelationAnalysis::Texts RelationAnalysis::step() {
    if (!labelled_) {
        _label();
        labelled_ = true;
    }
    // After a reader error supply() gets a copy of `missing_`, as it erases from that list while
    // it still uses the texts it was passed.
    while (!_stopped()) {
        // after a failure the rest is read as nothing
        if (!reader_error_.isEmpty() && !missing_.empty())
            supply(Texts(missing_), {}, QString());
        // Leaving here while anything is missing guarantees that the module readings are complete
        // before _find_uses() runs.
        if (!missing_.empty())
            return missing_;
        if (!modules_read_) {
            // Files the readings again under the module identifier alone, the form in which
            // _resolve_duplicate looks them up.
            for (const auto& [id, text] : module_batch_)
                module_reading_.insert(id, readings_.value(id + '\n' + text));
            modules_read_ = true;
        }
        if (waiting_.empty())
            break;
        // A full pass leaves `waiting_` empty or has queued class texts for the items that remain,
        // so the loop always moves on.
        _find_uses();
    }
    return {};
}

// Builds the lookup tables the later steps rely on. The order matters: letters come before keys,
// as _item_key() reads them, and keys before labels and the suffix index.
void RelationAnalysis::_label() {
    const int n = int(items_.size());
    // labels
    std::vector<int> modules;
    for (int i = 0; i < n; ++i)
        if (is_module_kind(items_[size_t(i)].item_type))
            modules.push_back(i);
    for (int p = 0; p < int(modules.size()); ++p) {
        const QString& id = items_[size_t(modules[size_t(p)])].item_id;
        // The first module with an identifier keeps it, but the position still counts: identifiers
        // x, x, y give x the letter A and y the letter C.
        if (!module_letter_.contains(id)) {
            module_letter_.insert(id, module_letter(p));
            module_index_.insert(id, modules[size_t(p)]);
        }
        // Package "a/b" with title "tool" is known as "tool" and as "a.b.tool". Without a package
        // the second name would be ".tool", which the test for a leading dot leaves out. If two
        // modules share a name, the first keeps it.
        const RelationItem& module = items_[size_t(modules[size_t(p)])];
        // a module of a package is imported by its dotted name too
        for (const QString& name : {module.title, QString(module.package_path).replace('/', '.') + '.' + module.title})
            if (!name.startsWith('.') && !letter_of_module_title_.contains(name))
                letter_of_module_title_.insert(name, module_letter_.value(id));
    }
    item_keys_.reserve(n);
    for (int i = 0; i < n; ++i)
        item_keys_.append(_item_key(i));

    // Grouped in item order, which is the order in which the labels of a module are numbered.
    QHash<QString, std::vector<int>> callables_of;
    for (int i = 0; i < n; ++i) {
        const RelationItem& item = items_[size_t(i)];
        if (is_callable_kind(item.item_type))
            callables_of[item.module_id].push_back(i);
        if ((item.item_type == "Class" || item.item_type == "Abstract" || item.item_type == "Dataclass") &&
            !class_item_code_.contains(item.title))
            class_item_code_.insert(item.title, item.code);
    }
    for (int m : modules) {
        const RelationItem& module = items_[size_t(m)];
        if (module_index_.value(module.item_id) != m)
            continue; // a second module with the same identifier adds nothing
        const QString letter = module_letter_.value(module.item_id);
        int counter = 0;
        for (int c : callables_of.value(module.item_id)) {
            // Items sharing a key also share one label, the last one given. With run, run, stop in
            // module A, "A:run" first gets A0, then A1, and stop gets A2; A0 is taken out of
            // `key_of_label_` so that no label leads to a key that has dropped it.
            const QString& key = item_keys_[c];
            const QString label = letter + QString::number(counter++);
            if (auto old = labels_.constFind(key); old != labels_.constEnd())
                key_of_label_.remove(*old);
            else
                key_order_.append(key);
            labels_.insert(key, label);
            key_of_label_.insert(label, key);
        }
    }
    // Counts distinct keys by their last part, so a title repeated under one key is not a
    // duplicate, while "A:run" and "B:run" make "run" one.
    QHash<QString, int> title_count;
    for (const QString& key : std::as_const(key_order_)) {
        ++title_count[key.section(':', -1)];
    }
    // "the first key in key order that ends with :name", looked up in constant time
    for (const QString& key : std::as_const(key_order_))
        for (int at = key.indexOf(':'); at >= 0; at = key.indexOf(':', at + 1))
            if (!first_key_by_suffix_.contains(key.mid(at + 1)))
                first_key_by_suffix_.insert(key.mid(at + 1), key);
    for (auto it = title_count.constBegin(); it != title_count.constEnd(); ++it)
        if (it.value() > 1)
            duplicate_names_.insert(it.key());

    // module code, read in one batch
    for (int m : modules) {
        const QString& id = items_[size_t(m)].item_id;
        if (module_code_.contains(id))
            continue;
        // Kept for the whole run: the text is part of the key its reading is stored under, so
        // reading the file again later could miss the reading.
        module_code_.insert(id, _module_code(m));
        module_batch_.emplace_back(id, module_code_.value(id).text);
        _ask(id, module_code_.value(id).text);
    }

    // One slot per item, by item index; items that are not callable keep an empty list.
    used_.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        if (is_callable_kind(items_[size_t(i)].item_type))
            waiting_.push_back(i);
}

// Makes one pass over the waiting items and looks for calls line by line. Only the text before the
// first "(" of a line is considered, so a(b()) counts as a call to a. Items that need a class
// reading go back on the list.
void RelationAnalysis::_find_uses() {
    std::vector<int> still_waiting;
    for (size_t w = 0; w < waiting_.size(); ++w) {
        // Asks about stopping once per 512 items to keep the check cheap. Returning here leaves
        // `waiting_` whole, so no item is lost.
        if (w % 512 == 0 && _stopped())
            return;
        const int i = waiting_[w];
        const RelationItem& item = items_[size_t(i)];
        const QString cleaned = remove_comments_and_docstrings(item.code);
        if (cleaned.isEmpty())
            continue;
        QStringList used;
        bool incomplete = false;
        for (const QString& raw : cleaned.split('\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith('#') || !line.contains('(') || !line.contains(')'))
                continue;
            const QString before = line.left(line.indexOf('(')).trimmed();
            if (before.isEmpty())
                continue;
            // self.box.open(1) gives "open"; a name without a dot is taken as it stands.
            const QString called = before.section('.', -1).trimmed();
            // A name that only one key ends with needs no receiver. A name no item has, such as
            // print, finds an empty key and is passed over.
            if (!duplicate_names_.contains(called)) {
                const QString key = _first_key_ending_with(called);
                if (!key.isEmpty())
                    append_unique(used, labels_.value(key));
            } else {
                for (const QString& key : _resolve_duplicate(line, called, item.module_id, &incomplete))
                    append_unique(used, labels_.value(key));
            }
        }
        // its readings come in the next step; the item is read again then, whole
        if (incomplete)
            still_waiting.push_back(i);
        else
            used_[size_t(i)] = std::move(used);
    }
    // Replaced only after the full pass, since the loop reads the old list until then.
    waiting_ = std::move(still_waiting);
}

// Builds the outcome from the stored state without changing it, so it can be called again for
// another selection. step() must have run before, as items are looked up by index in `item_keys_`.
// When `selected` is out of range or not a callable item, the plan covers the whole design.
RelationResult RelationAnalysis::result(int selected) const {
    RelationResult result;
    const int n = int(items_.size());
    result.item_keys = item_keys_;

    // uses, in item order
    QHash<QString, QStringList> usage;
    QStringList usage_order;
    QHash<QString, QStringList> reverse;
    QSet<QString> reverse_pairs; // used key + '\n' + caller label: a popular item has thousands of callers
    for (int i = 0; i < n && i < int(used_.size()); ++i) {
        const QStringList& used = used_[size_t(i)];
        if (used.isEmpty())
            continue;
        const QString& caller = item_keys_[i];
        if (!usage.contains(caller))
            usage_order.append(caller);
        // When several items share a key, the last one with uses replaces the earlier ones, while
        // `usage_order` keeps the place of the first.
        usage.insert(caller, used);
        const QString caller_label = labels_.value(caller);
        // A caller whose module is unknown has no label, so it cannot be listed as an input of
        // anything.
        if (caller_label.isEmpty())
            continue;
        for (const QString& label : used) {
            const QString used_key = key_of_label_.value(label);
            const QString pair = used_key + '\n' + caller_label;
            if (!reverse_pairs.contains(pair)) {
                reverse_pairs.insert(pair);
                // If A1 calls the item "B:run", the list of "B:run" gains A1. These lists become
                // the inputs of the plan entries.
                reverse[used_key].append(caller_label);
            }
        }
    }

    // plan
    QHash<QString, int> entry_of;
    // Finds the entry of a key or appends one; `output` counts only for a new entry. The reference
    // is good only until the next entry is added, since the vector may then move.
    auto entry = [&](const QString& key, const QString& output) -> RelationPlanEntry& {
        auto it = entry_of.constFind(key);
        if (it != entry_of.constEnd())
            return result.plan[size_t(*it)];
        entry_of.insert(key, int(result.plan.size()));
        result.plan.push_back({key, output, {}, {}});
        return result.plan.back();
    };
    const bool selection =
        selected >= 0 && selected < n && is_callable_kind(items_[size_t(selected)].item_type);
    if (selection) {
        const QString& key = result.item_keys[selected];
        const QString own = labels_.value(key);
        if (!own.isEmpty()) {
            // The selected item shows its callers as inputs and its own uses. The callers get no
            // entries of their own.
            RelationPlanEntry& mine = entry(key, own);
            mine.inputs = reverse.value(key);
            mine.used = usage.value(key);
            const QStringList used = mine.used; // `mine` may move as entries are added
            // Each used item is listed with the selected item as its input, leaving out its other
            // callers. An item that calls itself meets its own entry here, and append_unique keeps
            // its label from appearing twice.
            for (const QString& label : used)
                append_unique(entry(key_of_label_.value(label), label).inputs, own);
            result.status = "Showing bidirectional datums for: " + key;
        }
    } else {
        // Used items come first, in the order in which the callers mention them, each with its
        // full inputs and uses.
        for (const QString& caller : std::as_const(usage_order))
            for (const QString& label : usage.value(caller)) {
                const QString key = key_of_label_.value(label);
                if (entry_of.contains(key))
                    continue;
                RelationPlanEntry& e = entry(key, label);
                e.inputs = reverse.value(key);
                e.used = usage.value(key);
            }
        // What remains are callers that nothing else uses, so their entries have uses but no
        // inputs.
        for (const QString& caller : std::as_const(usage_order)) {
            const QString own = labels_.value(caller);
            if (own.isEmpty() || entry_of.contains(caller))
                continue;
            entry(caller, own).used = usage.value(caller);
        }
    }

    // markers on the first item of each key
    QHash<QString, int> first_item_of_key;
    // Several items can share a key, but a marker needs one item to sit on, so the first is taken.
    for (int i = 0; i < n; ++i)
        if (!first_item_of_key.contains(result.item_keys[i]))
            first_item_of_key.insert(result.item_keys[i], i);
    // If A1 calls B0, the item of B0 gets an output marker "B0" and the item of A1 an input marker
    // that also reads "B0": both ends carry the label of the item used.
    for (const RelationPlanEntry& e : result.plan) {
        if (auto it = first_item_of_key.constFind(e.key); it != first_item_of_key.constEnd())
            result.markers.push_back({*it, "output", e.output});
        for (const QString& input : e.inputs)
            if (auto it = first_item_of_key.constFind(key_of_label_.value(input));
                it != first_item_of_key.constEnd())
                result.markers.push_back({*it, "input", e.output});
    }

    result.labels = labels_;
    result.usage = usage;
    result.reader_error = reader_error_;
    return result;
}
