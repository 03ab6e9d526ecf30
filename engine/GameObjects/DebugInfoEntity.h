#pragma once
// The debug overlay: a small text panel in the bottom-right corner of the visible world with the
// frame rate, the resident memory and its highest value so far, and what the first pointer points
// at. One overlay under the "top" root, created at start-up, hidden; the console command
// "show_debug_info true" shows it, any other word hides it.
#include <cstdint>
#include <functional>
#include <string>

#include "GameObjects/RenderedObject.h"

namespace QOREngine {

class SpriteEntity;
class TextEntity;

class DebugInfoEntity : public RenderedObject {
public:
    // The resident memory of the process in bytes (0 when unknown).
    using MemoryReader = std::function<uint64_t()>;

    static DebugInfoEntity* instance();
    // The overlay when it exists, without creating it.
    static DebugInfoEntity* existing();
    // Kept for the application's shutdown: the tree owns the overlay, so this only forgets it.
    static void destroyInstance();

    // Replaces the memory reader (tests); an empty function restores /proc/self/statm.
    static void setMemoryReader(MemoryReader reader);
    // The resident memory from /proc/self/statm (resident pages times the page size).
    static uint64_t residentBytes();
    // Forgets the highest value seen (tests).
    static void resetMaxMemory();

    ~DebugInfoEntity() override;

    // Hidden (as it starts), the overlay reads and lays out nothing.
    void updateSelf(float dt) override {
        if (isVisible()) updateContent(dt);
    }
    void updateContent(float dt);
    // The lines of this frame (no trailing line break); updates the highest memory value.
    std::string composeText();

    TextEntity* getTextEntity() const { return m_text; }
    SpriteEntity* getBackgroundEntity() const { return m_background; }

private:
    DebugInfoEntity();

    TextEntity* m_text = nullptr;
    SpriteEntity* m_background = nullptr;
};

}  // namespace QOREngine
