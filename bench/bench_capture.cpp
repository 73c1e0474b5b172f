// Capture speed: frames per second of the capture tool over the first 300
// frames of the production with the real content, at 640x480 and 1280x1024,
// writing PNG frames only or a video with sound. Reported as frames per
// second and as a multiple of real time (30 frames per second). The loading
// sequence is included in the time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

const int FRAMES = 300;

void captureRun(benchmark::State& state, const char* size, bool video) {
    std::string dir = "/tmp/ombrixal-bench-capture";
    std::string out = video ? "--video " + dir + "/v.mp4" : "--frames " + dir + "/frames";
    std::string cmd = OMBRIXAL_BIN_DIR "/ombrixal-capture";
    cmd += " --data " OMBRIXAL_CONTENT_DIR " --size " + std::string(size) + " --to " + std::to_string(FRAMES) +
           " " + out + " >/dev/null 2>&1";
    for (auto _ : state) {
        std::string clean = "rm -rf " + dir + " && mkdir -p " + dir;
        if (system(clean.c_str()) != 0) state.SkipWithError("cannot prepare the output folder");
        auto start = std::chrono::steady_clock::now();
        int r = system(cmd.c_str());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (r != 0) {
            state.SkipWithError("the capture failed");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["fps"] = FRAMES / seconds;
        state.counters["x_realtime"] = FRAMES / seconds / 30.0;
    }
}

void BM_CaptureFrames640(benchmark::State& s) { captureRun(s, "640x480", false); }
void BM_CaptureFrames1280(benchmark::State& s) { captureRun(s, "1280x1024", false); }
void BM_CaptureVideo640(benchmark::State& s) { captureRun(s, "640x480", true); }
void BM_CaptureVideo1280(benchmark::State& s) { captureRun(s, "1280x1024", true); }

BENCHMARK(BM_CaptureFrames640)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CaptureFrames1280)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CaptureVideo640)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CaptureVideo1280)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
