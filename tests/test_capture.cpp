// The capture tool run as a user runs it: the virtual clock renders every
// step, frames are numbered without a gap (across a scene change too, as
// ffmpeg's image-sequence reader needs) and deterministic, the trace
// follows the timeline, the sound starts with the music and is as long as
// the pictures, bad arguments fail clearly; the web video is the size
// x264's `veryfast` makes of the same pictures;
// supersampled pictures are the plain ones smoothed, a 16:9 picture is the
// letterboxed one, and the videos carry every picture and exactly the
// offline soundtrack (checked with ffprobe and ffmpeg), also when ffmpeg
// stops reading for a while. The picture pipeline's worker reports a failure
// to the render thread and never leaves it waiting.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/engine.h"
#include "music/music.h"
#include "support/command.h"
#include "support/files.h"
#include "tools/capture/capture_pictures.h"
#include "support/xm_test_writer.h"

namespace {

const std::string tool = OMBRIXAL_BIN_DIR "/ombrixal-capture";

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the tool with arguments, capturing standard output and error.
ToolRun capture(const std::string& args) {
    char errPath[] = "/tmp/capture-err-XXXXXX";
    int fd = mkstemp(errPath);
    close(fd);
    std::string cmd = tool + " " + args + " 2>" + errPath;
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(errPath);
    r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    unlink(errPath);
    return r;
}

// A file's bytes as a string, for comparing with text.
std::string readText(const std::string& path) {
    std::vector<uint8_t> bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// A picture file (PNG) decoded to RGB bytes by ffmpeg.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    int at(int x, int y, int c) const { return (uint8_t)rgb[((size_t)y * width + x) * 3 + c]; }
};
Picture decodePicture(const std::string& path, int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgb = commandOutput("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
    return p;
}

// One value of `ffprobe -show_entries` for a stream ("v:0", "a:0").
std::string probe(const std::string& file, const std::string& stream, const std::string& entry, bool count = false) {
    std::string out = commandOutput("ffprobe -v error " + std::string(count ? "-count_frames " : "") +
                                    "-select_streams " + stream + " -show_entries stream=" + entry +
                                    " -of default=noprint_wrappers=1:nokey=1 '" + file + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The soundtrack of a video decoded to 16-bit stereo.
std::string decodeSound(const std::string& file) {
    return commandOutput("ffmpeg -v error -i '" + file + "' -map 0:a -f s16le -acodec pcm_s16le -");
}

// The video's sound is exactly the offline render of the test soundtrack
// over that many pictures (lossless sound only).
void expectOfflineSound(const std::string& file, const std::string& song, long pictures) {
    std::string sound = decodeSound(file);
    ASSERT_EQ(sound.size(), (size_t)pictures * 1600 * 4);
    std::vector<int16_t> expected((size_t)pictures * 1600 * 2);
    MusicRenderer renderer;
    ASSERT_EQ(renderer.open(song.c_str(), 48000, 200, true), 0);
    renderer.render16(expected.data(), pictures * 1600);
    EXPECT_EQ(memcmp(sound.data(), expected.data(), sound.size()), 0);
}

// A process whose parent is `parent` and whose command name is `name`; -1
// when there is none.
pid_t childNamed(pid_t parent, const std::string& name) {
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    pid_t found = -1;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = (pid_t)atoi(entry->d_name);
        if (pid <= 0) continue;
        std::string stat = readText("/proc/" + std::string(entry->d_name) + "/stat");
        size_t open = stat.find('('), close = stat.rfind(')');
        int ppid = 0;
        char state;
        if (open == std::string::npos || close == std::string::npos ||
            sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
            continue;
        if (ppid == parent && stat.compare(open + 1, close - open - 1, name) == 0) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// Bytes a process has read so far (/proc/PID/io), -1 when not readable.
long long bytesRead(pid_t pid) {
    std::string io = readText("/proc/" + std::to_string(pid) + "/io");
    size_t at = io.find("rchar: ");
    return at == std::string::npos ? -1 : atoll(io.c_str() + at + 7);
}

// Pictures in the video, from the tool's summary line.
long picturesInSummary(const std::string& err) {
    size_t at = err.find(" pictures, ");
    if (at == std::string::npos) return -1;
    size_t start = err.rfind(' ', at - 1);
    return atol(err.c_str() + start + 1);
}

// Bytes of a file's video packets (its pictures, without the container or
// the sound).
long videoBytes(const std::string& file) {
    std::istringstream sizes(commandOutput("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" +
                                           file + "'"));
    long total = 0, n;
    while (sizes >> n) total += n;
    return total;
}

// SSIM of the RGB pictures a video shows (BT.709, limited range) against
// the lossless pictures of another file; 0 when ffmpeg gives none.
double ssimAgainst(const std::string& file, const std::string& lossless) {
    std::string log = commandOutput("ffmpeg -nostats -i '" + file + "' -i '" + lossless +
                                    "' -lavfi '[0:v]scale=in_color_matrix=bt709:in_range=tv,format=gbrp[a];"
                                    "[1:v]format=gbrp[b];[a][b]ssim' -f null - 2>&1");
    size_t at = log.find(" All:");
    return at == std::string::npos ? 0 : atof(log.c_str() + at + 5);
}

class Capture : public ::testing::Test {
protected:
    static std::string dir;
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/capture-test-XXXXXX";
        dir = mkdtemp(tmpl);
        mkdir((dir + "/data").c_str(), 0777);
        // The data folder holds a soundtrack only: the scenes run on without
        // their archives.
        writeFile(dir + "/data/TARVO.XM", buildTestXm(makeTestXmLoopSong()));
    }
    static void TearDownTestSuite() {
        std::string cmd = "rm -rf '" + dir + "'";
        if (system(cmd.c_str()) != 0) perror("rm");
    }
    std::string data() const { return "--data " + dir + "/data"; }
};
std::string Capture::dir;

TEST_F(Capture, EveryStepIsRenderedAndNumbered) {
    std::string out = dir + "/every";
    ToolRun r = capture(data() + " --size 64x48 --to 40 --frames " + out);
    ASSERT_EQ(r.status, 0) << r.err;
    for (int n = 1; n <= 40; n++) {
        char name[64];
        snprintf(name, sizeof name, "/frame-%06d.png", n);
        struct stat st;
        EXPECT_EQ(stat((out + name).c_str(), &st), 0) << name;
    }
    struct stat st;
    EXPECT_NE(stat((out + "/frame-000041.png").c_str(), &st), 0);
}

TEST_F(Capture, FrameSelectionAndDeterminism) {
    std::string a = dir + "/a", b = dir + "/b";
    ToolRun ra = capture(data() + " --size 96x64 --from 5 --to 35 --every 10 --frames " + a);
    ToolRun rb = capture(data() + " --size 96x64 --from 5 --to 35 --every 10 --frames " + b);
    ASSERT_EQ(ra.status, 0) << ra.err;
    ASSERT_EQ(rb.status, 0) << rb.err;
    for (int n : {5, 15, 25, 35}) {
        char name[64];
        snprintf(name, sizeof name, "/frame-%06d.png", n);
        std::string fa = readText(a + name), fb = readText(b + name);
        ASSERT_FALSE(fa.empty()) << name;
        EXPECT_EQ(fa, fb) << name;
        EXPECT_EQ(fa.compare(1, 3, "PNG"), 0);
    }
    struct stat st;
    EXPECT_NE(stat((a + "/frame-000006.png").c_str(), &st), 0);
}

TEST_F(Capture, TraceCountsUpdates) {
    ToolRun r = capture(data() + " --size 64x48 --to 25 --trace");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("total updates 25\n"), std::string::npos) << r.out;
    // Every trace line is one of the three forms.
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned a, b, c;
        bool phase = sscanf(line.c_str(), "scene %u phase %u update %u", &a, &b, &c) == 3;
        bool updates = sscanf(line.c_str(), "scene %u updates %u", &a, &b) == 2;
        bool total = sscanf(line.c_str(), "total updates %u", &a) == 1;
        EXPECT_TRUE(phase || updates || total) << line;
    }
}

TEST_F(Capture, SoundtrackStartsWithTheMusicAtTheProgramsGain) {
    std::string wav = dir + "/sound.wav";
    ToolRun r = capture(data() + " --wav " + wav + " --seconds 0.5");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bytes = readText(wav);
    ASSERT_EQ(bytes.size(), 44u + 24000u * 4u);
    EXPECT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(bytes.compare(8, 8, "WAVEfmt "), 0);
    std::vector<int16_t> expected(24000 * 2);
    MusicRenderer renderer;
    ASSERT_EQ(renderer.open((dir + "/data/TARVO.XM").c_str(), 48000, 200, true), 0);
    renderer.render16(expected.data(), 24000);
    EXPECT_EQ(memcmp(bytes.data() + 44, expected.data(), expected.size() * 2), 0);
}

// --wav without --seconds is as long as the pictures asked for: the length
// of the video the same run makes (from the music's start, through the
// loading caption and its pause, then 1/30 s per frame through --to), with
// frames, a video or nothing but --to; the offline render exactly. The
// summary says where the first frame written starts in it.
TEST_F(Capture, SoundIsAsLongAsThePictures) {
    ToolRun v = capture(data() + " --size 64x48 --to 40 --video " + dir + "/length.mkv");
    ASSERT_EQ(v.status, 0) << v.err;
    const long pictures = picturesInSummary(v.err), lead = pictures - 40;
    ASSERT_GT(lead, 61 + 37) << v.err;
    std::vector<int16_t> expected((size_t)pictures * 1600 * 2);
    MusicRenderer renderer;
    ASSERT_EQ(renderer.open((dir + "/data/TARVO.XM").c_str(), 48000, 200, true), 0);
    renderer.render16(expected.data(), (int)(pictures * 1600));

    struct Case {
        std::string args;
        long firstFrame;  // 0: none written
    } cases[] = {
        {"--to 40 --frames " + dir + "/length-all", 1},
        {"--from 31 --every 3 --to 40 --frames " + dir + "/length-some", 31},
        {"--to 40", 0},
        {"--to 40 --video " + dir + "/length-again.mp4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string wav = dir + "/length.wav";
        unlink(wav.c_str());
        ToolRun r = capture(data() + " --size 64x48 --wav " + wav + " " + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string bytes = readText(wav);
        ASSERT_EQ(bytes.size(), 44u + (size_t)pictures * 1600 * 4) << r.err;
        EXPECT_EQ(memcmp(bytes.data() + 44, expected.data(), expected.size() * 2), 0);
        char said[128];
        snprintf(said, sizeof said, "%.3f s of sound from the music's start", pictures / (double)UPDATES_PER_SECOND);
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        if (c.firstFrame > 0) {
            snprintf(said, sizeof said, "; frame %ld starts %.3f s into it", c.firstFrame, (lead + c.firstFrame - 1) / (double)UPDATES_PER_SECOND);
            EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        }
    }
}

TEST_F(Capture, BadArgumentsFailClearly) {
    struct Case {
        std::string args, message;
        int status;
    } cases[] = {
        {"--size abc", "bad --size", 2},
        {"--size 640x", "bad --size", 2},
        {"--size 8x8", "bad --size", 2},
        {"--every 0", "bad --every", 2},
        {"--to", "needs a value", 2},
        {"--bogus", "unknown option", 2},
        {"--data " + dir + "/missing --trace", "no data folder", 2},  // the last --data counts
        {"--frames /proc/forbidden/frames --to 2", "cannot write to the frames folder", 1},
        {"--supersample 0", "bad --supersample", 2},
        {"--supersample 5", "bad --supersample", 2},
        {"--preset dvd", "bad --preset", 2},
        {"--crf 52", "bad --crf", 2},
        {"--preset archive --crf 20", "--crf applies to the web preset only", 2},
        {"--video " + dir + "/v.mkv --crf 20", "--crf applies to the web preset only", 2},
        {"--size 65x48 --preset web --to 2 --video " + dir + "/odd.mp4", "needs an even width and height", 1},
        {"--size 8192x4096 --supersample 3 --to 2 --trace", "cannot draw a 24576x12288 picture", 1},
    };
    for (const Case& c : cases) {
        ToolRun r = capture(data() + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

// The real content, frame 100 (scene 0: the planet, its caption and the star
// field in the open band) at 16:9: plain, supersampled twice, and plain at
// twice the size (what the supersampled capture renders before filtering).
class CaptureContent : public Capture {
protected:
    static const int W = 320, H = 180;
    static Picture plain, smooth, large;
    static long handoverPictures;  // in the video through frame 480
    static std::string setUpFailure;
    void SetUp() override { ASSERT_TRUE(setUpFailure.empty()) << setUpFailure; }
    static void SetUpTestSuite() {
        Capture::SetUpTestSuite();
        const std::string args = " --data " OMBRIXAL_CONTENT_DIR " --from 100 --to 100 --frames " + dir;
        const std::string content = " --data " OMBRIXAL_CONTENT_DIR;
        ToolRun a = capture(args + "/plain --size 320x180"), b = capture(args + "/smooth --size 320x180 --supersample 2"),
                c = capture(args + "/large --size 640x360"),
                d = capture(content + " --to 100 --size 320x180 --video " + dir + "/web.mp4"),
                e = capture(content + " --to 100 --size 320x180 --video " + dir + "/lossless.mkv"),
                f = capture(content + " --from 440 --to 480 --size 64x48 --frames " + dir + "/handover --video " + dir +
                            "/handover.mkv"),
                g = capture(content + " --to 100 --size 320x180 --crf 0 --video " + dir + "/web-crf0.mp4");
        // No assertion here: gtest reports every case of a suite whose set-up
        // failed as skipped, which CTest shows as a skip; SetUp fails each
        // case with the reason instead.
        for (const ToolRun* r : {&a, &b, &c, &d, &e, &f, &g})
            if (r->status != 0) {
                setUpFailure = "a capture failed (status " + std::to_string(r->status) + "): " + r->err;
                return;
            }
        handoverPictures = picturesInSummary(f.err);
        plain = decodePicture(dir + "/plain/frame-000100.png", W, H);
        smooth = decodePicture(dir + "/smooth/frame-000100.png", W, H);
        large = decodePicture(dir + "/large/frame-000100.png", 2 * W, 2 * H);
    }
};
Picture CaptureContent::plain, CaptureContent::smooth, CaptureContent::large;
long CaptureContent::handoverPictures;
std::string CaptureContent::setUpFailure;

// Frames 440 to 480 span scene 0's end (its last update is 461, in the step
// that starts scene 1): ffmpeg's image-sequence reader takes all 41, and
// they are the video's last 41 pictures, one per 1/30 s.
TEST_F(CaptureContent, FramesAcrossASceneChangeAreTheVideosPictures) {
    const size_t bytes = 64 * 48 * 3;
    std::string frames = commandOutput("ffmpeg -v error -framerate 30 -start_number 440 -i '" + dir +
                                       "/handover/frame-%06d.png' -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(frames.size(), 41 * bytes);
    std::string video = commandOutput("ffmpeg -v error -i '" + dir + "/handover.mkv' -map 0:v -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(video.size(), handoverPictures * bytes);
    ASSERT_GT(handoverPictures, 480);
    for (size_t n = 0; n < 41; n++)
        EXPECT_TRUE(frames.compare(n * bytes, bytes, video, video.size() - (41 - n) * bytes, bytes) == 0) << "frame " << 440 + n;
    // Frame 440 is scene 0's washed-out band, frame 480 scene 1's black
    // with the first credits: the change is in the sequence.
    auto mean = [&](size_t n) {
        double sum = 0;
        for (size_t i = n * bytes; i < (n + 1) * bytes; i++) sum += (uint8_t)frames[i];
        return sum / bytes;
    };
    EXPECT_GT(mean(0) - mean(40), 50.0);
}

// The web video is the size x264's `veryfast` gives the same pictures at the
// same CRF (at most 1.3 times), and shows them at least as well (SSIM
// against the lossless pictures, within 0.001).
TEST_F(CaptureContent, WebVideoIsTheSizeOfVeryfastAtTheSameQuality) {
    const std::string lossless = dir + "/lossless.mkv", reference = dir + "/veryfast.mp4";
    ASSERT_EQ(runCommand("ffmpeg -v error -y -i '" + lossless + "' -map 0:v -vf scale=out_color_matrix=bt709:out_range=tv "
                         "-c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p '" + reference + "'").status, 0);
    long web = videoBytes(dir + "/web.mp4"), veryfast = videoBytes(reference);
    ASSERT_GT(veryfast, 0);
    EXPECT_LE(web, veryfast * 13 / 10) << web << " bytes against " << veryfast;
    double webSsim = ssimAgainst(dir + "/web.mp4", lossless), veryfastSsim = ssimAgainst(reference, lossless);
    ASSERT_GT(veryfastSsim, 0.5);
    EXPECT_GE(webSsim, veryfastSsim - 0.001) << webSsim << " against " << veryfastSsim;
}

// The web video's last picture (frame 100) shows what the PNG of frame 100
// shows: same orientation and colours, with the loss of 4:2:0 and H.264.
TEST_F(CaptureContent, WebVideoShowsThePictureInItsColours) {
    Picture video;
    video.width = W;
    video.height = H;
    video.rgb = commandOutput("ffmpeg -v error -i '" + dir + "/web.mp4' -map 0:v -vf "
                              "reverse,scale=in_color_matrix=bt709:in_range=tv,format=rgb24 -frames:v 1 -f rawvideo -");
    ASSERT_EQ(video.rgb.size(), plain.rgb.size());
    double error = 0, mean[2][3] = {};
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) {
                error += std::abs(video.at(x, y, c) - plain.at(x, y, c));
                mean[0][c] += plain.at(x, y, c);
                mean[1][c] += video.at(x, y, c);
            }
    EXPECT_LT(error / (W * H * 3), 4.0);
    for (int c = 0; c < 3; c++) EXPECT_NEAR(mean[1][c] / (W * H), mean[0][c] / (W * H), 2.0) << "channel " << c;
}

// --crf 0 makes a lossless web video (in the profile that holds it): its
// last picture is frame 100 exactly as converted to Y'CbCr.
TEST_F(CaptureContent, WebVideoAtCrfZeroIsLossless) {
    std::string file = dir + "/web-crf0.mp4";
    EXPECT_EQ(probe(file, "v:0", "profile"), "High 4:4:4 Predictive");
    std::string last = commandOutput("ffmpeg -v error -i '" + file +
                                     "' -map 0:v -vf reverse -frames:v 1 -f rawvideo -pix_fmt yuv420p -");
    std::vector<uint8_t> bgra((size_t)W * H * 4), yuv((size_t)W * H * 3 / 2);
    ASSERT_EQ(plain.rgb.size(), (size_t)W * H * 3);
    for (size_t i = 0; i < (size_t)W * H; i++)
        for (int c = 0; c < 3; c++) bgra[i * 4 + 2 - c] = (uint8_t)plain.rgb[i * 3 + c];
    bgraToYuv420(bgra.data(), W, H, yuv.data());
    ASSERT_EQ(last.size(), yuv.size());
    EXPECT_EQ(memcmp(last.data(), yuv.data(), yuv.size()), 0);
}

TEST_F(CaptureContent, SupersampledPictureIsThePlainOneSmoothed) {
    ASSERT_EQ(plain.rgb.size(), (size_t)W * H * 3);
    ASSERT_EQ(smooth.rgb.size(), plain.rgb.size());
    ASSERT_EQ(large.rgb.size(), plain.rgb.size() * 4);
    // The same mean colour as the plain picture.
    for (int c = 0; c < 3; c++) {
        double mean[2] = {};
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) mean[0] += plain.at(x, y, c), mean[1] += smooth.at(x, y, c);
        EXPECT_NEAR(mean[1] / (W * H), mean[0] / (W * H), 1.0) << "channel " << c;
    }
    // Each pixel the rounded mean of its 2x2 block of the large picture (the
    // edges take intermediate values), except the rows of the band's edge
    // lines, which keep their width in output pixels (the large picture's
    // are narrower).
    int compared = 0, different = 0;
    for (int y = 0; y < H; y++) {
        if (std::abs(y - 30) <= 7 || std::abs(y - 149) <= 7) continue;
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) {
                int sum = large.at(2 * x, 2 * y, c) + large.at(2 * x + 1, 2 * y, c) + large.at(2 * x, 2 * y + 1, c) +
                          large.at(2 * x + 1, 2 * y + 1, c);
                EXPECT_LE(std::abs(smooth.at(x, y, c) - (sum + 2) / 4), 1) << x << "," << y << " channel " << c;
                different += smooth.at(x, y, c) != plain.at(x, y, c);
                compared++;
                if (HasFailure()) return;
            }
    }
    // And it is not simply the plain picture.
    EXPECT_GT(different, compared / 100);
}

TEST_F(CaptureContent, SixteenByNinePictureIsLetterboxed) {
    // The open band: black bars of a sixth of the height above and below.
    auto rowMax = [](const Picture& p, int y) {
        int m = 0;
        for (int x = 0; x < p.width; x++)
            for (int c = 0; c < 3; c++) m = std::max(m, p.at(x, y, c));
        return m;
    };
    for (const Picture* p : {&plain, &smooth}) {
        ASSERT_EQ(p->rgb.size(), (size_t)W * H * 3);
        for (int y = 0; y < 28; y++) {
            EXPECT_EQ(rowMax(*p, y), 0) << "top bar row " << y;
            EXPECT_EQ(rowMax(*p, H - 1 - y), 0) << "bottom bar row " << H - 1 - y;
        }
        // The edge glow lines the band; the band holds the picture.
        EXPECT_GT(rowMax(*p, 31), 150);
        EXPECT_GT(rowMax(*p, H - 32), 150);
        for (int y = 40; y < H - 40; y += 10) EXPECT_GT(rowMax(*p, y), 40) << "band row " << y;
    }
    // The edge lines keep their width when supersampled: as much light along
    // each edge of the band as in the plain picture.
    for (int edge : {30, 149}) {
        double light[2] = {};
        for (int y = edge - 7; y <= edge + 7; y++)
            for (int x = 0; x < W; x++) light[0] += plain.at(x, y, 2), light[1] += smooth.at(x, y, 2);
        EXPECT_NEAR(light[1], light[0], light[0] * 0.04) << "edge at row " << edge;
    }
}

TEST_F(Capture, WebPresetFileHasEveryPictureAndTheWholeSound) {
    std::string file = dir + "/web.mp4";
    ToolRun r = capture(data() + " --size 64x48 --to 12 --preset web --crf 30 --video " + file);
    ASSERT_EQ(r.status, 0) << r.err;
    long pictures = picturesInSummary(r.err);
    // The loading caption's 61 pictures and its 1250 ms pause come first.
    ASSERT_GT(pictures, 61 + 37 + 12) << r.err;
    EXPECT_EQ(probe(file, "v:0", "codec_name,profile,pix_fmt,width,height"), "h264\nHigh\n64\n48\nyuv420p");
    EXPECT_EQ(probe(file, "v:0", "nb_read_frames", true), std::to_string(pictures));
    EXPECT_NEAR(atof(probe(file, "v:0", "duration").c_str()), pictures / (double)UPDATES_PER_SECOND, 0.001);
    EXPECT_EQ(probe(file, "a:0", "codec_name,sample_rate,channels"), "aac\n48000\n2");
    EXPECT_NEAR(atof(probe(file, "a:0", "duration").c_str()), pictures / (double)UPDATES_PER_SECOND, 0.001);
    EXPECT_NEAR(atof(probe(file, "a:0", "bit_rate").c_str()), 256000, 40000);
    EXPECT_EQ(decodeSound(file).size(), (size_t)pictures * 1600 * 4);
    // Fast start: the index comes before the media data.
    std::string bytes = readText(file);
    ASSERT_NE(bytes.find("moov"), std::string::npos);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    EXPECT_NE(r.err.find("web preset"), std::string::npos) << r.err;
}

TEST_F(Capture, ArchiveSoundIsTheOfflineRenderAndPicturesAreLossless) {
    std::string file = dir + "/archive.mkv", frames = dir + "/archive-frames";
    ToolRun r = capture(data() + " --size 64x48 --to 12 --from 12 --frames " + frames + " --video " + file);
    ASSERT_EQ(r.status, 0) << r.err;
    long pictures = picturesInSummary(r.err);
    ASSERT_GT(pictures, 61 + 37 + 12) << r.err;
    EXPECT_EQ(probe(file, "v:0", "codec_name"), "ffv1");
    EXPECT_EQ(probe(file, "a:0", "codec_name"), "flac");
    EXPECT_EQ(probe(file, "v:0", "nb_read_frames", true), std::to_string(pictures));
    expectOfflineSound(file, dir + "/data/TARVO.XM", pictures);
    // The last picture is frame 12, exactly as its PNG.
    std::string last = commandOutput("ffmpeg -v error -i '" + file + "' -map 0:v -vf reverse -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    EXPECT_EQ(last, decodePicture(frames + "/frame-000012.png", 64, 48).rgb);
}

// ffmpeg may stop reading for a while (a loaded machine, a slow disk; here
// it is stopped for 2 s): the capture waits for it and the video still has
// every picture and every sample. The pictures are tiny beside their sound
// (16 x 16 in Y'CbCr: 384 bytes, against 6400 of sound), so it is the
// sound's pipe that fills while ffmpeg is stopped.
TEST_F(Capture, VideoIsWholeWhenFfmpegStopsReadingForAWhile) {
    std::string file = dir + "/stopped.mp4", errPath = dir + "/stopped.err";
    std::string dataDir = dir + "/data";
    pid_t capturePid = fork();
    if (capturePid == 0) {
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), null = open("/dev/null", O_WRONLY);
        dup2(err, 2);
        dup2(null, 1);
        execl(tool.c_str(), tool.c_str(), "--data", dataDir.c_str(), "--size", "16x16", "--preset", "web", "--to",
              "60", "--video", file.c_str(), (char*)nullptr);
        _exit(127);
    }
    ASSERT_GT(capturePid, 0);
    // The encoder starts before the first picture is rendered. Stop it as
    // soon as it is there; give up only if the tool ends without one.
    pid_t ffmpeg = -1;
    int status = 0;
    bool ended = false;
    while (ffmpeg < 0 && !ended) {
        ffmpeg = childNamed(capturePid, "ffmpeg");
        if (ffmpeg < 0) {
            ended = waitpid(capturePid, &status, WNOHANG) == capturePid;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_FALSE(ended) << "the tool ended without starting ffmpeg:\n" << readText(errPath);
    ASSERT_EQ(kill(ffmpeg, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long long readWhileStopped = bytesRead(ffmpeg);
    kill(ffmpeg, SIGCONT);
    ASSERT_EQ(waitpid(capturePid, &status, 0), capturePid);
    std::string err = readText(errPath);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;

    long pictures = picturesInSummary(err);
    ASSERT_GT(pictures, 61 + 37 + 60) << err;
    // ffmpeg was stopped before it had read the whole input (else the test
    // proves nothing).
    if (readWhileStopped >= 0) {
        EXPECT_LT(readWhileStopped, pictures * (384 + 6400));
    }
    EXPECT_EQ(probe(file, "v:0", "nb_read_frames", true), std::to_string(pictures));
    EXPECT_EQ(decodeSound(file).size(), (size_t)pictures * 1600 * 4);
}

// The encoder itself, with ffmpeg stopped before anything is written: a
// write to a full pipe waits for ffmpeg to read again instead of taking the
// pause for its end. A few pictures (all the pipe takes while ffmpeg starts)
// and then the sound of all of them, several times what the sound pipe
// holds; every picture and sample reaches the file.
TEST_F(Capture, EncoderWaitsWhileFfmpegIsStopped) {
    const int W = 16, H = 16, PICTURES = 24, FIRST = 2, SOUND = 1600 * PICTURES;
    std::string file = dir + "/encoder-stopped.mkv";
    VideoEncoder video;
    ASSERT_TRUE(video.open(file.c_str(), W, H, 48000, PRESET_ARCHIVE, -1));
    const pid_t ffmpeg = video.pid;
    ASSERT_EQ(kill(ffmpeg, SIGSTOP), 0);
    std::thread resume([ffmpeg] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        kill(ffmpeg, SIGCONT);
    });
    std::vector<int16_t> sound((size_t)SOUND * 2);
    for (size_t i = 0; i < sound.size(); i++) sound[i] = (int16_t)(i * 7919);
    std::vector<std::vector<uint8_t>> pictures(PICTURES, std::vector<uint8_t>((size_t)W * H * 4));
    for (int n = 0; n < PICTURES; n++)
        for (size_t i = 0; i < pictures[n].size(); i++) pictures[n][i] = (uint8_t)(n * 37 + i * 3);
    bool ok = true;
    for (int n = 0; n < FIRST; n++) ok = ok && video.addFrame(pictures[n].data());
    ok = ok && video.addSound(sound.data(), SOUND);
    for (int n = FIRST; n < PICTURES; n++) ok = ok && video.addFrame(pictures[n].data());
    resume.join();
    if (!ok) video.abandon();
    ASSERT_TRUE(ok) << "a write gave up while ffmpeg was stopped";
    ASSERT_TRUE(video.finish());

    EXPECT_EQ(probe(file, "v:0", "nb_read_frames", true), std::to_string(PICTURES));
    std::string decoded = decodeSound(file);
    ASSERT_EQ(decoded.size(), sound.size() * 2);
    EXPECT_EQ(memcmp(decoded.data(), sound.data(), decoded.size()), 0);
    // Lossless pictures, in order: the last one is the last written.
    std::string last = commandOutput("ffmpeg -v error -i '" + file +
                                     "' -map 0:v -vf reverse -frames:v 1 -f rawvideo -pix_fmt bgra -");
    ASSERT_EQ(last.size(), pictures.back().size());
    for (size_t i = 0; i < last.size(); i++) {
        if (i % 4 != 3) { ASSERT_EQ((uint8_t)last[i], pictures.back()[i]) << "byte " << i; }
    }
}

// An ffmpeg that has died is not waited for: the write that finds the sound
// pipe full fails, and finish() reports the failure and leaves no file.
TEST_F(Capture, EncoderGivesUpOnADeadFfmpeg) {
    std::string file = dir + "/dead.mkv";
    VideoEncoder video;
    ASSERT_TRUE(video.open(file.c_str(), 16, 16, 48000, PRESET_ARCHIVE, -1));
    ASSERT_EQ(kill(video.pid, SIGKILL), 0);
    const int frames = 1600 * 24;  // several times what the sound pipe holds
    std::vector<int16_t> sound((size_t)frames * 2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(video.addSound(sound.data(), frames));
    EXPECT_FALSE(video.finish());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ffmpeg failed while encoding " + file), std::string::npos) << err;
    struct stat st;
    EXPECT_NE(stat(file.c_str(), &st), 0);
    EXPECT_NE(stat((file + ".part").c_str(), &st), 0);
}

// A picture that cannot be written fails the pipeline: the worker tells the
// render thread through `failed`, which the render thread polls between its
// pictures while the worker runs, reports the failure once, and keeps
// freeing buffers, so the render thread never waits for ever.
TEST(PicturePipeline, FailureReachesTheRenderThreadAndNothingWaitsForEver) {
    PicturePipeline p;
    p.width = 8;
    p.height = 4;
    p.factor = 2;
    p.framesDir = "/proc/no-such-folder";
    p.start(2);
    testing::internal::CaptureStderr();
    int b = p.acquire();
    p.submit({b, 1, 0});
    // The render thread's poll, as between two pictures; a failure that never
    // arrives ends the test after a minute.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!p.failed && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(p.failed);
    // More pictures than buffers after the failure: each is dropped.
    for (long frame = 2; frame <= 6; frame++) {
        b = p.acquire();
        std::fill(p.pool[b].begin(), p.pool[b].end(), (uint8_t)frame);
        p.submit({b, frame, 0});
    }
    EXPECT_FALSE(p.finish());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write /proc/no-such-folder/frame-000001.png"), std::string::npos) << err;
    EXPECT_EQ(err.find("frame-000002"), std::string::npos) << "dropped after the failure\n" << err;
}

// Colours in BT.709 limited range: the standard's values for black, white
// and the primaries; each chroma sample the mean of its 2 x 2 block.
TEST(PictureConversion, Bt709LimitedRange) {
    struct Case {
        uint8_t r, g, b, y, cb, cr;
    } cases[] = {
        {0, 0, 0, 16, 128, 128},       {255, 255, 255, 235, 128, 128}, {128, 128, 128, 126, 128, 128},
        {255, 0, 0, 63, 102, 240},     {0, 255, 0, 173, 42, 26},       {0, 0, 255, 32, 240, 118},
        {255, 255, 0, 219, 16, 138},   {0, 255, 255, 188, 154, 16},    {255, 0, 255, 78, 214, 230},
    };
    for (const Case& k : cases) {
        // A 2 x 2 picture of one colour (alpha ignored).
        uint8_t bgra[16];
        for (int i = 0; i < 4; i++) bgra[i * 4] = k.b, bgra[i * 4 + 1] = k.g, bgra[i * 4 + 2] = k.r, bgra[i * 4 + 3] = 77;
        uint8_t yuv[6];
        bgraToYuv420(bgra, 2, 2, yuv);
        std::string what = std::to_string(k.r) + "," + std::to_string(k.g) + "," + std::to_string(k.b);
        for (int i = 0; i < 4; i++) EXPECT_EQ(yuv[i], k.y) << what;
        EXPECT_EQ(yuv[4], k.cb) << what;
        EXPECT_EQ(yuv[5], k.cr) << what;
    }
    // A 4 x 2 picture: the left block red above blue, the right block white
    // and black side by side. Luma per pixel, row by row; chroma per block.
    const uint8_t R[4] = {0, 0, 255, 0}, B[4] = {255, 0, 0, 0}, W[4] = {255, 255, 255, 0}, K[4] = {0, 0, 0, 0};
    const uint8_t* pixels[8] = {R, R, W, K, B, B, W, K};
    uint8_t bgra[32], yuv[12];
    for (int i = 0; i < 8; i++) memcpy(bgra + i * 4, pixels[i], 4);
    bgraToYuv420(bgra, 4, 2, yuv);
    const uint8_t expected[12] = {63, 63, 235, 16, 32, 32, 235, 16,
                                  /* Cb */ 171, 128, /* Cr */ 179, 128};
    for (int i = 0; i < 12; i++) EXPECT_EQ(yuv[i], expected[i]) << "byte " << i;
}

// Filtering down: every output pixel the rounded mean of its block, the rows
// turned top first, for every factor, on a picture of noise.
TEST(PictureConversion, FilterDownAveragesBlocks) {
    const int W = 37, H = 5;
    for (int factor = 1; factor <= 4; factor++) {
        const int sw = W * factor, sh = H * factor;
        std::vector<uint8_t> src((size_t)sw * sh * 4), dst((size_t)W * H * 4);
        uint32_t seed = 12345;
        for (uint8_t& v : src) v = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 24);
        filterDown(src.data(), W, H, factor, dst.data());
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                for (int c = 0; c < 4; c++) {
                    int sum = 0;
                    for (int k = 0; k < factor; k++)
                        for (int j = 0; j < factor; j++) {
                            int row = sh - 1 - (y * factor + k);  // bottom row first in the source
                            sum += src[((size_t)row * sw + x * factor + j) * 4 + c];
                        }
                    int area = factor * factor;
                    ASSERT_EQ(dst[((size_t)y * W + x) * 4 + c], (sum + area / 2) / area)
                        << "factor " << factor << " at " << x << "," << y << " channel " << c;
                }
    }
}

}  // namespace
