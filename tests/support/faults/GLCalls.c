// The GL calls of a driver short of memory, or drawing into a window that goes (see Faults.h).
//   glupload  glTexImage2D; its "path" is the texture's size ("256x128"). A failed one makes no
//             texture image and leaves GL_OUT_OF_MEMORY for the calling thread's next glGetError,
//             as a driver that cannot allocate the image's storage does.
//   gldraw    glDrawArrays, glDrawElements and glDrawRangeElements (the last as the driver hands
//             it out through glXGetProcAddress, where GLEW finds it). A failed one draws nothing;
//             with kill=self the process ends in it, as a driver that crashes there; with
//             errno=ENOMEM it leaves GL_OUT_OF_MEMORY for the thread's next glGetError, as a
//             driver that cannot allocate what the draw needs.
//   glclear   glClear. A failed one loses the window it clears: the window the calling thread
//             draws into (its current GLX drawable) is destroyed through an X connection of the
//             library's own, as another program would destroy it, and the call then goes on into
//             the driver, which meets the gone window inside the clear, with the stack below
//             filled with 16384 in every word (what the driver's unset variables then hold).
#define _GNU_SOURCE
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "support/faults/Faults.h"

// The error a failed call left for the thread's next glGetError (GL_NO_ERROR: none).
static __thread GLenum t_pending_error = GL_NO_ERROR;

GLenum glGetError(void) {
    NEXT(GLenum (*)(void), glGetError);
    if (t_pending_error != GL_NO_ERROR) {
        const GLenum error = t_pending_error;
        t_pending_error = GL_NO_ERROR;
        return error;
    }
    return next_glGetError ? next_glGetError() : GL_NO_ERROR;
}

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
    char size[48];
    snprintf(size, sizeof(size), "%dx%d", (int)width, (int)height);
    struct qor_fault fault;
    if (qor_faults_check("glupload", size, &fault)) {
        t_pending_error = GL_OUT_OF_MEMORY;
        return;
    }
    NEXT(void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*), glTexImage2D);
    if (next_glTexImage2D) next_glTexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
}

// The X calls reached through the definitions the process has (the game links Xlib and GLX).
static void destroy_current_drawable(void) {
    Display* (*current_display)(void) = (Display * (*)(void)) dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay");
    GLXDrawable (*current_drawable)(void) = (GLXDrawable(*)(void))dlsym(RTLD_DEFAULT, "glXGetCurrentDrawable");
    Display* (*open_display)(const char*) = (Display * (*)(const char*)) dlsym(RTLD_DEFAULT, "XOpenDisplay");
    int (*destroy_window)(Display*, Window) = (int (*)(Display*, Window))dlsym(RTLD_DEFAULT, "XDestroyWindow");
    int (*sync)(Display*, Bool) = (int (*)(Display*, Bool))dlsym(RTLD_DEFAULT, "XSync");
    int (*close_display)(Display*) = (int (*)(Display*))dlsym(RTLD_DEFAULT, "XCloseDisplay");
    char* (*display_string)(Display*) = (char* (*)(Display*))dlsym(RTLD_DEFAULT, "XDisplayString");
    if (!current_display || !current_drawable || !open_display || !destroy_window || !sync || !close_display ||
        !display_string)
        return;
    Display* game = current_display();
    const GLXDrawable drawable = current_drawable();
    if (!game || drawable == 0) return;
    // Another client's request, seen through by the server before the call goes on.
    Display* other = open_display(display_string(game));
    if (!other) return;
    destroy_window(other, (Window)drawable);
    sync(other, False);
    close_display(other);
}

// The stack below the caller filled with 16384 in every word: a variable of the driver's that it
// reads before setting holds that number, the same in every run, and not whatever the calls
// before happened to leave there (a frame size the driver takes seconds to clear, where a size
// of millions of pixels a side would only fail to allocate).
static __attribute__((noinline)) void fill_the_stack_below(void) {
    volatile unsigned int words[16384];
    for (unsigned i = 0; i < sizeof(words) / sizeof(words[0]); ++i) words[i] = 16384u;
}

void glClear(GLbitfield mask) {
    struct qor_fault fault;
    NEXT(void (*)(GLbitfield), glClear);
    if (qor_faults_check("glclear", NULL, &fault)) {
        destroy_current_drawable();
        fill_the_stack_below();
    }
    if (next_glClear) next_glClear(mask);
}

// Whether the plan fails this draw; one failed with ENOMEM leaves GL_OUT_OF_MEMORY behind.
static int failedDraw(void) {
    struct qor_fault fault;
    if (!qor_faults_check("gldraw", NULL, &fault)) return 0;
    if (fault.error == ENOMEM) t_pending_error = GL_OUT_OF_MEMORY;
    return 1;
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    if (failedDraw()) return;
    NEXT(void (*)(GLenum, GLint, GLsizei), glDrawArrays);
    if (next_glDrawArrays) next_glDrawArrays(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    if (failedDraw()) return;
    NEXT(void (*)(GLenum, GLsizei, GLenum, const void*), glDrawElements);
    if (next_glDrawElements) next_glDrawElements(mode, count, type, indices);
}

typedef void (*qor_gl_function)(void);
typedef void (*qor_draw_range_elements)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*);
static qor_draw_range_elements g_driver_draw_range_elements;

static void draw_range_elements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type,
                                const void* indices) {
    if (failedDraw()) return;
    qor_draw_range_elements driver = __atomic_load_n(&g_driver_draw_range_elements, __ATOMIC_ACQUIRE);
    if (driver) driver(mode, start, end, count, type, indices);
}

// The driver's entry point for a name, or the one above standing in front of it.
static qor_gl_function stand_in(const GLubyte* name, qor_gl_function found) {
    if (!found || !name || strcmp((const char*)name, "glDrawRangeElements") != 0) return found;
    __atomic_store_n(&g_driver_draw_range_elements, (qor_draw_range_elements)found, __ATOMIC_RELEASE);
    return (qor_gl_function)draw_range_elements;
}

qor_gl_function glXGetProcAddressARB(const GLubyte* name) {
    NEXT(qor_gl_function (*)(const GLubyte*), glXGetProcAddressARB);
    return next_glXGetProcAddressARB ? stand_in(name, next_glXGetProcAddressARB(name)) : NULL;
}

qor_gl_function glXGetProcAddress(const GLubyte* name) {
    NEXT(qor_gl_function (*)(const GLubyte*), glXGetProcAddress);
    return next_glXGetProcAddress ? stand_in(name, next_glXGetProcAddress(name)) : NULL;
}
