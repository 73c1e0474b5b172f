// The landscape's parts, shared by its files: land.cpp makes the whole from
// the terrain and its maps (land_terrain.cpp), the ground model with its
// close maps (land_mesh.cpp) and the flight (land_flight.cpp).
#pragma once

#include <string>
#include <vector>

#include "content.h"
#include "mesh.h"

// The ground's maps: the two wide maps, each over a window of whole mesh
// blocks (56 units), of which a block takes the finer one whose window
// holds it; and the close maps, each over a square of a block.
struct MapWindow {
    std::string name;
    float x0, z0, sizeX, sizeZ;  // world window
    int width, height;           // pixels
    float detail;                // share of small-scale variation; all of it at the site
    // A close map's square of ground inside its window, and the texel of
    // the wide map around it. Towards the sides that meet wide-map ground
    // (`plainSides`: bit 0 the side at -x, 1 at +x, 2 at -z, 3 at +z) its
    // finest layers fade out, so the edge shows no step.
    float tileX0 = 0, tileZ0 = 0, tileSize = 0, wideTexel = 0;
    unsigned plainSides = 0;
    float texel() const { return sizeX / width; }  // world units a texel
    // The texel the layers at (x, z) are drawn for.
    float texelAt(float x, float z) const;
};

enum { MAP_COUNT = 2 };
extern const MapWindow MAPS[MAP_COUNT];  // mid and far, finer first

// Distance from (px, pz) to the segment a..b on the ground plane.
float distToSegment(float px, float pz, float ax, float az, float bx, float bz);
// The ground's colour at (x, z) with small-scale variation detail, drawn
// for texels texel units wide.
RGBA landColor(float x, float z, float detail, float texel);
// The map over a window.
Image landMap(const MapWindow& m);
// The ground model and its close maps, for the flight's tracks.
void buildLandModel(ModelDef& model, const TrackList& flight, std::vector<MapWindow>& closeMaps);
// The camera's flight (track 0) and the grubnik's walk (track 1).
void buildFlight(TrackList& tracks);
