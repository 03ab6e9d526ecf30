/*
 * Checks the translation between SDL key codes and the engine's QORKey values, then the character
 * a key gives under a set of modifiers. Letters, digits and F1 to F12 are tested in both
 * directions, while the named keys are tested only from SDL to QORKey. The character test starts
 * from a QORKey, so it doesn't depend on the SDL mapping. The tests share no state and need no
 * window.
 */
#include <gtest/gtest.h>

#include "platforms/pc/Main/KeyTable.h"

using namespace QOREngine;

TEST(KeyTable, LettersDigitsAndFunctionKeysRoundTrip) {
    for (int i = 0; i < 26; ++i) {
        // SDL's letter codes are lowercase ASCII and the engine's are uppercase, so i = 2 pairs
        // 'c' (99) with 'C' (67).
        QORKey key = keyFromSDL(SDL_Keycode(SDLK_a + i));
        EXPECT_EQ(key, QORKey('A' + i));
        EXPECT_EQ(sdlKeyFromKey(key), SDL_Keycode(SDLK_a + i));
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(keyFromSDL(SDL_Keycode(SDLK_0 + i)), QORKey('0' + i));
        EXPECT_EQ(sdlKeyFromKey(QORKey('0' + i)), SDL_Keycode(SDLK_0 + i));
    }
    const SDL_Keycode functionKeys[] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4,  SDLK_F5,  SDLK_F6,
                                        SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12};
    for (int i = 0; i < 12; ++i) {
        // The function keys are consecutive from 0x70, so F12 (i = 11) must be 0x7B.
        EXPECT_EQ(keyFromSDL(functionKeys[i]), QORKey(0x70 + i));
        EXPECT_EQ(sdlKeyFromKey(QORKey(0x70 + i)), functionKeys[i]);
    }
}

// One direction only, because several SDL keys share a code: Return and keypad Enter both give
// 0x0D, and either Shift gives 0x10. A key without a code gives 0.
TEST(KeyTable, VirtualKeyCodesOfNamedKeys) {
    struct Case {
        SDL_Keycode sdl;
        int vk;
    } cases[] = {
        {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},     {SDLK_RETURN, 0x0D},    {SDLK_KP_ENTER, 0x0D},
        {SDLK_ESCAPE, 0x1B},    {SDLK_SPACE, 0x20},   {SDLK_PAGEUP, 0x21},    {SDLK_PAGEDOWN, 0x22},
        {SDLK_END, 0x23},       {SDLK_HOME, 0x24},    {SDLK_LEFT, 0x25},      {SDLK_UP, 0x26},
        {SDLK_RIGHT, 0x27},     {SDLK_DOWN, 0x28},    {SDLK_INSERT, 0x2D},    {SDLK_DELETE, 0x2E},
        {SDLK_LSHIFT, 0x10},    {SDLK_RSHIFT, 0x10},  {SDLK_LCTRL, 0x11},     {SDLK_RALT, 0x12},
        {SDLK_KP_0, 0x60},      {SDLK_KP_9, 0x69},    {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
        {SDLK_KP_MINUS, 0x6D},  {SDLK_KP_PERIOD, 0x6E}, {SDLK_KP_DIVIDE, 0x6F}, {SDLK_SEMICOLON, 0xBA},
        {SDLK_EQUALS, 0xBB},    {SDLK_COMMA, 0xBC},   {SDLK_MINUS, 0xBD},     {SDLK_PERIOD, 0xBE},
        {SDLK_SLASH, 0xBF},     {SDLK_BACKQUOTE, 0xC0}, {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},
        {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE}, {SDLK_CAPSLOCK, 0x14}, {SDLK_PAUSE, 0x13},
        {SDLK_UNKNOWN, 0},      {SDLK_AUDIOPLAY, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(int(keyFromSDL(c.sdl)), c.vk) << SDL_GetKeyName(c.sdl);
}

// Shift and Caps Lock cancel out on letters, and Caps Lock leaves digits alone. Ctrl with a letter
// gives its place in the alphabet (Z is 26), but Ctrl+Alt gives 0, as do keys that type nothing.
TEST(KeyTable, AsciiCharacterOfEachPress) {
    struct Case {
        QORKey key;
        // An int because or-ing two SDL_Keymod values yields one in C++; the call casts it back.
        int modifiers;
        int character;
    } cases[] = {
        {KeyA, KMOD_NONE, 'a'},          {KeyA, KMOD_LSHIFT, 'A'},          {KeyA, KMOD_CAPS, 'A'},
        {KeyA, KMOD_CAPS | KMOD_RSHIFT, 'a'}, {KeyA, KMOD_LCTRL, 1},         {KeyZ, KMOD_RCTRL, 26},
        {QORKey('1'), KMOD_NONE, '1'},   {QORKey('1'), KMOD_LSHIFT, '!'},   {QORKey('0'), KMOD_LSHIFT, ')'},
        {QORKey('1'), KMOD_CAPS, '1'},   {KeyOemMinus, KMOD_NONE, '-'},     {KeyOemMinus, KMOD_LSHIFT, '_'},
        {KeyOem7, KMOD_LSHIFT, '"'},     {KeyOem2, KMOD_LSHIFT, '?'},       {KeyReturn, KMOD_NONE, 13},
        {KeyBack, KMOD_NONE, 8},         {KeyTab, KMOD_NONE, 9},            {KeyEscape, KMOD_NONE, 27},
        {KeySpace, KMOD_LSHIFT, ' '},    {KeyNumpad0, KMOD_NONE, '0'},      {KeyAdd, KMOD_NONE, '+'},
        {KeyF1, KMOD_NONE, 0},           {KeyLeft, KMOD_NONE, 0},           {KeyShift, KMOD_LSHIFT, 0},
        {KeyA, KMOD_LCTRL | KMOD_LALT, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(asciiForKey(c.key, SDL_Keymod(c.modifiers)), c.character)
            << "key " << int(c.key) << " modifiers " << c.modifiers;
}
