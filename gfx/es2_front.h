// The ES renderer's front: the GL 1.1 state machine behind the table's
// entries (the switches, the matrix stacks, Begin and End, the setters and
// GL's error rules), which records what is drawn into a frame
// (gfx/es2_frame.h) instead of drawing it. The frame is replayed by the
// backend (gfx/es2_backend.h) at Flush (before the picture is shown),
// ReadPixels and Finish, and before textures change.
//
// Matrices are kept in the order and precision the desktop GL keeps them
// (single precision, each operation multiplied onto the current matrix);
// lighting, fog, texturing, sphere mapping and the alpha test happen in the
// shaders of es2_shaders.cpp, per vertex and per fragment where GL 1.1 does
// them. A draw command stays open while nothing that changes how it looks
// changes, so a model's objects that share a transform and a material are
// one draw.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "gfx/es2_frame.h"
#include "gfx/gl.h"
#include "math/mat4.h"

namespace es2 {

struct Vertex {
    float position[3];
    float normal[3];
    float color[4];
    float texCoord[2];
};

struct LightState {
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    float position[4] = {0, 0, 1, 0};     // eye space
    float spotDirection[3] = {0, 0, -1};  // eye space
    float spotExponent = 0.0f;
    float spotCutoff = 180.0f;
    float attenuation[3] = {1, 0, 0};
    bool enabled = false;
};

struct MaterialState {
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specular[4] = {0, 0, 0, 1};
    float emission[4] = {0, 0, 0, 1};
    float shininess = 0.0f;
};

constexpr int STACK_DEPTH = 32;
constexpr size_t NO_DRAW = (size_t)-1;

struct Es2Front {
    GLenum error = GL_NO_ERROR;

    // Matrices
    Mat4 stack[3][STACK_DEPTH];  // modelview, projection, texture
    int depth[3] = {0, 0, 0};
    int mode = 0;

    // Current vertex attributes and the primitive being gathered
    float color[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[2] = {0, 0};
    GLenum primitive = 0;
    bool inBegin = false;
    bool direct = false;            // the primitive's vertices go straight into the frame
    std::vector<Vertex> gathered;   // strips, fans, quads, lines and flat triangles until End
    std::vector<Vertex> assembled;  // their triangles, before they go into the frame
    size_t directStart = 0;         // GL_TRIANGLES go straight into the frame from here (floats)
    // Their vertices gather here in the open draw's layout, and go into the
    // frame a few thousand floats at a time (one insert each, rather than
    // one per vertex) and at End.
    static constexpr size_t STAGE_FLOATS = 4096;
    float stage[STAGE_FLOATS];
    size_t staged = 0;
    std::vector<float> clipped;     // scratch of the near-plane clipping

    // Switches (those the ES context has are recorded for it too)
    bool lighting = false, fog = false, texture2D = false, alphaTest = false;
    bool texGenS = false, texGenT = false, normalize = false, pointSmooth = false;
    bool blend = false, depthTest = false, cullFace = false, dither = true;
    GLenum shadeModel = GL_SMOOTH;
    GLenum alphaFunc = GL_ALWAYS;
    float alphaRef = 0.0f;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
    GLenum depthFunc = GL_LESS;
    bool depthMask = true;
    float lineWidth = 1.0f;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint maxViewport[2] = {4096, 4096};
    GLint unpackAlignment = 4, packAlignment = 4;
    GLuint boundTexture = 0;
    // Textures that do not repeat along s (bit 0) or t (bit 1); every other
    // texture repeats both ways, GL's default.
    std::unordered_map<GLuint, unsigned> notRepeating;
    GLenum texGenMode[2] = {GL_EYE_LINEAR, GL_EYE_LINEAR};

    // Lighting and fog
    LightState lights[8];
    MaterialState material;
    float lightModelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    bool localViewer = false;
    GLenum fogMode = GL_EXP;
    float fogDensity = 1.0f, fogStart = 0.0f, fogEnd = 1.0f;
    float fogColor[4] = {0, 0, 0, 0};

    // Recording
    Es2Frame frame;
    size_t openDraw = NO_DRAW;          // the draw command vertices are added to
    Layout layout;                      // of the open draw
    uint32_t blocks[BLOCK_COUNT] = {};  // the current snapshot of each kind; 0: to be taken
    bool nearPlaneValid = false;        // nearPlane is that of the current matrices
    float nearPlane[4] = {};            // in object space: d(v) = nearPlane . (v, 1) >= 0 inside
};

extern Es2Front* F;

inline void setError(GLenum e) {
    if (F->error == GL_NO_ERROR) F->error = e;
}

// GL takes no state change and no query between Begin and End: such a call
// is an error and changes nothing.
inline bool outsideBegin() {
    if (!F->inBegin) return true;
    setError(GL_INVALID_OPERATION);
    return false;
}

// Called before any change of what a draw looks like: the next vertices go
// into a new draw command.
inline void closeDraw() { F->openDraw = NO_DRAW; }
// The state a block holds changed: the next draw takes a new snapshot.
inline void invalidate(UniformBlockKind kind) { F->blocks[kind] = 0; }

inline Mat4& top(int which) { return F->stack[which][F->depth[which]]; }
inline Mat4& top() { return F->stack[F->mode][F->depth[F->mode]]; }

// Records a state command for the ES context, closing the open draw.
Command& record(CommandKind kind);
// Records one that does not change how draws look (the clear values): the
// open draw stays open.
Command& recordAside(CommandKind kind);
// Opens a draw command of this kind under the current state, or keeps the
// open one when it is of the same kind; sets F->layout.
void openDrawOf(DrawKind kind);
// Counts the vertices added to the frame since the open draw began.
void endVertices();
// Everything recorded is drawn, and the frame starts empty.
void replay();

bool texturing();
// The axes along which a texture does not repeat: bit 0 s, bit 1 t.
unsigned wrapsOf(GLuint texture);
ShaderKey currentKey(DrawKind kind);

// The table's entries, es2 followed by the name in the table.
#define ES2_DECLARE_ENTRY(ret, name, function, params) ret es2##name params;
GL_ENTRY_POINTS(ES2_DECLARE_ENTRY)
#undef ES2_DECLARE_ENTRY

}  // namespace es2
