// Particle sprites and the tube texture.
//
// ASSET_PLASMA and ASSET_STAR are drawn additively with the particles'
// vertex colour, so they are light on black: black adds nothing.
// ASSET_TUNNEL is drawn additively in (1, 0.5, 0.5) on the inside of the
// tube of scene 2, wrapped once around and scrolled along: it tiles
// seamlessly both ways.
#include <cmath>

#include "content.h"
#include "scenes/assets.h"

namespace {

// The glow sprite of every particle cloud (the comet and its impact, the
// crater's glow, the arena's lamp fires). Hundreds of them pile up
// additively, so what counts is the sum: a small white-hot core that
// saturates only where the cloud is dense, a dim halo falling smoothly to
// exactly zero well inside the square (so a dense cloud stays round and the
// blacks between clouds stay black), and six faint rays of uneven length.
// The sprites are never turned, so the rays of a whole cloud line up into
// one flare. Towards the rim the light turns warm, white through orange to
// red under the particles' own colour.
Image makePlasma() {
    const int N = 64;
    Noise noise(0x9a51);
    Image img(N, N, RGBA(0, 0, 0, 1));
    const float PI2 = 6.2831853f;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float dx = (x + 0.5f) / N * 2 - 1, dy = (y + 0.5f) / N * 2 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            float a = std::atan2(dy, dx);
            // A little turbulence in the halo, none in the core.
            float swirl = noise.fbm2(std::cos(a) * 1.5f + r * 3.0f, std::sin(a) * 1.5f + r * 3.0f, 3);
            float rr = r * (1.0f - 0.12f * swirl * smoothstepf(0.1f, 0.5f, r));
            float core = std::exp(-rr * rr * 60.0f);
            float inner = 0.42f * std::exp(-rr * rr * 12.0f);
            float halo = 0.16f * std::exp(-rr * rr * 4.5f);
            // Six rays: sharp across, fading along, each its own length.
            float rays = 0;
            for (int k = 0; k < 6; k++) {
                float dir = k * PI2 / 6 + 0.26f;
                float along = dx * std::cos(dir) + dy * std::sin(dir);
                float across = -dx * std::sin(dir) + dy * std::cos(dir);
                if (along <= 0) continue;
                float len = 0.55f + 0.35f * (float)((k * 5 + 2) % 6) / 5.0f;
                float width = 0.018f + 0.03f * along;
                rays += 0.45f * std::exp(-across * across / (width * width)) * std::exp(-along * along / (len * len * 0.35f));
            }
            float v = core + inner + halo + rays;
            v *= 1.0f - smoothstepf(0.6f, 0.92f, r);
            v = clampf(v, 0, 1);
            // White in the core, orange in the halo, red at the rim.
            float warm = smoothstepf(0.05f, 0.55f, r);
            float g = 1.0f - 0.35f * warm, b = 1.0f - 0.6f * warm;
            img.at(x, y) = RGBA(v, v * g, v * b, 1);
        }
    return img;
}

// A star: a white-hot disc (about a quarter of the sprite across) that stays
// bright when the sprite shrinks to a few pixels and the mipmaps average it,
// a soft halo and four thin rays.
Image makeStar() {
    const int N = 64;
    Image img(N, N, RGBA(0, 0, 0, 1));
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float dx = (x + 0.5f) / N * 2 - 1, dy = (y + 0.5f) / N * 2 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            float core = 1.0f - smoothstepf(0.1f, 0.4f, r);
            float glow = std::exp(-r * r * 7.0f) * 0.6f;
            float spikes = (std::exp(-std::fabs(dx) * 40.0f) + std::exp(-std::fabs(dy) * 40.0f)) *
                           std::exp(-r * r * 5.0f) * 0.45f;
            float v = core + glow + spikes;
            v *= 1.0f - smoothstepf(0.85f, 1.0f, r);
            v = clampf(v, 0, 1);
            // A touch of blue-white in the halo, pure white in the core.
            img.at(x, y) = RGBA(v, v, clampf(v * 1.05f + 0.02f * glow, 0, 1), 1);
        }
    return img;
}

// Periodic cellular pattern: distance to the nearest and second nearest of
// jittered points on a cells x cells grid that wraps.
void cellular(float u, float v, int cells, uint64_t seed, float& d1, float& d2) {
    float fu = u * cells, fv = v * cells;
    int iu = (int)std::floor(fu), iv = (int)std::floor(fv);
    d1 = d2 = 1e9f;
    for (int j = -1; j <= 1; j++)
        for (int i = -1; i <= 1; i++) {
            int cu = iu + i, cv = iv + j;
            int wu = ((cu % cells) + cells) % cells, wv = ((cv % cells) + cells) % cells;
            Rng r(seed + (uint64_t)(wv * 131 + wu) * 7919ull);
            float px = cu + 0.15f + 0.7f * r.uniform(), py = cv + 0.15f + 0.7f * r.uniform();
            float dx = fu - px, dy = fv - py;
            float d = std::sqrt(dx * dx + dy * dy);
            if (d < d1) { d2 = d1; d1 = d; } else if (d < d2) d2 = d;
        }
}

// The tube's wall, in three stretches along its length that pass the
// viewer in turn as it scrolls: plated panels with fine teal seams, a band
// of orange energy rings with a white-hot line, and ribbed conduits with
// magenta pulses, over a dark plum body so the seams and rings stand out.
// The tube colour (1, 0.5, 0.5) halves green and blue, so the texture keeps
// green and blue high where it wants teal and white.
Image makeTunnel() {
    const int N = 256;
    const float PI2 = 6.2831853f;
    Noise noise(0x7077);
    Image img(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            float u = (x + 0.5f) / N, v = (y + 0.5f) / N;
            // Which stretch: weights that overlap softly and wrap in v.
            auto bump = [&](float centre, float half) {
                float d = std::fabs(v - centre);
                d = std::min(d, 1.0f - d);
                return 1.0f - smoothstepf(half * 0.6f, half, d);
            };
            float rings = bump(0.5f, 0.13f);
            float conduits = bump(0.8f, 0.2f) * (1.0f - rings);
            float panels = clampf(1.0f - rings - conduits, 0, 1);
            float grain = noise.fbm2p(u * 8, v * 8, 8, 4);

            // Panels: cells with seams, each panel its own shade.
            float d1, d2;
            cellular(u, v, 8, 0x51de, d1, d2);
            float edge = d2 - d1;
            float seam = std::exp(-edge * edge * 900.0f);
            float glowSeam = std::exp(-edge * edge * 120.0f) * 0.35f;
            float e1, e2;
            cellular(u + 0.013f, v, 16, 0x3a11, e1, e2);
            float fine = std::exp(-(e2 - e1) * (e2 - e1) * 1500.0f) * 0.4f;
            RGBA plate = RGBA(0.20f, 0.12f, 0.30f) * (0.6f + 0.8f * (0.5f + 0.5f * grain)) +
                         RGBA(0.08f, 0.12f, 0.22f) * std::exp(-d1 * d1 * 5.0f);
            RGBA panelC = plate + RGBA(1.0f, 0.9f, 1.0f) * seam * 0.9f + RGBA(0.15f, 1.0f, 1.0f) * glowSeam +
                          RGBA(0.6f, 0.5f, 1.0f) * fine * 0.6f;

            // Rings: bright bands across the tube, a white-hot line between.
            float ringWave = 0.5f + 0.5f * std::cos((v - 0.5f) * PI2 * 24.0f);
            float ring = std::pow(ringWave, 6.0f) * (0.75f + 0.25f * grain);
            float hot = std::exp(-(v - 0.5f) * (v - 0.5f) * 6000.0f);
            RGBA ringC = RGBA(0.14f, 0.05f, 0.07f) + RGBA(1.0f, 0.75f, 0.25f) * ring * 0.9f +
                         RGBA(1.0f, 1.0f, 1.0f) * hot;

            // Conduits: ribs along the tube, pulses running round them.
            float rib = 0.5f + 0.5f * std::cos(u * PI2 * 16.0f);
            float ribs = std::pow(rib, 4.0f);
            float pulse = std::pow(0.5f + 0.5f * std::cos((v * 6.0f + 0.2f * std::sin(u * PI2 * 2)) * PI2), 8.0f);
            RGBA conduitC = RGBA(0.16f, 0.06f, 0.18f) * (0.8f + 0.4f * grain) +
                            RGBA(0.35f, 0.25f, 0.55f) * ribs * 0.6f + RGBA(1.0f, 0.3f, 1.0f) * pulse * ribs * 0.9f +
                            RGBA(0.9f, 0.5f, 1.0f) * pulse * 0.15f;

            RGBA c = panelC * panels + ringC * rings + conduitC * conduits;
            img.at(x, y) = RGBA(clampf(c.r, 0, 1), clampf(c.g, 0, 1), clampf(c.b, 0, 1), 1);
        }
    return img;
}

}  // namespace

void makeSprites(ContentSet& set) {
    set.addTexture(ASSET_PLASMA, makePlasma(), TextureAsset::BMP24);
    set.addTexture(ASSET_STAR, makeStar(), TextureAsset::BMP24);
    set.addTexture(ASSET_TUNNEL, makeTunnel(), TextureAsset::BMP24);
}
