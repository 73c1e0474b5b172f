// Near-plane clipping of recorded triangles and lines, as GL clips them: a triangle
// with a corner outside the near plane (at or behind the eye's plane among
// them) is cut along that plane and the corners it gains take attributes
// interpolated linearly along the cut edges (GL interpolates in clip space,
// which is linear in the object-space position too). A driver then never
// gets a corner with w at or below 0, where rasterisers differ: some set up
// their interpolation from the unclipped corners in fixed point, which
// overflows as w approaches 0.
#pragma once

#include <cstddef>
#include <vector>

namespace es2 {

// The triangles of v from the float `start` on, `stride` floats a vertex
// with the position in the first three, clipped to plane . (x, y, z, 1) >= 0;
// triangles wholly outside go, those cut in two become one or two. Their
// winding is kept; a corner made on an edge two triangles share is the same
// in both (interpolated from the inside end). False, v untouched, when no
// triangle reaches outside. `scratch` is working memory.
bool clipTriangles(std::vector<float>& v, size_t start, int stride, const float plane[4],
                   std::vector<float>& scratch);

// The segment from a to b, `stride` floats each with the position in the
// first three, clipped to the same plane: false when it lies wholly outside;
// otherwise an end outside is moved to where the segment meets the plane,
// every attribute interpolated from the inside end as for triangles.
bool clipSegment(float* a, float* b, int stride, const float plane[4]);

}  // namespace es2
