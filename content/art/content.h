// The production's content, built in memory: every image, model and track
// of the two archives, by name. Each make* function adds one asset family;
// serialize turns the set into archive entries.
//
// Scene geometry the assets are made for (world units, y up):
//  - earth: a sphere of radius 5.5 at the origin, seen from (0, 0, -20).
//  - land: ground near y = 0 around x = 0 for z in 0..90, a crater at the
//    origin, hills and mountains around; fogged from 25 to 250.
//  - grubnik: faces +x, origin 3.6 above its feet; the mouth's upper and
//    lower jaws hinge on one axis parallel to z.
//  - telephone: a booth 4.5 tall centred on its origin, door facing +z.
//  - legogubbe: a jointed figure facing +x, feet at y = 0, 2.5 tall.
//  - arena: a stone ring of radius 15 lit by four lamps at height 4.
#pragma once

#include <string>
#include <vector>

#include "art_base.h"

struct TextureAsset {
    enum Format { BMP24, TGA24, TGA32 };
    std::string name;
    Image image;
    Format format;
};

struct ModelAsset {
    std::string name;
    ModelDef model;
};

struct TrackAsset {
    std::string name;  // .pth or .bone
    TrackList tracks;
};

struct ContentSet {
    std::vector<TextureAsset> textures;
    std::vector<ModelAsset> models;
    std::vector<TrackAsset> tracks;

    void addTexture(const std::string& name, const Image& image, TextureAsset::Format format) {
        textures.push_back(TextureAsset{name, image, format});
    }
    const ModelDef* findModel(const std::string& name) const;
    const Image* findImage(const std::string& name) const;
};

struct NamedBytes {
    std::string name;
    Bytes bytes;
};

// Entries of "gltexture.mdf" and "globject.mdf", in archive order.
void serializeContent(const ContentSet& set, std::vector<NamedBytes>& textureEntries,
                      std::vector<NamedBytes>& objectEntries);

// fontDir: the folder holding the DejaVu faces (Sans Mono for the fonts,
// Sans Bold for signs and portraits).
// False when a font cannot be rendered.
bool makeFonts(ContentSet& set, const std::string& fontDir);
void makeSprites(ContentSet& set);     // plasma.bmp, star.bmp, tunnel3.bmp
void makeEarth(ContentSet& set);       // earth.glo, earth.bmp
void makeLand(ContentSet& set);        // land.glo, its textures, land.pth
void makeGrubnik(ContentSet& set);     // grubnik.glo, its skin, grubnik.bone
bool makeTelephone(ContentSet& set, const std::string& fontDir);  // telephone.glo, its textures
void makeHero(ContentSet& set);        // legogubbe.glo, its textures
void makeArena(ContentSet& set);       // arena.glo, its textures, path2.pth
bool makePortraits(ContentSet& set, const std::string& fontDir);  // zk.tga, gk.tga (after the models)

// Draws `text` with a FreeType font into an image, centred on centerX with
// its baseline at baselineY (pixels, top row 0). False when the font fails.
bool drawText(Image& image, const std::string& fontPath, const std::string& text, float pixelSize, float centerX,
              float baselineY, const RGBA& color);

// Terrain height of the landscape at (x, z), the surface land.glo follows.
float landHeight(float x, float z);

// Grubnik layout shared by its model, skeleton and the checks.
struct GrubnikLayout {
    Vec3 pivot;        // every object's position: the head point
    Vec3 hinge;        // jaw hinge axis (parallel to z), model coordinates
    float radius;      // body radius in the xy plane
    float mouthAxis;   // direction of the mouth opening, radians from +x
    float mouthHalf;   // half opening angle at rest, radians
};
GrubnikLayout grubnikLayout();
