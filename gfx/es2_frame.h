// What the ES renderer's front records and its backend replays: one frame's
// vertices in one array and the list of commands that draw them, as sokol_gl
// records a frame on top of sokol_gfx.
//
// A draw command names its shader (the key), the uniform blocks it is drawn
// with and a run of vertices (first, count) in the stride of its layout; the
// other commands are the ES state changes between draws, in order. Uniform
// blocks are snapshots taken when a draw is recorded after the state they
// hold changed: draws that share a block share its id, and the backend sends
// a block to a program only when that program last had another.
#pragma once

#include <cstdint>
#include <vector>

#include "gfx/es2_shaders.h"

namespace es2 {

enum UniformBlockKind {
    BLOCK_MATRIX,          // the modelview, its product with the projection, the normal matrix
    BLOCK_TEXTURE_MATRIX,  // the texture matrix as sent (its translation reduced for repeating textures)
    BLOCK_LIGHTING,        // the scene colour, the material's alpha and shininess, the eight lights
    BLOCK_FOG,             // fog colour and the fog's two numbers
    BLOCK_ALPHA,           // the alpha test's threshold
    BLOCK_LINE,            // viewport, target size, half the line width (wide lines)
    BLOCK_COUNT
};

struct MatrixBlock {
    float mvp[16], modelView[16], normal[9];
};
struct TextureMatrixBlock {
    float m[16];
};
struct LightingBlock {
    float scene[3], materialAlpha, shininess;
    float position[8][4], ambient[8][3], diffuse[8][3], specular[8][3], attenuation[8][3], spotDirection[8][3];
    float spotCone[8][2];
};
struct FogBlock {
    float color[3], fog[2];
};
struct AlphaBlock {
    float threshold;
};
struct LineBlock {
    float viewport[4], targetSize[2], halfWidth;
};

// Snapshots of one kind; ids run on from frame to frame (0 is none), so a
// program's "last sent" id never matches a block of a later frame by chance.
template <class T>
struct BlockList {
    uint32_t first = 1;
    std::vector<T> items;
    uint32_t add(const T& block) {
        items.push_back(block);
        return first + (uint32_t)items.size() - 1;
    }
    const T& operator[](uint32_t id) const { return items[id - first]; }
    void restart() {
        first += (uint32_t)items.size();
        items.clear();
    }
};

enum DrawKind : uint8_t { DRAW_TRIANGLES, DRAW_LINES, DRAW_WIDE_LINES };

// Where a vertex's attributes sit, in floats: only those the draw's shader
// reads are stored (a lit model has no colours, an unlit one no normals).
// Wide lines have all of them and the segment's other end and side. -1: not stored.
struct Layout {
    int floats = 3;
    int normal = -1, color = -1, texCoord = -1, otherEnd = -1, side = -1;
};
Layout layoutOf(const ShaderKey& key, DrawKind kind);

enum CommandKind : uint8_t {
    CMD_DRAW,
    CMD_CLEAR,         // u[0]: mask
    CMD_VIEWPORT,      // i[0..3]
    CMD_ENABLE,        // u[0]: capability (blend, depth test, cull face, dither)
    CMD_DISABLE,       // u[0]: capability
    CMD_BLEND_FUNC,    // u[0], u[1]
    CMD_DEPTH_FUNC,    // u[0]
    CMD_DEPTH_MASK,    // u[0]
    CMD_CLEAR_COLOR,   // f[0..3]
    CMD_CLEAR_DEPTH,   // f[0]
    CMD_BIND_TEXTURE,  // u[0]: texture name
};

struct Command {
    CommandKind kind;
    DrawKind draw = DRAW_TRIANGLES;
    ShaderKey key;
    uint32_t blocks[BLOCK_COUNT] = {};
    uint32_t first = 0, count = 0;  // vertices, in the layout's stride
    union {
        uint32_t u[4];
        int32_t i[4];
        float f[4];
    };
};

struct Es2Frame {
    std::vector<float> vertices;
    std::vector<Command> commands;
    BlockList<MatrixBlock> matrices;
    BlockList<TextureMatrixBlock> textureMatrices;
    BlockList<LightingBlock> lighting;
    BlockList<FogBlock> fog;
    BlockList<AlphaBlock> alpha;
    BlockList<LineBlock> lines;

    bool empty() const { return commands.empty(); }
    // Drops what was replayed; the arrays keep their capacity.
    void restart() {
        vertices.clear();
        commands.clear();
        matrices.restart(), textureMatrices.restart(), lighting.restart();
        fog.restart(), alpha.restart(), lines.restart();
    }
};

}  // namespace es2
