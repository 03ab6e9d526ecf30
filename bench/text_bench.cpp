// Text benchmarks in a real window (run under Xvfb with Mesa's software renderer): laying out
// and drawing 100 paragraphs of 300 characters in the bitmap system font and in a TrueType font
// (us per character), and re-setting the text of one TrueType entity every frame (us per
// rebuild, upload and draw included); and laying out a 1 MB text (ms per MB: linear in the text).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Core/Entity/EntityManager.h"
#include "GameObjects/TextEntity.h"
#include "Render/RenderSystemOGL.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/ResourceManager.h"

using namespace QOREngine;

namespace {

// The shared window and render system, and a data root holding a link to DejaVu Sans.
struct Setup {
    Setup() {
        system = benchRenderSystem();
        if (!system) return;
        fonts = std::make_unique<BenchFontRoot>("qor-text-bench", std::vector<std::pair<std::string, std::string>>{{"Sans.ttf", kBenchDejaVuSans}});
        INSTANCE(FontManager)->setDefaultFontStyleSettings("bench", "Fonts/Sans.ttf", 18.f, 0.f, 0.f, false);
    }
    RenderSystemOGL* system = nullptr;
    std::unique_ptr<BenchFontRoot> fonts;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

std::string paragraph(int seed) {
    static const char* const kWords[] = {"the", "old", "bridge", "keeper", "waited", "by", "river", "lantern",
                                         "while", "rain", "fell", "on", "quiet", "harbour", "stones"};
    std::string text;
    for (int i = 0; text.size() < 300; ++i) {
        if (!text.empty()) text += ' ';
        text += kWords[(i * 7 + seed) % 15];
    }
    text.resize(300);
    return text;
}


void layoutParagraphs(benchmark::State& state, bool trueType) {
    Setup& s = setup();
    if (!s.system) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    std::vector<TextEntity*> texts;
    for (int i = 0; i < 100; ++i) {
        TextEntity* text = CreateTextEntity();
        if (trueType) text->setFontStyle("bench");
        text->setText(paragraph(i));
        text->setBounds(400.f, 0.f);
        text->setXY(float(20 + (i % 4) * 330), float(20 + (i / 4) * 28));
        texts.push_back(text);
    }
    for (auto _ : state) {
        for (TextEntity* text : texts) text->refreshProperties();
        drawBenchFrame(*s.system);
    }
    const double characters = 100.0 * 300.0;
    state.counters["us_per_char"] =
        benchmark::Counter(characters * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    for (TextEntity* text : texts) INSTANCE(EntityManager)->destroyEntity(text);
    INSTANCE(EntityManager)->reattach();
}

void BM_LayoutAndDrawBitmapParagraphs(benchmark::State& state) { layoutParagraphs(state, false); }
void BM_LayoutAndDrawTrueTypeParagraphs(benchmark::State& state) { layoutParagraphs(state, true); }

void BM_ResetTrueTypeTextEveryFrame(benchmark::State& state) {
    Setup& s = setup();
    if (!s.system) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    TextEntity* text = CreateTextEntity();
    text->setFontStyle("bench");
    text->setBounds(500.f, 0.f);
    text->setXY(300.f, 300.f);
    const std::string texts[2] = {"Score: 1200  Time: 03:15", "Score: 1250  Time: 03:16"};
    int frame = 0;
    for (auto _ : state) {
        text->setText(texts[frame++ & 1]);
        drawBenchFrame(*s.system);
    }
    state.counters["us_per_rebuild"] =
        benchmark::Counter(1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    INSTANCE(EntityManager)->destroyEntity(text);
    INSTANCE(EntityManager)->reattach();
}

// Laying out a 1 MB text: words wrapped into a 400-wide box in the bitmap system font, and a
// single 1 MB word in the TrueType font (drawn only where it meets the clamped page). The text
// alternates between two versions so that every iteration lays it out again (ms per MB).
void layoutOneMegabyte(benchmark::State& state, bool trueType) {
    Setup& s = setup();
    if (!s.system) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    std::string texts[2];
    for (std::string& text : texts) {
        text.reserve(1 << 20);
        for (int i = 0; text.size() < (1u << 20); ++i) {
            if (trueType) {
                text += char('a' + i % 26);
            } else {
                if (!text.empty()) text += ' ';
                text += paragraph(i).substr(0, 4 + i % 7);
            }
        }
        text.resize(1 << 20);
    }
    texts[1][0] = 'X';
    TextEntity* entity = CreateTextEntity();
    if (trueType) entity->setFontStyle("bench");
    entity->setBounds(400.f, 0.f);
    int round = 0;
    for (auto _ : state) {
        entity->setText(texts[round++ & 1]);
        benchmark::DoNotOptimize(entity->getSize());
    }
    state.counters["ms_per_MB"] =
        benchmark::Counter(1e-3, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    INSTANCE(EntityManager)->destroyEntity(entity);
    INSTANCE(EntityManager)->reattach();
}

void BM_LayoutOneMegabyteOfWrappedWords(benchmark::State& state) { layoutOneMegabyte(state, false); }
void BM_LayoutOneMegabyteWordTrueType(benchmark::State& state) { layoutOneMegabyte(state, true); }

}  // namespace

BENCHMARK(BM_LayoutOneMegabyteOfWrappedWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutOneMegabyteWordTrueType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutAndDrawBitmapParagraphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutAndDrawTrueTypeParagraphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetTrueTypeTextEveryFrame)->Unit(benchmark::kMicrosecond);
