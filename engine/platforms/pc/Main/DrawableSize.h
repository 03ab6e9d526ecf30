#pragma once
// The size in pixels of the drawable the current OpenGL context draws into, as the X server
// knows it (not the size the window was asked to take).
namespace QOREngine {

// False when there is no current context or the server did not answer.
bool currentDrawableSize(unsigned int& width, unsigned int& height);

}  // namespace QOREngine
