/*
 * Checks that a Notification calls two listeners in the order they were added, by appending
 * letters to a string.
 */
#include <gtest/gtest.h>

#include "Core/Log/Log.h"
#include "Core/Notification/Notification.h"
#include "Core/Pointers/LuaCheckedPtr.h"

using namespace QOREngine;

TEST(CoreSmoke, NotificationDeliversInOrder) {
    Ptr<Notification<void(int)>> n(new Notification<void(int)>());
    std::string order;
    n->add([&](int) { order += "A"; });
    n->add([&](int) { order += "B"; });
    n->notify(1);
    EXPECT_EQ(order, "AB");
}
