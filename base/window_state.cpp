/*
 * Defines windowState with pixelScale 1, since pictureHeight divides by it.
 */
#include "base/window_state.h"

WindowState windowState = {{0, 0, 0}, 0, 0, 0, 0, {0}, 1.0f};
