// Texture creation and lookup (interface in gfx/texture.h).
//
// Images come from gfx/image.h readers as tight RGB/RGBA rows, bottom row
// first. They are uploaded with an unpack alignment of 1 for the length of
// the upload (the previous value is put back), so widths whose RGB rows are
// not a multiple of 4 bytes upload correctly instead of being read past the
// end of the buffer. The extension of the name (".bmp" or ".tga", any case)
// picks the reader. A texture archive entry's data is a heap cell holding
// the texture name; freeTextureEntry deletes both.
#include "gfx/texture.h"

#include "gfx/gl.h"
#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/glstate.h"
#include "gfx/image.h"

int TextureFilter = 2;

namespace {

// The live textures whose image has a texel of alpha below 255, sorted by
// name, with that lowest alpha. The model renderer asks, to know when the
// alpha test cannot reject anything. Filled at creation, emptied at deletion.
struct TranslucentTexture {
    uint32_t name;
    uint8_t lowestAlpha;
};
// Never destroyed: the texture archive is a global too, and its destructor
// deletes its textures (and so asks this list) after the statics of this
// file would be gone.
std::vector<TranslucentTexture>& translucentList() {
    static std::vector<TranslucentTexture>* list = new std::vector<TranslucentTexture>();
    return *list;
}

bool byName(const TranslucentTexture& t, uint32_t name) { return t.name < name; }

uint8_t lowestAlpha(const uint8_t* pixels, int width, int height) {
    size_t n = (size_t)width * (size_t)height;
    uint8_t lowest = 255;
    for (size_t i = 0; i < n && lowest > 0; i++) lowest = std::min(lowest, pixels[i * 4 + 3]);
    return lowest;
}

enum ImageKind { IMAGE_NONE, IMAGE_BMP, IMAGE_TGA };

// Last four characters against an upper-case extension, ASCII case folded.
bool endsWith(const char* name, const char* ext) {
    size_t n = std::strlen(name);
    if (n < 4) return false;
    for (int i = 0; i < 4; i++) {
        char c = name[n - 4 + i];
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (c != ext[i]) return false;
    }
    return true;
}

ImageKind imageKind(const char* name) {
    if (!name) return IMAGE_NONE;
    if (endsWith(name, ".BMP")) return IMAGE_BMP;
    if (endsWith(name, ".TGA")) return IMAGE_TGA;
    return IMAGE_NONE;
}

}  // namespace

int createTexture(uint32_t& texture, const uint8_t* pixels, int width, int height, int bitsPerPixel) {
    GLuint name = 0;
    gl.GenTextures(1, &name);
    texture = name;
    bindTexture(name);
    GLenum format = bitsPerPixel == 32 ? GL_RGBA : GL_RGB;
    GLint components = bitsPerPixel / 8;

    GLint alignment = 4;
    gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int result = 0;
    if (TextureFilter != 0 && TextureFilter != 1) {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        result = gl.Build2DMipmaps(GL_TEXTURE_2D, components, width, height, format, GL_UNSIGNED_BYTE, pixels);
    } else {
        GLint filter = TextureFilter == 0 ? GL_NEAREST : GL_LINEAR;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexImage2D(GL_TEXTURE_2D, 0, components, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    }
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (bitsPerPixel == 32 && pixels && width > 0 && height > 0) {
        uint8_t lowest = lowestAlpha(pixels, width, height);
        std::vector<TranslucentTexture>& translucent = translucentList();
        if (lowest < 255) {
            auto at = std::lower_bound(translucent.begin(), translucent.end(), texture, byName);
            translucent.insert(at, TranslucentTexture{texture, lowest});
        }
    }
    return result;
}

float textureLowestAlpha(uint32_t texture) {
    const std::vector<TranslucentTexture>& translucent = translucentList();
    auto at = std::lower_bound(translucent.begin(), translucent.end(), texture, byName);
    if (at == translucent.end() || at->name != texture) return 1.0f;
    return at->lowestAlpha / 255.0f;
}

void deleteTexture(uint32_t& texture) {
    if (texture) {
        GLuint name = texture;
        gl.DeleteTextures(1, &name);
        textureDeleted(name);
        std::vector<TranslucentTexture>& translucent = translucentList();
        auto at = std::lower_bound(translucent.begin(), translucent.end(), texture, byName);
        if (at != translucent.end() && at->name == texture) translucent.erase(at);
    }
    texture = 0;
}

int loadTexture(uint32_t& texture, const char* fileName) {
    deleteTexture(texture);
    FILE* f = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!f) {
        std::fprintf(stderr, "texture: cannot open: %s\n", fileName ? fileName : "(null)");
        return -1;
    }
    int width = 0, height = 0, bits = 0;
    uint8_t* pixels = nullptr;
    switch (imageKind(fileName)) {
        case IMAGE_BMP: pixels = readBmp(f, width, height, bits); break;
        case IMAGE_TGA: pixels = readTga(f, width, height, bits); break;
        case IMAGE_NONE: break;
    }
    std::fclose(f);
    if (!pixels) {
        std::fprintf(stderr, "texture: not a readable BMP or TGA image: %s\n", fileName);
        return -1;
    }
    createTexture(texture, pixels, width, height, bits);
    delete[] pixels;
    return 0;
}

void loadTextureEntry(ArchiveEntry* entry, LzssStream* stream) {
    int width = 0, height = 0, bits = 0;
    uint8_t* pixels = nullptr;
    switch (imageKind(entry->name)) {
        case IMAGE_BMP: pixels = readBmp(stream, width, height, bits); break;
        case IMAGE_TGA: pixels = readTga(stream, width, height, bits); break;
        case IMAGE_NONE: break;
    }
    if (!pixels) {
        std::fprintf(stderr, "texture: not a readable BMP or TGA image: %s\n", entry->name);
        return;
    }
    uint32_t* cell = new uint32_t(0);
    createTexture(*cell, pixels, width, height, bits);
    delete[] pixels;
    entry->data = cell;
}

void freeTextureEntry(ArchiveEntry* entry) {
    uint32_t* cell = (uint32_t*)entry->data;
    if (cell) {
        deleteTexture(*cell);
        delete cell;
    }
    entry->data = nullptr;
}
