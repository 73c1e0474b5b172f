#include "gfx/es2_clip.h"

#include <algorithm>

namespace es2 {

namespace {

inline float distance(const float* vertex, const float plane[4]) {
    return plane[0] * vertex[0] + plane[1] * vertex[1] + plane[2] * vertex[2] + plane[3];
}

// The corner on the edge from an inside vertex to an outside one.
void cut(std::vector<float>& out, const float* in, float dIn, const float* outside, float dOut, int stride) {
    const float t = dIn / (dIn - dOut);
    for (int k = 0; k < stride; k++) out.push_back(in[k] + t * (outside[k] - in[k]));
}

}  // namespace

bool clipTriangles(std::vector<float>& v, size_t start, int stride, const float plane[4],
                   std::vector<float>& scratch) {
    const size_t triangle = (size_t)stride * 3;
    size_t first = start;
    for (; first + triangle <= v.size(); first += triangle) {
        const float* t = v.data() + first;
        if (distance(t, plane) < 0.0f || distance(t + stride, plane) < 0.0f || distance(t + 2 * stride, plane) < 0.0f)
            break;
    }
    if (first + triangle > v.size()) return false;

    scratch.assign(v.begin() + (std::ptrdiff_t)first, v.end());
    v.resize(first);
    // Triangles wholly inside are copied a run at a time, up to the next
    // that is cut or dropped.
    size_t run = 0;
    for (size_t at = 0; at + triangle <= scratch.size(); at += triangle) {
        const float* corner[3] = {&scratch[at], &scratch[at + stride], &scratch[at + 2 * stride]};
        const float d[3] = {distance(corner[0], plane), distance(corner[1], plane), distance(corner[2], plane)};
        if (d[0] >= 0.0f && d[1] >= 0.0f && d[2] >= 0.0f) continue;
        v.insert(v.end(), scratch.begin() + (std::ptrdiff_t)run, scratch.begin() + (std::ptrdiff_t)at);
        run = at + triangle;
        // The polygon left inside, corner by corner in the triangle's order
        // (at most four), then a fan from its first corner.
        const size_t polygon = v.size();
        for (int i = 0; i < 3; i++) {
            const int j = (i + 1) % 3;
            const bool inI = d[i] >= 0.0f, inJ = d[j] >= 0.0f;
            if (inI) v.insert(v.end(), corner[i], corner[i] + stride);
            if (inI && !inJ) cut(v, corner[i], d[i], corner[j], d[j], stride);
            if (!inI && inJ) cut(v, corner[j], d[j], corner[i], d[i], stride);
        }
        const size_t corners = (v.size() - polygon) / stride;
        if (corners < 3) {
            v.resize(polygon);
            continue;
        }
        if (corners == 4) {
            // 0 1 2 3 -> 0 1 2, 0 2 3: corners 0 and 2 again after the first three.
            v.resize(polygon + 6 * (size_t)stride);
            float* q = v.data() + polygon;
            std::copy(q + 2 * stride, q + 4 * stride, q + 4 * stride);  // 2 3 -> slots 4 5
            std::copy(q, q + stride, q + 3 * stride);                    // 0 -> slot 3
        }
    }
    const size_t whole = scratch.size() / triangle * triangle;
    v.insert(v.end(), scratch.begin() + (std::ptrdiff_t)run, scratch.begin() + (std::ptrdiff_t)whole);
    return true;
}

bool clipSegment(float* a, float* b, int stride, const float plane[4]) {
    const float da = distance(a, plane), db = distance(b, plane);
    if (da >= 0.0f && db >= 0.0f) return true;
    if (da < 0.0f && db < 0.0f) return false;
    float* in = da >= 0.0f ? a : b;
    float* out = da >= 0.0f ? b : a;
    const float t = da >= 0.0f ? da / (da - db) : db / (db - da);
    for (int k = 0; k < stride; k++) out[k] = in[k] + t * (out[k] - in[k]);
    return true;
}

}  // namespace es2

