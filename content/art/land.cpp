// The landscape of scenes 1 and 3: "land.glo" with its two maps
// ("landnear.bmp", "landfar.bmp") and the flight path "land.pth".
//
// Terrain: a heightfield landHeight(x, z). A long valley runs from behind
// the landing site (a scorched crater at the origin, glowing fissures) along
// +z, bending slightly towards +x where the grubnik hops away; its floor is
// flat at y = 0 along x = 0 for z from -10 to 95 (a dirt trail runs there,
// where the telephone stands and the hero walks) and falls by 1/50 beyond,
// following the grubnik's hop floor. Rolling hills rise on both sides and
// snow-capped ridges close the horizon; the land reaches 430 units or more
// from the site, beyond anything the camera sees inside its 250-unit fog.
//
// Mesh: a restricted quadtree over the heightfield (LandTree below): edge
// length about 1.75 units along the trail and at the site, growing with the
// distance from them to 28 far away; neighbouring cells differ by one level
// at most and are stitched with fans, so the mesh has no T-junctions and no
// cracks. It is cut into 16 x 16 blocks of 56 units, each its own object
// (position at its centre) so that view culling drops what lies outside the
// view. Blocks inside the near window use the fine map (128 x 128 units at
// 1/8 unit per texel), the others the coarse map of the whole land.
//
// land.pth: track 0 is the camera's flight (860 points, a descending spiral
// around the site that always keeps it in view, ending south-west of it at
// grubnik height); track 1 is the grubnik's walk out of the crater (232
// points, one per update), its origin 3.6 above the ground.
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

const float NEAR_X0 = -64, NEAR_Z0 = -32, NEAR_SIZE = 128;
const float FAR_HALF = 448;  // the far map covers x in [-448, 448], z in [-400, 496]
const float FAR_DZ = 48;

}  // namespace

float landHeight(float x, float z) {
    const Noise& n = terrainNoise();
    float dv = valleyDistance(x, z);
    float floorY = hopFloor(z);
    float undulate = 0.9f * n.fbm2(x / 30.0f, z / 30.0f, 3);
    float hills = 30.0f * (0.45f + n.fbm2(x / 115.0f + 3.7f, z / 115.0f - 1.3f, 5));
    float ridge = 1.0f - std::fabs(n.fbm2(x / 210.0f + 9.1f, z / 210.0f + 4.4f, 5, 0.5f));
    float mountains = 95.0f * ridge * ridge * ridge;
    float mask = smoothstepf(22.0f, 115.0f, dv);
    float far = smoothstepf(120.0f, 300.0f, dv);
    float h = floorY + undulate * (0.35f + mask) + mask * (hills + far * mountains);
    h += n.fbm2(x / 7.0f, z / 7.0f, 3) * (0.12f + 1.2f * mask);
    // The site and the trail: flat ground at 0, the bank towards the hop
    // line to the east falling with the hop floor.
    float bank = smoothstepf(2.5f, 9.0f, x);
    float flat = mixf(0.0f, floorY, clampf(bank, 0, 1) * smoothstepf(40.0f, 90.0f, z));
    float w = trailWeight(x, z);
    float r = std::sqrt(x * x + z * z);
    float site = 1 - smoothstepf(14.0f, 30.0f, r);
    w = std::max(w, site);
    h = mixf(h, flat + 0.04f * n.fbm2(x / 3.0f, z / 3.0f, 2), w);
    h += craterShape(r) * (1 - smoothstepf(10.0f, 14.0f, r));
    return h;
}

namespace {

Vec3 landNormal(float x, float z) {
    const float e = 0.75f;
    float hx = landHeight(x + e, z) - landHeight(x - e, z);
    float hz = landHeight(x, z + e) - landHeight(x, z - e);
    return normalize(Vec3(-hx, 2 * e, -hz));
}

// Ground colour at a point: grass, dirt, rock, snow, the trail and the
// scorched crater. `detail` adds the small-scale variation of the near map.
RGBA landColor(float x, float z, float detail) {
    static const Noise n(0xc0105), m(0x5eed);
    float h = landHeight(x, z);
    Vec3 nrm = landNormal(x, z);
    float slope = 1.0f - nrm.y;
    float patch = n.fbm2(x / 18.0f, z / 18.0f, 4);
    float fine = n.fbm2(x / 1.7f, z / 1.7f, 3) * detail;
    float speck = m.noise2(x * 1.9f, z * 1.9f) * detail;

    RGBA grassDark(0.20f, 0.42f, 0.16f), grassLight(0.46f, 0.58f, 0.22f), dry(0.62f, 0.55f, 0.30f);
    RGBA dirt(0.55f, 0.40f, 0.26f), rock(0.58f, 0.55f, 0.52f), rockDark(0.36f, 0.33f, 0.33f);
    RGBA forest(0.07f, 0.20f, 0.12f), heather(0.42f, 0.28f, 0.45f);
    RGBA snow(0.86f, 0.89f, 0.95f);
    RGBA c = mixc(grassDark, grassLight, clampf(0.5f + patch * 1.4f + fine * 0.3f, 0, 1));
    c = mixc(c, dry, clampf((n.fbm2(x / 60.0f + 4, z / 60.0f, 3) - 0.15f) * 2.5f, 0, 0.6f));
    if (speck > 0.55f) c = mixc(c, RGBA(0.80f, 0.78f, 0.42f), (speck - 0.55f) * 2.0f);
    // Dark woods in blotches on the lower slopes, heather higher up.
    float wood = m.fbm2(x / 26.0f + 7, z / 26.0f - 3, 4) + 0.02f * fine;
    float woodW = smoothstepf(0.12f, 0.2f, wood) * (1 - smoothstepf(20, 45, h)) * smoothstepf(0.0f, 8.0f, h + 6);
    float woodTex = 0.75f + 0.5f * std::fabs(n.noise2(x * 0.9f, z * 0.9f));
    c = mixc(c, forest * woodTex, woodW * (1 - trailWeight(x, z)));
    c = mixc(c, heather, smoothstepf(0.1f, 0.3f, n.fbm2(x / 40.0f - 9, z / 40.0f, 3)) * smoothstepf(14, 30, h) * 0.7f);
    // Rock on steep slopes and high ground, snow on the peaks.
    float rockW = smoothstepf(0.18f, 0.38f, slope + 0.08f * patch) + smoothstepf(38, 60, h + 10 * patch) * 0.7f;
    c = mixc(c, mixc(rock, rockDark, clampf(0.5f + fine + patch, 0, 1)), clampf(rockW, 0, 1));
    float snowW = smoothstepf(58, 68, h + 12 * patch) * (1 - smoothstepf(0.35f, 0.6f, slope));
    c = mixc(c, snow, snowW);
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

Image landMap(int size, float x0, float z0, float extent, float detail) {
    Image img(size, size);
    for (int py = 0; py < size; py++)
        for (int px = 0; px < size; px++) {
            float x = x0 + (px + 0.5f) * extent / size;
            float z = z0 + (1.0f - (py + 0.5f) / size) * extent;  // t = 0 at the bottom row
            img.at(px, py) = landColor(x, z, detail);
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
    MaterialDef nearMat, farMat;
    nearMat.name = "ground near";
    nearMat.texture = "landnear.bmp";
    nearMat.ambient = Color4(0.6f, 0.6f, 0.65f, 1);
    nearMat.diffuse = Color4(1, 1, 1, 1);
    nearMat.specular = Color4(0.05f, 0.05f, 0.05f, 1);
    nearMat.shininess = 8;
    farMat = nearMat;
    farMat.name = "ground far";
    farMat.texture = "landfar.bmp";
    int nearIdx = model.addMaterial(nearMat);
    int farIdx = model.addMaterial(farMat);

    LandTree tree;
    tree.make();
    const int BLOCK = 32;  // cells per object side (56 units)
    for (int bj = 0; bj < GRID; bj += BLOCK)
        for (int bi = 0; bi < GRID; bi += BLOCK) {
            float bx0 = GRID_X0 + bi * MIN_CELL, bz0 = GRID_Z0 + bj * MIN_CELL, bs = BLOCK * MIN_CELL;
            bool nearBlock = bx0 >= NEAR_X0 && bx0 + bs <= NEAR_X0 + NEAR_SIZE && bz0 >= NEAR_Z0 &&
                             bz0 + bs <= NEAR_Z0 + NEAR_SIZE;
            ObjectDef o;
            char name[32];
            std::snprintf(name, sizeof name, "ground %d %d", bi / BLOCK, bj / BLOCK);
            o.name = name;
            o.material = nearBlock ? nearIdx : farIdx;
            Vec3 center(bx0 + bs * 0.5f, 0, bz0 + bs * 0.5f);
            o.position = center;
            std::map<std::pair<int, int>, int> index;  // grid point (in half cells) -> vertex
            auto vertexAt = [&](int gi2, int gj2) {
                auto key = std::make_pair(gi2, gj2);
                auto it = index.find(key);
                if (it != index.end()) return it->second;
                float x = GRID_X0 + gi2 * 0.5f * MIN_CELL, z = GRID_Z0 + gj2 * 0.5f * MIN_CELL;
                int v = o.addVertex(Vec3(x, landHeight(x, z), z) - center);
                if (nearBlock)
                    o.addTexCoord((x - NEAR_X0) / NEAR_SIZE, (z - NEAR_Z0) / NEAR_SIZE);
                else
                    o.addTexCoord((x + FAR_HALF) / (2 * FAR_HALF), (z - FAR_DZ + FAR_HALF) / (2 * FAR_HALF));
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

    // Camera: a descending spiral round the site, slowing down at the end.
    const float endR = 28.0f, endAng = 2.16f;  // ends at about (-16, 6.5, 23)
    const float startR = 170.0f, turns = 1.1f;
    std::vector<Vec3> cam;
    for (int i = 0; i < CAMERA_POINTS; i++) {
        float u = (float)i / (CAMERA_POINTS - 1);
        float s = 1.0f - std::pow(1.0f - u, 1.7f);     // eases out towards the end
        float rem = 1.0f - s;
        float r = endR + (startR - endR) * std::pow(rem, 1.35f);
        float ang = endAng + turns * 6.2831853f * std::pow(rem, 1.1f);
        float y = 6.5f + 50.0f * std::pow(rem, 1.25f) + 6.0f * std::sin(rem * 9.0f) * rem;
        Vec3 p(r * std::cos(ang), y, r * std::sin(ang));
        cam.push_back(p);
    }
    // Keep above the ground and the line of sight to the site clear, then
    // smooth the heights (raising again where smoothing dug in).
    std::vector<float> minY(cam.size());
    for (size_t i = 0; i < cam.size(); i++) {
        minY[i] = safeHeight(cam[i], siteLook, 7.0f);
        cam[i].y = std::max(cam[i].y, minY[i]);
    }
    for (int pass = 0; pass < 40; pass++) {
        std::vector<Vec3> sm = cam;
        for (size_t i = 1; i + 1 < cam.size(); i++) {
            float a = 0;
            int k = 0;
            for (int d = -6; d <= 6; d++) {
                int j = (int)i + d;
                if (j < 0 || j >= (int)cam.size()) continue;
                a += cam[j].y;
                k++;
            }
            sm[i].y = std::max(a / k, minY[i]);
        }
        cam = sm;
    }
    tracks.push_back(cam);
    tracks.push_back(walk);
}

}  // namespace

void makeLand(ContentSet& set) {
    set.addTexture("landnear.bmp", landMap(1024, NEAR_X0, NEAR_Z0, NEAR_SIZE, 1.0f), TextureAsset::BMP24);
    set.addTexture("landfar.bmp", landMap(1024, -FAR_HALF, FAR_DZ - FAR_HALF, 2 * FAR_HALF, 0.35f),
                   TextureAsset::BMP24);
    ModelAsset land;
    land.name = "land.glo";
    buildLandModel(land.model);
    set.models.push_back(land);
    TrackAsset path;
    path.name = "land.pth";
    buildFlight(path.tracks);
    set.tracks.push_back(path);
}
