// The telephone booth of scenes 2 and 3: ASSET_TELEPHONE.
//
// Textures: ASSET_BOOTH (an atlas: glass panes, enamel, metal) and
// ASSET_BOOTH_SIGN. A red enamelled booth, 4.5 tall, its origin at its centre (so it stands on
// the ground at y = origin - 2.25), 2.6 wide; corner posts, paned glass
// walls, a glowing "TELEPHONE" band under the roof and a lamp on top, a
// telephone on the back wall inside. Objects:
//   0 the booth body (lit),
//   1 the sign band and the lamp (drawn unlit in scene 3; emissive when lit),
//   2 the door on the +z side: its position is the hinge (x = -1, z = 1.1),
//     its vertices relative to it; turning it by -90 degrees about y swings
//     it open outwards to +z.
// Walls are boxes with inner faces, so the inside shows through the open
// door; faces that touch always face away from each other (no z-fighting).
#include <algorithm>
#include <cmath>

#include "content.h"
#include "mesh.h"
#include "scenes/assets.h"

namespace {

Image makeGlass();

// The booth's atlas: the left half is a glass wall of 3 x 6 panes in a red
// frame (stretched over each wall and over the door's glass), the right half
// holds swatches: red enamel (u 0.5-0.75, in three bands of tone for faces
// turned three ways) and dark metal (u 0.75-1).
const Vec2 METAL_UV(0.88f, 0.5f);

// Red enamel over the booth, projected on each face (u across it, v up
// it, row 0 at the bottom): a deep red that lighting
// can still brighten, worn paler at the edges of the swatch, rain streaks
// running down, grime rising from the foot and a few chips showing metal.
RGBA enamel(const Noise& n, float u, float v) {
    float grain = n.fbm2(u * 24, v * 48, 4);
    float streak = n.fbm2(u * 40, v * 2.5f, 3);
    float grime = 1.0f - smoothstepf(0.0f, 0.22f, v);
    float chip = n.fbm2(u * 30 + 9.0f, v * 60 + 3.0f, 3);
    RGBA paint = RGBA(0.56f, 0.06f, 0.05f) * (0.92f + 0.12f * grain + 0.1f * streak);
    paint = mixc(paint, RGBA(0.66f, 0.14f, 0.10f), smoothstepf(0.2f, 0.5f, streak) * 0.35f);
    paint = mixc(paint, RGBA(0.20f, 0.08f, 0.06f), grime * 0.55f);
    if (chip > 0.42f) paint = mixc(paint, RGBA(0.30f, 0.28f, 0.28f), smoothstepf(0.42f, 0.5f, chip));
    return paint;
}

Image makeBooth() {
    Noise n(0xb007);
    Image atlas(256, 256);
    Image glass = makeGlass();
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            if (x < 128) atlas.at(x, y) = glass.at(x, y);
            else if (x < 192) {
                // Three bands of enamel: the sides darker, the tops paler.
                int band = std::min((x - 128) * 3 / 64, 2);
                float tone = band == 0 ? 0.78f : band == 1 ? 1.0f : 1.2f;
                atlas.at(x, y) = enamel(n, (x - 128 + 0.5f) / 64.0f * 3.0f - band, (y + 0.5f) / 256.0f) * tone;
            }
            else atlas.at(x, y) = RGBA(0.22f, 0.22f, 0.25f);
            atlas.at(x, y).a = 1;
        }
    return atlas;
}

Image makeGlass() {
    const int W = 128, H = 256;
    Noise n(0x91a55);
    Image img(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float u = (x + 0.5f) / W, v = (y + 0.5f) / H;
            // 3 x 6 panes with red bars between them and a frame around.
            float pu = u * 3, pv = v * 6;
            float fu = pu - std::floor(pu), fv = pv - std::floor(pv);
            float bar = std::min(std::min(fu, 1 - fu) * W / 3.0f, std::min(fv, 1 - fv) * H / 6.0f);
            float edge = std::min(std::min(u, 1 - u) * W, std::min(v, 1 - v) * H);
            float streak = 0.5f + 0.5f * std::sin((u * 1.2f - v * 0.8f) * 9.0f);
            float frost = 0.05f * n.fbm2(u * 12, v * 24, 3);
            RGBA glass(0.55f + 0.15f * streak * (1 - v) + frost, 0.68f + 0.12f * streak * (1 - v) + frost,
                       0.78f + 0.1f * streak + frost);
            glass = mixc(glass, RGBA(0.85f, 0.92f, 1.0f), smoothstepf(0.6f, 1.0f, streak) * 0.35f * (1 - v));
            RGBA paint(0.58f, 0.07f, 0.06f);  // the enamel facing front
            RGBA c = glass;
            if (bar < 2.5f || edge < 6.0f) c = paint;
            else if (bar < 3.5f || edge < 7.0f) c = mixc(paint, glass, 0.5f) * 0.8f;
            c.a = 1;
            img.at(x, y) = c;
        }
    return img;
}

bool makeSign(Image& img, const std::string& fontDir) {
    const int W = 256, H = 64;
    img = Image(W, H, RGBA(0.05f, 0.06f, 0.2f));
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float v = (y + 0.5f) / H;
            float edge = std::min(std::min(x, W - 1 - x), std::min(y, H - 1 - y));
            RGBA c = mixc(RGBA(0.12f, 0.16f, 0.42f), RGBA(0.04f, 0.05f, 0.18f), std::fabs(v - 0.5f) * 2);
            if (edge < 3) c = RGBA(0.95f, 0.85f, 0.55f);
            img.at(x, y) = c;
        }
    // Soft glow behind the letters, then the letters.
    Image glow(W, H, RGBA(0, 0, 0, 0));
    if (!drawText(glow, fontDir + "/DejaVuSans-Bold.ttf", "TELEPHONE", 38, W * 0.5f, 47, RGBA(1, 1, 1, 1)))
        return false;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float sum = 0;
            for (int dy = -3; dy <= 3; dy++)
                for (int dx = -3; dx <= 3; dx++) {
                    int xx = x + dx, yy = y + dy;
                    if (xx >= 0 && yy >= 0 && xx < W && yy < H) sum += glow.at(xx, yy).a;
                }
            img.blend(x, y, RGBA(1.0f, 0.85f, 0.4f, 1), clampf(sum / 49.0f * 1.5f, 0, 0.7f));
        }
    return drawText(img, fontDir + "/DejaVuSans-Bold.ttf", "TELEPHONE", 38, W * 0.5f, 47, RGBA(1, 1, 0.92f, 1));
}

void box(ObjectDef& o, Vec3 lo, Vec3 hi, float density = 2.0f, float uv = 0.5f) {
    addRoundedBox(o, (lo + hi) * 0.5f, (hi - lo) * 0.5f, 0, density, uv);
}

}  // namespace

bool makeTelephone(ContentSet& set, const std::string& fontDir) {
    Image sign;
    if (!makeSign(sign, fontDir)) return false;
    set.addTexture(ASSET_BOOTH, makeBooth(), TextureAsset::BMP24);
    set.addTexture(ASSET_BOOTH_SIGN, sign, TextureAsset::BMP24);

    ModelDef m;
    m.name = "telephone";
    MaterialDef boothMat = material("booth", ASSET_BOOTH, Color4(1, 1, 1, 1), 0.7f, 0.6f, 48);
    int boothIdx = m.addMaterial(boothMat);
    MaterialDef signMat = boothMat;
    signMat.name = "sign";
    signMat.texture = ASSET_BOOTH_SIGN;
    signMat.specular = Color4(0.3f, 0.3f, 0.3f, 1);
    signMat.emission = Color4(0.75f, 0.75f, 0.75f, 1);
    int signIdx = m.addMaterial(signMat);

    // Parts are built with their own texture coordinates, then pinned to the
    // atlas: enamel and metal parts to a swatch, glass to the left half.
    auto pinned = [](ObjectDef part, Vec2 uv) {
        for (Vec2& t : part.texCoords) t = uv;
        return part;
    };
    // Enamel takes the swatch projected on each face along its own axis:
    // the swatch holds three bands, for faces turned to the sides (x), to
    // the front and back (z) and up or down (y), each its own tone, so the
    // booth's faces differ even where the light falls on them alike (the
    // lamp of the tunnel rides with the eye). One texture coordinate per
    // vertex: the faces of boxes keep their own vertices.
    auto enamelled = [](ObjectDef part) {
        part.texCoords.assign(part.vertices.size(), Vec2(0, 0));
        for (auto& f : part.faces) {
            Vec3 a = part.vertices[f.v[0]], b = part.vertices[f.v[1]], c = part.vertices[f.v[2]];
            Vec3 e1 = b - a, e2 = c - a;
            Vec3 nrm(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            float ax = std::fabs(nrm.x), ay = std::fabs(nrm.y), az = std::fabs(nrm.z);
            int band = ax >= ay && ax >= az ? 0 : (az >= ay ? 1 : 2);
            for (int k = 0; k < 3; k++) {
                const Vec3& p = part.vertices[f.v[k]];
                float across = band == 0 ? p.z : p.x;
                float up = band == 2 ? p.z : p.y;
                float u = clampf((across + 1.35f) / 2.7f, 0, 1);
                float v = clampf((up + (band == 2 ? 1.35f : 2.25f)) / (band == 2 ? 2.7f : 4.7f), 0, 1);
                part.texCoords[f.v[k]] = Vec2(0.5f + (band + 0.1f + 0.8f * u) / 12.0f, 0.01f + 0.98f * v);
            }
            for (int k = 0; k < 3; k++) f.t[k] = f.v[k];
        }
        return part;
    };
    auto glassPart = [](ObjectDef part) {
        for (Vec2& t : part.texCoords) t = Vec2(t.x * 0.5f, t.y);
        return part;
    };

    ObjectDef enamel, glassWalls, fittings;
    // Plinth and floor.
    box(enamel, Vec3(-1.3f, -2.25f, -1.3f), Vec3(1.3f, -2.05f, 1.3f), 1.5f);
    // Corner posts, through the sign band into the roof.
    for (int sx = -1; sx <= 1; sx += 2)
        for (int sz = -1; sz <= 1; sz += 2)
            box(enamel, Vec3(sx * 1.1f - 0.1f, -2.05f, sz * 1.1f - 0.1f),
                Vec3(sx * 1.1f + 0.1f, 2.0f, sz * 1.1f + 0.1f), 1.5f);
    // Ceiling inside, roof and its cap.
    box(enamel, Vec3(-1.0f, 1.5f, -1.0f), Vec3(1.0f, 1.55f, 1.0f), 1.5f);
    addRoundedBox(enamel, Vec3(0, 2.07f, 0), Vec3(1.28f, 0.1f, 1.28f), 0.06f, 1.5f);
    addRoundedBox(enamel, Vec3(0, 2.2f, 0), Vec3(0.9f, 0.06f, 0.9f), 0.05f, 1.5f);
    // Glass walls: back, left and right.
    box(glassWalls, Vec3(-1.0f, -2.05f, -1.13f), Vec3(1.0f, 1.5f, -1.07f), 1.5f, 0);
    box(glassWalls, Vec3(-1.13f, -2.05f, -1.0f), Vec3(-1.07f, 1.5f, 1.0f), 1.5f, 0);
    box(glassWalls, Vec3(1.07f, -2.05f, -1.0f), Vec3(1.13f, 1.5f, 1.0f), 1.5f, 0);
    // The telephone on the back wall: box, handset, cord.
    box(fittings, Vec3(-0.3f, -0.25f, -1.07f), Vec3(0.3f, 0.6f, -0.87f), 3.0f);
    addRoundedBox(fittings, Vec3(-0.38f, 0.2f, -0.82f), Vec3(0.07f, 0.32f, 0.08f), 0.06f, 4.0f);
    {
        std::vector<Vec3> cord;
        std::vector<float> rad;
        for (int k = 0; k <= 8; k++) {
            float t = k / 8.0f;
            cord.push_back(Vec3(-0.38f + 0.1f * std::sin(t * 9), -0.12f - 0.5f * std::sin(t * 3.1f), -0.8f - 0.08f * t));
            rad.push_back(0.025f);
        }
        addTube(fittings, cord, rad, 4, false, false);
    }
    ObjectDef booth;
    booth.name = "booth";
    booth.material = boothIdx;
    booth.append(enamelled(enamel));
    booth.append(glassPart(glassWalls));
    booth.append(pinned(fittings, METAL_UV));

    // Object 1: the sign band, and the lamp on the roof pinned to the sign's
    // pale border.
    ObjectDef glowing;
    glowing.name = "sign";
    glowing.material = signIdx;
    box(glowing, Vec3(-1.0f, 1.55f, 1.04f), Vec3(1.0f, 1.95f, 1.16f), 1.5f, 0);
    box(glowing, Vec3(-1.0f, 1.55f, -1.16f), Vec3(1.0f, 1.95f, -1.04f), 1.5f, 0);
    box(glowing, Vec3(-1.16f, 1.55f, -1.0f), Vec3(-1.04f, 1.95f, 1.0f), 1.5f, 0);
    box(glowing, Vec3(1.04f, 1.55f, -1.0f), Vec3(1.16f, 1.95f, 1.0f), 1.5f, 0);
    {
        ObjectDef l;
        addEllipsoid(l, Vec3(0, 2.38f, 0), Vec3(0.2f, 0.2f, 0.2f), 3);
        glowing.append(pinned(l, Vec2(0.004f, 0.5f)));
    }

    // Object 2: the door, built in place and then moved to its hinge.
    ObjectDef doorFrame, doorGlass, handle;
    const float x0 = -0.99f, x1 = 0.99f, y0 = -2.04f, y1 = 1.49f, zc = 1.1f;
    box(doorFrame, Vec3(x0, y0, zc - 0.04f), Vec3(x0 + 0.16f, y1, zc + 0.04f), 1.5f);
    box(doorFrame, Vec3(x1 - 0.16f, y0, zc - 0.04f), Vec3(x1, y1, zc + 0.04f), 1.5f);
    box(doorFrame, Vec3(x0 + 0.16f, y1 - 0.16f, zc - 0.04f), Vec3(x1 - 0.16f, y1, zc + 0.04f), 1.5f);
    box(doorFrame, Vec3(x0 + 0.16f, y0, zc - 0.04f), Vec3(x1 - 0.16f, y0 + 0.45f, zc + 0.04f), 1.5f);
    box(doorGlass, Vec3(x0 + 0.16f, y0 + 0.45f, zc - 0.02f), Vec3(x1 - 0.16f, y1 - 0.16f, zc + 0.02f), 1.5f, 0);
    addRoundedBox(handle, Vec3(x1 - 0.3f, -0.2f, zc + 0.09f), Vec3(0.04f, 0.3f, 0.03f), 0.02f, 4.0f);
    addRoundedBox(handle, Vec3(x1 - 0.3f, -0.2f, zc - 0.09f), Vec3(0.04f, 0.3f, 0.03f), 0.02f, 4.0f);
    box(handle, Vec3(x1 - 0.33f, -0.05f, zc + 0.04f), Vec3(x1 - 0.27f, 0.01f, zc + 0.06f), 4.0f);
    box(handle, Vec3(x1 - 0.33f, -0.05f, zc - 0.06f), Vec3(x1 - 0.27f, 0.01f, zc - 0.04f), 4.0f);
    ObjectDef door;
    door.name = "door";
    door.material = boothIdx;
    door.append(enamelled(doorFrame));
    door.append(glassPart(doorGlass));
    door.append(pinned(handle, METAL_UV));
    door.setPivot(Vec3(-1.0f, 0.0f, 1.1f));

    m.objects.push_back(booth);
    m.objects.push_back(glowing);
    m.objects.push_back(door);
    set.models.push_back(ModelAsset{ASSET_TELEPHONE, m});
    return true;
}
