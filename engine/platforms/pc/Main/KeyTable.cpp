/*
 * Translates SDL key codes to the engine's key codes and back, and works out the US-layout
 * character a key types under given modifiers. Letters and digits are mapped by arithmetic on
 * their ranges in both directions, while other keys go through one list of rows. The forward
 * lookup uses a hash map built from that list on first use, and the reverse scans the list itself.
 * Character translation takes the engine's key code, so it depends on neither the rows nor the
 * player's real layout. Nothing here changes once the map is built.
 */
#include "platforms/pc/Main/KeyTable.h"

#include <unordered_map>

namespace QOREngine {

namespace {

// Several SDL keys may share one engine code, and then the order of their rows matters: the
// reverse lookup takes the first. SDLK_RSHIFT becomes KeyShift, which turns back into SDLK_LSHIFT.
struct KeyRow {
    SDL_Keycode sdl;
    QORKey key;
};

// Letters and digits are computed; every other key is one row here.
const KeyRow kKeyRows[] = {
    {SDLK_BACKSPACE, KeyBack},      {SDLK_TAB, KeyTab},
    {SDLK_CLEAR, KeyClear},         {SDLK_RETURN, KeyReturn},
    {SDLK_RETURN2, KeyReturn},      {SDLK_KP_ENTER, KeyReturn},
    {SDLK_PAUSE, KeyPause},         {SDLK_CAPSLOCK, KeyCapital},
    {SDLK_ESCAPE, KeyEscape},       {SDLK_SPACE, KeySpace},
    {SDLK_PAGEUP, KeyPrior},        {SDLK_PAGEDOWN, KeyNext},
    {SDLK_END, KeyEnd},             {SDLK_HOME, KeyHome},
    {SDLK_LEFT, KeyLeft},           {SDLK_UP, KeyUp},
    {SDLK_RIGHT, KeyRight},         {SDLK_DOWN, KeyDown},
    {SDLK_SELECT, KeySelect},       {SDLK_PRINTSCREEN, KeySnapshot},
    {SDLK_INSERT, KeyInsert},       {SDLK_DELETE, KeyDelete},
    {SDLK_HELP, KeyHelp},           {SDLK_LGUI, KeyLWin},
    {SDLK_RGUI, KeyRWin},           {SDLK_APPLICATION, KeyApps},
    {SDLK_KP_0, KeyNumpad0},        {SDLK_KP_1, QORKey(KeyNumpad0 + 1)},
    {SDLK_KP_2, QORKey(KeyNumpad0 + 2)}, {SDLK_KP_3, QORKey(KeyNumpad0 + 3)},
    {SDLK_KP_4, QORKey(KeyNumpad0 + 4)}, {SDLK_KP_5, QORKey(KeyNumpad0 + 5)},
    {SDLK_KP_6, QORKey(KeyNumpad0 + 6)}, {SDLK_KP_7, QORKey(KeyNumpad0 + 7)},
    {SDLK_KP_8, QORKey(KeyNumpad0 + 8)}, {SDLK_KP_9, KeyNumpad9},
    {SDLK_KP_MULTIPLY, KeyMultiply}, {SDLK_KP_PLUS, KeyAdd},
    {SDLK_KP_MINUS, KeySubtract},   {SDLK_KP_PERIOD, KeyDecimal},
    {SDLK_KP_DIVIDE, KeyDivide},    {SDLK_NUMLOCKCLEAR, KeyNumLock},
    {SDLK_SCROLLLOCK, KeyScroll},   {SDLK_LSHIFT, KeyShift},
    {SDLK_RSHIFT, KeyShift},        {SDLK_LCTRL, KeyControl},
    {SDLK_RCTRL, KeyControl},       {SDLK_LALT, KeyMenu},
    {SDLK_RALT, KeyMenu},           {SDLK_SEMICOLON, KeyOem1},
    {SDLK_EQUALS, KeyOemPlus},      {SDLK_COMMA, KeyOemComma},
    {SDLK_MINUS, KeyOemMinus},      {SDLK_PERIOD, KeyOemPeriod},
    {SDLK_SLASH, KeyOem2},          {SDLK_BACKQUOTE, KeyOem3},
    {SDLK_LEFTBRACKET, KeyOem4},    {SDLK_BACKSLASH, KeyOem5},
    {SDLK_RIGHTBRACKET, KeyOem6},   {SDLK_QUOTE, KeyOem7},
    {SDLK_LESS, KeyOem102},
    {SDLK_F1, KeyF1},               {SDLK_F2, QORKey(KeyF1 + 1)},
    {SDLK_F3, QORKey(KeyF1 + 2)},   {SDLK_F4, QORKey(KeyF1 + 3)},
    {SDLK_F5, QORKey(KeyF1 + 4)},   {SDLK_F6, QORKey(KeyF1 + 5)},
    {SDLK_F7, QORKey(KeyF1 + 6)},   {SDLK_F8, QORKey(KeyF1 + 7)},
    {SDLK_F9, QORKey(KeyF1 + 8)},   {SDLK_F10, QORKey(KeyF1 + 9)},
    {SDLK_F11, QORKey(KeyF1 + 10)}, {SDLK_F12, KeyF12},
    {SDLK_F13, QORKey(KeyF1 + 12)}, {SDLK_F14, QORKey(KeyF1 + 13)},
    {SDLK_F15, QORKey(KeyF1 + 14)}, {SDLK_F16, QORKey(KeyF1 + 15)},
    {SDLK_F17, QORKey(KeyF1 + 16)}, {SDLK_F18, QORKey(KeyF1 + 17)},
    {SDLK_F19, QORKey(KeyF1 + 18)}, {SDLK_F20, QORKey(KeyF1 + 19)},
    {SDLK_F21, QORKey(KeyF1 + 20)}, {SDLK_F22, QORKey(KeyF1 + 21)},
    {SDLK_F23, QORKey(KeyF1 + 22)}, {SDLK_F24, KeyF24},
};

// Built inside a static's initializer, which C++ runs once even if threads race to the first call.
// Leaving the map allocated keeps lookups valid while other statics are destroyed at exit.
const std::unordered_map<SDL_Keycode, QORKey>& table() {
    static const auto* map = [] {  // never destroyed
        auto* m = new std::unordered_map<SDL_Keycode, QORKey>();
        // emplace keeps the entry already there, so if an SDL key were listed twice its first row
        // would win.
        for (const KeyRow& row : kKeyRows) m->emplace(row.sdl, row.key);
        return m;
    }();
    return *map;
}

// US layout: the unshifted and shifted characters of the punctuation keys.
struct PunctuationRow {
    QORKey key;
    char plain;
    char shifted;
};
const PunctuationRow kPunctuation[] = {
    {KeyOem1, ';', ':'},      {KeyOemPlus, '=', '+'},  {KeyOemComma, ',', '<'}, {KeyOemMinus, '-', '_'},
    {KeyOemPeriod, '.', '>'}, {KeyOem2, '/', '?'},     {KeyOem3, '`', '~'},     {KeyOem4, '[', '{'},
    {KeyOem5, '\\', '|'},     {KeyOem6, ']', '}'},     {KeyOem7, '\'', '"'},    {KeyOem102, '<', '>'},
};
// Indexed by the distance from Key0, so the string starts with the character of 0, not of 1:
// Shift+2 reads index 2, '@'.
const char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

QORKey keyFromSDL(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return QORKey(KeyA + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return QORKey(Key0 + (key - SDLK_0));
    auto it = table().find(key);
    return it == table().end() ? KeyNone : it->second;
}

// The range checks must mirror those of keyFromSDL, because letters and digits have no rows to
// fall back on.
SDL_Keycode sdlKeyFromKey(QORKey key) {
    if (key >= KeyA && key <= KeyZ) return SDL_Keycode(SDLK_a + (key - KeyA));
    if (key >= Key0 && key <= Key9) return SDL_Keycode(SDLK_0 + (key - Key0));
    for (const KeyRow& row : kKeyRows)
        if (row.key == key) return row.sdl;
    return SDLK_UNKNOWN;
}

// The order of the tests matters: Ctrl+Alt first, then letters, then the other keys with Ctrl, and
// only then the plain characters. Alt alone changes nothing, so Alt+A still gives 'a'.
int asciiForKey(QORKey key, SDL_Keymod modifiers) {
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool caps = (modifiers & KMOD_CAPS) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    if (ctrl && alt) return 0;  // AltGr-free US layout: Ctrl+Alt types nothing
    if (key >= KeyA && key <= KeyZ) {
        // Ctrl+A gives 1 and Ctrl+Z gives 26, whatever Shift and Caps Lock say.
        if (ctrl) return 1 + (key - KeyA);  // control characters, as the desktop's translation gives
        // Shift and Caps Lock cancel each other out. Caps Lock counts for letters only; digits and
        // punctuation look at Shift alone.
        bool upper = shift != caps;
        return (upper ? 'A' : 'a') + (key - KeyA);
    }
    // Every path in this block returns, so the code below can assume Ctrl is up. Digits, the
    // numeric pad, Tab and the remaining punctuation type nothing with Ctrl.
    if (ctrl) {
        switch (key) {
            case KeyBack: return 0x7F;
            case KeyReturn: return '\n';
            case KeyEscape: return 0x1B;
            case KeySpace: return ' ';
            case KeyOem4: return 0x1B;
            case KeyOem5: return 0x1C;
            case KeyOem6: return 0x1D;
            default: return 0;
        }
    }
    if (key >= Key0 && key <= Key9) return shift ? kShiftedDigits[key - Key0] : '0' + (key - Key0);
    // Neither Shift nor Num Lock is consulted for the numeric pad's digits.
    if (key >= KeyNumpad0 && key <= KeyNumpad9) return '0' + (key - KeyNumpad0);
    switch (key) {
        case KeyBack: return 8;
        case KeyTab: return 9;
        case KeyReturn: return 13;
        case KeyEscape: return 27;
        case KeySpace: return ' ';
        case KeyMultiply: return '*';
        case KeyAdd: return '+';
        case KeySubtract: return '-';
        case KeyDecimal: return '.';
        case KeyDivide: return '/';
        default: break;
    }
    for (const PunctuationRow& row : kPunctuation)
        if (row.key == key) return shift ? row.shifted : row.plain;
    return 0;
}

}  // namespace QOREngine
