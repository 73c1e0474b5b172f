// Capture speed: frames per second of the capture tool over the first
// updates of the production with the real content (1500 by default: scene 0
// and the landscape of scene 1; OMBRIXAL_BENCH_CAPTURE_FRAMES sets another
// number), at 800x600 and 1920x1080, plain and supersampled twice: rendering
// alone (--stats), writing PNG frames, and writing the web and the archive
// video. The runs of a size follow each other, so the others are compared
// with the rendering of the same moment: `of_render` is a run's frames per
// second over the rendering run's (what the outputs cost; no aim: on a
// machine without a GPU the encoder shares the cores with the renderer, and
// capture_ways.sh compares the one-pass video with the usual other way).
// The rate is the tool's own (from scene 0's start to the end of the encode,
// so the loading is left out); `MB` is the size of the video or the frames.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "support/files.h"

namespace {

int FRAMES = 1500;
std::string OUT_DIR;  // private to this run, removed at its end

std::map<std::string, double> renderRate;  // size and supersampling -> frames/s of the --stats run

// Runs the tool; the frames per second from its summary line, 0 on failure.
double runCapture(const std::string& args) {
    std::string cmd = OMBRIXAL_BIN_DIR "/ombrixal-capture --data " OMBRIXAL_CONTENT_DIR " --to " +
                      std::to_string(FRAMES) + " " + args + " 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 0;
    char line[1024];
    double fps = 0;
    while (fgets(line, sizeof line, p)) {
        const char* at = strstr(line, "capture: done: ");
        const char* rate = at ? strstr(at, " frames/s") : nullptr;
        if (!rate) continue;
        const char* start = rate;
        while (start > at && start[-1] != ' ') start--;
        fps = atof(start);
    }
    return pclose(p) == 0 ? fps : 0;
}

// Bytes of a file, or of the files in a folder.
double bytesIn(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) return (double)st.st_size;
    double total = 0;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && stat((path + "/" + e->d_name).c_str(), &st) == 0) total += (double)st.st_size;
        closedir(d);
    }
    return total;
}

void capture(benchmark::State& state, const char* size, int supersample, const char* mode) {
    std::string key = std::string(size) + "x" + std::to_string(supersample);
    const std::string m = mode;
    std::string output = m == "web" ? OUT_DIR + "/v.mp4" : m == "archive" ? OUT_DIR + "/v.mkv" : OUT_DIR + "/frames";
    std::string args = std::string("--size ") + size + " --supersample " + std::to_string(supersample);
    if (m == "stats") args += " --stats";
    else if (m == "frames") args += " --frames " + output;
    else args += " --preset " + m + " --video " + output;
    for (auto _ : state) {
        std::string clean = "rm -rf " + OUT_DIR + " && mkdir -p " + OUT_DIR;
        if (system(clean.c_str()) != 0) state.SkipWithError("cannot prepare the output folder");
        double fps = runCapture(args);
        if (fps <= 0) {
            state.SkipWithError("the capture failed");
            break;
        }
        state.SetIterationTime(FRAMES / fps);
        state.counters["fps"] = fps;
        if (m == "stats") {
            renderRate[key] = fps;
        } else {
            state.counters["MB"] = bytesIn(output) / 1e6;
            if (renderRate.count(key)) state.counters["of_render"] = fps / renderRate[key];
        }
    }
}

void registerAll() {
    for (const char* size : {"800x600", "1920x1080"})
        for (int supersample : {1, 2})
            for (const char* mode : {"stats", "frames", "web", "archive"}) {
                std::string name = std::string("Capture/") + size + "/ss" + std::to_string(supersample) + "/" + mode;
                benchmark::RegisterBenchmark(name.c_str(), capture, size, supersample, mode)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
            }
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* n = getenv("OMBRIXAL_BENCH_CAPTURE_FRAMES")) FRAMES = std::max(1, atoi(n));
    OUT_DIR = testTempDir("ombrixal_bench_capture");
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string clean = "rm -rf '" + OUT_DIR + "'";
    return system(clean.c_str()) == 0 ? 0 : 1;
}
