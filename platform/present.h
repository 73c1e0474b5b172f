// The presentation step of a desktop port (platform-internal): the show
// draws into a picture buffer of its own size and depth, and each swap fits
// that picture to whatever the window's drawable is: scaled to the largest
// size that keeps its shape, centred, black around it. Linear filtering, or
// nearest when the picture goes into the drawable a whole number of times.
//
// The picture buffer is a GL framebuffer object with a colour renderbuffer
// (5-6-5 for a 16-bit picture, 8-8-8-8 otherwise), a 16-bit depth buffer
// and, when multisampling was asked for, a multisampled twin that is
// resolved into it before it is shown. It stays bound as the draw and read
// framebuffer for everything the show does; a swap binds the window's own
// framebuffer only for the blit and binds the picture again afterwards. What
// else the blit needs (the clear colour, the scissor test) is put back as it
// was, so the renderers' own GL state stays true.
//
// Everything here runs on the thread whose context is current.
#pragma once

// Sets the picture buffer up for the current context: width x height, 16 or
// more bits, samples 0 (or 1) for none. False, with one line on standard
// error saying why, when the GL cannot give one: the show then draws straight
// into the window. A sample count the GL does not offer falls back to the
// largest it offers (or none), with one line.
bool presentInit(int width, int height, int bits, int samples);
// The picture buffer is in use.
bool presentActive();
// The picture's size.
void presentPictureSize(int* width, int* height);
// The samples the picture is drawn with: 0 without multisampling.
int presentSamples();
// Shows the finished picture in the window's back buffer, fitted to a
// drawable of that size. The caller swaps, then calls presentRebind.
void presentToWindow(int drawableWidth, int drawableHeight);
void presentRebind();
// Deletes the buffer's GL objects while their context is still current.
void presentRelease();

// Where the picture goes in a drawable of that size, and with which filter:
// pure arithmetic, shared with the tests.
struct PresentFit {
    int x, y, width, height;
    bool nearest;  // a whole-number scale: every picture pixel is a block of screen pixels
};
PresentFit presentFit(int pictureWidth, int pictureHeight, int drawableWidth, int drawableHeight);
