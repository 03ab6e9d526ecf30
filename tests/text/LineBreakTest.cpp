/*
 * Checks the rules for where a line of text may break, working on single UTF-16 units, and the
 * key-based scrambling of strings and buffers. The break tests probe the edges of ranges and count
 * over all 65,536 units, so a unit added or lost by mistake shows up. The scramble tests run the
 * same call twice to see what comes back.
 */
#include <gtest/gtest.h>

#include <string>

#include "Utilities/LineBreak.h"
#include "Utilities/Scramble.h"

using namespace QOREngine;

TEST(LineBreak, CJKRangesAtTheirEdges) {
    struct Case {
        uint16_t unit;
        bool cjk;
    };
    // Rows take the first and last unit of a range with the neighbours just outside. The last code
    // of a block is often left out: 0x2EFE counts and 0x2EFF does not, but 0x30FF does.
    const Case cases[] = {
        {0x2E7F, false}, {0x2E80, true},  {0x2EFE, true},  {0x2EFF, false}, {0x2F00, true},  {0x2FDE, true},
        {0x2FDF, false}, {0x3000, true},  {0x303E, true},  {0x303F, false}, {0x3040, true},  {0x309F, true},
        {0x30A0, true},  {0x30FF, true},  {0x3100, false}, {0x3190, true},  {0x319E, true},  {0x319F, false},
        {0x31C0, true},  {0x31EE, true},  {0x31EF, false}, {0x3400, true},  {0x4DBE, true},  {0x4DBF, false},
        {0x4E00, true},  {0x9FCE, true},  {0x9FCF, false}, {0xABFF, false}, {0xAC00, true},  {0xD7AE, true},
        {0xD7AF, false}, {0xF8FF, false}, {0xF900, true},  {0xFAFE, true},  {0xFAFF, false}, {0xFF00, true},
        {0xFFEE, true},  {0xFFEF, false}, {'A', false},    {0x00E9, false}, {0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(IsCJKCharacter(c.unit), c.cjk);
    }
}

TEST(LineBreak, OpeningAndClosingUnits) {
    int cannotEnd = 0, cannotStart = 0;
    // A 32-bit counter, because a uint16_t would wrap to 0 after 0xFFFF and never leave the loop.
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        if (!CanCharacterEndLine(static_cast<uint16_t>(u))) ++cannotEnd;
        if (!CanCharacterStartLine(static_cast<uint16_t>(u))) ++cannotStart;
    }
    EXPECT_EQ(cannotEnd, 14);
    EXPECT_EQ(cannotStart, 56);
    EXPECT_FALSE(CanCharacterEndLine(0x300C));
    EXPECT_FALSE(CanCharacterEndLine(0xFF5B));
    EXPECT_TRUE(CanCharacterEndLine(0x300D));
    EXPECT_FALSE(CanCharacterStartLine(0x3002));
    EXPECT_FALSE(CanCharacterStartLine(0x30FC));
    EXPECT_FALSE(CanCharacterStartLine(0xFF65));
    EXPECT_TRUE(CanCharacterStartLine(0x300C));

    // Ideographs break between each other, never before a full stop nor after an opening bracket.
    EXPECT_TRUE(CanBreakBetween(0x4E00, 0x4E01));
    EXPECT_FALSE(CanBreakBetween(0x4E00, 0x3002));
    EXPECT_FALSE(CanBreakBetween(0x300C, 0x4E00));
    EXPECT_TRUE(CanBreakBetween('a', 0x4E00));
    EXPECT_FALSE(CanBreakBetween('a', 'b'));
}

// Each byte is combined by XOR with the key byte at its position, the key repeating. A byte equal
// to its key byte would become zero and end a C string early, so it is left alone, and the second
// pass leaves it alone again: position 16 is 'K', and 16 % 4 = 0 selects 'K'.
TEST(Scramble, UndoesItselfOnTextAndKeepsZeroesAsKeyBytes) {
    const std::string key = "Key!";
    std::string text = "Hello, World! KKKK";
    const std::string original = text;
    ScrambleString(text, key);
    EXPECT_NE(text, original);
    EXPECT_EQ(text.size(), original.size());
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text[0], 'H' ^ 'K');
    EXPECT_EQ(text[16], 'K');  // equal to its key byte: unchanged
    ScrambleString(text, key);
    EXPECT_EQ(text, original);

    // Zero XOR 'a' gives 'a', which the second pass finds equal to its key byte and leaves alone.
    // So only data without zero bytes survives the round trip, as 'x' does.
    unsigned char buffer[3] = {0, 'x', 0};
    ScrambleBuffer(buffer, 3, "ab");
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[2], 'a');
    ScrambleBuffer(buffer, 3, "ab");
    EXPECT_EQ(buffer[0], 'a');  // a zero byte does not come back
    EXPECT_EQ(buffer[1], 'x');

    std::string unchanged = "abc";
    ScrambleString(unchanged, "");
    EXPECT_EQ(unchanged, "abc");
}
