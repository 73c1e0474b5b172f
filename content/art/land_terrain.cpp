// The landscape's terrain (landHeight), its colours and its maps; see
// land.cpp for the land as a whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "land_parts.h"
#include "scenes/assets.h"

float distToSegment(float px, float pz, float ax, float az, float bx, float bz) {
    float dx = bx - ax, dz = bz - az;
    float t = clampf(((px - ax) * dx + (pz - az) * dz) / (dx * dx + dz * dz), 0, 1);
    float ex = ax + dx * t - px, ez = az + dz * t - pz;
    return std::sqrt(ex * ex + ez * ez);
}

namespace {

const Noise& terrainNoise() {
    static const Noise n(0x1a4d);
    return n;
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

}  // namespace

const MapWindow MAPS[MAP_COUNT] = {
    // Where the camera flies in scene 1, 0.44 units a texel. The ground the
    // cameras come close to has close maps of its own (land_mesh.cpp).
    {ASSET_LAND_MID_MAP, -224, -232, 448, 448, 1024, 1024, 0.6f},
    // The whole land, 1.75 units a texel: only ever seen from afar.
    {ASSET_LAND_FAR_MAP, -448, -400, 896, 896, 512, 512, 0.3f},
};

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
// The features below are at most 0.4 units across, so the wide maps (0.44
// units a texel and coarser) show none of them.
float sharpFor(float texel, float size) { return 1 - smoothstepf(size * 0.25f, size * 0.5f, texel); }

// Gradient noise of the rock, in three dimensions (x, height, z) so that a
// steep face shows it at its own size rather than drawn out down the slope:
// octaves from `scale` units down, each only as far as a map of `texel`
// units a texel along the slope can show it. The octaves it cannot show
// drop out (their share is not handed to the others), so the noise's
// average stays and only its finest variation goes.
float rockNoise(const Noise& n, float x, float y, float z, float scale, int octaves, float texel) {
    float sum = 0, amp = 1, norm = 0, s = scale;
    for (int i = 0; i < octaves; i++) {
        norm += amp;
        float w = sharpFor(texel, s);
        if (w > 0) sum += amp * w * n.noise3(x / s + 5.3f * i, y / s - 2.9f * i, z / s + 7.1f * i);
        amp *= 0.5f;
        s *= 0.5f;
    }
    return sum / norm;
}

}  // namespace

// Ground colour at a point: grass, dirt, rock, snow, the trail and the
// scorched crater. `detail` adds the small-scale variation of the maps at
// the site and along the trail (detailAt below);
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
    // The map's texels are laid out over (x, z): on a slope a texel covers
    // 1 / n.y times as much ground down the slope as across it. The finest
    // layers show only as far as that longer side allows, so the grass and
    // rock of a slope have no grain the map cannot hold there.
    float along = texel / std::max(nrm.y, 0.2f);
    float tufts = sharpFor(along, 0.4f), blades = sharpFor(along, 0.16f);
    if (tufts > 0) {
        // Tufts, single blades and specks of bare soil between them.
        float v = tufts * 0.42f * n.noise2(x / 0.45f + 17, z / 0.45f - 5) +
                  blades * 0.4f * n.noise2(x / 0.11f + 3, z / 0.11f + 9) +
                  sharpFor(along, 0.06f) * 0.3f * m.noise2(x / 0.045f - 6, z / 0.045f);
        c = c * (1 + v);
        float soil = smoothstepf(0.45f, 0.7f, m.noise2(x / 0.3f - 8, z / 0.3f + 2));
        c = mixc(c, RGBA(0.42f, 0.36f, 0.22f), soil * tufts * 0.75f);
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
    // The rock's colour is drawn in three dimensions and only as fine as a
    // texel's longer side shows, so a steep face carries its pattern at the
    // same scale both ways (softer down the slope) instead of stretched
    // into bands.
    float rockFine = rockNoise(n, x, bare, z, 1.7f, 3, along) * detail;
    float rockPatch = rockNoise(n, x, bare, z, 18.0f, 4, along);
    RGBA stone = mixc(rock, rockDark, clampf(0.5f + rockFine + rockPatch, 0, 1));
    stone = mixc(stone, RGBA(0.55f, 0.47f, 0.38f),
                 clampf(0.5f + 1.5f * rockNoise(m, x - 33, bare, z, 11.0f, 2, along), 0, 1) * 0.6f);
    // Lumps and hollows a few units across, which every map shows.
    stone = stone * (1 + 0.3f * rockNoise(m, x + 71, bare, z, 5.0f, 3, along));
    float ledges = sharpFor(along, 0.4f), grain = sharpFor(along, 0.25f);
    if (ledges > 0) {
        // Strata follow the height, in beds that come and go; cracks and
        // grain run through the rock in three dimensions.
        float beds = smoothstepf(-0.1f, 0.4f, n.noise3(x / 7.0f - 4, bare / 3.0f, z / 7.0f));
        float strata = beds * std::sin(bare * 2.3f + 2.0f * n.noise3(x / 9.0f + 2, bare / 9.0f, z / 9.0f));
        float crack = (1 - smoothstepf(0.0f, 0.05f, std::fabs(n.noise3(x / 1.1f, bare / 1.1f, z / 1.1f + 7)))) *
                      smoothstepf(0.0f, 0.3f, m.noise3(x / 2.5f, bare / 2.5f, z / 2.5f));  // broken, not endless
        float g = n.fbm3(x / 0.22f + 5, bare / 0.22f, z / 0.22f, 2);
        float knobs = m.fbm3(x / 0.6f - 3, bare / 0.6f + 1, z / 0.6f, 2);
        stone = stone * (1 + ledges * (0.09f * strata + 0.3f * knobs) + grain * (0.32f * g - 0.3f * crack + 0.02f));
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
        // Stones of the trail's own earth, a little paler: the trail keeps
        // its colour as the wide maps show it.
        RGBA stone = mixc(RGBA(0.54f, 0.44f, 0.32f), RGBA(0.63f, 0.53f, 0.40f), clampf(0.5f + m.noise2(x * 3, z * 3), 0, 1));
        path = mixc(path, stone * (0.8f + 0.3f * (1 - lit)), pebble * 0.55f);
    }
    c = mixc(c, path, trail);
    // The crater: scorched glassy ground with purple fissures, and rays of
    // ejecta around it.
    float r = std::sqrt(x * x + z * z);
    if (r < 26) {
        float ang = std::atan2(z, x);
        float rays = 0.5f + 0.5f * std::sin(ang * 9.0f + 2.0f * n.noise2(r / 6.0f, ang));
        float ejecta = (1 - smoothstepf(8, 24, r)) * (0.45f + 0.55f * rays);
        float grit = sharpFor(texel, 0.2f), clods = sharpFor(texel, 0.5f);
        if (clods > 0)  // thrown out in clods, grass showing between them
            ejecta = clampf(ejecta * (1 + clods * 0.6f * n.noise2(x / 0.5f + 21, z / 0.5f - 7)), 0, 1);
        c = mixc(c, RGBA(0.09f, 0.08f, 0.09f), ejecta * 0.8f);
        float burn = 1 - smoothstepf(5.5f, 9.0f, r + fine);
        RGBA scorch(0.05f, 0.04f, 0.06f);
        if (grit > 0) scorch = scorch * (1 + grit * 0.6f * n.noise2(x / 0.09f - 2, z / 0.09f + 5));
        c = mixc(c, scorch, burn);
        float crack = std::fabs(n.noise2(x / 1.6f + 11, z / 1.6f));
        float glow = (1 - smoothstepf(0.0f, 0.06f, crack)) * (1 - smoothstepf(3.0f, 8.5f, r));
        c = mixc(c, RGBA(0.75f, 0.35f, 1.0f), glow);
        c = mixc(c, RGBA(0.55f, 0.25f, 0.85f), (1 - smoothstepf(0.0f, 2.5f, r)) * 0.8f);
    }
    // Hollows a little darker, crests a little lighter.
    float shade = 0.88f + 0.18f * clampf(rockNoise(n, x, bare, z, 9.0f, 2, along) + 0.2f, -0.5f, 0.6f);
    c = c * shade;
    c.a = 1;
    return c;
}

// Over FEATHER units inside a side that meets wide-map ground, a close map's
// texel grows to the wide map's: its finest layers fade out first.
const float FEATHER = 2.5f;

float MapWindow::texelAt(float x, float z) const {
    if (!plainSides) return texel();
    float d = FEATHER;
    if (plainSides & 1) d = std::min(d, x - tileX0);
    if (plainSides & 2) d = std::min(d, tileX0 + tileSize - x);
    if (plainSides & 4) d = std::min(d, z - tileZ0);
    if (plainSides & 8) d = std::min(d, tileZ0 + tileSize - z);
    float w = smoothstepf(0, FEATHER, d);
    return std::exp(std::log(wideTexel) + (std::log(texel()) - std::log(wideTexel)) * w);
}

namespace {

// The site and the trail up to z = 104 (scene 3's walk), in whole mesh
// blocks: every map shows all of the small-scale variation there, the
// maps' own share elsewhere.
float detailAt(const MapWindow& m, float x, float z) {
    const bool site = x >= -56 && x < 56 && z >= -64 && z < 160;
    return site ? 1.0f : m.detail;
}

}  // namespace

Image landMap(const MapWindow& m) {
    Image img(m.width, m.height);
    for (int py = 0; py < m.height; py++)
        for (int px = 0; px < m.width; px++) {
            float x = m.x0 + (px + 0.5f) * m.sizeX / m.width;
            float z = m.z0 + (1.0f - (py + 0.5f) / m.height) * m.sizeZ;  // t = 0 at the bottom row
            img.at(px, py) = landColor(x, z, detailAt(m, x, z), m.texelAt(x, z));
        }
    return img;
}

// Wanted edge length of the ground mesh at (x, z): fine along the trail and
// at the site, coarser with distance from them.
