// Compares a screenshot of the whole screen with the capture tool's pictures
// of the same show: the picture the program draws at its chosen size must
// appear scaled to the largest size that fits the screen with its shape kept,
// centred, black around it.
//
//   screen_compare [options] SCREENSHOT.png... --frames FRAME.png...
//
// Each FRAME (the capture's picture of one moment, at the chosen size) is
// scaled into the expected rectangle as the program scales it: bilinear
// between texel centres as GL's linear filter samples a clamped texture, or
// nearest neighbour when the rectangle holds a whole multiple of the picture.
// A live screenshot's moment is not exact, so each screenshot takes the frame
// that matches it best (and the best offset of the rectangle up to --shift
// pixels, for rounding). One line per screenshot:
//
//   shot FILE rect WxH+X+Y scale SXxSY filter linear|nearest best FRAME
//        shift DX,DY mean M detail D bars L [planet WxH/WxH R]
//
// mean: the mean absolute difference inside the rectangle, in levels 0-255;
// detail: the same over the detailed part only (see --max-detail);
// bars: the highest level outside it, beyond a margin of 2 pixels where
// filtering may reach ("none" when the picture fills the screen); planet
// (with --planet): the bounding box of the largest region of planet pixels
// (scene 0's globe) on the screen and in the best frame, and the ratio of
// their width/height ratios. Then a summary line.
//
// Options:
//   --rect WxH+X+Y   the rectangle (default: the largest fit, centred)
//   --filter F       auto (default), linear or nearest
//   --shift N        offsets searched, default 1
//   --max-mean M     a screenshot matches when its best mean is at most M
//   --max-detail D   and its mean over the detailed part (the pixels more
//                    than 24 levels off the frame's most common colour, on
//                    either side) at most D (default 2 M)
//   --min-matches K  fails when fewer than K screenshots match (default 1)
//   --max-bar L      fails when a screenshot's bars have a level above L
//   --planet P       fails when the planet's shape on a screenshot differs
//                    from the best frame's by more than P per cent (measured
//                    where the frame shows the globe whole and at least 120
//                    pixels across), or when none can be measured
// Exit status: 0 when every check passed, 1 when one failed (each failure on
// a line of its own beginning with "FAIL"), 2 on bad input.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;  // w * h * 3
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

bool readPng(const std::string& path, Image* img) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        std::fprintf(stderr, "screen_compare: cannot read %s: %s\n", path.c_str(), png.message);
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    img->w = static_cast<int>(png.width);
    img->h = static_cast<int>(png.height);
    img->rgb.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, img->rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "screen_compare: cannot decode %s: %s\n", path.c_str(), png.message);
        png_image_free(&png);
        return false;
    }
    return true;
}

struct Rect {
    int w, h, x, y;
};

bool parseRect(const char* s, Rect* r) {
    char tail;
    return std::sscanf(s, "%dx%d+%d+%d%c", &r->w, &r->h, &r->x, &r->y, &tail) == 4 && r->w > 0 && r->h > 0;
}

// The picture scaled to w x h, as GL samples a clamped texture: bilinear
// between the centres of texels, or the nearest texel.
Image scale(const Image& src, int w, int h, bool nearest) {
    Image out;
    out.w = w;
    out.h = h;
    out.rgb.resize(static_cast<size_t>(w) * h * 3);
    const double sx = static_cast<double>(src.w) / w, sy = static_cast<double>(src.h) / h;
    std::vector<int> x0(w), x1(w);
    std::vector<double> fx(w);
    for (int x = 0; x < w; ++x) {
        double u = (x + 0.5) * sx - (nearest ? 0.0 : 0.5);
        if (nearest) {
            x0[x] = x1[x] = std::min(src.w - 1, static_cast<int>(u));
            fx[x] = 0;
        } else {
            u = std::clamp(u, 0.0, src.w - 1.0);
            x0[x] = static_cast<int>(u);
            x1[x] = std::min(src.w - 1, x0[x] + 1);
            fx[x] = u - x0[x];
        }
    }
    for (int y = 0; y < h; ++y) {
        double v = (y + 0.5) * sy - (nearest ? 0.0 : 0.5);
        int y0, y1;
        double fy;
        if (nearest) {
            y0 = y1 = std::min(src.h - 1, static_cast<int>(v));
            fy = 0;
        } else {
            v = std::clamp(v, 0.0, src.h - 1.0);
            y0 = static_cast<int>(v);
            y1 = std::min(src.h - 1, y0 + 1);
            fy = v - y0;
        }
        unsigned char* row = &out.rgb[static_cast<size_t>(y) * w * 3];
        for (int x = 0; x < w; ++x) {
            const unsigned char *a = src.at(x0[x], y0), *b = src.at(x1[x], y0), *c = src.at(x0[x], y1),
                                *d = src.at(x1[x], y1);
            for (int k = 0; k < 3; ++k) {
                double top = a[k] + (b[k] - a[k]) * fx[x];
                double bottom = c[k] + (d[k] - c[k]) * fx[x];
                row[x * 3 + k] = static_cast<unsigned char>(std::lround(top + (bottom - top) * fy));
            }
        }
    }
    return out;
}

// Mean absolute difference of the scaled picture placed at (ox, oy) on the
// screen, over the part that lies on the screen; every step-th row and column.
double meanDifference(const Image& screen, const Image& pic, int ox, int oy, int step) {
    uint64_t sum = 0, count = 0;
    for (int y = 0; y < pic.h; y += step) {
        int sy = y + oy;
        if (sy < 0 || sy >= screen.h) continue;
        for (int x = 0; x < pic.w; x += step) {
            int sx = x + ox;
            if (sx < 0 || sx >= screen.w) continue;
            const unsigned char *a = screen.at(sx, sy), *b = pic.at(x, y);
            for (int k = 0; k < 3; ++k) sum += static_cast<uint64_t>(std::abs(a[k] - b[k]));
            count += 3;
        }
    }
    return count ? static_cast<double>(sum) / count : 1e9;
}

// The picture's most common colour (scene 0's sky, say), as 0xRRGGBB.
uint32_t commonColour(const Image& img) {
    std::vector<uint32_t> counts(1 << 15, 0);  // 5 bits a channel
    for (size_t i = 0; i < img.rgb.size(); i += 3)
        ++counts[((img.rgb[i] >> 3) << 10) | ((img.rgb[i + 1] >> 3) << 5) | (img.rgb[i + 2] >> 3)];
    uint32_t best = static_cast<uint32_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    for (size_t i = 0; i < img.rgb.size(); i += 3)
        if (static_cast<uint32_t>(((img.rgb[i] >> 3) << 10) | ((img.rgb[i + 1] >> 3) << 5) | (img.rgb[i + 2] >> 3)) == best)
            return (img.rgb[i] << 16) | (img.rgb[i + 1] << 8) | img.rgb[i + 2];
    return 0;
}

// The mean absolute difference over the detailed part only: the pixels where
// the scaled picture or the screen is more than 24 levels off the picture's
// most common colour. A picture that is mostly one flat colour cannot then
// pass for another place or size of itself. -1 when there is no such pixel.
double detailDifference(const Image& screen, const Image& pic, int ox, int oy, uint32_t common) {
    const int c[3] = {static_cast<int>(common >> 16), static_cast<int>((common >> 8) & 255),
                      static_cast<int>(common & 255)};
    auto off = [&](const unsigned char* p) {
        return std::abs(p[0] - c[0]) > 24 || std::abs(p[1] - c[1]) > 24 || std::abs(p[2] - c[2]) > 24;
    };
    uint64_t sum = 0, count = 0;
    for (int y = 0; y < pic.h; ++y) {
        int sy = y + oy;
        if (sy < 0 || sy >= screen.h) continue;
        for (int x = 0; x < pic.w; ++x) {
            int sx = x + ox;
            if (sx < 0 || sx >= screen.w) continue;
            const unsigned char *a = screen.at(sx, sy), *b = pic.at(x, y);
            if (!off(a) && !off(b)) continue;
            for (int k = 0; k < 3; ++k) sum += static_cast<uint64_t>(std::abs(a[k] - b[k]));
            count += 3;
        }
    }
    return count ? static_cast<double>(sum) / count : -1;
}

// The highest level outside the rectangle grown by margin; -1 when there is
// no such pixel.
int barsMax(const Image& screen, const Rect& r, int margin) {
    int best = -1;
    for (int y = 0; y < screen.h; ++y)
        for (int x = 0; x < screen.w; ++x) {
            if (x >= r.x - margin && x < r.x + r.w + margin && y >= r.y - margin && y < r.y + r.h + margin) continue;
            const unsigned char* p = screen.at(x, y);
            best = std::max({best, static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2])});
        }
    return best;
}

// A pixel of the planet in scene 0: not the navy sky (0, 0, 51) nor a star on
// it nor the blue bands (all grey plus blue: red equals green, blue well
// above), and not the black outside.
bool planetPixel(const unsigned char* p) {
    int r = p[0], g = p[1], b = p[2];
    if (r + g + b < 12) return false;
    return !(std::abs(r - g) <= 6 && b - std::max(r, g) >= 36);
}

struct Disc {
    int w = 0, h = 0, pixels = 0;
};

// The bounding box of the largest 8-connected region of planet pixels inside
// the rectangle.
Disc largestDisc(const Image& img, const Rect& r) {
    std::vector<unsigned char> mask(static_cast<size_t>(r.w) * r.h, 0);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            int sx = x + r.x, sy = y + r.y;
            if (sx >= 0 && sy >= 0 && sx < img.w && sy < img.h && planetPixel(img.at(sx, sy)))
                mask[static_cast<size_t>(y) * r.w + x] = 1;
        }
    Disc best;
    std::vector<int> stack;
    for (int start = 0; start < r.w * r.h; ++start) {
        if (mask[start] != 1) continue;
        int minx = r.w, maxx = -1, miny = r.h, maxy = -1, n = 0;
        stack.assign(1, start);
        mask[start] = 2;
        while (!stack.empty()) {
            int i = stack.back();
            stack.pop_back();
            int x = i % r.w, y = i / r.w;
            ++n;
            minx = std::min(minx, x), maxx = std::max(maxx, x), miny = std::min(miny, y), maxy = std::max(maxy, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= r.w || ny >= r.h) continue;
                    int j = ny * r.w + nx;
                    if (mask[j] == 1) {
                        mask[j] = 2;
                        stack.push_back(j);
                    }
                }
        }
        if (n > best.pixels) best = {maxx - minx + 1, maxy - miny + 1, n};
    }
    return best;
}

// Mean absolute difference on a coarse grid (every step-th pixel), sampling
// the picture at those pixels only, as scale() would: the quick first pass
// over every frame.
double coarseDifference(const Image& screen, const Image& src, const Rect& r, bool nearest, int step) {
    const double sx = static_cast<double>(src.w) / r.w, sy = static_cast<double>(src.h) / r.h;
    uint64_t sum = 0, count = 0;
    for (int y = 0; y < r.h; y += step) {
        int py = y + r.y;
        if (py < 0 || py >= screen.h) continue;
        double v = (y + 0.5) * sy - (nearest ? 0.0 : 0.5);
        v = std::clamp(v, 0.0, src.h - 1.0);
        int y0 = static_cast<int>(v), y1 = nearest ? y0 : std::min(src.h - 1, y0 + 1);
        double fy = nearest ? 0 : v - y0;
        for (int x = 0; x < r.w; x += step) {
            int px = x + r.x;
            if (px < 0 || px >= screen.w) continue;
            double u = (x + 0.5) * sx - (nearest ? 0.0 : 0.5);
            u = std::clamp(u, 0.0, src.w - 1.0);
            int x0 = static_cast<int>(u), x1 = nearest ? x0 : std::min(src.w - 1, x0 + 1);
            double fx = nearest ? 0 : u - x0;
            const unsigned char *a = src.at(x0, y0), *b = src.at(x1, y0), *c = src.at(x0, y1), *d = src.at(x1, y1);
            const unsigned char* q = screen.at(px, py);
            for (int k = 0; k < 3; ++k) {
                double top = a[k] + (b[k] - a[k]) * fx, bottom = c[k] + (d[k] - c[k]) * fx;
                sum += static_cast<uint64_t>(std::abs(q[k] - static_cast<int>(std::lround(top + (bottom - top) * fy))));
            }
            count += 3;
        }
    }
    return count ? static_cast<double>(sum) / count : 1e9;
}

// The smallest disc, in pixels across, whose shape is measured.
constexpr int kMinDisc = 120;

// The planet's disc touches the picture's edge (cut off): its shape says
// nothing then.
bool touchesEdge(const Disc& d, const Image& img) { return d.w >= img.w - 2 || d.h >= img.h - 2; }

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: screen_compare [--rect WxH+X+Y] [--filter auto|linear|nearest] [--shift N]\n"
                 "                      [--max-mean M] [--max-detail D] [--min-matches K] [--max-bar L]\n"
                 "                      [--planet PERCENT]\n"
                 "                      SCREENSHOT.png... --frames FRAME.png...\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    Rect rect{0, 0, 0, 0};
    bool haveRect = false;
    std::string filter = "auto";
    int shift = 1, minMatches = 1;
    double maxMean = -1, maxBar = -1, planetTolerance = -1;
    double maxDetail = -1;
    std::vector<std::string> shotFiles, frameFiles;
    bool inFrames = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--rect") {
            if (!parseRect(value(), &rect)) usage();
            haveRect = true;
        } else if (a == "--filter") {
            filter = value();
            if (filter != "auto" && filter != "linear" && filter != "nearest") usage();
        } else if (a == "--shift") {
            shift = std::atoi(value());
        } else if (a == "--max-mean") {
            maxMean = std::atof(value());
        } else if (a == "--max-detail") {
            maxDetail = std::atof(value());
        } else if (a == "--min-matches") {
            minMatches = std::atoi(value());
        } else if (a == "--max-bar") {
            maxBar = std::atof(value());
        } else if (a == "--planet") {
            planetTolerance = std::atof(value());
        } else if (a == "--frames") {
            inFrames = true;
        } else if (a == "--help" || a == "-h") {
            usage();
        } else if (!a.empty() && a[0] == '-') {
            usage();
        } else {
            (inFrames ? frameFiles : shotFiles).push_back(a);
        }
    }
    if (shotFiles.empty() || frameFiles.empty()) usage();
    // The detailed part may differ more than the whole: edges and texture,
    // where filtering's rounding shows, are all there.
    if (maxDetail < 0) maxDetail = 2 * maxMean;

    std::vector<Image> frames(frameFiles.size());
    for (size_t i = 0; i < frameFiles.size(); ++i) {
        if (!readPng(frameFiles[i], &frames[i])) return 2;
        if (frames[i].w != frames[0].w || frames[i].h != frames[0].h) {
            std::fprintf(stderr, "screen_compare: %s is %dx%d, not %dx%d as the first frame\n",
                         frameFiles[i].c_str(), frames[i].w, frames[i].h, frames[0].w, frames[0].h);
            return 2;
        }
    }
    const int pw = frames[0].w, ph = frames[0].h;
    std::vector<Disc> frameDiscs;
    if (planetTolerance >= 0)
        for (const Image& f : frames) frameDiscs.push_back(largestDisc(f, Rect{pw, ph, 0, 0}));

    int failures = 0, matches = 0, planets = 0;
    double worstPlanet = 0;
    for (const std::string& shotFile : shotFiles) {
        Image screen;
        if (!readPng(shotFile, &screen)) return 2;
        const double fit = std::min(static_cast<double>(screen.w) / pw, static_cast<double>(screen.h) / ph);
        Rect r = rect;
        if (!haveRect) {
            r.w = static_cast<int>(std::lround(pw * fit));
            r.h = static_cast<int>(std::lround(ph * fit));
            r.x = (screen.w - r.w) / 2;
            r.y = (screen.h - r.h) / 2;
        }
        // Nearest when the rectangle holds a whole multiple of the picture.
        const bool whole = r.w % pw == 0 && r.h % ph == 0 && r.w / pw == r.h / ph;
        const bool nearest = filter == "nearest" || (filter == "auto" && whole);

        // The three best frames on a coarse grid at the expected place; then
        // the best shift for those, on every pixel.
        std::vector<std::pair<double, size_t>> coarse;
        for (size_t i = 0; i < frames.size(); ++i)
            coarse.push_back({coarseDifference(screen, frames[i], r, nearest, 6), i});
        std::sort(coarse.begin(), coarse.end());
        double bestMean = 1e9, bestDetail = -1;
        size_t bestFrame = 0;
        int bestDx = 0, bestDy = 0;
        for (size_t c = 0; c < std::min<size_t>(3, coarse.size()); ++c) {
            size_t i = coarse[c].second;
            Image scaled = scale(frames[i], r.w, r.h, nearest);
            int dxBest = 0, dyBest = 0;
            double m0 = 1e9;
            for (int dy = -shift; dy <= shift; ++dy)
                for (int dx = -shift; dx <= shift; ++dx) {
                    double m = meanDifference(screen, scaled, r.x + dx, r.y + dy, 1);
                    if (m < m0) m0 = m, dxBest = dx, dyBest = dy;
                }
            if (m0 < bestMean) {
                bestMean = m0, bestFrame = i, bestDx = dxBest, bestDy = dyBest;
                bestDetail = detailDifference(screen, scaled, r.x + dxBest, r.y + dyBest, commonColour(frames[i]));
            }
        }
        // A match: close on the whole and on the detailed part.
        bool match = maxMean < 0 || (bestMean <= maxMean && bestDetail <= maxDetail);
        matches += match;
        int bars = barsMax(screen, r, 2);
        std::printf("shot %s rect %dx%d+%d+%d scale %.4fx%.4f filter %s best %s shift %d,%d mean %.3f detail %.3f bars %s",
                    shotFile.c_str(), r.w, r.h, r.x, r.y, static_cast<double>(r.w) / pw, static_cast<double>(r.h) / ph, nearest ? "nearest" : "linear",
                    frameFiles[bestFrame].c_str(), bestDx, bestDy, bestMean, bestDetail,
                    bars < 0 ? "none" : std::to_string(bars).c_str());
        if (planetTolerance >= 0) {
            const Disc& cap = frameDiscs[bestFrame];
            Disc shot = largestDisc(screen, Rect{screen.w, screen.h, 0, 0});
            // Measured where the globe is large enough that a pixel of
            // rounding is under 1 % of its width or height.
            if (std::min({cap.w, cap.h, shot.w, shot.h}) >= kMinDisc && !touchesEdge(cap, frames[bestFrame])) {
                double capRatio = static_cast<double>(cap.w) / cap.h;
                double shotRatio = static_cast<double>(shot.w) / shot.h;
                double off = std::fabs(shotRatio / capRatio - 1) * 100;
                std::printf(" planet %dx%d/%dx%d %.4f", shot.w, shot.h, cap.w, cap.h, shotRatio / capRatio);
                ++planets;
                worstPlanet = std::max(worstPlanet, off);
            }
        }
        std::printf("\n");
        if (maxBar >= 0 && bars > maxBar) {
            std::printf("FAIL %s: the bars are not black: a level of %d outside the rectangle (at most %.0f)\n",
                        shotFile.c_str(), bars, maxBar);
            ++failures;
        }
    }
    if (maxMean >= 0 && matches < minMatches) {
        std::printf("FAIL %d of %zu screenshots equal the scaled picture within %.3f levels (%.3f in the detailed part; "
                    "%d needed)\n", matches, shotFiles.size(), maxMean, maxDetail, minMatches);
        ++failures;
    }
    if (planetTolerance >= 0) {
        if (planets == 0) {
            std::printf("FAIL no screenshot shows the planet whole beside a frame that does\n");
            ++failures;
        } else if (worstPlanet > planetTolerance) {
            std::printf("FAIL the planet's shape is up to %.1f %% off the capture's (at most %.1f %%)\n",
                        worstPlanet, planetTolerance);
            ++failures;
        }
    }
    std::printf("summary %d of %zu matched, %d planet measures, worst planet %.2f %%, %d failures\n", matches,
                shotFiles.size(), planets, worstPlanet, failures);
    return failures ? 1 : 0;
}
