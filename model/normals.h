// Smooth vertex normals, one computation for the model loader and for
// whoever needs a model's normals before it is loaded (the content
// generator's previews and checks): each face adds the unit normal of
// (v1 - v0) x (v2 - v0) at its three corners, in face order (a face whose
// corners are collinear adds nothing, so each face counts once per corner
// whatever its area), then every sum is normalised; a zero sum stays zero.
#pragma once

#include <cstdint>

#include "math/vec.h"

// corner(f, k) is the index of face f's k-th vertex, below vertexCount.
template <typename Corner>
void computeSmoothNormals(const Vec3* vertices, Vec3* normals, uint32_t vertexCount, uint32_t faceCount,
                          Corner corner) {
    for (uint32_t i = 0; i < vertexCount; i++) normals[i] = Vec3(0.0f);
    for (uint32_t f = 0; f < faceCount; f++) {
        uint32_t a = corner(f, 0), b = corner(f, 1), c = corner(f, 2);
        Vec3 n = cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        float length = n.length();
        if (!(length > 0.0f)) continue;  // no direction to add
        n /= length;
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (uint32_t i = 0; i < vertexCount; i++) {
        float length = normals[i].length();
        if (length > 0.0f) normals[i] /= length;
    }
}
