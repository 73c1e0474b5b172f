// The landscape of scenes 1 and 3: "land.glo" with its three maps
// ("landnear.bmp", "landmid.bmp", "landfar.bmp") and the flight path
// "land.pth".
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
// Each block takes the finest of the three maps whose window holds it
// (MAPS below).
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
    const char* name;
    float x0, z0, sizeX, sizeZ;  // world window
    int width, height;           // pixels
    float detail;                // share of small-scale variation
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

// Ground colour at a point: grass, dirt, rock, snow, the trail and the
// scorched crater. `detail` adds the small-scale variation of the near map.
RGBA landColor(float x, float z, float detail) {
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
        c = mixc(c, canopy, woodW);
    }
    // The trail along x = 0 (meandering a little), from the site northwards.
    float tx = x - 0.6f * std::sin(z / 13.0f);
    float trail = (1 - smoothstepf(0.9f, 1.8f, std::fabs(tx) + 0.25f * fine)) * smoothstepf(8, 14, z) *
                  (1 - smoothstepf(118, 130, z));
    c = mixc(c, mixc(dirt, RGBA(0.46f, 0.36f, 0.25f), clampf(0.5f + fine, 0, 1)), trail);
    // The crater: scorched glassy ground with purple fissures, and rays of
    // ejecta around it.
    float r = std::sqrt(x * x + z * z);
    if (r < 26) {
        float ang = std::atan2(z, x);
        float rays = 0.5f + 0.5f * std::sin(ang * 9.0f + 2.0f * n.noise2(r / 6.0f, ang));
        float ejecta = (1 - smoothstepf(8, 24, r)) * (0.45f + 0.55f * rays);
        c = mixc(c, RGBA(0.09f, 0.08f, 0.09f), ejecta * 0.8f);
        float burn = 1 - smoothstepf(5.5f, 9.0f, r + fine);
        c = mixc(c, RGBA(0.05f, 0.04f, 0.06f), burn);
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
            img.at(px, py) = landColor(x, z, m.detail);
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

void buildLandModel(ModelDef& model) {
    model.name = "land";
    for (int k = 0; k < MAP_COUNT; k++) {
        MaterialDef mat;
        mat.name = std::string("ground ") + MAPS[k].name;
        mat.texture = MAPS[k].name;
        mat.ambient = Color4(0.6f, 0.6f, 0.65f, 1);
        mat.diffuse = Color4(1, 1, 1, 1);
        mat.specular = Color4(0.05f, 0.05f, 0.05f, 1);
        mat.shininess = 8;
        model.addMaterial(mat);
    }

    LandTree tree;
    tree.make();
    const int BLOCK = 32;  // cells per object side (56 units)
    for (int bj = 0; bj < GRID; bj += BLOCK)
        for (int bi = 0; bi < GRID; bi += BLOCK) {
            float bx0 = GRID_X0 + bi * MIN_CELL, bz0 = GRID_Z0 + bj * MIN_CELL, bs = BLOCK * MIN_CELL;
            int mapIdx = MAP_COUNT - 1;
            for (int k = MAP_COUNT - 1; k >= 0; k--) {
                const MapWindow& m = MAPS[k];
                if (bx0 >= m.x0 - 0.01f && bx0 + bs <= m.x0 + m.sizeX + 0.01f && bz0 >= m.z0 - 0.01f &&
                    bz0 + bs <= m.z0 + m.sizeZ + 0.01f)
                    mapIdx = k;
            }
            const MapWindow& map = MAPS[mapIdx];
            ObjectDef o;
            char name[32];
            std::snprintf(name, sizeof name, "ground %d %d", bi / BLOCK, bj / BLOCK);
            o.name = name;
            o.material = mapIdx + 1;
            Vec3 center(bx0 + bs * 0.5f, 0, bz0 + bs * 0.5f);
            o.position = center;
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
            for (int j = bj; j < bj + BLOCK; j++)
                for (int i = bi; i < bi + BLOCK; i++) {
                    int l = tree.lev(i, j), s = 1 << l;
                    if ((i & (s - 1)) || (j & (s - 1))) continue;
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
            if (!o.faces.empty()) model.objects.push_back(o);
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
    for (const MapWindow& m : MAPS) set.addTexture(m.name, landMap(m), TextureAsset::BMP24);
    ModelAsset land;
    land.name = "land.glo";
    buildLandModel(land.model);
    set.models.push_back(land);
    TrackAsset path;
    path.name = "land.pth";
    buildFlight(path.tracks);
    set.tracks.push_back(path);
}
