#pragma once
// The engine's own modal dialog inside the game window: a frame with a draggable title bar, a
// message and one or two grey buttons, each of which closes it. The application's message
// operation shows it in fullscreen when the scripts define no displayMessage.
#include <string>

#include "Core/Math/Rectangle.h"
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
// title bar moves it with the pointer from the press on, kept as placeMessageFrame says.
WindowEntity* createMessageFrame(const Vector2<float>& size, const std::string& title);
// Where a frame of that size may stand (its centre, in screen coordinates) nearest to `at`: its
// title bar, just above the frame, lies wholly inside the visible world with its border (2 units
// in from each edge), and its top edge no higher than y 32. In a world smaller than the bar, the
// bar's left end and top stay in.
Vector2<float> placeMessageFrame(const Vector2<float>& at, const Vector2<float>& frameSize,
                                 const Rectangle<float>& world);
// A 100 x 20 default button with the caption, attached to and registered in the window.
ButtonEntity* createMessageBoxButton(WindowEntity* window, const Vector2<float>& position, const std::string& caption);

}  // namespace QOREngine
