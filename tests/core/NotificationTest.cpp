/*
 * Exercises a signal type that calls its connected slots in order, with most of the weight on what
 * slots may do while a delivery is running. The slots append letters to a string, so the expected
 * log shows both which slots ran and in what order. Adding a slot returns a connection, a handle
 * that can be copied, queried and used to disconnect, and that stays usable after the notification
 * is gone. Other tests follow the stored records themselves: when captured state is released, when
 * the slot list is freed, and how adding behaves with very many slots.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/Notification/Notification.h"

using namespace QOREngine;

namespace {

using VoidNotification = Notification<void()>;

// Counts how many copies of a slot's captured state are still alive.
struct Tracker {
    explicit Tracker(int* alive) : m_alive(alive) { ++*m_alive; }
    // Storing a lambda copies its captures, so copies must be counted too; the implicit copy
    // constructor would leave the destructor to subtract copies that were never added. Declaring
    // it also means there is no implicit move, so a moved closure is counted the same way.
    Tracker(const Tracker& other) : m_alive(other.m_alive) { ++*m_alive; }
    ~Tracker() { --*m_alive; }
    // Not owned: the counter has to outlive the last copy, including those held inside slots.
    int* m_alive;
};

}  // namespace

TEST(Notification, SlotsRunInConnectionOrderOnEveryNotify) {
    Notification<void(int, const std::string&)> n;
    std::string log;
    // The returned connection is dropped here and the slot stays connected, so a connection does
    // not disconnect when it goes out of scope.
    n.add([&](int v, const std::string& s) { log += "A" + std::to_string(v) + s; });
    n.add([&](int v, const std::string& s) { log += "B" + std::to_string(v) + s; });
    n.add([&](int v, const std::string& s) { log += "C" + std::to_string(v) + s; });
    n.notify(1, "x");
    n.notify(2, "y");
    EXPECT_EQ(log, "A1xB1xC1xA2yB2yC2y");
}

TEST(Notification, EmptySlotGivesAnEmptyConnection) {
    VoidNotification n;
    // A default-constructed slot has no function to call, so nothing is stored and the
    // notification still reports no signal.
    Connection c = n.add(VoidNotification::Slot());
    EXPECT_FALSE(c.connected());
    EXPECT_FALSE(n.hasSignal());
    c.remove();  // harmless
}

TEST(Notification, NotifyWithoutSlotsFreesTheSlotList) {
    VoidNotification n;
    n.notify();
    EXPECT_FALSE(n.hasSignal());
    std::string log;
    Connection a = n.add([&] { log += "A"; });
    Connection b = n.add([&] { log += "B"; });
    EXPECT_TRUE(n.hasSignal());
    a.remove();
    b.remove();
    a.remove();  // a second remove does nothing
    EXPECT_FALSE(a.connected());
    n.notify();
    EXPECT_EQ(log, "");
    EXPECT_FALSE(n.hasSignal()) << "a notify that finds no connected slot frees the list";
    // The list freed above has to be created again by this add.
    n.add([&] { log += "C"; });
    n.notify();
    EXPECT_EQ(log, "C");
}

TEST(Notification, RemoveAllThenAddCallsOnlyTheNewSlot) {
    VoidNotification n;
    std::string log;
    Connection a = n.add([&] { log += "A"; });
    // This disconnects the handles already given out and drops the signal at once, with no notify
    // needed in between.
    n.removeAll();
    EXPECT_FALSE(a.connected());
    EXPECT_FALSE(n.hasSignal());
    n.notify();
    EXPECT_EQ(log, "");
    n.add([&] { log += "D"; });
    n.notify();
    EXPECT_EQ(log, "D");
}

// What each slot of A, B, C does during the first delivery, and what the first and second
// deliveries then call.
TEST(Notification, ReentrancyTable) {
    // Only A and B perform actions. C stays passive at the end, so its letter shows whether the
    // delivery carried on.
    enum Action { None, RemoveAll, RemoveSelf, RemoveNext, RemoveFirst, AddSlot, NestedNotify };
    struct Case {
        const char* name;
        Action actionOfA;
        Action actionOfB;
        // The expected log of the first delivery, then of the second. Brackets enclose what a
        // nested delivery called.
        const char* first;
        const char* second;
    } cases[] = {
        {"A calls removeAll", RemoveAll, None, "A", ""},
        {"B calls removeAll", None, RemoveAll, "AB", ""},
        {"A removes itself", RemoveSelf, None, "ABC", "BC"},
        {"A removes B before its turn", RemoveNext, None, "AC", "AC"},
        {"B removes A after its turn", None, RemoveFirst, "ABC", "BC"},
        {"A adds D during the delivery", AddSlot, None, "ABC", "ABCD"},
        {"A fires a nested delivery", NestedNotify, None, "A[ABC]BC", "A[ABC]BC"},
        {"B fires a nested delivery", None, NestedNotify, "AB[ABC]C", "AB[ABC]C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ptr<VoidNotification> n(new VoidNotification());
        std::string log;
        // Declared before the slots, which capture the array by reference and look up their
        // handles only when they run. By then all three entries are filled.
        Connection connections[3];
        bool firstDelivery = true;
        int depth = 0;
        auto act = [&](Action action, int self) {
            // One-off actions belong to the first delivery, so the second shows their lasting
            // effect. Nesting repeats and must give the same log twice.
            if (!firstDelivery && action != NestedNotify) return;
            switch (action) {
                case None: break;
                case RemoveAll: n->removeAll(); break;
                case RemoveSelf: connections[self].remove(); break;
                // Valid for A and B alone: for C, self + 1 would index past the array.
                case RemoveNext: connections[self + 1].remove(); break;
                case RemoveFirst: connections[0].remove(); break;
                // D is connected at once but the running delivery does not reach it: the log is
                // ABC first and ABCD the next time.
                case AddSlot: n->add([&] { log += "D"; }); break;
                case NestedNotify:
                    // The nested delivery calls the same slot again, so without this check it
                    // would recurse without end. For A the log grows as A, then [, then ABC from
                    // the inner delivery, then ], then BC from the outer one.
                    if (depth == 0) {
                        ++depth;
                        log += "[";
                        n->notify();
                        log += "]";
                        --depth;
                    }
                    break;
            }
        };
        connections[0] = n->add([&] { log += "A"; act(c.actionOfA, 0); });
        connections[1] = n->add([&] { log += "B"; act(c.actionOfB, 1); });
        connections[2] = n->add([&] { log += "C"; });
        n->notify();
        EXPECT_EQ(log, c.first);
        firstDelivery = false;
        log.clear();
        n->notify();
        EXPECT_EQ(log, c.second);
    }
}

TEST(Notification, NestedNotifyThatFreesTheListWhileTheOuterDeliveryRuns) {
    VoidNotification n;
    std::string log;
    Connection a, b;
    // The slot disconnects itself and still uses its captures afterwards, so its function must
    // stay alive until it returns. The outer delivery must likewise keep its list and notice on
    // return that B is gone, which gives Aa with no B.
    a = n.add([&] {
        log += "A";
        a.remove();
        b.remove();
        n.notify();  // finds no connected slot and frees the list the outer delivery walks
        log += "a";
    });
    b = n.add([&] { log += "B"; });
    n.notify();
    EXPECT_EQ(log, "Aa");
    EXPECT_FALSE(n.hasSignal());
}

TEST(Notification, OwnerDestroyedInsideItsOwnDelivery) {
    Ptr<VoidNotification> n(new VoidNotification());
    // A plain pointer adds no reference, so the reset inside the slot really drops the last one.
    // It must not be used once notify has returned.
    VoidNotification* raw = n.get();
    std::string log;
    n->add([&] {
        log += "A";
        n.reset();  // the last reference: the notification is destroyed during its delivery
    });
    // B is still waiting when the notification is destroyed. The delivery has to stop there, and
    // this handle must then read as disconnected.
    Connection b = n->add([&] { log += "B"; });
    raw->notify();
    EXPECT_EQ(log, "A");
    EXPECT_FALSE(b.connected());
}

TEST(Notification, ConnectionsOutliveTheirNotification) {
    Connection a, copy;
    {
        Ptr<Notification<void(float)>> n(new Notification<void(float)>());
        a = n->add([](float) {});
        // Both handles refer to the same slot. Once the notification is gone, both report it as
        // disconnected, and removing through either does nothing.
        copy = a;
        EXPECT_TRUE(copy.connected());
    }
    EXPECT_FALSE(a.connected());
    a.remove();
    copy.remove();
    EXPECT_FALSE(copy.connected());
}

TEST(Notification, DisconnectedSlotReleasesItsFunctionAfterItsCallReturns) {
    int alive = 0;
    VoidNotification n;
    Connection self;
    bool aliveDuringCall = false;
    {
        // The inner scope destroys this local at its end, so a count of 1 after the brace is the
        // slot's own copy and nothing else.
        Tracker tracker(&alive);
        self = n.add([&, tracker] {
            self.remove();
            aliveDuringCall = alive == 1;  // the captured copy is still there while the slot runs
        });
    }
    ASSERT_EQ(alive, 1);
    n.notify();
    EXPECT_TRUE(aliveDuringCall);
    EXPECT_EQ(alive, 0) << "the captures of a disconnected slot go once its call has returned";

    // This local stays alive to the end, so the counts below include it: 2 is the local plus the
    // slot's copy, and 1 is the local alone.
    Tracker tracker(&alive);
    Connection other = n.add([tracker] {});
    EXPECT_EQ(alive, 2);
    other.remove();
    EXPECT_EQ(alive, 1) << "a slot removed outside a delivery lets go of its captures at once";
}

TEST(Notification, FiringOnceCallsEachSlotOnceAndDropsThem) {
    Notification<void(int)> n;
    std::string log;
    // The first firing gives A1B1 and disconnects both slots, while the slot added from inside A
    // is kept. The second firing calls just that one, giving L2, and the last two calls find
    // nothing.
    Connection a = n.add([&](int v) {
        log += "A" + std::to_string(v);
        n.add([&](int w) { log += "L" + std::to_string(w); });  // waits for the next firing
    });
    n.add([&](int v) { log += "B" + std::to_string(v); });
    n.notifyOnce(1);
    EXPECT_EQ(log, "A1B1");
    EXPECT_FALSE(a.connected());
    log.clear();
    n.notifyOnce(2);
    EXPECT_EQ(log, "L2");
    log.clear();
    n.notifyOnce(3);
    n.notify(4);
    EXPECT_EQ(log, "");
    EXPECT_FALSE(n.hasSignal());
}

TEST(Notification, SlotCountFollowsConnections) {
    VoidNotification n;
    EXPECT_EQ(n.slotCount(), 0u);
    Connection a = n.add([] {});
    n.add([] {});
    EXPECT_EQ(n.slotCount(), 2u);
    EXPECT_TRUE(n.hasSlots());
    // The count follows connected slots, so it falls at once without waiting for a delivery.
    a.remove();
    EXPECT_EQ(n.slotCount(), 1u);
}

TEST(Notification, ConnectingAndDisconnectingWithoutFiringKeepsWorking) {
    VoidNotification n;
    int calls = 0;
    // Each pass connects a slot and disconnects it through the temporary handle, so none of these
    // thousand may ever run.
    for (int i = 0; i < 1000; ++i) n.add([&] { ++calls; }).remove();
    // The step of 100 sets this slot apart: one call of a removed slot would turn the expected 100
    // into 101.
    Connection last = n.add([&] { calls += 100; });
    EXPECT_EQ(n.slotCount(), 1u);
    n.notify();
    EXPECT_EQ(calls, 100);
    EXPECT_TRUE(last.connected());
    EXPECT_LE(n.storedSlotCount(), 32u) << "records disconnected without firing are still dropped";
}

// Many objects sharing one resource connect to one notification: each add must not walk the
// slots already connected (a quadratic add takes minutes here and hits the test timeout).
TEST(Notification, HundredsOfThousandsOfSlotsConnectInLinearTime) {
    VoidNotification n;
    constexpr int kSlots = 400000;
    std::vector<Connection> connections;
    connections.reserve(kSlots);
    long calls = 0;
    for (int i = 0; i < kSlots; ++i) connections.push_back(n.add([&calls] { ++calls; }));
    EXPECT_EQ(n.slotCount(), static_cast<size_t>(kSlots));
    // Every second slot goes, which leaves 200000 connected and as many dead records scattered
    // among them.
    for (int i = 0; i < kSlots; i += 2) connections[i].remove();
    // Adding after many removals drops them in one amortised pass, never one per add.
    for (int i = 0; i < 1000; ++i) n.add([&calls] { calls += 1000000; });
    // An upper bound only: dead records may still be stored here, since when they are dropped is
    // left open until the delivery.
    EXPECT_LE(n.storedSlotCount(), static_cast<size_t>(kSlots + 1000));
    n.notify();
    // 200000 old slots add 1 each and 1000 new ones add a million each, 1000200000 in all, which
    // still fits where long has 32 bits.
    EXPECT_EQ(calls, kSlots / 2 + 1000L * 1000000L);
    EXPECT_EQ(n.slotCount(), static_cast<size_t>(kSlots / 2 + 1000));
    EXPECT_EQ(n.storedSlotCount(), static_cast<size_t>(kSlots / 2 + 1000)) << "a delivery drops what it skipped";
}
