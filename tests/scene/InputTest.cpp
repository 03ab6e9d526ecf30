// Input dispatch: delivery rules, focus events, presses that hold the focus, drag and drop,
// keys, touches and the mouse focus without any activation message.
#include "SceneTestSupport.h"

namespace QORSceneTest {

// ---- delivery rules of respond ----

struct RespondCase {
    const char* name;
    // Set on the parent. When false, the parent ignores a click that began at its child, but the
    // click still travels on to "grand".
    bool parentHandlesChildEvents;
    // Set on the child. When false, a click ends at the child and no ancestor is asked.
    bool childSendsToParent;
    // When true, a handler of the child calls discardEvent() during the delivery.
    bool childDiscards;
    InputEvent event;
    const char* expected;
};

TEST_F(SceneTest, RespondDeliveryRulesTable) {
    const RespondCase cases[] = {
        {"default flags, click: child only, parent ignores", false, true, false, EInputClickBegin,
         "onClickBegin:child onClickBegin:grand"},
        {"parent handles child events: parent gets itself as argument", true, true, false, EInputClickBegin,
         "onClickBegin:child onClickBegin:parent onClickBegin:grand"},
        {"child does not send to parent: click stops", true, false, false, EInputClickBegin, "onClickBegin:child"},
        {"discard in the child handler stops the click", true, true, true, EInputClickBegin, "onClickBegin:child"},
        {"focus events reach every ancestor whatever the flags", false, false, false, EInputFocusIn,
         "onFocusIn:child onFocusIn:parent onFocusIn:grand"},
        {"discard stops focus events too", false, true, true, EInputFocusIn, "onFocusIn:child"},
    };
    for (const RespondCase& c : cases) {
        SCOPED_TRACE(c.name);
        Entity* grand = entity("grand", game);
        // "grand" accepts child events in all rows, so whether it appears in the record depends
        // only on how far the event travelled.
        grand->setHandlingChildEvents(true);
        Entity* parent = entity("parent", grand);
        Entity* child = entity("child", parent);
        frame();
        parent->setHandlingChildEvents(c.parentHandlesChildEvents);
        child->setSendEventsToParent(c.childSendsToParent);
        Recorder r;
        // The recording handlers are added before the discarding one below, so the child's own
        // event is in the record even in the rows that discard it.
        for (Entity* e : {grand, parent, child}) r.watch(e, {c.event});
        if (c.childDiscards) child->notificationFor(c.event).add([child](Entity*, ScreenFocusInfo*) {
            child->discardEvent();
        });
        ScreenFocusInfo focus;
        {
            HandledFocusScope scope(&focus);
            child->respond(c.event, &focus, nullptr, game);  // stop at "game": it gets nothing
        }
        EXPECT_EQ(r.joined(), c.expected);
        // Deletes the chain inside the loop body, while r still exists for the handlers that write
        // to it, and leaves the names free for the next row.
        grand->destroy();
        frame();
    }
}

// A handler discards its event and then starts another delivery with the same focus. If the inner
// delivery reset the discard record, the outer one would go on to the parent, which accepts child
// events and would be recorded.
TEST_F(SceneTest, NestedRespondKeepsTheDiscardRecordAndStopDeliversNothing) {
    Entity* parent = entity("parent", game);
    parent->setHandlingChildEvents(true);
    Entity* child = entity("child", parent);
    Entity* other = entity("other", game);
    frame();
    rec.watch(parent, {EInputClickBegin});
    child->onClickBegin.add([&](Entity*, ScreenFocusInfo* focus) {
        child->discardEvent();
        other->respond(EInputSlide, focus);  // nested delivery: the record stays
    });
    ScreenFocusInfo focus;
    {
        HandledFocusScope scope(&focus);
        child->respond(EInputClickBegin, &focus);
        EXPECT_EQ(rec.joined(), "");
        EXPECT_EQ(focus.m_discardingResponder, child);
        // Delivery ends before the stop responder is served, so with the start as the stop not
        // even the child's own handler runs.
        child->respond(EInputClickBegin, &focus, nullptr, child);  // stop = itself
    }
    EXPECT_EQ(rec.joined(), "");
    // The depth is -1 while no delivery runs. Getting back to it shows that the nested call and
    // both outer ones unwound evenly.
    EXPECT_EQ(InputResponder::getRespondDepth(), -1);
}

TEST_F(SceneTest, MultiTouchSuppressesClicksButNotFocusEvents) {
    RenderedObject* button = box("button", game, 0, 0, 100, 100);
    frame();
    // With simulation off the two touches below are separate records with their own ids, 7 and 8,
    // both resting on the button.
    dispatcher->setTouchSimulation(false);
    dispatcher->beginTouch(Vector2f(10, 10), 1, 7, nullptr);
    dispatcher->beginTouch(Vector2f(20, 20), 1, 8, nullptr);
    EXPECT_EQ(button->getFocusCount(), 2);
    rec.watch(button, {EInputClickBegin, EInputFocusOut});
    ScreenFocusInfo* focus = dispatcher->getScreenFocus(7);
    {
        HandledFocusScope scope(focus);
        // The button holds two focuses and is not multi-touchable, so the click is swallowed. The
        // same call after setMultiTouchable(true) is delivered.
        button->respond(EInputClickBegin, focus);
    }
    EXPECT_EQ(rec.joined(), "");
    button->setMultiTouchable(true);
    {
        HandledFocusScope scope(focus);
        button->respond(EInputClickBegin, focus);
    }
    EXPECT_EQ(rec.joined(), "onClickBegin:button");
    dispatcher->cancelTouch(7, false);
    // The button is told about touch 7 leaving although touch 8 still rests on it. Focus events
    // are sent per touch, and the count goes from 2 to 1.
    EXPECT_EQ(rec.joined(), "onClickBegin:button onFocusOut:button");
    EXPECT_EQ(button->getFocusCount(), 1);
    // Ends the second touch as well, so that no focus record outlives the test's own steps.
    dispatcher->cancelTouch(8, false);
}

// ---- the mouse path ----

TEST_F(SceneTest, MouseFocusExistsAfterTheWindowOpensWithoutAnyActivation) {
    RenderedObject* target = box("target", game, 0, 0, 100, 100);
    frame();
    EXPECT_EQ(mouseFocus(), nullptr);
    dispatcher->onWindowOpened();
    ASSERT_NE(mouseFocus(), nullptr);
    rec.watch(target, {EInputClickBegin, EInputClickEnd});
    moveMouse(50, 50);
    // The move only stores the pointer position; the frame then finds the responder under it.
    // Without the frame the press would have no target.
    frame();
    press();
    release();
    EXPECT_EQ(rec.joined(), "onClickBegin:target onClickEnd:target");
}

TEST_F(SceneTest, ClicksReachTheTreeEvenWhenTheWindowNeverSaidItOpened) {
    RenderedObject* target = box("target", game, 0, 0, 100, 100);
    frame();
    rec.watch(target, {EInputClickBegin});
    moveMouse(50, 50);  // creates the mouse focus at the pointer
    frame();
    press();
    EXPECT_EQ(rec.joined(), "onClickBegin:target");
    // After the window said it is inactive, the mouse focus waits for the next activation.
    dispatcher->processActivation(false);
    // Losing activation drops the focus record altogether. The move that follows does not bring it
    // back, unlike the very first move of this test, since the window has now said that it is
    // inactive.
    EXPECT_EQ(mouseFocus(), nullptr);
    moveMouse(60, 60);
    EXPECT_EQ(mouseFocus(), nullptr);
    dispatcher->processActivation(true);
    EXPECT_NE(mouseFocus(), nullptr);
}

// P spans x from 0 to 300, A covers 0 to 100 and B 200 to 300, so the pointer at 50, 250 and 150
// hits A, B and P itself. Events go only to responders below the common ancestor of the old and
// the new hit.
TEST_F(SceneTest, FocusInAndOutAreBoundedByTheCommonAscendant) {
    RenderedObject* p = box("P", game, 0, 0, 300, 100);
    RenderedObject* a = box("A", p, 0, 0, 100, 100);
    RenderedObject* b = box("B", p, 200, 0, 100, 100);
    frame();
    // The casts give the list elements one common type, which a braced list in a range loop
    // requires.
    for (InputResponder* r : {static_cast<InputResponder*>(p), static_cast<InputResponder*>(a),
                              static_cast<InputResponder*>(b), static_cast<InputResponder*>(game)})
        rec.watch(r, {EInputFocusIn, EInputFocusOut});
    moveMouse(50, 50);
    frame();
    EXPECT_EQ(rec.joined(), "onFocusIn:A onFocusIn:P onFocusIn:game");
    EXPECT_EQ(p->getFocusCount(), 1);
    rec.clear();
    moveMouse(250, 50);
    frame();
    // P contains both the old and the new hit, so it hears nothing and its count stays at 1. Only
    // the branches below it change.
    EXPECT_EQ(rec.joined(), "onFocusOut:A onFocusIn:B");
    EXPECT_EQ(p->getFocusCount(), 1);
    EXPECT_EQ(a->getFocusCount(), 0);
    EXPECT_EQ(b->getFocusCount(), 1);
    rec.clear();
    moveMouse(150, 50);  // P itself, between its children
    frame();
    EXPECT_EQ(rec.joined(), "onFocusOut:B");
}

TEST_F(SceneTest, ReparentingThePointedEntityMovesFocusBetweenBranches) {
    RenderedObject* left = box("left", game, 0, 0, 100, 100);
    RenderedObject* right = box("right", game, 200, 0, 100, 100);
    RenderedObject* item = box("item", left, 10, 10, 20, 20);
    frame();
    moveMouse(15, 15);
    frame();
    ASSERT_EQ(mouseFocus()->getPointedResponder(), item);
    for (InputResponder* r : {static_cast<InputResponder*>(left), static_cast<InputResponder*>(right),
                              static_cast<InputResponder*>(item)})
        rec.watch(r, {EInputFocusIn, EInputFocusOut});
    item->attachTo(right);
    // Carries out the move without a frame, so no pointer update can have caused the events. They
    // come from the reparenting itself.
    manager->reattach();
    // The item stays under the pointer and gets no event. Only its old and new ancestors below
    // "game" exchange the focus.
    EXPECT_EQ(rec.joined(), "onFocusOut:left onFocusIn:right");
    EXPECT_EQ(left->getFocusCount(), 0);
    EXPECT_EQ(right->getFocusCount(), 1);
    EXPECT_EQ(item->getFocusCount(), 1);
}

TEST_F(SceneTest, HoldFocusPressKeepsTheFocusUntilRelease) {
    RenderedObject* slider = box("slider", game, 0, 0, 100, 100);
    RenderedObject* other = box("other", game, 200, 0, 100, 100);
    slider->setShouldHoldFocus(true);
    frame();
    moveMouse(50, 50);
    frame();
    press();
    // The pointer now lies over "other", but the press on the slider keeps the focus there in the
    // frame that follows.
    moveMouse(250, 50);
    frame();
    EXPECT_EQ(mouseFocus()->getPointedResponder(), slider);
    EXPECT_TRUE(slider->m_isHoldingFocus);
    release();
    // The latch is released with the button, while the pointed responder is looked up again only
    // in the next frame.
    EXPECT_FALSE(slider->m_isHoldingFocus);
    frame();
    EXPECT_EQ(mouseFocus()->getPointedResponder(), other);
}

TEST_F(SceneTest, ButtonDuringAnotherDispatchChangesNothing) {
    RenderedObject* target = box("target", game, 0, 0, 100, 100);
    frame();
    moveMouse(50, 50);
    frame();
    rec.watch(target, {EInputClickBegin});
    // onFocusKeep is sent from within the frame, while the pointer rests on the target, so this
    // press arrives in the middle of a running delivery.
    target->onFocusKeep.add([this](Entity*, ScreenFocusInfo*) { press(KeyMouseRight); });
    frame();
    // The press is ignored as a whole: not even the key state changes, so no button is left
    // looking held without its click.
    EXPECT_EQ(dispatcher->getKeyState(KeyMouseRight), 0);
    EXPECT_EQ(rec.joined(), "");
}

TEST_F(SceneTest, MiddleButtonUpdatesTheKeyStateAndSendsNothing) {
    RenderedObject* target = box("target", game, 0, 0, 100, 100);
    frame();
    moveMouse(50, 50);
    frame();
    // Watches all events, so that an empty record at the end rules out each of them and not just
    // the clicks.
    rec.watchAll(target);
    press(KeyMouseMiddle);
    EXPECT_EQ(dispatcher->getKeyState(KeyMouseMiddle), 1);
    release(KeyMouseMiddle);
    EXPECT_EQ(dispatcher->getKeyState(KeyMouseMiddle), 0);
    EXPECT_EQ(rec.joined(), "");
}

// ---- drag and drop ----

class DragTest : public SceneTest {
protected:
    // Builds an item that starts a drag from its own click handler and a slot to drop it on. The
    // tests begin with the pointer resting on the item and an empty record.
    void SetUp() override {
        SceneTest::SetUp();
        item = box("item", game, 0, 0, 50, 50);
        slot = box("slot", game, 200, 0, 100, 100);
        frame();
        item->onClickBegin.add([this](Entity*, ScreenFocusInfo* focus) {
            // Read when the click arrives, so a test can still choose the kind of drag after
            // SetUp, as long as it does so before press().
            if (sticky)
                focus->startStickyDrag(item);
            else
                focus->startDrag(item);
        });
        // Added after the click handler, so the events that startDrag() sends from inside that
        // handler are recorded before "onClickBegin:item".
        rec.watchAll(item);
        rec.watch(slot, {EInputFocusIn, EInputFocusOut, EInputClickEnd});
        moveMouse(10, 10);
        frame();
        rec.clear();
    }
    RenderedObject* item = nullptr;
    RenderedObject* slot = nullptr;
    bool sticky = false;
};

TEST_F(DragTest, StartFinishAndDropCandidate) {
    press();
    EXPECT_EQ(mouseFocus()->getDragResponder(), item);
    // The pointed responder is left and the hit under the dragged item becomes the candidate
    // (all from inside the click handler that started the drag).
    EXPECT_EQ(rec.joined(), "onFocusOut:item onDragFocusIn:item onClickBegin:item");
    // The dragged item is left out of the search for what lies under the pointer. At (10, 10)
    // there is no other box, so the root is found.
    EXPECT_EQ(mouseFocus()->getPointedResponder()->getName(), "root");
    rec.clear();
    moveMouse(250, 50);
    frame();
    // Both events go to the dragged item, as it leaves one drop candidate and meets the next. The
    // slot is watched for focus events too and gets none.
    EXPECT_EQ(rec.joined(), "onDragFocusOut:item onDragFocusIn:item");
    EXPECT_EQ(mouseFocus()->getPointedResponder(), slot);  // the drop candidate
    rec.clear();
    release();
    // The release ends the drag and is not also delivered as a click: the slot watches
    // EInputClickEnd and records nothing.
    EXPECT_EQ(rec.joined(), "onDragFinish:item onDragFocusOut:item");
    EXPECT_EQ(mouseFocus()->getDragResponder(), nullptr);
    EXPECT_FALSE(item->m_isHoldingFocus);
    EXPECT_EQ(mouseFocus()->getPointedResponder(), game);  // until the next update
    frame();
    EXPECT_EQ(mouseFocus()->getPointedResponder(), slot);
}

TEST_F(DragTest, StickyDragSendsDragClicksAndEndsByScript) {
    sticky = true;
    press();
    // A release would finish a plain drag; a sticky one survives it.
    release();
    EXPECT_NE(mouseFocus()->getDragResponder(), nullptr);
    EXPECT_TRUE(mouseFocus()->dragIsSticky());
    rec.clear();
    press(KeyMouseRight);
    release(KeyMouseRight);
    press();
    // During a sticky drag the buttons reach the dragged item as drag clicks, with separate events
    // for left and right.
    EXPECT_EQ(rec.joined(), "onDragRightClickBegin:item onDragRightClickEnd:item onDragClickBegin:item");
    // Ends the drag by an explicit call while the left button is still down, so no release is
    // needed for it.
    EXPECT_TRUE(mouseFocus()->finishDrag());
    EXPECT_EQ(mouseFocus()->getDragResponder(), nullptr);
}

TEST_F(DragTest, AbortRequestedByScriptRunsAtTheEndOfTheNextUpdate) {
    press();
    rec.clear();
    dispatcher->requestAbortDrags();
    // The request is only noted. Nothing is sent until the next frame has done its update.
    EXPECT_EQ(rec.joined(), "");
    frame();
    // Searched for and not compared whole, because the same frame may record other drag events
    // around it.
    EXPECT_NE(rec.joined().find("onDragAbort:item"), std::string::npos) << rec.joined();
    EXPECT_EQ(mouseFocus()->getDragResponder(), nullptr);
    EXPECT_FALSE(item->m_isHoldingFocus);
}

TEST_F(DragTest, DestroyingTheDraggedItemAbortsTheDrag) {
    press();
    // From the next frame on the item is deleted, so the test must not use the pointer again. The
    // abort is sent before that, while the item can still receive it.
    item->destroy();
    frame();
    EXPECT_EQ(mouseFocus()->getDragResponder(), nullptr);
    EXPECT_NE(rec.joined().find("onDragAbort:item"), std::string::npos) << rec.joined();
    // The lookup has to find a fresh responder once the deleted item is gone.
    frame();
    EXPECT_NE(mouseFocus()->getPointedResponder(), nullptr);
}

TEST_F(DragTest, DragCallsWithoutADragAreRefusedSafely) {
    ScreenFocusInfo* focus = mouseFocus();
    EXPECT_FALSE(focus->finishDrag());
    EXPECT_FALSE(focus->abortDrag());
    {
        LogCapture capture;
        // A null responder is refused with a logged assertion, and the focus stays as it was, as
        // the checks after this block confirm.
        EXPECT_FALSE(focus->startDrag(nullptr));
        EXPECT_TRUE(capture.contains("dragResponder != NULL"));
    }
    EXPECT_EQ(rec.joined(), "");
    EXPECT_EQ(focus->getPointedResponder(), item);
}

TEST_F(DragTest, FinishInsideItsOwnFinishHandlerIsANoop) {
    int finishes = 0;
    item->onDragFinish.add([&](Entity*, ScreenFocusInfo* focus) {
        ++finishes;
        // The drag is already ending when its handler runs, so finishing again answers false and
        // sends no second event. Otherwise the handler would call itself.
        EXPECT_FALSE(focus->finishDrag());
    });
    press();
    release();
    EXPECT_EQ(finishes, 1);
}

TEST_F(DragTest, SecondDragEndsTheFirstSoItsLatchIsReleased) {
    press();
    ScreenFocusInfo* focus = mouseFocus();
    // One focus carries one drag at a time. Starting the second aborts the first, which must free
    // the item's latch; the release below then frees only the slot's.
    EXPECT_TRUE(focus->startDrag(slot));
    EXPECT_FALSE(item->m_isHoldingFocus);
    EXPECT_TRUE(slot->m_isHoldingFocus);
    EXPECT_NE(rec.joined().find("onDragAbort:item"), std::string::npos);
    release();
    EXPECT_FALSE(slot->m_isHoldingFocus);
}

// ---- keys, touches and focus lookup ----

TEST_F(SceneTest, KeyCountsOnRepeatThenZeroOnRelease) {
    std::vector<int> counts;
    dispatcher->m_keySignal.add([&](QORKey key, int count, int character) {
        EXPECT_EQ(key, KeyA);
        EXPECT_EQ(character, 'a');
        counts.push_back(count);
    });
    dispatcher->processKey(KeyA, true, 'a');
    dispatcher->processKey(KeyA, true, 'a');
    dispatcher->processKey(KeyA, true, 'a');
    EXPECT_TRUE(dispatcher->isKeyPressed(KeyA));
    dispatcher->processKey(KeyA, false, 'a');
    // Presses without a release in between count as repeats, 1, 2, 3, and the release reports 0.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_FALSE(dispatcher->isKeyPressed(KeyA));
}

// A key event's modifiers are the desktop's for it (a modifier it latched or locked as well as one
// held): Shift, Ctrl and Alt read as held while that event's notification runs, and only then. A
// key a handler makes of its own (the on-screen keyboard's) carries none, and the event around it
// has its own again after it. A modifier key's own release does not carry it.
TEST_F(SceneTest, AKeyEventsModifiersReadAsHeldWhileItIsDelivered) {
    const QORKey keyS = QORKey('S'), keyB = QORKey('B');
    std::vector<std::string> seen;
    auto modifiers = [&] {
        std::string held;
        // Yields three digits in the order Ctrl, Alt, Shift, so "101" means that Ctrl and Shift
        // read as held.
        for (QORKey key : {KeyControl, KeyMenu, KeyShift}) held += std::to_string(dispatcher->getKeyState(key));
        return held;
    };
    dispatcher->m_keySignal.add([&](QORKey key, int count, int) {
        seen.push_back(std::to_string(int(key)) + " " + std::to_string(count) + " " + modifiers());
        // Only the first S press injects a key. The injected B runs this same handler again, and
        // the test on the key keeps it from injecting without end.
        if (key == keyS && count == 1) {
            dispatcher->injectKey(keyB, 'b');
            seen.push_back("after " + modifiers());
        }
    });
    dispatcher->processKey(keyS, true, 0x13, KeyModifierControl | KeyModifierShift);
    EXPECT_EQ(modifiers(), "000");
    dispatcher->processKey(keyS, false, 0x13, KeyModifierControl);
    dispatcher->processKey(KeyA, true, 'a', KeyModifierAlt);
    dispatcher->processKey(KeyA, false, 'a');
    dispatcher->processKey(KeyControl, true, 0, KeyModifierControl);
    dispatcher->processKey(KeyControl, false, 0, KeyModifierControl);
    // Each entry is key code, count and modifiers: 83 is S, 66 B, 65 A and 17 Ctrl. The injected B
    // is delivered within S's handler, both press and release, so its two entries stand between
    // "83 1 101" and "after 101".
    EXPECT_EQ(seen, (std::vector<std::string>{"83 1 101", "66 1 000", "66 0 000", "after 101", "83 0 100", "65 1 010",
                                              "65 0 000", "17 1 100", "17 0 000"}));
    EXPECT_FALSE(dispatcher->isKeyPressed(KeyControl));
}

TEST_F(SceneTest, TouchBegunTwiceReleasesTheOldRecordFirst) {
    RenderedObject* a = box("a", game, 0, 0, 100, 100);
    RenderedObject* b = box("b", game, 200, 0, 100, 100);
    frame();
    dispatcher->beginTouch(Vector2f(10, 10), 1, 4, nullptr);
    ScreenFocusInfo* first = dispatcher->getScreenFocus(4);
    // The same id begins again elsewhere. The old record is let go first, so the count on a falls
    // to 0 and only one record with id 4 remains.
    dispatcher->beginTouch(Vector2f(210, 10), 1, 4, nullptr);
    EXPECT_EQ(dispatcher->getScreenFocusesCount(), 1);
    EXPECT_NE(dispatcher->getScreenFocus(4), nullptr);
    EXPECT_EQ(a->getFocusCount(), 0);
    EXPECT_EQ(b->getFocusCount(), 1);
    (void)first;
    dispatcher->cancelTouch(4, false);
    EXPECT_EQ(b->getFocusCount(), 0);
    // Ancestors are counted too, so "game" must also be back at zero after the last touch ends.
    EXPECT_EQ(game->getFocusCount(), 0);
}

TEST_F(SceneTest, ScreenFocusIndexOutOfRangeIsNullAndIdsSortAscending) {
    dispatcher->beginTouch(Vector2f(0, 0), 1, InputDispatcher::kMouseTouchId, nullptr);
    dispatcher->beginTouch(Vector2f(0, 0), 1, InputDispatcher::kSimulatedTouchId, nullptr);
    // The mouse touch was begun first, yet the simulated one has index 0: the records are ordered
    // by id and not by arrival.
    EXPECT_EQ(dispatcher->getScreenFocusAt(0)->getId(), InputDispatcher::kSimulatedTouchId);
    EXPECT_EQ(dispatcher->getScreenFocusAt(1)->getId(), InputDispatcher::kMouseTouchId);
    // With two records the valid indexes are 0 and 1. Both 2 and -1 answer null and log the
    // assertion checked below.
    EXPECT_EQ(dispatcher->getScreenFocusAt(2), nullptr);
    EXPECT_EQ(dispatcher->getScreenFocusAt(-1), nullptr);
    EXPECT_TRUE(log().contains("0 <= index && index < screenFocuses.size()"));
}

TEST_F(SceneTest, TouchSimulationTouchesPressAtOnceAndClearsAtTheNextUpdate) {
    RenderedObject* target = box("target", game, 0, 0, 100, 100);
    frame();
    moveMouse(10, 10);
    ASSERT_NE(mouseFocus(), nullptr);
    dispatcher->setTouchSimulation(true);
    frame();
    EXPECT_EQ(dispatcher->getScreenFocusesCount(), 0);  // cleared at the end of the update
    rec.watch(target, {EInputClickBegin, EInputClickEnd});
    moveMouse(50, 50);
    // No frame runs between the move and the press. A simulated touch looks up its target as it
    // begins, so the click arrives at once.
    press();
    EXPECT_EQ(rec.joined(), "onClickBegin:target");
    ASSERT_NE(dispatcher->getScreenFocus(InputDispatcher::kSimulatedTouchId), nullptr);
    release();
    EXPECT_EQ(rec.joined(), "onClickBegin:target onClickEnd:target");
    // The touch record ends with the release, without waiting for a frame as the cursor entity
    // does.
    EXPECT_EQ(dispatcher->getScreenFocus(InputDispatcher::kSimulatedTouchId), nullptr);
    frame();  // the touch cursor's destruction is carried out
    EXPECT_EQ(manager->getTopRoot()->getEntityNamed("TouchCursorEntity"), nullptr);
}

// ---- the frame routine ----

class PausedHost : public InputHost {
public:
    bool isPaused() const override { return paused; }
    float getPauseDelay() const override { return delay; }
    // Lets the remaining delay be written back, so the countdown is kept in the host and carries
    // over from frame to frame.
    void setPauseDelay(float d) override { delay = d; }
    bool isQuitRequested() const override { return quit; }
    void pauseAudio() override { ++audioPauses; }
    bool paused = true;
    float delay = 1.0f;
    bool quit = false;
    int audioPauses = 0;
};

TEST_F(SceneTest, PausedApplicationStopsUpdatingAfterItsDelayUnlessQuitting) {
    PausedHost host;
    InputDispatcher::setHost(&host);
    int updates = 0, postUpdates = 0;
    dispatcher->m_gameUpdateSignal.add([&](float) { ++updates; });
    dispatcher->m_postUpdateSignal.add([&](float) { ++postUpdates; });
    EXPECT_TRUE(dispatcher->processFrame(0.5f));
    // Of the delay of 1.0 the first frame uses 0.5, and the 0.6 given here is more than the 0.5
    // left.
    EXPECT_FALSE(dispatcher->processFrame(0.6f));  // the delay runs out here
    EXPECT_FALSE(dispatcher->processFrame(0.6f));
    EXPECT_EQ(updates, 1);
    // The post-update signal fires in all three frames, paused or not, while the game update ran
    // only in the first.
    EXPECT_EQ(postUpdates, 3);
    // The audio is paused once, at the moment the delay runs out, and not again in the frames
    // after it.
    EXPECT_EQ(host.audioPauses, 1);
    // A quit request overrides the pause, so the frame runs although the delay is long used up.
    host.quit = true;
    EXPECT_TRUE(dispatcher->processFrame(0.1f));
    InputDispatcher::setHost(nullptr);
}

}  // namespace QORSceneTest

namespace QORSceneTest {

class TraceHost : public InputHost {
public:
    // Level one is the level at which the test below expects clicks to be traced and drag focus
    // events to be left out.
    int getInputLogLevel() const override { return 1; }
};

TEST_F(SceneTest, TraceAtLevelOneNamesClicksButNotDragFocusEvents) {
    TraceHost host;
    InputDispatcher::setHost(&host);
    Entity* parent = entity("parent", game);
    Entity* child = entity("child", parent);
    frame();
    ScreenFocusInfo focus;
    {
        LogCapture capture;
        HandledFocusScope scope(&focus);
        child->respond(EInputDragFocusIn, &focus);
        // Checked before the click is sent, because the capture keeps collecting and would then
        // hold the click's lines too.
        EXPECT_EQ(capture.text(), "");
        child->respond(EInputClickBegin, &focus);
        const std::string text = capture.text();
        EXPECT_NE(text.find("Responding for onClickBegin:"), std::string::npos) << text;
        EXPECT_NE(text.find("+ onClickBegin 'child'"), std::string::npos) << text;
        EXPECT_NE(text.find("  + onClickBegin - CHILD EVENT IGNORED BY 'parent'"), std::string::npos) << text;
        // Each ancestor adds two spaces of indent: child 0, parent 2, game 4, root 6. No stop
        // responder is given, so the click travels all the way to the root.
        EXPECT_NE(text.find("      + onClickBegin - CHILD EVENT IGNORED BY 'root'"), std::string::npos) << text;
    }
    InputDispatcher::setHost(nullptr);
}

}  // namespace QORSceneTest
