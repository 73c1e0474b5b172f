// The landscape of scenes 1 and 3: "land.glo" with its three wide maps
// ("landnear.bmp", "landmid.bmp", "landfar.bmp"), its close maps
// ("landcNNN.bmp") and the flight path "land.pth".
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
// Each block takes the finest of the three wide maps whose window holds it
// (MAPS below). Where a camera of scenes 1 or 3 comes close, squares of a
// block (3.5 to 56 units) become objects of their own with close maps, as
// fine as a texture budget allows (Close maps below); the rest of the block
// keeps its wide map. Every triangle belongs to one object.
//
// land.pth: track 0 is the camera's flight (860 points, FLIGHT below: from
// the foothills over the basin's rim to a view across the trail west of the
// site); track 1 is the grubnik's walk out of the crater (232 points, one
// per update), its origin 3.6 above the ground.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "content.h"
#include "mesh.h"

namespace {

const Noise& terrainNoise() {
    static const Noise n(0x1a4d);
    return n;
}

float distToSegment(float px, float pz, float ax, float az, float bx, float bz) {
    float dx = bx - ax, dz = bz - az;
    float t = clampf(((px - ax) * dx + (pz - az) * dz) / (dx * dx + dz * dz), 0, 1);
    float ex = ax + dx * t - px, ez = az + dz * t - pz;
    return std::sqrt(ex * ex + ez * ez);
}

// Distance to the valley's spine: behind the site, through it, then along
// the grubnik's hop line (5 degrees from +z towards +x).
float valleyDistance(float x, float z) {
    float d1 = distToSegment(x, z, 0, -40, 0, 40);
    float d2 = distToSegment(x, z, 0, 40, 28, 360);
    return std::min(d1, d2);
}

// The hop floor: 0 near the site, then 1/50 downwards (the grubnik's floor
// is 4.5 - z/50 for an origin 3.6 above its feet).
float hopFloor(float z) {
    float d = z - 50.0f;
    return -(d + std::sqrt(d * d + 400.0f)) / 100.0f;
}

float craterShape(float r) {
    float bowl = r < 7.0f ? -2.0f * (1 - (r / 7) * (r / 7)) * (1 - (r / 7) * (r / 7)) : 0.0f;
    float rim = 0.8f * std::exp(-((r - 7.6f) / 2.2f) * ((r - 7.6f) / 2.2f));
    return bowl + rim;
}

// Weight of the flat trail strip along x = 0.
float trailWeight(float x, float z) {
    return (1 - smoothstepf(3.0f, 10.0f, std::fabs(x))) * (1 - smoothstepf(92.0f, 110.0f, z)) *
           smoothstepf(-30.0f, -12.0f, z);
}

// The ground's three maps, each over a window of whole mesh blocks (56
// units): a block takes the finest map whose window holds it.
struct MapWindow {
    std::string name;
    float x0, z0, sizeX, sizeZ;  // world window
    int width, height;           // pixels
    float detail;                // share of small-scale variation
    float texel() const { return sizeX / width; }  // world units a texel
};
const MapWindow MAPS[] = {
    // The site and the trail up to z = 104 (scene 3's walk), 0.22 units a texel.
    {"landnear.bmp", -56, -64, 112, 224, 512, 1024, 1.0f},
    // Where the camera flies in scene 1, 0.44 units a texel.
    {"landmid.bmp", -224, -232, 448, 448, 1024, 1024, 0.6f},
    // The whole land, 1.75 units a texel: only ever seen from afar.
    {"landfar.bmp", -448, -400, 896, 896, 512, 512, 0.3f},
};
const int MAP_COUNT = 3;

}  // namespace

namespace {

// Distance to the valley's northern arm alone, the hop line.
float hopLineDistance(float x, float z) { return distToSegment(x, z, 0, 40, 28, 360); }

// The basin's rim: a ring of hills about 66 units round the site, its
// radius and crest height wandering with the bearing, craggy along the
// crest, and open to the north where the valley carries the hop line out.
float rimHeight(float x, float z) {
    const Noise& n = terrainNoise();
    float r = std::sqrt(x * x + z * z);
    float a = std::atan2(z, x);
    float cx = std::cos(a), cz = std::sin(a);
    float radius = 66.0f + 9.0f * n.noise2(cx * 1.4f + 20.0f, cz * 1.4f);
    float crest = 27.0f + 12.0f * n.noise2(cx * 1.9f - 7.0f, cz * 1.9f + 3.0f);
    float d = r - radius;
    float profile = d < 0 ? std::exp(-(d / 19.0f) * (d / 19.0f)) : std::exp(-(d / 26.0f) * (d / 26.0f));
    float gap = smoothstepf(14.0f, 40.0f, hopLineDistance(x, z));
    float crag = 1.0f - std::fabs(n.fbm2(x / 16.0f + 31.0f, z / 16.0f - 12.0f, 3));
    crag = crag * crag * crag;
    return (crest * profile + 10.0f * crag * profile * profile) * gap;
}

// The land without its woods.
float bareHeight(float x, float z) {
    const Noise& n = terrainNoise();
    float dv = valleyDistance(x, z);
    float floorY = hopFloor(z);
    float r = std::sqrt(x * x + z * z);
    float undulate = 0.9f * n.fbm2(x / 30.0f, z / 30.0f, 3);
    float hills = 30.0f * (0.45f + n.fbm2(x / 115.0f + 3.7f, z / 115.0f - 1.3f, 5));
    // Sharper crests on the outer hills.
    float crests = 1.0f - std::fabs(n.fbm2(x / 70.0f - 2.1f, z / 70.0f + 6.3f, 4));
    hills += 14.0f * crests * crests * crests;
    float ridge = 1.0f - std::fabs(n.fbm2(x / 210.0f + 9.1f, z / 210.0f + 4.4f, 5, 0.5f));
    float mountains = 95.0f * ridge * ridge * ridge;
    // Strata: the mountains rise in soft steps.
    float steps = mountains / 9.0f, whole = std::floor(steps);
    mountains = mixf(mountains, (whole + smoothstepf(0.25f, 0.75f, steps - whole)) * 9.0f, 0.5f);
    float mask = smoothstepf(22.0f, 115.0f, dv);
    float far = smoothstepf(120.0f, 300.0f, dv);
    float h = floorY + undulate * (0.35f + mask) + mask * (hills + far * mountains);
    h += n.fbm2(x / 7.0f, z / 7.0f, 3) * (0.12f + 1.2f * mask);
    // Knolls on the basin floor, away from the valley's spine.
    float knolls = std::max(0.0f, n.fbm2(x / 30.0f + 5.0f, z / 30.0f + 8.0f, 2) - 0.05f);
    h += 10.0f * knolls * (1 - smoothstepf(38.0f, 56.0f, r)) * smoothstepf(12.0f, 28.0f, dv);
    h += rimHeight(x, z);
    // The site and the trail: flat ground at 0, the bank towards the hop
    // line to the east falling with the hop floor.
    float bank = smoothstepf(2.5f, 9.0f, x);
    float flat = mixf(0.0f, floorY, clampf(bank, 0, 1) * smoothstepf(40.0f, 90.0f, z));
    float w = trailWeight(x, z);
    float site = 1 - smoothstepf(14.0f, 30.0f, r);
    w = std::max(w, site);
    h = mixf(h, flat + 0.04f * n.fbm2(x / 3.0f, z / 3.0f, 2), w);
    h += craterShape(r) * (1 - smoothstepf(10.0f, 14.0f, r));
    return h;
}

// Share of woodland at a point: blotches on the lower, gentler slopes,
// never on the valley's floor, the site or the trail.
float forestWeight(float x, float z, float h) {
    static const Noise m(0x5eed);
    float wood = m.fbm2(x / 26.0f + 7, z / 26.0f - 3, 4);
    float w = smoothstepf(0.1f, 0.2f, wood) * (1 - smoothstepf(20, 45, h)) * smoothstepf(0.0f, 8.0f, h + 6) *
              smoothstepf(14.0f, 26.0f, valleyDistance(x, z));
    if (w <= 0) return 0;
    float gx = bareHeight(x + 1.5f, z) - h, gz = bareHeight(x, z + 1.5f) - h;
    float steep = std::sqrt(gx * gx + gz * gz) / 1.5f;  // rise per unit
    return w * (1 - smoothstepf(0.45f, 0.8f, steep));
}

const float CANOPY = 2.6f;  // height of the woods' roof above the ground

}  // namespace

float landHeight(float x, float z) {
    float h = bareHeight(x, z);
    return h + CANOPY * forestWeight(x, z, h);
}

namespace {

// Normal of the bare ground (without the woods' roof).
Vec3 bareNormal(float x, float z) {
    const float e = 0.75f;
    float hx = bareHeight(x + e, z) - bareHeight(x - e, z);
    float hz = bareHeight(x, z + e) - bareHeight(x, z - e);
    return normalize(Vec3(-hx, 2 * e, -hz));
}

// Tree crowns seen from above: distance to the nearest of jittered points
// on a grid of `cell` units, as 0 at a crown's centre to 1 at its edge.
float crowns(float x, float z, float cell) {
    float fx = x / cell, fz = z / cell;
    int ix = (int)std::floor(fx), iz = (int)std::floor(fz);
    float best = 9;
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
            // Hashed in unsigned arithmetic: the products wrap, never overflow.
            Rng r((uint64_t)((uint32_t)(ix + i) * 73856093u) ^ ((uint64_t)((uint32_t)(iz + j) * 19349663u) << 20));
            float px = ix + i + 0.15f + 0.7f * r.uniform(), pz = iz + j + 0.15f + 0.7f * r.uniform();
            float size = 0.55f + 0.3f * r.uniform();
            float d = std::sqrt((fx - px) * (fx - px) + (fz - pz) * (fz - pz)) / size;
            best = std::min(best, d);
        }
    return clampf(best, 0, 1);
}

// Share of a feature `size` units across that a map of `texel` units a
// texel shows: all of it once the feature spans four texels, none below two.
// The features below are at most 0.4 units across, so the three wide maps
// (0.22 units a texel and coarser) show none of them.
float sharpFor(float texel, float size) { return 1 - smoothstepf(size * 0.25f, size * 0.5f, texel); }

// Ground colour at a point: grass, dirt, rock, snow, the trail and the
// scorched crater. `detail` adds the small-scale variation of the near map;
// `texel` (the map's units a texel) lets the close maps add what only they
// can show: blades and soil in the grass, grain, cracks and strata in the
// rock (in three dimensions, so steep faces are not streaked), pebbles on
// the trail, grit in the crater. These layers change the local colour, not
// its average, so a close map matches the wide map around it.
RGBA landColor(float x, float z, float detail, float texel) {
    static const Noise n(0xc0105), m(0x5eed);
    float bare = bareHeight(x, z);
    float h = bare;
    Vec3 nrm = bareNormal(x, z);
    float slope = 1.0f - nrm.y;
    float patch = n.fbm2(x / 18.0f, z / 18.0f, 4);
    float fine = n.fbm2(x / 1.7f, z / 1.7f, 3) * detail;
    float speck = m.noise2(x * 1.9f, z * 1.9f) * detail;

    RGBA grassDark(0.20f, 0.42f, 0.16f), grassLight(0.46f, 0.58f, 0.22f), dry(0.62f, 0.55f, 0.30f);
    RGBA dirt(0.55f, 0.40f, 0.26f), rock(0.58f, 0.55f, 0.52f), rockDark(0.36f, 0.33f, 0.33f);
    RGBA heather(0.42f, 0.28f, 0.45f);
    RGBA snow(0.86f, 0.89f, 0.95f);
    RGBA c = mixc(grassDark, grassLight, clampf(0.5f + patch * 1.4f + fine * 0.3f, 0, 1));
    c = mixc(c, dry, clampf((n.fbm2(x / 60.0f + 4, z / 60.0f, 3) - 0.15f) * 2.5f, 0, 0.6f));
    if (speck > 0.55f) c = mixc(c, RGBA(0.80f, 0.78f, 0.42f), (speck - 0.55f) * 2.0f);
    float tufts = sharpFor(texel, 0.4f), blades = sharpFor(texel, 0.16f);
    if (tufts > 0) {
        // Tufts, single blades and specks of bare soil between them.
        float v = tufts * 0.16f * n.noise2(x / 0.45f + 17, z / 0.45f - 5) +
                  blades * 0.2f * n.noise2(x / 0.11f + 3, z / 0.11f + 9) +
                  sharpFor(texel, 0.06f) * 0.15f * m.noise2(x / 0.045f - 6, z / 0.045f);
        c = c * (1 + v);
        float soil = smoothstepf(0.45f, 0.7f, m.noise2(x / 0.3f - 8, z / 0.3f + 2));
        c = mixc(c, RGBA(0.42f, 0.36f, 0.22f), soil * tufts * 0.35f);
    }
    if (detail >= 0.5f) {
        // Tussocks and scattered bushes, big enough for the finer maps.
        c = c * (0.9f + 0.22f * n.noise2(x / 3.7f + 40, z / 3.7f));
        float bush = crowns(x + 500, z, 5.5f);
        float scatter = smoothstepf(-0.1f, 0.25f, m.fbm2(x / 45.0f - 20, z / 45.0f, 2));
        c = mixc(c, RGBA(0.12f, 0.27f, 0.10f), (1 - smoothstepf(0.12f, 0.3f, bush)) * scatter * 0.6f);
    }
    c = mixc(c, heather, smoothstepf(0.1f, 0.3f, n.fbm2(x / 40.0f - 9, z / 40.0f, 3)) * smoothstepf(14, 30, h) * 0.7f);
    // Rock, grey and ochre, on steep slopes and high ground; snow on the
    // peaks.
    float rockW = smoothstepf(0.22f, 0.42f, slope + 0.08f * patch) + smoothstepf(38, 60, h + 10 * patch) * 0.7f;
    RGBA stone = mixc(rock, rockDark, clampf(0.5f + fine + patch, 0, 1));
    stone = mixc(stone, RGBA(0.55f, 0.47f, 0.38f), clampf(0.5f + 1.5f * n.fbm2(x / 11.0f - 3, z / 11.0f, 2), 0, 1) * 0.6f);
    float ledges = sharpFor(texel, 0.4f), grain = sharpFor(texel, 0.25f);
    if (ledges > 0) {
        // Strata follow the height, cracks and grain run through the rock in
        // three dimensions: a steep face shows them at their own size.
        float strata = std::sin(bare * 2.3f + 2.0f * n.noise2(x / 9.0f + 2, z / 9.0f));
        float crack = (1 - smoothstepf(0.0f, 0.05f, std::fabs(n.noise3(x / 1.1f, bare / 1.1f, z / 1.1f + 7)))) *
                      smoothstepf(0.0f, 0.3f, m.noise3(x / 2.5f, bare / 2.5f, z / 2.5f));  // broken, not endless
        float g = n.fbm3(x / 0.22f + 5, bare / 0.22f, z / 0.22f, 2);
        stone = stone * (1 + ledges * 0.09f * strata + grain * (0.16f * g - 0.3f * crack + 0.02f));
    }
    c = mixc(c, stone, clampf(rockW, 0, 1));
    float snowW = smoothstepf(58, 68, h + 12 * patch) * (1 - smoothstepf(0.35f, 0.6f, slope));
    c = mixc(c, snow, snowW);
    // Woods: a roof of crowns, dark between them, lit on their tops; from
    // afar a mottled dark green.
    float woodW = forestWeight(x, z, bare);
    if (woodW > 0) {
        RGBA leaf = mixc(RGBA(0.06f, 0.19f, 0.09f), RGBA(0.15f, 0.32f, 0.12f), clampf(0.5f + patch, 0, 1));
        float mottle = 0.75f + 0.45f * std::fabs(n.noise2(x / 3.5f, z / 3.5f));
        RGBA canopy = leaf * mottle;
        if (detail > 0.5f) {
            float cell = detail > 0.9f ? 2.2f : 3.0f;  // crowns at least five texels across
            float d = crowns(x, z, cell);
            float top = crowns(x + 0.16f * cell, z - 0.16f * cell, cell);  // the lit side of each crown
            canopy = leaf * ((1.15f - 0.55f * d * d) * (0.85f + 0.3f * (1 - top))) * (0.9f + 0.2f * fine);
        }
        float leaves = sharpFor(texel, 0.3f);
        if (leaves > 0) canopy = canopy * (1 + leaves * 0.2f * n.noise2(x / 0.22f - 4, z / 0.22f + 6));
        c = mixc(c, canopy, woodW);
    }
    // The trail along x = 0 (meandering a little), from the site northwards.
    float tx = x - 0.6f * std::sin(z / 13.0f);
    float trail = (1 - smoothstepf(0.9f, 1.8f, std::fabs(tx) + 0.25f * fine)) * smoothstepf(8, 14, z) *
                  (1 - smoothstepf(118, 130, z));
    RGBA path = mixc(dirt, RGBA(0.46f, 0.36f, 0.25f), clampf(0.5f + fine, 0, 1));
    float stones = sharpFor(texel, 0.35f);
    if (stones > 0 && trail > 0) {
        // Gravel and pebbles, each lit a little on its upper side.
        float p = crowns(x + 90, z, 0.42f), lit = crowns(x + 90.04f, z - 0.04f, 0.42f);
        float scatter = smoothstepf(-0.1f, 0.35f, m.noise2(x / 0.7f + 13, z / 0.7f));  // in drifts, not a grid
        float pebble = (1 - smoothstepf(0.3f, 0.42f, p)) * stones * scatter;
        path = path * (1 + stones * 0.14f * n.noise2(x / 0.08f, z / 0.08f - 3));
        RGBA stone = mixc(RGBA(0.50f, 0.45f, 0.38f), RGBA(0.60f, 0.55f, 0.48f), clampf(0.5f + m.noise2(x * 3, z * 3), 0, 1));
        path = mixc(path, stone * (0.75f + 0.35f * (1 - lit)), pebble * 0.7f);
    }
    c = mixc(c, path, trail);
    // The crater: scorched glassy ground with purple fissures, and rays of
    // ejecta around it.
    float r = std::sqrt(x * x + z * z);
    if (r < 26) {
        float ang = std::atan2(z, x);
        float rays = 0.5f + 0.5f * std::sin(ang * 9.0f + 2.0f * n.noise2(r / 6.0f, ang));
        float ejecta = (1 - smoothstepf(8, 24, r)) * (0.45f + 0.55f * rays);
        c = mixc(c, RGBA(0.09f, 0.08f, 0.09f), ejecta * 0.8f);
        float burn = 1 - smoothstepf(5.5f, 9.0f, r + fine);
        float grit = sharpFor(texel, 0.2f);
        RGBA scorch(0.05f, 0.04f, 0.06f);
        if (grit > 0) scorch = scorch * (1 + grit * 0.6f * n.noise2(x / 0.09f - 2, z / 0.09f + 5));
        c = mixc(c, scorch, burn);
        float crack = std::fabs(n.noise2(x / 1.6f + 11, z / 1.6f));
        float glow = (1 - smoothstepf(0.0f, 0.06f, crack)) * (1 - smoothstepf(3.0f, 8.5f, r));
        c = mixc(c, RGBA(0.75f, 0.35f, 1.0f), glow);
        c = mixc(c, RGBA(0.55f, 0.25f, 0.85f), (1 - smoothstepf(0.0f, 2.5f, r)) * 0.8f);
    }
    // Hollows a little darker, crests a little lighter.
    float shade = 0.88f + 0.18f * clampf(n.fbm2(x / 9.0f, z / 9.0f, 2) + 0.2f, -0.5f, 0.6f);
    c = c * shade;
    c.a = 1;
    return c;
}

Image landMap(const MapWindow& m) {
    Image img(m.width, m.height);
    for (int py = 0; py < m.height; py++)
        for (int px = 0; px < m.width; px++) {
            float x = m.x0 + (px + 0.5f) * m.sizeX / m.width;
            float z = m.z0 + (1.0f - (py + 0.5f) / m.height) * m.sizeZ;  // t = 0 at the bottom row
            img.at(px, py) = landColor(x, z, m.detail, m.texel());
        }
    return img;
}

// Wanted edge length of the ground mesh at (x, z): fine along the trail and
// at the site, coarser with distance from them.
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
// a camera's path brings it close to the ground they are far too coarse (the
// near map's texel covers tens of pixels under the low cameras of scenes 1
// and 3). There the ground is cut into square tiles, each with a map of its
// own whose texel is about what a pixel of a 1920 x 1080 picture covers at
// the camera's nearest approach, and which adds the fine layers of
// landColor. A tile's map reaches a margin beyond the tile (the ground that
// continues there), so filtering near its edges, down to the mipmap level
// where the margin is one texel, reads the right ground. The paths are
// known: both cameras' stations are walked for every candidate tile.

// World units a pixel of a 1080-row picture covers at distance 1: the
// camera's 45-degree vertical view over 1080 rows.
const float PIXEL_ANGLE = 2 * 0.41421356f / 1080;
const int TILE_MAP_MAX = 512;        // pixels a side of a close map
const int TILE_MAP_MIN = 32;
const int TILE_MIN_CELLS = 2;        // the smallest tile: 3.5 units
// Texels of all close maps together; the pixels-per-texel target is eased
// until they fit (memory and the archive stay bounded).
const long CLOSE_TEXEL_BUDGET = 1800000;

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
// picks follows it, so a map finer than this is never seen there.
float pixelFootprint(const Vec3& eye, const Vec3& p, const Vec3& n) {
    Vec3 r = p - eye;
    float d = r.length();
    if (d < 1e-3f) return 0;
    r = r * (1 / d);
    float nr = dot(n, r);
    if (std::fabs(nr) < 0.05f) nr = nr < 0 ? -0.05f : 0.05f;  // grazing: the horizon's mipmaps are coarse anyway
    Vec3 side = cross(r, Vec3(0, 1, 0));
    side = side.length() < 1e-3f ? Vec3(1, 0, 0) : normalize(side);
    Vec3 up = cross(side, r);
    float longest = 0;
    for (const Vec3& e : {side, up}) {
        Vec3 s = e - r * (dot(n, e) / nr);  // the step on the ground for a unit step across the ray
        longest = std::max(longest, std::sqrt(s.x * s.x + s.z * s.z));
    }
    return longest * d * PIXEL_ANGLE;
}

// A camera of scenes 1 and 3 at one moment: where it is and where it looks.
struct CameraStation {
    Vec3 eye, target;
};

// The finest texel each cell of the ground is seen at by any of the
// stations: the footprint of a pixel at the cell's centre, for the cells in
// a station's view (a 16:9 picture, the widest the show is captured at) up
// to VIEW_REACH away. Hills in front of a cell are not taken into account.
const float VIEW_REACH = 120;

std::vector<float> finestTexels(const std::vector<CameraStation>& stations, const HeightGrid& grid) {
    std::vector<float> finest((size_t)GRID * GRID, 1e9f);
    const float tanY = 0.41421356f * 1.1f, tanX = tanY * 16 / 9;  // a little wider than the view
    for (const CameraStation& s : stations) {
        Vec3 f = normalize(s.target - s.eye);
        Vec3 right = cross(f, Vec3(0, 1, 0));
        if (right.length() < 1e-3f) continue;
        right = normalize(right);
        Vec3 up = cross(right, f);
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
                float& cell = finest[(size_t)j * GRID + i];
                cell = std::min(cell, pixelFootprint(s.eye, p, n));
            }
    }
    return finest;
}

// Scene 3's camera: the hero's position (0, 0, z) plus an offset of (-8, 3,
// 10) while it steps out of the booth (z from 30 to 36), swinging to
// (2.706, 2.596, 5.96) while it looks round, then carried along as it walks
// on (to about z = 84), always looking at a point 2 above the hero.
void addHeroCamera(std::vector<CameraStation>& stations) {
    const Vec3 first(-8, 3, 10), last(2.706f, 2.596f, 5.96f), look(0, 2, 0);
    for (float z = 30; z <= 36; z += 0.5f) stations.push_back({Vec3(0, 0, z) + first, Vec3(0, 0, z) + look});
    for (int k = 1; k <= 20; k++) stations.push_back({Vec3(0, 0, 36) + lerpv(first, last, k / 20.0f), Vec3(0, 0, 36) + look});
    for (float z = 36.5f; z <= 84; z += 0.5f) stations.push_back({Vec3(0, 0, z) + last, Vec3(0, 0, z) + look});
}

// Scene 1's camera: track 0 of the flight, looking 10 above the grubnik's
// first point until track 0 reaches point 744, then following the grubnik
// (two of its points per camera point) with the gaze lowered to 2 above it;
// from the end of the flight it watches the grubnik hop off along its line
// (5 degrees from +z towards +x) until it is 90 out.
void addFlightCamera(const TrackList& tracks, std::vector<CameraStation>& stations) {
    const std::vector<Vec3>& cam = tracks[0];
    const std::vector<Vec3>& walk = tracks[1];
    for (size_t i = 0; i < cam.size(); i++) {
        bool follow = i >= 744;
        size_t w = follow ? std::min(walk.size() - 1, (i - 744) * 2) : 0;
        stations.push_back({cam[i], walk[w] + Vec3(0, follow ? 2.0f : 10.0f, 0)});
    }
    const Vec3 end = walk.back();
    for (float z = end.z; z <= 90; z += 2)
        stations.push_back({cam.back(), Vec3(end.x + (z - end.z) * 0.0875f, 4.5f - z / 50.0f + 2.0f, z)});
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
// each map sized for `slack` pixels a texel where it is seen closest;
// squares no camera comes close enough to keep the wide map. The square is
// cut into quarters when they need fewer texels together (a tile counting
// TILE_COST texels more, for its drawing), or when one map cannot be fine
// enough. Returns the texels of the tiles added.
const long TILE_COST = 4096;

long planTiles(const std::vector<float>& finest, const LandTree& tree, int i, int j, int size, float wideTexel,
               float slack, std::vector<CloseTile>& tiles) {
    float want = 1e9f;
    for (int b = j; b < j + size; b++)
        for (int a = i; a < i + size; a++) want = std::min(want, finest[(size_t)b * GRID + a]);
    want *= slack;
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
            parts += planTiles(finest, tree, i + (q & 1) * h, j + (q >> 1) * h, h, wideTexel, slack, quarters);
        bool tooCoarse = side / want * 16 / 15 > TILE_MAP_MAX;
        if (parts < whole || tooCoarse) {
            tiles.insert(tiles.end(), quarters.begin(), quarters.end());
            return parts;
        }
    }
    tiles.push_back(CloseTile{i, j, size, mapSize});
    return whole;
}

// The map of a close tile: the tile and its margin.
MapWindow closeMap(const CloseTile& t, int index, float detail) {
    int margin = std::max(1, t.mapSize / 32);
    float texel = t.size * MIN_CELL / (t.mapSize - 2 * margin);
    char name[32];
    std::snprintf(name, sizeof name, "landc%03d.bmp", index);
    return MapWindow{name,
                     GRID_X0 + t.i * MIN_CELL - margin * texel,
                     GRID_Z0 + t.j * MIN_CELL - margin * texel,
                     t.mapSize * texel,
                     t.mapSize * texel,
                     t.mapSize,
                     t.mapSize,
                     detail};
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
// `owners`, mapped through `map`.
void addLeaves(ObjectDef& o, const LandTree& tree, int i0, int j0, int size, const std::vector<int>& owners,
               int owner, const MapWindow& map) {
    const Vec3 center = o.position;
    std::map<std::pair<int, int>, int> index;  // grid point (in half cells) -> vertex
    auto vertexAt = [&](int gi2, int gj2) {
        auto key = std::make_pair(gi2, gj2);
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        float x = GRID_X0 + gi2 * 0.5f * MIN_CELL, z = GRID_Z0 + gj2 * 0.5f * MIN_CELL;
        int v = o.addVertex(Vec3(x, landHeight(x, z), z) - center);
        o.addTexCoord((x - map.x0) / map.sizeX, (z - map.z0) / map.sizeZ);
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
    const std::vector<float> finest = finestTexels(stations, grid);

    // Close tiles for the closest pixels a texel that fits the budget.
    std::vector<CloseTile> tiles;
    for (float slack = 1.0f;; slack *= 1.1f) {
        tiles.clear();
        for (int bj = 0; bj < GRID; bj += BLOCK)
            for (int bi = 0; bi < GRID; bi += BLOCK)
                planTiles(finest, tree, bi, bj, BLOCK, MAPS[wideMapOf(bi, bj)].texel(), slack, tiles);
        long texels = 0;
        for (const CloseTile& t : tiles) texels += (long)t.mapSize * t.mapSize;  // the maps alone
        if (texels <= CLOSE_TEXEL_BUDGET) break;
    }
    std::vector<int> owners((size_t)GRID * GRID, -1);  // per cell: its close tile, or -1
    for (size_t k = 0; k < tiles.size(); k++)
        for (int j = tiles[k].j; j < tiles[k].j + tiles[k].size; j++)
            for (int i = tiles[k].i; i < tiles[k].i + tiles[k].size; i++) owners[(size_t)j * GRID + i] = (int)k;

    for (int bj = 0; bj < GRID; bj += BLOCK)
        for (int bi = 0; bi < GRID; bi += BLOCK) {
            int mapIdx = wideMapOf(bi, bj);
            ObjectDef o;
            char name[32];
            std::snprintf(name, sizeof name, "ground %d %d", bi / BLOCK, bj / BLOCK);
            o.name = name;
            o.material = mapIdx + 1;
            o.position = Vec3(GRID_X0 + (bi + BLOCK * 0.5f) * MIN_CELL, 0, GRID_Z0 + (bj + BLOCK * 0.5f) * MIN_CELL);
            addLeaves(o, tree, bi, bj, BLOCK, owners, -1, MAPS[mapIdx]);
            if (!o.faces.empty()) model.objects.push_back(o);
        }
    for (size_t k = 0; k < tiles.size(); k++) {
        const CloseTile& t = tiles[k];
        int wide = wideMapOf(t.i / BLOCK * BLOCK, t.j / BLOCK * BLOCK);
        closeMaps.push_back(closeMap(t, (int)k, MAPS[wide].detail));
        ObjectDef o;
        char name[32];
        std::snprintf(name, sizeof name, "ground close %d", (int)k);
        o.name = name;
        o.material = model.addMaterial(groundMaterial(closeMaps.back().name));
        o.position = Vec3(GRID_X0 + (t.i + t.size * 0.5f) * MIN_CELL, 0, GRID_Z0 + (t.j + t.size * 0.5f) * MIN_CELL);
        addLeaves(o, tree, t.i, t.j, t.size, owners, (int)k, closeMaps.back());
        model.objects.push_back(o);
    }
    // Nearest the trail first: drawn in this order, the ground the camera
    // usually stands on hides what lies beyond before that is drawn.
    std::stable_sort(model.objects.begin(), model.objects.end(), [](const ObjectDef& a, const ObjectDef& b) {
        return distToSegment(a.position.x, a.position.z, 0, 0, 0, 80) <
               distToSegment(b.position.x, b.position.z, 0, 0, 0, 80);
    });
}

// ---- The flight -------------------------------------------------------------

const int CAMERA_POINTS = 860;
const int WALK_POINTS = 232;

// Lowest camera height at (x, z) that keeps `clearance` above the ground
// and a clear line of sight to `target`.
float safeHeight(const Vec3& p, const Vec3& target, float clearance) {
    float y = p.y;
    for (int pass = 0; pass < 3; pass++) {
        y = std::max(y, landHeight(p.x, p.z) + clearance);
        for (int k = 1; k < 40; k++) {
            float t = k / 40.0f;
            float x = p.x + (target.x - p.x) * t, z = p.z + (target.z - p.z) * t;
            float ground = landHeight(x, z) + 2.0f;
            float lineY = y + (target.y - y) * t;
            if (lineY < ground && t < 0.999f) {
                // Raise the camera so the line passes the ground here.
                float need = (ground - target.y * t) / (1 - t);
                y = std::max(y, need);
            }
        }
    }
    return y;
}

// A key of the camera's flight: where it is at a given point of the track
// (x, z) and how high it flies over the ground there.
struct FlightKey {
    float point, x, z, above;
};

// The flight, as keys. It opens far out in the southern foothills with the
// site hidden behind the basin's rim, dives into a dale and runs west along
// the outside of the rim, climbs over the southern saddle to reveal the
// glowing site in its basin, sweeps high round the west side, comes down
// over the north-western rim as the glow dies and settles west of the
// trail, 37 units from the site, where the grubnik's walk and its hop up the
// valley read across the picture. The site glow is a cloud of large
// additive sprites: while it is at full strength (until point 576) the
// camera stays 80 units or more away from it or has the rim in between,
// and it comes closer only as the glow dies out.
const FlightKey FLIGHT[] = {
    {0, 170, -210, 22},   {70, 140, -165, 17},  {140, 104, -116, 13}, {210, 60, -110, 15},
    {270, 24, -97, 12},   {330, 4, -73, 12},    {390, -34, -62, 13},  {450, -60, -36, 16},
    {510, -70, 6, 18},    {570, -60, 42, 16},   {640, -46, 48, 11},   {710, -32, 38, 8},
    {780, -25.5f, 29.5f, 7}, {859, -24, 28, 7},
};

// Position on the keys at a point index: a cubic Hermite curve through the
// keys with Catmull-Rom tangents for uneven spacing, so the speed changes
// smoothly from key to key.
Vec3 flightAt(float u) {
    const int n = (int)(sizeof FLIGHT / sizeof FLIGHT[0]);
    int k = 0;
    while (k < n - 2 && u > FLIGHT[k + 1].point) k++;
    auto key = [&](int i) { return Vec3(FLIGHT[i].x, FLIGHT[i].above, FLIGHT[i].z); };
    auto tangent = [&](int i) {
        int a = std::max(i - 1, 0), b = std::min(i + 1, n - 1);
        if (i == n - 1) return Vec3(0, 0, 0);  // comes to rest at the end
        return (key(b) - key(a)) * (1.0f / (FLIGHT[b].point - FLIGHT[a].point));
    };
    float t0 = FLIGHT[k].point, t1 = FLIGHT[k + 1].point, dt = t1 - t0;
    float t = clampf((u - t0) / dt, 0, 1), t2 = t * t, t3 = t2 * t;
    Vec3 p = key(k) * (2 * t3 - 3 * t2 + 1) + tangent(k) * (dt * (t3 - 2 * t2 + t)) +
             key(k + 1) * (-2 * t3 + 3 * t2) + tangent(k + 1) * (dt * (t3 - t2));
    return p;
}

void buildFlight(TrackList& tracks) {
    // Grubnik walk: from the crater's floor out over the north rim.
    std::vector<Vec3> walk;
    for (int i = 0; i < WALK_POINTS; i++) {
        float u = (float)i / (WALK_POINTS - 1);
        float e = u * u * (3 - 2 * u);
        float z = 13.0f * e;
        float x = 1.2f * std::sin(e * 3.1415927f) + 0.4f * e;
        walk.push_back(Vec3(x, landHeight(x, z) + 3.6f, z));
    }
    Vec3 siteLook = walk[0] + Vec3(0, 10, 0);

    // Heights: the keys' clearance over the highest ground near the path
    // (looking ahead and back, so crests are taken early and left late),
    // smoothed; then at least 5 above the ground everywhere and, from the
    // last sweep on, a clear view of the site.
    const int N = CAMERA_POINTS;
    std::vector<Vec3> cam(N);
    std::vector<float> ground(N);
    for (int i = 0; i < N; i++) {
        cam[i] = flightAt((float)i);
        ground[i] = landHeight(cam[i].x, cam[i].z);
    }
    std::vector<float> y(N), minY(N);
    for (int i = 0; i < N; i++) {
        float g = ground[i];
        for (int d = -18; d <= 18; d++) {
            int j = std::min(std::max(i + d, 0), N - 1);
            g = std::max(g, ground[j] - std::fabs((float)d) * 0.35f);
        }
        y[i] = g + cam[i].y;
        minY[i] = ground[i] + 5.0f;
        if (i >= 560) minY[i] = safeHeight(Vec3(cam[i].x, minY[i], cam[i].z), siteLook, 5.0f);
    }
    for (int pass = 0; pass < 30; pass++) {
        std::vector<float> sm = y;
        for (int i = 1; i + 1 < N; i++) {
            float a = 0;
            int k = 0;
            for (int d = -8; d <= 8; d++) {
                int j = i + d;
                if (j < 0 || j >= N) continue;
                a += y[j];
                k++;
            }
            sm[i] = std::max(a / k, minY[i]);
        }
        sm[0] = std::max(sm[0], minY[0]);
        sm[N - 1] = std::max(sm[N - 1], minY[N - 1]);
        y = sm;
    }
    for (int i = 0; i < N; i++) cam[i].y = y[i];
    tracks.push_back(cam);
    tracks.push_back(walk);
}

}  // namespace

void makeLand(ContentSet& set) {
    TrackAsset path;
    path.name = "land.pth";
    buildFlight(path.tracks);
    ModelAsset land;
    land.name = "land.glo";
    std::vector<MapWindow> closeMaps;
    buildLandModel(land.model, path.tracks, closeMaps);
    for (const MapWindow& m : MAPS) set.addTexture(m.name, landMap(m), TextureAsset::BMP24);
    for (const MapWindow& m : closeMaps) set.addTexture(m.name, landMap(m), TextureAsset::BMP24);
    set.models.push_back(land);
    set.tracks.push_back(path);
}
