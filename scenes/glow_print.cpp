// Glowing print (see glow_print.h).
#include "scenes/glow_print.h"

void glowPrint(Font& font, float x, float y, const char* text, float strength, float spread,
               float haloR, float haloG, float haloB, float coreR, float coreG, float coreB) {
    for (int i = 0; i < 8; i++) {
        // Separate statements: the draws must happen in this order.
        float r = renderRandom01();
        // C++ leaves the evaluation order of call arguments open, so calls inside printText's
        // arguments could swap the offsets.
        float r1 = renderRandom01();
        float r2 = renderRandom01();
        float r3 = renderRandom01();
        float r4 = renderRandom01();
        setColor(font, haloR, haloG, haloB, r * strength / 3);
        // Differences of two draws can shift either way: r3 = 0.75, r4 = 0.25 and spread 5 move
        // the copy 2.5 right.
        printText(font, x + (r3 - r4) * spread, y + (r1 - r2) * spread, "%s", text);
    }
    setColor(font, coreR, coreG, coreB, strength);
    printText(font, x, y, "%s", text);
}
