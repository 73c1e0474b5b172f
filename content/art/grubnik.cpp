// The grubnik: ASSET_GRUBNIK, its skin ASSET_GRUBNIK_SKIN and its skeleton
// ASSET_GRUBNIK_BONES.
//
// A big round mutant: a body of radius 3 that is nearly all mouth, two
// bulging eyes under angry brows, a row of spikes down its back and two
// stubby feet. It faces +x; its origin is 3.6 above the soles of its feet.
//
// The mouth is a wedge cut out of the body about one hinge axis parallel to
// z (through the body's centre): the upper jaw surface lies in the plane at
// mouthAxis + mouthHalf, the lower at mouthAxis - mouthHalf, both meeting on
// the hinge axis, so body and mouth form one closed shape. The skeleton has
// two bones along those planes seen from the side (the bind ignores z):
// bone 0 runs from the upper lip's tip to the hinge (it turns about its last
// point), bone 1 from the hinge to the lower lip's tip (it turns about its
// first point). Closing by 0.71 radians each brings the lips together.
//
// Every object has the same position, the head point; vertices and bone
// points are relative to it, so binding compares like with like.
#include <cmath>

#include "content.h"
#include "mesh.h"
#include "scenes/assets.h"

namespace {

const float PI = 3.1415927f;
const float RZ = 2.7f;   // body half width along z

const Noise& skinNoise() {
    static const Noise n(0x6b0b);
    return n;
}

// Body radius in the xy plane at side angle phi and width angle psi: a
// hump over the head, warts, a flatter belly.
float bodyRadius(float phi, float psi) {
    GrubnikLayout g = grubnikLayout();
    const Noise& n = skinNoise();
    float r = g.radius;
    float c2 = std::cos(psi) * std::cos(psi);  // shape terms vanish at the side poles
    r += 0.25f * c2 * std::exp(-((phi - 1.9f) * (phi - 1.9f)) / 0.35f);     // hump behind the eyes
    r -= 0.18f * c2 * std::exp(-((phi - 4.6f) * (phi - 4.6f)) / 0.4f);      // belly
    float cx = std::cos(psi) * std::cos(phi), cy = std::cos(psi) * std::sin(phi), cz = std::sin(psi);
    r += 0.12f * n.fbm3(cx * 2.5f, cy * 2.5f, cz * 2.5f, 3);
    float wart = n.noise3(cx * 7.0f + 3, cy * 7.0f, cz * 7.0f - 2);
    r += 0.1f * smoothstepf(0.25f, 0.5f, wart);
    return r;
}

Vec3 bodyPoint(float phi, float psi) {
    GrubnikLayout g = grubnikLayout();
    float r = bodyRadius(phi, psi);
    return g.hinge + Vec3(r * std::cos(psi) * std::cos(phi), r * std::cos(psi) * std::sin(phi),
                          RZ * std::sin(psi));
}

Image makeSkin() {
    const int N = 256;
    Noise n(0x5c1), m(0x5c2);
    Image img(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float u = (x + 0.5f) / N, v = (y + 0.5f) / N;
            float mott = n.fbm2p(u * 4, v * 4, 4, 5);
            float spots = m.fbm2p(u * 6, v * 6, 6, 3);
            float cellv = std::fabs(n.noise2p(u * 16, v * 16, 16, 16));
            RGBA base = mixc(RGBA(0.42f, 0.16f, 0.50f), RGBA(0.62f, 0.26f, 0.58f), clampf(0.5f + mott * 1.5f, 0, 1));
            RGBA c = mixc(base, RGBA(0.50f, 0.72f, 0.22f), smoothstepf(0.18f, 0.26f, spots));
            c = mixc(c, RGBA(0.30f, 0.50f, 0.12f), smoothstepf(0.32f, 0.4f, spots));
            c = c * (0.8f + 0.35f * smoothstepf(0.0f, 0.25f, cellv));
            c.a = 1;
            img.at(x, y) = c;
        }
    return img;
}

// A cone from `base` along `dir`, closed at the base, pointing outward.
void addCone(ObjectDef& o, const Vec3& base, const Vec3& dir, float radius, float length, int sides) {
    std::vector<Vec2> profile = {Vec2(0, -0.001f), Vec2(radius, 0), Vec2(0, length)};
    ObjectDef c;
    addLathe(c, profile, sides, Vec3(0, 0, 0));
    // Turn +y onto dir.
    Vec3 d = normalize(dir);
    Vec3 axis = cross(Vec3(0, 1, 0), d);
    float s = axis.length(), co = d.y;
    Mat3 rot = Mat3::identity();
    if (s > 1e-5f) {
        Vec3 k = axis / s;
        float a = std::atan2(s, co);
        float ca = std::cos(a), sa = std::sin(a), t = 1 - ca;
        Mat3 r = {{{t * k.x * k.x + ca, t * k.x * k.y - sa * k.z, t * k.x * k.z + sa * k.y},
                   {t * k.x * k.y + sa * k.z, t * k.y * k.y + ca, t * k.y * k.z - sa * k.x},
                   {t * k.x * k.z - sa * k.y, t * k.y * k.z + sa * k.x, t * k.z * k.z + ca}}};
        rot = r;
    } else if (co < 0) {
        rot = Mat3::rotX(PI);
    }
    transform(c, rot, base);
    o.append(c);
}

}  // namespace

GrubnikLayout grubnikLayout() {
    GrubnikLayout g;
    g.pivot = Vec3(0.4f, 0.4f, 0.0f);
    g.hinge = Vec3(0.0f, -0.35f, 0.0f);
    g.radius = 3.0f;
    g.mouthAxis = 0.12f;
    g.mouthHalf = 0.75f;
    return g;
}

void makeGrubnik(ContentSet& set) {
    GrubnikLayout g = grubnikLayout();
    const float up = g.mouthAxis + g.mouthHalf, low = g.mouthAxis - g.mouthHalf;
    set.addTexture(ASSET_GRUBNIK_SKIN, makeSkin(), TextureAsset::BMP24);

    ModelDef m;
    m.name = "grubnik";
    int skin = m.addMaterial(material("skin", ASSET_GRUBNIK_SKIN, Color4(1, 1, 1, 1), 0.6f, 0.35f, 20));
    int mouth = m.addMaterial(material("mouth", "", Color4(0.55f, 0.06f, 0.16f, 1), 0.6f, 0.5f, 30));
    int tooth = m.addMaterial(material("teeth", "", Color4(0.95f, 0.92f, 0.78f, 1), 0.6f, 0.6f, 40));
    int eye = m.addMaterial(material("eyes", "", Color4(1.0f, 0.88f, 0.25f, 1), 0.6f, 0.8f, 60));
    int dark = m.addMaterial(material("pupils", "", Color4(0.06f, 0.03f, 0.08f, 1), 0.6f, 0.7f, 60));
    int horn = m.addMaterial(material("spikes", "", Color4(0.85f, 0.80f, 0.55f, 1), 0.6f, 0.4f, 25));

    // 0: the head-body, from the upper lip over the back to the lower lip.
    ObjectDef body;
    body.name = "head";
    body.material = skin;
    // Texture coordinates follow the arc lengths, so the skin does not
    // pinch at the side poles.
    addSurface(
        body, 28, 14,
        [&](float u, float v) { return bodyPoint(up + u * (2 * PI - 2 * g.mouthHalf), -PI / 2 + v * PI); },
        [&](float u, float v) {
            float psi = -PI / 2 + v * PI;
            return Vec2((u - 0.5f) * (2 * PI - 2 * g.mouthHalf) * g.radius * std::cos(psi) * 0.22f,
                        psi * g.radius * 0.22f);
        });
    weld(body);

    // 1: the mouth: both jaw planes from the hinge axis to the lips, and the
    // tongue on the lower jaw.
    ObjectDef inside;
    inside.name = "mouth";
    inside.material = mouth;
    auto jaw = [&](float phi, bool upper) {
        ObjectDef d;
        addSurface(
            d, 12, 4,
            [&](float u, float v) {
                float psi = -PI / 2 + u * PI;
                Vec3 rim = bodyPoint(phi, psi) - g.hinge;
                Vec3 p(rim.x * v, rim.y * v, rim.z);
                return g.hinge + p;
            },
            [&](float u, float v) { return Vec2(u, v); });
        weld(d);
        if (upper) flipFaces(d);
        inside.append(d);
    };
    jaw(up, true);
    jaw(low, false);
    weld(inside);
    {
        Vec3 along(std::cos(low), std::sin(low), 0), normal(-std::sin(low), std::cos(low), 0);
        Vec3 c = g.hinge + along * 1.5f + normal * 0.05f;
        addEllipsoid(inside, c, Vec3(1.25f, 0.28f, 0.85f), 3, 1.0f, Mat3::rotZ(low));
    }

    // 2: teeth along both lips, staggered so they mesh when the jaws close.
    ObjectDef teeth;
    teeth.name = "teeth";
    teeth.material = tooth;
    for (int k = 0; k < 13; k++) {
        bool upper = k % 2 == 0;
        float psi = -1.05f + 2.1f * k / 12.0f;
        float phi = upper ? up : low;
        Vec3 rim = bodyPoint(phi, psi);
        Vec3 base = g.hinge + (rim - g.hinge) * 0.93f;
        base.z = g.hinge.z + (rim.z - g.hinge.z) * 0.96f;
        Vec3 into = upper ? Vec3(std::sin(phi), -std::cos(phi), 0) : Vec3(-std::sin(phi), std::cos(phi), 0);
        float len = 0.6f - 0.18f * std::fabs(psi);
        addCone(teeth, base - into * 0.08f, into, 0.17f, len, 5);
    }

    // 3 and 4: eyes under angry brows.
    ObjectDef eyes, pupils;
    eyes.name = "eyes";
    eyes.material = eye;
    pupils.name = "pupils";
    pupils.material = dark;
    for (int side = -1; side <= 1; side += 2) {
        Vec3 surf = bodyPoint(1.32f, 0.42f * side);
        Vec3 out = normalize(surf - g.hinge);
        Vec3 center = surf + out * 0.12f;
        addEllipsoid(eyes, center, Vec3(0.58f, 0.58f, 0.58f), 3);
        Vec3 look = normalize(Vec3(1.0f, 0.1f, 0.25f * side));
        addEllipsoid(pupils, center + look * 0.4f, Vec3(0.14f, 0.34f, 0.26f), 2, 1.0f,
                     Mat3::rotY(-std::atan2(look.z, look.x)));
        std::vector<Vec3> brow;
        std::vector<float> rad;
        for (int k = 0; k <= 6; k++) {
            float t = k / 6.0f;
            Vec3 p = center + Vec3(-0.25f + 0.6f * t, 0.62f - 0.32f * t, side * (0.55f - 0.75f * t));
            brow.push_back(p);
            rad.push_back(0.16f - 0.06f * t);
        }
        addTube(pupils, brow, rad, 5, true, true);
    }

    // 5: feet.
    ObjectDef feet;
    feet.name = "feet";
    feet.material = skin;
    for (int side = -1; side <= 1; side += 2) {
        addRoundedBox(feet, Vec3(-0.45f, -3.22f, 1.35f * side), Vec3(0.85f, 0.38f, 0.6f), 0.3f, 1.6f, 0.3f);
    }

    // 6: spikes down the back.
    ObjectDef spikes;
    spikes.name = "spikes";
    spikes.material = horn;
    for (int k = 0; k < 6; k++) {
        float phi = 1.75f + 0.36f * k;
        Vec3 p = bodyPoint(phi, 0);
        Vec3 out = normalize(p - g.hinge);
        float len = 0.9f - 0.09f * k;
        addCone(spikes, p - out * 0.15f, out + Vec3(-0.35f, 0, 0), 0.28f, len, 5);
    }

    ObjectDef* parts[] = {&body, &inside, &teeth, &eyes, &pupils, &feet, &spikes};
    for (ObjectDef* o : parts) {
        o->setPivot(g.pivot);
        m.objects.push_back(*o);
    }
    set.models.push_back(ModelAsset{ASSET_GRUBNIK, m});

    // Skeleton, in the objects' coordinates (relative to the pivot).
    TrackList bones(2);
    const int STEPS = 32;
    for (int k = 0; k <= STEPS; k++) {  // bone 0: upper lip tip -> hinge
        float s = 1.1f * (1.0f - (float)k / STEPS);
        bones[0].push_back(g.hinge + Vec3(std::cos(up), std::sin(up), 0) * (g.radius * s) - g.pivot);
    }
    for (int k = 0; k <= STEPS; k++) {  // bone 1: hinge -> lower lip tip
        float s = 1.1f * (float)k / STEPS;
        bones[1].push_back(g.hinge + Vec3(std::cos(low), std::sin(low), 0) * (g.radius * s) - g.pivot);
    }
    set.tracks.push_back(TrackAsset{ASSET_GRUBNIK_BONES, bones});
}
