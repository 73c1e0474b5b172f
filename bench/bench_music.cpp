// Mixing cost of the music player: CPU seconds spent per second of audio,
// for a 16-channel XM module (every channel sounding, notes changing every 4
// rows) written by the test XM writer. The live player mixes 882 frames at
// 44100 Hz per poll; the capture tool renders 1600 frames at 48000 Hz, 16-bit,
// per picture. Both go through MusicRenderer, the same decoding path as the
// live player, at the demo's amplification of 200.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "music/music.h"
#include "support/files.h"
#include "support/xm_test_writer.h"

namespace {

const std::string& busyModule() {
    static std::string path;
    if (path.empty()) {
        path = testTempDir("ombrixal_bench_music") + "/busy.xm";
        writeFile(path, buildTestXm(makeTestXmBusySong(16)));
    }
    return path;
}

double threadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// One iteration mixes one second of the module at 44 100 Hz, a poll at a
// time, as the live player does.
void liveMix(benchmark::State& state, const std::string& path) {
    MusicRenderer renderer;
    if (renderer.open(path.c_str(), 44100, 200, true) != 0) {
        state.SkipWithError("cannot open the module");
        return;
    }
    const int period = 44100 / MUSIC_DEFAULT_POLL_RATE;
    std::vector<float> out(2 * period);
    double cpu = 0, audio = 0;
    for (auto _ : state) {
        double start = threadCpuSeconds();
        for (int i = 0; i < MUSIC_DEFAULT_POLL_RATE; i++) renderer.renderFloat(out.data(), period);
        cpu += threadCpuSeconds() - start;
        audio += 1.0;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cpu_s_per_audio_s"] = cpu / audio;
}

void BM_LiveMix16Channels44100(benchmark::State& state) { liveMix(state, busyModule()); }
BENCHMARK(BM_LiveMix16Channels44100)->Unit(benchmark::kMillisecond);

// One iteration renders one picture's worth of sound for the capture tool.
void BM_CaptureRender16Channels48000(benchmark::State& state) {
    MusicRenderer renderer;
    if (renderer.open(busyModule().c_str(), 48000, 200, true) != 0) {
        state.SkipWithError("cannot open the benchmark module");
        return;
    }
    std::vector<int16_t> out(2 * 1600);
    double cpu = 0, audio = 0;
    for (auto _ : state) {
        double start = threadCpuSeconds();
        renderer.render16(out.data(), 1600);
        cpu += threadCpuSeconds() - start;
        audio += 1600.0 / 48000.0;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["cpu_s_per_audio_s"] = cpu / audio;
}
BENCHMARK(BM_CaptureRender16Channels48000)->Unit(benchmark::kMicrosecond);

// The soundtrack itself, when the content has been built.
void BM_LiveMixSoundtrack44100(benchmark::State& state) {
    std::string path = std::string(OMBRIXAL_CONTENT_DIR) + "/TARVO.XM";
    if (access(path.c_str(), R_OK) != 0) {
        state.SkipWithError("no TARVO.XM in the content folder");
        return;
    }
    liveMix(state, path);
}
BENCHMARK(BM_LiveMixSoundtrack44100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(busyModule().c_str());
    return 0;
}
