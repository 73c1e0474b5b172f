// LZSS stream codec of the resource archives.
//
// Format: groups of one flag byte (bits LSB first; 1 = literal byte, 0 = two-
// byte reference) and up to eight units. A reference is an absolute 12-bit
// position into a 4096-byte ring and a length of 3..18:
//   byte0 = pos & 0xFF, byte1 = ((pos >> 4) & 0xF0) | (length - 3).
// The ring starts filled with spaces (0..4077) and zeros (4078..4095); the
// first byte goes to position 4078. No header, no length, no end marker: the
// caller knows how many bytes to read.
//
// One LzssStream is bound to one buffered FILE, in read mode (decoder) or
// write mode (encoder). Both directions are resumable at any byte: reading
// or writing in pieces of any size gives the same bytes as one call. All
// storage lives inside the object; nothing is allocated.
#pragma once

#include <cstdint>
#include <cstdio>

class LzssStream {
public:
    enum {
        RING_SIZE = 4096,
        MAX_MATCH = 18,
        THRESHOLD = 2,
        NIL = RING_SIZE,
    };

    LzssStream();
    ~LzssStream();

    // 0 on success, -1 when the file cannot be opened, 1 for a mode other
    // than 'r' or 'w'. The stream owns the file.
    int open(const char* fileName, char mode);
    // Binds a file the caller opened, at its current position; the caller
    // keeps it. 0 on success, 1 for a null file or a bad mode.
    int attach(FILE* file, char mode);
    // Finishes an encoder, closes an owned file, zeroes the stream (but for
    // textSize and codeSize).
    void close();
    bool isOpen() const { return file != nullptr; }

    // Decoder. read returns the number of bytes produced: n unless the end
    // of the file was met. getByte returns 0..255, or -1 at the end.
    int read(void* buffer, unsigned n);
    int getByte();

    // Encoder.
    int write(const void* data, unsigned n);
    void putByte(int b);

    // Caps the bytes the decoder hands out from here on (an archive entry's
    // size): past it read returns 0 and getByte -1. open and attach clear it.
    void setReadLimit(uint32_t bytes);

    // Encoder trees.
    void initTree();
    void insertNode(int r);
    void deleteNode(int p);

    FILE* file;
    int32_t textSize;        // write mode: input bytes consumed
    int32_t codeSize;        // write mode: compressed bytes written
    char mode;               // 'r', 'w' or 0
    uint8_t resumeState;     // 0 nothing pending; 1 after a literal; 2 after a reference byte
    int32_t leftSon[RING_SIZE + 1];
    int32_t rightSon[RING_SIZE + 257];  // 4097 + b: the tree root for first byte b
    int32_t parent[RING_SIZE + 1];
    int32_t matchPosition;
    int32_t matchLength;
    int32_t lookaheadLength;
    int32_t loopIndex;
    int32_t copyPos;
    int32_t copyLast;
    int32_t pending;
    int32_t copyIndex;
    int32_t ringPos;
    int32_t oldestPos;
    uint32_t flagBits;
    int32_t lastMatchLength;
    int32_t codeBufPtr;
    uint8_t codeBuf[17];
    uint8_t flagMask;
    uint8_t ringBuffer[RING_SIZE + MAX_MATCH - 1];
    bool atEnd;
    bool borrowed;
    bool limited;            // readLimit applies
    uint32_t readLimit;      // read mode: bytes still allowed out when limited

private:
    int decode(uint8_t* out, unsigned n);
    int encode(const uint8_t* data, unsigned n);
    void reset(char newMode);
    void clearState();
};
