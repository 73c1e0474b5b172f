// ombrixal-content-preview: renders the generated content with the software
// renderer (raster.h) into PNG files, for looking at the assets without the
// scenes or a GPU, and prints how many triangles each view submits.
//
//   ombrixal-content-preview OUTDIR VIEW...
//
// Views: textures (every image), earth, land (frames along the camera
// flight), landstats (triangle counts along the whole flight), grubnik,
// telephone, hero, arena, scene2, scene3.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "content.h"
#include "mesh.h"
#include "raster.h"

namespace {

std::string outDir;
ContentSet set;

std::vector<const Image*> imagesFor(const ModelDef& m) {
    std::vector<const Image*> r;
    for (const MaterialDef& mat : m.materials) r.push_back(mat.texture.empty() ? nullptr : set.findImage(mat.texture));
    return r;
}

const TrackList* findTracks(const std::string& name) {
    for (const TrackAsset& t : set.tracks)
        if (t.name == name) return &t.tracks;
    return nullptr;
}

void saveImage(const Image& img, const std::string& name) {
    RasterView v;
    Rasterizer r(img.width, img.height, v);
    for (int y = 0; y < img.height; y++)
        for (int x = 0; x < img.width; x++) {
            RGBA c = img.at(x, y);
            bool check = ((x / 16) + (y / 16)) % 2 == 0;
            RGBA bg = check ? RGBA(0.25f, 0.1f, 0.25f) : RGBA(0.1f, 0.1f, 0.1f);
            r.color[(size_t)y * img.width + x] = mixc(bg, RGBA(c.r, c.g, c.b, 1), clampf(c.a, 0, 1));
        }
    r.savePng(outDir + "/tex_" + name + ".png");
}

void report(const char* what, const Rasterizer& r) {
    std::printf("%-28s objects %4u triangles %6u\n", what, r.objectsDrawn, r.trianglesSubmitted);
}

void viewEarth() {
    const ModelDef* m = set.findModel("earth.glo");
    RasterView v;
    v.eye = Vec3(0, 0, -20); v.target = Vec3(6, 0, 0); v.nearPlane = 1; v.farPlane = 8000;
    v.clear = RGBA(0, 0, 0.05f);
    RasterLight l; l.position = v.eye; l.ambient = Color4(0.2f, 0.2f, 0.2f, 1); l.specular = Color4(0.2f, 0.2f, 0.2f, 1);
    v.lights.push_back(l);
    Rasterizer r(640, 480, v);
    r.drawModel(*m, imagesFor(*m), Transform());
    report("earth start", r);
    r.savePng(outDir + "/earth_start.png");
    v.eye = Vec3(-10, 5, -60); v.target = Vec3(0, 0, 0); v.lights[0].position = v.eye;
    Rasterizer r2(640, 480, v);
    r2.drawModel(*m, imagesFor(*m), Transform());
    r2.savePng(outDir + "/earth_far.png");
}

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

void viewLand(bool framesToo) {
    const ModelDef* land = set.findModel("land.glo");
    const ModelDef* grub = set.findModel("grubnik.glo");
    const TrackList* path = findTracks("land.pth");
    const auto& cam = (*path)[0];
    const auto& walk = (*path)[1];
    unsigned worst = 0;
    int worstAt = 0;
    for (size_t i = 0; i < cam.size(); i += framesToo ? 60 : 10) {
        float off = i >= 744 ? 2.0f : 10.0f;
        size_t wi = i >= 744 ? std::min(walk.size() - 1, (i - 744) * 2) : 0;
        Vec3 g = walk[wi];
        RasterView v = landView(cam[i], g + Vec3(0, off, 0));
        Rasterizer r(framesToo ? 640 : 64, framesToo ? 480 : 48, v);
        r.drawModel(*land, imagesFor(*land), Transform());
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
    std::printf("land flight: %zu points, worst %u triangles at point %d\n", cam.size(), worst, worstAt);
    if (framesToo) {
        // The hop: camera at the end, grubnik along +z.
        Vec3 e = cam.back();
        for (float z : {30.0f, 90.0f, 200.0f}) {
            Vec3 g(walk.back().x + (z - walk.back().z) * 0.0875f, 4.5f - z / 50.0f + 2.0f, z);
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
        if (k == 0) report(name, r);
        int ox = (k % 2) * 640, oy = (k / 2) * 480;
        for (int y = 0; y < 480; y++)
            for (int x = 0; x < 640; x++) sheet.at(ox + x, oy + y) = r.color[(size_t)y * 640 + x];
        k++;
    }
    RasterView v;
    Rasterizer out(1280, 960, v);
    out.color = sheet.pixels;
    std::string file = name;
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
        } else if (v == "grubnik") {
            GrubnikLayout g = grubnikLayout();
            turntable("grubnik.glo", Vec3(0, 0, 0) + Vec3(0, 0.5f, 0) * 0 + g.pivot * 0, 13, 3);
        } else if (v == "telephone") {
            std::vector<Vec3> rot(3, Vec3(0, 0, 0));
            rot[2] = Vec3(0, -70, 0);
            turntable("telephone.glo", Vec3(0, 0, 0), 9, 2, &rot);
        } else if (v == "hero") {
            std::vector<Vec3> rot(14, Vec3(0, 0, 0));
            rot[1].z = 30; rot[2].z = -30; rot[8].z = 15; rot[11].z = 15; rot[7].z = -15; rot[10].z = -15;
            rot[0].y = 20; rot[5].y = 20; rot[9].y = 20;
            turntable("legogubbe.glo", Vec3(0, 1.4f, 0), 5, 1, &rot);
        } else if (v == "arena") {
            turntable("arena.glo", Vec3(0, 1, 0), 26, 12);
        } else {
            std::fprintf(stderr, "unknown view: %s\n", v.c_str());
        }
    }
    return 0;
}
