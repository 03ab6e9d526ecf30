// The frame of N static text entities (TrueType, Latin or CJK, and the bitmap system font) in
// a 1366 x 768 window, beside the frame of N sprites covering the same screen rectangles with
// one shared texture: what drawing text costs beyond the pixels it covers. The TrueType texts
// are measured drawn from the shared text image pages and, as a reference, with a texture of
// their own each. Run under Xvfb with Mesa's software renderer.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "Core/Entity/EntityManager.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Render/TextImageAtlas.h"
#include "ResourceManager/FontManager.h"
#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Texture.h"

using namespace QOREngine;

namespace {

// A data root with links to DejaVu Sans and WenQuanYi Micro Hei.
struct Setup {
    Setup() {
        system = benchRenderSystem();
        if (!system) return;
        fonts = std::make_unique<BenchFontRoot>("qor-text-batch-bench", std::vector<std::pair<std::string, std::string>>{{"Sans.ttf", kBenchDejaVuSans}, {"MicroHei.ttc", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"}});
        INSTANCE(FontManager)->setDefaultFontStyleSettings("latin", "Fonts/Sans.ttf", 18.f, 0.f, 0.f, false);
        INSTANCE(FontManager)->setDefaultFontStyleSettings("cjk", "Fonts/MicroHei.ttc", 18.f, 0.f, 0.f, false);
        Ptr<Texture> texture = CreateEmptyTexture(Vector2<int>(64, 16), PixelFormatRGBA8888, "label");
        PixelsBuffer pixels(64, 16, 0, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 64; ++x)
                pixels.setPixel(x, y, Colorf(255.f, 255.f, 255.f, (x / 3 + y / 4) % 2 ? 255.f : 0.f));
        texture->updateContent(pixels);
        label = texture;
    }
    RenderSystemOGL* system = nullptr;
    std::unique_ptr<BenchFontRoot> fonts;
    Ptr<Texture> label;
};

Setup& setup() {
    static Setup instance;
    return instance;
}

enum Kind { kLatin, kCJK, kBitmap, kSpritesOfLatinArea, kSpritesOfCJKArea, kLatinOwnTextures, kCJKOwnTextures };

TextEntity* makeText(Kind kind, int i) {
    TextEntity* text = CreateTextEntity();
    if (kind == kLatin) text->setFontStyle("latin");
    if (kind == kCJK) text->setFontStyle("cjk");
    const std::string number = std::to_string(i);
    text->setText(kind == kCJK ? "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C " + number : "Label " + number);
    text->setXY(float(8 + (i * 37) % 1280), float(8 + (i * 53) % 740));
    text->attachTo(INSTANCE(EntityManager)->getRoot());
    return text;
}

void frame(RenderSystemOGL* system) {
    RenderedObject* root = INSTANCE(EntityManager)->getRoot();
    root->updateGlobalState(nullptr, 1.f, false);
    system->beginFrame();
    root->render();
    system->endFrame();
    glFinish();
}

void BM_FrameOfStaticTexts(benchmark::State& state) {
    Setup& s = setup();
    if (!s.system) {
        state.SkipWithError("no GL window (run under xvfb-run)");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    const Kind kind = static_cast<Kind>(state.range(1));
    EntityManager* manager = INSTANCE(EntityManager);
    const bool sprites = kind == kSpritesOfLatinArea || kind == kSpritesOfCJKArea;
    const Kind textKind = kind == kSpritesOfLatinArea || kind == kLatinOwnTextures ? kLatin
                          : kind == kSpritesOfCJKArea || kind == kCJKOwnTextures ? kCJK
                                                                                   : kind;
    TextImageAtlas::instance().setEnabled(kind != kLatinOwnTextures && kind != kCJKOwnTextures);
    std::vector<Entity*> made;
    for (int i = 0; i < count; ++i) {
        TextEntity* text = makeText(textKind, i);
        made.push_back(text);
        if (!sprites) continue;
        // A sprite over the text's rectangle in its place; the text itself is not drawn.
        const Vector2<float> size = text->getSize();
        SpriteEntity* sprite = new SpriteEntity();
        sprite->setTexture(s.label.get());
        sprite->setHotSpot(Vector2<float>(0.f, 0.f));
        sprite->setPosition(text->getPosition() + text->getTextRect().getLeftTop());
        sprite->setScale(Vector2<float>(size.x / 64.f, size.y / 16.f));
        sprite->attachTo(manager->getRoot());
        text->setVisible(false);
        made.push_back(sprite);
    }
    manager->reattach();
    frame(s.system);  // layouts and uploads happen once, before timing
    for (auto _ : state) frame(s.system);
    state.counters["us_per_item"] =
        benchmark::Counter(count * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["draw_calls"] = 0;
    const int before = s.system->getSurfaceDrawCount();
    frame(s.system);
    state.counters["draw_calls"] = s.system->getSurfaceDrawCount() - before;
    for (Entity* entity : made) manager->destroyEntity(entity);
    manager->reattach();
    TextImageAtlas::instance().setEnabled(true);
}
// Arguments: the count, and the kind: TrueType Latin (0), TrueType CJK (1), the bitmap system
// font (2), sprites of the Latin texts' rectangles (3), sprites of the CJK texts' rectangles (4),
// TrueType Latin (5) and CJK (6) with a texture of their own each.
BENCHMARK(BM_FrameOfStaticTexts)
    ->ArgsProduct({{1000, 5000}, {0, 1, 2, 3, 4, 5, 6}})
    ->ArgNames({"texts", "kind"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
