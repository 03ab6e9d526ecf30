// The tests' Wayland desktop itself (support/WaylandSession.h): it starts with and without
// Xwayland, root's X clients reach Xwayland, and its pointer lands where it is sent.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include "support/TestSupport.h"
#include "support/WaylandSession.h"

namespace QORTest {
namespace {

struct SessionCase {
    const char* name;
    bool xwayland;
};

class WaylandSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(WaylandSessionTest, StartsAndItsPointerClicksWherePointed) {
    WaylandSessionOptions options;
    options.width = 800;
    options.height = 600;
    options.xwayland = GetParam().xwayland;
    WaylandSession desktop(options);
    ASSERT_TRUE(desktop.ok()) << desktop.error();
    EXPECT_EQ(desktop.xDisplay().empty(), !GetParam().xwayland);

    if (GetParam().xwayland) {
        // Root's connection to Xwayland (the game's, through X) is taken.
        void* xlib = dlopen("libX11.so.6", RTLD_NOW);
        ASSERT_NE(xlib, nullptr);
        using Open = void* (*)(const char*);
        using Close = int (*)(void*);
        auto open = reinterpret_cast<Open>(dlsym(xlib, "XOpenDisplay"));
        auto close = reinterpret_cast<Close>(dlsym(xlib, "XCloseDisplay"));
        void* display = open(desktop.xDisplay().c_str());
        EXPECT_NE(display, nullptr) << "root cannot connect to Xwayland at " << desktop.xDisplay();
        if (display) close(display);
        dlclose(xlib);
    }

    ASSERT_TRUE(desktop.openOtherWindow(320, 240));
    const WaylandWindow other = desktop.otherWindow();
    ASSERT_TRUE(other.found);
    EXPECT_GT(other.width, 0);
    // Beside the window: no click of its own; on it: each one.
    ASSERT_TRUE(desktop.click(other.x + other.width + 5 < options.width ? other.x + other.width + 5 : other.x - 5,
                              other.y + other.height + 5 < options.height ? other.y + other.height + 5 : other.y - 5));
    EXPECT_EQ(desktop.otherWindowClicks(), 0);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(desktop.click(other.x + 10 * i, other.y + 10 * i));
        EXPECT_EQ(desktop.otherWindowClicks(), i);
    }
    EXPECT_TRUE(desktop.tap({KEY_RIGHTALT, KEY_Q}));
    EXPECT_TRUE(desktop.command("nop"));
}

INSTANTIATE_TEST_SUITE_P(Forms, WaylandSessionTest,
                         ::testing::Values(SessionCase{"WithXwayland", true}, SessionCase{"WithoutX", false}),
                         caseName);

}  // namespace
}  // namespace QORTest
