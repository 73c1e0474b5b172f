// The front's recording: shader keys, uniform snapshots, draw and state
// commands, and the replay of the frame through the backend.
#include "gfx/es2_front.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/es2_backend.h"

namespace es2 {

Es2Front* F = nullptr;

namespace {

bool sphereMapping() {
    return texturing() && F->texGenS && F->texGenT && F->texGenMode[0] == GL_SPHERE_MAP &&
           F->texGenMode[1] == GL_SPHERE_MAP;
}

float fogFactorScale() {
    float range = F->fogEnd - F->fogStart;
    return range != 0.0f ? 1.0f / range : 0.0f;
}

// The fragment's alpha a (0..1) passes the test when round(255 a) compares
// with r = round(255 ref) as the function asks, rounding halves to even. For
// the orderings that is one comparison of 255 a with a threshold t: round(x)
// > r exactly when x > r + 1/2 for even r and x >= r + 1/2 for odd r (the
// latter as x > the float just below). GREATER and LEQUAL compare with t(r),
// GEQUAL and LESS with t(r - 1); EQUAL and NOTEQUAL take r itself.
float alphaThreshold(GLenum func, float ref) {
    float r = std::nearbyint(ref * 255.0f);
    if (func == GL_EQUAL || func == GL_NOTEQUAL) return r;
    if (func == GL_GEQUAL || func == GL_LESS) r -= 1.0f;
    float t = r + 0.5f;
    return std::fmod(r, 2.0f) == 0.0f ? t : std::nextafter(t, -1.0e9f);
}

MatrixBlock matrixBlock() {
    MatrixBlock b;
    const Mat4& mv = top(0);
    const Mat4 mvp = mat4Multiply(top(1), mv);
    std::memcpy(b.mvp, mvp.m, sizeof b.mvp);
    std::memcpy(b.modelView, mv.m, sizeof b.modelView);
    mat4NormalMatrix(mv, b.normal);
    return b;
}

TextureMatrixBlock textureMatrixBlock() {
    // A texture that repeats looks the same shifted by whole turns: an
    // affine matrix's translation is sent less its whole part, so the
    // coordinates stay small. A scroll that has run for minutes has
    // translations in the hundreds, where rasterisers that sample with
    // fewer bits than the desktop's (WebGL in software, many GPUs) show
    // blocks instead of the picture.
    TextureMatrixBlock b;
    Mat4 t = top(2);
    if (t.m[3] == 0.0f && t.m[7] == 0.0f && t.m[11] == 0.0f && t.m[15] == 1.0f) {
        const unsigned clamped = wrapsOf(F->boundTexture);
        if (!(clamped & 1u)) t.m[12] -= std::floor(t.m[12]);
        if (!(clamped & 2u)) t.m[13] -= std::floor(t.m[13]);
    }
    std::memcpy(b.m, t.m, sizeof b.m);
    return b;
}

LightingBlock lightingBlock() {
    LightingBlock b;
    const MaterialState& m = F->material;
    for (int c = 0; c < 3; c++) b.scene[c] = m.emission[c] + F->lightModelAmbient[c] * m.ambient[c];
    b.materialAlpha = m.diffuse[3];
    b.shininess = m.shininess;
    for (int i = 0; i < 8; i++) {
        const LightState& l = F->lights[i];
        for (int c = 0; c < 3; c++) {
            b.ambient[i][c] = l.ambient[c] * m.ambient[c];
            b.diffuse[i][c] = l.diffuse[c] * m.diffuse[c];
            b.specular[i][c] = l.specular[c] * m.specular[c];
            b.attenuation[i][c] = l.attenuation[c];
        }
        float* pos = b.position[i];
        std::memcpy(pos, l.position, sizeof b.position[i]);
        if (l.position[3] == 0.0f) {
            // A direction: the shader takes it unit length.
            float len = std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]);
            if (len > 0.0f)
                for (int c = 0; c < 3; c++) pos[c] /= len;
        } else if (l.position[3] != 1.0f) {
            for (int c = 0; c < 3; c++) pos[c] /= l.position[3];
        }
        float len = std::sqrt(l.spotDirection[0] * l.spotDirection[0] + l.spotDirection[1] * l.spotDirection[1] +
                              l.spotDirection[2] * l.spotDirection[2]);
        for (int c = 0; c < 3; c++) b.spotDirection[i][c] = len > 0.0f ? l.spotDirection[c] / len : 0.0f;
        b.spotCone[i][0] = std::cos(l.spotCutoff * 3.14159265358979f / 180.0f);
        b.spotCone[i][1] = l.spotExponent;
    }
    return b;
}

FogBlock fogBlock() {
    FogBlock b;
    std::memcpy(b.color, F->fogColor, sizeof b.color);
    if (F->fogMode == GL_LINEAR)
        b.fog[0] = F->fogEnd, b.fog[1] = fogFactorScale();
    else
        b.fog[0] = F->fogDensity, b.fog[1] = 0.0f;
    return b;
}

LineBlock lineBlock() {
    LineBlock b;
    for (int i = 0; i < 4; i++) b.viewport[i] = (float)F->viewport[i];
    b.targetSize[0] = (float)F->maxViewport[0], b.targetSize[1] = (float)F->maxViewport[1];
    b.halfWidth = F->lineWidth * 0.5f;
    return b;
}

// The current snapshot of each kind the shader of `key` reads, taken now
// where the state changed since the last.
void takeSnapshots(const ShaderKey& key, DrawKind kind) {
    Es2Frame& f = F->frame;
    uint32_t* b = F->blocks;
    if (!b[BLOCK_MATRIX]) b[BLOCK_MATRIX] = f.matrices.add(matrixBlock());
    if (key.flags & SHADER_TEX_MATRIX && !b[BLOCK_TEXTURE_MATRIX])
        b[BLOCK_TEXTURE_MATRIX] = f.textureMatrices.add(textureMatrixBlock());
    if (key.flags & SHADER_LIGHTING && !b[BLOCK_LIGHTING]) b[BLOCK_LIGHTING] = f.lighting.add(lightingBlock());
    if (key.flags & SHADER_FOG && !b[BLOCK_FOG]) b[BLOCK_FOG] = f.fog.add(fogBlock());
    if (key.alphaFunc && !b[BLOCK_ALPHA]) b[BLOCK_ALPHA] = f.alpha.add({alphaThreshold(F->alphaFunc, F->alphaRef)});
    if (kind == DRAW_WIDE_LINES && !b[BLOCK_LINE]) b[BLOCK_LINE] = f.lines.add(lineBlock());
}

}  // namespace

bool texturing() { return F->texture2D && F->boundTexture != 0; }

unsigned wrapsOf(GLuint texture) {
    auto found = F->notRepeating.find(texture);
    return found == F->notRepeating.end() ? 0u : found->second;
}

ShaderKey currentKey(DrawKind kind) {
    ShaderKey key;
    if (F->lighting) {
        key.flags |= SHADER_LIGHTING;
        if (F->localViewer) key.flags |= SHADER_LOCAL_VIEWER;
        if (F->normalize) key.flags |= SHADER_NORMALIZE;
        for (int i = 0; i < 8; i++) {
            const LightState& l = F->lights[i];
            if (!l.enabled) continue;
            key.lights |= (uint8_t)(1u << i);
            if (l.position[3] != 0.0f) {
                key.positional |= (uint8_t)(1u << i);
                if (l.attenuation[0] != 1.0f || l.attenuation[1] != 0.0f || l.attenuation[2] != 0.0f)
                    key.attenuated |= (uint8_t)(1u << i);
            }
            if (l.spotCutoff != 180.0f) key.spot |= (uint8_t)(1u << i);
        }
    } else {
        key.flags |= SHADER_VERTEX_COLOR;
    }
    if (F->fog) {
        key.flags |= SHADER_FOG;
        if (F->fogMode == GL_EXP) key.flags |= SHADER_FOG_EXP;
        if (F->fogMode == GL_EXP2) key.flags |= SHADER_FOG_EXP2;
    }
    if (texturing()) {
        key.flags |= SHADER_TEXTURE;
        if (sphereMapping()) key.flags |= SHADER_SPHERE_MAP;
        const Mat4& t = top(2);
        if (!mat4IsIdentity(t)) {
            key.flags |= SHADER_TEX_MATRIX;
            if (t.m[3] != 0.0f || t.m[7] != 0.0f || t.m[11] != 0.0f || t.m[15] != 1.0f)
                key.flags |= SHADER_TEX_PROJECTIVE;
        }
    }
    if (F->alphaTest && F->alphaFunc != GL_ALWAYS) key.alphaFunc = (uint16_t)F->alphaFunc;
    if (kind == DRAW_WIDE_LINES) key.flags |= SHADER_WIDE_LINE;
    return key;
}

Command& record(CommandKind kind) {
    closeDraw();
    return recordAside(kind);
}

Command& recordAside(CommandKind kind) {
    F->frame.commands.emplace_back();
    Command& c = F->frame.commands.back();
    c.kind = kind;
    c.u[0] = c.u[1] = c.u[2] = c.u[3] = 0;
    return c;
}

void openDrawOf(DrawKind kind) {
    Es2Frame& f = F->frame;
    if (F->openDraw != NO_DRAW && f.commands[F->openDraw].draw == kind) return;
    Command c;
    c.kind = CMD_DRAW;
    c.draw = kind;
    c.key = currentKey(kind);
    takeSnapshots(c.key, kind);
    std::memcpy(c.blocks, F->blocks, sizeof c.blocks);
    F->layout = layoutOf(c.key, kind);
    // The draw's vertices start at a whole vertex of its stride, so that its
    // first vertex is a vertex index of the one array.
    const size_t stride = (size_t)F->layout.floats;
    f.vertices.resize((f.vertices.size() + stride - 1) / stride * stride, 0.0f);
    c.first = (uint32_t)(f.vertices.size() / stride);
    c.count = 0;
    c.u[0] = c.u[1] = c.u[2] = c.u[3] = 0;
    f.commands.push_back(c);
    F->openDraw = f.commands.size() - 1;
}

void endVertices() {
    if (F->openDraw == NO_DRAW) return;
    Command& c = F->frame.commands[F->openDraw];
    c.count = (uint32_t)(F->frame.vertices.size() / (size_t)F->layout.floats) - c.first;
}

void replay() {
    closeDraw();
    backendReplay(F->frame);
    // Snapshot ids of the next frame are new ones.
    for (uint32_t& b : F->blocks) b = 0;
}

}  // namespace es2
