#include "math/vec.h"

#include <cstdint>

// The generator's state: one word, the program's only random source.
static uint32_t randomState = 1;

int randomInt() {
    randomState = randomState * 214013u + 2531011u;
    return (int)((randomState >> 16) & 0x7FFF);
}

void resetRandom() { randomState = 1; }

float random01() { return (float)(randomInt() % 1000) * 0.001f; }

Vec3 transformPoint(const float* m, const Vec3& p) {
    return Vec3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}
