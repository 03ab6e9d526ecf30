/*
 * Composes a few lines of diagnostics and shows them on a dark panel kept in the bottom-right
 * corner. The overlay is made on the first call of instance(), attached under the top root and
 * remembered in a file-level pointer that does not own it. While it is visible, each update
 * composes the text, fits the background to it and moves the panel to the corner. The memory peak
 * is also kept at file level, so it outlives the overlay, but it only takes in values sampled when
 * the text is composed.
 */
#include "GameObjects/DebugInfoEntity.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "Core/Assert.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Input/InputDispatcher.h"
#include "Core/Input/ScreenFocus.h"
#include "Core/Log/Log.h"
#include "GUI/Console/Console.h"
#include "GameObjects/SpriteEntity.h"
#include "GameObjects/TextEntity.h"
#include "Main/IWindow.h"
#include "Render/RenderSystem.h"

namespace QOREngine {

namespace {

DebugInfoEntity* g_overlay = nullptr;
uint64_t g_maxMegabytes = 0;

// The reader lives behind a function, so it is constructed on first use whatever the order of
// static initialisation. An empty function means that residentBytes() is used.
DebugInfoEntity::MemoryReader& memoryReader() {
    static auto* reader = new DebugInfoEntity::MemoryReader();  // never destroyed
    return *reader;
}

template <class T>
std::string text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

DebugInfoEntity* DebugInfoEntity::instance() {
    if (g_overlay) return g_overlay;
    g_overlay = new DebugInfoEntity();
    g_overlay->attachTo(INSTANCE(EntityManager)->getTopRoot());
    return g_overlay;
}

DebugInfoEntity* DebugInfoEntity::existing() { return g_overlay; }

void DebugInfoEntity::destroyInstance() { g_overlay = nullptr; }

void DebugInfoEntity::setMemoryReader(MemoryReader reader) { memoryReader() = std::move(reader); }

void DebugInfoEntity::resetMaxMemory() { g_maxMegabytes = 0; }

// The first two fields of statm are the total and the resident size, counted in pages. With 25600
// resident pages of 4096 bytes the result is 104857600. A file that cannot be opened or parsed
// gives 0.
uint64_t DebugInfoEntity::residentBytes() {
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(file, "%llu %llu", &size, &resident);
    std::fclose(file);
    if (read != 2) return 0;
    const long page = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, in which case a page counts as 4096 bytes.
    return resident * static_cast<uint64_t>(page > 0 ? page : 4096);
}

DebugInfoEntity::DebugInfoEntity() {
    QOR_LOG_INFO("DebugInfoEntity init");
    setName("DebugInfoEntity");
    m_background = new SpriteEntity();
    m_background->setName("m_background");
    m_background->attachAsPart(this);
    m_background->setRespondable(false);
    m_background->setOpacity(0.5f);
    m_background->setColor(Colorf(0.0f, 0.0f, 0.0f, 1.0f));
    m_background->setScale(Vector2<float>(0.6f, 0.6f));

    m_text = new TextEntity();
    m_text->setName("m_text");
    m_text->attachAsPart(this);
    m_text->setPosition(Vector2<float>(-5.0f, -5.0f));
    m_text->setScale(Vector2<float>(0.6f, 0.6f));
    m_text->setTextAlignment(TextEntity::ETextHorizontalAlignmentRight);
    m_text->setHotSpotType(TextEntity::ETextHotSpotTypeRightBottom);
    m_text->setRespondable(false);

    setRespondable(false);
    Entity::setVisible(false);

    // The action captures this object, so the destructor has to take it back.
    if (ConsoleCommand* command = Console::instance()->registerCommand("show_debug_info")) {
        command->setAction([this](bool show) { setVisible(show); });
    }
}

DebugInfoEntity::~DebugInfoEntity() {
    // The pointer is cleared only if it still names this object; destroyInstance may have
    // forgotten it before.
    if (g_overlay == this) g_overlay = nullptr;
    if (Console* console = Console::existing())
        if (ConsoleCommand* command = console->getCommand("show_debug_info"))
            command->setAction(std::function<void(bool)>());
}

// Sampling has a side effect: each call may raise the stored memory peak. The pointer lines appear
// only when the first screen focus has a responder under it.
std::string DebugInfoEntity::composeText() {
    std::string out;
    if (RenderSystem* renderSystem = RenderSystem::getInstance())
        out += "FPS: " + text(renderSystem->getFPS()) + "\n";
    const uint64_t bytes = memoryReader() ? memoryReader()() : residentBytes();
    // The shift divides by 1048576 and rounds down, so 104857600 bytes show as 100 mb.
    const uint64_t megabytes = bytes >> 20;
    if (megabytes > g_maxMegabytes) g_maxMegabytes = megabytes;
    out += "WorkingSetSize =  " + text(megabytes) + " mb ( max = " + text(g_maxMegabytes) + " mb)\n";
    // The dispatcher is fetched only when it already exists, and without it the pointer part is
    // left out.
    InputDispatcher* dispatcher = Singleton<InputDispatcher>::exists() ? INSTANCE(InputDispatcher) : nullptr;
    std::vector<ScreenFocusInfo*> focuses;
    if (dispatcher) focuses = dispatcher->getScreenFocuses();
    if (!focuses.empty() && focuses.front()) {
        ScreenFocusInfo* focus = focuses.front();
        InputResponder* responder = focus->getPointedResponder();
        if (responder) {
            const Vector2<float>& at = focus->getScrPosition();
            const std::string x = text(static_cast<int>(at.x)), y = text(static_cast<int>(at.y));
            Entity* entity = responder->asEntity();
            // A responder that is not a RenderedObject has no opacity or order to show, so it gets
            // the shorter line with its name and position.
            RenderedObject* drawn = entity ? dynamic_cast<RenderedObject*>(entity) : nullptr;
            if (drawn) {
                Entity* parent = drawn->getParent();
                out += "Screen focus: '" + drawn->getName() + "'\n";
                out += "Opacity = " + text(drawn->getOpacity()) + ";  order = " + text(drawn->getOrder()) +
                       ";  parent: '" + (parent ? parent->getName() : std::string("(NULL)")) + "'\n";
                out += "Mouse Position: " + x + " " + y + "\n";
            } else {
                out += "Screen focus:  '" + responder->getName() + "'  @ " + x + " : " + y + "\n";
            }
        }
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void DebugInfoEntity::updateContent(float dt) {
    setMaxOrder();
    // The text comes first because the background is measured from its box.
    m_text->setText(composeText());
    const Rectangle<float>& box = m_text->getBoundingBox();
    // The box may have negative extents, so the sizes are taken as absolute values: a width of
    // -120 gives 120, and 130 with the margin.
    const float w = box.getWidth() < 0 ? -box.getWidth() : box.getWidth();
    const float h = box.getHeight() < 0 ? -box.getHeight() : box.getHeight();
    const Vector2<float> size(w + 10.0f, h + 10.0f);
    m_background->setSize(size);
    // A hot spot equal to the full size puts the background's bottom-right corner on the panel's
    // origin, the corner by which the text is aligned too.
    m_background->setHotSpot(size);
    if (IWindow* window = IWindow::m_instance) {
        const Vector2<float> origin = window->getWorldOrigin();
        const Vector2<float> extended = window->getExtendedWorldSize();
        // With an origin of (-100, 0) and an extended size of (1224, 768) the panel's corner goes
        // to (1122, 766). It is worked out on each visible update, so the panel follows a change
        // of the window.
        setScrPosition(Vector2<float>(origin.x + extended.x - 2.0f, origin.y + extended.y - 2.0f));
    }
}

}  // namespace QOREngine
