// Video playback costs per frame of a 640 x 360 clip in VP8, VP9 and Theora: decoding, the
// RGBA conversion and the texture upload, each in ms per frame, beside ffmpeg decoding the same
// clip to raw frames (ffmpeg -benchmark, its real time divided by the frames).
//
// The clips (48 frames of testsrc2 at 24 fps) are made by ffmpeg into a temporary folder when
// the program starts; without ffmpeg every case is skipped. Run under a virtual display:
//     xvfb-run -a build/<release build>/bench/video_bench
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "VideoDecoder/OggVideoDecoder.h"
#include "VideoDecoder/WebmVideoDecoder.h"
#include "VideoDecoder/YUVConversion.h"

using namespace QOREngine;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 48;

const char* const kClipNames[] = {"clip_vp8.webm", "clip_vp9.webm", "clip_theora.ogv"};

struct ClipFolder {
    std::filesystem::path path;
    bool ok = false;
    ClipFolder() {
        char pattern[] = "/tmp/qor-video-bench-XXXXXX";
        if (!mkdtemp(pattern)) return;
        path = pattern;
        if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return;
        const std::string source = "-f lavfi -i testsrc2=size=640x360:rate=24 -frames:v 48 -pix_fmt yuv420p";
        const std::string encoders[] = {
            "-c:v libvpx -b:v 1M -deadline good -cpu-used 4",
            "-c:v libvpx-vp9 -b:v 1M -deadline good -cpu-used 4 -row-mt 1",
            "-c:v libtheora -q:v 7",
        };
        ok = true;
        for (int i = 0; i < 3; ++i) {
            const std::string command = "ffmpeg -hide_banner -loglevel error -y " + source + " " +
                                        encoders[i] + " '" + (path / kClipNames[i]).string() + "'";
            ok = ok && std::system(command.c_str()) == 0;
        }
        if (ok) INSTANCE(ResourceManager)->setRootDirectoryPath(path.string() + "/");
    }
    ~ClipFolder() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
    }
};

ClipFolder& clips() {
    static ClipFolder folder;
    return folder;
}

std::unique_ptr<VideoDecoder> openClip(benchmark::State& state) {
    const std::string name = kClipNames[state.range(0)];
    state.SetLabel(name);
    if (!clips().ok) {
        state.SkipWithError("ffmpeg could not make the clips (apt-get install ffmpeg)");
        return nullptr;
    }
    std::unique_ptr<VideoDecoder> decoder;
    if (name.find(".webm") != std::string::npos)
        decoder = std::make_unique<WebmVideoDecoder>();
    else
        decoder = std::make_unique<OggVideoDecoder>();
    decoder->setLooped(true);
    if (!decoder->open(name.c_str())) {
        state.SkipWithError("the clip does not open");
        return nullptr;
    }
    return decoder;
}

// Decoding one frame (looped, so the clip never runs out).
void BM_VideoDecode(benchmark::State& state) {
    auto decoder = openClip(state);
    if (!decoder) return;
    VideoFrame frame;
    for (auto _ : state) {
        if (!decoder->decodeNextFrame(frame)) {
            state.SkipWithError("decoding failed");
            break;
        }
    }
}
BENCHMARK(BM_VideoDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The RGBA conversion of one decoded frame into a 640 x 360 buffer.
void BM_VideoConvert(benchmark::State& state) {
    auto decoder = openClip(state);
    if (!decoder) return;
    VideoFrame frame;
    if (!decoder->decodeNextFrame(frame)) {
        state.SkipWithError("decoding failed");
        return;
    }
    const YUVConversion yuv;
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        yuv.convertFrame(frame, false, rgba.data(), rgba.size(), kWidth, kHeight, 0.0f, 0.0f);
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_VideoConvert)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The same with soft borders (per-pixel float factors).
void BM_VideoConvertSoftEdges(benchmark::State& state) {
    auto decoder = openClip(state);
    if (!decoder) return;
    VideoFrame frame;
    if (!decoder->decodeNextFrame(frame)) return;
    const YUVConversion yuv;
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        yuv.convertFrame(frame, false, rgba.data(), rgba.size(), kWidth, kHeight, 20.0f, 20.0f);
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_VideoConvertSoftEdges)->Arg(0)->Unit(benchmark::kMillisecond);

// What the software display path does per shown frame: decode, convert into the texture-sized
// buffer and upload it through the engine's texture (finished on the GPU).
void BM_VideoDecodeConvertUpload(benchmark::State& state) {
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    auto decoder = openClip(state);
    if (!decoder) return;
    Ptr<Texture> texture =
        CreateEmptyTexture(Vector2<int>(kWidth, kHeight), PixelFormatRGBA8888, "bench video");
    const Vector2<int> size = texture->getTextureSize();
    for (auto _ : state) {
        uint8_t* pixels = nullptr;
        if (!decoder->decodeNextFrameRGBA(&pixels, size.x, size.y)) {
            state.SkipWithError("decoding failed");
            break;
        }
        texture->setData(pixels);
        glFinish();
    }
}
BENCHMARK(BM_VideoDecodeConvertUpload)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The upload alone of one converted frame.
void BM_VideoUpload(benchmark::State& state) {
    RenderSystemOGL* system = benchRenderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    auto decoder = openClip(state);
    if (!decoder) return;
    Ptr<Texture> texture =
        CreateEmptyTexture(Vector2<int>(kWidth, kHeight), PixelFormatRGBA8888, "bench video");
    const Vector2<int> size = texture->getTextureSize();
    uint8_t* pixels = nullptr;
    if (!decoder->decodeNextFrameRGBA(&pixels, size.x, size.y)) return;
    for (auto _ : state) {
        texture->setData(pixels);
        glFinish();
    }
}
BENCHMARK(BM_VideoUpload)->Arg(0)->Unit(benchmark::kMillisecond);

// ffmpeg decoding the same clip to raw frames: one iteration is one run of the whole clip,
// reported per frame (its "rtime" divided by the frames).
void BM_FfmpegDecodeToRaw(benchmark::State& state) {
    const std::string name = kClipNames[state.range(0)];
    state.SetLabel(name);
    if (!clips().ok) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    const std::string command = "ffmpeg -hide_banner -nostdin -benchmark -threads 1 -i '" +
                                (clips().path / name).string() +
                                "' -f rawvideo -pix_fmt yuv420p -y /dev/null 2>&1";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("ffmpeg did not run");
            break;
        }
        double seconds = -1.0;
        char line[512];
        while (std::fgets(line, sizeof(line), pipe)) {
            const char* at = std::strstr(line, "rtime=");
            if (at) seconds = std::atof(at + 6);
        }
        pclose(pipe);
        if (seconds < 0) {
            state.SkipWithError("no ffmpeg benchmark line");
            break;
        }
        state.SetIterationTime(seconds / kFrames);
    }
}
BENCHMARK(BM_FfmpegDecodeToRaw)->DenseRange(0, 2)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
