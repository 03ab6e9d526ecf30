#pragma once
// The engine's own modal dialog inside the game window: a frame with a draggable title bar, a
// message and one or two grey buttons, each of which closes it. The application's message
// operation shows it in fullscreen when the scripts define no displayMessage.
#include <string>

#include "Core/Math/Vector2.h"

namespace QOREngine {

class ButtonEntity;
class WindowEntity;

// One "OK" button.
WindowEntity* showMessageBox(const std::string& title, const std::string& message);
WindowEntity* showMessageBox(const std::string& title, const std::string& message, const std::string& okCaption);
// An empty cancel caption gives the one-button dialog.
WindowEntity* showMessageBox(const std::string& title, const std::string& message, const std::string& okCaption,
                             const std::string& cancelCaption);

// A modal frame window of that size with its background, title bar and title; dragging the
// title bar moves it, kept inside the visible world.
WindowEntity* createMessageFrame(const Vector2<float>& size, const std::string& title);
// A 100 x 20 default button with the caption, attached to and registered in the window.
ButtonEntity* createMessageBoxButton(WindowEntity* window, const Vector2<float>& position, const std::string& caption);

}  // namespace QOREngine
