// The planet of scene 0: "earth.glo", a sphere of radius 5.5 at the origin,
// and its map "earth.bmp" (equirectangular, 512 x 256: oceans, continents,
// forests, grassland, a few deserts, mountain ranges, ice caps and clouds
// baked in).
//
// The map is built from directions on the unit sphere, so it has no seam at
// the date line and no pinching at the poles. Scene 0 looks at the planet
// from -z; the generator turns the continents so that one stands there.
#include <cmath>

#include "content.h"
#include "mesh.h"

namespace {

const float RADIUS = 5.5f;

RGBA earthColor(const Noise& n, const Noise& c, Vec3 d) {
    float lat = std::asin(clampf(d.y, -1, 1));            // -pi/2 .. pi/2
    float alat = std::fabs(lat) * 57.29578f;               // degrees
    float cont = n.fbm3(d.x * 1.4f + 3.1f, d.y * 1.4f, d.z * 1.4f, 6, 0.55f);
    cont += 0.35f * n.fbm3(d.x * 4.0f, d.y * 4.0f + 7.0f, d.z * 4.0f, 4, 0.5f) * 0.5f;
    float sea = 0.04f;
    float moist = n.fbm3(d.x * 2.2f + 11.0f, d.y * 2.2f, d.z * 2.2f - 4.0f, 5);
    float rough = std::fabs(n.fbm3(d.x * 6.0f - 2.0f, d.y * 6.0f, d.z * 6.0f + 9.0f, 5));
    RGBA col;
    if (cont < sea) {
        float depth = clampf((sea - cont) * 4.0f, 0, 1);
        RGBA shallow(0.10f, 0.34f, 0.52f), deep(0.02f, 0.07f, 0.24f);
        col = mixc(shallow, deep, std::sqrt(depth));
        if (depth < 0.08f) col = mixc(RGBA(0.16f, 0.50f, 0.60f), col, depth / 0.08f);
    } else {
        float h = clampf((cont - sea) * 3.0f, 0, 1);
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
        col = land * shade;
        col.a = 1;
    }
    // Ice caps.
    float ice = smoothstepf(66, 74, alat + 6.0f * n.fbm3(d.x * 5, d.y * 5, d.z * 5, 3));
    col = mixc(col, RGBA(0.92f, 0.95f, 0.98f), ice);
    // Clouds: banded fbm with swirls.
    float warp = c.fbm3(d.x * 2.0f, d.y * 2.0f, d.z * 2.0f, 3);
    float cl = c.fbm3(d.x * 3.0f + warp * 1.5f, d.y * 6.0f + warp, d.z * 3.0f - warp * 1.5f, 6, 0.55f);
    float band = 0.15f * std::cos(lat * 6.0f);
    float cover = smoothstepf(0.02f, 0.38f, cl + band * 0.5f) * 0.88f;
    col = mixc(col, RGBA(0.96f, 0.97f, 1.0f), cover);
    col.a = 1;
    return col;
}

}  // namespace

void makeEarth(ContentSet& set) {
    Noise n(0xea47), c(0xc10d);
    // The continent field is turned so that land faces the camera at -z.
    Mat3 turn = Mat3::rotY(0.9f);
    const int W = 512, H = 256;
    Image map(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float u = (x + 0.5f) / W;
            float t = 1.0f - (y + 0.5f) / H;          // texture t: 0 at the bottom row
            float lat = (t - 0.5f) * 3.1415927f;
            float lon = u * 6.2831853f;
            Vec3 d(std::cos(lat) * std::cos(lon), std::sin(lat), -std::cos(lat) * std::sin(lon));
            map.at(x, y) = earthColor(n, c, turn * d);
        }
    set.addTexture("earth.bmp", map, TextureAsset::BMP24);

    ModelDef m;
    m.name = "earth";
    MaterialDef mat;
    mat.name = "earth";
    mat.texture = "earth.bmp";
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
    set.models.push_back(ModelAsset{"earth.glo", m});
}
