// The portraits of scene 4's title cards and dialogue: ASSET_HERO_PORTRAIT
// (the hero) and ASSET_VILLAIN_PORTRAIT (the grubnik), 256 x 256 with alpha.
//
// Each is a close-up of the character's own model, rendered with the
// software renderer (raster.h) under a key light and a coloured rim light,
// over a gradient, inside a rounded frame whose edge fades out in the alpha
// channel. The program draws them 9 x 12 overlay units, which is close to
// square on a 4:3 or 5:4 screen, so they are square images (and powers of
// two, like every texture).
#include <cmath>

#include "content.h"
#include "raster.h"
#include "scenes/assets.h"

namespace {

std::vector<const Image*> imagesFor(const ContentSet& set, const ModelDef& m) {
    std::vector<const Image*> r;
    for (const MaterialDef& mat : m.materials) r.push_back(mat.texture.empty() ? nullptr : set.findImage(mat.texture));
    return r;
}

Image framed(const Rasterizer& r, RGBA top, RGBA bottom, RGBA rim) {
    const int N = r.width;
    Image img(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float u = (x + 0.5f) / N * 2 - 1, v = (y + 0.5f) / N * 2 - 1;
            // Rounded square: distance outside an inner square of 0.78.
            float qx = std::max(std::fabs(u) - 0.78f, 0.0f), qy = std::max(std::fabs(v) - 0.78f, 0.0f);
            float d = std::sqrt(qx * qx + qy * qy) - 0.18f;  // < 0 inside
            size_t i = (size_t)y * N + x;
            RGBA bg = mixc(top, bottom, (v + 1) * 0.5f);
            bg = bg * (1.0f - 0.35f * (u * u + v * v) * 0.5f);
            RGBA c = r.depth[i] < 1e29f ? r.color[i] : bg;
            float border = std::exp(-(d + 0.03f) * (d + 0.03f) * 900.0f);
            c = mixc(c, rim, clampf(border, 0, 1));
            c.a = 1.0f - smoothstepf(-0.02f, 0.02f, d);
            img.at(x, y) = c;
        }
    return img;
}

}  // namespace

bool makePortraits(ContentSet& set, const std::string& fontDir) {
    (void)fontDir;
    {
        RasterView v;
        v.eye = Vec3(2.6f, 2.25f, 1.0f);
        v.target = Vec3(0, 2.05f, 0);
        v.fov = 38;
        v.nearPlane = 0.2f;
        v.farPlane = 100;
        v.globalAmbient = Color4(0.15f, 0.15f, 0.15f, 1);
        RasterLight key; key.position = Vec3(4, 5, 4); key.specular = Color4(0.5f, 0.5f, 0.5f, 1);
        RasterLight rim; rim.position = Vec3(-3, 4, -4); rim.diffuse = Color4(0.4f, 0.7f, 1.4f, 1);
        v.lights = {key, rim};
        Rasterizer r(256, 256, v);
        const ModelDef* hero = set.findModel(ASSET_HERO);
        if (hero) r.drawModel(*hero, imagesFor(set, *hero), Transform());
        set.addTexture(ASSET_HERO_PORTRAIT,
                       framed(r, RGBA(0.12f, 0.22f, 0.45f), RGBA(0.02f, 0.05f, 0.14f), RGBA(0.4f, 1.0f, 0.7f)),
                       TextureAsset::TGA32);
    }
    {
        RasterView v;
        v.eye = Vec3(9.5f, 1.8f, 3.5f);
        v.target = Vec3(0.6f, 0.3f, 0);
        v.fov = 45;
        v.nearPlane = 0.2f;
        v.farPlane = 100;
        v.globalAmbient = Color4(0.15f, 0.15f, 0.15f, 1);
        RasterLight key; key.position = Vec3(9, 8, 6); key.specular = Color4(0.5f, 0.5f, 0.5f, 1);
        RasterLight rim; rim.position = Vec3(-5, 5, -6); rim.diffuse = Color4(1.4f, 0.5f, 0.3f, 1);
        v.lights = {key, rim};
        Rasterizer r(256, 256, v);
        const ModelDef* grub = set.findModel(ASSET_GRUBNIK);
        if (grub) r.drawModel(*grub, imagesFor(set, *grub), Transform());
        set.addTexture(ASSET_VILLAIN_PORTRAIT,
                       framed(r, RGBA(0.4f, 0.08f, 0.12f), RGBA(0.1f, 0.02f, 0.06f), RGBA(1.0f, 0.6f, 0.2f)),
                       TextureAsset::TGA32);
    }
    return true;
}
