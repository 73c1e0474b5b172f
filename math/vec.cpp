#include "math/vec.h"

#include <cstdint>

// The two streams (see vec.h): the update stream from the program-start
// state, the render stream set before every render.
static RandomStream updateRandom = {1};
static RandomStream renderRandom = {1};

int randomInt() { return updateRandom.nextInt(); }
float random01() { return updateRandom.next01(); }
void resetRandom() { updateRandom.state = 1; }

// Neighbouring update numbers must give unrelated jitter, so the number is
// mixed (a 32-bit integer hash, full avalanche) before it becomes the state.
void seedRenderRandom(uint32_t update) {
    uint32_t x = update + 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    renderRandom.state = x;
}

float renderRandom01() { return renderRandom.next01(); }

Vec3 transformPoint(const float* m, const Vec3& p) {
    return Vec3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}
