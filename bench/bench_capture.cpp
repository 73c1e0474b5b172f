// Capture speed: frames per second of the capture tool over the first 300
// updates of the production with the real content, at 800x600 and 1920x1080,
// plain and supersampled twice, rendering alone (--stats) and writing the
// web and the archive video. The three runs of a size follow each other, so
// the video runs are compared with the rendering of the same moment:
// `of_render` is a video run's frames per second over the rendering run's
// (the aim is 0.9 or more). The rate is the tool's own (from scene 0's start
// to the end of the encode, so the loading is left out); `MB` is the size of
// the video file.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

const int FRAMES = 300;
const std::string DIR = "/tmp/ombrixal-bench-capture";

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

void capture(benchmark::State& state, const char* size, int supersample, const char* mode) {
    std::string key = std::string(size) + "x" + std::to_string(supersample);
    std::string video = mode[0] == 'w' ? DIR + "/v.mp4" : DIR + "/v.mkv";
    std::string args = std::string("--size ") + size + " --supersample " + std::to_string(supersample) +
                       (mode[0] == 's' ? std::string(" --stats") : " --preset " + std::string(mode) + " --video " + video);
    for (auto _ : state) {
        std::string clean = "rm -rf " + DIR + " && mkdir -p " + DIR;
        if (system(clean.c_str()) != 0) state.SkipWithError("cannot prepare the output folder");
        double fps = runCapture(args);
        if (fps <= 0) {
            state.SkipWithError("the capture failed");
            break;
        }
        state.SetIterationTime(FRAMES / fps);
        state.counters["fps"] = fps;
        if (mode[0] == 's') {
            renderRate[key] = fps;
        } else {
            struct stat st;
            if (stat(video.c_str(), &st) == 0) state.counters["MB"] = st.st_size / 1e6;
            if (renderRate.count(key)) state.counters["of_render"] = fps / renderRate[key];
        }
    }
}

void registerAll() {
    for (const char* size : {"800x600", "1920x1080"})
        for (int supersample : {1, 2})
            for (const char* mode : {"stats", "web", "archive"}) {
                std::string name = std::string("Capture/") + size + "/ss" + std::to_string(supersample) + "/" + mode;
                benchmark::RegisterBenchmark(name.c_str(), capture, size, supersample, mode)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kSecond);
            }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
