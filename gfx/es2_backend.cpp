/*
 * Replays a recorded frame on the ES context: the vertices go up in one buffer, then the commands
 * run in recorded order, each draw choosing its program, sending the uniform blocks that changed
 * for it and pointing the attributes. One record, B, mirrors what the context holds, and calls are
 * skipped on its word, so changing the program in use, the array buffer or the attribute arrays
 * elsewhere would make those skips wrong. backendStart has to run before a replay, since it
 * creates and binds the buffer. After a shader fails to build, uploads and draws stop while the
 * other commands still run. Texture upload and read-back stay outside the record and rearrange
 * pixels on the CPU where formats or rows differ.
 */
#include "gfx/es2_api.h"  // first: the ES prototypes come with the first GL header
#include "gfx/es2_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/stop.h"
#include "gfx/es2_programs.h"

Es2Api es;

namespace es2 {

namespace {

// Sizes the per-attribute arrays below, which are indexed by the ATTRIB_ constants: position,
// normal, colour, texture coordinate, other end and side. A further attribute needs this raised
// with it.
constexpr int ATTRIB_COUNT = 6;

// What the ES context holds, as the backend last set it.
struct Backend {
    // Stays bound to GL_ARRAY_BUFFER from backendStart on; uploads and pointer calls rely on that
    // and never bind it again.
    GLuint buffer = 0;
    Program* current = nullptr;
    bool attribEnabled[ATTRIB_COUNT] = {};
    GLsizei attribStride[ATTRIB_COUNT] = {};  // 0: never pointed
    size_t attribOffset[ATTRIB_COUNT] = {};
    // The viewport last recorded, not the enlarged one a wide-line draw sets for a moment; that
    // draw restores from here.
    GLint viewport[4] = {0, 0, 0, 0};
    GLint maxViewport[2] = {4096, 4096};
    bool failed = false;  // a shader would not build: nothing more is drawn
    Es2Counts counts;
};

Backend B;

// Ends the run after a shader would not build: said once, with its log.
void shaderFailure(const std::string& error) {
    if (!B.failed) std::fprintf(stderr, "renderer: %s\n", error.c_str());
    // From here on draw returns before asking for a program, so a broken shader is not built again
    // on each command.
    B.failed = true;
    requestStop(1);
}

// Sends a block only when its id differs from the one this program last got. Uniform calls act on
// the program in use, so draw has to make p current first. A negative location marks a uniform the
// program lacks, and it is skipped.
void sendUniforms(Program& p, const Es2Frame& f, const Command& c) {
    uint32_t* sent = p.sent;
    const uint32_t* want = c.blocks;
    if (sent[BLOCK_MATRIX] != want[BLOCK_MATRIX]) {
        const MatrixBlock& b = f.matrices[want[BLOCK_MATRIX]];
        es.glUniformMatrix4fv(p.mvp, 1, GL_FALSE, b.mvp);
        if (p.modelView >= 0) es.glUniformMatrix4fv(p.modelView, 1, GL_FALSE, b.modelView);
        if (p.normal >= 0) es.glUniformMatrix3fv(p.normal, 1, GL_FALSE, b.normal);
        sent[BLOCK_MATRIX] = want[BLOCK_MATRIX];
    }
    if (p.textureMatrix >= 0 && sent[BLOCK_TEXTURE_MATRIX] != want[BLOCK_TEXTURE_MATRIX]) {
        es.glUniformMatrix4fv(p.textureMatrix, 1, GL_FALSE, f.textureMatrices[want[BLOCK_TEXTURE_MATRIX]].m);
        sent[BLOCK_TEXTURE_MATRIX] = want[BLOCK_TEXTURE_MATRIX];
    }
    // & binds tighter than &&, so this tests the lighting flag first and compares the ids after.
    if (p.key.flags & SHADER_LIGHTING && sent[BLOCK_LIGHTING] != want[BLOCK_LIGHTING]) {
        const LightingBlock& b = f.lighting[want[BLOCK_LIGHTING]];
        es.glUniform3fv(p.sceneColor, 1, b.scene);
        es.glUniform1f(p.materialAlpha, b.materialAlpha);
        // A lit program without lights takes just the scene colour and the material's alpha from
        // the block.
        if (p.key.lights) {
            es.glUniform1f(p.shininess, b.shininess);
            es.glUniform4fv(p.lightPosition, 8, &b.position[0][0]);
            es.glUniform3fv(p.lightAmbient, 8, &b.ambient[0][0]);
            es.glUniform3fv(p.lightDiffuse, 8, &b.diffuse[0][0]);
            es.glUniform3fv(p.lightSpecular, 8, &b.specular[0][0]);
            if (p.lightAttenuation >= 0) es.glUniform3fv(p.lightAttenuation, 8, &b.attenuation[0][0]);
            if (p.spotDirection >= 0) es.glUniform3fv(p.spotDirection, 8, &b.spotDirection[0][0]);
            if (p.spotCone >= 0) es.glUniform2fv(p.spotCone, 8, &b.spotCone[0][0]);
        }
        sent[BLOCK_LIGHTING] = want[BLOCK_LIGHTING];
    }
    if (p.fogColor >= 0 && sent[BLOCK_FOG] != want[BLOCK_FOG]) {
        const FogBlock& b = f.fog[want[BLOCK_FOG]];
        es.glUniform3fv(p.fogColor, 1, b.color);
        es.glUniform2f(p.fog, b.fog[0], b.fog[1]);
        sent[BLOCK_FOG] = want[BLOCK_FOG];
    }
    if (p.alphaRef >= 0 && sent[BLOCK_ALPHA] != want[BLOCK_ALPHA]) {
        es.glUniform1f(p.alphaRef, f.alpha[want[BLOCK_ALPHA]].threshold);
        sent[BLOCK_ALPHA] = want[BLOCK_ALPHA];
    }
    if (p.viewport >= 0 && sent[BLOCK_LINE] != want[BLOCK_LINE]) {
        const LineBlock& b = f.lines[want[BLOCK_LINE]];
        es.glUniform4fv(p.viewport, 1, b.viewport);
        es.glUniform2f(p.targetSize, b.targetSize[0], b.targetSize[1]);
        es.glUniform1f(p.lineHalfWidth, b.halfWidth);
        sent[BLOCK_LINE] = want[BLOCK_LINE];
    }
}

// An array of the one vertex buffer: pointers stay with the buffer when its
// contents are replaced, so they are set again only when the layout changes.
void setAttribute(int index, bool on, GLint size, GLsizei stride, size_t offset) {
    // The component count is not compared, because pointAttributes passes the same size for a
    // given index each time. A disabled attribute keeps its recorded pointer, so enabling it again
    // in the same layout costs no pointer call.
    if (on) {
        if (B.attribStride[index] != stride || B.attribOffset[index] != offset) {
            es.glVertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, (const void*)offset);
            B.attribStride[index] = stride;
            B.attribOffset[index] = offset;
        }
        if (!B.attribEnabled[index]) es.glEnableVertexAttribArray(index);
    } else if (B.attribEnabled[index]) {
        es.glDisableVertexAttribArray(index);
    }
    B.attribEnabled[index] = on;
}

// Turns the layout's float offsets into bytes. With colours and texture coordinates but no normals
// a vertex has 3 + 4 + 2 = 9 floats: stride 36, colour at byte 12, texture coordinate at byte 28.
void pointAttributes(const ShaderKey& key, DrawKind kind) {
    const Layout l = layoutOf(key, kind);
    const GLsizei stride = (GLsizei)(l.floats * sizeof(float));
    const bool wide = kind == DRAW_WIDE_LINES;
    const size_t f = sizeof(float);
    setAttribute(ATTRIB_POSITION, true, 3, stride, 0);
    // A wide-line layout stores every attribute, so there the key decides what to enable; in the
    // other layouts an offset of -1 means not stored. The offset cast from -1 is meaningless but
    // goes unused, as the attribute is then off.
    setAttribute(ATTRIB_NORMAL, wide ? readsNormals(key) : l.normal >= 0, 3, stride, (size_t)l.normal * f);
    setAttribute(ATTRIB_COLOR, wide ? readsColors(key) : l.color >= 0, 4, stride, (size_t)l.color * f);
    setAttribute(ATTRIB_TEXCOORD, wide ? readsTexCoords(key) : l.texCoord >= 0, 2, stride, (size_t)l.texCoord * f);
    setAttribute(ATTRIB_OTHER_END, wide, 3, stride, wide ? (size_t)l.otherEnd * f : 0);
    setAttribute(ATTRIB_SIDE, wide, 1, stride, wide ? (size_t)l.side * f : 0);
}

void draw(const Es2Frame& f, const Command& c) {
    if (B.failed || c.count == 0) return;
    std::string error;
    Program* p = programFor(c.key, error);
    if (!p) return shaderFailure(error);
    if (B.current != p) {
        es.glUseProgram(p->name);
        B.current = p;
    }
    sendUniforms(*p, f, c);
    pointAttributes(c.key, c.draw);
    B.counts.draws++;
    if (c.draw == DRAW_WIDE_LINES) {
        // GL widens a line after clipping it, so the widened part may pass
        // the viewport's edge: draw in a viewport as large as any, kept to
        // the real one and half the width around it.
        const int reach = (int)std::ceil(f.lines[c.blocks[BLOCK_LINE]].halfWidth);
        const GLint* v = B.viewport;
        es.glViewport(0, 0, B.maxViewport[0], B.maxViewport[1]);
        es.glEnable(GL_SCISSOR_TEST);
        es.glScissor(std::max(0, v[0] - reach), std::max(0, v[1] - reach), v[2] + 2 * reach, v[3] + 2 * reach);
        es.glDrawArrays(GL_TRIANGLES, (GLint)c.first, (GLsizei)c.count);
        es.glDisable(GL_SCISSOR_TEST);
        // B.viewport was left alone above, so v still holds the recorded rectangle for the draws
        // that follow.
        es.glViewport(v[0], v[1], v[2], v[3]);
    } else {
        es.glDrawArrays(c.draw == DRAW_LINES ? GL_LINES : GL_TRIANGLES, (GLint)c.first, (GLsizei)c.count);
    }
}

}  // namespace

bool backendStart(const ShaderKey& first, GLint viewport[4], GLint maxViewport[2], std::string& error) {
    B = Backend();
    es.glGetIntegerv(GL_VIEWPORT, B.viewport);
    es.glGetIntegerv(GL_MAX_VIEWPORT_DIMS, B.maxViewport);
    // The sizes come from B's arrays because the array parameters are really pointers, whose
    // sizeof would be that of a pointer.
    std::memcpy(viewport, B.viewport, sizeof B.viewport);
    std::memcpy(maxViewport, B.maxViewport, sizeof B.maxViewport);
    es.glGenBuffers(1, &B.buffer);
    es.glBindBuffer(GL_ARRAY_BUFFER, B.buffer);
    // Unit 0 stays active, so the texture binds and uploads below all act on it.
    es.glActiveTexture(GL_TEXTURE0);
    if (!programFor(first, error)) {
        // Gives back the buffer made above, so a failed start leaves nothing to stop; error keeps
        // the reason.
        backendStop();
        return false;
    }
    return true;
}

void backendStop() {
    deletePrograms();
    if (B.buffer) es.glDeleteBuffers(1, &B.buffer);
    // Clears the pointer to the current program, which was deleted above, and zeroes the counts. A
    // second stop finds buffer 0 and deletes no buffer.
    B = Backend();
}

void backendReplay(Es2Frame& f) {
    if (f.empty()) return;
    B.counts.replays++;
    if (!f.vertices.empty() && !B.failed) {
        // Has to precede the commands, whose first and count index into this data. Each upload
        // replaces the whole store of the same buffer, so the attribute pointers remain valid.
        es.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)(f.vertices.size() * sizeof(float)), f.vertices.data(),
                        GL_STREAM_DRAW);
        B.counts.uploads++;
    }
    for (const Command& c : f.commands) {
        switch (c.kind) {
            case CMD_DRAW: draw(f, c); break;
            case CMD_CLEAR: es.glClear(c.u[0]); break;
            case CMD_VIEWPORT:
                // Keeps the record in step with the context, for the wide lines that read it.
                std::memcpy(B.viewport, c.i, sizeof B.viewport);
                es.glViewport(c.i[0], c.i[1], c.i[2], c.i[3]);
                break;
            case CMD_ENABLE: es.glEnable(c.u[0]); break;
            case CMD_DISABLE: es.glDisable(c.u[0]); break;
            case CMD_BLEND_FUNC: es.glBlendFunc(c.u[0], c.u[1]); break;
            case CMD_DEPTH_FUNC: es.glDepthFunc(c.u[0]); break;
            case CMD_DEPTH_MASK: es.glDepthMask((GLboolean)c.u[0]); break;
            case CMD_CLEAR_COLOR: es.glClearColor(c.f[0], c.f[1], c.f[2], c.f[3]); break;
            case CMD_CLEAR_DEPTH: es.glClearDepthf(c.f[0]); break;
            case CMD_BIND_TEXTURE: es.glBindTexture(GL_TEXTURE_2D, c.u[0]); break;
        }
    }
    // Moves the block ids on as well as emptying the arrays, so blocks of the next frame never
    // match an id already sent.
    f.restart();
}

// The reference stays valid across start and stop, but both set the counts back to zero.
const Es2Counts& backendCounts() { return B.counts; }

// Gives 0 for a format not listed.
int componentsOf(GLenum format) {
    switch (format) {
        case GL_LUMINANCE: case GL_ALPHA: return 1;
        case GL_LUMINANCE_ALPHA: return 2;
        case GL_RGB: return 3;
        case GL_RGBA: return 4;
        default: return 0;
    }
}

// Rounds a row up to the alignment: 3 RGB texels take 9 bytes, and at alignment 4 the row is (9 +
// 3) / 4 * 4 = 12.
size_t rowBytes(int width, int components, int alignment) {
    size_t row = (size_t)width * components;
    if (alignment > 1) row = (row + alignment - 1) / alignment * alignment;
    return row;
}

void backendUploadLevel(GLint level, GLenum to, GLenum from, int width, int height, const uint8_t* texels,
                        size_t srcRow, GLint unpackAlignment) {
    const int inC = componentsOf(from), outC = componentsOf(to);
    // Both paths below hand over rows without padding; at alignment 4 GL would expect 12 bytes for
    // a 9-byte row and drift out of step.
    es.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Texels go straight through only if neither the format nor the row length needs changing;
    // otherwise they are repacked into a tight copy.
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
                    // Output components beyond the input's repeat its last one, so a luminance
                    // texel of 90 becomes 90, 90, 90 in RGB.
                    for (int c = 0; c < outC; c++) d[c] = s[std::min(c, inC - 1)];
                }
            }
        }
        es.glTexImage2D(GL_TEXTURE_2D, level, (GLint)to, width, height, 0, to, GL_UNSIGNED_BYTE, out.data());
    }
    es.glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
}

void backendReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, bool bgra, GLvoid* pixels,
                       GLint packAlignment) {
    // Reads RGBA in both cases and reorders in place for BGRA, so pixels needs room for the padded
    // rows.
    es.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (!bgra) return;
    uint8_t* p = (uint8_t*)pixels;
    // packAlignment has to equal the context's pack alignment, by which GL placed the rows.
    // Padding arises only at 8: a width of 3 gives 12 bytes, padded to 16.
    const size_t row = rowBytes(width, 4, packAlignment);
    for (GLsizei j = 0; j < height; j++) {
        uint8_t* q = p + j * row;
        for (GLsizei i = 0; i < width; i++, q += 4) std::swap(q[0], q[2]);
    }
}

void backendGenTextures(GLsizei n, GLuint* textures) { es.glGenTextures(n, textures); }
void backendDeleteTextures(GLsizei n, const GLuint* textures) { es.glDeleteTextures(n, textures); }
void backendTexParameteri(GLenum target, GLenum pname, GLint param) { es.glTexParameteri(target, pname, param); }
// Nothing is recorded here: a caller that changes the unpack alignment has to pass the new value
// to backendUploadLevel, which restores what it is given.
void backendPixelStorei(GLenum pname, GLint param) { es.glPixelStorei(pname, param); }
void backendGetFloatv(GLenum pname, GLfloat* params) { es.glGetFloatv(pname, params); }
void backendGetIntegerv(GLenum pname, GLint* params) { es.glGetIntegerv(pname, params); }
GLenum backendGetError() { return es.glGetError(); }
const GLubyte* backendGetString(GLenum name) { return es.glGetString(name); }
void backendFinish() { es.glFinish(); }

}  // namespace es2
