#include "GUI/Windows/MessageBox.h"

#include <algorithm>
#include <memory>

#include "Core/Input/ScreenFocus.h"
#include "GUI/ButtonEntity.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "GameObjects/Rect3dEntity.h"
#include "GameObjects/TextEntity.h"
#include "Main/IWindow.h"

namespace QOREngine {

namespace {

constexpr float kTitleBarHeight = 19.0f;
// The highest place of the title bar's top edge.
constexpr float kTitleBarTopLimit = 32.0f;
// The room kept between the title bar and the world's edges: its doubled border's outer line lies
// one unit outside it, and a line fills the pixel beside it.
constexpr float kTitleBarMargin = 2.0f;

// The visible world; without a game window, the default 1366 x 768 world.
Rectangle<float> visibleWorld() {
    if (IWindow::m_instance) return IWindow::m_instance->getWorldRect();
    return Rectangle<float>(0.0f, 0.0f, 1366.0f, 768.0f);
}

Vector2<float> worldCentre() {
    if (IWindow::m_instance) return IWindow::m_instance->getBaseWorldSize() * 0.5f;
    return Vector2<float>(683.0f, 384.0f);
}

Rect3dEntity* raisedRect(const char* name, const Vector2<float>& size, float grey, WindowEntity* window) {
    Rect3dEntity* rect = new Rect3dEntity();
    rect->setName(name);
    rect->setSize(size);
    rect->getBackground()->setColor(Colorf(grey, grey, grey, 1.0f));
    rect->getBorder()->setRaised(true);
    rect->getBorder()->setDoubleLine(true);
    rect->attachAsPart(window);
    return rect;
}

}  // namespace

WindowEntity* createMessageFrame(const Vector2<float>& size, const std::string& title) {
    WindowEntity* window = INSTANCE(WindowManager)->createModalWindow();
    window->setBoundingBox(Rectangle<float>(size.x, size.y));
    raisedRect("backgroundRect", size, 0.4f, window);
    Rect3dEntity* titleBar = raisedRect("title_bar", Vector2<float>(size.x, kTitleBarHeight), 0.2f, window);
    titleBar->setPosition(Vector2<float>(0.0f, -size.y / 2 - kTitleBarHeight / 2));
    titleBar->setHitIsAlphaTested(false);  // a flat rectangle: its whole box takes the press
    titleBar->setHandlingChildEvents(true);  // also a press on its border lines
    // The pointer's offset from the frame's centre, taken at the press: the frame then follows the
    // pointer from where it was pressed, not by the whole motion of the frame of the press.
    struct Grab {
        Vector2<float> offset;
        bool taken = false;
    };
    auto grab = std::make_shared<Grab>();
    window->connectOwnSlot(titleBar->onClickBegin, [window, grab](Entity*, ScreenFocusInfo* focus) {
        if (!focus) return;
        grab->offset = window->getScrPosition() - focus->getScrPosition();
        grab->taken = focus->startDrag(window);
    });
    window->onDragFocusKeep.add([grab](Entity*, ScreenFocusInfo* focus) {
        if (!focus) return;
        InputResponder* dragged = focus->getDragResponder();
        WindowEntity* frame = dragged ? dynamic_cast<WindowEntity*>(dragged) : nullptr;
        if (!frame) return;
        if (!grab->taken) {
            // A drag begun elsewhere: from where the pointer stood before this frame's motion.
            grab->offset = frame->getScrPosition() - (focus->getScrPosition() - focus->getLastMove());
            grab->taken = true;
        }
        const Rectangle<float>& box = frame->getBoundingBox();
        const Vector2<float> size(box.getWidth(), box.getHeight());
        frame->setScrPosition(placeMessageFrame(focus->getScrPosition() + grab->offset, size, visibleWorld()));
    });
    for (InputNotificationMember* end : {&window->onDragFinish, &window->onDragAbort})
        end->add([grab](Entity*, ScreenFocusInfo*) { grab->taken = false; });
    TextEntity* caption = new TextEntity();
    caption->setText(title);
    caption->setFontSize(15.0f);
    caption->setTextAlignment(TextEntity::ETextHorizontalAlignmentLeft);
    caption->setHotSpotType(TextEntity::ETextHotSpotTypeLeft);
    caption->setRespondable(false);
    caption->setOrder(2.0f);
    caption->setPosition(Vector2<float>(5.0f - size.x / 2, -size.y / 2 - kTitleBarHeight / 2));
    caption->attachAsPart(window);
    return window;
}

Vector2<float> placeMessageFrame(const Vector2<float>& at, const Vector2<float>& frameSize,
                                 const Rectangle<float>& world) {
    const Vector2<float> lo = world.getLeftTop() + Vector2<float>(kTitleBarMargin, kTitleBarMargin);
    const Vector2<float> hi = world.getRightBottom() - Vector2<float>(kTitleBarMargin, kTitleBarMargin);
    const float halfWidth = frameSize.x / 2, halfHeight = frameSize.y / 2;
    // The bar spans the frame's width; its top edge lies the bar's height above the frame's top.
    const float minX = lo.x + halfWidth;
    const float minTop = std::max(lo.y, kTitleBarTopLimit);
    const float top = std::clamp(at.y - halfHeight - kTitleBarHeight, minTop,
                                 std::max(minTop, hi.y - kTitleBarHeight));
    return Vector2<float>(std::clamp(at.x, minX, std::max(minX, hi.x - halfWidth)),
                          top + kTitleBarHeight + halfHeight);
}

ButtonEntity* createMessageBoxButton(WindowEntity* window, const Vector2<float>& position, const std::string& caption) {
    TextEntity* text = new TextEntity();
    text->setName("buttonText");
    text->setText(caption);
    text->setFontSize(15.0f);
    text->setColor(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
    ButtonEntity* button = createDefaultButton(Vector2<float>(100.0f, 20.0f), text);
    button->attachAsPart(window);
    window->registerControl(button);
    button->setPosition(position);
    return button;
}

WindowEntity* showMessageBox(const std::string& title, const std::string& message) {
    return showMessageBox(title, message, "OK", "");
}

WindowEntity* showMessageBox(const std::string& title, const std::string& message, const std::string& okCaption) {
    return showMessageBox(title, message, okCaption, "");
}

WindowEntity* showMessageBox(const std::string& title, const std::string& message, const std::string& okCaption,
                             const std::string& cancelCaption) {
    TextEntity* text = new TextEntity();
    text->setName("message");
    text->setText(message);
    text->setFontSize(18.0f);
    text->setColor(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
    text->setPosition(Vector2<float>(0.0f, -25.0f));
    text->setOrder(1.0f);
    WindowEntity* frame = createMessageFrame(Vector2<float>(360.0f, 120.0f), title);
    frame->setPosition(worldCentre());
    text->attachAsPart(frame);
    auto addButton = [frame](const char* name, const Vector2<float>& at, const std::string& caption) {
        ButtonEntity* button = createMessageBoxButton(frame, at, caption);
        button->setName(name);
        button->setOrder(2.0f);
        button->onPress.add([frame](Entity*, ScreenFocusInfo*) { frame->destroy(); });
    };
    if (cancelCaption.empty()) {
        addButton("okButton", Vector2<float>(0.0f, 35.0f), okCaption);
    } else {
        addButton("okButton", Vector2<float>(90.0f, 35.0f), okCaption);
        addButton("cancelButton", Vector2<float>(-90.0f, 35.0f), cancelCaption);
    }
    return frame;
}

}  // namespace QOREngine
