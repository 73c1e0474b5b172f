// OpenGL textures from BMP and TGA images. Every image becomes a texture once,
// during loading, and is afterwards known only by its 32-bit GL name (0: none).
// A current GL context is required by everything here.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "gfx/texture_archive.h"

// Filter mode for textures created afterwards: 0 nearest, 1 linear, any
// other value mipmapped (linear / linear-mipmap-nearest). The program uses 2.
extern int TextureFilter;

// Generates and fills a new texture from a tightly packed RGB (24) or RGBA
// (32) buffer; leaves it bound. Returns 0, or the mipmap builder's result.
int createTexture(uint32_t& texture, const uint8_t* pixels, int width, int height, int bitsPerPixel);
// Deletes the texture (harmless for 0) and sets the name to 0.
void deleteTexture(uint32_t& texture);
// The lowest alpha of the image the texture was made from, 0 to 1: 1 for
// 24-bit images, and for names this module did not make.
float textureLowestAlpha(uint32_t texture);
// Replaces the texture with one made from a loose .bmp or .tga file
// (extension compared without case). 0 on success, -1 on failure (name 0).
int loadTexture(uint32_t& texture, const char* fileName);

// TextureArchive callbacks: the entry's data becomes a heap cell holding the
// texture name (left null when the image cannot be read).
void loadTextureEntry(ArchiveEntry* entry, LzssStream* stream);
void freeTextureEntry(ArchiveEntry* entry);
