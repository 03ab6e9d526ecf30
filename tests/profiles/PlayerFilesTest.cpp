// The checksum, the player-name rules and the C-locale number forms of the players' files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>

#include "Core/Serialization/PlayerFiles.h"
#include "ProfilesTestSupport.h"

using namespace QOREngine;
using namespace QOREngine::PlayerFiles;

// Fixes the rules that the players' files depend on: checksums and their text, file paths and the
// player names allowed in them, number texts that ignore the locale, and the outcome of opening a
// file. The functions under test are called directly with small inputs, often from a table, and
// the expected results are exact because stored files must stay readable. Parsers report success
// by their return value and hand the result back through a reference. Opening a file answers with
// an access kind, a reason and, when it is readable, a stream.
TEST(PlayerFilesTest, WorkedChecksums) {
    EXPECT_EQ(4216411921u, checksum("abc"));
    EXPECT_EQ(3459474944u, checksum("<Profiles/>"));
    const std::string guest = "<Profiles CurrentPlayer=\"Guest\">\n    <Player Name=\"Guest\"/>\n</Profiles>";
    // The checksum depends on every byte, so the length is confirmed first; a changed space or
    // line break in the literal then shows up here and not as a puzzling checksum.
    ASSERT_EQ(71u, guest.size());
    EXPECT_EQ(1906273102u, checksum(guest));
    EXPECT_EQ(0u, checksum(""));
}

// The byte 0xE9 must count as -23, that is 0xFFFFFFE9, giving 0x9E3779A2. Taken as unsigned it
// would give 0x9E377AA2, and the result would then depend on whether the platform's char is
// signed.
TEST(PlayerFilesTest, HighBytesAreSignExtended) {
    // One byte from h = 0: h = v + 0x9E3779B9.
    EXPECT_EQ(static_cast<uint32_t>(0xFFFFFFE9u + 0x9E3779B9u), checksum("\xE9"));
    // Below 0x80 the sign plays no part: 0x61 simply adds up to 0x9E377A1A.
    EXPECT_EQ(static_cast<uint32_t>(0x61u + 0x9E3779B9u), checksum("a"));
}

// Only digits are accepted, with no sign, space or trailing letter. The limit is that of 64 bits:
// 18446744073709551615 is read, and one more is refused instead of wrapping to 0.
TEST(PlayerFilesTest, StoredChecksumsAreStrictDecimals) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"0", true, 0},
        {"4216411921", true, 4216411921u},
        {"4294967296", true, 4294967296ull},  // read, but never equal to a 32-bit checksum
        {"18446744073709551615", true, 18446744073709551615ull},
        {"18446744073709551616", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"12a", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 77;
        EXPECT_EQ(c.ok, parseChecksum(c.text, value)) << c.text;
        // The value is compared only after a success, so this table promises nothing about it
        // after a failure.
        if (c.ok) EXPECT_EQ(c.value, value) << c.text;
    }
    EXPECT_EQ("4216411921", checksumText(checksum("abc")));
}

// Folders are passed and returned with their trailing slash, since the file name is appended
// directly. The key changes only the extension, and does so for the list and the state files
// alike.
TEST(PlayerFilesTest, FileNamesFollowTheKey) {
    EXPECT_EQ("/s/data/", dataFolder("/s/"));
    EXPECT_EQ("/s/data/users.xml", playersFilePath("/s/data/", ""));
    EXPECT_EQ("/s/data/users.prf", playersFilePath("/s/data/", "key"));
    EXPECT_EQ("/s/data/Guest_state.xml", stateFilePath("/s/data/", "Guest", ""));
    EXPECT_EQ("/s/data/Guest_state.prf", stateFilePath("/s/data/", "Guest", "key"));
}

// Names become part of a file name, so both kinds of slash, control characters, DEL and the
// special names "." and ".." are refused, while "..." is an ordinary name. Quotes, "&" and UTF-8
// bytes are allowed. The length limit is inclusive: 128 bytes pass, 129 do not.
TEST(PlayerFilesTest, PlayerNameTable) {
    struct Case {
        // This is a std::string because one name holds a zero byte; as a C string it would end at
        // "nul" and look valid.
        std::string name;
        bool valid;
    } cases[] = {
        {"Guest", true},
        {"O\"Brien & <Co>", true},
        {"Zo\xC3\xAB", true},
        {"two words", true},
        {"...", true},
        {std::string(128, 'n'), true},
        {std::string(129, 'n'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"/abs", false},
        {"a\\b", false},
        {"tab\there", false},
        {std::string("nul\0x", 5), false},
        {"del\x7F", false},
        {"line\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.valid, isValidPlayerName(c.name)) << c.name;
        // Building the path applies the same rule and gives an empty path for a refused name, so
        // callers must check for that before opening anything.
        EXPECT_EQ(c.valid, !stateFilePath("/s/data/", c.name, "").empty()) << c.name;
    }
}

// Paths are compared after "." and ".." are resolved, so "/s/data/../x" counts as "/s/x" and is
// outside. A file in a subfolder, a relative path and the folder itself do not count as directly
// inside either.
TEST(PlayerFilesTest, PathsMustStayDirectlyInTheFolder) {
    EXPECT_TRUE(isDirectlyInside("/s/data/", "/s/data/users.xml"));
    EXPECT_TRUE(isDirectlyInside("/s/./data/", "/s/data/x"));
    EXPECT_FALSE(isDirectlyInside("/s/data/", "/s/data/sub/x"));
    EXPECT_FALSE(isDirectlyInside("/s/data/", "/s/data/../x"));
    EXPECT_FALSE(isDirectlyInside("/s/data/", "/s/x"));
    EXPECT_FALSE(isDirectlyInside("/s/data/", "s/data/x"));
    EXPECT_FALSE(isDirectlyInside("/s/data/", "/s/data/"));
}

TEST(PlayerFilesTest, FloatsAreWrittenWithNineDigits) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"}, {1.0f, "1"}, {0.0f, "0"}, {0.7f, "0.699999988"}, {-2.25f, "-2.25"},
        {1e20f, "1.00000002e+20"}, {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"}, {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, formatFloat(c.value));
        char printed[64];
        // The printer serves as a second reference for the table. It follows the process locale,
        // so this comparison needs one with a decimal point.
        std::snprintf(printed, sizeof(printed), "%.9g", static_cast<double>(c.value));
        EXPECT_STREQ(printed, formatFloat(c.value).c_str()) << "as the C printer writes it";
    }
}

// The whole text has to be a number: a trailing space or a decimal comma makes it fail. One
// leading plus is accepted, but not a plus followed by a minus.
TEST(PlayerFilesTest, FloatTexts) {
    struct Case {
        const char* text;
        bool ok;
        float value;
    } cases[] = {
        {"0.5", true, 0.5f}, {"+0.5", true, 0.5f}, {"-1", true, -1.0f}, {"1e2", true, 100.0f},
        {"0.699999988", true, 0.7f}, {"inf", true, std::numeric_limits<float>::infinity()},
        {"abc", false, 0}, {"", false, 0}, {"0,5", false, 0}, {"1 ", false, 0}, {"+-1", false, 0}, {"+", false, 0},
    };
    for (const Case& c : cases) {
        // 42 appears nowhere in the table, so finding it afterwards proves that a failed parse
        // left the variable untouched.
        float value = 42.0f;
        EXPECT_EQ(c.ok, parseFloat(c.text, value)) << c.text;
        EXPECT_EQ(c.ok ? c.value : 42.0f, value) << c.text;
    }
    // NaN is unequal even to itself, so it cannot go through the table's equality check.
    float nan = 0.0f;
    EXPECT_TRUE(parseFloat("nan", nan));
    EXPECT_TRUE(std::isnan(nan));
}

// Accepted texts are an optional sign, any leading zeros and a value of 0 or 1. So "0001" is true
// and "-0" is false, while "-1", "10" and the words are refused.
TEST(PlayerFilesTest, BoolTexts) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {"1", true, true}, {"0", true, false}, {"01", true, true}, {"0001", true, true}, {"+1", true, true},
        {"-0", true, false}, {"+0", true, false}, {"-1", false, false}, {"true", false, false},
        {"false", false, false}, {"", false, false}, {"10", false, false}, {"2", false, false},
        {"+", false, false}, {"- 0", false, false},
    };
    for (const Case& c : cases) {
        // Starting from true makes a refused "false" visible: the variable must still be true
        // afterwards.
        bool value = true;
        const bool parsed = parseBool(c.text, value);
        EXPECT_EQ(c.ok, parsed) << c.text;
        if (c.ok) EXPECT_EQ(c.value, value) << c.text;
        else EXPECT_TRUE(value) << c.text << " leaves the value";
    }
    EXPECT_EQ("1", formatBool(true));
    EXPECT_EQ("0", formatBool(false));
}

TEST(PlayerFilesTest, NumbersIgnoreADecimalCommaLocale) {
    QORProfilesTest::DecimalCommaLocale german;
    if (!german.ok()) GTEST_SKIP() << "no German locale can be made on this machine";
    char printed[32];
    std::snprintf(printed, sizeof(printed), "%.9g", static_cast<double>(0.7f));
    // Without this check the test could pass under an ordinary locale and prove nothing.
    ASSERT_STREQ("0,699999988", printed) << "the locale is in force";
    EXPECT_EQ("0.699999988", formatFloat(0.7f));
    float value = 0.0f;
    ASSERT_TRUE(parseFloat("0.699999988", value));
    const float expected = 0.7f;
    EXPECT_EQ(0, std::memcmp(&value, &expected, sizeof(float)));
    EXPECT_FALSE(parseFloat("0,5", value));
}

// Each kind of thing a players' file can be, opened once: a missing file is told apart from one
// that is there but cannot be read, and a named pipe without a writer does not block.
TEST(PlayerFilesTest, OpeningForReadingTellsMissingFromUnreadable) {
    QORTest::TempFolder temp("qor-player-files");
    const std::string folder = temp.str() + "/";
    QORTest::writeFile(folder + "regular.xml", "<a/>");
    QORTest::writeFile(folder + "file", "x");
    std::filesystem::create_directory(folder + "folder");
    // An ordinary blocking open of this pipe for reading would wait for a writer that never comes,
    // and the test would hang.
    ASSERT_EQ(0, mkfifo((folder + "pipe").c_str(), 0600));
    std::filesystem::create_symlink(folder + "regular.xml", folder + "link");
    std::filesystem::create_symlink(folder + "gone/regular.xml", folder + "dangling");
    // The link points to itself, so following it ends in ELOOP.
    std::filesystem::create_symlink(folder + "loop", folder + "loop");
    // A socket's path (short enough for sun_path: the temporary folder's own name is short).
    const std::string socketPath = folder + "sock";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison leaves room for the terminating zero that the copy below includes.
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding creates the socket's entry in the folder, and opening such an entry as a file fails
    // with ENXIO.
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));

    // Missing means that nothing has that name, which includes a path leading through a regular
    // file. A dangling link is unreadable instead, because the link itself is there.
    struct Case {
        const char* path;
        FileAccess access;
        std::string reason;
    } cases[] = {
        {"regular.xml", FileAccess::Readable, ""},
        {"link", FileAccess::Readable, ""},
        {"missing.xml", FileAccess::Missing, ""},
        {"file/inside.xml", FileAccess::Missing, ""},  // a file where a folder should be
        {"folder", FileAccess::Unreadable, "a directory"},
        {"pipe", FileAccess::Unreadable, "a named pipe"},
        {"dangling", FileAccess::Unreadable, "a symbolic link to a missing file"},
        {"loop", FileAccess::Unreadable, std::strerror(ELOOP)},
        {"sock", FileAccess::Unreadable, std::strerror(ENXIO)},
        {"/dev/null", FileAccess::Unreadable, "not a regular file"},
        // A regular file whose reading fails (as on a failing disk): this process's memory file
        // read from address 0.
        {"/proc/self/mem", FileAccess::Unreadable, std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        // Paths starting with a slash are system files and are used as they stand; the others lie
        // in the temporary folder.
        const std::string path = c.path[0] == '/' ? c.path : folder + c.path;
        const OpenedFile opened = openForReading(path);
        EXPECT_EQ(static_cast<int>(c.access), static_cast<int>(opened.access)) << c.path;
        EXPECT_EQ(c.reason, opened.reason) << c.path;
        EXPECT_EQ(c.access == FileAccess::Readable, static_cast<bool>(opened.stream)) << c.path;
        // Both readable cases lead to the same file, one through the link, so one expected text
        // serves for both.
        if (opened.stream) EXPECT_EQ("<a/>", opened.stream->readAsText()) << c.path;
    }
    close(listener);
}
