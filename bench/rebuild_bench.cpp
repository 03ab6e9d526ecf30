// A room rebuilt again and again, as room changes do, in a real window (run under Xvfb with Mesa's
// software renderer): each iteration destroys the room's entity tree from Lua, builds it anew
// (three TrueType texts of 28 px with an outline, thirteen sprites, or both) and runs one frame
// (update, the deferred destruction, pre-render, drawing, finished). 1,000 rebuilds per case.
// Reports the resident memory before the rebuilds, its peak during them (the kernel's high-water
// mark, reset before each case) and after them, in MB, and the time per rebuild in us.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Core/Entity/EntityManager.h"
#include "Render/RenderSystemOGL.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/ResourceManager.h"
#include "Scripting/ScriptManager.h"
#include "Utilities/BitmapSave.h"

using namespace QOREngine;
namespace fs = std::filesystem;

namespace {

constexpr int kRebuilds = 1000;

const char* const kRoomScript = R"(
SetDefaultFontStyleSettings("roomText", "Fonts/Sans.ttf", 28, 0.1, 0, false)
SetTTFFontStyleSettings("roomText", 1.5, "Book", Colorf(1, 1, 1, 1), Colorf(0.1, 0.05, 0.2, 1), false)
local room = nil
local rebuilds = 0
local lines = {
    "The old bridge keeper waited by the river with his lantern.",
    "Rain fell on the quiet harbour stones, and the boats rocked.",
    "Take the key from the drawer before the clock strikes nine.",
}
function rebuildRoom(texts, sprites)
    if room then room:destroy() end
    room = CreateEntity()
    rebuilds = rebuilds + 1
    if sprites then
        local background = CreateSpriteEntityInstant("background.png")
        background:setHotSpot(0, 0)
        background:setScale(1366 / 256, 768 / 256)
        background:attachTo(room)
        for i = 1, 12 do
            local s = CreateSpriteEntityInstant("sprite.png")
            s:setXY(100 * i, 300 + (i % 3) * 60)
            s:attachTo(room)
        end
    end
    if texts then
        for i = 1, 3 do
            local t = CreateTextEntity()
            t:setFontStyle("roomText")
            t:setText(lines[i] .. " " .. tostring(rebuilds))
            t:setBounds(600, 0)
            t:setXY(400, 150 + i * 120)
            t:attachTo(room)
        end
    end
end
function leaveRoom()
    if room then room:destroy() end
    room = nil
end
)";

// An RGBA picture of w x h with alpha, written as a PNG into the folder.
void writePicture(const fs::path& path, int w, int h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>((x / 8 + y / 8) % 2 ? 200 : 40);
            p[3] = static_cast<uint8_t>(128 + (x + y) % 128);
        }
    BitmapSave_PNG(pixels.data(), Vector2<int>(w, h), path.string());
}

// The process's resident set ("VmRSS") or its high-water mark ("VmHWM") in MB.
double residentMb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
    return 0.0;
}

// The high-water mark starts again from the present resident set; false when the kernel refuses.
bool resetResidentPeak() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
}

struct Setup {
    Setup() {
        system = benchRenderSystem();
        if (!system) return;
        fonts = std::make_unique<BenchFontRoot>("qor-rebuild-bench",
                                                std::vector<std::pair<std::string, std::string>>{{"Sans.ttf", kBenchDejaVuSans}});
        writePicture(fonts->folder / "background.png", 256, 256);
        writePicture(fonts->folder / "sprite.png", 64, 64);
        ok = INSTANCE(ScriptManager)->doString(kRoomScript);
    }
    RenderSystemOGL* system = nullptr;
    std::unique_ptr<BenchFontRoot> fonts;
    bool ok = false;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

void rebuildRooms(benchmark::State& state, bool texts, bool sprites) {
    Setup& s = setup();
    if (!s.system || !s.ok) {
        state.SkipWithError("no GL window (run under xvfb-run) or the room script failed");
        return;
    }
    ScriptManager* host = INSTANCE(ScriptManager);
    const std::string rebuild =
        std::string("rebuildRoom(") + (texts ? "true" : "false") + ", " + (sprites ? "true" : "false") + ")";
    // One room first, so that the fonts and pictures are loaded before the figures start.
    host->doString(rebuild);
    FrameTimes times;
    runTimedFrame(s.system, times);
    const double before = residentMb("VmRSS");
    const bool peakReset = resetResidentPeak();
    bool built = true;
    times = FrameTimes();
    double scriptMs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        built = host->doString(rebuild) && built;
        scriptMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        runTimedFrame(s.system, times);
    }
    s.system->finishPresentation();
    const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double n = double(state.iterations());
    const double after = residentMb("VmRSS");
    const double peak = peakReset ? residentMb("VmHWM") : after;
    host->doString("leaveRoom()");
    runTimedFrame(s.system, times);
    if (!built) state.SkipWithError("a rebuild failed");
    state.counters["rss_before_MB"] = before;
    state.counters["rss_peak_MB"] = peak;
    state.counters["rss_after_MB"] = after;
    state.counters["rss_peak_growth_MB"] = peak - before;
    // The whole rebuild with its frame (wall time), and its parts: the script that destroys and
    // builds the room, the update (the old tree destroyed), the drawing (the new texts laid out,
    // drawn and uploaded, the pictures drawn).
    state.counters["us_per_rebuild"] = wallMs * 1e3 / n;
    state.counters["script_us"] = scriptMs * 1e3 / n;
    state.counters["update_us"] = times.update * 1e3 / n;
    state.counters["draw_us"] = (times.prerender + times.render) * 1e3 / n;
}

void BM_RoomRebuildsTexts(benchmark::State& state) { rebuildRooms(state, true, false); }
void BM_RoomRebuildsSprites(benchmark::State& state) { rebuildRooms(state, false, true); }
void BM_RoomRebuildsTextsAndSprites(benchmark::State& state) { rebuildRooms(state, true, true); }

}  // namespace

BENCHMARK(BM_RoomRebuildsTexts)->Iterations(kRebuilds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomRebuildsSprites)->Iterations(kRebuilds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomRebuildsTextsAndSprites)->Iterations(kRebuilds)->Unit(benchmark::kMicrosecond);
