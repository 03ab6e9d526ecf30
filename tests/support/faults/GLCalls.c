// The GL calls of a driver short of memory (see Faults.h).
//   glupload  glTexImage2D; its "path" is the texture's size ("256x128"). A failed one makes no
//             texture image and leaves GL_OUT_OF_MEMORY for the calling thread's next glGetError,
//             as a driver that cannot allocate the image's storage does.
//   gldraw    glDrawArrays, glDrawElements and glDrawRangeElements (the last as the driver hands
//             it out through glXGetProcAddress, where GLEW finds it). A failed one draws nothing;
//             with kill=self the process ends in it, as a driver that crashes there; with
//             errno=ENOMEM it leaves GL_OUT_OF_MEMORY for the thread's next glGetError, as a
//             driver that cannot allocate what the draw needs.
#define _GNU_SOURCE
#include <GL/gl.h>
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
