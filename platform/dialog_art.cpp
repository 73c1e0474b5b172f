// The setup dialog's art, painted in code: a planet rising over a dark
// horizon under a starry violet sky, and a small ringed planet as the icon.
#include "platform/dialog_art.h"

#include <cmath>
#include <cstring>

namespace {

// Palette layout of the picture: 0..127 sky ramp (black-blue to violet),
// 128..223 planet ramp (deep sea to pale cyan), 224..239 ground, 240..255
// star whites.
void pictureColor(int index, uint8_t* rgb) {
    float r, g, b;
    if (index < 128) {
        // Here t runs from 0 to 1 across the ramp, and squaring it holds red back until the upper
        // end: index 127 gives (130, 38, 180).
        float t = index / 127.0f;
        r = 10 + 120 * t * t;
        g = 8 + 30 * t;
        b = 30 + 150 * t;
    } else if (index < 224) {
        float t = (index - 128) / 95.0f;
        r = 10 + 170 * t * t;
        g = 40 + 200 * t;
        b = 70 + 185 * t;
    } else if (index < 240) {
        float t = (index - 224) / 15.0f;
        r = 6 + 30 * t;
        g = 4 + 18 * t;
        b = 14 + 40 * t;
    } else {
        float t = (index - 240) / 15.0f;
        r = g = 150 + 105 * t;
        b = 170 + 85 * t;
    }
    rgb[0] = (uint8_t)(r > 255 ? 255 : r);
    rgb[1] = (uint8_t)(g > 255 ? 255 : g);
    rgb[2] = (uint8_t)(b > 255 ? 255 : b);
}

// Linear congruential step modulo 2^32. The low 8 bits are dropped because they repeat with short
// periods.
uint32_t nextRandom(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

}  // namespace

// Layers are painted back to front as palette indices, each overwriting the last. Stars come at
// the end because they test what the finished pixel holds.
void makeDialogArt(DialogArt* art) {
    for (int i = 0; i < 256; i++) pictureColor(i, art->picturePalette[i]);
    const int W = DIALOG_PICTURE_WIDTH, H = DIALOG_PICTURE_HEIGHT;
    const float cx = 75.0f, cy = 92.0f, radius = 46.0f;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float sky = 1.0f - (float)y / H;
            // Brightens downwards, from index 19 in the top row towards 127 at the bottom.
            int index = (int)(127.0f * (0.15f + 0.85f * (1.0f - sky)));
            float dx = x - cx, dy = y - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d < radius) {
                // Lit from the upper left; bands suggest continents and cloud.
                float nz = std::sqrt(1.0f - (d / radius) * (d / radius));
                // With nz as the sphere's height towards the viewer, the disc's centre gets 0.15 +
                // 0.85 * 0.6 = 0.66; sides facing away keep 0.15.
                float light = 0.15f + 0.85f * std::fmax(0.0f, (-dx * 0.5f - dy * 0.6f) / radius + nz * 0.6f);
                float band = 0.5f + 0.5f * std::sin(dy * 0.21f + std::sin(dx * 0.13f) * 2.0f);
                float v = light * (0.75f + 0.25f * band);
                index = 128 + (int)(95.0f * (v > 1 ? 1 : v));
            } else if (d < radius + 5.0f) {
                float glow = 1.0f - (d - radius) / 5.0f;
                index += (int)(50.0f * glow);
                // Without this cap the glow would spill into the planet ramp, which starts at 128.
                if (index > 127) index = 127;
            }
            float horizon = 168.0f + 8.0f * std::sin(x * 0.045f) + 4.0f * std::sin(x * 0.13f + 1.0f);
            // Ground is brightest at the crest and fades over 30 rows: 15 rows below it the index
            // is 224 + 7 = 231.
            if (y > horizon) index = 224 + (int)(15.0f * std::fmax(0.0f, 1.0f - (y - horizon) / 30.0f));
            art->picture[y * W + x] = (uint8_t)index;
        }
    uint32_t seed = 2000;
    for (int i = 0; i < 140; i++) {
        int x = (int)(nextRandom(seed) % W), y = (int)(nextRandom(seed) % 160);
        uint8_t* p = &art->picture[y * W + x];
        float dx = x - cx, dy = y - cy;
        // Accepts only sky pixels beyond the 5-pixel glow. Rejected positions are not retried, so
        // fewer than 140 stars may appear. The brightness draw happens only on acceptance, so
        // changing this test also moves later stars.
        if (*p < 128 && dx * dx + dy * dy > (radius + 6) * (radius + 6))
            *p = (uint8_t)(240 + nextRandom(seed) % 16);
    }

    // Icon: a ringed planet on black, 16 colours.
    static const uint8_t iconColors[16][3] = {
        {0, 0, 0},       {20, 24, 60},    {30, 50, 110},  {40, 80, 150},  {60, 120, 190}, {90, 160, 220},
        {140, 200, 240}, {210, 240, 255}, {60, 20, 80},   {110, 50, 140}, {160, 90, 190}, {210, 150, 230},
        {255, 255, 255}, {40, 90, 60},    {70, 150, 90},  {120, 200, 130},
    };
    std::memcpy(art->iconPalette, iconColors, sizeof iconColors);
    const int S = DIALOG_ICON_SIZE;
    for (int y = 0; y < S; y++)
        for (int x = 0; x < S; x++) {
            // 15.5 is the midpoint of pixels 0 to 31.
            float dx = x - 15.5f, dy = y - 15.5f;
            float d = std::sqrt(dx * dx + dy * dy);
            uint8_t c = 0;
            if (d < 10.5f) {
                float light = 0.2f + 0.8f * std::fmax(0.0f, (-dx - dy) / 15.0f + 0.5f);
                c = (uint8_t)(1 + (int)(light * 6.0f));
                if (std::sin(dx * 0.7f) + std::cos(dy * 0.6f) > 1.2f) c = (uint8_t)(13 + (int)(light * 2.0f));
            }
            // The ring: an ellipse tilted across the planet, hidden behind it above.
            float rx = dx * 0.94f + dy * 0.34f, ry = -dx * 0.34f + dy * 0.94f;
            // Coordinates are rotated by about 20 degrees; e reaches 1 on an ellipse with
            // half-axes 15 and 4.5.
            float e = (rx * rx) / (15.0f * 15.0f) + (ry * ry) / (4.5f * 4.5f);
            // Inside the disc only the lower half of the ring is drawn, which puts it in front
            // there. The band uses colours 9 to 11, for example e = 0.85 gives 10.
            if (e > 0.72f && e < 1.0f && (d >= 10.5f || ry > 0)) c = (uint8_t)(9 + (int)((1.0f - e) * 10.0f));
            art->icon[y * S + x] = c;
        }
}
