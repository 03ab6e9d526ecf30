// Key routing through the window manager: modal window first, else the active layer, then its
// top window, then the focused control; hotkeys; Tab order; modality; layers and stacking; the
// lifetimes of controls and windows that know each other.
#include "GuiTestSupport.h"

namespace QORGuiTest {

// ---- hotkeys ----

struct HotkeyCase {
    // One row of the hotkey table. The held modifiers go down in the listed order before the key
    // and come up after it, so a row leaves no key pressed for the next one.
    const char* name;
    Hotkey (*maker)(QORKey);
    std::vector<QORKey> held;  // modifiers pressed before the key
    int presses;               // key-downs of the key (2 and more: auto-repeats)
    int expectedFires;
};

// All rows share one focused control. Each row connects a counter to the hotkey built from KeyA,
// plays its keys and compares the count, so a modifier too many must give 0 just as a missing one
// does.
TEST_F(GuiTest, HotkeysFireOnTheFirstKeyDownWithExactlyTheirModifiers) {
    const HotkeyCase cases[] = {
        {"raw, plain press", &Hotkey_Raw, {}, 1, 1},
        {"raw, shift held", &Hotkey_Raw, {KeyShift}, 1, 0},
        {"raw, alt held", &Hotkey_Raw, {KeyMenu}, 1, 0},
        {"raw, ctrl held", &Hotkey_Raw, {KeyControl}, 1, 0},
        {"ctrl, ctrl and alt held", &Hotkey_Ctrl, {KeyControl, KeyMenu}, 1, 0},
        {"alt, ctrl and alt held", &Hotkey_Alt, {KeyControl, KeyMenu}, 1, 0},
        {"shift, alt and shift held", &Hotkey_Shift, {KeyMenu, KeyShift}, 1, 0},
        {"raw, auto-repeats fire nothing more", &Hotkey_Raw, {}, 3, 1},
        {"shift, shift held", &Hotkey_Shift, {KeyShift}, 1, 1},
        {"shift, ctrl and shift held", &Hotkey_Shift, {KeyControl, KeyShift}, 1, 0},
        {"ctrl, ctrl held", &Hotkey_Ctrl, {KeyControl}, 1, 1},
        {"ctrl, plain press", &Hotkey_Ctrl, {}, 1, 0},
        {"alt, alt held", &Hotkey_Alt, {KeyMenu}, 1, 1},
        {"ctrl+alt", &Hotkey_CtrlAlt, {KeyControl, KeyMenu}, 1, 1},
        {"alt+shift", &Hotkey_AltShift, {KeyMenu, KeyShift}, 1, 1},
        {"ctrl+alt+shift", &Hotkey_CtrlAltShift, {KeyControl, KeyMenu, KeyShift}, 1, 1},
        {"ctrl+alt+shift, only ctrl+alt", &Hotkey_CtrlAltShift, {KeyControl, KeyMenu}, 1, 0},
    };
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* window = windowIn(layer, "window");
    RecordingControl* target = control("target", window);
    // The control is listed in its window and given the focus, because key events reach a control
    // only through the focus chain.
    window->registerControl(target);
    window->switchControlFocus(target, nullptr);
    for (const HotkeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        int fired = 0;
        // The handler captures this row's own counter by reference, so the connection must be
        // removed before the row ends. Left in place, a later row using the same hotkey would
        // write to a variable that no longer exists.
        Connection connection = target->getHotkeySignal(c.maker(KeyA)).add([&](Hotkey) { ++fired; });
        for (QORKey k : c.held) key(k);
        // No release comes between these presses, so the second and later ones are auto-repeats:
        // the row with 3 presses still expects 1 fire.
        for (int i = 0; i < c.presses; ++i) key(KeyA);
        // The release makes the next row's press of KeyA a first key-down again. Without it that
        // press would count as a repeat and fire nothing.
        key(KeyA, false);
        for (QORKey k : c.held) key(k, false);
        EXPECT_EQ(fired, c.expectedFires);
        connection.remove();
    }
}

TEST_F(GuiTest, CtrlAloneLooksUpCtrlWithItsOwnKeyAndKeyAndRawShareOneNotification) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* window = windowIn(layer, "window");
    // A bare key converts to the raw hotkey. Comparing addresses shows that both spellings give
    // the same signal object, not merely two equal ones.
    EXPECT_EQ(&window->getHotkeySignal(KeyA), &window->getHotkeySignal(Hotkey_Raw(KeyA)));
    int ctrlFired = 0, rawFired = 0;
    // While the Ctrl key itself goes down, Ctrl already counts as held. The lookup is therefore
    // made for Ctrl plus KeyControl, and the raw hotkey of KeyControl stays silent.
    window->getHotkeySignal(Hotkey_Ctrl(KeyControl)).add([&](Hotkey h) {
        EXPECT_TRUE(h.withCtrl);
        ++ctrlFired;
    });
    window->getHotkeySignal(KeyControl).add([&](Hotkey) { ++rawFired; });
    tap(KeyControl);
    EXPECT_EQ(ctrlFired, 1);
    EXPECT_EQ(rawFired, 0);
}

TEST_F(GuiTest, MatchesIsForTheFirstKeyDownMatchesHeldForRepeatsToo) {
    const Hotkey hotkey = Hotkey_Raw(static_cast<QORKey>(0x46));
    // The key stays down from here to the end of the test, so the press below is a repeat and not
    // a second first press.
    key(static_cast<QORKey>(0x46));
    EXPECT_TRUE(hotkey.matches(static_cast<QORKey>(0x46)));
    EXPECT_FALSE(hotkey.matches(KeyA));
    key(static_cast<QORKey>(0x46));
    EXPECT_FALSE(hotkey.matches(static_cast<QORKey>(0x46)));
    EXPECT_TRUE(hotkey.matchesHeld(static_cast<QORKey>(0x46)));
    // Shift goes down while the other key is still held. The raw hotkey asks for no modifiers at
    // all and stops matching, while the Shift variant of the same key starts to match.
    key(KeyShift);
    EXPECT_FALSE(hotkey.matchesHeld(static_cast<QORKey>(0x46)));
    EXPECT_TRUE(Hotkey_Shift(static_cast<QORKey>(0x46)).matchesHeld(static_cast<QORKey>(0x46)));
}

// ---- the keyboard-focus chain ----

TEST_F(GuiTest, KeysGoToTheModalWindowFirstElseTheActiveLayerThenWindowThenFocusedControl) {
    WindowLayerEntity* layer = windows->createLayer();
    layer->setName("layer");
    WindowEntity* window = windowIn(layer, "window");
    RecordingControl* a = control("a", window);
    window->registerControl(a);
    window->switchControlFocus(a, nullptr);
    journal.clear();
    // Each handler appends its own name, so the string shows both who heard the key and in which
    // order.
    std::string chain;
    layer->onKey.add([&](QORKey, int, int) { chain += "layer "; });
    window->onKey.add([&](QORKey, int, int) { chain += "window "; });
    a->onKey.add([&](QORKey, int, int) { chain += "a "; });

    struct Step {
        const char* name;
        // Runs before the key is pressed. The steps build on one another: the window opened in the
        // second is still modal in the third and is released in the fourth.
        std::function<void()> before;
        const char* expected;
    };
    // Declared outside the table because one step's lambda assigns it and a later step's lambda
    // reads it, both by reference.
    WindowEntity* modal = nullptr;
    const Step steps[] = {
        {"layer active: focused control first, then window, then layer", [] {}, "a window layer "},
        {"a modal window takes every key", [&] {
             modal = windows->createModalWindow();
             modal->onKey.add([&](QORKey, int, int) { chain += "modal "; });
         }, "modal "},
        {"activating the layer meanwhile changes nothing for keys", [&] { windows->setActiveLayer(layer, nullptr); },
         "modal "},
        {"the modal window gone, the layer has the keys again", [&] { windows->changeWindowModality(modal, false); },
         "a window layer "},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        // Cleared after the step's action, so that only the key's own path is compared.
        chain.clear();
        key(static_cast<QORKey>(0x42));
        EXPECT_EQ(chain, step.expected);
        chain.clear();
        key(static_cast<QORKey>(0x42), false);  // releases are passed on like presses
        EXPECT_EQ(chain, step.expected);
    }
    EXPECT_EQ(windows->getKeyboardFocus(), layer);
}

TEST_F(GuiTest, WheelStepsReachTheFocusedControlThenItsWindow) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* window = windowIn(layer, "window");
    RecordingControl* a = control("a", window);
    window->registerControl(a);
    window->switchControlFocus(a, nullptr);
    float windowDelta = 0.0f;
    window->onScrolling.add([&](float d) { windowDelta = d; });
    frame();
    openPointer();
    journal.clear();
    // The step is passed on unscaled: -2 appears in the control's journal entry and again as the
    // window's scroll delta.
    dispatcher->onMouseWheel(-2.0f);
    EXPECT_EQ(journal.joined(), "scroll:a:-2");
    EXPECT_EQ(windowDelta, -2.0f);
}

TEST_F(GuiTest, KeyboardFocusChainIsLoggedWhenItChanges) {
    struct LoggingHost : InputHost {
        // The host asks for log level 1, under which a change of the focus chain is written to the
        // log.
        int getInputLogLevel() const override { return 1; }
    } host;
    // The host is a local object, so it must be taken out again before the test returns, or the
    // dispatcher would keep a dangling pointer.
    InputDispatcher::setHost(&host);
    WindowLayerEntity* layer = windows->createLayer();
    // The layer is given its own name so that it can be found in the logged chain.
    layer->setName("menuLayer");
    windowIn(layer, "w");
    key(static_cast<QORKey>(0x42));
    InputDispatcher::setHost(nullptr);
    EXPECT_TRUE(logged("Keyboard focus chain:  "));
    EXPECT_TRUE(logged("menuLayer"));
}

// ---- Tab ----

TEST_F(GuiTest, TabCyclesTheRegisteredControlsAndTheControlNeverSeesIt) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* window = windowIn(layer, "window");
    RecordingControl* a = control("a", window);
    RecordingControl* b = control("b", window);
    RecordingControl* c = control("c", window);
    // The order of registration is the Tab order: a, b, c.
    for (ControlEntity* x : {a, b, c}) window->registerControl(x);
    window->switchControlFocus(b, nullptr);
    int windowKeys = 0;
    window->onKey.add([&](QORKey, int, int) { ++windowKeys; });

    struct Step {
        int count;  // 1 first press, 2.. repeat, 0 release
        ControlEntity* expected;
    };
    // Starting at b, the first press moves to c, the first repeat wraps round to a, the next
    // repeat returns to b, and the release moves nothing.
    const Step steps[] = {{1, c}, {2, a}, {3, b}, {0, b}};
    for (const Step& step : steps) {
        journal.clear();
        if (step.count == 0)
            key(KeyTab, false);
        else
            key(KeyTab);
        EXPECT_EQ(window->getFocusedControl(), step.expected) << "count " << step.count;
        // The focused control journals the keys it gets as "key:" entries, so finding none means
        // Tab was taken before it reached the control.
        EXPECT_EQ(journal.joined().find("key:"), std::string::npos) << journal.joined();
    }
    // Three key-downs and one release: the window's own onKey hears Tab even though its controls
    // do not.
    EXPECT_EQ(windowKeys, 4);
}

TEST_F(GuiTest, TabInAnEmptyWindowStillReachesItsKeysAndTabFromAnUnlistedControlCountsItAtTheEnd) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* window = windowIn(layer, "window");
    int windowKeys = 0;
    window->getHotkeySignal(KeyTab).add([&](Hotkey) { ++windowKeys; });
    // With no control listed there is nothing to move the focus to, and the number of controls
    // must not be used as a divisor. The key still goes on to the window's hotkey.
    tap(KeyTab);
    EXPECT_EQ(windowKeys, 1);
    RecordingControl* a = control("a", window);
    RecordingControl* b = control("b", window);
    // A child of the window that is never registered: it can hold the focus but has no place in
    // the Tab order.
    RecordingControl* stray = control("stray", window);
    window->registerControl(a);
    window->registerControl(b);
    // The unlisted control stands at index 2 (the count): the next is (2 + 1) mod 2 = 1.
    window->switchControlFocus(stray, nullptr);
    tap(KeyTab);
    EXPECT_EQ(window->getFocusedControl(), b);
    // With three listed: (3 + 1) mod 3 = 1, the second again; with one: the only one.
    RecordingControl* c = control("c", window);
    window->registerControl(c);
    // The Tab before moved the focus to b, so it is put back on the unlisted control to start from
    // the same place.
    window->switchControlFocus(stray, nullptr);
    tap(KeyTab);
    EXPECT_EQ(window->getFocusedControl(), b);
    // This leaves a as the only listed control. Counted at index 1, the unlisted one leads to (1 +
    // 1) mod 1 = 0, which is a.
    window->unregisterControl(b);
    window->unregisterControl(c);
    window->switchControlFocus(stray, nullptr);
    tap(KeyTab);
    EXPECT_EQ(window->getFocusedControl(), a);
}

// ---- modality ----

TEST_F(GuiTest, ModalWindowsStackAndHandTheKeyboardBack) {
    WindowLayerEntity* layer = windows->createLayer();
    layer->setName("layer");
    WindowEntity* back = windowIn(layer, "back");
    RecordingControl* l = control("l", back);
    back->registerControl(l);
    back->switchControlFocus(l, nullptr);
    std::vector<WindowEntity*> modals;
    // The window is created first and made modal in a second call, so that its journal handlers
    // are already in place when the modal focus arrives. Its control is journaled under the
    // window's name with a "c" added.
    auto openModal = [&](const std::string& name) {
        WindowEntity* w = journaledWindow(name);
        windows->changeWindowModality(w, true);
        modals.push_back(w);
        return w;
    };
    journal.clear();
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* expected;
    };
    WindowEntity* a = nullptr;
    WindowEntity* b = nullptr;
    // The steps run in order on the same stack: empty, A, A again, A and B, A, empty. An expected
    // string lists the events in the order they were sent, so the old holder must lose before the
    // new one gains.
    const Step steps[] = {
        {"open A: the layer loses, A gains", [&] { a = openModal("A"); }, "lost:l modal+:A gain:Ac"},
        {"open A again: nothing", [&] { windows->changeWindowModality(a, true); }, ""},
        {"open B: A loses", [&] { b = openModal("B"); }, "modal-:A lost:Ac modal+:B gain:Bc"},
        {"close B (top): A regains modal focus without a control-focus gain",
         [&] { windows->changeWindowModality(b, false); }, "modal-:B lost:Bc modal+:A"},
        {"close A (the only one): the layer is not called", [&] { windows->changeWindowModality(a, false); },
         "modal-:A lost:Ac"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The journal is emptied for each step, so an event sent late would show up in no step but
        // its own.
        journal.clear();
        step.act();
        EXPECT_EQ(journal.joined(), step.expected);
    }
    EXPECT_EQ(windows->getKeyboardFocus(), layer);
    // A modal window below the top: ending it gives the active layer the control focus.
    a = openModal("A2");
    b = openModal("B2");
    journal.clear();
    // A2 lies under B2 and has already lost the modal focus, so nothing more is journaled for it.
    // The keyboard stays with B2 although the layer's control is told of a gain.
    windows->changeWindowModality(a, false);
    EXPECT_EQ(journal.joined(), "gain:l");
    EXPECT_EQ(windows->getKeyboardFocus(), b);
    // Destroying the top modal window hands the keyboard back.
    b->destroy();
    // destroy() alone does not finish the removal. The frame completes it, and only then are the
    // modal stack and the keyboard focus compared.
    frame();
    EXPECT_EQ(windows->getKeyboardFocus(), layer);
    EXPECT_TRUE(windows->getModalWindows().empty());
}

// A modal window covered while it opens: the handler of the loss of the modal window it replaces
// opens another one over it, or closes the opening one. The opening window hears nothing of a gain
// it did not have, neither of the modal focus nor for its control, until it is on top.
TEST_F(GuiTest, AModalWindowCoveredWhileItOpensIsToldOfNoGainUntilItIsOnTop) {
    auto openModal = [&](const std::string& name) {
        WindowEntity* w = journaledWindow(name);
        windows->changeWindowModality(w, true);
        return w;
    };
    // What the journal says of B and its control.
    auto toldB = [&] {
        // Picks the entries ending in ":B" or ":Bc" and joins them with spaces. The length check
        // comes first because compare() throws when its start lies past the end, and size() - 3
        // would wrap round on a shorter entry.
        std::string told;
        for (const std::string& e : journal.events)
            if (e.size() > 2 && (e.compare(e.size() - 2, 2, ":B") == 0 || e.compare(e.size() - 3, 3, ":Bc") == 0))
                told += (told.empty() ? "" : " ") + e;
        return told;
    };
    struct Row {
        const char* name;
        std::function<void(WindowEntity* opening)> act;  // what the handler of A's loss does
        const char* told;                                // what B hears of its opening
        const char* keysGoTo;                            // the top modal window afterwards
    };
    // Shared by the rows' lambdas and the code after them: a row that opens C leaves it here, and
    // a row that does not leaves null.
    WindowEntity* c = nullptr;
    // In each row the handler runs in the middle of B's opening. In the last row B is closed
    // before it ever had the modal focus, so it hears nothing and A is on top again.
    const Row rows[] = {
        {"opens C over it", [&](WindowEntity*) { c = openModal("C"); }, "", "C"},
        {"opens C and closes it: B is on top at last", [&](WindowEntity*) {
             c = openModal("C");
             windows->changeWindowModality(c, false);
         }, "modal+:B", "B"},
        {"closes B", [&](WindowEntity* opening) { windows->changeWindowModality(opening, false); }, "", "A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        c = nullptr;
        WindowEntity* a = openModal("A");
        WindowEntity* b = journaledWindow("B");
        int losses = 0;
        a->onModalFocusGain.add([&](Entity*, bool gained) {
            // Only A's first loss triggers the row's action. A may lose the modal focus again
            // later, for example when it is destroyed below, and the action must not run a second
            // time then.
            if (!gained && ++losses == 1) row.act(b);
        });
        // A's own opening has been journaled by now, and clearing it leaves only what B's opening
        // causes.
        journal.clear();
        windows->changeWindowModality(b, true);
        EXPECT_EQ(toldB(), row.told) << journal.joined();
        ControlEntity* keys = windows->getKeyboardFocus();
        EXPECT_EQ(keys ? keys->getName() : std::string("-"), row.keysGoTo);
        // True only for the row that leaves C open. In the second row C is no longer modal, and in
        // the third it was never created.
        if (c && c->isModal()) {
            // Once the one over it closes, B is on top and told so.
            journal.clear();
            windows->changeWindowModality(c, false);
            // B is told of the modal focus only. No "gain:Bc" is expected, the same as for any
            // modal window that comes back to the top.
            EXPECT_EQ(toldB(), "modal+:B") << journal.joined();
        }
        // Taken down from the top of the stack, skipping a null C. The frame below then removes
        // them inside the same row, while the counter and the row that A's handler refers to still
        // exist.
        for (WindowEntity* w : {c, b, a})
            if (w) w->destroy();
        frame();
        EXPECT_TRUE(windows->getModalWindows().empty());
    }
    EXPECT_FALSE(asserted());
}

TEST_F(GuiTest, ModalWindowTakesAClickOutsideEveryChildAndNothingBehindGetsIt) {
    RenderedObject* behind = new RenderedObject();
    // The box spans 0 to 400 both ways, so the click at (300, 300) would hit this object if the
    // modal window let it through.
    behind->setBoundingBox(Rectanglef(Vector2f(0, 0), Vector2f(400, 400)));
    behind->attachTo(game);
    WindowEntity* modal = windows->createModalWindow();
    int behindClicks = 0, modalClicks = 0;
    behind->onClickBegin.add([&](Entity*, ScreenFocusInfo*) { ++behindClicks; });
    modal->onClickBegin.add([&](Entity*, ScreenFocusInfo*) { ++modalClicks; });
    frame();
    openPointer();
    moveMouse(300, 300);
    frame();
    press();
    release();
    // The click lands on no child of the modal window, and the window itself takes it.
    EXPECT_EQ(modalClicks, 1);
    EXPECT_EQ(behindClicks, 0);
    // A modal window hangs under the GUI root and not in a layer.
    EXPECT_EQ(modal->getParent(), entities->getGuiRoot());
}

// ---- layers and stacking ----

TEST_F(GuiTest, RaisingAWindowLowersTheOnesAboveIt) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* a = windowIn(layer, "A");
    WindowEntity* b = windowIn(layer, "B");
    WindowEntity* c = windowIn(layer, "C");
    // B was raised to 2 when it was the second window. C then entered at 0, which lowered B to 1,
    // and was raised to 3, the number of windows.
    EXPECT_EQ(c->getOrder(), 3.0f);
    EXPECT_EQ(b->getOrder(), 1.0f);
    EXPECT_EQ(layer->getActiveWindow(), c);
    // A stands at 0, so both others are above it: B goes from 1 to 0, C from 3 to 2, and A takes
    // 3.
    layer->setWindowToTop(a, nullptr);
    // Each new window starts at order 0, so creating one lowers those above 0 by one first.
    EXPECT_EQ(a->getOrder(), 3.0f);
    EXPECT_EQ(b->getOrder(), 0.0f);
    EXPECT_EQ(c->getOrder(), 2.0f);
    EXPECT_EQ(layer->getActiveWindow(), a);
}

TEST_F(GuiTest, ServiceLayerComesFirstAndANewLayerBecomesActiveWithItsFirstWindow) {
    // front() on an empty list is undefined, so the test must stop here when there is no layer.
    ASSERT_FALSE(windows->getLayers().empty());
    WindowLayerEntity* service = windows->getLayers().front();
    EXPECT_EQ(service->getName(), "Service_layer");
    EXPECT_EQ(service->getOrder(), 1000.0f);
    ASSERT_NE(windows->getServiceWindow(), nullptr);
    WindowLayerEntity* layer = windows->createLayer();
    // Creating a layer does not activate it. It takes over when its first window is added below.
    EXPECT_EQ(windows->getActiveLayer(), service);
    windowIn(layer, "w");
    EXPECT_EQ(windows->getActiveLayer(), layer);
    EXPECT_EQ(windows->getLayers().back(), layer);
    // Destroying the active layer activates the previous one.
    layer->destroy();
    frame();
    EXPECT_EQ(windows->getActiveLayer(), service);
    // The only layer gone: no layer is active, keys go nowhere.
    service->destroy();
    frame();
    EXPECT_EQ(windows->getActiveLayer(), nullptr);
    EXPECT_EQ(windows->getKeyboardFocus(), nullptr);
    // With no keyboard focus the key has no receiver, and the dispatch has to cope with the null.
    tap(KeyA);
}

TEST_F(GuiTest, ActivatingALayerThatIsNotListedIsReportedAndChangesNothing) {
    WindowLayerEntity* layer = windows->createLayer();
    windowIn(layer, "w");
    // Built directly and not through createLayer(), so the window manager does not have it in its
    // list.
    WindowLayerEntity stray;
    windows->setActiveLayer(&stray, nullptr);
    EXPECT_TRUE(asserted());
    EXPECT_EQ(windows->getActiveLayer(), layer);
}

// ---- lifetimes ----

TEST_F(GuiTest, DestroyingAFocusedRegisteredControlThenPressingTabIsSafe) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* window = windowIn(layer, "window");
    RecordingControl* a = control("a", window);
    RecordingControl* b = control("b", window);
    window->registerControl(a);
    window->registerControl(b);
    window->switchControlFocus(b, nullptr);
    // The control is both listed and focused, so the window has to drop two references to it. Were
    // either kept, the Tab below would reach a destroyed control.
    b->destroy();
    frame();
    EXPECT_EQ(window->getFocusedControl(), nullptr);
    EXPECT_EQ(window->getControls().size(), 1u);
    tap(KeyTab);
    EXPECT_EQ(window->getFocusedControl(), a);
}

TEST_F(GuiTest, AControlOutlivingItsWindowForgetsItAndItsClickIsSafe) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* window = windowIn(layer, "window");
    // Attached to the game and only registered with the window, so destroying the window does not
    // destroy it as a child.
    RecordingControl* outside = control("outside", game);
    window->registerControl(outside);
    window->destroy();
    frame();
    EXPECT_EQ(outside->getWindow(), nullptr);
    frame();
    openPointer();
    moveMouse(5, 5);
    frame();
    // The click is made after the window has gone, when the control has no window left to focus it
    // or to be raised.
    press();
    release();
    EXPECT_EQ(outside->getWindow(), nullptr);
}

// A control whose onKey handler closes its window: the control's hotkey of that key does not fire,
// and the keys that follow in the same frame (the key's release, another key) reach neither its
// onKey nor a hotkey, before the end of the frame removes it; also a control drawn outside its
// window (one of the window's controls attached to the layer).
TEST_F(GuiTest, AControlWhoseOnKeyHandlerClosesItsWindowHearsNothingMoreOfTheFramesKeys) {
    const QORKey keyB = static_cast<QORKey>(0x42);
    for (bool outside : {false, true}) {
        SCOPED_TRACE(outside ? "drawn outside its window" : "inside its window");
        WindowLayerEntity* layer = windows->createLayer();
        WindowEntity* window = windowIn(layer, "window");
        // The cast gives both branches the type Entity*. Attached to the layer, the control is not
        // a child of the window, so it does not go away merely because its parent does.
        RecordingControl* c = control("c", outside ? static_cast<Entity*>(layer) : window);
        window->registerControl(c);
        window->switchControlFocus(c, nullptr);
        int heard = 0, hotkeys = 0;
        c->onKey.add([&](QORKey, int, int) {
            // Only the first key closes the window. The count goes on, so a key wrongly delivered
            // later would show up as 2.
            if (++heard == 1) window->destroy();
        });
        for (QORKey k : {KeyA, keyB}) c->getHotkeySignal(k).add([&](Hotkey) { ++hotkeys; });
        // No frame runs between the two taps, so four key events follow each other and only the
        // first, KeyA going down, is heard.
        tap(KeyA);
        tap(keyB);
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(hotkeys, 0);
        // Clears away what is left before the next pass, in particular the control attached to the
        // layer, while the counters its handlers refer to still exist.
        layer->destroy();
        frame();
    }
    EXPECT_FALSE(asserted());
}

TEST_F(GuiTest, RegisteringAControlOfAnotherWindowMovesItAndUnregisteringKeepsOtherFocus) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* first = windowIn(layer, "first");
    WindowEntity* second = windowIn(layer, "second");
    RecordingControl* a = control("a", first);
    RecordingControl* b = control("b", first);
    first->registerControl(a);
    first->registerControl(b);
    first->switchControlFocus(a, nullptr);
    // The control is still listed in the first window. The move is reported through an assertion
    // but is carried out, and the first window keeps only a.
    second->registerControl(b);
    EXPECT_TRUE(asserted());
    EXPECT_EQ(b->getWindow(), second);
    EXPECT_EQ(first->getControls().size(), 1u);
    // This control holds the window's focus, so unregistering it must clear the focus as well as
    // its link to the window.
    first->unregisterControl(a);
    EXPECT_EQ(first->getFocusedControl(), nullptr);
    EXPECT_EQ(a->getWindow(), nullptr);
}

TEST_F(GuiTest, ClickingARegisteredControlFocusesItAndRaisesItsWindow) {
    WindowLayerEntity* layer = windows->createLayer();
    WindowEntity* low = windowIn(layer, "low");
    // Created second and therefore on top, so the click on the lower window's control has
    // something to change.
    WindowEntity* high = windowIn(layer, "high");
    RecordingControl* a = control("a", low);
    a->setPosition(Vector2f(50, 50));
    low->registerControl(a);
    RecordingControl* loose = control("loose", game);
    loose->setPosition(Vector2f(200, 200));
    frame();
    openPointer();
    // Five units inside the control's corner at (50, 50); the loose control is hit the same way
    // further down.
    moveMouse(55, 55);
    frame();
    press();
    release();
    EXPECT_EQ(low->getFocusedControl(), a);
    EXPECT_EQ(layer->getActiveWindow(), low);
    EXPECT_GT(low->getOrder(), high->getOrder());
    // A control in no window: its click changes no focus.
    moveMouse(205, 205);
    frame();
    press();
    release();
    // The loose control has no window to record a focus in, so the focus set by the earlier click
    // remains.
    EXPECT_EQ(low->getFocusedControl(), a);
}

}  // namespace QORGuiTest
