// BMP and TGA image readers: one image into a tightly packed pixel buffer.
//
// Accepted: BMP "BM", uncompressed, 8 bits (256-entry palette) or 24 bits;
// TGA type 2 (uncompressed true colour), 24 or 32 bits, no ID field. The
// pixel data must follow the headers (and the palette) directly; rows are
// read as one run without padding. Output is RGB (24) or RGBA (32), rows in
// file order (bottom row first, as GL wants them); a top-down BMP (negative
// height) is flipped to that order and reported with a positive height.
//
// Each reader reads from the current position of an open file, or of an
// LzssStream positioned at an archive entry, and leaves the source open.
// The buffer is new[]-allocated and belongs to the caller (delete[]).
// Null, with nothing allocated, for anything else: a wrong type, compressed
// data, another depth, a zero or negative size, a size whose pixels cannot
// fit in what the file (or the entry) still holds. Pixel data that passes
// that check and still ends early (an entry whose stream decodes to less
// than its size) loads: every missing byte reads as 0xFF.
// The readers print nothing; their callers report the file name.
#pragma once

#include <cstdint>
#include <cstdio>

class LzssStream;

uint8_t* readBmp(FILE* file, int& width, int& height, int& bitsPerPixel);
uint8_t* readBmp(LzssStream* stream, int& width, int& height, int& bitsPerPixel);
uint8_t* readTga(FILE* file, int& width, int& height, int& bitsPerPixel);
uint8_t* readTga(LzssStream* stream, int& width, int& height, int& bitsPerPixel);
