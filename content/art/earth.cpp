// The planet of scene 0: ASSET_EARTH, a sphere of radius 5.5 at the origin,
// and its map ASSET_EARTH_MAP (equirectangular, 512 x 256: oceans, continents,
// forests, grassland, a few deserts, mountain ranges, ice caps and clouds
// baked in).
//
// The map is built from directions on the unit sphere, so it has no seam at
// the date line and no pinching at the poles. Scene 0 looks at the planet
// from -z; the generator turns the continents so that one stands there.
#include <algorithm>
#include <cmath>
#include <vector>

#include "content.h"
#include "mesh.h"
#include "scenes/assets.h"

namespace {

const float RADIUS = 5.5f;

const float SEA_LEVEL = 0.04f;

// The continent field: land where it is above SEA_LEVEL.
float continent(const Noise& n, Vec3 d) {
    float cont = n.fbm3(d.x * 1.4f + 3.1f, d.y * 1.4f, d.z * 1.4f, 6, 0.55f);
    return cont + 0.35f * n.fbm3(d.x * 4.0f, d.y * 4.0f + 7.0f, d.z * 4.0f, 4, 0.5f) * 0.5f;
}

// Cloud density at d, 0 (clear) .. 1: billows of warped noise, drawn out
// along the latitude bands, thicker in the storm belts.
float cloudDensity(const Noise& c, Vec3 d) {
    float lat = std::asin(clampf(d.y, -1, 1));
    float warp = c.fbm3(d.x * 2.0f, d.y * 2.0f, d.z * 2.0f, 3);
    float warp2 = c.fbm3(d.x * 5.0f + 4.0f, d.y * 5.0f, d.z * 5.0f - 3.0f, 2);
    float cl = c.fbm3(d.x * 3.0f + warp * 1.8f, d.y * 6.0f + warp, d.z * 3.0f - warp * 1.8f + warp2 * 0.3f, 6, 0.55f);
    float band = 0.15f * std::cos(lat * 6.0f);
    return smoothstepf(0.06f, 0.42f, cl + band * 0.5f);
}

// Colour at direction d; landShare is how much of the texel is land (the
// coastline is filtered over the texel, 0 sea .. 1 land).
RGBA earthColor(const Noise& n, const Noise& c, Vec3 d, float cont, float landShare) {
    float lat = std::asin(clampf(d.y, -1, 1));            // -pi/2 .. pi/2
    float alat = std::fabs(lat) * 57.29578f;               // degrees
    float moist = n.fbm3(d.x * 2.2f + 11.0f, d.y * 2.2f, d.z * 2.2f - 4.0f, 5);
    float rough = std::fabs(n.fbm3(d.x * 6.0f - 2.0f, d.y * 6.0f, d.z * 6.0f + 9.0f, 5));
    RGBA sea;
    {
        // Deep blue, shading smoothly to a muted shallow blue at the coast.
        float depth = clampf((SEA_LEVEL - std::min(cont, SEA_LEVEL)) * 4.0f, 0, 1);
        RGBA shallow(0.09f, 0.30f, 0.46f), deep(0.02f, 0.07f, 0.24f);
        sea = mixc(shallow, deep, std::sqrt(depth));
    }
    RGBA col = sea;
    if (landShare > 0) {
        float h = clampf((std::max(cont, SEA_LEVEL) - SEA_LEVEL) * 3.0f, 0, 1);
        // A narrow dry belt around 22 degrees, broken up by moist air and
        // kept off the coasts; wet green tropics, forests and grassland
        // elsewhere, tundra in the cool north, mountain ranges in rock.
        float coast = 1.0f - smoothstepf(0.0f, 0.35f, h);
        float dry = std::exp(-((alat - 22) * (alat - 22)) / 90.0f) * 0.85f - moist * 1.2f - coast * 0.45f;
        RGBA forest(0.09f, 0.28f, 0.09f), jungle(0.04f, 0.24f, 0.07f), grass(0.26f, 0.40f, 0.13f);
        RGBA steppe(0.47f, 0.46f, 0.24f), desert(0.74f, 0.60f, 0.38f), tundra(0.33f, 0.38f, 0.28f);
        RGBA rock(0.38f, 0.32f, 0.26f);
        RGBA land = alat < 18 ? mixc(jungle, forest, alat / 18.0f) : forest;
        land = mixc(land, grass, clampf(0.5f + moist * 1.5f + dry, 0, 1) * 0.7f);
        land = mixc(land, steppe, clampf((dry - 0.28f) * 2.0f, 0, 0.8f));
        land = mixc(land, desert, clampf((dry - 0.66f) * 3.0f, 0, 0.8f));
        land = mixc(land, tundra, smoothstepf(48, 62, alat + moist * 8));
        float ridge = 1.0f - std::fabs(n.fbm3(d.x * 3.3f + 5.0f, d.y * 3.3f, d.z * 3.3f - 1.0f, 4));
        float range = smoothstepf(0.75f, 0.95f, ridge) * smoothstepf(0.15f, 0.6f, h);
        land = mixc(land, rock, clampf(range * 0.4f + rough * 0.1f, 0, 0.45f));
        float shade = 0.85f + 0.3f * rough;
        col = mixc(sea, land * shade, landShare);
    }
    // Ice caps.
    float ice = smoothstepf(66, 74, alat + 6.0f * n.fbm3(d.x * 5, d.y * 5, d.z * 5, 3));
    col = mixc(col, RGBA(0.92f, 0.95f, 0.98f), ice);
    // Clouds: bright on top of the billows, greyer where thin.
    float cover = cloudDensity(c, d);
    float body = 0.80f + 0.2f * smoothstepf(0.2f, 0.9f, cover);
    col = mixc(col, RGBA(0.96f, 0.97f, 1.0f) * body, cover * 0.9f);
    col.a = 1;
    return col;
}

}  // namespace

void makeEarth(ContentSet& set) {
    Noise n(0xea47), c(0xc10d);
    // The continent field is turned so that land faces the camera at -z.
    Mat3 turn = Mat3::rotY(0.9f);
    const int W = 512, H = 256;
    // The direction at map position (fx, fy) in texels, top row 0.
    auto dirAt = [&](float fx, float fy) {
        float u = fx / W;
        float t = 1.0f - fy / H;                      // texture t: 0 at the bottom row
        float lat = (clampf(t, 0, 1) - 0.5f) * 3.1415927f;
        float lon = u * 6.2831853f;
        return turn * Vec3(std::cos(lat) * std::cos(lon), std::sin(lat), -std::cos(lat) * std::sin(lon));
    };
    std::vector<float> cont((size_t)W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) cont[(size_t)y * W + x] = continent(n, dirAt(x + 0.5f, y + 0.5f));
    auto at = [&](int x, int y) { return cont[(size_t)std::clamp(y, 0, H - 1) * W + ((x + W) % W)]; };
    // The coastline filtered over the texels: where land and sea meet
    // within two texels, its land share is the field sampled 8 x 8 times
    // under a tent reaching one and a half texels each way (a narrower one
    // still leaves clear sea next to clear land where the coast runs along
    // the texels' edges), so the coast has no stairs at the map's own size
    // and stays clean in the mipmaps.
    const int SUB = 8;
    const float REACH = 1.5f;
    Image map(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            bool anyLand = false, anySea = false;
            for (int j = -2; j <= 2; j++)
                for (int i = -2; i <= 2; i++) (at(x + i, y + j) >= SEA_LEVEL ? anyLand : anySea) = true;
            float landShare = anyLand ? 1.0f : 0.0f;
            if (anyLand && anySea) {
                float sum = 0, weights = 0;
                for (int j = 0; j < SUB; j++)
                    for (int i = 0; i < SUB; i++) {
                        float ox = ((i + 0.5f) / SUB * 2 - 1) * REACH, oy = ((j + 0.5f) / SUB * 2 - 1) * REACH;
                        float w = (REACH - std::fabs(ox)) * (REACH - std::fabs(oy));
                        weights += w;
                        if (continent(n, dirAt(x + 0.5f + ox, y + 0.5f + oy)) >= SEA_LEVEL) sum += w;
                    }
                landShare = sum / weights;
            }
            map.at(x, y) = earthColor(n, c, dirAt(x + 0.5f, y + 0.5f), at(x, y), landShare);
        }
    set.addTexture(ASSET_EARTH_MAP, map, TextureAsset::BMP24);

    ModelDef m;
    m.name = "earth";
    MaterialDef mat;
    mat.name = "earth";
    mat.texture = ASSET_EARTH_MAP;
    mat.ambient = Color4(0.25f, 0.25f, 0.3f, 1);
    mat.diffuse = Color4(1.0f, 1.0f, 1.0f, 1);
    mat.specular = Color4(0.35f, 0.35f, 0.4f, 1);
    mat.shininess = 24;
    int mi = m.addMaterial(mat);
    ObjectDef globe;
    globe.name = "globe";
    globe.material = mi;
    std::vector<Vec2> profile;
    const int RINGS = 32;
    for (int j = 0; j <= RINGS; j++) {
        float lat = -1.5707963f + 3.1415927f * j / RINGS;
        profile.push_back(Vec2(j == 0 || j == RINGS ? 0.0f : RADIUS * std::cos(lat), RADIUS * std::sin(lat)));
    }
    float arc = RINGS * 2.0f * RADIUS * std::sin(3.1415927f / (2 * RINGS));
    addLathe(globe, profile, 64, Vec3(0, 0, 0), 1.0f, 1.0f / arc);
    m.objects.push_back(globe);
    set.models.push_back(ModelAsset{ASSET_EARTH, m});
}
