// The landscape's path ASSET_LAND_PATH: the camera's flight and the grubnik's
// walk; see land.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "land_parts.h"

namespace {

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

}  // namespace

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
