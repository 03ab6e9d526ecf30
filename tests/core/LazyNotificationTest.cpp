// Lazy notification members: nothing is made until something connects; then the member
// behaves as the notification it holds.
#include <gtest/gtest.h>

#include <vector>

#include "Core/Notification/LazyNotification.h"

using namespace QOREngine;

TEST(LazyNotification, FiringAndClearingAnUnusedMemberMakesNothing) {
    LazyNotification<void(int)> member;
    member.notify(1);
    member.notifyOnce(2);
    member.removeAll();
    EXPECT_FALSE(member.hasSlots());
    EXPECT_EQ(member.slotCount(), 0u);
    EXPECT_EQ(member.add(nullptr).connected(), false);  // an empty slot connects nothing
    // Checked last, so it covers the calls above too, including the add of an empty slot.
    EXPECT_EQ(member.existing(), nullptr);
}

TEST(LazyNotification, ConnectingMakesTheNotificationOnceAndItKeepsItsRules) {
    LazyNotification<void(int)> member;
    std::vector<int> seen;
    Connection first = member.add([&](int v) { seen.push_back(v); });
    // Kept to show below that a second add and get() both reach this same object and do not make
    // another.
    Notification<void(int)>* made = member.existing();
    ASSERT_NE(made, nullptr);
    member.add([&](int v) { seen.push_back(10 * v); });
    EXPECT_EQ(member.existing(), made);
    EXPECT_EQ(&member.get(), made);
    EXPECT_EQ(member.slotCount(), 2u);
    member.notify(1);
    first.remove();
    member.notify(2);
    // The value 1 reaches both slots and gives 1 and 10; once the first is removed, the value 2
    // reaches only the second and gives 20.
    EXPECT_EQ(seen, (std::vector<int>{1, 10, 20}));
    member.removeAll();
    EXPECT_FALSE(member.hasSlots());
    member.notify(3);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(LazyNotification, ConnectionsOutliveTheOwner) {
    Connection connection;
    {
        LazyNotification<void()> member;
        // The connection is declared outside this block so that it is still there after the member
        // is destroyed.
        connection = member.add([] {});
        EXPECT_TRUE(connection.connected());
    }
    EXPECT_FALSE(connection.connected());
    // Removing a connection whose owner is gone must do no harm.
    connection.remove();
}
