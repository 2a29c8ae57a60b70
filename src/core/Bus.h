#pragma once

#include "core/IdHash.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

// One message of the bus: the sender's channel, a command word and an optional payload.
struct BusMessage {
    QString channel;
    QString command;
    QVariant payload;
    bool has_payload = false;
};

// The process-wide message bus.
//
// Delivery is synchronous, in connection order and re-entrant. Listeners are either
// general (they see every message) or addressed (a code item: it only sees messages
// whose payload names its identifier). Addressed listeners are kept in a hash, so a
// message for one item never calls into the 20,000 others while the order between
// general and addressed listeners stays the connection order.
class Bus : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const BusMessage&)>;

    // Connects a listener that receives every message; it stops receiving when
    // `owner` is destroyed or `disconnect_listener` is called.
    void listen(QObject* owner, Handler handler);
    // Connects a listener that receives only messages addressed to `item_id`.
    void listen_addressed(QObject* owner, const QString& item_id, Handler handler);
    // Moves an addressed listener to a new identifier, keeping its place in the order.
    void readdress(QObject* owner, const QString& old_id, const QString& new_id);
    void disconnect_listener(QObject* owner);
    // The same for an addressed listener whose owner names its identifier: no search.
    void disconnect_listener(QObject* owner, const QString& item_id);
    // Makes room for `count` more addressed listeners (a design about to be restored).
    void reserve_addressed(qsizetype count);

    void send(const QString& channel, const QString& command);
    void send(const QString& channel, const QString& command, const QVariant& payload);
    void send(const BusMessage& message);

    // The item a payload names: the first element of a list whose first element is
    // text, or the "item_id" of a map; "" otherwise.
    static QString addressed_item(const QVariant& payload);
    // The text a message carries, alone or as the first element of a list. QVariant turns
    // a plain text into a list of its characters, so the list form is taken only when it is one.
    static QString first_text(const QVariant& payload);

    int general_listener_count() const;
    int addressed_listener_count() const;

signals:
    // Emitted for every message after delivery to the listeners (for diagnostics and tests).
    void data(const BusMessage& message);

private:
    struct Listener {
        quint64 order = 0;
        QPointer<QObject> owner;
        QObject* raw_owner = nullptr;
        Handler handler;
        bool alive = true;
    };
    void _forget(QObject* owner);
    void _drop(std::vector<Listener>& listeners, QObject* owner);
    bool _forget_addressed(QObject* owner, const QString& item_id);
    void _compact();

    quint64 next_order_ = 1;
    std::vector<Listener> general_;
    // an item's listener is found by its identifier: no table by owner is kept for 20,000 items
    IdHash<std::vector<Listener>> addressed_;
    int delivering_ = 0;
    bool needs_compact_ = false;
};

// The one bus of the process, created on first use.
Bus& get_bus();

Q_DECLARE_METATYPE(BusMessage)
