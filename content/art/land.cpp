// The landscape of scenes 1 and 3: ASSET_LAND with its two wide maps
// (ASSET_LAND_MID_MAP, ASSET_LAND_FAR_MAP), its close maps
// (ASSET_LAND_CLOSE_MAP, numbered) and the flight path ASSET_LAND_PATH.
//
// Terrain: a heightfield landHeight(x, z). The landing site (a scorched
// crater at the origin, glowing fissures) lies in a basin closed by a ring
// of craggy hills about 66 units out; a long valley runs from behind the
// site along +z and leaves the basin through a gap in the ring to the
// north, bending slightly towards +x where the grubnik hops away. Its floor
// is flat at y = 0 along x = 0 for z from -10 to 95 (a dirt trail runs
// there, where the telephone stands and the hero walks) and falls by 1/50
// beyond, following the grubnik's hop floor. Knolls dot the basin, woods
// (a roof of tree crowns 2.6 above the ground) cover blotches of the lower,
// gentler slopes, sharp-crested hills roll outside the ring and stepped,
// snow-capped mountains close the horizon; the land reaches 430 units or
// more from the site, beyond anything the camera sees inside its 250-unit
// fog.
//
// Mesh: a restricted quadtree over the heightfield (LandTree below): edge
// length about 1.75 units along the trail and at the site, growing with the
// distance from them to 28 far away; neighbouring cells differ by one level
// at most and are stitched with fans, so the mesh has no T-junctions and no
// cracks. It is cut into 16 x 16 blocks of 56 units, each its own object
// (position at its centre) so that view culling drops what lies outside the
// view, ordered nearest the trail first (front to back for the low views of
// scene 3 and the end of scene 1, which cuts the cost of hidden ground).
// Each block takes the finer of the two wide maps whose window holds it
// (MAPS, in land_terrain.cpp). Where a camera of scenes 1 or 3 comes close,
// squares of a block (3.5 to 56 units) become objects of their own with
// close maps, as fine as a texture budget allows (close maps, in
// land_mesh.cpp); the rest of the block keeps its wide map. Every triangle
// belongs to one object. Where objects meet, specks of triangles far below
// a pixel give the edge's vertices in each object the normal of the whole
// ground there, so that the shading runs on across the edge (normals where
// objects meet, in land_mesh.cpp).
//
// land.pth: track 0 is the camera's flight (860 points, FLIGHT below: from
// the foothills over the basin's rim to a view across the trail west of the
// site); track 1 is the grubnik's walk out of the crater (232 points, one
// per update), its origin 3.6 above the ground.
#include "land_parts.h"
#include "scenes/assets.h"


void makeLand(ContentSet& set) {
    TrackAsset path;
    path.name = ASSET_LAND_PATH;
    buildFlight(path.tracks);
    ModelAsset land;
    land.name = ASSET_LAND;
    std::vector<MapWindow> closeMaps;
    buildLandModel(land.model, path.tracks, closeMaps);
    for (const MapWindow& m : MAPS) set.addTexture(m.name, landMap(m), TextureAsset::BMP24);
    for (const MapWindow& m : closeMaps) set.addTexture(m.name, landMap(m), TextureAsset::BMP24);
    set.models.push_back(land);
    set.tracks.push_back(path);
}
