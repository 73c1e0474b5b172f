// The front's texture entries: names, binding, wrap modes, pixel storage and
// uploads (with the GL utility library's mipmaps). Binding is recorded with
// the frame; anything that changes a texture's contents or life draws what
// was recorded first, so that earlier draws see the texture as it was.
#include <vector>

#include "gfx/es2_backend.h"
#include "gfx/es2_front.h"
#include "gfx/mipmap.h"

namespace es2 {

namespace {

// The ES base format of a GL 1.1 internal format (1 to 4 components or a name).
GLenum baseFormat(GLint internalFormat) {
    switch (internalFormat) {
        case 1: case GL_LUMINANCE: return GL_LUMINANCE;
        case 2: case GL_LUMINANCE_ALPHA: return GL_LUMINANCE_ALPHA;
        case 3: case GL_RGB: case GL_RGB8: return GL_RGB;
        case 4: case GL_RGBA: case GL_RGBA8: return GL_RGBA;
        case GL_ALPHA: return GL_ALPHA;
        // Zero stands for a format that cannot be stored; both upload functions below refuse it
        // before anything is replayed or sent.
        default: return 0;
    }
}

}  // namespace

void es2GenTextures(GLsizei n, GLuint* textures) {
    // No replay here: new names change nothing that recorded draws refer to.
    if (outsideBegin()) backendGenTextures(n, textures);
}

void es2DeleteTextures(GLsizei n, const GLuint* textures) {
    if (!outsideBegin()) return;
    replay();
    for (GLsizei i = 0; i < n; i++) {
        // GL falls back to texture 0 when the bound one is deleted. Without this, a new texture
        // given the same name would look already bound and es2BindTexture would skip it.
        if (textures[i] == F->boundTexture) F->boundTexture = 0;
        // A reused name must start with GL's default wrap, repeating both ways, which is what
        // having no entry means.
        F->notRepeating.erase(textures[i]);
    }
    backendDeleteTextures(n, textures);
}

void es2BindTexture(GLenum target, GLuint texture) {
    if (!outsideBegin()) return;
    if (target != GL_TEXTURE_2D) return setError(GL_INVALID_ENUM);
    if (texture == F->boundTexture) return;
    // The texture matrix's translation is sent as the bound texture wraps.
    if (wrapsOf(texture) != wrapsOf(F->boundTexture)) invalidate(BLOCK_TEXTURE_MATRIX);
    F->boundTexture = texture;
    record(CMD_BIND_TEXTURE).u[0] = texture;
}

void es2TexParameteri(GLenum target, GLenum pname, GLint param) {
    if (!outsideBegin()) return;
    replay();
    if (target == GL_TEXTURE_2D && (pname == GL_TEXTURE_WRAP_S || pname == GL_TEXTURE_WRAP_T)) {
        const unsigned bit = pname == GL_TEXTURE_WRAP_S ? 1u : 2u;
        // Bit 1 marks S and bit 2 marks T as not repeating; a missing entry is created as 0.
        // Clamping both gives 3, setting S back to GL_REPEAT leaves 2, and doing the same for T
        // gives 0, which drops the entry again.
        unsigned& clamped = F->notRepeating[F->boundTexture];
        clamped = param == GL_REPEAT ? clamped & ~bit : clamped | bit;
        if (!clamped) F->notRepeating.erase(F->boundTexture);
        invalidate(BLOCK_TEXTURE_MATRIX);
    }
    backendTexParameteri(target, pname, param);
}

void es2PixelStorei(GLenum pname, GLint param) {
    if (!outsideBegin()) return;
    // Kept here as well because the uploads below work out the stride of the caller's rows from
    // it.
    if (pname == GL_UNPACK_ALIGNMENT) F->unpackAlignment = param;
    if (pname == GL_PACK_ALIGNMENT) F->packAlignment = param;
    backendPixelStorei(pname, param);
}

void es2TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                   GLenum format, GLenum type, const GLvoid* pixels) {
    if (!outsideBegin()) return;
    const GLenum to = baseFormat(internalFormat);
    if (target != GL_TEXTURE_2D || !to || !componentsOf(format) || type != GL_UNSIGNED_BYTE)
        return setError(GL_INVALID_ENUM);
    if (width < 0 || height < 0 || border != 0) return setError(GL_INVALID_VALUE);
    replay();
    if (!pixels) {
        // Null pixels only reserve storage, so the stored format is also passed as the source
        // format and no conversion is called for.
        backendUploadLevel(level, to, to, width, height, nullptr, (size_t)width * componentsOf(to),
                           F->unpackAlignment);
        return;
    }
    // The stored and source formats may differ, which ES 2.0 itself does not accept, so both are
    // passed. GL starts each source row on a multiple of the alignment: 3 RGB pixels are 9 bytes,
    // but at alignment 4 rows lie 12 apart.
    backendUploadLevel(level, to, format, width, height, (const uint8_t*)pixels,
                       rowBytes(width, componentsOf(format), F->unpackAlignment), F->unpackAlignment);
}

GLint es2Build2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,
                        const void* data) {
    if (!outsideBegin()) return 0;
    const GLenum to = baseFormat(components);
    const int inC = componentsOf(format);
    // Bad arguments come back as GLU codes in the return value, not through setError as in
    // es2TexImage2D.
    if (target != GL_TEXTURE_2D || !to || !inC || type != GL_UNSIGNED_BYTE) return 100900;  // GLU_INVALID_ENUM
    if (width < 1 || height < 1) return 100901;                                            // GLU_INVALID_VALUE
    if (!data) return 100901;
    replay();
    std::vector<MipLevel> levels =
        buildMipmaps((const uint8_t*)data, width, height, inC, rowBytes(width, inC, F->unpackAlignment));
    // The index in the vector is the mipmap level. The caller's rows may be padded, but the built
    // levels are tightly packed, so the stride is just width times components, still in the source
    // format.
    for (size_t i = 0; i < levels.size(); i++)
        backendUploadLevel((GLint)i, to, format, levels[i].width, levels[i].height, levels[i].texels.data(),
                           (size_t)levels[i].width * inC, F->unpackAlignment);
    return 0;
}

}  // namespace es2
