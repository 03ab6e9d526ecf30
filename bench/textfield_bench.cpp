// Text field benchmark in a real window (run under Xvfb with Mesa's software renderer): 10,000
// characters typed into a TrueType text field through the input dispatcher's key notification
// (the window manager routes them to the focused field), as a player types them, one per
// frame; us per character, with and without drawing a frame after each. The field holds at most
// 200 characters: every 200 characters it is emptied (the caret and the shift start again).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "BenchWindow.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "GUI/TextFieldEntity.h"
#include "GUI/Windows/WindowEntity.h"
#include "GUI/Windows/WindowLayerEntity.h"
#include "GUI/Windows/WindowManager.h"
#include "GameObjects/TextEntity.h"
#include "Render/RenderSystemOGL.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/ResourceManager.h"

using namespace QOREngine;

namespace {

struct Setup {
    Setup() {
        system = benchRenderSystem();
        if (!system) return;
        fonts = std::make_unique<BenchFontRoot>("qor-textfield-bench", std::vector<std::pair<std::string, std::string>>{{"Sans.ttf", kBenchDejaVuSans}});
        INSTANCE(FontManager)->setDefaultFontStyleSettings("field", "Fonts/Sans.ttf", 20.f, 0.f, 0.f, false);
        WindowLayerEntity* layer = INSTANCE(WindowManager)->createLayer();
        WindowEntity* window = layer->createWindow();
        field = CreateTextFieldEntity();
        field->getTextView()->setFontStyle("field");
        field->setMaxLength(200);
        field->setXY(100.f, 300.f);
        field->attachTo(window);
        window->registerControl(field);
        INSTANCE(WindowManager)->setActiveLayer(layer, nullptr);
        window->switchControlFocus(field, nullptr);
    }
    RenderSystemOGL* system = nullptr;
    TextFieldEntity* field = nullptr;
    std::unique_ptr<BenchFontRoot> fonts;
};

Setup& setup() {
    static Setup instance;
    return instance;
}


void typeCharacters(benchmark::State& state, bool draw) {
    Setup& s = setup();
    if (!s.system) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    static const char kText[] = "the quick brown fox jumps over the lazy dog 0123456789 ";
    const int kCharacters = 10000;
    InputDispatcher* dispatcher = INSTANCE(InputDispatcher);
    for (auto _ : state) {
        s.field->setText("");
        for (int i = 0; i < kCharacters; ++i) {
            if (s.field->getLength() >= 200) s.field->setText("");
            const char c = kText[i % (sizeof(kText) - 1)];
            const QORKey key = c == ' ' ? KeySpace : QORKey(c >= 'a' ? c - 'a' + 'A' : c);
            dispatcher->processKey(key, true, c);
            dispatcher->processKey(key, false, c);
            if (draw) drawBenchFrame(*s.system);
        }
    }
    state.counters["us_per_char"] = benchmark::Counter(double(kCharacters) * 1e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TypeIntoTextField(benchmark::State& state) { typeCharacters(state, false); }
void BM_TypeIntoTextFieldAndDraw(benchmark::State& state) { typeCharacters(state, true); }

}  // namespace

BENCHMARK(BM_TypeIntoTextField)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypeIntoTextFieldAndDraw)->Unit(benchmark::kMillisecond)->Iterations(1);
