// The setup dialog's picture and icon, rendered from the production's own
// models with the software renderer and reduced to an indexed palette:
//  - picture: 150 x 200, 256 colours: the grubnik looming over the hero on
//    a starry night;
//  - icon: 32 x 32, 16 colours: the grubnik's face; the same art at other
//    sizes is the desktop icon.
// Palettes come from the most used colours (5 bits per channel for the
// picture, 4 for the icon), ties broken by colour value, so the result is
// the same on every run.
#include "dialog_art_gen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "raster.h"
#include "scenes/assets.h"

namespace {

// Gives one entry per material, in material order. An entry is null when the material names no
// texture or the set has no such image. The pointers refer into the set, which must outlive them
// unchanged.
std::vector<const Image*> imagesFor(const ContentSet& set, const ModelDef& m) {
    std::vector<const Image*> r;
    for (const MaterialDef& mat : m.materials) r.push_back(mat.texture.empty() ? nullptr : set.findImage(mat.texture));
    return r;
}

// Builds the palette from the fullest colour buckets, then maps each pixel to its nearest palette
// entry. The palette ends up with exactly `colours` entries, at most 256 since an index is one
// byte.
void quantize(const std::vector<RGBA>& pixels, int colours, int bits, std::vector<uint8_t>& indices,
              std::vector<std::array<uint8_t, 3>>& palette) {
    int shift = 8 - bits;
    auto byteOf = [](float v) { return (int)(clampf(v, 0, 1) * 255 + 0.5f); };
    std::map<int, std::array<long, 4>> buckets;  // key -> sum r, g, b, count
    for (const RGBA& c : pixels) {
        int r = byteOf(c.r), g = byteOf(c.g), b = byteOf(c.b);
        // Keeps the top `bits` bits of each channel and packs them into one number. With 5 bits,
        // (255, 128, 0) becomes 31, 16, 0 and the key 31 * 1024 + 16 * 32 = 32256.
        int key = ((r >> shift) << (2 * bits)) | ((g >> shift) << bits) | (b >> shift);
        auto& s = buckets[key];
        s[0] += r; s[1] += g; s[2] += b; s[3]++;
    }
    std::vector<std::pair<long, int>> order;
    // Counts are negated so that an ascending sort puts the most used bucket first and settles
    // ties by the smaller key.
    for (auto& kv : buckets) order.push_back(std::make_pair(-kv.second[3], kv.first));
    std::sort(order.begin(), order.end());
    palette.clear();
    for (size_t i = 0; i < order.size() && (int)palette.size() < colours; i++) {
        auto& s = buckets[order[i].second];
        // The entry is the average of the bucket's real colours, not the bucket's corner, so it
        // stays close to what was drawn.
        palette.push_back({(uint8_t)(s[0] / s[3]), (uint8_t)(s[1] / s[3]), (uint8_t)(s[2] / s[3])});
    }
    while ((int)palette.size() < colours) palette.push_back({0, 0, 0});
    indices.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++) {
        int r = byteOf(pixels[i].r), g = byteOf(pixels[i].g), b = byteOf(pixels[i].b);
        int best = 0;
        long bestD = 1L << 40;
        for (int k = 0; k < colours; k++) {
            long dr = r - palette[k][0], dg = g - palette[k][1], db = b - palette[k][2];
            // Squared distance with green weighted most and blue least. Only a strictly smaller
            // distance replaces the best, so on a tie the earlier, more used entry wins.
            long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (d < bestD) { bestD = d; best = k; }
        }
        indices[i] = (uint8_t)best;
    }
}

}  // namespace

void makeDialogBitmaps(const ContentSet& set, Bytes& picture, Bytes& icon) {
    const ModelDef* hero = set.findModel(ASSET_HERO);
    const ModelDef* grub = set.findModel(ASSET_GRUBNIK);
    {
        RasterView v;
        v.eye = Vec3(7.5f, 2.2f, 3.0f);
        v.target = Vec3(-1.0f, 2.6f, 0.0f);
        v.fov = 50;
        v.nearPlane = 0.3f;
        v.farPlane = 100;
        v.globalAmbient = Color4(0.12f, 0.12f, 0.15f, 1);
        RasterLight key; key.position = Vec3(8, 9, 6); key.specular = Color4(0.4f, 0.4f, 0.4f, 1);
        RasterLight rim; rim.position = Vec3(-8, 6, -5); rim.diffuse = Color4(0.9f, 0.4f, 1.3f, 1);
        v.lights = {key, rim};
        Rasterizer r(150, 200, v);
        // Night sky with stars behind.
        Rng rng(0xd1a1);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 150; x++) {
                // Runs from 0 in the top row to 1 in the bottom row. The sky goes into the colour
                // buffer before the models are drawn, so they land on top of it.
                float t = y / 199.0f;
                r.color[(size_t)y * 150 + x] = mixc(RGBA(0.02f, 0.02f, 0.1f), RGBA(0.2f, 0.08f, 0.3f), t);
            }
        for (int k = 0; k < 60; k++) {
            // Stars stay in the upper 120 of the 200 rows. x, y and brightness come from one
            // random sequence, so an added or reordered draw changes the stars that follow.
            int x = rng.below(150), y = rng.below(120);
            float b = rng.range(0.4f, 1.0f);
            r.color[(size_t)y * 150 + x] = RGBA(b, b, b * 0.95f + 0.05f);
        }
        Transform gt;
        gt.position = Vec3(-3.5f, 3.4f, -1.5f);
        gt.rotation = Vec3(0, -25, 0);
        // A model absent from the set is skipped, and the picture is still produced without it.
        if (grub) r.drawModel(*grub, imagesFor(set, *grub), gt);
        Transform ht;
        ht.position = Vec3(1.6f, 0.0f, 0.9f);
        ht.rotation = Vec3(0, 150, 0);
        std::vector<Vec3> pose(13, Vec3(0, 0, 0));
        // Only the z component of six entries is set; the other entries of the pose stay zero.
        pose[1].z = 25; pose[2].z = -25; pose[8].z = 12; pose[11].z = 12; pose[7].z = -12; pose[10].z = -12;
        if (hero) r.drawModel(*hero, imagesFor(set, *hero), ht, 0, 0, true, false, &pose);
        std::vector<uint8_t> idx;
        std::vector<std::array<uint8_t, 3>> pal;
        quantize(r.color, 256, 5, idx, pal);
        uint8_t palette[256][3];
        // quantize pads its palette to 256 entries, so this copy cannot run past the end. The
        // writer takes a plain array, hence the copy.
        for (int i = 0; i < 256; i++) for (int c = 0; c < 3; c++) palette[i][c] = pal[i][c];
        picture = writeBmp8(150, 200, idx.data(), palette, 256);
    }
    uint8_t palette[16][3];
    std::vector<uint8_t> idx;
    renderIconArt(set, 32, idx, palette);
    icon = writeBmp4(32, 32, idx.data(), palette);
}

// `size` sets only the resolution; camera, light and background colour stay the same, so each size
// shows the same view. indices receives size * size values, top row first, as the indexed writers
// expect. Without the model only the background is left.
void renderIconArt(const ContentSet& set, int size, std::vector<uint8_t>& indices, uint8_t palette[16][3]) {
    const ModelDef* grub = set.findModel(ASSET_GRUBNIK);
    RasterView v;
    v.eye = Vec3(9.0f, 1.0f, 2.0f);
    v.target = Vec3(0.3f, 0.4f, 0);
    v.fov = 42;
    v.nearPlane = 0.3f;
    v.farPlane = 100;
    v.clear = RGBA(0.1f, 0.05f, 0.2f);
    RasterLight key; key.position = Vec3(9, 8, 6);
    v.lights = {key};
    Rasterizer r(size, size, v);
    if (grub) r.drawModel(*grub, imagesFor(set, *grub), Transform());
    std::vector<std::array<uint8_t, 3>> pal;
    quantize(r.color, 16, 4, indices, pal);
    for (int i = 0; i < 16; i++) for (int c = 0; c < 3; c++) palette[i][c] = pal[i][c];
}
