#include "GUI/Windows/MessageBox.h"

#include <algorithm>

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
    titleBar->onClickBegin.add([window](Entity*, ScreenFocusInfo* focus) {
        if (focus) focus->startDrag(window);
    });
    window->onDragFocusKeep.add([](Entity*, ScreenFocusInfo* focus) {
        if (!focus) return;
        InputResponder* dragged = focus->getDragResponder();
        WindowEntity* frame = dragged ? dynamic_cast<WindowEntity*>(dragged) : nullptr;
        if (!frame) return;
        // Kept inside the visible world: the centre stays on screen and the title bar's top
        // edge between the world's top and the last place where the bar is still seen.
        const Rectangle<float> world = visibleWorld();
        const float h = frame->getBoundingBox().getHeight();
        Vector2<float> at = frame->getScrPosition() + focus->getLastMove();
        const Vector2<float> lo = world.getLeftTop(), hi = world.getRightBottom();
        at.x = std::clamp(at.x, lo.x, std::max(lo.x, hi.x));
        const float minY = lo.y + kTitleBarHeight + h / 2;
        at.y = std::clamp(at.y, minY, std::max(minY, hi.y + h / 2));
        frame->setScrPosition(at);
    });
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
