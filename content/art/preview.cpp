// ombrixal-content-preview: renders the generated content with the software
// renderer (raster.h) into PNG files, for looking at the assets without the
// scenes or a GPU, and prints how many triangles each view submits.
//
//   ombrixal-content-preview OUTDIR VIEW...
//
// Views: textures (every image), earth, land (frames along the camera
// flight), landstats (triangle counts along the whole flight), flightcost
// and flightcostall (estimated fill along the flight: summary, or per
// point), landmap (top view with the flight), grubnik,
// telephone, hero, arena, scene2, scene3.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "content.h"
#include "mesh.h"
#include "raster.h"
#include "scenes/assets.h"

namespace {

// Set once by main before a view runs. The output paths are built as this, a slash and a file
// name.
std::string outDir;
// Filled by main's make calls, then only read by the views. The model, track and image pointers
// used below refer to content held here.
ContentSet set;

// The result has one entry per material, in material order. A material without a texture still
// gets a null entry, because leaving it out would shift the later images onto the wrong materials.
std::vector<const Image*> imagesFor(const ModelDef& m) {
    std::vector<const Image*> r;
    for (const MaterialDef& mat : m.materials) r.push_back(mat.texture.empty() ? nullptr : set.findImage(mat.texture));
    return r;
}

// Returns a pointer into the set, not a copy: it stays good only while set.tracks is left alone.
// The result is null when no track asset has that name.
const TrackList* findTracks(const std::string& name) {
    for (const TrackAsset& t : set.tracks)
        if (t.name == name) return &t.tracks;
    return nullptr;
}

// Nothing is rasterised here. The Rasterizer serves only as a colour buffer with a PNG writer, so
// a default view is enough.
void saveImage(const Image& img, const std::string& name) {
    RasterView v;
    Rasterizer r(img.width, img.height, v);
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) {
            RGBA c = img.at(x, y);
            // Squares of 16 pixels: pixel (20, 5) gives 1 + 0, which is odd, so it gets the dark
            // grey.
            bool check = ((x / 16) + (y / 16)) % 2 == 0;
            RGBA bg = check ? RGBA(0.25f, 0.1f, 0.25f) : RGBA(0.1f, 0.1f, 0.1f);
            // The image's alpha decides how much of the checks shows through, while the stored
            // pixel itself is opaque. Transparent areas can then be told from black ones.
            r.color[(size_t)y * img.width + x] = mixc(bg, RGBA(c.r, c.g, c.b, 1), clampf(c.a, 0, 1));
        }
    r.savePng(outDir + "/tex_" + name + ".png");
}

void report(const char* what, const Rasterizer& r) {
    std::printf("%-28s objects %4u triangles %6u\n", what, r.objectsDrawn, r.trianglesSubmitted);
}

void viewEarth() {
    const ModelDef* m = set.findModel(ASSET_EARTH);
    RasterView v;
    v.eye = Vec3(0, 0, -20); v.target = Vec3(6, 0, 0); v.nearPlane = 1; v.farPlane = 8000;
    v.clear = RGBA(0, 0, 0.05f);
    RasterLight l; l.position = v.eye; l.ambient = Color4(0.2f, 0.2f, 0.2f, 1); l.specular = Color4(0.2f, 0.2f, 0.2f, 1);
    v.lights.push_back(l);
    Rasterizer r(640, 480, v);
    r.drawModel(*m, imagesFor(*m), Transform());
    report("earth start", r);
    r.savePng(outDir + "/earth_start.png");
    // The light took a copy of the eye's position, so it has to be moved along with the eye. Both
    // changes come before r2 is built, since a Rasterizer is given its view at construction.
    v.eye = Vec3(-10, 5, -60); v.target = Vec3(0, 0, 0); v.lights[0].position = v.eye;
    Rasterizer r2(640, 480, v);
    r2.drawModel(*m, imagesFor(*m), Transform());
    r2.savePng(outDir + "/earth_far.png");
}

// Light 0 travels with the camera. Light 1 stays near the origin and fades with distance: the
// divisor 0.9 + 0.1 d is 1 at one unit and 10 at 91 units. The far plane of 250 equals the default
// fogEnd, so the fog is complete where the land is cut off.
RasterView landView(const Vec3& eye, const Vec3& target) {
    RasterView v;
    v.eye = eye; v.target = target; v.nearPlane = 0.75f; v.farPlane = 250; v.fog = true;
    v.clear = RGBA(0.1f, 0.1f, 0.2f);
    RasterLight l0; l0.position = eye;
    l0.diffuse = Color4(0.75f * 1.75f, 0.75f * 1.75f, 0.75f * 1.75f, 1);
    l0.ambient = Color4(0.25f * 1.75f, 0.25f * 1.75f, 0.25f * 1.75f, 1);
    l0.specular = Color4(0.25f, 0.25f, 0.25f, 1);
    RasterLight l1; l1.position = Vec3(0, 2, 0);
    l1.diffuse = Color4(0.25f * 4, 0, 0.75f * 4, 1); l1.specular = Color4(0.25f, 0, 0.75f, 1);
    l1.ambient = Color4(0, 0, 0, 1); l1.constant = 0.9f; l1.linear = 0.1f;
    v.lights.push_back(l0);
    v.lights.push_back(l1);
    return v;
}

// With framesToo, every 60th camera point becomes a 640 x 480 picture. Without it, every 10th is
// drawn at 64 x 48 only to count triangles; the smaller size keeps the 4:3 shape, so the view
// takes in the same objects.
void viewLand(bool framesToo) {
    const ModelDef* land = set.findModel(ASSET_LAND);
    const ModelDef* grub = set.findModel(ASSET_GRUBNIK);
    const TrackList* path = findTracks(ASSET_LAND_PATH);
    const auto& cam = (*path)[0];
    const auto& walk = (*path)[1];
    unsigned worst = 0;
    int worstAt = 0;
    for (size_t i = 0; i < cam.size(); i += framesToo ? 60 : 10) {
        // Before point 744 the camera looks 10 units above the start of the walk, and from there
        // on 2 units above the walking grubnik.
        float off = i >= 744 ? 2.0f : 10.0f;
        // The walk advances two points per camera point, so camera point 780 uses walk point 72,
        // and the walker stays on the last point once the walk runs out. Testing i first keeps the
        // unsigned subtraction from wrapping.
        size_t wi = i >= 744 ? std::min(walk.size() - 1, (i - 744) * 2) : 0;
        Vec3 g = walk[wi];
        RasterView v = landView(cam[i], g + Vec3(0, off, 0));
        Rasterizer r(framesToo ? 640 : 64, framesToo ? 480 : 48, v);
        r.drawModel(*land, imagesFor(*land), Transform());
        // Read before the grubnik is drawn, because the counter adds up over all drawModel calls
        // on the same Rasterizer.
        unsigned landTris = r.trianglesSubmitted;
        if (i >= 744 && grub) {
            Transform t; t.position = g; t.rotation = Vec3(0, -90, 0);
            r.drawModel(*grub, imagesFor(*grub), t);
        }
        if (r.trianglesSubmitted > worst) { worst = r.trianglesSubmitted; worstAt = (int)i; }
        if (framesToo) {
            char name[64];
            std::snprintf(name, sizeof name, "/land_%03zu.png", i);
            r.savePng(outDir + name);
            std::printf("land point %3zu at (%.1f %.1f %.1f) land triangles %u total %u\n", i, cam[i].x, cam[i].y,
                        cam[i].z, landTris, r.trianglesSubmitted);
        }
    }
    // The worst count covers the sampled points only, so the two modes can report different
    // values.
    std::printf("land flight: %zu points, worst %u triangles at point %d\n", cam.size(), worst, worstAt);
    if (framesToo) {
        // The hop: camera at the end, grubnik along +z.
        Vec3 e = cam.back();
        for (float z : {30.0f, 90.0f, 200.0f}) {
            // The hop moves 0.0875 sideways per unit of z and sinks by 1 every 50 units: the
            // height is 5.9 at z = 30, 4.7 at 90 and 2.5 at 200.
            Vec3 g(walk.back().x + (z - walk.back().z) * 0.0875f, 4.5f - z / 50.0f + 2.0f, z);
            // Past z = 90 the camera stops following and keeps a fixed target. Its height, 4.5 -
            // 1.8 + 4 = 6.7, is the one the moving target has at z = 90 (4.7 + 2), so the aim does
            // not jump vertically.
            RasterView v = landView(e, z > 90 ? Vec3(walk.back().x + 7.9f, 4.5f - 90 / 50.0f + 4, 90) : g + Vec3(0, 2, 0));
            Rasterizer r(640, 480, v);
            r.drawModel(*land, imagesFor(*land), Transform());
            Transform t; t.position = g; t.rotation = Vec3(0, -90, 0);
            if (grub) r.drawModel(*grub, imagesFor(*grub), t);
            char name[64];
            std::snprintf(name, sizeof name, "/land_hop_%03d.png", (int)z);
            r.savePng(outDir + name);
            report(name, r);
        }
    }
}

// Fill estimate along scene 1's flight, in screens of 800 x 600 pixels:
// the land's rasterised pixels (counted before the depth test, at a lower
// resolution) and the site glow's sprites (100 squares of 9 units around
// (0, -1.5, 0), fewer once the glow has stopped respawning at point 576).
void viewFlightCost(bool verbose) {
    const ModelDef* land = set.findModel(ASSET_LAND);
    const TrackList* path = findTracks(ASSET_LAND_PATH);
    const auto& cam = (*path)[0];
    const auto& walk = (*path)[1];
    const int W = 200, H = 150;
    // Each pixel of the small buffer stands for 480000 / 30000 = 16 pixels of the full screen.
    const float scale = (800.0f * 600.0f) / (W * H);
    // Half the view's height and width at distance 1. The 22.5 degrees are half of RasterView's
    // default fov, which landView leaves alone; a change there must be repeated here, or the
    // sprites no longer line up with the land's depth buffer.
    const float tanY = std::tan(22.5f * 3.1415927f / 180.0f), tanX = tanY * 4.0f / 3.0f;
    // The fixed seed gives the same sprites on each run, so figures from two runs can be compared.
    Rng rng(0x910);
    std::vector<Vec3> glow;
    for (int k = 0; k < 100; k++) {
        float az = rng.uniform() * 6.2831853f, ay = rng.uniform() * 6.2831853f;
        // dir has unit length, so the centres lie within 4.5 units of the glow's middle, on either
        // side of it as d may be negative.
        float d = rng.range(-4.5f, 4.5f);
        Vec3 dir(std::cos(az) * std::cos(ay), std::sin(az), std::cos(az) * std::sin(ay));
        glow.push_back(Vec3(0, -1.5f, 0) + dir * d);
    }
    double sumLand = 0, sumGlow = 0, sumHidden = 0, sumTotal = 0, worst = 0;
    int worstAt = 0, n = 0, over = 0;
    std::vector<float> costs;
    for (size_t i = 0; i < cam.size(); i += 2) {
        float off = i >= 744 ? 2.0f : 10.0f;
        size_t wi = i >= 744 ? std::min(walk.size() - 1, (i - 744) * 2) : 0;
        Vec3 target = walk[wi] + Vec3(0, off, 0);
        RasterView v = landView(cam[i], target);
        Rasterizer r(W, H, v);
        // No images are passed, since only the fragment count and the depth buffer are used
        // afterwards.
        r.drawModel(*land, std::vector<const Image*>(), Transform());
        // Overdrawn pixels count each time, so this can exceed 1: 30000 fragments make one screen.
        double landScreens = r.fragments * scale / (800.0 * 600.0);
        // Glow sprites: eye-space squares of half size 4.5 at the
        // particle's depth, tested against the land's depth (hidden pixels
        // are rejected early, since the glow writes no depth).
        Vec3 f = normalize(target - cam[i]);
        // Together with f, these are the camera's right and up axes. The view direction must not
        // be vertical, or the cross product vanishes.
        Vec3 sx = normalize(cross(f, Vec3(0, 1, 0)));
        Vec3 sy = cross(sx, f);
        double px = 0, hidden = 0;
        for (const Vec3& g : glow) {
            Vec3 d = g - cam[i];
            float ez = dot(d, f);
            // Drops sprites whose centre is nearer than the near plane, which also keeps ez
            // positive for the divisions below.
            if (ez < 0.75f) continue;
            float ex = dot(d, sx), ey = dot(d, sy);
            // Projects the sprite's edges to -1..1, then to pixels. A centred sprite at ez = 10
            // spans columns 18 to 182 of 200. Clamping cuts it at the borders, and a sprite wholly
            // off screen gives an empty range.
            int x0 = std::max(0, (int)std::floor(((ex - 4.5f) / (ez * tanX) * 0.5f + 0.5f) * W));
            int x1 = std::min(W, (int)std::ceil(((ex + 4.5f) / (ez * tanX) * 0.5f + 0.5f) * W));
            int y0 = std::max(0, (int)std::floor(((ey - 4.5f) / (ez * tanY) * 0.5f + 0.5f) * H));
            int y1 = std::min(H, (int)std::ceil(((ey + 4.5f) / (ez * tanY) * 0.5f + 0.5f) * H));
            for (int y = y0; y < y1; y++)
                for (int x = x0; x < x1; x++) {
                    // y counts upwards from the bottom here, while the buffer's rows start at the
                    // top, hence H - 1 - y. The whole square is tested at its centre's depth.
                    if (r.depth[(size_t)(H - 1 - y) * W + x] > ez) px += 1;
                    else hidden += 1;
                }
        }
        px *= scale / (800.0 * 600.0);
        hidden *= scale / (800.0 * 600.0);
        // Full until point 576, then falling evenly to zero over 300 points: half at 726, nothing
        // from 876 on. It scales the total instead of removing single sprites.
        float alive = i < 576 ? 1.0f : std::max(0.0f, 1.0f - (i - 576) * 2.0f / 30.0f / 20.0f);
        double glowScreens = px * alive, hiddenScreens = hidden * alive;
        // Rough render cost in milliseconds of one llvmpipe thread at
        // 800 x 600, from measurements: a screenful of lit, textured, fogged
        // land costs about 15, of visible additive glow 5, of hidden glow 1.5.
        double total = 15 * landScreens + 5 * glowScreens + 1.5 * hiddenScreens;
        sumLand += landScreens;
        sumGlow += glowScreens;
        sumHidden += hiddenScreens;
        sumTotal += total;
        n++;
        // For example, one screen of land, two of visible glow and two of hidden glow come to 15 +
        // 10 + 3 = 28, which counts as over.
        if (total > 25) over++;
        if (total > worst) { worst = total; worstAt = (int)i; }
        if (verbose)
            std::printf("point %3zu at (%6.1f %5.1f %6.1f) glow at %5.1f: land %.2f glow %.2f hidden %.2f screens,"
                        " about %4.1f ms\n",
                        i, cam[i].x, cam[i].y, cam[i].z, (cam[i] - Vec3(0, -1.5f, 0)).length(), landScreens,
                        glowScreens, hiddenScreens, total);
    }
    // The means divide by n, the number of sampled points, as only every second camera point is
    // measured.
    std::printf("flight fill: land mean %.2f, glow mean %.2f (hidden %.2f) screens; about %.1f ms mean, worst %.1f at"
                " point %d, %d of %d points above 25 ms\n",
                sumLand / n, sumGlow / n, sumHidden / n, sumTotal / n, worst, worstAt, over, n);
}

// Top view of the land (x to the right, +z up) from -256 to 256 in both,
// shaded by height, with the flight drawn on it: the camera's track from
// dark red to yellow (a white dot every 100 points), the grubnik's walk in
// cyan.
void viewLandMap() {
    const TrackList* path = findTracks(ASSET_LAND_PATH);
    const int N = 512;
    const float half = 256;
    Image img(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            // Samples at pixel centres, one unit per pixel. Row 0 lies at z = 255.5, so z grows up
            // the picture.
            float wx = -half + (x + 0.5f) * 2 * half / N, wz = half - (y + 0.5f) * 2 * half / N;
            float h = landHeight(wx, wz);
            float hx = landHeight(wx + 1, wz) - h, hz = landHeight(wx, wz + 1) - h;
            // Flat ground gets 0.75. Slopes rising towards +x darken and slopes rising towards +z
            // brighten, as if lit from the lower right of the map.
            float shade = clampf(0.75f - (hx - hz) * 0.5f, 0.2f, 1.2f);
            RGBA c = h < 2 ? RGBA(0.25f, 0.45f, 0.2f) : h < 25 ? mixc(RGBA(0.3f, 0.5f, 0.2f), RGBA(0.55f, 0.5f, 0.3f), h / 25)
                                                        : mixc(RGBA(0.55f, 0.5f, 0.3f), RGBA(0.95f, 0.95f, 0.95f), clampf((h - 25) / 50, 0, 1));
            // Contour lines: the first half unit above each multiple of 10 is darkened, so 20.3 is
            // on a line and 21 is not. Taking the absolute value mirrors the lines for heights
            // below zero.
            if (std::fmod(std::fabs(h) + 100.0f, 10.0f) < 0.5f) c = c * 0.8f;
            c = c * shade;
            // Set after the scaling above, so that saveImage lets none of its checks show through.
            c.a = 1;
            img.at(x, y) = c;
        }
    // Draws a square of 2r + 1 pixels a side, clipped at the map's edges, so points outside the
    // map do no harm.
    auto plot = [&](const Vec3& p, const RGBA& c, int r) {
        int px = (int)((p.x + half) * N / (2 * half)), py = (int)((half - p.z) * N / (2 * half));
        for (int dy = -r; dy <= r; dy++)
            for (int dx = -r; dx <= r; dx++)
                if (px + dx >= 0 && px + dx < N && py + dy >= 0 && py + dy < N) img.at(px + dx, py + dy) = c;
    };
    const auto& cam = (*path)[0];
    for (size_t i = 0; i < cam.size(); i++) {
        float t = (float)i / cam.size();
        plot(cam[i], RGBA(0.6f + 0.4f * t, 0.1f + 0.8f * t, 0.1f), 0);
    }
    // A second pass, so the track's own pixels cannot cover the dots.
    for (size_t i = 0; i < cam.size(); i += 100) plot(cam[i], RGBA(1, 1, 1), 2);
    for (const Vec3& p : (*path)[1]) plot(p, RGBA(0, 1, 1), 0);
    saveImage(img, "landmap");
}

// The light is placed relative to the eye, so each side of a turntable sheet is lit from near the
// viewer.
RasterView objectView(const Vec3& eye, const Vec3& target) {
    RasterView v;
    v.eye = eye; v.target = target; v.nearPlane = 0.5f; v.farPlane = 500;
    v.clear = RGBA(0.12f, 0.12f, 0.18f);
    RasterLight l; l.position = eye + Vec3(2, 6, 0);
    l.diffuse = Color4(1.0f, 1.0f, 1.0f, 1); l.ambient = Color4(0.3f, 0.3f, 0.3f, 1);
    l.specular = Color4(0.4f, 0.4f, 0.4f, 1);
    v.lights.push_back(l);
    return v;
}

// Renders the model from four sides, 90 degrees apart, into one 2 x 2 sheet. dist is measured
// horizontally and height is added to it, so the eye is slightly farther away than dist.
void turntable(const char* name, const Vec3& target, float dist, float height,
               const std::vector<Vec3>* objRot = nullptr, const Transform& t = Transform()) {
    const ModelDef* m = set.findModel(name);
    Image sheet(1280, 960);
    int k = 0;
    for (float ang : {30.0f, 120.0f, 210.0f, 300.0f}) {
        float a = ang * 3.1415927f / 180.0f;
        Vec3 eye = target + Vec3(std::cos(a) * dist, height, std::sin(a) * dist);
        Rasterizer r(640, 480, objectView(eye, target));
        r.drawModel(*m, imagesFor(*m), t, 0, 0, true, false, objRot);
        // Each angle has its own Rasterizer and counters; only the first angle's are printed.
        if (k == 0) report(name, r);
        int ox = (k % 2) * 640, oy = (k / 2) * 480;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) sheet.at(ox + x, oy + y) = r.color[(size_t)y * 640 + x];
        k++;
    }
    RasterView v;
    Rasterizer out(1280, 960, v);
    // Replaces the whole buffer, so the sheet must have exactly the size given to out.
    out.color = sheet.pixels;
    std::string file = name;
    // Cuts the name at its first dot; a name without one is kept whole.
    file = file.substr(0, file.find('.'));
    out.savePng(outDir + "/" + file + ".png");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ombrixal-content-preview OUTDIR VIEW...\n");
        return 2;
    }
    outDir = argv[1];
    makeFonts(set, "/usr/share/fonts/truetype/dejavu");
    makeSprites(set);
    makeEarth(set);
    makeLand(set);
    makeGrubnik(set);
    makeTelephone(set, "/usr/share/fonts/truetype/dejavu");
    makeHero(set);
    makeArena(set);
    // Has to follow makeHero and makeGrubnik: the portraits are rendered from those models, and a
    // model not found leaves just the framed background.
    makePortraits(set, "/usr/share/fonts/truetype/dejavu");
    for (int i = 2; i < argc; i++) {
        std::string v = argv[i];
        if (v == "textures") {
            for (const TextureAsset& t : set.textures) saveImage(t.image, t.name.substr(0, t.name.find('.')));
        } else if (v == "earth") {
            viewEarth();
        } else if (v == "land") {
            viewLand(true);
        } else if (v == "landstats") {
            viewLand(false);
        } else if (v == "landmap") {
            viewLandMap();
        } else if (v == "flightcost") {
            viewFlightCost(false);
        } else if (v == "flightcostall") {
            viewFlightCost(true);
        } else if (v == "grubnik") {
            GrubnikLayout g = grubnikLayout();
            turntable(ASSET_GRUBNIK, Vec3(0, 0, 0) + Vec3(0, 0.5f, 0) * 0 + g.pivot * 0, 13, 3);
        } else if (v == "telephone") {
            // One rotation in degrees per object of the model; only the third object is turned.
            std::vector<Vec3> rot(3, Vec3(0, 0, 0));
            rot[2] = Vec3(0, -70, 0);
            turntable(ASSET_TELEPHONE, Vec3(0, 0, 0), 9, 2, &rot);
        } else if (v == "hero") {
            // The indices are object numbers within the hero model, and the angles are degrees.
            // Opposite signs on paired objects pose them in opposite directions.
            std::vector<Vec3> rot(14, Vec3(0, 0, 0));
            rot[1].z = 30; rot[2].z = -30; rot[8].z = 15; rot[11].z = 15; rot[7].z = -15; rot[10].z = -15;
            rot[0].y = 20; rot[5].y = 20; rot[9].y = 20;
            turntable(ASSET_HERO, Vec3(0, 1.4f, 0), 5, 1, &rot);
        } else if (v == "arena") {
            turntable(ASSET_ARENA, Vec3(0, 1, 0), 26, 12);
        } else {
            // An unknown name does not stop the run: the remaining views are still rendered and
            // the exit status stays 0.
            std::fprintf(stderr, "unknown view: %s\n", v.c_str());
        }
    }
    return 0;
}
