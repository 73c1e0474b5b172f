// LZSS encode and decode throughput next to zlib deflate (level 6) and
// inflate on the same data. Throughput is counted in uncompressed bytes for
// every benchmark; the "ratio" counter is compressed / uncompressed size.
//
// Corpus (made here, deterministic, about 3.5 MB in all): English-like text,
// image-like pixels (smooth gradients with light noise, as in textures),
// random bytes, and highly repetitive runs; "mixed" is all four in a row.
// The LZSS side goes through FILE streams as in the engine (fmemopen over
// memory, so no disk is involved); zlib works on memory buffers.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/lzss.h"

namespace {

typedef std::vector<uint8_t> Bytes;

enum Corpus { TEXT, IMAGE, RANDOM, REPETITIVE, MIXED, CORPUS_COUNT };
const char* corpusName[CORPUS_COUNT] = {"text", "image", "random", "repetitive", "mixed"};

Bytes makeText(size_t n) {
    static const char* words[] = {"the",     "planet",  "arena", "telephone", "tunnel", "creature", "hops",
                                  "away",    "landing", "site",  "glow",      "of",     "a",        "and",
                                  "texture", "model",   "light", "in",        "hero",   "steps",    "out"};
    std::mt19937 rng(1);
    std::string s;
    while (s.size() < n) {
        s += words[rng() % 21];
        unsigned p = rng() % 16;
        s += p == 0 ? ".\n" : p == 1 ? ", " : " ";
    }
    return Bytes(s.begin(), s.begin() + n);
}

Bytes makeImage(size_t n) {
    std::mt19937 rng(2);
    Bytes b(n);
    const int w = 512;
    for (size_t i = 0; i + 3 <= n; i += 3) {
        int px = (int)(i / 3), x = px % w, y = px / w;
        int noise = (int)(rng() % 5) - 2;
        b[i] = (uint8_t)(x / 2 + noise);
        b[i + 1] = (uint8_t)(y + (x ^ y) / 64);
        b[i + 2] = (uint8_t)(128 + noise * 3);
    }
    return b;
}

Bytes makeRandom(size_t n) {
    std::mt19937 rng(3);
    Bytes b(n);
    for (auto& x : b) x = (uint8_t)rng();
    return b;
}

Bytes makeRepetitive(size_t n) {
    std::mt19937 rng(4);
    Bytes b;
    while (b.size() < n) {
        size_t len = 50 + rng() % 2000;
        uint8_t v = (uint8_t)(rng() % 4 == 0 ? ' ' : rng());
        b.insert(b.end(), len, v);
    }
    b.resize(n);
    return b;
}

const Bytes& corpus(int kind) {
    static Bytes data[CORPUS_COUNT];
    if (data[kind].empty()) {
        switch (kind) {
            case TEXT: data[kind] = makeText(1 << 20); break;
            case IMAGE: data[kind] = makeImage(3 * 512 * 512); break;
            case RANDOM: data[kind] = makeRandom(512 << 10); break;
            case REPETITIVE: data[kind] = makeRepetitive(1 << 20); break;
            default:
                for (int k = 0; k < MIXED; k++) data[kind].insert(data[kind].end(), corpus(k).begin(), corpus(k).end());
        }
    }
    return data[kind];
}

// Compressed size bound for LZSS output (9/8 of the input plus a group).
size_t lzssBound(size_t n) { return n + n / 8 + 32; }

size_t lzssEncode(const Bytes& in, Bytes& out) {
    out.resize(lzssBound(in.size()));
    FILE* f = fmemopen(out.data(), out.size(), "wb");
    static LzssStream s;  // large object: kept out of the stack
    s.attach(f, 'w');
    s.write(in.data(), (unsigned)in.size());
    s.close();
    size_t n = (size_t)s.codeSize;
    std::fclose(f);
    return n;
}

// Decodes n bytes in pieces of `piece` (0: getByte per byte).
void lzssDecode(const Bytes& code, size_t codeSize, Bytes& out, unsigned piece) {
    FILE* f = fmemopen((void*)code.data(), codeSize, "rb");
    static LzssStream s;
    s.attach(f, 'r');
    size_t n = out.size(), at = 0;
    if (piece == 0) {
        while (at < n) out[at++] = (uint8_t)s.getByte();
    } else {
        while (at < n) {
            unsigned want = n - at < piece ? (unsigned)(n - at) : piece;
            at += (size_t)s.read(out.data() + at, want);
        }
    }
    s.close();
    std::fclose(f);
}

void BM_LzssEncode(benchmark::State& state) {
    const Bytes& in = corpus((int)state.range(0));
    Bytes out;
    size_t n = 0;
    for (auto _ : state) {
        n = lzssEncode(in, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.counters["ratio"] = (double)n / (double)in.size();
    state.SetLabel(corpusName[state.range(0)]);
}

void BM_LzssDecode(benchmark::State& state) {
    const Bytes& in = corpus((int)state.range(0));
    unsigned piece = (unsigned)state.range(1);
    Bytes code;
    size_t n = lzssEncode(in, code);
    Bytes out(in.size());
    for (auto _ : state) {
        lzssDecode(code, n, out, piece);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != in) state.SkipWithError("LZSS round trip differs");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.counters["ratio"] = (double)n / (double)in.size();
    state.SetLabel(std::string(corpusName[state.range(0)]) +
                   (piece == 0 ? ", getByte" : piece >= (1u << 30) ? ", one read" : ", reads of " + std::to_string(piece)));
}

void BM_ZlibDeflate(benchmark::State& state) {
    const Bytes& in = corpus((int)state.range(0));
    Bytes out(compressBound(in.size()));
    uLongf n = 0;
    for (auto _ : state) {
        n = out.size();
        compress2(out.data(), &n, in.data(), in.size(), 6);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.counters["ratio"] = (double)n / (double)in.size();
    state.SetLabel(corpusName[state.range(0)]);
}

void BM_ZlibInflate(benchmark::State& state) {
    const Bytes& in = corpus((int)state.range(0));
    Bytes code(compressBound(in.size()));
    uLongf n = code.size();
    compress2(code.data(), &n, in.data(), in.size(), 6);
    Bytes out(in.size());
    for (auto _ : state) {
        uLongf outSize = out.size();
        uncompress(out.data(), &outSize, code.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != in) state.SkipWithError("zlib round trip differs");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
    state.counters["ratio"] = (double)n / (double)in.size();
    state.SetLabel(corpusName[state.range(0)]);
}

void corpora(benchmark::internal::Benchmark* b) {
    for (int k = 0; k < CORPUS_COUNT; k++) b->Arg(k);
}

void decodePieces(benchmark::internal::Benchmark* b) {
    for (int k = 0; k < CORPUS_COUNT; k++) b->Args({k, 1 << 30});
    // How loaders read: small records and single bytes (mixed corpus).
    b->Args({MIXED, 64});
    b->Args({MIXED, 0});
}

}  // namespace

BENCHMARK(BM_LzssEncode)->Apply(corpora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate)->Apply(corpora)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssDecode)->Apply(decodePieces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Apply(corpora)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
