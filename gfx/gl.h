// The drawing seam. Every GL call of the engine, the tools, the tests and the
// benchmarks goes through the table `gl`, written as the GL 1.1 call without
// its prefix: gl.Begin(GL_TRIANGLES), gl.Vertex3fv(p), gl.Build2DMipmaps(...).
//
// Two implementations fill the table, chosen once a context is current:
//  - useGl11Renderer: the desktop's own GL 1.1 entry points (and GLU's), the
//    calls exactly as they were made before there was a seam;
//  - useEs2Renderer (gfx/es2_renderer.cpp): the same fixed-function pipeline
//    built on OpenGL ES 2.0 / WebGL 1, for contexts that have no GL 1.1.
// Code above the seam only ever sees the table: it never knows which one runs.
//
// The ES renderer covers what the program uses and answers everything else
// with GL_INVALID_ENUM (or nothing for a query it does not know): immediate
// mode with triangles, strips, fans and lines; the three matrix stacks;
// lights, the light model, front materials; linear fog; sphere-map texture
// coordinates; texture modulate with mipmaps; the alpha test; blending; the
// depth test and mask; face culling; line width.
#pragma once

#include <GL/gl.h>

#include <string>

struct GlFunctions {
    // Immediate mode
    void (*Begin)(GLenum mode);
    void (*End)();
    void (*Vertex2f)(GLfloat x, GLfloat y);
    void (*Vertex3f)(GLfloat x, GLfloat y, GLfloat z);
    void (*Vertex3fv)(const GLfloat* v);
    void (*Color4f)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
    void (*Color4fv)(const GLfloat* v);
    void (*TexCoord2f)(GLfloat s, GLfloat t);
    void (*TexCoord2fv)(const GLfloat* v);
    void (*Normal3fv)(const GLfloat* v);

    // Matrices
    void (*MatrixMode)(GLenum mode);
    void (*LoadIdentity)();
    void (*PushMatrix)();
    void (*PopMatrix)();
    void (*Translatef)(GLfloat x, GLfloat y, GLfloat z);
    void (*Rotatef)(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
    void (*Scalef)(GLfloat x, GLfloat y, GLfloat z);
    void (*Frustum)(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar);
    void (*Ortho)(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar);
    void (*LookAt)(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                   GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ);
    void (*Viewport)(GLint x, GLint y, GLsizei width, GLsizei height);

    // Switches and fragment state
    void (*Enable)(GLenum cap);
    void (*Disable)(GLenum cap);
    GLboolean (*IsEnabled)(GLenum cap);
    void (*BlendFunc)(GLenum sfactor, GLenum dfactor);
    void (*AlphaFunc)(GLenum func, GLclampf ref);
    void (*DepthFunc)(GLenum func);
    void (*DepthMask)(GLboolean flag);
    void (*ShadeModel)(GLenum mode);
    void (*Hint)(GLenum target, GLenum mode);
    void (*LineWidth)(GLfloat width);
    void (*ClearColor)(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
    void (*ClearDepth)(GLclampd depth);
    void (*Clear)(GLbitfield mask);

    // Lights, materials, fog, texture coordinate generation
    void (*Lightf)(GLenum light, GLenum pname, GLfloat param);
    void (*Lightfv)(GLenum light, GLenum pname, const GLfloat* params);
    void (*LightModelf)(GLenum pname, GLfloat param);
    void (*LightModelfv)(GLenum pname, const GLfloat* params);
    void (*Materialf)(GLenum face, GLenum pname, GLfloat param);
    void (*Materialfv)(GLenum face, GLenum pname, const GLfloat* params);
    void (*Fogf)(GLenum pname, GLfloat param);
    void (*Fogfv)(GLenum pname, const GLfloat* params);
    void (*Fogi)(GLenum pname, GLint param);
    void (*TexGeni)(GLenum coord, GLenum pname, GLint param);

    // Textures
    void (*GenTextures)(GLsizei n, GLuint* textures);
    void (*DeleteTextures)(GLsizei n, const GLuint* textures);
    void (*BindTexture)(GLenum target, GLuint texture);
    void (*TexParameteri)(GLenum target, GLenum pname, GLint param);
    void (*PixelStorei)(GLenum pname, GLint param);
    void (*TexImage2D)(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                       GLint border, GLenum format, GLenum type, const GLvoid* pixels);
    // gluBuild2DMipmaps: 0 on success, a GLU error code otherwise.
    GLint (*Build2DMipmaps)(GLenum target, GLint components, GLint width, GLint height, GLenum format,
                            GLenum type, const void* data);

    // Queries and read-back
    void (*GetFloatv)(GLenum pname, GLfloat* params);
    void (*GetIntegerv)(GLenum pname, GLint* params);
    GLenum (*GetError)();
    const GLubyte* (*GetString)(GLenum name);
    void (*ReadBuffer)(GLenum mode);
    // GL_RGBA or GL_BGRA, GL_UNSIGNED_BYTE.
    void (*ReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                       GLvoid* pixels);
    void (*Finish)();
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
// Parses "gl11"/"gl" or "es2"/"gles2"; false for anything else.
bool parseRendererName(const char* text, RendererKind& kind);
