// Turning the content set into archive entries.
#include "content.h"

// Linear search in which the first match wins. The pointer refers into the models vector, so
// adding a model can invalidate it.
const ModelDef* ContentSet::findModel(const std::string& name) const {
    for (const ModelAsset& m : models)
        if (m.name == name) return &m.model;
    return nullptr;
}

const Image* ContentSet::findImage(const std::string& name) const {
    for (const TextureAsset& t : textures)
        if (t.name == name) return &t.image;
    return nullptr;
}

// Earlier contents of both outputs are dropped. Entries keep the order in which assets were added
// to the set, and in objectEntries all models come before the tracks. Names are not checked for
// duplicates.
void serializeContent(const ContentSet& set, std::vector<NamedBytes>& textureEntries,
                      std::vector<NamedBytes>& objectEntries) {
    textureEntries.clear();
    objectEntries.clear();
    for (const TextureAsset& t : set.textures) {
        Bytes b;
        switch (t.format) {
            case TextureAsset::BMP24: b = writeBmp24(t.image); break;
            case TextureAsset::TGA24: b = writeTga24(t.image); break;
            case TextureAsset::TGA32: b = writeTga32(t.image); break;
        }
        textureEntries.push_back(NamedBytes{t.name, b});
    }
    for (const ModelAsset& m : set.models) objectEntries.push_back(NamedBytes{m.name, writeModel(m.model)});
    for (const TrackAsset& t : set.tracks) objectEntries.push_back(NamedBytes{t.name, writePointLists(t.tracks)});
}
