#include "gfx/es2_frame.h"

namespace es2 {

Layout layoutOf(const ShaderKey& key, DrawKind kind) {
    Layout l;
    if (kind == DRAW_WIDE_LINES) {
        // Every attribute, where the shader's key leaves some unread: a wide
        // line's vertices are few.
        l.normal = 3, l.color = 6, l.texCoord = 10, l.otherEnd = 12, l.side = 15, l.floats = 16;
        return l;
    }
    if (readsNormals(key)) l.normal = l.floats, l.floats += 3;
    if (readsColors(key)) l.color = l.floats, l.floats += 4;
    if (readsTexCoords(key)) l.texCoord = l.floats, l.floats += 2;
    return l;
}

}  // namespace es2
