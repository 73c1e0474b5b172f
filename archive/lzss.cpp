// LZSS stream codec (format in archive/lzss.h).
//
// The decoder and the encoder are written as resumable state machines: a
// call stops the moment its count is reached, leaving the last byte it
// produced (or took) in `pending` and its place in `resumeState`; the next
// call first finishes that byte (stores it in the ring, or feeds it to the
// encoder's trees) and then goes on. So pieces of any size, down to single
// bytes, give exactly the bytes one call would.
//
// Encoder: the classic binary-tree match finder. Every ring position heads
// an 18-byte string; the strings sit in 256 binary search trees (one per
// first byte, roots at rightSon[4097 + b]). Inserting the string at the
// write position finds the longest match met along the search path; an
// 18-byte match makes the new position replace the old one in the tree.
// The 17-byte mirror after position 4095 lets comparisons run unwrapped.
//
// All bytes go through the FILE's buffered single-byte operations
// (getc_unlocked / putc_unlocked); the stream owns no other storage. Opening
// a stream sets only what its mode reads: the decoder's ring, and for the
// encoder also the tree roots and parent links.
#include "archive/lzss.h"

#include <cstring>

namespace {
const int N = LzssStream::RING_SIZE;
const int F = LzssStream::MAX_MATCH;
const int NIL = LzssStream::NIL;
const int START = N - F;  // 4078: where the first byte goes
}  // namespace

LzssStream::LzssStream() { clearState(); }

LzssStream::~LzssStream() { close(); }

// The scalar state, all zero; the ring and the trees are left as they are
// (about 54 KB, more than a short entry's whole work to clear): reset sets
// what each mode reads before it writes.
void LzssStream::clearState() {
    file = nullptr;
    textSize = 0;
    codeSize = 0;
    mode = 0;
    resumeState = 0;
    matchPosition = 0;
    matchLength = 0;
    lookaheadLength = 0;
    loopIndex = 0;
    copyPos = 0;
    copyLast = 0;
    pending = 0;
    copyIndex = 0;
    ringPos = 0;
    oldestPos = 0;
    flagBits = 0;
    lastMatchLength = 0;
    codeBufPtr = 0;
    std::memset(codeBuf, 0, sizeof codeBuf);
    flagMask = 0;
    atEnd = false;
    borrowed = false;
    limited = false;
    readLimit = 0;
}

void LzssStream::reset(char newMode) {
    clearState();
    mode = newMode;
    // The decoder may refer to any ring position before it wrote there, the
    // encoder compares through the mirror behind position 4095, which starts
    // as zeros (it only mirrors bytes written from then on).
    std::memset(ringBuffer, ' ', START);
    std::memset(ringBuffer + START, 0, sizeof ringBuffer - START);
    ringPos = START;
    if (newMode == 'w') {
        // A node's sons are set when it is inserted, and only nodes with a
        // parent are ever looked at: the roots and the parents are enough.
        initTree();
        codeBuf[0] = 0;
        flagMask = 1;
        codeBufPtr = 1;
        oldestPos = 0;
    }
}

int LzssStream::open(const char* fileName, char m) {
    close();
    if (m != 'r' && m != 'w') {
        reset(0);
        return 1;
    }
    FILE* f = std::fopen(fileName, m == 'r' ? "rb" : "wb");
    if (!f) {
        reset(0);
        return -1;
    }
    reset(m);
    file = f;
    return 0;
}

int LzssStream::attach(FILE* f, char m) {
    close();
    if (!f || (m != 'r' && m != 'w')) {
        reset(0);
        return 1;
    }
    reset(m);
    file = f;
    borrowed = true;
    return 0;
}

void LzssStream::close() {
    if (!file) return;
    atEnd = true;
    if (mode == 'w') putByte(0);
    if (!borrowed) std::fclose(file);
    int32_t keepText = textSize, keepCode = codeSize;
    clearState();
    textSize = keepText;
    codeSize = keepCode;
}

void LzssStream::setReadLimit(uint32_t bytes) {
    limited = true;
    readLimit = bytes;
}

// ---------------------------------------------------------------- decoder

int LzssStream::read(void* buffer, unsigned n) {
    if (n == 0 || atEnd) return 0;
    return decode((uint8_t*)buffer, n);
}

int LzssStream::getByte() {
    // Inside a reference the next byte is one ring look-up away.
    if (resumeState == 2 && copyIndex < copyLast && (!limited || readLimit > 0)) {
        ringBuffer[ringPos] = (uint8_t)pending;
        ringPos = (ringPos + 1) & (N - 1);
        copyIndex++;
        pending = ringBuffer[(copyPos + copyIndex) & (N - 1)];
        if (limited) readLimit--;
        return pending;
    }
    uint8_t b;
    return decode(&b, 1) == 1 ? b : -1;
}

// The decoding machine shared by read and getByte. Produces up to n > 0
// bytes into out and returns how many it produced.
int LzssStream::decode(uint8_t* out, unsigned n) {
    if (limited) {
        if (readLimit == 0) return 0;
        if (n > readLimit) n = readLimit;
    }
    FILE* f = file;
    uint8_t* ring = ringBuffer;
    unsigned r = (unsigned)ringPos;
    unsigned flags = flagBits;
    unsigned pos = 0, last = 0, index = 0;
    unsigned count = 0;
    int c, b0, b1;

    if (resumeState == 1) {
        ring[r] = (uint8_t)pending;
        r = (r + 1) & (N - 1);
    } else if (resumeState == 2) {
        ring[r] = (uint8_t)pending;
        r = (r + 1) & (N - 1);
        pos = (unsigned)copyPos;
        last = (unsigned)copyLast;
        index = (unsigned)copyIndex + 1;
        goto copy;
    }

    for (;;) {
        flags >>= 1;
        if (!(flags & 0x100)) {
            c = getc_unlocked(f);
            if (c == EOF) goto endOfFile;
            flags = (unsigned)c | 0xFF00;
        }
        if (flags & 1) {
            c = getc_unlocked(f);
            if (c == EOF) goto endOfFile;
            out[count++] = (uint8_t)c;
            if (count == n) {
                pending = c;
                resumeState = 1;
                goto stop;
            }
            ring[r] = (uint8_t)c;
            r = (r + 1) & (N - 1);
        } else {
            b0 = getc_unlocked(f);
            if (b0 == EOF) goto endOfFile;
            b1 = getc_unlocked(f);
            if (b1 == EOF) goto endOfFile;
            pos = (unsigned)b0 | (((unsigned)b1 & 0xF0) << 4);
            last = ((unsigned)b1 & 0x0F) + 2;
            index = 0;
        copy:
            if (n - count > last - index + 1) {
                // The whole rest of the reference fits: no stop inside it.
                unsigned len = last - index + 1;
                unsigned src = (pos + index) & (N - 1);
                if (r == src + 1 && r + len <= (unsigned)N) {
                    // A run of one byte value (the reference starts just
                    // behind the write position): no byte-to-byte chain.
                    uint8_t b = ring[src];
                    std::memset(out + count, b, len);
                    std::memset(ring + r, b, len);
                    count += len;
                    r = (r + len) & (N - 1);
                    index = last + 1;
                }
                // Byte by byte otherwise, since the source may overlap
                // what is being written.
                for (; index <= last; index++) {
                    uint8_t b = ring[(pos + index) & (N - 1)];
                    out[count++] = b;
                    ring[r] = b;
                    r = (r + 1) & (N - 1);
                }
            } else {
                for (;; index++) {
                    uint8_t b = ring[(pos + index) & (N - 1)];
                    out[count++] = b;
                    if (count == n) {
                        pending = b;
                        copyPos = (int32_t)pos;
                        copyLast = (int32_t)last;
                        copyIndex = (int32_t)index;
                        resumeState = 2;
                        goto stop;
                    }
                    ring[r] = b;
                    r = (r + 1) & (N - 1);
                }
            }
        }
    }

endOfFile:
    // A half-read unit is dropped; nothing is pending any more.
    atEnd = true;
    resumeState = 0;
stop:
    ringPos = (int32_t)r;
    flagBits = flags;
    if (limited) readLimit -= count;
    return (int)count;
}

// ---------------------------------------------------------------- encoder

int LzssStream::write(const void* data, unsigned n) { return encode((const uint8_t*)data, n); }

void LzssStream::putByte(int b) {
    uint8_t byte = (uint8_t)b;
    encode(&byte, 1);
}

// Takes the next input byte into `pending`; when it was the call's last,
// records where to resume and returns.
#define LZSS_TAKE(state)                    \
    do {                                    \
        pending = data[taken++];            \
        if (taken == n) {                   \
            resumeState = (state);          \
            return (int)n;                  \
        }                                   \
    } while (0)

int LzssStream::encode(const uint8_t* data, unsigned n) {
    if (n == 0) return 0;
    unsigned taken = 0;
    FILE* f = file;

    if (resumeState == 1) goto fillResume;
    if (resumeState == 2) goto replaceResume;

    // Fill the look-ahead.
    lookaheadLength = 0;
    while (lookaheadLength < F && !atEnd) {
        LZSS_TAKE(1);
    fillResume:
        ringBuffer[ringPos + lookaheadLength] = (uint8_t)pending;
        lookaheadLength++;
    }
    textSize = lookaheadLength;
    if (textSize == 0) return 0;
    for (int i = 1; i <= F; i++) insertNode(ringPos - i);
    insertNode(ringPos);

    do {
        if (matchLength > lookaheadLength) matchLength = lookaheadLength;
        if (matchLength <= THRESHOLD) {
            matchLength = 1;
            codeBuf[0] |= flagMask;
            codeBuf[codeBufPtr++] = ringBuffer[ringPos];
        } else {
            codeBuf[codeBufPtr++] = (uint8_t)(matchPosition & 0xFF);
            codeBuf[codeBufPtr++] = (uint8_t)(((matchPosition >> 4) & 0xF0) | (matchLength - (THRESHOLD + 1)));
        }
        flagMask = (uint8_t)(flagMask << 1);
        if (flagMask == 0) {
            for (int i = 0; i < codeBufPtr; i++) putc_unlocked(codeBuf[i], f);
            codeSize += codeBufPtr;
            codeBuf[0] = 0;
            codeBufPtr = 1;
            flagMask = 1;
        }

        // Replace as many old strings by new input as the unit covered.
        lastMatchLength = matchLength;
        loopIndex = 0;
        while (loopIndex < lastMatchLength && !atEnd) {
            LZSS_TAKE(2);
        replaceResume:
            deleteNode(oldestPos);
            ringBuffer[oldestPos] = (uint8_t)pending;
            if (oldestPos < F - 1) ringBuffer[oldestPos + N] = (uint8_t)pending;
            oldestPos = (oldestPos + 1) & (N - 1);
            ringPos = (ringPos + 1) & (N - 1);
            insertNode(ringPos);
            loopIndex++;
        }
        textSize += loopIndex;
        // After the end of input: the look-ahead shrinks instead.
        while (loopIndex < lastMatchLength) {
            loopIndex++;
            deleteNode(oldestPos);
            oldestPos = (oldestPos + 1) & (N - 1);
            ringPos = (ringPos + 1) & (N - 1);
            if (--lookaheadLength) insertNode(ringPos);
        }
    } while (lookaheadLength > 0);

    if (codeBufPtr > 1) {
        for (int i = 0; i < codeBufPtr; i++) putc_unlocked(codeBuf[i], f);
        codeSize += codeBufPtr;
    }
    return (int)n;
}

#undef LZSS_TAKE

void LzssStream::initTree() {
    for (int i = N + 1; i <= N + 256; i++) rightSon[i] = NIL;
    for (int i = 0; i < N; i++) parent[i] = NIL;
}

namespace {

// For strings a and b whose byte 1 agrees: the index of the first of bytes
// 2..F-1 that differs, or F when all do. Eight bytes per comparison (the
// first differing byte is the lowest set byte of the XOR: bytes load
// little-endian); the same answer as a byte-by-byte loop.
inline int matchingBytesFrom2(const uint8_t* a, const uint8_t* b) {
    static_assert(F == 18, "two words cover bytes 2..17");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (int i = 2; i < F; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        uint64_t diff = x ^ y;
        if (diff != 0) return i + __builtin_ctzll(diff) / 8;
    }
    return F;
#else
    int i = 2;
    while (i < F && a[i] == b[i]) i++;
    return i;
#endif
}

}  // namespace

void LzssStream::insertNode(int r) {
    int cmp = 1;
    const uint8_t* key = &ringBuffer[r];
    int p = N + 1 + key[0];
    rightSon[r] = leftSon[r] = NIL;
    matchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (rightSon[p] != NIL) {
                p = rightSon[p];
            } else {
                rightSon[p] = r;
                parent[r] = p;
                return;
            }
        } else {
            if (leftSon[p] != NIL) {
                p = leftSon[p];
            } else {
                leftSon[p] = r;
                parent[r] = p;
                return;
            }
        }
        // Most strings part at byte 1; the rest of a match is compared by words.
        int i = 1;
        cmp = (int)key[1] - (int)ringBuffer[p + 1];
        if (cmp == 0) {
            i = matchingBytesFrom2(key, &ringBuffer[p]);
            if (i < F) cmp = (int)key[i] - (int)ringBuffer[p + i];
        }
        if (i > matchLength) {
            matchPosition = p;
            matchLength = i;
            if (i >= F) break;
        }
    }
    // Equal strings: the new position takes the old one's place.
    parent[r] = parent[p];
    leftSon[r] = leftSon[p];
    rightSon[r] = rightSon[p];
    parent[leftSon[p]] = r;
    parent[rightSon[p]] = r;
    if (rightSon[parent[p]] == p)
        rightSon[parent[p]] = r;
    else
        leftSon[parent[p]] = r;
    parent[p] = NIL;
}

void LzssStream::deleteNode(int p) {
    if (parent[p] == NIL) return;
    int q;
    if (rightSon[p] == NIL) {
        q = leftSon[p];
    } else if (leftSon[p] == NIL) {
        q = rightSon[p];
    } else {
        q = leftSon[p];
        if (rightSon[q] != NIL) {
            do {
                q = rightSon[q];
            } while (rightSon[q] != NIL);
            rightSon[parent[q]] = leftSon[q];
            parent[leftSon[q]] = parent[q];
            leftSon[q] = leftSon[p];
            parent[leftSon[p]] = q;
        }
        rightSon[q] = rightSon[p];
        parent[rightSon[p]] = q;
    }
    parent[q] = parent[p];
    if (rightSon[parent[p]] == p)
        rightSon[parent[p]] = q;
    else
        leftSon[parent[p]] = q;
    parent[p] = NIL;
}
