/*
 * Sends messages through a Bus and checks, from logs and counters filled by the listeners'
 * lambdas, who is called and in what order. General listeners get messages whatever their payload,
 * while an addressed one is called when the item read from the payload equals the identifier it is
 * registered at. Listeners belong to a QObject, which is the handle for disconnecting or
 * readdressing them and whose destruction ends delivery. Cases that need a Bus build their own, so
 * no registrations carry over from one to the next.
 */
#include "core/Bus.h"

#include <QObject>
#include <QTest>

#include <memory>

class TestBus : public QObject {
    Q_OBJECT
private slots:
    void deliversInConnectionOrderAcrossGeneralAndAddressedListeners();
    void reentrantMessageIsDeliveredCompletelyBeforeOuterGoesOn();
    void destroyedListenerReceivesNothing();
    // Qt Test runs the slot with the _data suffix first and then calls its namesake once per row.
    void addressedListenerOnlySeesItsOwnIdentifier_data();
    void addressedListenerOnlySeesItsOwnIdentifier();
    void addressedItemIsReadFromListsAndMaps_data();
    void addressedItemIsReadFromListsAndMaps();
    void readdressedListenerFollowsNewIdentifier();
    void disconnectDropsOnlyThatOwnersListener_data();
    void disconnectDropsOnlyThatOwnersListener();
};

// The addressed listener is registered between the two general ones and must be logged between
// them, so both kinds share one order. The first list element, "abc123", is what selects it.
void TestBus::deliversInConnectionOrderAcrossGeneralAndAddressedListeners() {
    Bus bus;
    QStringList log;
    QObject a, item, b;
    bus.listen(&a, [&](const BusMessage& m) { log << "a:" + m.command; });
    bus.listen_addressed(&item, "abc123", [&](const BusMessage& m) { log << "item:" + m.command; });
    bus.listen(&b, [&](const BusMessage& m) { log << "b:" + m.command; });
    bus.send("CodeEditorWindow", "returned-code", QVariantList{"abc123", "x = 1"});
    QCOMPARE(log, (QStringList{"a:returned-code", "item:returned-code", "b:returned-code"}));
}

void TestBus::reentrantMessageIsDeliveredCompletelyBeforeOuterGoesOn() {
    Bus bus;
    QStringList log;
    QObject first, second, third;
    bus.listen(&first, [&](const BusMessage& m) {
        log << "first:" + m.command;
        // Only "delete" triggers the nested send. This listener receives the nested "undo" as
        // well, so without the condition it would send without end.
        if (m.command == "delete")
            bus.send("DesignScene", "undo", QVariantMap{{"items", QVariantList{}}});
    });
    bus.listen(&second, [&](const BusMessage& m) { log << "second:" + m.command; });
    bus.listen(&third, [&](const BusMessage& m) { log << "third:" + m.command; });
    bus.send("BaseItem", "delete", QVariant());
    // "undo" reaches all three listeners before second and third see "delete", because the nested
    // send finishes inside first's callback.
    QCOMPARE(log, (QStringList{"first:delete", "first:undo", "second:undo", "third:undo", "second:delete",
                               "third:delete"}));
}

// Covers an owner destroyed while still registered and one disconnected just before its
// destruction. The payload names "aaaaaa", so the addressed listener would be counted if it were
// still registered.
void TestBus::destroyedListenerReceivesNothing() {
    Bus bus;
    int calls = 0;
    auto gone = std::make_unique<QObject>();
    auto gone_item = std::make_unique<QObject>();
    bus.listen(gone.get(), [&](const BusMessage&) { ++calls; });
    bus.listen_addressed(gone_item.get(), "aaaaaa", [&](const BusMessage&) { ++calls; });
    gone.reset();
    bus.disconnect_listener(gone_item.get());
    gone_item.reset();
    bus.send("InspectorDock", "refresh_item_data", QVariantList{"aaaaaa", QVariantMap{}});
    QCOMPARE(calls, 0);
    QCOMPARE(bus.general_listener_count(), 0);

    // a listener destroyed by another listener during delivery is skipped
    QObject killer;
    // The killer is registered ahead of the victim, so the victim is destroyed while its own turn
    // in the same delivery is still to come.
    auto victim = std::make_unique<QObject>();
    bus.listen(&killer, [&](const BusMessage&) { victim.reset(); });
    bus.listen(victim.get(), [&](const BusMessage&) { ++calls; });
    bus.send("Canvas", "undo");
    QCOMPARE(calls, 0);
}

void TestBus::addressedListenerOnlySeesItsOwnIdentifier_data() {
    // identifiers of six hex digits are routed by the number they spell, any other by text:
    // texts that read alike as numbers must still be told apart
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("two");
    QTest::newRow("hex identifiers") << "111111"
                                     << "222222";
    // Both spell the number 0xabc123, so a comparison by value alone would confuse them.
    QTest::newRow("upper-case twin") << "abc123"
                                     << "ABC123";
    // Both have the value 0xabc12, but only the first has six digits.
    QTest::newRow("longer text") << "0abc12"
                                 << "abc12";
    QTest::newRow("free text") << "old000"
                               << "new000";
}

void TestBus::addressedListenerOnlySeesItsOwnIdentifier() {
    QFETCH(QString, one);
    QFETCH(QString, two);
    Bus bus;
    QObject first, second;
    int one_calls = 0, two_calls = 0;
    bus.listen_addressed(&first, one, [&](const BusMessage&) { ++one_calls; });
    bus.listen_addressed(&second, two, [&](const BusMessage&) { ++two_calls; });
    bus.send("DesignScene", "external_code_update", QVariantList{two, "pass"});
    // Without a payload the message names no item, so neither addressed listener may count it.
    bus.send("Canvas", "click on empty space");
    QCOMPARE(one_calls, 0);
    QCOMPARE(two_calls, 1);
    bus.disconnect_listener(&second);
    bus.send("DesignScene", "external_code_update", QVariantList{two, "pass"});
    QCOMPARE(two_calls, 1);
    QCOMPARE(bus.addressed_listener_count(), 1);
}

void TestBus::addressedItemIsReadFromListsAndMaps_data() {
    QTest::addColumn<QVariant>("payload");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pair") << QVariant(QVariantList{"abcdef", "code"}) << "abcdef";
    QTest::newRow("map") << QVariant(QVariantMap{{"item_id", "a1b2c3"}}) << "a1b2c3";
    QTest::newRow("empty list") << QVariant(QVariantList{}) << "";
    // Only the first element can be the address: it is not text here, and the search does not go
    // on to "x".
    QTest::newRow("number first") << QVariant(QVariantList{3, "x"}) << "";
    QTest::newRow("plain text") << QVariant(QString("abcdef")) << "";
    QTest::newRow("none") << QVariant() << "";
}

void TestBus::addressedItemIsReadFromListsAndMaps() {
    QFETCH(QVariant, payload);
    QFETCH(QString, expected);
    // QCOMPARE treats a null and an empty QString as equal, so the rows expecting "" accept
    // either.
    QCOMPARE(Bus::addressed_item(payload), expected);
}

void TestBus::readdressedListenerFollowsNewIdentifier() {
    Bus bus;
    QObject item;
    int calls = 0;
    bus.listen_addressed(&item, "old000", [&](const BusMessage&) { ++calls; });
    // The owner and its callback stay the same; only the identifier changes, so the old one must
    // no longer reach it.
    bus.readdress(&item, "old000", "new000");
    bus.send("X", "y", QVariantList{"old000"});
    QCOMPARE(calls, 0);
    bus.send("X", "y", QVariantList{"new000"});
    QCOMPARE(calls, 1);
}

void TestBus::disconnectDropsOnlyThatOwnersListener_data() {
    // how the owner is disconnected: by itself, or naming the identifier it listens at
    // (which a stale name must not defeat)
    QTest::addColumn<QString>("named");
    // A null string, not merely an empty one, marks the row that disconnects without naming an
    // identifier.
    QTest::newRow("owner only") << QString();
    QTest::newRow("owner and its identifier") << "aaaaaa";
    // Another owner listens at "bbbbbb", and its listener must survive although that identifier is
    // the one named.
    QTest::newRow("owner and a stale identifier") << "bbbbbb";
    QTest::newRow("owner and a free-text identifier") << "gone";
}

void TestBus::disconnectDropsOnlyThatOwnersListener() {
    QFETCH(QString, named);
    Bus bus;
    QObject leaving, staying, stale, general;
    QStringList log;
    bus.listen_addressed(&leaving, "aaaaaa", [&](const BusMessage&) { log << "leaving"; });
    bus.listen_addressed(&staying, "aaaaaa", [&](const BusMessage&) { log << "staying"; });
    bus.listen_addressed(&stale, "bbbbbb", [&](const BusMessage&) { log << "stale"; });
    bus.listen(&general, [&](const BusMessage&) { log << "general"; });
    if (named.isNull())
        bus.disconnect_listener(&leaving);
    else
        bus.disconnect_listener(&leaving, named);
    bus.send("X", "y", QVariantList{"aaaaaa"});
    bus.send("X", "y", QVariantList{"bbbbbb"});
    // The first message gives "staying", "general" and the second "stale", "general". Sharing
    // "aaaaaa" with the leaving owner does not cost staying its registration.
    QCOMPARE(log, (QStringList{"staying", "general", "stale", "general"}));
    // The two left are staying and stale; the general listener is not part of this count.
    QCOMPARE(bus.addressed_listener_count(), 2);
}

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestBus)
#include "tst_bus.moc"
