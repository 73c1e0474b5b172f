// The landscape's ground model: the restricted quadtree mesh cut into
// blocks, and the close maps where the cameras come near; see land.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "land_parts.h"
#include "scenes/assets.h"
#include "scenes/scene_cameras.h"

namespace {

float wantedSpacing(float x, float z) {
    float d = distToSegment(x, z, 0, -10, 0, 95);
    return 2.6f + 0.11f * d;
}

// Restricted quadtree over the land: MIN_CELL-sized cells, leaves of
// power-of-two sizes, neighbouring leaves differing by one level at most.
// Each leaf becomes two triangles, or a fan around its centre that takes in
// the midpoints of edges shared with finer neighbours: one conforming mesh.
const float MIN_CELL = 1.75f;
const int GRID = 512;                       // cells per side
const float GRID_X0 = -448, GRID_Z0 = -400;  // the land's corner

struct LandTree {
    std::vector<uint8_t> level;  // per cell: log2 of the size of the leaf covering it
    std::vector<uint8_t> forced; // per cell and level: split requested by balancing

    int lev(int i, int j) const { return level[(size_t)j * GRID + i]; }
    bool wantsSplit(int i, int j, int size) const {
        if (size == 1) return false;
        if (forced[((size_t)j * GRID + i) * 10 + (size_t)log2i(size)]) return true;
        float cx = GRID_X0 + (i + size * 0.5f) * MIN_CELL, cz = GRID_Z0 + (j + size * 0.5f) * MIN_CELL;
        return size * MIN_CELL > wantedSpacing(cx, cz);
    }
    static int log2i(int v) { int l = 0; while ((1 << l) < v) l++; return l; }
    void build(int i, int j, int size) {
        if (wantsSplit(i, j, size)) {
            int h = size / 2;
            build(i, j, h); build(i + h, j, h); build(i, j + h, h); build(i + h, j + h, h);
            return;
        }
        uint8_t l = (uint8_t)log2i(size);
        for (int b = j; b < j + size; b++)
            for (int a = i; a < i + size; a++) level[(size_t)b * GRID + a] = l;
    }
    void make() {
        level.assign((size_t)GRID * GRID, 0);
        forced.assign((size_t)GRID * GRID * 10, 0);
        for (;;) {
            build(0, 0, GRID);
            bool changed = false;
            for (int j = 0; j < GRID; j++)
                for (int i = 0; i < GRID; i++) {
                    int l = lev(i, j), s = 1 << l;
                    if ((i & (s - 1)) || (j & (s - 1)) || l < 2) continue;
                    bool split = false;
                    for (int k = 0; k < s && !split; k++) {
                        if (i > 0 && lev(i - 1, j + k) < l - 1) split = true;
                        if (i + s < GRID && lev(i + s, j + k) < l - 1) split = true;
                        if (j > 0 && lev(i + k, j - 1) < l - 1) split = true;
                        if (j + s < GRID && lev(i + k, j + s) < l - 1) split = true;
                    }
                    if (split) {
                        forced[((size_t)j * GRID + i) * 10 + (size_t)l] = 1;
                        changed = true;
                    }
                }
            if (!changed) break;
        }
    }
};

// ---- Close maps ---------------------------------------------------------------
//
// The wide maps hold the land's colours as a viewer sees it from afar; where
// a camera's path brings it close to the ground they are far too coarse (a
// texel of 0.44 units covers tens of pixels under the low cameras of scenes
// 1 and 3). There the ground is cut into square tiles, each with a map of its
// own, and which adds the fine layers of landColor. The texels go where the
// cameras show the ground longest and largest (wantedTexels below), never
// finer than what a pixel of a 1920 x 1080 picture covers at the camera's
// nearest approach. A tile's map reaches a margin beyond the tile (the ground that
// continues there), so filtering near its edges, down to the mipmap level
// where the margin is one texel, reads the right ground. The paths are
// known: both cameras' stations are walked for every candidate tile.
// Where a tile meets ground of a wide map, its finest layers fade out over
// the last units (MapWindow::texelAt), so no band of grain ends at a
// straight edge.

// World units a pixel of a 1080-row picture covers at distance 1: the
// camera's 45-degree vertical view over 1080 rows.
const float PIXEL_ANGLE = 2 * 0.41421356f / 1080;
const int TILE_MAP_MAX = 512;        // pixels a side of a close map
const int TILE_MAP_MIN = 32;
const int TILE_MIN_CELLS = 2;        // the smallest tile: 3.5 units
// Texels of all close maps together; the texels wanted are eased until they
// fit (memory and the archive stay bounded: with the two wide maps, 3.3M
// texels; a live run holds about 5.3 bytes a texel, mipmaps included, and
// may take at most 10 MB more for the land's maps than with the three wide
// maps it had before the close maps, 1.8M texels). A wide map of the site
// and the trail at 0.22 units a texel took half a million of them; the
// close maps show that ground finer where a camera comes close, and the
// ground no camera comes close to is as well drawn at 0.44.
const long CLOSE_TEXEL_BUDGET = 1970000;

// Heights and normals of the land at the mesh's grid points, for the
// planning below.
struct HeightGrid {
    std::vector<float> h;  // (GRID + 1)^2 points
    void make() {
        h.resize((size_t)(GRID + 1) * (GRID + 1));
        for (int j = 0; j <= GRID; j++)
            for (int i = 0; i <= GRID; i++)
                h[(size_t)j * (GRID + 1) + i] = landHeight(GRID_X0 + i * MIN_CELL, GRID_Z0 + j * MIN_CELL);
    }
    float point(int i, int j) const {
        i = std::min(std::max(i, 0), GRID), j = std::min(std::max(j, 0), GRID);
        return h[(size_t)j * (GRID + 1) + i];
    }
    // Height and normal at the grid point nearest (x, z).
    Vec3 surface(float x, float z, Vec3& normal) const {
        int i = (int)std::lround((x - GRID_X0) / MIN_CELL), j = (int)std::lround((z - GRID_Z0) / MIN_CELL);
        float hx = point(i + 1, j) - point(i - 1, j), hz = point(i, j + 1) - point(i, j - 1);
        normal = normalize(Vec3(-hx, 2 * MIN_CELL, -hz));
        return Vec3(x, point(i, j), z);
    }
};

// The longer side, in the map's plane (x, z), of the ground one pixel covers
// at `p` (surface normal `n`) seen from `eye`: the mipmap level a renderer
// picks follows it, so a map finer than this is never seen there. `area`,
// when given, gets the product of both sides.
float pixelFootprint(const Vec3& eye, const Vec3& p, const Vec3& n, float* area = nullptr) {
    Vec3 r = p - eye;
    float d = r.length();
    if (d < 1e-3f) return 0;
    r = r * (1 / d);
    float nr = dot(n, r);
    if (std::fabs(nr) < 0.05f) nr = nr < 0 ? -0.05f : 0.05f;  // grazing: the horizon's mipmaps are coarse anyway
    Vec3 side = cross(r, Vec3(0, 1, 0));
    side = side.length() < 1e-3f ? Vec3(1, 0, 0) : normalize(side);
    Vec3 up = cross(side, r);
    float longest = 0, product = 1;
    for (const Vec3& e : {side, up}) {
        Vec3 s = e - r * (dot(n, e) / nr);  // the step on the ground for a unit step across the ray
        float step = std::sqrt(s.x * s.x + s.z * s.z);
        longest = std::max(longest, step);
        product *= step * d * PIXEL_ANGLE;
    }
    if (area) *area = product;
    return longest * d * PIXEL_ANGLE;
}

// A camera of scenes 1 and 3 at one moment: where it is, where it looks and
// for how many updates it stays about there.
struct CameraStation {
    Vec3 eye, target;
    float updates;
};

// How each cell of the ground is seen by the stations: the finest footprint
// of a pixel at its centre (a map finer than that is never seen there), and
// its pixel-updates: over all stations, the updates the station stands for
// (to the power LINGER) times the pixels a unit of the ground covers then
// (1 / the footprint's area: ground seen at a grazing angle covers many
// rows of pixels, each as coarse as the footprint's longer side). The
// cells in a station's view (a 16:9 picture, the widest the show is captured
// at) up to VIEW_REACH away count; hills in front of a cell are not taken
// into account.
const float VIEW_REACH = 120;
// A view held longer is worth more, but less than in proportion: the
// viewer takes in its detail in the first seconds, and every view the
// flight passes through in a moment is on screen as well. With the updates
// counted in full, the views held for hundreds of updates (the booth, the
// flight's last view) took the texels the flight's descent to the site
// needed to show detail at all.
const float LINGER = 0.7f;

struct CellSight {
    std::vector<float> finest, pixelUpdates;
};

CellSight sightOf(const std::vector<CameraStation>& stations, const HeightGrid& grid) {
    CellSight sight;
    sight.finest.assign((size_t)GRID * GRID, 1e9f);
    sight.pixelUpdates.assign((size_t)GRID * GRID, 0);
    const float tanY = 0.41421356f * 1.1f, tanX = tanY * 16 / 9;  // a little wider than the view
    for (const CameraStation& s : stations) {
        Vec3 f = normalize(s.target - s.eye);
        Vec3 right = cross(f, Vec3(0, 1, 0));
        if (right.length() < 1e-3f) continue;
        right = normalize(right);
        Vec3 up = cross(right, f);
        const float weight = std::pow(s.updates, LINGER);
        int i0 = std::max(0, (int)((s.eye.x - VIEW_REACH - GRID_X0) / MIN_CELL));
        int i1 = std::min(GRID - 1, (int)((s.eye.x + VIEW_REACH - GRID_X0) / MIN_CELL));
        int j0 = std::max(0, (int)((s.eye.z - VIEW_REACH - GRID_Z0) / MIN_CELL));
        int j1 = std::min(GRID - 1, (int)((s.eye.z + VIEW_REACH - GRID_Z0) / MIN_CELL));
        for (int j = j0; j <= j1; j++)
            for (int i = i0; i <= i1; i++) {
                Vec3 n;
                Vec3 p = grid.surface(GRID_X0 + (i + 0.5f) * MIN_CELL, GRID_Z0 + (j + 0.5f) * MIN_CELL, n);
                Vec3 r = p - s.eye;
                float depth = dot(r, f);
                if (depth < 0.5f || depth > VIEW_REACH) continue;
                if (std::fabs(dot(r, right)) > depth * tanX + MIN_CELL / 2 ||
                    std::fabs(dot(r, up)) > depth * tanY + MIN_CELL / 2)
                    continue;
                const size_t c = (size_t)j * GRID + i;
                float area = 0;
                float footprint = std::max(pixelFootprint(s.eye, p, n, &area), 1e-4f);
                sight.finest[c] = std::min(sight.finest[c], footprint);
                sight.pixelUpdates[c] += weight / std::max(area, 1e-8f);
            }
    }
    return sight;
}

// The texel each cell's map is drawn at for a texel budget eased by
// `ease`: where the budget is worth most. A map's texel t over ground seen
// for P pixel-updates a unit of area costs 1 / t^2 texels a unit of area
// and gains the viewer about P log(1 / t) (the detail of a texel is worth
// the same on every pixel it reaches, while a pixel shows no finer detail
// than its footprint); the most gain for the texels is at t = ease /
// sqrt(P) everywhere, no finer than the finest footprint. So the ground a
// camera lingers over, or sees large, gets fine maps; the ground the flight
// sweeps past in a few updates keeps coarser ones.
std::vector<float> wantedTexels(const CellSight& sight, float ease) {
    std::vector<float> wanted(sight.finest.size(), 1e9f);
    for (size_t c = 0; c < wanted.size(); c++)
        if (sight.pixelUpdates[c] > 0)
            wanted[c] = std::max(sight.finest[c], ease / std::sqrt(sight.pixelUpdates[c]));
    return wanted;
}

// Scene 3's camera (SCENE3_CAMERA): the hero's position (0, 0, z) plus the
// start offset while it steps out of the booth (from startZ to walkOutZ;
// before that it stands at startZ through the fade-in, 40 updates, and the
// door opening), swinging by swingStep an update while it looks round (as
// long as the door takes to close, and one update more), then carried along
// as it walks on (to about z = 84, where the picture has faded), always
// looking at the point lookHeight above the hero. The hero covers about 0.1
// units an update.
void addHeroCamera(std::vector<CameraStation>& stations) {
    const HeroCamera& c = SCENE3_CAMERA;
    const float doorUpdates = std::round(90.0f / c.doorStep);
    const Vec3 first = c.startOffset(), last = first + c.swing() * (doorUpdates + 1), look = c.look();
    for (float z = c.startZ; z <= c.walkOutZ; z += 0.5f)
        stations.push_back({Vec3(0, 0, z) + first, Vec3(0, 0, z) + look, z == c.startZ ? 40 + doorUpdates : 5.0f});
    for (int k = 1; k <= 20; k++)
        stations.push_back({Vec3(0, 0, c.walkOutZ) + lerpv(first, last, k / 20.0f), Vec3(0, 0, c.walkOutZ) + look, 5});
    for (float z = c.walkOutZ + 0.5f; z <= 84; z += 0.5f)
        stations.push_back({Vec3(0, 0, z) + last, Vec3(0, 0, z) + look, 5});
}

// Scene 1's camera (SCENE1_CAMERA): track 0 of the flight (trackStep an
// update), looking lookHeight above the grubnik's first point until track 0
// reaches grubnikPoint, then following the grubnik (grubnikStep / trackStep
// of its points per camera point) with the gaze lowered to followLookHeight
// above it; from the end of the flight it watches the grubnik hop off along
// its heading until it is storyZ out, about a quarter of a unit an update,
// over the ground at 4.5 - z / 50.
void addFlightCamera(const TrackList& tracks, std::vector<CameraStation>& stations) {
    const FlightCamera& c = SCENE1_CAMERA;
    const std::vector<Vec3>& cam = tracks[0];
    const std::vector<Vec3>& walk = tracks[1];
    const size_t meet = (size_t)c.grubnikPoint, pace = (size_t)(c.grubnikStep / c.trackStep);
    for (size_t i = 0; i < cam.size(); i++) {
        bool follow = i >= meet;
        size_t w = follow ? std::min(walk.size() - 1, (i - meet) * pace) : 0;
        stations.push_back({cam[i], walk[w] + Vec3(0, follow ? c.followLookHeight : c.lookHeight, 0), 2});
    }
    const Vec3 end = walk.back();
    const float sideways = ftan(degToRad(c.hopHeading));
    const float gaze = c.followLookHeight;
    for (float z = end.z; z <= c.storyZ; z += 2)
        stations.push_back({cam.back(), Vec3(end.x + (z - end.z) * sideways, 4.5f - z / 50.0f + gaze, z), 8});
    // There the camera stops turning and holds its view while the story is
    // typed and the grubnik hops on to endZ: about 680 updates more.
    stations.push_back({cam.back(),
                        Vec3(end.x + (c.storyZ - end.z) * sideways, 4.5f - c.storyZ / 50.0f + gaze, c.storyZ), 680});
}

// A square of the ground with a close map of its own.
struct CloseTile {
    int i, j, size;  // cells
    int mapSize;     // pixels a side
};

int nextPowerOfTwo(float v) {
    int p = 1;
    while (p < v && p < (1 << 20)) p *= 2;
    return p;
}

// Close tiles of the square (i, j, size) whose wide map has `wideTexel`,
// each map sized for the finest texel its cells want (`wanted`);
// squares no camera comes close enough to keep the wide map. The square is
// cut into quarters when they need fewer texels together (a tile counting
// TILE_COST texels more, for its drawing: every tile is an object of its
// own, a draw and a change of map wherever it is in view, which scene 1's
// wide views pay for many tiles at once), or when one map cannot be fine
// enough. Returns the texels of the tiles added.
const long TILE_COST = 32768;

long planTiles(const std::vector<float>& wanted, const LandTree& tree, int i, int j, int size, float wideTexel,
               std::vector<CloseTile>& tiles) {
    float want = 1e9f;
    for (int b = j; b < j + size; b++)
        for (int a = i; a < i + size; a++) want = std::min(want, wanted[(size_t)b * GRID + a]);
    if (want >= wideTexel || (1 << tree.lev(i, j)) > size) return 0;
    float side = size * MIN_CELL;
    int mapSize = std::min(std::max(nextPowerOfTwo(side / want * 16 / 15), TILE_MAP_MIN), TILE_MAP_MAX);  // margins of 1/32
    long whole = (long)mapSize * mapSize + TILE_COST;
    int h = size / 2;
    bool canSplit = h >= TILE_MIN_CELLS && (1 << tree.lev(i, j)) <= h && (1 << tree.lev(i + h, j)) <= h &&
                    (1 << tree.lev(i, j + h)) <= h && (1 << tree.lev(i + h, j + h)) <= h;
    if (canSplit) {
        std::vector<CloseTile> quarters;
        long parts = 0;
        for (int q = 0; q < 4; q++)
            parts += planTiles(wanted, tree, i + (q & 1) * h, j + (q >> 1) * h, h, wideTexel, quarters);
        bool tooCoarse = side / want * 16 / 15 > TILE_MAP_MAX;
        if (parts < whole || tooCoarse) {
            tiles.insert(tiles.end(), quarters.begin(), quarters.end());
            return parts;
        }
    }
    tiles.push_back(CloseTile{i, j, size, mapSize});
    return whole;
}

// Eased until the maps fit, the plan leaves part of the budget unspent (a
// map's side can only double or halve). The rest goes to doubling the maps
// worth most for their texels: a tile's pixel-updates over the cells where
// a pixel still covers less than its texel, for the texels a doubling adds.
void spendTheRest(std::vector<CloseTile>& tiles, const CellSight& sight, long budget) {
    long texels = 0;
    for (const CloseTile& t : tiles) texels += (long)t.mapSize * t.mapSize;
    for (;;) {
        int best = -1;
        double bestWorth = 0;
        for (size_t k = 0; k < tiles.size(); k++) {
            const CloseTile& t = tiles[k];
            long extra = 3L * t.mapSize * t.mapSize;
            if (t.mapSize * 2 > TILE_MAP_MAX || texels + extra > budget) continue;
            float texel = t.size * MIN_CELL / t.mapSize;
            double worth = 0;
            for (int j = t.j; j < t.j + t.size; j++)
                for (int i = t.i; i < t.i + t.size; i++) {
                    const size_t c = (size_t)j * GRID + i;
                    if (sight.finest[c] < texel) worth += sight.pixelUpdates[c];
                }
            worth /= (double)extra;
            if (worth > bestWorth) best = (int)k, bestWorth = worth;
        }
        if (best < 0) return;
        texels += 3L * tiles[(size_t)best].mapSize * tiles[(size_t)best].mapSize;
        tiles[(size_t)best].mapSize *= 2;
    }
}

// The map of a close tile: the tile and its margin. `owners` tells which
// sides meet ground of the wide map.
MapWindow closeMap(const CloseTile& t, int index, const MapWindow& wide, const std::vector<int>& owners) {
    int margin = std::max(1, t.mapSize / 32);
    float texel = t.size * MIN_CELL / (t.mapSize - 2 * margin);
    char name[32];
    std::snprintf(name, sizeof name, ASSET_LAND_CLOSE_MAP, index);
    MapWindow m{name,
                GRID_X0 + t.i * MIN_CELL - margin * texel,
                GRID_Z0 + t.j * MIN_CELL - margin * texel,
                t.mapSize * texel,
                t.mapSize * texel,
                t.mapSize,
                t.mapSize,
                wide.detail};
    m.tileX0 = GRID_X0 + t.i * MIN_CELL;
    m.tileZ0 = GRID_Z0 + t.j * MIN_CELL;
    m.tileSize = t.size * MIN_CELL;
    m.wideTexel = wide.texel();
    auto plain = [&](int i, int j) {
        return i >= 0 && j >= 0 && i < GRID && j < GRID && owners[(size_t)j * GRID + i] < 0;
    };
    for (int k = 0; k < t.size; k++) {
        if (plain(t.i - 1, t.j + k)) m.plainSides |= 1;
        if (plain(t.i + t.size, t.j + k)) m.plainSides |= 2;
        if (plain(t.i + k, t.j - 1)) m.plainSides |= 4;
        if (plain(t.i + k, t.j + t.size)) m.plainSides |= 8;
    }
    return m;
}

// ---- The ground model -----------------------------------------------------------

const int BLOCK = 32;  // cells per block side (56 units)

// The finest wide map whose window holds the block at cell (bi, bj).
int wideMapOf(int bi, int bj) {
    float bx0 = GRID_X0 + bi * MIN_CELL, bz0 = GRID_Z0 + bj * MIN_CELL, bs = BLOCK * MIN_CELL;
    int mapIdx = MAP_COUNT - 1;
    for (int k = MAP_COUNT - 1; k >= 0; k--) {
        const MapWindow& m = MAPS[k];
        if (bx0 >= m.x0 - 0.01f && bx0 + bs <= m.x0 + m.sizeX + 0.01f && bz0 >= m.z0 - 0.01f &&
            bz0 + bs <= m.z0 + m.sizeZ + 0.01f)
            mapIdx = k;
    }
    return mapIdx;
}

// Adds to `o` (position at `center`) the triangles of the leaves whose
// corner cell lies in the square (i0, j0, size) and is marked `owner` in
// `owners`, mapped through `map`. `points` gets, for each vertex added, the
// grid point it stands on (pointKey).
long pointKey(int gi2, int gj2) { return (long)gj2 * (4 * GRID + 4) + gi2; }

void addLeaves(ObjectDef& o, const LandTree& tree, int i0, int j0, int size, const std::vector<int>& owners,
               int owner, const MapWindow& map, std::vector<long>& points) {
    const Vec3 center = o.position;
    std::map<std::pair<int, int>, int> index;  // grid point (in half cells) -> vertex
    auto vertexAt = [&](int gi2, int gj2) {
        auto key = std::make_pair(gi2, gj2);
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        float x = GRID_X0 + gi2 * 0.5f * MIN_CELL, z = GRID_Z0 + gj2 * 0.5f * MIN_CELL;
        int v = o.addVertex(Vec3(x, landHeight(x, z), z) - center);
        o.addTexCoord((x - map.x0) / map.sizeX, (z - map.z0) / map.sizeZ);
        points.push_back(pointKey(gi2, gj2));
        index[key] = v;
        return v;
    };
    for (int j = j0; j < j0 + size; j++)
        for (int i = i0; i < i0 + size; i++) {
            int l = tree.lev(i, j), s = 1 << l;
            if ((i & (s - 1)) || (j & (s - 1)) || owners[(size_t)j * GRID + i] != owner) continue;
            // Boundary, counter-clockwise seen from above: west edge
            // (+z), north edge (+x), east edge (-z), south edge (-x).
            int h = s / 2;
            bool west = s > 1 && i > 0 && tree.lev(i - 1, j) < l;
            bool north = s > 1 && j + s < GRID && tree.lev(i, j + s) < l;
            bool east = s > 1 && i + s < GRID && tree.lev(i + s, j) < l;
            bool south = s > 1 && j > 0 && tree.lev(i, j - 1) < l;
            int a = vertexAt(2 * i, 2 * j), d = vertexAt(2 * i, 2 * (j + s));
            int c = vertexAt(2 * (i + s), 2 * (j + s)), b = vertexAt(2 * (i + s), 2 * j);
            if (!west && !north && !east && !south) {
                float dac = std::fabs(o.vertices[a].y - o.vertices[c].y);
                float dbd = std::fabs(o.vertices[b].y - o.vertices[d].y);
                if (dac <= dbd) {
                    o.addFace(a, d, c, a, d, c);
                    o.addFace(a, c, b, a, c, b);
                } else {
                    o.addFace(a, d, b, a, d, b);
                    o.addFace(b, d, c, b, d, c);
                }
                continue;
            }
            std::vector<int> ring;
            ring.push_back(a);
            if (west) ring.push_back(vertexAt(2 * i, 2 * (j + h)));
            ring.push_back(d);
            if (north) ring.push_back(vertexAt(2 * (i + h), 2 * (j + s)));
            ring.push_back(c);
            if (east) ring.push_back(vertexAt(2 * (i + s), 2 * (j + h)));
            ring.push_back(b);
            if (south) ring.push_back(vertexAt(2 * (i + h), 2 * j));
            int m = vertexAt(2 * (i + h), 2 * (j + h));
            for (size_t k = 0; k < ring.size(); k++) {
                int p = ring[k], q = ring[(k + 1) % ring.size()];
                o.addFace(m, p, q, m, p, q);
            }
        }
}

// ---- Normals where objects meet --------------------------------------------------
//
// The program works out each vertex's normal from the faces of the vertex's
// own object: the sum of their unit normals. Where two objects of the ground
// meet, each would see only its own side of the edge, and a small tile
// (a cell or two) only its own faces: its shading would jump at its edges
// and lie flat over it, a patch of another brightness. So every vertex on
// such an edge gets, in its object, a speck of a triangle (SPECK units
// across, far below a pixel, mapped to the vertex's own texel) whose normal
// makes up the faces of the other side: the sum then points as the whole
// ground's does, on both sides alike. Walked over every camera station of
// scenes 1 and 3 in a 1920 x 1080 picture, the largest speck in view is at
// most 0.7 pixel long and 0.12 of a pixel in area (as if it faced the
// camera), and 99.9 % of the sightings are under a quarter pixel: one
// lights a pixel only where the pixel's centre falls inside it.
const float SPECK = 0.002f;

Vec3 faceNormal(const ObjectDef& o, const FaceDef& f) {
    const Vec3& v0 = o.vertices[f.v[0]];
    Vec3 n = cross(o.vertices[f.v[1]] - v0, o.vertices[f.v[2]] - v0);
    float length = n.length();
    return length > 0 ? n / length : Vec3(0, 0, 0);
}

// Adds the specks to the objects (`points`: each object's vertices' grid
// points) along the edges of the close tiles (the first `blocks` objects are
// the blocks). The edges between blocks lie where they always have, mostly
// far from the cameras: a speck is a triangle more to draw, and there are
// only some 8600 in the whole ground.
void matchEdgeNormals(std::vector<ObjectDef>& objects, const std::vector<std::vector<long>>& points, size_t blocks) {
    std::map<long, Vec3> whole;  // grid point -> sum over all objects
    for (size_t k = 0; k < objects.size(); k++)
        for (const FaceDef& f : objects[k].faces) {
            Vec3 n = faceNormal(objects[k], f);
            for (int c = 0; c < 3; c++) {
                auto it = whole.emplace(points[k][(size_t)f.v[c]], Vec3(0, 0, 0)).first;
                it->second += n;
            }
        }
    std::set<long> tileEdges;  // grid points of the close tiles
    for (size_t k = blocks; k < objects.size(); k++) tileEdges.insert(points[k].begin(), points[k].end());
    for (size_t k = 0; k < objects.size(); k++) {
        ObjectDef& o = objects[k];
        const size_t count = o.vertices.size();
        std::vector<Vec3> own(count, Vec3(0, 0, 0));
        for (const FaceDef& f : o.faces) {
            Vec3 n = faceNormal(o, f);
            for (int c = 0; c < 3; c++) own[(size_t)f.v[c]] += n;
        }
        for (size_t v = 0; v < count; v++) {
            if (!tileEdges.count(points[k][v])) continue;
            const Vec3 sum = own[v], all = whole[points[k][v]];
            if (all.length() <= 0 || sum.length() <= 0) continue;
            const Vec3 t = all / all.length();
            if (dot(sum / sum.length(), t) > 0.9999f) continue;  // within 0.8 degrees: the same shade
            // m specks of unit normal u with sum + m u along t: u = (l t - sum) / m
            // with |l t - sum| = m, the larger root l; m at least the part of
            // the sum across t.
            float along = dot(sum, t);
            Vec3 across = sum - t * along;
            int m = std::max(1, (int)std::ceil(across.length() + 0.01f));
            float l = along + std::sqrt(std::max(0.0f, (float)(m * m) - dot(across, across)));
            Vec3 u = (t * l - sum) / (float)m;
            u = u / u.length();
            Vec3 side = std::fabs(u.x) < 0.6f ? Vec3(1, 0, 0) : Vec3(0, 0, 1);
            Vec3 e1 = normalize(cross(u, side)), e2 = cross(u, e1);  // e1 x e2 = u
            const Vec3 p = o.vertices[v];
            const Vec2 st = o.texCoords[v];
            int a = o.addVertex(p + e1 * SPECK), b = o.addVertex(p + e2 * SPECK);
            o.addTexCoord(st.x, st.y);
            o.addTexCoord(st.x, st.y);
            for (int r = 0; r < m; r++) o.addFace((int)v, a, b, (int)v, a, b);
        }
    }
}

MaterialDef groundMaterial(const std::string& texture) {
    MaterialDef mat;
    mat.name = "ground " + texture;
    mat.texture = texture;
    mat.ambient = Color4(0.6f, 0.6f, 0.65f, 1);
    mat.diffuse = Color4(1, 1, 1, 1);
    mat.specular = Color4(0.05f, 0.05f, 0.05f, 1);
    mat.shininess = 8;
    return mat;
}

}  // namespace

// The ground model and its close maps, for the flight's tracks.
void buildLandModel(ModelDef& model, const TrackList& flight, std::vector<MapWindow>& closeMaps) {
    model.name = "land";
    for (int k = 0; k < MAP_COUNT; k++) model.addMaterial(groundMaterial(MAPS[k].name));

    LandTree tree;
    tree.make();
    HeightGrid grid;
    grid.make();
    std::vector<CameraStation> stations;
    addFlightCamera(flight, stations);
    addHeroCamera(stations);
    const CellSight sight = sightOf(stations, grid);

    // Close tiles for the finest texels that fit the budget.
    std::vector<CloseTile> tiles;
    for (float ease = 1.0f;; ease *= 1.03f) {
        const std::vector<float> wanted = wantedTexels(sight, ease);
        tiles.clear();
        for (int bj = 0; bj < GRID; bj += BLOCK)
            for (int bi = 0; bi < GRID; bi += BLOCK)
                planTiles(wanted, tree, bi, bj, BLOCK, MAPS[wideMapOf(bi, bj)].texel(), tiles);
        long texels = 0;
        for (const CloseTile& t : tiles) texels += (long)t.mapSize * t.mapSize;  // the maps alone
        if (texels <= CLOSE_TEXEL_BUDGET) break;
    }
    spendTheRest(tiles, sight, CLOSE_TEXEL_BUDGET);
    std::vector<int> owners((size_t)GRID * GRID, -1);  // per cell: its close tile, or -1
    for (size_t k = 0; k < tiles.size(); k++)
        for (int j = tiles[k].j; j < tiles[k].j + tiles[k].size; j++)
            for (int i = tiles[k].i; i < tiles[k].i + tiles[k].size; i++) owners[(size_t)j * GRID + i] = (int)k;

    std::vector<std::vector<long>> objectPoints;  // per object, its vertices' grid points
    for (int bj = 0; bj < GRID; bj += BLOCK)
        for (int bi = 0; bi < GRID; bi += BLOCK) {
            int mapIdx = wideMapOf(bi, bj);
            ObjectDef o;
            char name[32];
            std::snprintf(name, sizeof name, "ground %d %d", bi / BLOCK, bj / BLOCK);
            o.name = name;
            o.material = mapIdx + 1;
            o.position = Vec3(GRID_X0 + (bi + BLOCK * 0.5f) * MIN_CELL, 0, GRID_Z0 + (bj + BLOCK * 0.5f) * MIN_CELL);
            std::vector<long> points;
            addLeaves(o, tree, bi, bj, BLOCK, owners, -1, MAPS[mapIdx], points);
            if (!o.faces.empty()) {
                model.objects.push_back(o);
                objectPoints.push_back(points);
            }
        }
    const size_t blocks = model.objects.size();
    for (size_t k = 0; k < tiles.size(); k++) {
        const CloseTile& t = tiles[k];
        int wide = wideMapOf(t.i / BLOCK * BLOCK, t.j / BLOCK * BLOCK);
        closeMaps.push_back(closeMap(t, (int)k, MAPS[wide], owners));
        ObjectDef o;
        char name[32];
        std::snprintf(name, sizeof name, "ground close %d", (int)k);
        o.name = name;
        o.material = model.addMaterial(groundMaterial(closeMaps.back().name));
        o.position = Vec3(GRID_X0 + (t.i + t.size * 0.5f) * MIN_CELL, 0, GRID_Z0 + (t.j + t.size * 0.5f) * MIN_CELL);
        std::vector<long> points;
        addLeaves(o, tree, t.i, t.j, t.size, owners, (int)k, closeMaps.back(), points);
        model.objects.push_back(o);
        objectPoints.push_back(points);
    }
    matchEdgeNormals(model.objects, objectPoints, blocks);
    // Nearest the trail first: drawn in this order, the ground the camera
    // usually stands on hides what lies beyond before that is drawn.
    std::stable_sort(model.objects.begin(), model.objects.end(), [](const ObjectDef& a, const ObjectDef& b) {
        return distToSegment(a.position.x, a.position.z, 0, 0, 0, 80) <
               distToSegment(b.position.x, b.position.z, 0, 0, 0, 80);
    });
}
