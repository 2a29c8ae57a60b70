/*
 * Delivers messages to handlers in the order they were registered, then emits data(). General
 * listeners are offered each message; addressed ones sit in lists by item identifier and get those
 * whose payload names that item. send() merges the two by a shared order number. While delivering_
 * is above zero, removal only marks entries dead, since send() holds positions in the vectors; the
 * outermost send() sweeps them with _compact().
 */
#include "core/Bus.h"

#include <algorithm>

Bus& get_bus() {
    static Bus* bus = new Bus; // lives until the process ends
    return *bus;
}

void Bus::listen(QObject* owner, Handler handler) {
    Listener l;
    l.order = next_order_++;
    l.owner = owner;
    // The bare address is what the removal methods compare, as owner may already read as null when
    // destroyed() arrives.
    l.raw_owner = owner;
    l.handler = std::move(handler);
    general_.push_back(std::move(l));
    if (owner)
        connect(owner, &QObject::destroyed, this, [this, owner] { _forget(owner); });
}

// No destroyed() connection is made here, unlike in listen(): the owner's entry goes when
// disconnect_listener() is called, and naming the identifier there spares a search of every list.
void Bus::listen_addressed(QObject* owner, const QString& item_id, Handler handler) {
    Listener l;
    l.order = next_order_++;
    l.owner = owner;
    l.raw_owner = owner;
    l.handler = std::move(handler);
    addressed_[item_id].push_back(std::move(l));
}

void Bus::reserve_addressed(qsizetype count) {
    addressed_.reserve(addressed_.size() + count);
}

void Bus::readdress(QObject* owner, const QString& old_id, const QString& new_id) {
    if (old_id == new_id)
        return;
    std::vector<Listener>* old_vec = addressed_.find(old_id);
    if (!old_vec)
        return;
    auto& vec = *old_vec;
    auto pos = std::find_if(vec.begin(), vec.end(), [owner](const Listener& l) { return l.raw_owner == owner; });
    if (pos == vec.end())
        return;
    // The listener keeps its order number, so it holds its place among the others after the move.
    Listener moved = std::move(*pos);
    if (delivering_) {
        pos->alive = false;
        pos->raw_owner = nullptr;
        needs_compact_ = true;
    } else {
        vec.erase(pos);
        if (vec.empty())
            addressed_.remove(old_id);
    }
    // Looked up only now: adding a key may move the lists, and vec is not used past this point.
    auto& target = addressed_[new_id];
    // keep the order list sorted so merging with general listeners stays simple
    auto at = std::upper_bound(target.begin(), target.end(), moved.order,
                               [](quint64 o, const Listener& l) { return o < l.order; });
    target.insert(at, std::move(moved));
}

void Bus::disconnect_listener(QObject* owner) { _forget(owner); }

void Bus::disconnect_listener(QObject* owner, const QString& item_id) {
    // When the owner has no entry under item_id, for instance because it is registered under
    // another one, the full search takes over.
    if (!_forget_addressed(owner, item_id))
        _forget(owner);
}

// Touch only the owner's own entries: destroying a scene of 20,000 items forgets each one.
void Bus::_drop(std::vector<Listener>& vec, QObject* owner) {
    // Erasing now would shift the entries that a running send() reaches by index. Clearing
    // raw_owner keeps a dead entry from matching again if the owner registers anew.
    if (delivering_) {
        for (auto& l : vec)
            if (l.raw_owner == owner) {
                l.alive = false;
                l.raw_owner = nullptr;
                needs_compact_ = true;
            }
    } else {
        vec.erase(std::remove_if(vec.begin(), vec.end(),
                                 [owner](const Listener& l) { return l.raw_owner == owner; }),
                  vec.end());
    }
}

bool Bus::_forget_addressed(QObject* owner, const QString& item_id) {
    std::vector<Listener>* vec = addressed_.find(item_id);
    if (!vec ||
        std::none_of(vec->begin(), vec->end(), [owner](const Listener& l) { return l.raw_owner == owner; }))
        return false;
    _drop(*vec, owner);
    if (vec->empty())
        addressed_.remove(item_id);
    return true;
}

void Bus::_forget(QObject* owner) {
    const auto owns = [owner](const Listener& l) { return l.raw_owner == owner; };
    // A match among the general listeners ends the search, so the addressed lists are not walked
    // for such an owner.
    if (std::any_of(general_.begin(), general_.end(), owns)) {
        _drop(general_, owner);
        return;
    }
    // an addressed owner that does not name its identifier: looked for among all
    addressed_.remove_if([&](std::vector<Listener>& vec) {
        if (std::none_of(vec.begin(), vec.end(), owns))
            return false;
        _drop(vec, owner);
        return vec.empty();
    });
}

void Bus::_compact() {
    auto dead = [](const Listener& l) { return !l.alive; };
    general_.erase(std::remove_if(general_.begin(), general_.end(), dead), general_.end());
    addressed_.remove_if([&dead](std::vector<Listener>& vec) {
        vec.erase(std::remove_if(vec.begin(), vec.end(), dead), vec.end());
        return vec.empty();
    });
    needs_compact_ = false;
}

QString Bus::addressed_item(const QVariant& payload) {
    const int type = payload.typeId();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        // A list "n7", 3 is addressed to "n7", while 7, "n7" is addressed to no item: the first
        // element has to be a text already, and no conversion is made as in first_text().
        const QVariantList list = payload.toList();
        if (!list.isEmpty() && list.front().typeId() == QMetaType::QString)
            return list.front().toString();
        return {};
    }
    if (type == QMetaType::QVariantMap) {
        const QVariantMap map = payload.toMap();
        auto it = map.constFind(QStringLiteral("item_id"));
        if (it != map.constEnd() && it->typeId() == QMetaType::QString)
            return it->toString();
    }
    return {};
}

QString Bus::first_text(const QVariant& payload) {
    if (payload.typeId() == QMetaType::QVariantList || payload.typeId() == QMetaType::QStringList) {
        const QVariantList list = payload.toList();
        return list.isEmpty() ? QString() : list.front().toString();
    }
    return payload.toString();
}

void Bus::send(const QString& channel, const QString& command) {
    // With has_payload false the message does not reach addressed listeners.
    send(BusMessage{channel, command, QVariant(), false});
}

void Bus::send(const QString& channel, const QString& command, const QVariant& payload) {
    send(BusMessage{channel, command, payload, true});
}

void Bus::send(const BusMessage& message) {
    // A counter, not a flag, because a handler may send in turn, and the inner send() must not
    // compact under the outer one.
    ++delivering_;
    // Snapshot the sizes: listeners connected during delivery do not get this message.
    const size_t general_count = general_.size();
    std::vector<Listener>* targets = nullptr;
    size_t target_count = 0;
    QString id;
    if (message.has_payload && !addressed_.isEmpty()) {
        id = addressed_item(message.payload);
        if (!id.isEmpty()) {
            targets = addressed_.find(id);
            if (targets)
                target_count = targets->size();
        }
    }
    size_t g = 0, a = 0;
    // Handlers may connect listeners, which can reallocate the vectors: index, never iterate.
    while (g < general_count || a < target_count) {
        Listener* next = nullptr;
        // Both vectors rise in order, so taking the lower head merges them: general 1 and 4 with
        // addressed 2 run as 1, 2, 4.
        if (a < target_count && (g >= general_count || (*targets)[a].order < general_[g].order)) {
            next = &(*targets)[a++];
        } else {
            next = &general_[g++];
        }
        if (!next->alive || next->owner.isNull())
            continue;
        Handler handler = next->handler; // the listener may be removed while it runs
        handler(message);
        if (targets) {
            // the hash may have rehashed during the handler
            targets = addressed_.find(id);
            // The count may shrink here but not grow, so listeners appended to the list meanwhile
            // stay out of this message.
            if (!targets)
                target_count = 0;
            else
                target_count = std::min(target_count, targets->size());
        }
    }
    --delivering_;
    if (!delivering_ && needs_compact_)
        _compact();
    // Slots of data() run after the handlers, whether or not any listener was found.
    emit data(message);
}

int Bus::general_listener_count() const {
    // Dead entries waiting for _compact() are not counted.
    return int(std::count_if(general_.begin(), general_.end(), [](const Listener& l) { return l.alive; }));
}

int Bus::addressed_listener_count() const {
    int n = 0;
    addressed_.for_each([&n](const std::vector<Listener>& vec) {
        n += int(std::count_if(vec.begin(), vec.end(), [](const Listener& l) { return l.alive; }));
    });
    return n;
}
