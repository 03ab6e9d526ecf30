// Rendering benchmarks, in a real window (run under Xvfb with Mesa's software renderer):
//   PNG and JPEG decoding (pixel bytes per second), texture upload, the frame cost of N animated
//   sprites split into update, pre-render and render (us per sprite), 100 PNG textures of
//   256 x 256 loaded through the loader thread beside the same files decoded with plain libpng,
//   and what a screenshot adds to its 1366 x 768 frame (read-back and JPEG).
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GameObjects/SpriteEntity.h"
#include "Render/RenderSystemOGL.h"
#include "ResourceManager/ImageDecoders.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"
#include "Utilities/BitmapSave.h"

using namespace QOREngine;
namespace fs = std::filesystem;

namespace {

RenderSystemOGL* renderSystem() { return benchRenderSystem(); }

// A 256 x 256 picture with smooth areas and detail, like game art.
std::vector<uint8_t> artPixels(int size, uint32_t seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
            seed = seed * 1664525u + 1013904223u;
            p[0] = static_cast<uint8_t>(x + (seed >> 29));
            p[1] = static_cast<uint8_t>(y * 2 + ((x / 16) % 2) * 40);
            p[2] = static_cast<uint8_t>((x * y) >> 7);
            p[3] = static_cast<uint8_t>((x - size / 2) * (x - size / 2) + (y - size / 2) * (y - size / 2) < size * size / 4 ? 255 : 0);
        }
    return pixels;
}

struct TempDir {
    TempDir() {
        char pattern[] = "/tmp/qor-render-bench-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

std::string readAll(const fs::path& path) {
    FILE* file = fopen(path.c_str(), "rb");
    std::string data;
    if (!file) return data;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0) data.append(buffer, n);
    fclose(file);
    return data;
}

const std::string& pngFile() {
    static std::string bytes;
    if (bytes.empty()) {
        TempDir dir;
        const std::vector<uint8_t> pixels = artPixels(256, 1);
        BitmapSave_PNG(pixels.data(), Vector2<int>(256, 256), (dir.path / "a.png").string());
        bytes = readAll(dir.path / "a.png");
    }
    return bytes;
}

const std::string& jpegFile() {
    static std::string bytes;
    if (bytes.empty()) {
        TempDir dir;
        const std::vector<uint8_t> rgba = artPixels(256, 2);
        std::vector<uint8_t> rgb(256 * 256 * 3);
        for (size_t i = 0; i < 256 * 256; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
        BitmapSave_JPG(rgb.data(), Vector2<int>(256, 256), (dir.path / "a.jpg").string());
        bytes = readAll(dir.path / "a.jpg");
    }
    return bytes;
}

void BM_DecodePng(benchmark::State& state) {
    const std::string& file = pngFile();
    for (auto _ : state) {
        DecodedImage image;
        DecodePng(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "a.png", TextureSizeRules(), image);
        benchmark::DoNotOptimize(image.pixels.get());
    }
    state.SetBytesProcessed(state.iterations() * 256 * 256 * 4);
}
BENCHMARK(BM_DecodePng);

void BM_DecodeJpeg(benchmark::State& state) {
    const std::string& file = jpegFile();
    for (auto _ : state) {
        DecodedImage image;
        DecodeJpeg(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "a.jpg", PixelFormatRGBA8888,
                   TextureSizeRules(), image);
        benchmark::DoNotOptimize(image.pixels.get());
    }
    state.SetBytesProcessed(state.iterations() * 256 * 256 * 4);
}
BENCHMARK(BM_DecodeJpeg);

void BM_TextureUpload256(benchmark::State& state) {
    RenderSystemOGL* system = renderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const std::vector<uint8_t> pixels = artPixels(256, 3);
    for (auto _ : state) {
        RenderSystem::Handle handle = 0;
        system->createTextureHandle(handle, 256, 256, pixels.data(), PixelFormatRGBA8888);
        glFinish();
        system->deleteTextureHandle(handle);
    }
    state.SetBytesProcessed(state.iterations() * 256 * 256 * 4);
}
BENCHMARK(BM_TextureUpload256)->Unit(benchmark::kMicrosecond);

// A 64 x 16 region (a short text's image) read back from a 1024 x 1024 page, by the way the
// argument names: 0 the best the context has, 1 a sub-image read, 2 through a frame buffer,
// 3 the whole page read and cropped (as every region was read before).
void BM_ExtractRegionOfPage(benchmark::State& state) {
    RenderSystemOGL* system = renderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    Ptr<Texture> page = CreateEmptyTexture(Vector2<int>(1024, 1024), PixelFormatRGBA8888, "page");
    std::vector<uint8_t> texels(size_t(1024) * 1024 * 4);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(i * 7 + i / 251);
    page->setData(texels.data());
    system->setRegionRead(static_cast<RenderSystemOGL::RegionRead>(state.range(0)));
    for (auto _ : state) {
        PixelsBuffer region = page->extractContent(448, 600, 64, 16);
        benchmark::DoNotOptimize(region.data.data());
    }
    system->setRegionRead(RenderSystemOGL::RegionRead::Best);
}
BENCHMARK(BM_ExtractRegionOfPage)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// N animated 64 x 64 sprites from one frame sheet, spread over the window; each iteration is
// one frame: update (effectors, animation), pre-render (world matrices, opacity), render.
void BM_FrameOfAnimatedSprites(benchmark::State& state) {
    RenderSystemOGL* system = renderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    Ptr<Texture> sheet = CreateEmptyTexture(Vector2<int>(256, 64), PixelFormatRGBA8888, "sheet");
    PixelsBuffer pixels(256, 64, 0, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) pixels.setPixel(x, y, Colorf(float(x), float(y * 4), 128.f, 255.f));
    sheet->updateContent(pixels);
    EntityManager* manager = INSTANCE(EntityManager);
    for (int i = 0; i < count; ++i) {
        SpriteEntity* sprite = new SpriteEntity();
        sprite->setAnimationFrameSize(Vector2<float>(64.f, 64.f));
        sprite->setTexture(sheet.get());
        sprite->setPosition(Vector2<float>(float((i * 37) % 1300), float((i * 53) % 700)));
        sprite->setMode(SpriteEntity::EModeLoop);
        sprite->setFPS(12.f + float(i % 5));
        sprite->play();
    }
    manager->reattach();
    FrameTimes times;
    for (auto _ : state) runTimedFrame(system, times);
    const double sprites = double(state.iterations()) * count;
    state.counters["update_us_per_sprite"] = 1000.0 * times.update / sprites;
    state.counters["prerender_us_per_sprite"] = 1000.0 * times.prerender / sprites;
    state.counters["render_us_per_sprite"] = 1000.0 * times.render / sprites;
    EntityManager::destroyInstance();
}
BENCHMARK(BM_FrameOfAnimatedSprites)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A screenshot of a 1366 x 768 frame that shows game art over the whole window (a picture with
// smooth areas and detail): the frame presented without one (0) and with one (1), so that the
// difference is what the screenshot adds to its frame (the read-back and the JPEG written at the
// frame's end); and the JPEG alone from pixels already read back (2).
void BM_ScreenshotOfAFrame(benchmark::State& state) {
    RenderSystemOGL* system = renderSystem();
    if (!system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const int width = BenchWindow::kWidth, height = BenchWindow::kHeight;
    std::vector<uint8_t> art(static_cast<size_t>(width) * height * 4);
    const std::vector<uint8_t> tile = artPixels(256, 5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                art[(static_cast<size_t>(y) * width + x) * 4 + c] =
                    c == 3 ? 255 : static_cast<uint8_t>(tile[(static_cast<size_t>(y % 256) * 256 + x % 256) * 4 + c] + x / 8);
    Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(width, height), PixelFormatRGBA8888, "art");
    texture->setData(art.data());
    SpriteEntity* sprite = new SpriteEntity();
    sprite->setTexture(texture.get());
    sprite->setSize(Vector2<float>(float(width), float(height)));
    sprite->setPosition(Vector2<float>(width / 2.f, height / 2.f));
    INSTANCE(EntityManager)->reattach();
    TempDir dir;
    const std::string path = (dir.path / "shot.jpg").string();
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = art[i * 4 + c];
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        if (mode == 2) {
            BitmapSave_JPG(rgb.data(), Vector2<int>(width, height), path);
            continue;
        }
        state.PauseTiming();
        drawBenchFrame(*system);
        glFinish();
        state.ResumeTiming();
        if (mode == 1) system->makeScreenshot(path);
        system->present();
    }
    if (!fs::exists(path) && mode != 0) state.SkipWithError("no screenshot was written");
    else if (mode != 0) state.counters["jpeg_kb"] = double(fs::file_size(path)) / 1024.0;
    EntityManager::destroyInstance();
}
// (A fixed count: each timed presentation follows a frame drawn outside the timing, which the
// library's own count would repeat many times over for the cheap first case.)
BENCHMARK(BM_ScreenshotOfAFrame)->DenseRange(0, 2)->Iterations(40)->Unit(benchmark::kMillisecond);

// 100 PNG files of 256 x 256 (written once).
const TempDir& hundredPngs() {
    static TempDir dir;
    static bool written = false;
    if (!written) {
        fs::create_directories(dir.path / "Data");
        for (int i = 0; i < 100; ++i) {
            const std::vector<uint8_t> pixels = artPixels(256, 100 + i);
            BitmapSave_PNG(pixels.data(), Vector2<int>(256, 256), (dir.path / "Data" / (std::to_string(i) + ".png")).string());
        }
        written = true;
    }
    return dir;
}

// Requested at once (deferred), decoded on the loader thread, uploaded as the main thread
// drains the post-loading list; the time until all 100 are ready.
void BM_Load100PngTexturesThroughLoader(benchmark::State& state) {
    if (!renderSystem()) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const TempDir& dir = hundredPngs();
    for (auto _ : state) {
        ResourceManager* manager = INSTANCE(ResourceManager);
        manager->setRootDirectoryPath(dir.path.string() + "/");
        std::vector<Ptr<Texture>> textures;
        for (int i = 0; i < 100; ++i) textures.push_back(GetTexture("Data/" + std::to_string(i) + ".png", false));
        for (;;) {
            manager->processPostLoadingList();
            bool ready = true;
            for (const Ptr<Texture>& texture : textures) ready = ready && texture->isReady();
            if (ready) break;
        }
        state.PauseTiming();
        textures.clear();
        ResourceManager::destroyInstance();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Load100PngTexturesThroughLoader)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files decoded one after another with plain libpng (simplified API), nothing else.
void BM_Decode100PngsPlainLibpng(benchmark::State& state) {
    const TempDir& dir = hundredPngs();
    std::vector<uint8_t> buffer(256 * 256 * 4);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            const std::string path = (dir.path / "Data" / (std::to_string(i) + ".png")).string();
            if (png_image_begin_read_from_file(&image, path.c_str())) {
                image.format = PNG_FORMAT_RGBA;
                png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr);
            }
            png_image_free(&image);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_Decode100PngsPlainLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
