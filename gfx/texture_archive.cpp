/*
 * Opens an archive through the texture callbacks, after which lookups only read the GL name from
 * an entry's heap cell.
 */
#include "gfx/texture_archive.h"

#include "gfx/texture.h"

TextureArchive TexturePack;
TextureArchive* activeTexturePack = nullptr;

void setActiveTexturePack(TextureArchive* pack) { activeTexturePack = pack; }

int TextureArchive::open(const char* fileName) {
    return Archive::open(fileName, true, loadTextureEntry, freeTextureEntry);
}

uint32_t TextureArchive::getTexture(int index) const {
    // An entry whose image could not be read has null data and yields 0.
    if (!file || index < 0 || index >= count || !entries[index].data) return 0;
    return *(const uint32_t*)entries[index].data;
}

uint32_t TextureArchive::getTexture(const char* name) const { return getTexture(find(name)); }
