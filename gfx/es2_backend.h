// The ES renderer's backend: the only part that calls OpenGL ES. It replays
// a recorded frame (gfx/es2_frame.h) with one upload of its vertices, keeps
// the programs' uniforms and the vertex attribute pointers as they were last
// set so that it sets only what changed, and owns textures and read-back.
// It knows nothing of the GL 1.1 state the front keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <GL/gl.h>
#include "gfx/es2_frame.h"

namespace es2 {

struct Es2Counts {
    uint64_t replays = 0;  // frames replayed (each with one upload, when it drew anything)
    uint64_t uploads = 0;  // vertex uploads
    uint64_t draws = 0;    // draw calls
};

// Sets up the vertex buffer and the texture unit, reads the viewport and its
// largest size, and builds the first program (a context whose compiler fails
// is refused now). False with the reason.
bool backendStart(const ShaderKey& first, GLint viewport[4], GLint maxViewport[2], std::string& error);
void backendStop();

// Draws the frame and empties it. A program that will not build ends the
// run (said once, with its log) and nothing more is drawn.
void backendReplay(Es2Frame& frame);
const Es2Counts& backendCounts();

// Texture level upload of tight or aligned rows of `from` texels into the
// internal format `to` (ES wants them the same: RGB gains an opaque alpha,
// RGBA loses its alpha); `unpackAlignment` is restored after.
void backendUploadLevel(GLint level, GLenum to, GLenum from, int width, int height, const uint8_t* texels,
                        size_t rowBytes, GLint unpackAlignment);
// RGBA or BGRA bytes of the picture, rows `packAlignment` aligned.
void backendReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, bool bgra, GLvoid* pixels,
                       GLint packAlignment);

int componentsOf(GLenum format);
size_t rowBytes(int width, int components, int alignment);

// The rest of what the front passes on, unchanged.
void backendGenTextures(GLsizei n, GLuint* textures);
void backendDeleteTextures(GLsizei n, const GLuint* textures);
void backendTexParameteri(GLenum target, GLenum pname, GLint param);
void backendPixelStorei(GLenum pname, GLint param);
void backendGetFloatv(GLenum pname, GLfloat* params);
void backendGetIntegerv(GLenum pname, GLint* params);
GLenum backendGetError();
const GLubyte* backendGetString(GLenum name);
void backendFinish();

}  // namespace es2
