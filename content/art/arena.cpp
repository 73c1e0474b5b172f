// The arena of scene 4: ASSET_ARENA with ASSET_ARENA_FLOOR, ASSET_ARENA_WALL
// and ASSET_ARENA_ROCK, and the camera path ASSET_ARENA_PATH.
//
// A round stone arena of radius 15 under a black sky, lit only by four
// lamps circling at height 4 (attenuation 0.9 + 0.1 d, no ambient), so the
// floor and walls are finely tessellated for per-vertex lighting. Objects:
//   0 the floor (flagstones), 1 the ring wall (inner face, top, outer face),
//   2 six pillars outside the wall, 3 broken rocks (given flat normals by
//   the scene: keep them coarse and jagged), 4 crystal spires (drawn
//   translucent, diffuse alpha 0.6, depth writes off), 5 stepped tiers
//   round the outside.
// path2.pth: track 0 (130 points) glides from a high view down to face the
// hero where it stops (x about 3.2, facing -x); track 1 (120 points) pulls
// back and up to a side view from outside the ring that frames both
// fighters (the grubnik at x = -8, the hero's flying kick towards it) and
// leaves room above for the grubnik's flight out of the arena. Neither
// passes near a lamp.
#include <cmath>

#include "content.h"
#include "mesh.h"
#include "scenes/assets.h"

namespace {

const float PI = 3.1415927f;

void cellular(float u, float v, int cells, uint64_t seed, float& d1, float& d2, int& id) {
    float fu = u * cells, fv = v * cells;
    int iu = (int)std::floor(fu), iv = (int)std::floor(fv);
    d1 = d2 = 1e9f;
    id = 0;
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
            int cu = iu + i, cv = iv + j;
            int wu = ((cu % cells) + cells) % cells, wv = ((cv % cells) + cells) % cells;
            Rng r(seed + (uint64_t)(wv * 131 + wu) * 7919ull);
            float px = cu + 0.2f + 0.6f * r.uniform(), py = cv + 0.2f + 0.6f * r.uniform();
            float d = std::sqrt((fu - px) * (fu - px) + (fv - py) * (fv - py));
            if (d < d1) { d2 = d1; d1 = d; id = wv * 131 + wu; } else if (d < d2) d2 = d;
        }
}

Image makeFloor() {
    const int N = 256;
    Noise n(0xf100);
    Image img(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float u = (x + 0.5f) / N, v = (y + 0.5f) / N;
            float d1, d2;
            int id;
            cellular(u, v, 6, 0xa7e4, d1, d2, id);
            Rng r((uint64_t)id * 31 + 5);
            float tone = 0.75f + 0.25f * r.uniform();
            float grain = n.fbm2p(u * 16, v * 16, 16, 4);
            RGBA stone = RGBA(0.62f, 0.58f, 0.52f) * (tone + 0.15f * grain);
            float mortar = smoothstepf(0.03f, 0.09f, d2 - d1);
            RGBA c = mixc(RGBA(0.2f, 0.19f, 0.18f), stone, mortar);
            float crack = std::fabs(n.noise2p(u * 24, v * 24, 24, 24));
            if (crack < 0.02f) c = c * 0.7f;
            c.a = 1;
            img.at(x, y) = c;
        }
    return img;
}

Image makeWall() {
    const int N = 256;
    Noise n(0x3a11);
    Image img(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float u = (x + 0.5f) / N, v = (y + 0.5f) / N;
            int row = (int)(v * 4);
            float bu = u * 3 + (row % 2) * 0.5f;
            int col = (int)std::floor(bu);
            float fu = bu - col, fv = v * 4 - row;
            float joint = std::min(std::min(fu, 1 - fu) * 3.0f, std::min(fv, 1 - fv)) * 4.0f;
            Rng r((uint64_t)(row * 7 + ((col % 3) + 3) % 3) + 11);
            float tone = 0.7f + 0.3f * r.uniform();
            float grain = n.fbm2p(u * 12, v * 12, 12, 4);
            RGBA stone = RGBA(0.55f, 0.5f, 0.46f) * (tone + 0.2f * grain);
            RGBA c = mixc(RGBA(0.16f, 0.15f, 0.14f), stone, smoothstepf(0.05f, 0.2f, joint));
            c.a = 1;
            img.at(x, y) = c;
        }
    return img;
}

// Broken rock for the boulders round the ring: dark weathered stone in
// tilted strata, pale veins, pitted grain and a few rusty stains, wrapping
// both ways (every face of the boulders' cubes shows the whole square).
Image makeRock() {
    const int N = 128;
    Noise n(0x70c9);
    Image img(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float u = (x + 0.5f) / N, v = (y + 0.5f) / N;
            float warp = n.fbm2p(u * 4, v * 4, 4, 3);
            float strata = 0.5f + 0.5f * std::sin((v * 3.0f + u * 1.0f) * 2 * PI + warp * 3.0f);
            float grain = n.fbm2p(u * 16 + 3.0f, v * 16, 16, 4);
            float pits = n.noise2p(u * 32 + 7.0f, v * 32, 32, 32);
            float vein = std::fabs(n.fbm2p(u * 6 + 11.0f, v * 6 + 5.0f, 6, 4));
            float stain = smoothstepf(0.15f, 0.45f, n.fbm2p(u * 3 + 17.0f, v * 3 + 2.0f, 3, 3));
            float tone = 0.78f + 0.16f * strata + 0.3f * grain - (pits < -0.45f ? 0.25f : 0.0f);
            RGBA stone = RGBA(0.46f, 0.44f, 0.42f) * tone;
            stone = mixc(stone, RGBA(0.40f, 0.30f, 0.22f) * tone, stain * 0.45f);
            stone = mixc(stone, RGBA(0.72f, 0.70f, 0.66f), (1.0f - smoothstepf(0.0f, 0.035f, vein)) * 0.7f);
            img.at(x, y) = RGBA(clampf(stone.r, 0, 1), clampf(stone.g, 0, 1), clampf(stone.b, 0, 1), 1);
        }
    return img;
}

// Catmull-Rom through control points, n samples, ends included.
std::vector<Vec3> spline(const std::vector<Vec3>& c, int n) {
    std::vector<Vec3> out;
    int segs = (int)c.size() - 1;
    for (int i = 0; i < n; i++) {
        float t = (float)i / (n - 1);
        float e = t * t * (3 - 2 * t);  // ease in and out
        float f = e * segs;
        int s = std::min((int)f, segs - 1);
        float u = f - s;
        Vec3 p0 = c[std::max(s - 1, 0)], p1 = c[s], p2 = c[s + 1], p3 = c[std::min(s + 2, segs)];
        float u2 = u * u, u3 = u2 * u;
        Vec3 p = (p1 * 2.0f + (p2 - p0) * u + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * u2 +
                  (p1 * 3.0f - p0 - p2 * 3.0f + p3) * u3) * 0.5f;
        out.push_back(p);
    }
    return out;
}

}  // namespace

void makeArena(ContentSet& set) {
    set.addTexture(ASSET_ARENA_FLOOR, makeFloor(), TextureAsset::BMP24);
    set.addTexture(ASSET_ARENA_WALL, makeWall(), TextureAsset::BMP24);
    set.addTexture(ASSET_ARENA_ROCK, makeRock(), TextureAsset::BMP24);
    ModelDef m;
    m.name = "arena";
    int floorMat = m.addMaterial(material("floor", ASSET_ARENA_FLOOR, Color4(1, 1, 1, 1), 1.0f, 0.25f, 16));
    int wallMat = m.addMaterial(material("wall", ASSET_ARENA_WALL, Color4(1, 1, 1, 1), 1.0f, 0.15f, 10));
    int rockMat = m.addMaterial(material("rock", ASSET_ARENA_ROCK, Color4(0.95f, 0.93f, 1.0f, 1), 1.0f, 0.3f, 12));
    int crystalMat = m.addMaterial(material("crystal", "", Color4(0.45f, 0.85f, 1.0f, 1), 1.0f, 1.0f, 90));

    // 0: floor, a disc of 12 rings to the wall's foot (radius 15) and 40
    // sectors, and one more ring that runs on under the wall to radius
    // FLOOR_UNDER_WALL, between its inner and outer faces: the floor and the
    // wall do not share an edge (their sectors differ), so the floor passes
    // behind the wall's inner face and the joint is the line where the two
    // cross, with nothing behind it to show through.
    const float FLOOR_UNDER_WALL = 15.5f;
    auto floorRadius = [FLOOR_UNDER_WALL](float v) { return std::min(15.0f * v * 13.0f / 12.0f, FLOOR_UNDER_WALL); };
    ObjectDef floor;
    floor.name = "floor";
    floor.material = floorMat;
    addSurface(
        floor, 40, 13,
        [&](float u, float v) {
            float r = floorRadius(v), a = u * 2 * PI;
            return Vec3(r * std::cos(a), 0, r * std::sin(a));
        },
        [&](float u, float v) {
            float r = floorRadius(v), a = u * 2 * PI;
            return Vec2(r * std::cos(a) / 7.0f, r * std::sin(a) / 7.0f);
        });
    weld(floor);

    // 1: the ring wall: outer face up, coping, inner face down.
    ObjectDef wall;
    wall.name = "wall";
    wall.material = wallMat;
    addLathe(wall,
             {Vec2(16.0f, 0), Vec2(16.0f, 2.4f), Vec2(15.8f, 2.6f), Vec2(15.2f, 2.6f),
              Vec2(15.0f, 2.4f), Vec2(15.0f, 1.6f), Vec2(15.0f, 0.8f), Vec2(15.0f, 0)},
             48, Vec3(0, 0, 0), 24.0f, 0.38f);

    // 2: six pillars beyond the wall.
    ObjectDef pillars;
    pillars.name = "pillars";
    pillars.material = wallMat;
    for (int k = 0; k < 6; k++) {
        float a = (k + 0.5f) * PI / 3;
        Vec3 c(17.6f * std::cos(a), 0, 17.6f * std::sin(a));
        addLathe(pillars,
                 {Vec2(0, 0), Vec2(0.95f, 0), Vec2(0.95f, 0.4f), Vec2(0.7f, 0.6f), Vec2(0.6f, 5.2f),
                  Vec2(0.9f, 5.5f), Vec2(0.9f, 5.9f), Vec2(0, 5.9f)},
                 8, c, 2.0f, 0.3f);
    }

    // 3: jagged rocks, coarse so that flat shading shows their facets.
    ObjectDef rocks;
    rocks.name = "rocks";
    rocks.material = rockMat;
    Noise rn(0x70c);
    Rng rr(0x70c5);
    for (int k = 0; k < 8; k++) {
        float a = k * PI / 4 + 0.3f + rr.range(-0.15f, 0.15f);
        float r = 18.2f + rr.range(0.0f, 1.6f);
        Vec3 c(r * std::cos(a), 0.5f, r * std::sin(a));
        ObjectDef rock;
        float s = rr.range(0.9f, 1.5f);
        addEllipsoid(rock, Vec3(0, 0, 0), Vec3(1.2f * s, 1.5f * s, 1.0f * s), 2);
        uint64_t seed = (uint64_t)k * 13;
        deform(rock, [&](const Vec3& p) {
            float d = 1.0f + 0.28f * rn.noise3(p.x * 1.3f + seed, p.y * 1.3f, p.z * 1.3f);
            return Vec3(p.x * d, std::max(p.y * d, -0.6f), p.z * d);
        });
        transform(rock, Mat3::rotY(rr.range(0.0f, 6.28f)) * Mat3::rotZ(rr.range(-0.3f, 0.3f)), c);
        rocks.append(rock);
    }

    // 4: crystal spires between the pillars, leaning outwards.
    ObjectDef crystals;
    crystals.name = "crystals";
    crystals.material = crystalMat;
    for (int k = 0; k < 6; k++) {
        float a = k * PI / 3 + 0.05f;
        for (int j = 0; j < 2; j++) {
            float h = j == 0 ? 5.2f : 3.4f;
            float rad = j == 0 ? 0.55f : 0.38f;
            ObjectDef c;
            addLathe(c, {Vec2(0, -0.5f), Vec2(rad, -0.5f), Vec2(rad, h * 0.75f), Vec2(0, h)}, 6, Vec3(0, 0, 0));
            float lean = j == 0 ? 0.18f : -0.3f;
            float off = j == 0 ? 0.0f : 0.22f;
            Vec3 pos(18.3f * std::cos(a + off), 0, 18.3f * std::sin(a + off));
            transform(c, Mat3::rotY(-(a + off)) * Mat3::rotZ(-lean), pos);
            crystals.append(c);
        }
    }

    // 5: stepped tiers round the outside (facing up and inwards). The lowest
    // step runs into the wall, past its outer face, for the same reason as
    // the floor: no seam to see through where they meet.
    ObjectDef tiers;
    tiers.name = "tiers";
    tiers.material = wallMat;
    addLathe(tiers,
             {Vec2(24.0f, 0), Vec2(24.0f, 3.2f), Vec2(22.0f, 3.2f), Vec2(22.0f, 2.4f), Vec2(20.0f, 2.4f),
              Vec2(20.0f, 1.6f), Vec2(18.0f, 1.6f), Vec2(18.0f, 0.8f), Vec2(15.9f, 0.8f)},
             40, Vec3(0, 0, 0), 30.0f, 0.4f);

    m.objects.push_back(floor);
    m.objects.push_back(wall);
    m.objects.push_back(pillars);
    m.objects.push_back(rocks);
    m.objects.push_back(crystals);
    m.objects.push_back(tiers);
    set.models.push_back(ModelAsset{ASSET_ARENA, m});

    // The lamps stand at (+-9.25, 4, +-9.25) while the camera flies: both
    // tracks keep well away from them (their glows are dense clouds of
    // sprites), and cross the ring of pillars and crystals high above it.
    TrackList path;
    path.push_back(spline({Vec3(3.0f, 11.0f, 27.0f), Vec3(3.0f, 9.0f, 19.5f), Vec3(1.5f, 5.0f, 12.0f),
                           Vec3(0.5f, 3.0f, 6.5f)},
                          130));
    // Track 1 pulls back and up to a side view from +z, over the wall and
    // clear of the pillar at (0, 17.6): the grubnik at x = -8 and the hero
    // at x = 3.2 both in frame, with room above for the grubnik's flight.
    path.push_back(spline({Vec3(0.5f, 3.0f, 6.5f), Vec3(-1.0f, 4.5f, 12.0f), Vec3(-3.5f, 7.5f, 19.0f),
                           Vec3(-5.0f, 10.0f, 26.0f)},
                          120));
    set.tracks.push_back(TrackAsset{ASSET_ARENA_PATH, path});
}
