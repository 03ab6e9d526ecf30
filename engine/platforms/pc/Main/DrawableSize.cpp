#include "platforms/pc/Main/DrawableSize.h"

// Kept apart: Xlib's macros (None, Bool, Status...) stay out of the window code.
#include <GL/glx.h>

namespace QOREngine {

bool currentDrawableSize(unsigned int& width, unsigned int& height) {
    width = height = 0;
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return false;
    glXQueryDrawable(display, drawable, GLX_WIDTH, &width);
    glXQueryDrawable(display, drawable, GLX_HEIGHT, &height);
    return width > 0 && height > 0;
}

}  // namespace QOREngine
