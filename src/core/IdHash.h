#pragma once

#include <QHash>
#include <QString>

#include <optional>

// A hash keyed by item identifier. Identifiers are six lower-case hex digits; such a key
// is kept as the number it spells, so a table of 20,000 items hashes and compares
// integers instead of reading every string it passes. Any other text is kept as text.
template <typename V> class IdHash {
public:
    static std::optional<quint32> number(const QString& id) {
        if (id.size() != 6)
            return std::nullopt;
        quint32 n = 0;
        for (QChar c : id) {
            const char16_t u = c.unicode();
            if (u >= u'0' && u <= u'9')
                n = n << 4 | quint32(u - u'0');
            else if (u >= u'a' && u <= u'f')
                n = n << 4 | quint32(u - u'a' + 10);
            else
                return std::nullopt;
        }
        return n;
    }

    V* find(const QString& id) {
        if (const auto n = number(id)) {
            auto it = numbers_.find(*n);
            return it == numbers_.end() ? nullptr : &it.value();
        }
        auto it = others_.find(id);
        return it == others_.end() ? nullptr : &it.value();
    }
    const V* find(const QString& id) const { return const_cast<IdHash*>(this)->find(id); }
    bool contains(const QString& id) const { return find(id) != nullptr; }
    V value(const QString& id, const V& fallback = V()) const {
        const V* v = find(id);
        return v ? *v : fallback;
    }
    V& operator[](const QString& id) {
        if (const auto n = number(id))
            return numbers_[*n];
        return others_[id];
    }
    void insert(const QString& id, V value) { (*this)[id] = std::move(value); }
    bool remove(const QString& id) {
        if (const auto n = number(id))
            return numbers_.remove(*n);
        return others_.remove(id);
    }
    // Drops every entry for which `pred(value)` holds.
    template <typename Pred> void remove_if(Pred pred) {
        numbers_.removeIf([&](auto it) { return pred(it.value()); });
        others_.removeIf([&](auto it) { return pred(it.value()); });
    }
    template <typename F> void for_each(F f) const {
        for (const V& v : numbers_)
            f(v);
        for (const V& v : others_)
            f(v);
    }
    void reserve(qsizetype n) { numbers_.reserve(n); }
    qsizetype size() const { return numbers_.size() + others_.size(); }
    bool isEmpty() const { return numbers_.isEmpty() && others_.isEmpty(); }
    void clear() {
        numbers_.clear();
        others_.clear();
    }

private:
    QHash<quint32, V> numbers_;
    QHash<QString, V> others_;
};
