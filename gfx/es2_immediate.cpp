// The front's immediate mode: Begin and End, the current vertex attributes,
// the assembly of strips, fans, quads and polygons into triangles, flat
// shading, lines one pixel or wider, and the near-plane clipping of what is
// assembled.
#include <cstring>

#include "gfx/es2_clip.h"
#include "gfx/es2_front.h"

namespace es2 {

namespace {

constexpr size_t MAX_FRAME_FLOATS = (size_t)1 << 24;  // 64 MB of vertices

bool wideLines() { return F->lineWidth != 1.0f; }

DrawKind kindOf(GLenum mode) {
    switch (mode) {
        case GL_LINES:
        case GL_LINE_STRIP:
        case GL_LINE_LOOP: return wideLines() ? DRAW_WIDE_LINES : DRAW_LINES;
        default: return DRAW_TRIANGLES;
    }
}

// Appends a vertex to the frame in the open draw's layout.
inline void append(const float position[3], const float normal[3], const float color[4], const float texCoord[2]) {
    const Layout& l = F->layout;
    float v[12];
    v[0] = position[0], v[1] = position[1], v[2] = position[2];
    if (l.normal >= 0) std::memcpy(v + l.normal, normal, 3 * sizeof(float));
    if (l.color >= 0) std::memcpy(v + l.color, color, 4 * sizeof(float));
    if (l.texCoord >= 0) std::memcpy(v + l.texCoord, texCoord, 2 * sizeof(float));
    F->frame.vertices.insert(F->frame.vertices.end(), v, v + l.floats);
}

inline void append(const Vertex& v) { append(v.position, v.normal, v.color, v.texCoord); }

void flushStage() {
    F->frame.vertices.insert(F->frame.vertices.end(), F->stage, F->stage + F->staged);
    F->staged = 0;
}

inline void emit(float x, float y, float z) {
    if (F->direct) {
        if (F->staged + 16 > Es2Front::STAGE_FLOATS) flushStage();
        const Layout& l = F->layout;
        float* d = F->stage + F->staged;
        d[0] = x, d[1] = y, d[2] = z;
        if (l.normal >= 0) std::memcpy(d + l.normal, F->normal, 3 * sizeof(float));
        if (l.color >= 0) std::memcpy(d + l.color, F->color, 4 * sizeof(float));
        if (l.texCoord >= 0) std::memcpy(d + l.texCoord, F->texCoord, 2 * sizeof(float));
        F->staged += (size_t)l.floats;
    } else {
        F->gathered.push_back(Vertex{{x, y, z},
                                     {F->normal[0], F->normal[1], F->normal[2]},
                                     {F->color[0], F->color[1], F->color[2], F->color[3]},
                                     {F->texCoord[0], F->texCoord[1]}});
    }
}

// Flat shading: every vertex of a triangle takes its last vertex's colour and
// normal, as GL takes them from that (provoking) vertex.
void flatten(Vertex* v, size_t count, size_t perPrimitive) {
    for (size_t i = 0; i + perPrimitive <= count; i += perPrimitive) {
        const Vertex& last = v[i + perPrimitive - 1];
        for (size_t k = 0; k + 1 < perPrimitive; k++) {
            std::memcpy(v[i + k].color, last.color, sizeof last.color);
            std::memcpy(v[i + k].normal, last.normal, sizeof last.normal);
        }
    }
}

// The near plane in object space: the sum of the third and fourth rows of
// projection times modelview (clip z + w >= 0 inside).
const float* nearPlane() {
    if (!F->nearPlaneValid) {
        const Mat4 mvp = mat4Multiply(top(1), top(0));
        for (int j = 0; j < 4; j++) F->nearPlane[j] = mvp.m[j * 4 + 2] + mvp.m[j * 4 + 3];
        F->nearPlaneValid = true;
    }
    return F->nearPlane;
}

// A wide line's vertex: every attribute, the segment's other end and side.
void appendWide(const Vertex& v, const float otherEnd[3], float side) {
    float w[16];
    std::memcpy(w, v.position, sizeof v.position);
    std::memcpy(w + 3, v.normal, sizeof v.normal);
    std::memcpy(w + 6, v.color, sizeof v.color);
    std::memcpy(w + 10, v.texCoord, sizeof v.texCoord);
    std::memcpy(w + 12, otherEnd, 3 * sizeof(float));
    w[15] = side;
    F->frame.vertices.insert(F->frame.vertices.end(), w, w + 16);
}

// A segment of a line: its colour and normal those of its last vertex when
// shading is flat, then clipped to the near plane (a segment through the
// eye's plane would reach the driver with an end at w <= 0), then drawn one
// pixel wide or widened into the two triangles of a quad around it.
void addLine(const Vertex& a, const Vertex& b) {
    static_assert(sizeof(Vertex) == 12 * sizeof(float), "a vertex is its floats, the position first");
    Vertex a2 = a, b2 = b;
    if (F->shadeModel == GL_FLAT) {
        std::memcpy(a2.color, b.color, sizeof a2.color);
        std::memcpy(a2.normal, b.normal, sizeof a2.normal);
    }
    if (!clipSegment(a2.position, b2.position, 12, nearPlane())) return;
    if (F->frame.commands[F->openDraw].draw == DRAW_LINES) {
        append(a2);
        append(b2);
        return;
    }
    const Vertex* end[4] = {&a2, &a2, &b2, &b2};
    const float* other[4] = {b2.position, b2.position, a2.position, a2.position};
    const float side[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    const int order[6] = {0, 2, 1, 1, 2, 3};
    for (int i : order) appendWide(*end[i], other[i], side[i]);
}

void addTriangle(const Vertex& a, const Vertex& b, const Vertex& c) {
    F->assembled.push_back(a);
    F->assembled.push_back(b);
    F->assembled.push_back(c);
}

// The triangles added from the float `start` on, clipped to the near plane.
void clipAdded(size_t start) {
    clipTriangles(F->frame.vertices, start, F->layout.floats, nearPlane(), F->clipped);
}

}  // namespace

void es2Begin(GLenum mode) {
    if (F->inBegin) return setError(GL_INVALID_OPERATION);
    switch (mode) {
        case GL_TRIANGLES: case GL_TRIANGLE_STRIP: case GL_TRIANGLE_FAN: case GL_QUADS: case GL_QUAD_STRIP:
        case GL_POLYGON: case GL_LINES: case GL_LINE_STRIP: case GL_LINE_LOOP: break;
        default: return setError(GL_INVALID_ENUM);
    }
    // A program that draws without ever showing, reading or finishing a
    // picture still sees its drawing done, in frames of bounded size.
    if (F->frame.vertices.size() > MAX_FRAME_FLOATS) replay();
    openDrawOf(kindOf(mode));
    F->inBegin = true;
    F->primitive = mode;
    F->direct = mode == GL_TRIANGLES && F->shadeModel != GL_FLAT;
    F->gathered.clear();
    F->staged = 0;
    F->directStart = F->frame.vertices.size();
}

void es2Vertex2f(GLfloat x, GLfloat y) {
    if (F->inBegin) emit(x, y, 0.0f);
}
void es2Vertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (F->inBegin) emit(x, y, z);
}
void es2Vertex3fv(const GLfloat* v) {
    if (F->inBegin) emit(v[0], v[1], v[2]);
}
void es2Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    F->color[0] = r, F->color[1] = g, F->color[2] = b, F->color[3] = a;
}
void es2Color4fv(const GLfloat* v) { std::memcpy(F->color, v, sizeof F->color); }
void es2TexCoord2f(GLfloat s, GLfloat t) { F->texCoord[0] = s, F->texCoord[1] = t; }
void es2TexCoord2fv(const GLfloat* v) { F->texCoord[0] = v[0], F->texCoord[1] = v[1]; }
void es2Normal3fv(const GLfloat* v) { std::memcpy(F->normal, v, sizeof F->normal); }

void es2End() {
    if (!F->inBegin) return setError(GL_INVALID_OPERATION);
    F->inBegin = false;
    flushStage();
    const std::vector<Vertex>& g = F->gathered;
    const size_t n = g.size();
    const size_t start = F->directStart;
    F->assembled.clear();
    switch (F->primitive) {
        case GL_TRIANGLES:
            if (F->direct) {
                // Already in the frame; an unfinished triangle is dropped.
                const size_t vertex = (size_t)F->layout.floats;
                const size_t added = (F->frame.vertices.size() - start) / vertex;
                F->frame.vertices.resize(start + (added - added % 3) * vertex);
                clipAdded(start);
                return endVertices();
            }
            for (size_t i = 2; i < n; i += 3) addTriangle(g[i - 2], g[i - 1], g[i]);
            break;
        case GL_TRIANGLE_STRIP:
            // Odd triangles swap their first two vertices to keep the winding.
            for (size_t i = 2; i < n; i++) {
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
            return endVertices();
        case GL_LINE_STRIP:
        case GL_LINE_LOOP:
            for (size_t i = 1; i < n; i++) addLine(g[i - 1], g[i]);
            if (F->primitive == GL_LINE_LOOP && n > 2) addLine(g[n - 1], g[0]);
            return endVertices();
    }
    if (F->shadeModel == GL_FLAT && F->primitive != GL_POLYGON) flatten(F->assembled.data(), F->assembled.size(), 3);
    for (const Vertex& v : F->assembled) append(v);
    clipAdded(start);
    endVertices();
}

}  // namespace es2
