// The OpenGL ES 2.0 entry points the ES renderer calls, looked up once from
// the context (the desktop) or linked directly (WebGL under emscripten).
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES2/gl2.h>
#else
// glext.h declares the functions themselves only when this is defined before it is included, and
// the decltype(&::name) in Es2Api needs those declarations.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#endif

// The one list of entry points. Each use passes a macro as X that is applied to every name: Es2Api
// declares a pointer from it and es2_renderer.cpp loads that pointer. A function added here is
// thus declared and loaded, and on the desktop a context without it is refused.
#define ES2_ENTRY_POINTS(X)                                                                              \
    X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) X(glBindTexture)        \
    X(glBlendFunc) X(glBufferData) X(glClear) X(glClearColor) X(glClearDepthf) X(glCompileShader)        \
    X(glCreateProgram) X(glCreateShader) X(glCullFace) X(glDeleteBuffers) X(glDeleteProgram)            \
    X(glDeleteShader) X(glDeleteTextures) X(glDepthFunc) X(glDepthMask) X(glDisable)                     \
    X(glDisableVertexAttribArray) X(glDrawArrays) X(glEnable) X(glEnableVertexAttribArray) X(glFinish)   \
    X(glFrontFace) X(glGenBuffers) X(glGenTextures) X(glGetError) X(glGetFloatv) X(glGetIntegerv)        \
    X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetShaderInfoLog) X(glGetShaderiv) X(glGetString)       \
    X(glGetUniformLocation) X(glIsEnabled) X(glLinkProgram) X(glPixelStorei) X(glReadPixels) X(glScissor)             \
    X(glShaderSource) X(glTexImage2D) X(glTexParameteri) X(glUniform1f) X(glUniform1i) X(glUniform2f) X(glUniform2fv) \
    X(glUniform3fv) X(glUniform4fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glUseProgram)          \
    X(glVertexAttribPointer) X(glViewport)

struct Es2Api {
// The pointer takes its exact type from the GL header. decltype does not evaluate its operand, so
// this alone makes no link to the function.
#define ES2_DECLARE(name) decltype(&::name) name = nullptr;
    ES2_ENTRY_POINTS(ES2_DECLARE)
#undef ES2_DECLARE
};

extern Es2Api es;
