// The drawing seam. Every GL call of the engine, the tools, the tests and the
// benchmarks goes through the table `gl`, written as the GL 1.1 call without
// its prefix: gl.Begin(GL_TRIANGLES), gl.Vertex3fv(p), gl.Build2DMipmaps(...).
// The table and both of its sides are generated from one list of entries,
// GL_ENTRY_POINTS below.
//
// Two implementations fill the table, chosen once a context is current
// (gfx/gl.cpp):
//  - useGl11Renderer: the desktop's own GL 1.1 entry points (and GLU's), the
//    calls exactly as they were made before there was a seam (gfx/gl11.cpp);
//  - useEs2Renderer: the same fixed-function pipeline built on OpenGL ES 2.0
//    / WebGL 1, for contexts that have no GL 1.1 (gfx/es2_*): a front that
//    is the GL 1.1 state machine records each frame, a backend replays it
//    with one upload at Flush (swapScreen flushes before the picture is
//    shown), ReadPixels and Finish.
// Code above the seam only ever sees the table: it never knows which one runs.
//
// The ES renderer covers what the program uses and answers everything else
// with GL_INVALID_ENUM (or nothing for a query it does not know): immediate
// mode with triangles, strips, fans and lines; the three matrix stacks;
// lights, the light model, front materials; linear fog; sphere-map texture
// coordinates; texture modulate with mipmaps; the alpha test; blending; the
// depth test and mask; face culling; line width. Triangles reaching outside
// the near plane are clipped before the driver sees them, as GL clips them.
#pragma once

#include <GL/gl.h>

#include <string>

// The table's entries: X(return type, name in the table, the desktop's
// function, (parameters)). The table, the desktop's side and the ES side are
// all generated from this one list, so an entry cannot be filled with a
// neighbour's function.
#define GL_ENTRY_POINTS(X) \
    /* Immediate mode */ \
    X(void, Begin, glBegin, (GLenum mode)) \
    X(void, End, glEnd, ()) \
    X(void, Vertex2f, glVertex2f, (GLfloat x, GLfloat y)) \
    X(void, Vertex3f, glVertex3f, (GLfloat x, GLfloat y, GLfloat z)) \
    X(void, Vertex3fv, glVertex3fv, (const GLfloat* v)) \
    X(void, Color4f, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a)) \
    X(void, Color4fv, glColor4fv, (const GLfloat* v)) \
    X(void, TexCoord2f, glTexCoord2f, (GLfloat s, GLfloat t)) \
    X(void, TexCoord2fv, glTexCoord2fv, (const GLfloat* v)) \
    X(void, Normal3fv, glNormal3fv, (const GLfloat* v)) \
    /* Matrices */ \
    X(void, MatrixMode, glMatrixMode, (GLenum mode)) \
    X(void, LoadIdentity, glLoadIdentity, ()) \
    X(void, PushMatrix, glPushMatrix, ()) \
    X(void, PopMatrix, glPopMatrix, ()) \
    X(void, Translatef, glTranslatef, (GLfloat x, GLfloat y, GLfloat z)) \
    X(void, Rotatef, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z)) \
    X(void, Scalef, glScalef, (GLfloat x, GLfloat y, GLfloat z)) \
    X(void, Frustum, glFrustum, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, \
      GLdouble zFar)) \
    X(void, Ortho, glOrtho, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, \
      GLdouble zFar)) \
    X(void, LookAt, gluLookAt, (GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, \
      GLdouble centerY, GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ)) \
    X(void, Viewport, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height)) \
    /* Switches and fragment state */ \
    X(void, Enable, glEnable, (GLenum cap)) \
    X(void, Disable, glDisable, (GLenum cap)) \
    X(GLboolean, IsEnabled, glIsEnabled, (GLenum cap)) \
    X(void, BlendFunc, glBlendFunc, (GLenum sfactor, GLenum dfactor)) \
    X(void, AlphaFunc, glAlphaFunc, (GLenum func, GLclampf ref)) \
    X(void, DepthFunc, glDepthFunc, (GLenum func)) \
    X(void, DepthMask, glDepthMask, (GLboolean flag)) \
    X(void, ShadeModel, glShadeModel, (GLenum mode)) \
    X(void, Hint, glHint, (GLenum target, GLenum mode)) \
    X(void, LineWidth, glLineWidth, (GLfloat width)) \
    X(void, ClearColor, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a)) \
    X(void, ClearDepth, glClearDepth, (GLclampd depth)) \
    X(void, Clear, glClear, (GLbitfield mask)) \
    /* Lights, materials, fog, texture coordinate generation */ \
    X(void, Lightf, glLightf, (GLenum light, GLenum pname, GLfloat param)) \
    X(void, Lightfv, glLightfv, (GLenum light, GLenum pname, const GLfloat* params)) \
    X(void, LightModelf, glLightModelf, (GLenum pname, GLfloat param)) \
    X(void, LightModelfv, glLightModelfv, (GLenum pname, const GLfloat* params)) \
    X(void, Materialf, glMaterialf, (GLenum face, GLenum pname, GLfloat param)) \
    X(void, Materialfv, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params)) \
    X(void, Fogf, glFogf, (GLenum pname, GLfloat param)) \
    X(void, Fogfv, glFogfv, (GLenum pname, const GLfloat* params)) \
    X(void, Fogi, glFogi, (GLenum pname, GLint param)) \
    X(void, TexGeni, glTexGeni, (GLenum coord, GLenum pname, GLint param)) \
    /* Textures */ \
    X(void, GenTextures, glGenTextures, (GLsizei n, GLuint* textures)) \
    X(void, DeleteTextures, glDeleteTextures, (GLsizei n, const GLuint* textures)) \
    X(void, BindTexture, glBindTexture, (GLenum target, GLuint texture)) \
    X(void, TexParameteri, glTexParameteri, (GLenum target, GLenum pname, GLint param)) \
    X(void, PixelStorei, glPixelStorei, (GLenum pname, GLint param)) \
    X(void, TexImage2D, glTexImage2D, (GLenum target, GLint level, GLint internalFormat, GLsizei width, \
      GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels)) \
    /* gluBuild2DMipmaps: 0 on success, a GLU error code otherwise. */ \
    X(GLint, Build2DMipmaps, gluBuild2DMipmaps, (GLenum target, GLint components, GLint width, GLint height, \
      GLenum format, GLenum type, const void* data)) \
    /* Queries and read-back */ \
    X(void, GetFloatv, glGetFloatv, (GLenum pname, GLfloat* params)) \
    X(void, GetIntegerv, glGetIntegerv, (GLenum pname, GLint* params)) \
    X(GLenum, GetError, glGetError, ()) \
    X(const GLubyte*, GetString, glGetString, (GLenum name)) \
    X(void, ReadBuffer, glReadBuffer, (GLenum mode)) \
    /* GL_RGBA or GL_BGRA, GL_UNSIGNED_BYTE. */ \
    X(void, ReadPixels, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, \
      GLenum type, GLvoid* pixels)) \
    X(void, Finish, glFinish, ()) \
    /* What was drawn reaches the picture (the ES renderer draws the frame it \
       recorded): called before the picture is shown. */ \
    X(void, Flush, glFlush, ())

struct GlFunctions {
#define GL_ENTRY_DECLARE(ret, name, function, params) ret(*name) params;
    GL_ENTRY_POINTS(GL_ENTRY_DECLARE)
#undef GL_ENTRY_DECLARE
};

extern GlFunctions gl;

enum RendererKind {
    RENDERER_GL11,  // the desktop's OpenGL 1.1 (compatibility context)
    RENDERER_ES2,   // OpenGL ES 2.0 or WebGL 1
};

// Looks up a GL entry point of the current context by name (the platform's
// loader); null when the context has none of that name.
typedef void* (*GlProcLoader)(const char* name);

// Fills the table for the current GL 1.1 context. False (with the reason) on
// a build without the desktop GL.
bool useGl11Renderer(std::string& error);
// Fills the table with the ES renderer on the current ES 2.0 (or later, or
// WebGL) context: loads its entry points, checks the version and compiles
// the first shader. False with the reason (what is missing, or the shader's
// log) when the context cannot serve; the table then stays as it was.
bool useEs2Renderer(GlProcLoader loader, std::string& error);
// Releases the renderer's GL objects (before its context goes) and puts the
// GL 1.1 table back (where the build has one), the table a program starts with.
void releaseRenderer();
// The renderer the table holds.
RendererKind activeRenderer();
// "gl11" or "es2".
const char* rendererName(RendererKind kind);
// Test hook: the ES renderer's shader sources are made not to compile, to
// show how a failing shader is reported.
void setShaderFailureForTest(bool broken);
// What the ES renderer sent its context since it started: frames replayed,
// vertex uploads and draw calls (zero on the GL 1.1 path, which draws as it
// is called).
struct RendererCounts {
    unsigned long long replays = 0, uploads = 0, draws = 0;
};
RendererCounts rendererCounts();
// Parses "gl11"/"gl" or "es2"/"gles2"; false for anything else.
bool parseRendererName(const char* text, RendererKind& kind);
