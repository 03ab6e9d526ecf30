#include "platforms/pc/Main/WaylandConnection.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "Core/Log/Log.h"
#include "platforms/pc/Main/KeyEventState.h"

namespace QOREngine {

namespace {

// The stamps keep a key's modifier state in X's layout (KeyEventState.h): xkbcommon's eight real
// modifiers (Shift, Lock, Control, Mod1 to Mod5, in X's order) in bits 0-7, the group in bits 13-14.
constexpr unsigned kRealModifiers = 0xFFu;
constexpr unsigned kGroupShift = 13;
constexpr unsigned kGroupBits = 3u;
unsigned stateOf(unsigned modifiers, unsigned group) {
    return (modifiers & kRealModifiers) | ((group & kGroupBits) << kGroupShift);
}
unsigned groupOf(unsigned state) { return (state >> kGroupShift) & kGroupBits; }

// The evdev codes of the modifier keys that SDL presses by itself when its window gets the focus
// while they are held.
const unsigned kModifierKeysPressedAtEnter[] = {KEY_LEFTSHIFT, KEY_RIGHTSHIFT, KEY_LEFTCTRL, KEY_RIGHTCTRL,
                                                KEY_LEFTALT,   KEY_RIGHTALT,   KEY_LEFTMETA, KEY_RIGHTMETA};

// What the game's keyboard object was told, in order, and not yet paired with SDL's key events.
struct Entry {
    enum Kind { Key, Enter, Leave } kind = Key;
    unsigned keycode = 0;  // xkbcommon's (the evdev code + 8)
    bool pressed = false;
    unsigned state = 0;  // the desktop's modifiers and group in force for the key
    // Enter: the modifier keys held, which SDL presses as the focus comes.
    int modifierKeysHeld = 0;
    unsigned read = 0;  // the read it came in (see afterWaylandEventRead)
};

constexpr size_t kMostEntries = 4096;
constexpr unsigned kKeycodes = KEY_MAX + 8 + 1;

struct Connection {
    // The fields below, for the thread that reads the display and the main thread's questions.
    std::mutex mutex;
    // One read of the game's queue at a time, so that its events are taken in order.
    std::mutex reading;
    // (Read without the lock by the thread that reads SDL's events.)
    std::atomic<wl_display*> display{nullptr};
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    uint32_t seatGlobal = 0;
    uint32_t seatVersion = 0;
    bool seatHasKeyboard = false;
    wl_keyboard* keyboard = nullptr;
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    // The compositor's modifier state, as its events tell it; and one for questions about a key.
    xkb_state* state = nullptr;
    xkb_state* scratch = nullptr;
    bool altBitsKnown = false;
    unsigned altBits = 0;
    unsigned anyAltBits = 0;
    // The desktop's modifiers and group as of the last event read (a stamp's state).
    unsigned desktopState = 0;
    std::deque<Entry> entries;
    // The keys down as SDL has them (pressed and not released, nor let go of with the focus).
    std::array<bool, kKeycodes> down{};
    // The key code of each scan code's last press, for SDL's own repeats.
    std::array<unsigned, SDL_NUM_SCANCODES> pressedKeycode{};
    unsigned reads = 0;
    std::string name;
    void (*lost)(const char*) = nullptr;
};
Connection g_wayland;
std::atomic<bool> g_lost{false};
SDL_EventFilter g_previousFilter = nullptr;
void* g_previousFilterData = nullptr;

// --- the game's queue ------------------------------------------------------------------------------

void dropKeyboard() {
    if (!g_wayland.keyboard) return;
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(g_wayland.keyboard)) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(g_wayland.keyboard);
    else
        wl_keyboard_destroy(g_wayland.keyboard);
    g_wayland.keyboard = nullptr;
    g_wayland.entries.clear();
    g_wayland.down.fill(false);
}

void onKeymap(void*, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    xkb_keymap* keymap = nullptr;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            const char* characters = static_cast<const char*>(text);
            keymap = xkb_keymap_new_from_buffer(g_wayland.context, characters, ::strnlen(characters, size),
                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            ::munmap(text, size);
        }
    }
    ::close(fd);
    if (!keymap) QOR_LOG_WARNING("Keyboard layout: the Wayland compositor's keymap could not be read.");
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    if (g_wayland.scratch) xkb_state_unref(g_wayland.scratch);
    if (g_wayland.state) xkb_state_unref(g_wayland.state);
    if (g_wayland.keymap) xkb_keymap_unref(g_wayland.keymap);
    g_wayland.keymap = keymap;
    g_wayland.state = keymap ? xkb_state_new(keymap) : nullptr;
    g_wayland.scratch = keymap ? xkb_state_new(keymap) : nullptr;
    g_wayland.altBitsKnown = false;
}

void onEnter(void*, wl_keyboard*, uint32_t, wl_surface* surface, wl_array* keys) {
    // (SDL takes nothing from an enter on a surface already gone.)
    if (!surface) return;
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    Entry entry;
    entry.kind = Entry::Enter;
    entry.read = g_wayland.reads;
    const uint32_t* key = static_cast<const uint32_t*>(keys->data);
    for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i)
        for (unsigned code : kModifierKeysPressedAtEnter)
            if (key[i] == code) {
                ++entry.modifierKeysHeld;
                g_wayland.down[code + 8] = true;
            }
    g_wayland.entries.push_back(entry);
}

void onLeave(void*, wl_keyboard*, uint32_t, wl_surface* surface) {
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    // No key is down for SDL after a leave: the window that had the focus is gone (SDL let go of
    // its keys as it destroyed it, and takes nothing from a leave of a surface already gone), or
    // SDL lets go of them now.
    g_wayland.down.fill(false);
    if (!surface) return;
    Entry entry;
    entry.kind = Entry::Leave;
    entry.read = g_wayland.reads;
    g_wayland.entries.push_back(entry);
}

void onKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    const unsigned keycode = key + 8;
    if (keycode >= kKeycodes) return;
    const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    // SDL makes a repeat of a press of a key it has down, and nothing of a release of a key it
    // has not: neither is paired.
    const bool wasDown = g_wayland.down[keycode];
    g_wayland.down[keycode] = pressed;
    if (pressed == wasDown) return;
    Entry entry;
    entry.keycode = keycode;
    entry.pressed = pressed;
    entry.state = g_wayland.desktopState;
    entry.read = g_wayland.reads;
    g_wayland.entries.push_back(entry);
    if (g_wayland.entries.size() > kMostEntries) g_wayland.entries.pop_front();
}

void onModifiers(void*, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked,
                 uint32_t group) {
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    if (!g_wayland.state) {
        g_wayland.desktopState = stateOf(depressed | latched | locked, group);
        return;
    }
    xkb_state_update_mask(g_wayland.state, depressed, latched, locked, 0, 0, group);
    g_wayland.desktopState = stateOf(xkb_state_serialize_mods(g_wayland.state, XKB_STATE_MODS_EFFECTIVE),
                                     xkb_state_serialize_layout(g_wayland.state, XKB_STATE_LAYOUT_EFFECTIVE));
}

void onRepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kKeyboardListener = {onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeatInfo};

void onSeatCapabilities(void*, wl_seat*, uint32_t capabilities) {
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    g_wayland.seatHasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // A keyboard object for a seat that got one again is made after the read (afterWaylandEventRead).
    if (!g_wayland.seatHasKeyboard) dropKeyboard();
}

void onSeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {onSeatCapabilities, onSeatName};

void onGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    // The first seat: the one SDL takes the keys of.
    if (g_wayland.seat || std::strcmp(interface, wl_seat_interface.name) != 0) return;
    g_wayland.seatVersion = std::min<uint32_t>(version, 5);
    g_wayland.seatGlobal = name;
    g_wayland.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, g_wayland.seatVersion));
    if (g_wayland.seat) wl_seat_add_listener(g_wayland.seat, &kSeatListener, nullptr);
}

void dropSeat() {
    dropKeyboard();
    if (!g_wayland.seat) return;
    if (g_wayland.seatVersion >= WL_SEAT_RELEASE_SINCE_VERSION) wl_seat_release(g_wayland.seat);
    else wl_seat_destroy(g_wayland.seat);
    g_wayland.seat = nullptr;
    g_wayland.seatHasKeyboard = false;
}

void onGlobalRemove(void*, wl_registry*, uint32_t name) {
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    if (g_wayland.seat && name == g_wayland.seatGlobal) dropSeat();
}

const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

// Called with the lock held.
void makeKeyboardForSeat() {
    if (!g_wayland.seat || !g_wayland.seatHasKeyboard || g_wayland.keyboard) return;
    g_wayland.keyboard = wl_seat_get_keyboard(g_wayland.seat);
    if (g_wayland.keyboard) wl_keyboard_add_listener(g_wayland.keyboard, &kKeyboardListener, nullptr);
}

// Once, on the thread that noticed it.
void noteLoss() {
    if (g_lost.exchange(true)) return;
    if (g_wayland.lost) g_wayland.lost(g_wayland.name.c_str());
}

// Whether the connection failed (then taken as the display's loss).
bool connectionFailed() {
    if (g_lost.load()) return true;
    wl_display* display = g_wayland.display.load();
    if (!display || wl_display_get_error(display) == 0) return false;
    noteLoss();
    return true;
}

// The game's events that SDL's read brought, taken by the listeners above.
void readGameQueue() {
    std::lock_guard<std::mutex> one(g_wayland.reading);
    wl_display* display = g_wayland.display.load();
    if (!display || g_lost.load()) return;
    wl_display_dispatch_queue_pending(display, g_wayland.queue);
}

// --- pairing SDL's key events with the game's keys ---------------------------------------------

// The first-level symbol of the key in the group (wrapped as XKB wraps a group the key lacks).
xkb_keysym_t firstLevelSymbol(unsigned keycode, unsigned group) {
    const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(g_wayland.keymap, keycode);
    if (groups == 0) return XKB_KEY_NoSymbol;
    const xkb_keysym_t* symbols = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(g_wayland.keymap, keycode, group % groups, 0, &symbols);
    return count > 0 ? symbols[0] : XKB_KEY_NoSymbol;
}

bool isPrintable(uint32_t character) { return character >= 0x20 && character != 0x7F && character < 0x110000; }

// Whether SDL's key event can come from the game's key: SDL names a key by the character its first
// level types in the group in force (where it types one), as the game's keymap does.
bool canBe(const Entry& entry, const SDL_KeyboardEvent& event) {
    if (!g_wayland.keymap) return true;
    const uint32_t character = xkb_keysym_to_utf32(firstLevelSymbol(entry.keycode, groupOf(entry.state)));
    const SDL_Keycode symbol = event.keysym.sym;
    const bool sdlPrintable = !(symbol & SDLK_SCANCODE_MASK) && isPrintable(uint32_t(symbol));
    return !(isPrintable(character) && sdlPrintable) || character == uint32_t(symbol);
}

// The desktop's state for a key SDL makes by itself now: that of the next key not yet paired (SDL
// repeats a key due before a release ahead of that release), or the last one read.
unsigned stateForOwnKey() {
    for (const Entry& entry : g_wayland.entries)
        if (entry.kind == Entry::Key) return entry.state;
    return g_wayland.desktopState;
}

void stampFromGameKeys(SDL_KeyboardEvent& event) {
    stampWaylandKeyEvent(event, 0, 0);
    if (g_lost.load() || !g_wayland.display) return;
    readGameQueue();
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    const bool press = event.type == SDL_KEYDOWN;
    const SDL_Scancode scancode = event.keysym.scancode;
    const bool knownScancode = scancode > SDL_SCANCODE_UNKNOWN && scancode < SDL_NUM_SCANCODES;
    if (press && event.repeat) {
        // SDL's own repeat of a held key.
        if (knownScancode && g_wayland.pressedKeycode[scancode] != 0)
            stampWaylandKeyEvent(event, g_wayland.pressedKeycode[scancode], stateForOwnKey());
        return;
    }
    std::deque<Entry>& entries = g_wayland.entries;
    while (!entries.empty() && entries.front().kind != Entry::Key) {
        Entry& front = entries.front();
        // The keys SDL releases as the window loses the focus.
        if (front.kind == Entry::Leave && !press) return;
        // The modifier keys SDL presses as the window gets it.
        if (front.kind == Entry::Enter && press && front.modifierKeysHeld > 0) {
            --front.modifierKeysHeld;
            return;
        }
        entries.pop_front();
    }
    for (auto it = entries.begin(); it != entries.end() && it->kind == Entry::Key; ++it) {
        if (it->pressed != press || !canBe(*it, event)) continue;
        const Entry paired = *it;
        entries.erase(entries.begin(), it + 1);
        if (press && knownScancode) g_wayland.pressedKeycode[scancode] = paired.keycode;
        stampWaylandKeyEvent(event, paired.keycode, paired.state);
        return;
    }
}

// SDL's filter of the events it queues: its key events get the game's copy of their key; the quit
// request SDL queues when the connection failed is the display's loss, taken instead; the rest
// goes to the filter that was in place.
int filterEvents(void*, SDL_Event* event) {
    if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) stampFromGameKeys(event->key);
    else if (event->type == SDL_QUIT && connectionFailed()) return 0;
    return g_previousFilter ? g_previousFilter(g_previousFilterData, event) : 1;
}

// The layout's names, for the log.
std::string layoutNames(xkb_keymap* keymap) {
    std::string names;
    const xkb_layout_index_t count = keymap ? xkb_keymap_num_layouts(keymap) : 0;
    for (xkb_layout_index_t i = 0; i < count; ++i) {
        const char* name = xkb_keymap_layout_get_name(keymap, i);
        if (!names.empty()) names += ", ";
        names += name ? name : "?";
    }
    return names;
}

}  // namespace

void watchWaylandConnection(SDL_Window* window, void (*lost)(const char* name)) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) return;
    wl_display* display = info.info.wl.display;
    if (!display || display == g_wayland.display) return;
    // Named as SDL found it.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    g_wayland.name = name && *name ? name : "wayland-0";
    g_wayland.lost = lost;
    g_wayland.display = display;
    g_wayland.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    g_wayland.queue = wl_display_create_queue(display);
    {
        std::lock_guard<std::mutex> one(g_wayland.reading);
        auto* onQueue = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        if (onQueue) {
            wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(onQueue), g_wayland.queue);
            g_wayland.registry = wl_display_get_registry(onQueue);
            wl_proxy_wrapper_destroy(onQueue);
        }
        if (g_wayland.registry) wl_registry_add_listener(g_wayland.registry, &kRegistryListener, nullptr);
        // The seat, then its capabilities; then the keyboard object's keymap and modifiers.
        bool answered = g_wayland.registry && wl_display_roundtrip_queue(display, g_wayland.queue) >= 0 &&
                        wl_display_roundtrip_queue(display, g_wayland.queue) >= 0;
        if (answered) {
            {
                std::lock_guard<std::mutex> lock(g_wayland.mutex);
                makeKeyboardForSeat();
            }
            answered = wl_display_roundtrip_queue(display, g_wayland.queue) >= 0;
        }
        (void)answered;
    }
    if (connectionFailed()) return;
    if (SDL_GetEventFilter(&g_previousFilter, &g_previousFilterData) == SDL_TRUE && g_previousFilter == &filterEvents)
        g_previousFilter = nullptr;
    SDL_SetEventFilter(&filterEvents, nullptr);
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    if (g_wayland.keymap)
        QOR_LOG_INFO("Keyboard layout: the Wayland compositor's keymap (%s).", layoutNames(g_wayland.keymap).c_str());
    else
        QOR_LOG_INFO("Keyboard layout: the Wayland compositor gave no keymap yet (no keyboard on its first seat).");
}

void afterWaylandEventRead() {
    if (!g_wayland.display || g_lost.load()) return;
    readGameQueue();
    if (connectionFailed()) return;
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    makeKeyboardForSeat();
    // A key of the game's that stayed unpaired through a whole read of SDL's was not SDL's.
    ++g_wayland.reads;
    std::deque<Entry>& entries = g_wayland.entries;
    while (!entries.empty() && entries.front().read + 2 <= g_wayland.reads) entries.pop_front();
}

void releaseWaylandConnection() {
    if (!g_wayland.display) return;
    if (SDL_EventFilter filter = nullptr; SDL_GetEventFilter(&filter, nullptr) == SDL_TRUE && filter == &filterEvents)
        SDL_SetEventFilter(g_previousFilter, g_previousFilterData);
    std::lock_guard<std::mutex> one(g_wayland.reading);
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    // On a connection that is gone, the objects are left as they are: nothing more is sent.
    if (g_lost.load()) return;
    dropSeat();
    if (g_wayland.registry) wl_registry_destroy(g_wayland.registry);
    g_wayland.registry = nullptr;
    wl_display_flush(g_wayland.display.load());
    if (g_wayland.queue) wl_event_queue_destroy(g_wayland.queue);
    g_wayland.queue = nullptr;
    if (g_wayland.scratch) xkb_state_unref(g_wayland.scratch);
    if (g_wayland.state) xkb_state_unref(g_wayland.state);
    if (g_wayland.keymap) xkb_keymap_unref(g_wayland.keymap);
    if (g_wayland.context) xkb_context_unref(g_wayland.context);
    g_wayland.scratch = g_wayland.state = nullptr;
    g_wayland.keymap = nullptr;
    g_wayland.context = nullptr;
    g_wayland.display = nullptr;
}

bool hasWaylandKeymap() {
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    return g_wayland.keymap != nullptr;
}

bool isWaylandThirdLevelShift(bool stamped, unsigned keycode, unsigned state, const char* keyName) {
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    if (!g_wayland.keymap) return false;
    unsigned group = groupOf(state);
    if (!stamped) {
        keycode = xkb_keymap_key_by_name(g_wayland.keymap, keyName);
        if (keycode == XKB_KEYCODE_INVALID) return false;
        group = g_wayland.state ? xkb_state_serialize_layout(g_wayland.state, XKB_STATE_LAYOUT_EFFECTIVE) : 0;
    }
    const xkb_keysym_t symbol = firstLevelSymbol(keycode, group);
    return symbol == XKB_KEY_ISO_Level3_Shift || symbol == XKB_KEY_Mode_switch;
}

unsigned waylandAltModifierBits(unsigned* anyAlt) {
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    if (anyAlt) *anyAlt = 0;
    if (!g_wayland.keymap) return 0;
    if (g_wayland.altBitsKnown) {
        if (anyAlt) *anyAlt = g_wayland.anyAltBits;
        return g_wayland.altBits;
    }
    // The modifiers a key sets: the key pressed alone in a state of its own, in the group where it
    // has the symbol.
    xkb_state* pressed = xkb_state_new(g_wayland.keymap);
    if (!pressed) return 0;
    unsigned alt = 0, thirdLevel = 0;
    const xkb_keycode_t last = xkb_keymap_max_keycode(g_wayland.keymap);
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(g_wayland.keymap); keycode <= last; ++keycode) {
        const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(g_wayland.keymap, keycode);
        for (xkb_layout_index_t group = 0; group < groups; ++group) {
            const xkb_keysym_t symbol = firstLevelSymbol(keycode, group);
            const bool isAlt = symbol == XKB_KEY_Alt_L || symbol == XKB_KEY_Alt_R;
            const bool isShift = symbol == XKB_KEY_ISO_Level3_Shift || symbol == XKB_KEY_Mode_switch;
            if (!isAlt && !isShift) continue;
            xkb_state_update_mask(pressed, 0, 0, 0, 0, 0, group);
            xkb_state_update_key(pressed, keycode, XKB_KEY_DOWN);
            const unsigned bits = xkb_state_serialize_mods(pressed, XKB_STATE_MODS_DEPRESSED) & kRealModifiers;
            xkb_state_update_key(pressed, keycode, XKB_KEY_UP);
            (isAlt ? alt : thirdLevel) |= bits;
        }
    }
    xkb_state_unref(pressed);
    g_wayland.altBits = alt & ~thirdLevel;
    g_wayland.anyAltBits = alt;
    g_wayland.altBitsKnown = true;
    if (anyAlt) *anyAlt = alt;
    return g_wayland.altBits;
}

uint32_t waylandCharacterOf(unsigned keycode, unsigned state) {
    std::lock_guard<std::mutex> lock(g_wayland.mutex);
    if (!g_wayland.scratch) return 0;
    xkb_state_update_mask(g_wayland.scratch, state & kRealModifiers, 0, 0, 0, 0, groupOf(state));
    const uint32_t character = xkb_keysym_to_utf32(xkb_state_key_get_one_sym(g_wayland.scratch, keycode));
    return isPrintable(character) ? character : 0;
}

}  // namespace QOREngine
