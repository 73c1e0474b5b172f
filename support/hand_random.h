// The program's random numbers replayed by hand, for tests that pin the
// order of draws: state from 1 (resetRandom), state * 214013 + 2531011, bits
// 16..30, mod 1000, times 0.001.
#pragma once

#include <cstdint>

struct HandRandom {
    uint32_t state = 1;
    float next() {
        state = state * 214013u + 2531011u;
        return (float)((int)((state >> 16) & 0x7FFF) % 1000) * 0.001f;
    }
};
