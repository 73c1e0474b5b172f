// The hero: ASSET_HERO, a jointed toy ninja master, and its face map
// ASSET_HERO_FACE.
//
// Faces +x, feet at y = 0, 2.6 tall, head centre at about 2.2; legs 1.0
// long from the hips at y = 1. There is no hierarchy in the model format,
// so every moving part carries its joint as its position and its vertices
// relative to it:
//    0 head (neck at y 1.92, turns about y)   5 top knot, 9 headband: with the head
//    1 leg on +z, 2 leg on -z (hips at y 1, swing about z)
//    7 arm, 10 hand on +z: swing with leg 2 (against their own side's leg)
//    8 arm, 11 hand on -z: swing with leg 1 (shoulders at y 1.72)
//    3 torso, 4 hips, 6 belt, 12 katana on the back: fixed
#include <cmath>

#include "content.h"
#include "mesh.h"
#include "scenes/assets.h"

namespace {

const float PI = 3.1415927f;

Image makeFace() {
    const int W = 256, H = 128;
    Image img(W, H, RGBA(0.1f, 0.1f, 0.13f));
    Noise n(0xface);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float u = (x + 0.5f) / W, v = 1.0f - (y + 0.5f) / H;
            RGBA c(0.1f, 0.1f, 0.13f);
            c = c * (0.9f + 0.2f * n.fbm2(u * 40, v * 20, 2));  // cloth weave
            // The eye slit of the mask.
            float du = (u - 0.5f) / 0.15f, dv = (v - 0.535f) / 0.075f;
            float slit = std::pow(std::fabs(du), 4.0f) + std::pow(std::fabs(dv), 4.0f);
            if (slit < 1.0f) {
                RGBA skin(0.93f, 0.72f, 0.55f);
                c = skin * (0.85f + 0.15f * (1 - std::fabs(dv)));
                for (int side = -1; side <= 1; side += 2) {
                    float ex = (u - (0.5f + side * 0.055f)) / 0.03f, ey = (v - 0.525f) / 0.03f;
                    float e = ex * ex + ey * ey;
                    if (e < 1.0f) c = RGBA(0.97f, 0.97f, 0.95f);
                    float px = (u - (0.5f + side * 0.05f)) / 0.014f, py = (v - 0.522f) / 0.02f;
                    if (px * px + py * py < 1.0f) c = RGBA(0.05f, 0.05f, 0.07f);
                    // Angry brows slanting down towards the nose.
                    float bu = (u - (0.5f + side * 0.06f)) / 0.045f;
                    float line = v - (0.572f - 0.018f * (bu * side));
                    if (std::fabs(bu) < 1.0f && std::fabs(line) < 0.009f) c = RGBA(0.08f, 0.06f, 0.05f);
                }
            }
            c.a = 1;
            img.at(x, y) = c;
        }
    return img;
}

ObjectDef named(const char* name, int material) {
    ObjectDef o;
    o.name = name;
    o.material = material;
    return o;
}

std::vector<Vec3> line(Vec3 a, Vec3 b, int n) {
    std::vector<Vec3> p;
    for (int k = 0; k <= n; k++) p.push_back(lerpv(a, b, (float)k / n));
    return p;
}

}  // namespace

void makeHero(ContentSet& set) {
    set.addTexture(ASSET_HERO_FACE, makeFace(), TextureAsset::BMP24);
    ModelDef m;
    m.name = "legogubbe";
    int face = m.addMaterial(material("face", ASSET_HERO_FACE, Color4(1, 1, 1, 1), 0.8f, 0.3f, 20));
    int cloth = m.addMaterial(material("cloth", "", Color4(0.16f, 0.16f, 0.21f, 1), 0.8f, 0.35f, 24));
    int red = m.addMaterial(material("sash", "", Color4(0.82f, 0.1f, 0.08f, 1), 0.8f, 0.4f, 30));
    int skin = m.addMaterial(material("skin", "", Color4(0.93f, 0.72f, 0.55f, 1), 0.8f, 0.3f, 20));
    int steel = m.addMaterial(material("scabbard", "", Color4(0.35f, 0.22f, 0.12f, 1), 0.8f, 0.7f, 50));
    int gold = m.addMaterial(material("gold", "", Color4(0.85f, 0.65f, 0.22f, 1), 0.8f, 0.9f, 70));

    const Vec3 neck(0, 1.92f, 0);
    const Vec3 hip1(0, 1.0f, 0.25f), hip2(0, 1.0f, -0.25f);
    const Vec3 shoulderP(0, 1.72f, 0.55f), shoulderN(0, 1.72f, -0.55f);

    // 0: head, a rounded cylinder with the mask's face towards +x.
    ObjectDef head = named("head", face);
    {
        std::vector<Vec2> prof = {Vec2(0, 1.95f),   Vec2(0.2f, 1.95f), Vec2(0.33f, 1.97f), Vec2(0.37f, 2.04f),
                                  Vec2(0.37f, 2.22f), Vec2(0.37f, 2.4f), Vec2(0.33f, 2.47f), Vec2(0.2f, 2.5f),
                                  Vec2(0, 2.5f)};
        float arc = 0;
        for (size_t i = 1; i < prof.size(); i++)
            arc += std::sqrt((prof[i].x - prof[i - 1].x) * (prof[i].x - prof[i - 1].x) +
                             (prof[i].y - prof[i - 1].y) * (prof[i].y - prof[i - 1].y));
        addLathe(head, prof, 16, Vec3(0, 0, 0), 1.0f, 1.0f / arc);
        transform(head, Mat3::rotY(PI), Vec3(0, 0, 0));
        ObjectDef neckStud;
        addLathe(neckStud, {Vec2(0, 1.86f), Vec2(0.15f, 1.86f), Vec2(0.15f, 1.97f), Vec2(0, 1.97f)}, 10, Vec3(0, 0, 0));
        for (Vec2& t : neckStud.texCoords) t = Vec2(0.05f, 0.1f);  // mask black
        head.append(neckStud);
    }
    head.setPivot(neck);

    // 1, 2: legs with a rounded hip joint and a foot.
    auto leg = [&](const char* name, const Vec3& hip) {
        ObjectDef l = named(name, cloth);
        addRoundedBox(l, hip + Vec3(0, -0.5f, 0), Vec3(0.22f, 0.45f, 0.22f), 0.07f, 2.5f);
        addTube(l, line(hip + Vec3(0, 0, -0.21f), hip + Vec3(0, 0, 0.21f), 1), {0.22f, 0.22f}, 8, true, true);
        addRoundedBox(l, hip + Vec3(0.09f, -0.92f, 0), Vec3(0.31f, 0.08f, 0.23f), 0.05f, 2.5f);
        l.setPivot(hip);
        return l;
    };
    ObjectDef leg1 = leg("leg 1", hip1), leg2 = leg("leg 2", hip2);

    // 3: torso, narrower at the shoulders.
    ObjectDef torso = named("torso", cloth);
    addRoundedBox(torso, Vec3(0, 1.49f, 0), Vec3(0.25f, 0.37f, 0.5f), 0.08f, 2.5f);
    deform(torso, [](const Vec3& p) {
        float t = clampf((p.y - 1.12f) / 0.74f, 0, 1);
        return Vec3(p.x, p.y, p.z * (1.0f - 0.2f * t));
    });
    // V of the collar in red over the chest.
    ObjectDef collar = named("collar", red);

    // 4: hips block.
    ObjectDef hips = named("hips", cloth);
    addRoundedBox(hips, Vec3(0, 1.05f, 0), Vec3(0.24f, 0.1f, 0.49f), 0.05f, 2.5f);

    // 5: top knot of the hood, 9: headband with its tails flying back.
    ObjectDef knot = named("knot", cloth);
    addEllipsoid(knot, Vec3(-0.12f, 2.58f, 0), Vec3(0.14f, 0.11f, 0.14f), 2);
    knot.setPivot(neck);
    ObjectDef band = named("headband", red);
    addTube(band, line(Vec3(0, 2.36f, -0.01f), Vec3(0, 2.36f, 0.01f), 1), {0.385f, 0.385f}, 20, false, false);
    {
        ObjectDef ring;
        std::vector<Vec2> prof = {Vec2(0.375f, 2.3f), Vec2(0.39f, 2.31f), Vec2(0.39f, 2.41f), Vec2(0.375f, 2.42f)};
        addLathe(ring, prof, 16, Vec3(0, 0, 0));
        band = named("headband", red);
        band.append(ring);
        for (int side = -1; side <= 1; side += 2) {
            std::vector<Vec3> tail;
            std::vector<float> rad;
            for (int k = 0; k <= 6; k++) {
                float t = k / 6.0f;
                tail.push_back(Vec3(-0.38f - 0.5f * t, 2.36f - 0.35f * t * t, side * (0.06f + 0.12f * t) +
                                                                                 0.04f * std::sin(t * 6)));
                rad.push_back(0.05f - 0.015f * t);
            }
            addTube(band, tail, rad, 5, true, true);
        }
    }
    band.setPivot(neck);

    // 6: belt with its knot.
    ObjectDef belt = named("belt", red);
    addRoundedBox(belt, Vec3(0, 1.16f, 0), Vec3(0.27f, 0.055f, 0.49f), 0.03f, 2.5f);
    addEllipsoid(belt, Vec3(0.27f, 1.16f, 0.15f), Vec3(0.06f, 0.07f, 0.08f), 2);
    addTube(belt, {Vec3(0.28f, 1.14f, 0.15f), Vec3(0.3f, 1.0f, 0.2f), Vec3(0.29f, 0.88f, 0.22f)},
            {0.035f, 0.03f, 0.025f}, 5, false, true);

    // 7, 8: arms; 10, 11: hands. Pivots at the shoulders.
    auto arm = [&](const char* name, const Vec3& sh, float side) {
        ObjectDef a = named(name, cloth);
        addTube(a, {sh + Vec3(0, 0.02f, 0), sh + Vec3(0.02f, -0.28f, side * 0.06f), sh + Vec3(0.08f, -0.56f, side * 0.1f)},
                {0.14f, 0.12f, 0.11f}, 8, true, true);
        a.setPivot(sh);
        return a;
    };
    auto hand = [&](const char* name, const Vec3& sh, float side) {
        ObjectDef h = named(name, skin);
        addEllipsoid(h, sh + Vec3(0.1f, -0.68f, side * 0.11f), Vec3(0.12f, 0.13f, 0.1f), 3);
        h.setPivot(sh);
        return h;
    };
    ObjectDef arm7 = arm("arm +z", shoulderP, 1), arm8 = arm("arm -z", shoulderN, -1);
    ObjectDef hand10 = hand("hand +z", shoulderP, 1), hand11 = hand("hand -z", shoulderN, -1);

    // 12: katana across the back.
    ObjectDef sword = named("katana", steel);
    addTube(sword, line(Vec3(-0.3f, 1.12f, 0.42f), Vec3(-0.3f, 1.95f, -0.32f), 3), {0.05f, 0.05f, 0.05f, 0.05f}, 6, true,
            false);
    addTube(sword, line(Vec3(-0.3f, 1.95f, -0.32f), Vec3(-0.3f, 2.25f, -0.6f), 2), {0.04f, 0.04f, 0.04f}, 6, false,
            true);
    ObjectDef guard = named("guard", gold);
    addTube(guard, line(Vec3(-0.3f, 1.93f, -0.3f), Vec3(-0.3f, 1.97f, -0.34f), 1), {0.09f, 0.09f}, 8, true, true);
    sword.append(guard);  // one object: the guard keeps the scabbard's material
    (void)gold;
    (void)collar;

    ObjectDef parts[] = {head, leg1, leg2, torso, hips, knot, belt, arm7, arm8, band, hand10, hand11, sword};
    for (const ObjectDef& o : parts) m.objects.push_back(o);
    set.models.push_back(ModelAsset{ASSET_HERO, m});
}
