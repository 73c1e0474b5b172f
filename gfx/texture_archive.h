// The texture archive: an archive (archive/archive.h) whose every image
// entry becomes a GL texture when it opens (gfx/texture.h), and the
// registry's texture half.
#pragma once

#include <cstdint>

#include "archive/archive.h"

class TextureArchive : public Archive {
public:
    // Archive::open with preload and the texture callbacks (gfx/texture.h).
    int open(const char* fileName);
    uint32_t getTexture(int index) const;
    uint32_t getTexture(const char* name) const;
};

extern TextureArchive TexturePack;         // "gltexture.mdf"
extern TextureArchive* activeTexturePack;  // null: load the named image files

void setActiveTexturePack(TextureArchive* pack);
