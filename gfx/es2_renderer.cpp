// The fixed-function pipeline on OpenGL ES 2.0 / WebGL 1 (the ES side of the
// drawing seam, gfx/gl.h).
//
// Immediate mode is gathered into one vertex array per run of primitives
// drawn under the same state: every call that changes what a draw looks like
// first draws what was gathered (flush), so a model's objects that share a
// transform and a material become one draw. Matrices are kept here in the
// order and precision the desktop GL keeps them (single-precision, each
// operation multiplied onto the current matrix); lighting, fog, texturing,
// sphere mapping and the alpha test happen in the shaders of es2_shaders.cpp,
// per vertex and per fragment where GL 1.1 does them.
#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/stop.h"
#include "gfx/es2_api.h"
#include "gfx/es2_shaders.h"
#include "gfx/gl.h"
#include "gfx/mipmap.h"

#ifndef GL_BGRA
// For headers that lack the name: es2ReadPixels accepts this format and swaps the channels itself,
// so the value is not passed on to ES.
#define GL_BGRA 0x80E1
#endif

// Every pointer is null until useEs2Renderer has loaded the table.
Es2Api es;

void setActiveRenderer(RendererKind kind, void (*release)());  // gl11.cpp

namespace {

// ---- Matrices (column-major, as GL) -----------------------------------------

struct Mat4 {
    // Row r, column c is m[c * 4 + r], so a translation sits in m[12], m[13] and m[14], and the
    // array goes to glUniformMatrix4fv without transposing, which ES 2.0 does not offer.
    float m[16];
};

Mat4 identity() {
    Mat4 r = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    return r;
}

// The comparison is by bits, so a matrix holding -0.0 counts as not identity. That costs a texture
// matrix in the shader but does not change the result.
bool isIdentity(const Mat4& a) {
    static const Mat4 one = identity();
    return std::memcmp(a.m, one.m, sizeof a.m) == 0;
}

// a * b
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r;
    // i is the row of the result and j its column. The result is built in a separate matrix, so a
    // caller may assign it back to one of the factors, as multiplyTop does with the top of the
    // stack.
    for (int i = 0; i < 4; i++) {
        const float ai0 = a.m[i], ai1 = a.m[4 + i], ai2 = a.m[8 + i], ai3 = a.m[12 + i];
        for (int j = 0; j < 4; j++)
            r.m[j * 4 + i] = ai0 * b.m[j * 4] + ai1 * b.m[j * 4 + 1] + ai2 * b.m[j * 4 + 2] + ai3 * b.m[j * 4 + 3];
    }
    return r;
}

// out must not overlap in, because every output component reads all four inputs.
void transform(const Mat4& a, const float in[4], float out[4]) {
    for (int i = 0; i < 4; i++) out[i] = a.m[i] * in[0] + a.m[4 + i] * in[1] + a.m[8 + i] * in[2] + a.m[12 + i] * in[3];
}

// The inverse transpose of the upper 3x3, column-major: what normals go through.
void normalMatrix(const Mat4& a, float out[9]) {
    // Scaling by (2, 1, 1) shows the working: the cofactors on the diagonal are 1, 2, 2 and det is
    // 2, so the result is 0.5, 1, 1, which keeps normals perpendicular to the stretched surface. A
    // singular matrix gives all zeros instead of dividing by zero.
    const float a00 = a.m[0], a01 = a.m[4], a02 = a.m[8];
    const float a10 = a.m[1], a11 = a.m[5], a12 = a.m[9];
    const float a20 = a.m[2], a21 = a.m[6], a22 = a.m[10];
    const float c00 = a11 * a22 - a12 * a21, c01 = a12 * a20 - a10 * a22, c02 = a10 * a21 - a11 * a20;
    const float c10 = a02 * a21 - a01 * a22, c11 = a00 * a22 - a02 * a20, c12 = a01 * a20 - a00 * a21;
    const float c20 = a01 * a12 - a02 * a11, c21 = a02 * a10 - a00 * a12, c22 = a00 * a11 - a01 * a10;
    const float det = a00 * c00 + a01 * c01 + a02 * c02;
    const float inv = det != 0.0f ? 1.0f / det : 0.0f;
    // (A^-1)^T = the cofactor matrix / det; column-major out[col * 3 + row].
    out[0] = c00 * inv, out[1] = c10 * inv, out[2] = c20 * inv;
    out[3] = c01 * inv, out[4] = c11 * inv, out[5] = c21 * inv;
    out[6] = c02 * inv, out[7] = c12 * inv, out[8] = c22 * inv;
}

// ---- State --------------------------------------------------------------------

struct Vertex {
    // Gathered vertices carry every attribute, read by the shader or not; append later copies only
    // those the batch's layout has.
    float position[3];
    float normal[3];
    float color[4];
    float texCoord[2];
};

// Where a vertex's attributes sit in the batch, in floats: only those the
// batch's shader reads are stored (a lit model has no colours, an unlit one
// no normals), so that less is copied and uploaded. -1: not stored.
struct Layout {
    // The position always takes floats 0 to 2, so counting starts at 3. A lit, textured batch gets
    // its normal at 3, its texture coordinate at 6 and 8 floats a vertex.
    int floats = 3;
    int normal = -1, color = -1, texCoord = -1;
};

// v has to stay the first member: flush points the ordinary attributes with offsets taken from
// Vertex and the stride of this larger struct.
struct WideLineVertex {
    Vertex v;
    float otherEnd[3];
    float side;
};

// The values are GL's initial ones for lights 1 to 7. Light 0 starts with white diffuse and
// specular, which useEs2Renderer sets.
struct LightState {
    float ambient[4] = {0, 0, 0, 1};
    float diffuse[4] = {0, 0, 0, 1};
    float specular[4] = {0, 0, 0, 1};
    float position[4] = {0, 0, 1, 0};  // eye space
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

enum BatchKind { BATCH_NONE, BATCH_TRIANGLES, BATCH_LINES, BATCH_WIDE_LINES };

// One change counter for each group of uniforms. A state change bumps the counter of its group,
// and each program remembers in seen the value it last uploaded, so a program that comes back into
// use sends just the groups that changed meanwhile.
enum Serial { SERIAL_MATRIX, SERIAL_TEXTURE_MATRIX, SERIAL_LIGHTING, SERIAL_FOG, SERIAL_ALPHA, SERIAL_LINE, SERIAL_COUNT };

struct Program {
    GLuint name = 0;
    ShaderKey key;
    // Starts at 0 while the counters in Es2State start at 1, so a new program finds every group
    // stale and uploads the ones it uses.
    unsigned seen[SERIAL_COUNT] = {};
    // -1 is what GL returns for a uniform the linked program does not have. uploadUniforms tests
    // for it where it saves work; GL itself ignores a write to location -1.
    GLint mvp = -1, modelView = -1, normal = -1, textureMatrix = -1, texture = -1;
    GLint sceneColor = -1, materialAlpha = -1, shininess = -1;
    GLint lightPosition = -1, lightAmbient = -1, lightDiffuse = -1, lightSpecular = -1;
    GLint lightAttenuation = -1, spotDirection = -1, spotCone = -1;
    GLint fogColor = -1, fog = -1, alphaRef = -1, viewport = -1, targetSize = -1, lineHalfWidth = -1;
};

constexpr int STACK_DEPTH = 32;

struct Es2State {
    bool ready = false;
    GLenum error = GL_NO_ERROR;

    // Matrices
    Mat4 stack[3][STACK_DEPTH];  // modelview, projection, texture
    // Index of the top matrix, so 0 means one matrix on the stack; the depth queries add 1.
    int depth[3] = {0, 0, 0};
    int mode = 0;

    // Current vertex attributes and the primitive being gathered
    float color[4] = {1, 1, 1, 1};
    float normal[3] = {0, 0, 1};
    float texCoord[2] = {0, 0};
    GLenum primitive = 0;
    bool inBegin = false;
    bool direct = false;  // the primitive's vertices go straight into the batch
    std::vector<Vertex> gathered;  // strips, fans, quads, lines and flat triangles until End
    std::vector<Vertex> assembled; // their triangles, before they go into the batch
    size_t directStart = 0;        // GL_TRIANGLES go straight into the batch from here (floats)

    // Switches (those the ES context has are also set there)
    bool lighting = false, fog = false, texture2D = false, alphaTest = false;
    bool texGenS = false, texGenT = false, normalize = false, pointSmooth = false;
    // These mirror the context, and setCapability makes no GL call when the mirror already has the
    // wanted value. The starting values must therefore be those of a fresh context, where
    // dithering alone is on.
    bool blend = false, depthTest = false, cullFace = false, dither = true;
    GLenum shadeModel = GL_SMOOTH;
    GLenum alphaFunc = GL_ALWAYS;
    float alphaRef = 0.0f;
    GLenum blendSrc = GL_ONE, blendDst = GL_ZERO;
    GLenum depthFunc = GL_LESS;
    bool depthMask = true;
    float lineWidth = 1.0f;
    // Read from the context when the renderer starts, and returned by es2GetIntegerv without
    // asking the driver.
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

    // Drawing
    BatchKind batchKind = BATCH_NONE;
    Layout layout;              // of the batch
    std::vector<float> batch;   // triangles or one-pixel lines, `layout.floats` a vertex
    std::vector<WideLineVertex> wideBatch;
    // Start above the zeros in Program::seen.
    unsigned serial[SERIAL_COUNT] = {1, 1, 1, 1, 1, 1};
    std::unordered_map<uint64_t, Program> programs;
    // Points into programs. An unordered_map does not move its elements when it grows, so the
    // pointer stays good as programs are added; entries are not erased while S lives.
    Program* current = nullptr;
    GLuint buffer = 0;
    // What the context holds for each attribute, kept so that setAttribute can leave out calls
    // that change nothing. Attribute calls made past setAttribute would put these out of step.
    bool attribEnabled[6] = {};
    GLsizei attribStride[6] = {};  // 0: never pointed
    size_t attribOffset[6] = {};
    bool failed = false;  // a shader would not build: nothing more is drawn
};

// The functions of the table use S without testing it, so they may be called only between
// useEs2Renderer and releaseEs2Renderer.
Es2State* S = nullptr;

void setError(GLenum e) {
    // The first error stays until es2GetError reads it; later ones are dropped, as GL does with
    // its error flag.
    if (S->error == GL_NO_ERROR) S->error = e;
}

void bump(Serial s) { S->serial[s]++; }

Mat4& top(int which) { return S->stack[which][S->depth[which]]; }
Mat4& top() { return top(S->mode); }

void flush();

// GL takes no state change and no query between Begin and End: such a call
// is an error and changes nothing.
bool outsideBegin() {
    if (!S->inBegin) return true;
    setError(GL_INVALID_OPERATION);
    return false;
}

// Called before any change of what a draw looks like.
void beforeChange() {
    // The order matters: flush draws with whatever S holds at that moment, so a caller must come
    // here before it writes the new value. Called afterwards, vertices already gathered would be
    // drawn with the new state.
    if (S->batchKind != BATCH_NONE) flush();
}

void matrixChanged() {
    // Modelview and projection share a counter because both enter the combined matrix sent to the
    // shader.
    bump(S->mode == 2 ? SERIAL_TEXTURE_MATRIX : SERIAL_MATRIX);
}

// ---- Shaders ---------------------------------------------------------------

std::string shaderLog(GLuint object, bool program) {
    GLint length = 0;
    if (program)
        es.glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        es.glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // At least one character, so that &log[0] is valid when the driver reports length 0. The
    // resize below then cuts the text at its terminating zero.
    std::string log((size_t)std::max(length, 1), '\0');
    if (program)
        es.glGetProgramInfoLog(object, length, nullptr, &log[0]);
    else
        es.glGetShaderInfoLog(object, length, nullptr, &log[0]);
    log.resize(std::strlen(log.c_str()));
    return log;
}

bool breakShaders = false;  // test hook: sources that cannot compile

// Returns 0 on failure, with the compiler's log and the numbered stage's whole source in error;
// the failed shader object is deleted here, so the caller has nothing to clean up.
GLuint compileShader(GLenum type, const std::string& source, std::string& error) {
    GLuint shader = es.glCreateShader(type);
    std::string text = breakShaders ? source + "this does not compile\n" : source;
    const char* src = text.c_str();
    es.glShaderSource(shader, 1, &src, nullptr);
    es.glCompileShader(shader);
    GLint ok = GL_FALSE;
    es.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader failed to compile:\n" +
                shaderLog(shader, false) + "--- source ---\n" + text;
        es.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool buildProgram(const ShaderKey& key, Program& p, std::string& error) {
    GLuint vs = compileShader(GL_VERTEX_SHADER, vertexShaderSource(key), error);
    if (!vs) return false;
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentShaderSource(key), error);
    if (!fs) {
        es.glDeleteShader(vs);
        return false;
    }
    GLuint name = es.glCreateProgram();
    es.glAttachShader(name, vs);
    es.glAttachShader(name, fs);
    // Locations take effect at linking, so they are bound before glLinkProgram. Being the same in
    // every program, they let the vertex pointers remain set when flush changes programs.
    es.glBindAttribLocation(name, ATTRIB_POSITION, "aPosition");
    es.glBindAttribLocation(name, ATTRIB_NORMAL, "aNormal");
    es.glBindAttribLocation(name, ATTRIB_COLOR, "aColor");
    es.glBindAttribLocation(name, ATTRIB_TEXCOORD, "aTexCoord");
    es.glBindAttribLocation(name, ATTRIB_OTHER_END, "aOtherEnd");
    es.glBindAttribLocation(name, ATTRIB_SIDE, "aSide");
    es.glLinkProgram(name);
    // The shaders are attached, so GL only marks them for deletion and frees them together with
    // the program. Deleting them before looking at the link status covers success and failure
    // alike.
    es.glDeleteShader(vs);
    es.glDeleteShader(fs);
    GLint ok = GL_FALSE;
    es.glGetProgramiv(name, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "shader program failed to link:\n" + shaderLog(name, true);
        es.glDeleteProgram(name);
        return false;
    }
    p.name = name;
    p.key = key;
    auto at = [name](const char* u) { return es.glGetUniformLocation(name, u); };
    p.mvp = at("uMVP");
    p.modelView = at("uModelView");
    p.normal = at("uNormalMatrix");
    p.textureMatrix = at("uTextureMatrix");
    p.texture = at("uTexture");
    p.sceneColor = at("uSceneColor");
    p.materialAlpha = at("uMaterialAlpha");
    p.shininess = at("uShininess");
    p.lightPosition = at("uLightPosition");
    p.lightAmbient = at("uLightAmbient");
    p.lightDiffuse = at("uLightDiffuse");
    p.lightSpecular = at("uLightSpecular");
    p.lightAttenuation = at("uLightAttenuation");
    p.spotDirection = at("uSpotDirection");
    p.spotCone = at("uSpotCone");
    p.fogColor = at("uFogColor");
    p.fog = at("uFog");
    p.alphaRef = at("uAlphaRef");
    p.viewport = at("uViewport");
    p.targetSize = at("uTargetSize");
    p.lineHalfWidth = at("uLineHalfWidth");
    // glUniform1i writes to the program in use, hence the glUseProgram. The sampler is set once to
    // unit 0, the unit useEs2Renderer makes active. S->current is cleared because the context's
    // program has changed behind it, which makes flush bind again.
    es.glUseProgram(name);
    if (p.texture >= 0) es.glUniform1i(p.texture, 0);
    S->current = nullptr;
    return true;
}

// Ends the run after a shader would not build: said once, with its log.
void shaderFailure(const std::string& error) {
    if (!S->failed) std::fprintf(stderr, "renderer: %s\n", error.c_str());
    // From here on flush throws batches away instead of drawing them, so the failure is printed
    // once and not on every draw.
    S->failed = true;
    requestStop(1);
}

// Texture 0 counts as no texture, so the shader key, the layout and sphere mapping treat the draw
// as untextured.
bool texturing() { return S->texture2D && S->boundTexture != 0; }

// The axes along which a texture does not repeat: bit 0 s, bit 1 t.
unsigned wrapsOf(GLuint texture) {
    auto found = S->notRepeating.find(texture);
    return found == S->notRepeating.end() ? 0u : found->second;
}

bool sphereMapping() {
    // Both axes must be on and in sphere-map mode; with one of them alone, the coordinates given
    // with the vertices are used.
    return texturing() && S->texGenS && S->texGenT && S->texGenMode[0] == GL_SPHERE_MAP &&
           S->texGenMode[1] == GL_SPHERE_MAP;
}

ShaderKey currentKey(BatchKind kind);

// The batch layout of the attributes the current state's shader reads.
Layout layoutInUse(BatchKind kind) {
    // Fixed at Begin, when the batch starts. It stays true for the whole batch because changes to
    // the state behind the key flush first, and flush computes the same key again.
    const ShaderKey key = currentKey(kind);
    Layout l;
    if (readsNormals(key)) l.normal = l.floats, l.floats += 3;
    if (readsColors(key)) l.color = l.floats, l.floats += 4;
    if (readsTexCoords(key)) l.texCoord = l.floats, l.floats += 2;
    return l;
}

// Only state that affects the picture enters the key: lights are left out when lighting is off,
// and the texture matrix when nothing is textured. Without that, equal shaders would be built
// several times under different keys.
ShaderKey currentKey(BatchKind kind) {
    ShaderKey key;
    const bool textured = texturing();
    if (S->lighting) {
        key.flags |= SHADER_LIGHTING;
        if (S->localViewer) key.flags |= SHADER_LOCAL_VIEWER;
        if (S->normalize) key.flags |= SHADER_NORMALIZE;
        for (int i = 0; i < 8; i++) {
            const LightState& l = S->lights[i];
            if (!l.enabled) continue;
            key.lights |= (uint8_t)(1u << i);
            // Attenuation depends on the distance to the light, so it is looked at only for lights
            // with a position (w not 0). The factors 1, 0, 0 divide by 1 and need no code in the
            // shader.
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
    if (S->fog) {
        key.flags |= SHADER_FOG;
        // Linear fog is the case with neither flag set.
        if (S->fogMode == GL_EXP) key.flags |= SHADER_FOG_EXP;
        if (S->fogMode == GL_EXP2) key.flags |= SHADER_FOG_EXP2;
    }
    if (textured) {
        key.flags |= SHADER_TEXTURE;
        if (sphereMapping()) key.flags |= SHADER_SPHERE_MAP;
        // An identity texture matrix is left out of the shader, so plain texturing does not pay
        // for a multiplication.
        if (!isIdentity(top(2))) key.flags |= SHADER_TEX_MATRIX;
    }
    if (S->alphaTest && S->alphaFunc != GL_ALWAYS) key.alphaFunc = (uint16_t)S->alphaFunc;
    if (kind == BATCH_WIDE_LINES) key.flags |= SHADER_WIDE_LINE;
    return key;
}

float fogFactorScale() {
    float range = S->fogEnd - S->fogStart;
    // A range of zero gives 0 instead of a division by zero.
    return range != 0.0f ? 1.0f / range : 0.0f;
}

// The fragment's alpha a (0..1) passes the test when round(255 a) compares
// with r = round(255 ref) as the function asks, rounding halves to even. For
// the orderings that is one comparison of 255 a with a threshold t: round(x)
// > r exactly when x > r + 1/2 for even r and x >= r + 1/2 for odd r (the
// latter as x > the float just below). GREATER and LEQUAL compare with t(r),
// GEQUAL and LESS with t(r - 1); EQUAL and NOTEQUAL take r itself.
float alphaThreshold(GLenum func, float ref) {
    // GREATER with ref 0.5: 127.5 rounds to the even 128, so t is 128.5, and 128.5 itself rounds
    // to 128 and rightly fails. GEQUAL with the same ref takes r = 127, which is odd, so t falls
    // just below 127.5 and an alpha of exactly 127.5, which rounds to 128, passes.
    float r = std::nearbyint(ref * 255.0f);
    if (func == GL_EQUAL || func == GL_NOTEQUAL) return r;
    if (func == GL_GEQUAL || func == GL_LESS) r -= 1.0f;
    float t = r + 0.5f;
    return std::fmod(r, 2.0f) == 0.0f ? t : std::nextafter(t, -1.0e9f);
}

// The program must already be in use, because glUniform calls write to the current one. Each block
// runs when the program's seen value is behind the counter and brings it up to date afterwards.
void uploadUniforms(Program& p) {
    const float viewportFloats[4] = {(float)S->viewport[0], (float)S->viewport[1], (float)S->viewport[2],
                                     (float)S->viewport[3]};
    unsigned* seen = p.seen;
    const unsigned* now = S->serial;
    if (seen[SERIAL_MATRIX] != now[SERIAL_MATRIX]) {
        const Mat4& mv = top(0);
        // Projection times modelview, so a vertex goes through the modelview first. It is
        // multiplied once per change here instead of per vertex in the shader.
        Mat4 mvp = multiply(top(1), mv);
        es.glUniformMatrix4fv(p.mvp, 1, GL_FALSE, mvp.m);
        if (p.modelView >= 0) es.glUniformMatrix4fv(p.modelView, 1, GL_FALSE, mv.m);
        if (p.normal >= 0) {
            float n[9];
            normalMatrix(mv, n);
            es.glUniformMatrix3fv(p.normal, 1, GL_FALSE, n);
        }
        seen[SERIAL_MATRIX] = now[SERIAL_MATRIX];
    }
    if (p.textureMatrix >= 0 && seen[SERIAL_TEXTURE_MATRIX] != now[SERIAL_TEXTURE_MATRIX]) {
        // A texture that repeats looks the same shifted by whole turns: an
        // affine matrix's translation is sent less its whole part, so the
        // coordinates stay small. A scroll that has run for minutes has
        // translations in the hundreds, where rasterisers that sample with
        // fewer bits than the desktop's (WebGL in software, many GPUs) show
        // blocks instead of the picture.
        Mat4 t = top(2);
        // A last row of 0, 0, 0, 1 makes the matrix affine; with a projective row, whole turns
        // could not be taken off without changing the picture. For example 350.25 is sent as 0.25
        // and -0.25 as 0.75, while an axis that does not repeat keeps its value.
        if (t.m[3] == 0.0f && t.m[7] == 0.0f && t.m[11] == 0.0f && t.m[15] == 1.0f) {
            const unsigned clamped = wrapsOf(S->boundTexture);
            if (!(clamped & 1u)) t.m[12] -= std::floor(t.m[12]);
            if (!(clamped & 2u)) t.m[13] -= std::floor(t.m[13]);
        }
        es.glUniformMatrix4fv(p.textureMatrix, 1, GL_FALSE, t.m);
        seen[SERIAL_TEXTURE_MATRIX] = now[SERIAL_TEXTURE_MATRIX];
    }
    if (p.key.flags & SHADER_LIGHTING && seen[SERIAL_LIGHTING] != now[SERIAL_LIGHTING]) {
        const MaterialState& m = S->material;
        float scene[3], pos[8][4], amb[8][3], dif[8][3], spe[8][3], att[8][3], dir[8][3], cone[8][2];
        // The part of the lit colour that depends on no light: emission plus the global ambient
        // times the material's ambient.
        for (int c = 0; c < 3; c++) scene[c] = m.emission[c] + S->lightModelAmbient[c] * m.ambient[c];
        es.glUniform3fv(p.sceneColor, 1, scene);
        es.glUniform1f(p.materialAlpha, m.diffuse[3]);
        if (p.key.lights) {
            // All eight entries are filled, enabled or not, so entry i of each array is light i.
            // Light and material colours are multiplied here once, which is why a material change
            // bumps the lighting counter too.
            for (int i = 0; i < 8; i++) {
                const LightState& l = S->lights[i];
                for (int c = 0; c < 3; c++) {
                    amb[i][c] = l.ambient[c] * m.ambient[c];
                    dif[i][c] = l.diffuse[c] * m.diffuse[c];
                    spe[i][c] = l.specular[c] * m.specular[c];
                    att[i][c] = l.attenuation[c];
                }
                std::memcpy(pos[i], l.position, sizeof pos[i]);
                if (l.position[3] == 0.0f) {
                    // A direction: the shader takes it unit length.
                    float len = std::sqrt(pos[i][0] * pos[i][0] + pos[i][1] * pos[i][1] + pos[i][2] * pos[i][2]);
                    if (len > 0.0f)
                        for (int c = 0; c < 3; c++) pos[i][c] /= len;
                } else if (l.position[3] != 1.0f) {
                    // A position with w other than 0 or 1 is divided out: (2, 4, 6) with w = 2
                    // becomes (1, 2, 3).
                    for (int c = 0; c < 3; c++) pos[i][c] /= l.position[3];
                }
                float len = std::sqrt(l.spotDirection[0] * l.spotDirection[0] + l.spotDirection[1] * l.spotDirection[1] +
                                      l.spotDirection[2] * l.spotDirection[2]);
                // A spot direction of length zero is sent as zeros rather than divided by its
                // length.
                for (int c = 0; c < 3; c++) dir[i][c] = len > 0.0f ? l.spotDirection[c] / len : 0.0f;
                // The cone is sent as a cosine, so an angle can be tested by comparing dot
                // products: a cutoff of 60 degrees gives 0.5.
                cone[i][0] = std::cos(l.spotCutoff * 3.14159265358979f / 180.0f);
                cone[i][1] = l.spotExponent;
            }
            es.glUniform1f(p.shininess, m.shininess);
            es.glUniform4fv(p.lightPosition, 8, &pos[0][0]);
            es.glUniform3fv(p.lightAmbient, 8, &amb[0][0]);
            es.glUniform3fv(p.lightDiffuse, 8, &dif[0][0]);
            es.glUniform3fv(p.lightSpecular, 8, &spe[0][0]);
            if (p.lightAttenuation >= 0) es.glUniform3fv(p.lightAttenuation, 8, &att[0][0]);
            if (p.spotDirection >= 0) es.glUniform3fv(p.spotDirection, 8, &dir[0][0]);
            if (p.spotCone >= 0) es.glUniform2fv(p.spotCone, 8, &cone[0][0]);
        }
        seen[SERIAL_LIGHTING] = now[SERIAL_LIGHTING];
    }
    if (p.fogColor >= 0 && seen[SERIAL_FOG] != now[SERIAL_FOG]) {
        // Takes the first three of the four stored components; the alpha of the fog colour is not
        // sent.
        es.glUniform3fv(p.fogColor, 1, S->fogColor);
        if (S->fogMode == GL_LINEAR)
            es.glUniform2f(p.fog, S->fogEnd, fogFactorScale());
        else
            es.glUniform2f(p.fog, S->fogDensity, 0.0f);
        seen[SERIAL_FOG] = now[SERIAL_FOG];
    }
    if (p.alphaRef >= 0 && seen[SERIAL_ALPHA] != now[SERIAL_ALPHA]) {
        es.glUniform1f(p.alphaRef, alphaThreshold(S->alphaFunc, S->alphaRef));
        seen[SERIAL_ALPHA] = now[SERIAL_ALPHA];
    }
    if (p.viewport >= 0 && seen[SERIAL_LINE] != now[SERIAL_LINE]) {
        es.glUniform4fv(p.viewport, 1, viewportFloats);
        // Wide lines are drawn in a viewport of this largest size (see flush), so the shader gets
        // it beside the real viewport.
        es.glUniform2f(p.targetSize, (float)S->maxViewport[0], (float)S->maxViewport[1]);
        es.glUniform1f(p.lineHalfWidth, S->lineWidth * 0.5f);
        seen[SERIAL_LINE] = now[SERIAL_LINE];
    }
}

// An array of the one vertex buffer: pointers stay with the buffer when its
// contents are replaced, so they are set again only when the layout changes.
void setAttribute(int index, bool on, GLint size, GLsizei stride, size_t offset) {
    if (on) {
        // The component count is not compared because each attribute index is passed the same size
        // in every call. A stride of 0 marks an attribute not yet pointed, and as real strides are
        // not 0 the first use always sets it.
        if (S->attribStride[index] != stride || S->attribOffset[index] != offset) {
            es.glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, (const void*)offset);
            S->attribStride[index] = stride;
            S->attribOffset[index] = offset;
        }
        if (!S->attribEnabled[index]) es.glEnableVertexAttribArray(index);
    } else if (S->attribEnabled[index]) {
        es.glDisableVertexAttribArray(index);
    }
    S->attribEnabled[index] = on;
}

// Draws what was gathered under the current state.
void flush() {
    const BatchKind kind = S->batchKind;
    // The batch is marked as gone before anything else, and each way out below leaves both vertex
    // arrays empty, so nothing is drawn twice.
    S->batchKind = BATCH_NONE;
    if (kind == BATCH_NONE) return;
    const bool wide = kind == BATCH_WIDE_LINES;
    const size_t count = wide ? S->wideBatch.size() : S->batch.size() / S->layout.floats;
    if (count == 0 || S->failed) {
        S->batch.clear();
        S->wideBatch.clear();
        return;
    }
    // Taken from the state as it is now, which is still the state the vertices were gathered
    // under, since callers flush before they change it.
    ShaderKey key = currentKey(kind);
    auto found = S->programs.find(key.packed());
    Program* p;
    if (found != S->programs.end()) {
        p = &found->second;
    } else {
        // A program is built the first time its key is drawn and kept for the renderer's life.
        // When the build fails nothing is stored, the batch is dropped and the run is asked to
        // stop.
        Program built;
        std::string error;
        if (!buildProgram(key, built, error)) {
            shaderFailure(error);
            S->batch.clear();
            S->wideBatch.clear();
            return;
        }
        p = &S->programs.emplace(key.packed(), built).first->second;
    }
    if (S->current != p) {
        es.glUseProgram(p->name);
        // Must come before uploadUniforms, which writes to the program in use.
        S->current = p;
    }
    uploadUniforms(*p);

    if (wide) {
        const GLsizei stride = (GLsizei)sizeof(WideLineVertex);
        // Replaces the whole contents of the one buffer, which stays bound to GL_ARRAY_BUFFER from
        // useEs2Renderer on, so no bind is needed here.
        es.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(count * stride), S->wideBatch.data(), GL_STREAM_DRAW);
        setAttribute(ATTRIB_POSITION, true, 3, stride, offsetof(Vertex, position));
        setAttribute(ATTRIB_NORMAL, readsNormals(key), 3, stride, offsetof(Vertex, normal));
        setAttribute(ATTRIB_COLOR, readsColors(key), 4, stride, offsetof(Vertex, color));
        setAttribute(ATTRIB_TEXCOORD, readsTexCoords(key), 2, stride, offsetof(Vertex, texCoord));
        setAttribute(ATTRIB_OTHER_END, true, 3, stride, offsetof(WideLineVertex, otherEnd));
        setAttribute(ATTRIB_SIDE, true, 1, stride, offsetof(WideLineVertex, side));
    } else {
        const Layout& l = S->layout;
        const GLsizei stride = (GLsizei)(l.floats * sizeof(float));
        es.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(count * stride), S->batch.data(), GL_STREAM_DRAW);
        setAttribute(ATTRIB_POSITION, true, 3, stride, 0);
        // An attribute that is not stored has index -1 and so a meaningless offset, but
        // setAttribute ignores the offset when the attribute is off.
        setAttribute(ATTRIB_NORMAL, l.normal >= 0, 3, stride, l.normal * sizeof(float));
        setAttribute(ATTRIB_COLOR, l.color >= 0, 4, stride, l.color * sizeof(float));
        setAttribute(ATTRIB_TEXCOORD, l.texCoord >= 0, 2, stride, l.texCoord * sizeof(float));
        // The two attributes of wide lines are switched off again, or the draw would read them
        // from a buffer that does not hold them.
        setAttribute(ATTRIB_OTHER_END, false, 3, stride, 0);
        setAttribute(ATTRIB_SIDE, false, 1, stride, 0);
    }
    if (wide) {
        // GL widens a line after clipping it, so the widened part may pass
        // the viewport's edge: draw in a viewport as large as any, kept to
        // the real one and half the width around it.
        const int reach = (int)std::ceil(S->lineWidth * 0.5f);
        const GLint* v = S->viewport;
        es.glViewport(0, 0, S->maxViewport[0], S->maxViewport[1]);
        es.glEnable(GL_SCISSOR_TEST);
        es.glScissor(std::max(0, v[0] - reach), std::max(0, v[1] - reach), v[2] + 2 * reach, v[3] + 2 * reach);
        es.glDrawArrays(GL_TRIANGLES, 0, (GLsizei)count);
        es.glDisable(GL_SCISSOR_TEST);
        // Puts the context back in line with S->viewport. es2Viewport skips a call with unchanged
        // values, so a viewport left enlarged here could stay that way for later draws.
        es.glViewport(v[0], v[1], v[2], v[3]);
    } else {
        es.glDrawArrays(kind == BATCH_LINES ? GL_LINES : GL_TRIANGLES, 0, (GLsizei)count);
    }
    S->batch.clear();
    S->wideBatch.clear();
}

// ---- Immediate mode -----------------------------------------------------------

bool wideLines() { return S->lineWidth != 1.0f; }

// The line width is read at Begin; es2LineWidth flushes and is refused between Begin and End, so
// one batch does not mix the two kinds of line.
BatchKind kindOf(GLenum mode) {
    switch (mode) {
        case GL_LINES:
        case GL_LINE_STRIP:
        case GL_LINE_LOOP: return wideLines() ? BATCH_WIDE_LINES : BATCH_LINES;
        default: return BATCH_TRIANGLES;
    }
}

void es2Begin(GLenum mode) {
    if (S->inBegin) return setError(GL_INVALID_OPERATION);
    switch (mode) {
        case GL_TRIANGLES: case GL_TRIANGLE_STRIP: case GL_TRIANGLE_FAN: case GL_QUADS: case GL_QUAD_STRIP:
        case GL_POLYGON: case GL_LINES: case GL_LINE_STRIP: case GL_LINE_LOOP: break;
        default: return setError(GL_INVALID_ENUM);
    }
    const BatchKind kind = kindOf(mode);
    // When the kind is the same the new primitive joins the batch already there: had the state
    // changed in between, the batch would have been flushed and batchKind would be BATCH_NONE.
    // This is how separate objects end up in one draw call.
    if (S->batchKind != kind) {
        if (S->batchKind != BATCH_NONE) flush();
        S->batchKind = kind;
        S->layout = layoutInUse(kind);
    }
    S->inBegin = true;
    S->primitive = mode;
    // Separate smooth triangles need no rearranging, so their vertices skip the gathering. Flat
    // ones must wait, because the colour of a triangle is known only with its third vertex.
    S->direct = mode == GL_TRIANGLES && S->shadeModel != GL_FLAT;
    S->gathered.clear();
    // Read after the possible flush, which empties the batch; es2End counts this primitive's
    // vertices from here.
    S->directStart = S->batch.size();
}

// Appends a vertex to the batch in its layout.
inline void append(const float position[3], const float normal[3], const float color[4], const float texCoord[2]) {
    const Layout& l = S->layout;
    // Room for the largest layout: 3 position, 3 normal, 4 colour and 2 texture floats. A new
    // attribute needs more.
    float v[12];
    v[0] = position[0], v[1] = position[1], v[2] = position[2];
    if (l.normal >= 0) std::memcpy(v + l.normal, normal, 3 * sizeof(float));
    if (l.color >= 0) std::memcpy(v + l.color, color, 4 * sizeof(float));
    if (l.texCoord >= 0) std::memcpy(v + l.texCoord, texCoord, 2 * sizeof(float));
    S->batch.insert(S->batch.end(), v, v + l.floats);
}

inline void append(const Vertex& v) { append(v.position, v.normal, v.color, v.texCoord); }

inline void emit(float x, float y, float z) {
    // Either way the vertex takes a copy of the current normal, colour and texture coordinate, so
    // later calls that change those do not touch vertices already given.
    if (S->direct) {
        const float position[3] = {x, y, z};
        append(position, S->normal, S->color, S->texCoord);
    } else {
        S->gathered.push_back(Vertex{{x, y, z},
                                     {S->normal[0], S->normal[1], S->normal[2]},
                                     {S->color[0], S->color[1], S->color[2], S->color[3]},
                                     {S->texCoord[0], S->texCoord[1]}});
    }
}

void es2Vertex2f(GLfloat x, GLfloat y) {
    // A vertex outside Begin and End is ignored without an error.
    if (S->inBegin) emit(x, y, 0.0f);
}
void es2Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (S->inBegin) emit(x, y, z);
}
void es2Vertex3fv(const GLfloat* v) {
    if (S->inBegin) emit(v[0], v[1], v[2]);
}
void es2Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    // No flush and no test for Begin: the colour is copied into each vertex, so it may change
    // between vertices and cannot affect those gathered earlier. The texture coordinate and the
    // normal work the same way.
    S->color[0] = r, S->color[1] = g, S->color[2] = b, S->color[3] = a;
}
void es2Color4fv(const GLfloat* v) { std::memcpy(S->color, v, sizeof S->color); }
void es2TexCoord2f(GLfloat s, GLfloat t) { S->texCoord[0] = s, S->texCoord[1] = t; }
void es2TexCoord2fv(const GLfloat* v) { S->texCoord[0] = v[0], S->texCoord[1] = v[1]; }
void es2Normal3fv(const GLfloat* v) { std::memcpy(S->normal, v, sizeof S->normal); }

// Flat shading: every vertex of a triangle takes its last vertex's colour and
// normal, as GL takes them from that (provoking) vertex.
void flatten(Vertex* v, size_t count, size_t perPrimitive) {
    // Takes whole primitives only; leftover vertices at the end are not touched. With three per
    // primitive, vertices 0 and 1 receive the colour and normal of vertex 2.
    for (size_t i = 0; i + perPrimitive <= count; i += perPrimitive) {
        const Vertex& last = v[i + perPrimitive - 1];
        for (size_t k = 0; k + 1 < perPrimitive; k++) {
            std::memcpy(v[i + k].color, last.color, sizeof last.color);
            std::memcpy(v[i + k].normal, last.normal, sizeof last.normal);
        }
    }
}

void addLine(const Vertex& a, const Vertex& b) {
    if (S->batchKind == BATCH_LINES) {
        // The ends are copied so that flat shading does not alter the gathered vertices, which in
        // a strip also serve the neighbouring lines.
        Vertex pair[2] = {a, b};
        if (S->shadeModel == GL_FLAT) flatten(pair, 2, 2);
        append(pair[0]);
        append(pair[1]);
        return;
    }
    Vertex a2 = a, b2 = b;
    if (S->shadeModel == GL_FLAT) {
        std::memcpy(a2.color, b.color, sizeof a2.color);
        std::memcpy(a2.normal, b.normal, sizeof a2.normal);
    }
    // Each end appears twice, once for each side of the line, and carries the position of the
    // other end, because the direction on screen is known only after projection. Corners 0 and 1
    // lie at a, 2 and 3 at b.
    const WideLineVertex quad[4] = {
        {a2, {b.position[0], b.position[1], b.position[2]}, -1.0f},
        {a2, {b.position[0], b.position[1], b.position[2]}, 1.0f},
        {b2, {a.position[0], a.position[1], a.position[2]}, -1.0f},
        {b2, {a.position[0], a.position[1], a.position[2]}, 1.0f},
    };
    // Two triangles, 0 2 1 and 1 2 3, sharing the edge from 1 to 2.
    const int order[6] = {0, 2, 1, 1, 2, 3};
    for (int i : order) S->wideBatch.push_back(quad[i]);
}

void addTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
    S->assembled.push_back(a);
    S->assembled.push_back(b);
    S->assembled.push_back(c);
}

void es2End() {
    if (!S->inBegin) return setError(GL_INVALID_OPERATION);
    // Cleared before the primitive is taken apart, so state calls are accepted again whichever way
    // the function returns.
    S->inBegin = false;
    const std::vector<Vertex>& g = S->gathered;
    const size_t n = g.size();
    S->assembled.clear();
    switch (S->primitive) {
        case GL_TRIANGLES:
            if (S->direct) {
                // Already in the batch; an unfinished triangle is dropped.
                const size_t vertex = (size_t)S->layout.floats;
                const size_t added = (S->batch.size() - S->directStart) / vertex;
                // Cuts the batch back to whole triangles: of 8 vertices given, 2 are dropped and 6
                // stay. A remainder left in would shift every triangle added to the batch after
                // it.
                S->batch.resize(S->directStart + (added - added % 3) * vertex);
                return;
            }
            // Starting at the third vertex, the loop needs no separate test for fewer than three
            // vertices or for an unfinished triangle; the other loops here drop their remainders
            // in the same way.
            for (size_t i = 2; i < n; i += 3) addTriangle(g[i - 2], g[i - 1], g[i]);
            break;
        case GL_TRIANGLE_STRIP:
            // Odd triangles swap their first two vertices to keep the winding.
            for (size_t i = 2; i < n; i++) {
                // Vertices 0 to 3 give the triangles 0 1 2 and 2 1 3. The newest vertex comes last
                // in both, which is the one flatten takes the colour from.
                if (i % 2 == 0)
                    addTriangle(g[i - 2], g[i - 1], g[i]);
                else
                    addTriangle(g[i - 1], g[i - 2], g[i]);
            }
            break;
        case GL_TRIANGLE_FAN:
        case GL_POLYGON:
            for (size_t i = 2; i < n; i++) addTriangle(g[0], g[i - 1], g[i]);
            break;
        case GL_QUADS:
            for (size_t i = 3; i < n; i += 4) {
                // The quad is cut along its second and fourth vertices, so both halves end in the
                // fourth, and flat shading gives them the same colour.
                addTriangle(g[i - 3], g[i - 2], g[i]);
                addTriangle(g[i - 2], g[i - 1], g[i]);
            }
            break;
        case GL_QUAD_STRIP:
            // Quad v0 v1 v3 v2, as the strip's vertices go round it.
            for (size_t i = 3; i < n; i += 2) {
                addTriangle(g[i - 3], g[i - 2], g[i]);
                addTriangle(g[i - 3], g[i], g[i - 1]);
            }
            break;
        case GL_LINES:
            for (size_t i = 1; i < n; i += 2) addLine(g[i - 1], g[i]);
            // Lines return here because addLine has already flattened them and put them into the
            // batch.
            return;
        case GL_LINE_STRIP:
        case GL_LINE_LOOP:
            for (size_t i = 1; i < n; i++) addLine(g[i - 1], g[i]);
            // With two vertices the closing line would retrace the only one, so a loop needs at
            // least three to be closed.
            if (S->primitive == GL_LINE_LOOP && n > 2) addLine(g[n - 1], g[0]);
            return;
    }
    if (S->shadeModel == GL_FLAT && S->primitive != GL_POLYGON) flatten(S->assembled.data(), S->assembled.size(), 3);
    for (const Vertex& v : S->assembled) append(v);
}

// ---- Matrices ------------------------------------------------------------------

void es2MatrixMode(GLenum mode) {
    if (!outsideBegin()) return;
    switch (mode) {
        // Selecting a stack changes no matrix, so nothing is flushed and no counter moves.
        case GL_MODELVIEW: S->mode = 0; break;
        case GL_PROJECTION: S->mode = 1; break;
        case GL_TEXTURE: S->mode = 2; break;
        default: setError(GL_INVALID_ENUM);
    }
}

void setTop(const Mat4& m) {
    // Setting the matrix that is already there keeps the batch open, so objects that each load the
    // same transform can still share a draw. Otherwise the flush must come before the write, since
    // it reads the top of the stack.
    if (std::memcmp(top().m, m.m, sizeof m.m) == 0) return;
    beforeChange();
    top() = m;
    matrixChanged();
}

// The new matrix goes on the right, so the transform issued last is applied to the vertices first,
// as in GL.
void multiplyTop(const Mat4& m) { setTop(multiply(top(), m)); }

void es2LoadIdentity() {
    if (outsideBegin()) setTop(identity());
}

void es2PushMatrix() {
    if (!outsideBegin()) return;
    int& d = S->depth[S->mode];
    // Depths run from 0 to 31, so the 32nd push in a row fails with an overflow and leaves the
    // stack as it was.
    if (d + 1 >= STACK_DEPTH) return setError(GL_STACK_OVERFLOW);
    // The copy equals the matrix below it, so drawing state has not changed and no flush is
    // needed.
    S->stack[S->mode][d + 1] = S->stack[S->mode][d];
    d++;
}

void es2PopMatrix() {
    if (!outsideBegin()) return;
    int& d = S->depth[S->mode];
    if (d == 0) return setError(GL_STACK_UNDERFLOW);
    const Mat4& below = S->stack[S->mode][d - 1];
    // Only a pop that really changes the matrix ends the batch; a push and pop with nothing
    // changed between them costs no extra draw.
    if (std::memcmp(below.m, top().m, sizeof below.m) != 0) {
        // Before d--, because the flush has to use the matrix that is about to be popped.
        beforeChange();
        d--;
        matrixChanged();
    } else {
        d--;
    }
}

void es2Translatef(GLfloat x, GLfloat y, GLfloat z) {
    if (!outsideBegin()) return;
    Mat4 m = top();
    // The product with a translation matrix changes the last column alone, so just that column is
    // computed. Each line reads the old m[12 + i] before replacing it.
    for (int i = 0; i < 4; i++) m.m[12 + i] = m.m[i] * x + m.m[4 + i] * y + m.m[8 + i] * z + m.m[12 + i];
    setTop(m);
}

void es2Scalef(GLfloat x, GLfloat y, GLfloat z) {
    if (!outsideBegin()) return;
    Mat4 m = top();
    // Scaling on the right multiplies the first three columns by x, y and z and leaves the
    // translation alone.
    for (int i = 0; i < 4; i++) m.m[i] *= x, m.m[4 + i] *= y, m.m[8 + i] *= z;
    setTop(m);
}

void es2Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
    if (!outsideBegin()) return;
    if (angle == 0.0f) return;
    const float s = std::sin((float)(angle * 3.14159265358979323846 / 180.0));
    const float c = std::cos((float)(angle * 3.14159265358979323846 / 180.0));
    Mat4 r = identity();
    auto M = [&r](int row, int col) -> float& { return r.m[col * 4 + row]; };
    // For an axis along x, y or z the matrix is written directly, with exact zeros and ones and
    // without normalising; a length other than 1 has no effect, and a negative axis turns the
    // other way by flipping the sine.
    if (x == 0.0f && y == 0.0f && z != 0.0f) {
        float sz = z < 0.0f ? -s : s;
        // Turning 90 degrees about +z gives M(1, 0) = 1 and M(0, 1) = -1, which takes the x axis
        // to the y axis.
        M(0, 0) = c, M(1, 1) = c, M(0, 1) = -sz, M(1, 0) = sz;
    } else if (x == 0.0f && z == 0.0f && y != 0.0f) {
        float sy = y < 0.0f ? -s : s;
        M(0, 0) = c, M(2, 2) = c, M(0, 2) = sy, M(2, 0) = -sy;
    } else if (y == 0.0f && z == 0.0f && x != 0.0f) {
        float sx = x < 0.0f ? -s : s;
        M(1, 1) = c, M(2, 2) = c, M(1, 2) = -sx, M(2, 1) = sx;
    } else {
        const float mag = std::sqrt(x * x + y * y + z * z);
        // An axis too short to give a direction, all zeros included, leaves the matrix unchanged
        // without an error.
        if (mag <= 1.0e-4f) return;
        x /= mag, y /= mag, z /= mag;
        const float xx = x * x, yy = y * y, zz = z * z, xy = x * y, yz = y * z, zx = z * x;
        const float xs = x * s, ys = y * s, zs = z * s, one = 1.0f - c;
        M(0, 0) = one * xx + c, M(0, 1) = one * xy - zs, M(0, 2) = one * zx + ys;
        M(1, 0) = one * xy + zs, M(1, 1) = one * yy + c, M(1, 2) = one * yz - xs;
        M(2, 0) = one * zx - ys, M(2, 1) = one * yz + xs, M(2, 2) = one * zz + c;
    }
    multiplyTop(r);
}

void es2Frustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top_, GLdouble zNear, GLdouble zFar) {
    if (!outsideBegin()) return;
    const float l = (float)left, r = (float)right, b = (float)bottom, t = (float)top_, n = (float)zNear, f = (float)zFar;
    // Tested after the narrowing to float: two planes that differ only as doubles would become
    // equal and divide by zero below.
    if (n <= 0.0f || f <= 0.0f || n == f || l == r || t == b) return setError(GL_INVALID_VALUE);
    Mat4 m = {};
    m.m[0] = (2.0f * n) / (r - l);
    m.m[5] = (2.0f * n) / (t - b);
    m.m[8] = (r + l) / (r - l);
    m.m[9] = (t + b) / (t - b);
    m.m[10] = -(f + n) / (f - n);
    // This row puts -z into w, which makes the perspective division. A point on the near plane, z
    // = -n, gets clip z = -n and w = n, hence depth -1.
    m.m[11] = -1.0f;
    m.m[14] = -(2.0f * f * n) / (f - n);
    multiplyTop(m);
}

void es2Ortho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top_, GLdouble zNear, GLdouble zFar) {
    if (!outsideBegin()) return;
    const float l = (float)left, r = (float)right, b = (float)bottom, t = (float)top_, n = (float)zNear, f = (float)zFar;
    // Negative near and far planes are allowed here, unlike in es2Frustum; only an empty range is
    // refused.
    if (l == r || t == b || n == f) return setError(GL_INVALID_VALUE);
    Mat4 m = identity();
    m.m[0] = 2.0f / (r - l);
    // With left 0 and right 640 the scale is 2 / 640 and the offset -1, so x = 0 lands on -1 and x
    // = 640 on 1.
    m.m[12] = -(r + l) / (r - l);
    m.m[5] = 2.0f / (t - b);
    m.m[13] = -(t + b) / (t - b);
    m.m[10] = -2.0f / (f - n);
    m.m[14] = -(f + n) / (f - n);
    multiplyTop(m);
}

void normalize3(float v[3]) {
    float r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left as it is instead of being divided by zero.
    if (r == 0.0f) return;
    v[0] /= r, v[1] /= r, v[2] /= r;
}

void cross3(const float a[3], const float b[3], float out[3]) {
    // out must be a different array from a and b, because components are written while others are
    // still to be read.
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void es2LookAt(GLdouble ex, GLdouble ey, GLdouble ez, GLdouble cx, GLdouble cy, GLdouble cz, GLdouble ux, GLdouble uy,
               GLdouble uz) {
    if (!outsideBegin()) return;
    // The subtraction is done in double and narrowed afterwards, which keeps the direction exact
    // for an eye far from the origin.
    float forward[3] = {(float)(cx - ex), (float)(cy - ey), (float)(cz - ez)};
    float up[3] = {(float)ux, (float)uy, (float)uz};
    float side[3];
    normalize3(forward);
    cross3(forward, up, side);
    normalize3(side);
    // up is computed again from the other two, so the three axes are perpendicular even when the
    // given up vector is tilted toward the view direction.
    cross3(side, forward, up);
    Mat4 m = identity();
    // The axes go into the rows, which makes the matrix the inverse of the camera's rotation. The
    // translation by minus the eye follows on the right and so acts on points first.
    m.m[0] = side[0], m.m[4] = side[1], m.m[8] = side[2];
    m.m[1] = up[0], m.m[5] = up[1], m.m[9] = up[2];
    m.m[2] = -forward[0], m.m[6] = -forward[1], m.m[10] = -forward[2];
    multiplyTop(m);
    es2Translatef((float)-ex, (float)-ey, (float)-ez);
}

void es2Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (!outsideBegin()) return;
    if (width < 0 || height < 0) return setError(GL_INVALID_VALUE);
    const GLint v[4] = {x, y, width, height};
    if (std::memcmp(v, S->viewport, sizeof v) == 0) return;
    beforeChange();
    std::memcpy(S->viewport, v, sizeof v);
    es.glViewport(x, y, width, height);
    // The viewport reaches the shaders only through the wide-line uniforms; for the rest
    // glViewport is enough.
    bump(SERIAL_LINE);
}

// ---- Switches ---------------------------------------------------------------------

// The switch a capability names, and whether the ES context has it too.
bool* capability(GLenum cap, bool& passed) {
    // The result points into S, so setCapability and es2IsEnabled share this one table of names.
    // Null means an unknown capability. passed is false for switches that exist only in the
    // shaders here, which ES would refuse.
    passed = false;
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) return &S->lights[cap - GL_LIGHT0].enabled;
    switch (cap) {
        case GL_LIGHTING: return &S->lighting;
        case GL_FOG: return &S->fog;
        case GL_TEXTURE_2D: return &S->texture2D;
        case GL_ALPHA_TEST: return &S->alphaTest;
        case GL_TEXTURE_GEN_S: return &S->texGenS;
        case GL_TEXTURE_GEN_T: return &S->texGenT;
        case GL_NORMALIZE: return &S->normalize;
        case GL_POINT_SMOOTH: return &S->pointSmooth;
        case GL_BLEND: passed = true; return &S->blend;
        case GL_DEPTH_TEST: passed = true; return &S->depthTest;
        case GL_CULL_FACE: passed = true; return &S->cullFace;
        case GL_DITHER: passed = true; return &S->dither;
        default: return nullptr;
    }
}

void setCapability(GLenum cap, bool on) {
    if (!outsideBegin()) return;
    bool passed;
    bool* flag = capability(cap, passed);
    if (!flag) return setError(GL_INVALID_ENUM);
    // Repeated enables and disables are common in fixed-function code; leaving them out keeps the
    // batch open.
    if (*flag == on) return;
    beforeChange();
    *flag = on;
    // Comes after the flush, so the gathered vertices are drawn with the old switch setting in the
    // context too.
    if (passed) on ? es.glEnable(cap) : es.glDisable(cap);
    if (cap >= GL_LIGHT0 && cap < GL_LIGHT0 + 8) bump(SERIAL_LIGHTING);
}

void es2Enable(GLenum cap) { setCapability(cap, true); }
void es2Disable(GLenum cap) { setCapability(cap, false); }

GLboolean es2IsEnabled(GLenum cap) {
    if (!outsideBegin()) return GL_FALSE;
    bool passed;
    bool* flag = capability(cap, passed);
    if (!flag) {
        setError(GL_INVALID_ENUM);
        return GL_FALSE;
    }
    return *flag ? GL_TRUE : GL_FALSE;
}

void es2BlendFunc(GLenum src, GLenum dst) {
    if (!outsideBegin()) return;
    if (src == S->blendSrc && dst == S->blendDst) return;
    beforeChange();
    S->blendSrc = src, S->blendDst = dst;
    es.glBlendFunc(src, dst);
}

void es2AlphaFunc(GLenum func, GLclampf ref) {
    if (!outsideBegin()) return;
    // Relies on the eight comparison functions having consecutive values from GL_NEVER to
    // GL_ALWAYS.
    if (func < GL_NEVER || func > GL_ALWAYS) return setError(GL_INVALID_ENUM);
    // Clamped before the comparison, so 1.5 after 1.0 counts as no change.
    ref = std::min(1.0f, std::max(0.0f, ref));
    if (func == S->alphaFunc && ref == S->alphaRef) return;
    beforeChange();
    S->alphaFunc = func, S->alphaRef = ref;
    bump(SERIAL_ALPHA);
}

void es2DepthFunc(GLenum func) {
    if (!outsideBegin()) return;
    if (func == S->depthFunc) return;
    beforeChange();
    S->depthFunc = func;
    es.glDepthFunc(func);
}

void es2DepthMask(GLboolean flag) {
    if (!outsideBegin()) return;
    if ((flag != GL_FALSE) == S->depthMask) return;
    beforeChange();
    S->depthMask = flag != GL_FALSE;
    es.glDepthMask(flag);
}

void es2ShadeModel(GLenum mode) {
    if (!outsideBegin()) return;
    if (mode != GL_FLAT && mode != GL_SMOOTH) return setError(GL_INVALID_ENUM);
    if (mode == S->shadeModel) return;
    beforeChange();
    S->shadeModel = mode;
}

// Hints leave the pictures as they are: the ES path already interpolates
// with perspective and computes fog per fragment.
void es2Hint(GLenum, GLenum) {}

void es2LineWidth(GLfloat width) {
    if (!outsideBegin()) return;
    if (width <= 0.0f) return setError(GL_INVALID_VALUE);
    if (width == S->lineWidth) return;
    beforeChange();
    S->lineWidth = width;
    bump(SERIAL_LINE);
}

void es2ClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
    // Drawing does not use the clear colour, so the gathered vertices can wait.
    if (outsideBegin()) es.glClearColor(r, g, b, a);
}
void es2ClearDepth(GLclampd depth) {
    if (outsideBegin()) es.glClearDepthf((float)depth);
}

void es2Clear(GLbitfield mask) {
    if (!outsideBegin()) return;
    // What was gathered was issued before the clear and must reach the buffer first, or it would
    // show up on top of the cleared picture.
    flush();
    es.glClear(mask);
}

// ---- Lights, materials, fog -----------------------------------------------------------

int paramCount(GLenum pname) {
    // Says how many floats a parameter has, which sets how much is compared and copied. An unknown
    // name counts as one float, so es2Lightf passes it on and es2Lightfv reports the error.
    switch (pname) {
        case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: case GL_POSITION: case GL_EMISSION:
        case GL_AMBIENT_AND_DIFFUSE: case GL_FOG_COLOR: case GL_LIGHT_MODEL_AMBIENT: return 4;
        case GL_SPOT_DIRECTION: return 3;
        default: return 1;
    }
}

void es2Lightfv(GLenum light, GLenum pname, const GLfloat* params) {
    if (!outsideBegin()) return;
    if (light < GL_LIGHT0 || light >= GL_LIGHT0 + 8) return setError(GL_INVALID_ENUM);
    LightState& l = S->lights[light - GL_LIGHT0];
    float value[4];
    // The first switch checks the parameter and computes the value, the second finds where it is
    // stored. Any name the second does not know has already returned here, so target is set when
    // it is used.
    switch (pname) {
        case GL_AMBIENT: case GL_DIFFUSE: case GL_SPECULAR: std::memcpy(value, params, sizeof value); break;
        // The position goes through the modelview of this moment and is stored in eye space. Later
        // matrix changes do not move the light; it must be set again after the camera changes.
        case GL_POSITION: transform(top(0), params, value); break;
        case GL_SPOT_DIRECTION: {
            const Mat4& mv = top(0);
            // A direction takes the upper 3x3 only, so the translation does not shift it.
            for (int i = 0; i < 3; i++) value[i] = mv.m[i] * params[0] + mv.m[4 + i] * params[1] + mv.m[8 + i] * params[2];
            value[3] = 0.0f;
            break;
        }
        case GL_SPOT_EXPONENT:
            if (params[0] < 0.0f || params[0] > 128.0f) return setError(GL_INVALID_VALUE);
            value[0] = params[0];
            break;
        case GL_SPOT_CUTOFF:
            // 0 to 90 degrees is a cone; 180 is the special value for a light without one.
            if ((params[0] < 0.0f || params[0] > 90.0f) && params[0] != 180.0f) return setError(GL_INVALID_VALUE);
            value[0] = params[0];
            break;
        case GL_CONSTANT_ATTENUATION: case GL_LINEAR_ATTENUATION: case GL_QUADRATIC_ATTENUATION:
            if (params[0] < 0.0f) return setError(GL_INVALID_VALUE);
            value[0] = params[0];
            break;
        default: return setError(GL_INVALID_ENUM);
    }
    float* target = nullptr;
    int count = paramCount(pname);
    switch (pname) {
        case GL_AMBIENT: target = l.ambient; break;
        case GL_DIFFUSE: target = l.diffuse; break;
        case GL_SPECULAR: target = l.specular; break;
        case GL_POSITION: target = l.position; break;
        case GL_SPOT_DIRECTION: target = l.spotDirection; break;
        case GL_SPOT_EXPONENT: target = &l.spotExponent; break;
        case GL_SPOT_CUTOFF: target = &l.spotCutoff; break;
        case GL_CONSTANT_ATTENUATION: target = &l.attenuation[0]; break;
        case GL_LINEAR_ATTENUATION: target = &l.attenuation[1]; break;
        case GL_QUADRATIC_ATTENUATION: target = &l.attenuation[2]; break;
    }
    if (std::memcmp(target, value, sizeof(float) * count) == 0) return;
    // While the light or lighting as a whole is off, the gathered vertices do not depend on it and
    // the batch may go on. The counter is bumped all the same, so the new value is uploaded when
    // it comes to matter.
    if (l.enabled && S->lighting) beforeChange();
    std::memcpy(target, value, sizeof(float) * count);
    bump(SERIAL_LIGHTING);
}

void es2Lightf(GLenum light, GLenum pname, GLfloat param) {
    // A colour or position needs four floats and param is one; passing its address on would read
    // past it.
    if (paramCount(pname) != 1) return setError(GL_INVALID_ENUM);
    es2Lightfv(light, pname, &param);
}

void es2LightModelfv(GLenum pname, const GLfloat* params) {
    if (!outsideBegin()) return;
    switch (pname) {
        case GL_LIGHT_MODEL_AMBIENT:
            if (std::memcmp(S->lightModelAmbient, params, sizeof S->lightModelAmbient) == 0) return;
            if (S->lighting) beforeChange();
            std::memcpy(S->lightModelAmbient, params, sizeof S->lightModelAmbient);
            bump(SERIAL_LIGHTING);
            break;
        case GL_LIGHT_MODEL_LOCAL_VIEWER:
            if ((params[0] != 0.0f) == S->localViewer) return;
            if (S->lighting) beforeChange();
            // Part of the shader key, not a uniform, so the flush is enough and no counter is
            // bumped.
            S->localViewer = params[0] != 0.0f;
            break;
        case GL_LIGHT_MODEL_TWO_SIDE:
            // One side is lit, as the program asks: two-sided lighting is not built.
            if (params[0] != 0.0f) setError(GL_INVALID_VALUE);
            break;
        default: setError(GL_INVALID_ENUM);
    }
}

void es2LightModelf(GLenum pname, GLfloat param) {
    if (pname == GL_LIGHT_MODEL_AMBIENT) return setError(GL_INVALID_ENUM);
    es2LightModelfv(pname, &param);
}

void es2Materialfv(GLenum face, GLenum pname, const GLfloat* params) {
    if (!outsideBegin()) return;
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) return setError(GL_INVALID_ENUM);
    if (face == GL_BACK) return;  // only front faces are lit
    MaterialState& m = S->material;
    // Two targets because GL_AMBIENT_AND_DIFFUSE writes the same four floats to both colours.
    float* targets[2] = {nullptr, nullptr};
    int count = 4;
    switch (pname) {
        case GL_AMBIENT: targets[0] = m.ambient; break;
        case GL_DIFFUSE: targets[0] = m.diffuse; break;
        case GL_SPECULAR: targets[0] = m.specular; break;
        case GL_EMISSION: targets[0] = m.emission; break;
        case GL_AMBIENT_AND_DIFFUSE: targets[0] = m.ambient, targets[1] = m.diffuse; break;
        case GL_SHININESS:
            if (params[0] < 0.0f || params[0] > 128.0f) return setError(GL_INVALID_VALUE);
            targets[0] = &m.shininess, count = 1;
            break;
        default: return setError(GL_INVALID_ENUM);
    }
    // With two targets the call counts as no change only if both already hold the value.
    bool same = true;
    for (float* t : targets)
        if (t && std::memcmp(t, params, sizeof(float) * count) != 0) same = false;
    if (same) return;
    if (S->lighting) beforeChange();
    for (float* t : targets)
        if (t) std::memcpy(t, params, sizeof(float) * count);
    bump(SERIAL_LIGHTING);
}

void es2Materialf(GLenum face, GLenum pname, GLfloat param) {
    if (pname != GL_SHININESS) return setError(GL_INVALID_ENUM);
    es2Materialfv(face, pname, &param);
}

void es2Fogfv(GLenum pname, const GLfloat* params) {
    if (!outsideBegin()) return;
    float* target = nullptr;
    int count = 1;
    switch (pname) {
        case GL_FOG_DENSITY:
            if (params[0] < 0.0f) return setError(GL_INVALID_VALUE);
            target = &S->fogDensity;
            break;
        case GL_FOG_START: target = &S->fogStart; break;
        case GL_FOG_END: target = &S->fogEnd; break;
        case GL_FOG_COLOR: target = S->fogColor, count = 4; break;
        case GL_FOG_MODE: {
            // The mode arrives as a float, also from es2Fogi; the GL constants are small enough
            // for a float to hold them exactly.
            GLenum mode = (GLenum)params[0];
            if (mode != GL_LINEAR && mode != GL_EXP && mode != GL_EXP2) return setError(GL_INVALID_ENUM);
            if (mode == S->fogMode) return;
            if (S->fog) beforeChange();
            S->fogMode = mode;
            bump(SERIAL_FOG);
            return;
        }
        default: return setError(GL_INVALID_ENUM);
    }
    float value[4];
    // Only the colour is clamped to 0..1; distances and density are taken as given.
    for (int i = 0; i < count; i++) value[i] = count == 4 ? std::min(1.0f, std::max(0.0f, params[i])) : params[i];
    if (std::memcmp(target, value, sizeof(float) * count) == 0) return;
    if (S->fog) beforeChange();
    std::memcpy(target, value, sizeof(float) * count);
    bump(SERIAL_FOG);
}

void es2Fogf(GLenum pname, GLfloat param) {
    if (pname == GL_FOG_COLOR) return setError(GL_INVALID_ENUM);
    es2Fogfv(pname, &param);
}

void es2Fogi(GLenum pname, GLint param) {
    float value = (float)param;
    es2Fogf(pname, value);
}

void es2TexGeni(GLenum coord, GLenum pname, GLint param) {
    if (!outsideBegin()) return;
    if ((coord != GL_S && coord != GL_T) || pname != GL_TEXTURE_GEN_MODE) return setError(GL_INVALID_ENUM);
    if (param != GL_SPHERE_MAP && param != GL_OBJECT_LINEAR && param != GL_EYE_LINEAR) return setError(GL_INVALID_ENUM);
    GLenum& mode = S->texGenMode[coord == GL_S ? 0 : 1];
    if (mode == (GLenum)param) return;
    // The mode is part of the shader key through sphereMapping, so a flush is all that a change
    // needs.
    beforeChange();
    mode = (GLenum)param;
}

// ---- Textures ---------------------------------------------------------------------

void es2GenTextures(GLsizei n, GLuint* textures) {
    if (outsideBegin()) es.glGenTextures(n, textures);
}

void es2DeleteTextures(GLsizei n, const GLuint* textures) {
    if (!outsideBegin()) return;
    // Gathered vertices may still use one of these textures, so they are drawn before it goes.
    flush();
    for (GLsizei i = 0; i < n; i++) {
        // GL itself falls back to texture 0 when the bound texture is deleted, and the mirror has
        // to follow, or binding a new texture with the same name would be skipped as no change.
        if (textures[i] == S->boundTexture) S->boundTexture = 0;
        // GL may hand out a deleted name again, and the new texture starts out repeating.
        S->notRepeating.erase(textures[i]);
    }
    es.glDeleteTextures(n, textures);
}

void es2BindTexture(GLenum target, GLuint texture) {
    if (!outsideBegin()) return;
    if (target != GL_TEXTURE_2D) return setError(GL_INVALID_ENUM);
    if (texture == S->boundTexture) return;
    beforeChange();
    // The texture matrix's translation is sent as the bound texture wraps.
    if (wrapsOf(texture) != wrapsOf(S->boundTexture)) bump(SERIAL_TEXTURE_MATRIX);
    S->boundTexture = texture;
    es.glBindTexture(target, texture);
}

void es2TexParameteri(GLenum target, GLenum pname, GLint param) {
    if (!outsideBegin()) return;
    flush();
    if (target == GL_TEXTURE_2D && (pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T)) {
        const unsigned bit = pname == GL_TEXTURE_WRAP_S ? 1u : 2u;
        unsigned& clamped = S->notRepeating[S->boundTexture];
        // Bit set means not repeating: clamping both axes gives 3, and setting s back to repeat
        // leaves 2. An entry that returns to 0 is erased, so the map holds only textures that
        // differ from the default.
        clamped = param == GL_REPEAT ? clamped & ~bit : clamped | bit;
        if (!clamped) S->notRepeating.erase(S->boundTexture);
        bump(SERIAL_TEXTURE_MATRIX);
    }
    es.glTexParameteri(target, pname, param);
}

void es2PixelStorei(GLenum pname, GLint param) {
    if (!outsideBegin()) return;
    // Remembered because uploadLevel sets its own unpack alignment and then restores this one, and
    // because the row lengths are computed here.
    if (pname == GL_UNPACK_ALIGNMENT) S->unpackAlignment = param;
    if (pname == GL_PACK_ALIGNMENT) S->packAlignment = param;
    es.glPixelStorei(pname, param);
}

// The ES base format of a GL 1.1 internal format (1 to 4 components or a name).
GLenum baseFormat(GLint internalFormat) {
    // The numbers 1 to 4 are the old way of naming a format by its component count. 0 means not
    // supported and makes the callers report an error.
    switch (internalFormat) {
        case 1: case GL_LUMINANCE: return GL_LUMINANCE;
        case 2: case GL_LUMINANCE_ALPHA: return GL_LUMINANCE_ALPHA;
        case 3: case GL_RGB: case GL_RGB8: return GL_RGB;
        case 4: case GL_RGBA: case GL_RGBA8: return GL_RGBA;
        case GL_ALPHA: return GL_ALPHA;
        default: return 0;
    }
}

int componentsOf(GLenum format) {
    switch (format) {
        case GL_LUMINANCE: case GL_ALPHA: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        default: return 0;
    }
}

size_t rowBytes(int width, int components, int alignment) {
    size_t row = (size_t)width * components;
    // Rounds up to the next multiple: 5 RGB texels take 15 bytes, which with an alignment of 4
    // become 16.
    if (alignment > 1) row = (row + alignment - 1) / alignment * alignment;
    return row;
}

// Uploads tight rows of `from` texels as the internal format `to` (ES wants
// the two to be the same): RGB gains an opaque alpha, RGBA loses its alpha.
void uploadLevel(GLint level, GLenum to, GLenum from, int width, int height, const uint8_t* texels, size_t srcRow) {
    const int inC = componentsOf(from), outC = componentsOf(to);
    es.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows without padding in the right format go to GL as they are; everything else is copied
    // into a tight buffer first. Both suit the alignment of 1 set above.
    if (from == to && srcRow == (size_t)width * inC) {
        es.glTexImage2D(GL_TEXTURE_2D, level, (GLint)to, width, height, 0, to, GL_UNSIGNED_BYTE, texels);
    } else {
        std::vector<uint8_t> out((size_t)width * height * outC);
        for (int y = 0; y < height; y++) {
            const uint8_t* s = texels + y * srcRow;
            uint8_t* d = out.data() + (size_t)y * width * outC;
            for (int x = 0; x < width; x++, s += inC, d += outC) {
                if (from == to) {
                    std::memcpy(d, s, outC);
                } else if (to == GL_RGBA && from == GL_RGB) {
                    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
                } else if (to == GL_RGB && from == GL_RGBA) {
                    d[0] = s[0], d[1] = s[1], d[2] = s[2];
                } else {
                    // Components the source lacks repeat its last one, so a luminance texel turned
                    // into RGB gets its grey in all three channels.
                    for (int c = 0; c < outC; c++) d[c] = s[std::min(c, inC - 1)];
                }
            }
        }
        es.glTexImage2D(GL_TEXTURE_2D, level, (GLint)to, width, height, 0, to, GL_UNSIGNED_BYTE, out.data());
    }
    es.glPixelStorei(GL_UNPACK_ALIGNMENT, S->unpackAlignment);
}

void es2TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                   GLenum format, GLenum type, const GLvoid* pixels) {
    if (!outsideBegin()) return;
    const GLenum to = baseFormat(internalFormat);
    if (target != GL_TEXTURE_2D || !to || !componentsOf(format) || type != GL_UNSIGNED_BYTE)
        return setError(GL_INVALID_ENUM);
    if (width < 0 || height < 0 || border != 0) return setError(GL_INVALID_VALUE);
    flush();
    if (!pixels) {
        // Without pixels GL only reserves the storage, for a texture to be filled later.
        es.glTexImage2D(target, level, (GLint)to, width, height, 0, to, GL_UNSIGNED_BYTE, nullptr);
        return;
    }
    uploadLevel(level, to, format, width, height, (const uint8_t*)pixels,
                rowBytes(width, componentsOf(format), S->unpackAlignment));
}

GLint es2Build2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,
                        const void* data) {
    if (!outsideBegin()) return 0;
    const GLenum to = baseFormat(components);
    const int inC = componentsOf(format);
    // Follows the GLU function it stands in for: errors come back as the return value and are not
    // left for es2GetError.
    if (target != GL_TEXTURE_2D || !to || !inC || type != GL_UNSIGNED_BYTE) return 100900;  // GLU_INVALID_ENUM
    if (width < 1 || height < 1) return 100901;                                            // GLU_INVALID_VALUE
    if (!data) return 100901;
    flush();
    std::vector<MipLevel> levels =
        buildMipmaps((const uint8_t*)data, width, height, inC, rowBytes(width, inC, S->unpackAlignment));
    // Element i becomes mipmap level i. The rows of these levels are handed on as tight, whatever
    // unpack alignment the caller's data had; that alignment is used just once, for reading the
    // original.
    for (size_t i = 0; i < levels.size(); i++)
        uploadLevel((GLint)i, to, format, levels[i].width, levels[i].height, levels[i].texels.data(),
                    (size_t)levels[i].width * inC);
    return 0;
}

// ---- Queries and read-back ------------------------------------------------------------

void es2GetFloatv(GLenum pname, GLfloat* params) {
    if (!outsideBegin()) return;
    switch (pname) {
        // ES 2.0 has no matrix stacks, so the matrices come from S. Reading state needs no flush.
        case GL_MODELVIEW_MATRIX: std::memcpy(params, top(0).m, sizeof(float) * 16); return;
        case GL_PROJECTION_MATRIX: std::memcpy(params, top(1).m, sizeof(float) * 16); return;
        case GL_TEXTURE_MATRIX: std::memcpy(params, top(2).m, sizeof(float) * 16); return;
        case GL_ALPHA_TEST_REF: params[0] = S->alphaRef; return;
        case GL_CURRENT_COLOR: std::memcpy(params, S->color, sizeof S->color); return;
        case GL_LINE_WIDTH: params[0] = S->lineWidth; return;
        case GL_ALIASED_LINE_WIDTH_RANGE:
            // Lines are drawn as quads here: any width up to the viewport's.
            params[0] = 1.0f;
            params[1] = 8192.0f;
            return;
        default: es.glGetFloatv(pname, params);
    }
}

void es2GetIntegerv(GLenum pname, GLint* params) {
    if (!outsideBegin()) return;
    switch (pname) {
        case GL_VIEWPORT: std::memcpy(params, S->viewport, sizeof S->viewport); return;
        case GL_ALPHA_TEST_FUNC: params[0] = (GLint)S->alphaFunc; return;
        case GL_MATRIX_MODE: params[0] = S->mode == 0 ? GL_MODELVIEW : S->mode == 1 ? GL_PROJECTION : GL_TEXTURE; return;
        case GL_UNPACK_ALIGNMENT: params[0] = S->unpackAlignment; return;
        case GL_PACK_ALIGNMENT: params[0] = S->packAlignment; return;
        case GL_SHADE_MODEL: params[0] = (GLint)S->shadeModel; return;
        case GL_TEXTURE_BINDING_2D: params[0] = (GLint)S->boundTexture; return;
        case GL_MODELVIEW_STACK_DEPTH: params[0] = S->depth[0] + 1; return;
        case GL_PROJECTION_STACK_DEPTH: params[0] = S->depth[1] + 1; return;
        case GL_TEXTURE_STACK_DEPTH: params[0] = S->depth[2] + 1; return;
        default: es.glGetIntegerv(pname, params);
    }
}

GLenum es2GetError() {
    // Errors found here are reported before the context's own, one per call, so a caller that
    // wants to clear them all has to call until GL_NO_ERROR comes back.
    GLenum e = S->error;
    if (e != GL_NO_ERROR) {
        S->error = GL_NO_ERROR;
        return e;
    }
    return es.glGetError();
}

const GLubyte* es2GetString(GLenum name) { return es.glGetString(name); }

void es2ReadBuffer(GLenum) {}  // ES reads what it draws: the back buffer

void es2ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
    if (!outsideBegin()) return;
    if ((format != GL_RGBA && format != GL_BGRA) || type != GL_UNSIGNED_BYTE) return setError(GL_INVALID_ENUM);
    flush();
    // RGBA with unsigned bytes is the one combination every ES 2.0 context must accept here, so
    // BGRA is read as RGBA and swapped in place afterwards.
    es.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (format == GL_BGRA) {
        uint8_t* p = (uint8_t*)pixels;
        // The rows lie in memory as GL packed them. Four-byte pixels need padding only for an
        // alignment of 8: a width of 3 takes 12 bytes, rounded up to 16.
        const size_t row = rowBytes(width, 4, S->packAlignment);
        for (GLsizei j = 0; j < height; j++) {
            uint8_t* q = p + j * row;
            for (GLsizei i = 0; i < width; i++, q += 4) std::swap(q[0], q[2]);
        }
    }
}

void es2Finish() {
    if (!outsideBegin()) return;
    flush();
    es.glFinish();
}

// Filled by position, so the order must match the members of GlFunctions. Two functions of the
// same type swapped here would compile without complaint.
const GlFunctions es2Functions = {
    es2Begin, es2End, es2Vertex2f, es2Vertex3f, es2Vertex3fv, es2Color4f, es2Color4fv, es2TexCoord2f, es2TexCoord2fv,
    es2Normal3fv,

    es2MatrixMode, es2LoadIdentity, es2PushMatrix, es2PopMatrix, es2Translatef, es2Rotatef, es2Scalef, es2Frustum,
    es2Ortho, es2LookAt, es2Viewport,

    es2Enable, es2Disable, es2IsEnabled, es2BlendFunc, es2AlphaFunc, es2DepthFunc, es2DepthMask, es2ShadeModel,
    es2Hint, es2LineWidth, es2ClearColor, es2ClearDepth, es2Clear,

    es2Lightf, es2Lightfv, es2LightModelf, es2LightModelfv, es2Materialf, es2Materialfv, es2Fogf, es2Fogfv, es2Fogi,
    es2TexGeni,

    es2GenTextures, es2DeleteTextures, es2BindTexture, es2TexParameteri, es2PixelStorei, es2TexImage2D,
    es2Build2DMipmaps,

    es2GetFloatv, es2GetIntegerv, es2GetError, es2GetString, es2ReadBuffer, es2ReadPixels, es2Finish,
};

bool loadEntryPoints(GlProcLoader loader, std::string& error) {
#ifdef __EMSCRIPTEN__
    (void)loader;
#define ES2_LOAD(name) es.name = &::name;
    ES2_ENTRY_POINTS(ES2_LOAD)
#undef ES2_LOAD
    return true;
#else
    std::string missing;
// Goes through the whole list instead of stopping at the first gap, so the message names every
// missing function. Without a loader all of them count as missing.
#define ES2_LOAD(name)                                                                   \
    es.name = loader ? reinterpret_cast<decltype(es.name)>(loader(#name)) : nullptr; \
    if (!es.name) missing += std::string(missing.empty() ? "" : ", ") + #name;
    ES2_ENTRY_POINTS(ES2_LOAD)
#undef ES2_LOAD
    if (!missing.empty()) {
        error = "the GL context lacks OpenGL ES 2.0 entry points: " + missing;
        return false;
    }
    return true;
#endif
}

// "OpenGL ES 3.2 Mesa ...", "OpenGL ES 2.0 (WebGL 1.0)": ES of version 2 or later.
bool isEs2OrLater(const char* version) {
    if (!version) return false;
    const char* p = std::strstr(version, "OpenGL ES");
    if (!p) return false;
    // Steps over the nine characters of "OpenGL ES". The loop below then skips to the version, so
    // "OpenGL ES-CM 1.1" stops at the 1 and is refused. Only that first digit is looked at.
    p += 9;
    while (*p == ' ' || *p == '-' || (*p >= 'A' && *p <= 'Z')) p++;  // "-CM ", "-CL " profiles of ES 1
    return *p >= '2' && *p <= '9';
}

}  // namespace

void releaseEs2Renderer() {
    // Makes a second call harmless. The GL objects are deleted through es, so the context they
    // belong to must still be current.
    if (!S) return;
    for (auto& entry : S->programs) es.glDeleteProgram(entry.second.name);
    if (S->buffer) es.glDeleteBuffers(1, &S->buffer);
    delete S;
    S = nullptr;
}

// Affects shaders compiled from now on; programs already built keep working.
void setShaderFailureForTest(bool broken) { breakShaders = broken; }

bool useEs2Renderer(GlProcLoader loader, std::string& error) {
    error.clear();
    // Loading overwrites the shared table, so a copy is kept and put back on every failure; a
    // renderer that is running on it then keeps its entry points.
    Es2Api saved = es;
    if (!loadEntryPoints(loader, error)) {
        es = saved;
        return false;
    }
    const char* version = (const char*)es.glGetString(GL_VERSION);
    if (!isEs2OrLater(version)) {
        error = std::string("the GL context is not OpenGL ES 2.0 or later (it is \"") + (version ? version : "unknown") +
                "\")";
        es = saved;
        return false;
    }
    // Comes after the checks, so a context that lacks functions or has the wrong version leaves
    // the current renderer running.
    releaseRenderer();
    S = new Es2State();
    // Only the bottom matrix of each stack is set; the higher ones are filled by es2PushMatrix
    // before they are used.
    for (int w = 0; w < 3; w++) S->stack[w][0] = identity();
    S->lights[0].diffuse[0] = S->lights[0].diffuse[1] = S->lights[0].diffuse[2] = 1.0f;
    S->lights[0].specular[0] = S->lights[0].specular[1] = S->lights[0].specular[2] = 1.0f;
    // The mirror must start with the context's real viewport, because es2Viewport ignores a call
    // that matches it.
    es.glGetIntegerv(GL_VIEWPORT, S->viewport);
    es.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, S->maxViewport);
    es.glGenBuffers(1, &S->buffer);
    // Bound once for the renderer's life: flush uploads and points its attributes without binding
    // again.
    es.glBindBuffer(GL_ARRAY_BUFFER, S->buffer);
    es.glActiveTexture(GL_TEXTURE0);
    // A first shader, so that a context whose compiler fails is refused now.
    Program first;
    if (!buildProgram(currentKey(BATCH_TRIANGLES), first, error)) {
        releaseEs2Renderer();
        es = saved;
        return false;
    }
    // Kept under its key, so the first draw with the default state finds its program already
    // built.
    S->programs.emplace(first.key.packed(), first);
    // Installed last, so callers of gl do not reach these functions before S, the buffer and a
    // working shader exist.
    gl = es2Functions;
    setActiveRenderer(RENDERER_ES2, releaseEs2Renderer);
    return true;
}
