/*
 * Checks how string tables are read: the grammar of KEY = "value" entries, what is kept and logged
 * when an entry is bad, and how files are added to a table or replace it. Most tests parse text
 * directly and look at both the table and the captured log; the last two go through
 * ResourceManager with a temporary root directory. All of them share the StringManager singleton,
 * so a Table guard empties it around each test or case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>

#include "Core/Log/Log.h"
#include "Core/StaticConstants.h"
#include "ResourceManager/ResourceManager.h"
#include "StringManager/StringManager.h"
#include "support/TestSupport.h"

using namespace QOREngine;

namespace {

// Destroys the string manager on both sides of its life, so no strings pass from one case to the
// next. Create it before parsing, or it would throw away what was just loaded. The arrow asks for
// the instance at each use and so reaches the same manager that parseLogged fills.
struct Table {
    Table() { Singleton<StringManager>::destroyInstance(); }
    ~Table() { Singleton<StringManager>::destroyInstance(); }
    StringManager* operator->() const { return INSTANCE(StringManager); }
};

// The log buffer lives only for this one parse, so the text returned holds nothing from earlier
// ones. A log string passed in is overwritten, not added to.
std::string parseLogged(const std::string& text, std::string* log = nullptr) {
    LogBuffer buffer;
    INSTANCE(StringManager)->parseStrings(text, "Data/Text/Test.txt");
    std::string content = buffer.getContent();
    if (log) *log = content;
    return content;
}

}  // namespace

TEST(StringTable, ParsesTheFileGrammar) {
    struct Case {
        const char* name;
        std::string text;
        std::map<std::string, std::string> expected;
    };
    // Longer than the 64 characters a key may have; the entry is expected under its first 64.
    const std::string key70(70, 'k');
    // Odd but accepted input. Spaces around a line break inside a value shrink to one space, an
    // unknown escape such as \q keeps just its letter, a value still open at the end of the text
    // is kept as far as it goes, and a lone key at the end is dropped quietly.
    const Case cases[] = {
        {"plain", "A = \"one\"\nB=\"two\"", {{"A", "one"}, {"B", "two"}}},
        {"bom", "\xEF\xBB\xBF" "A = \"one\"", {{"A", "one"}}},
        {"comments and blank lines", "; c\n   \n\t; another\nA = \"x\" ; tail comment\n; last", {{"A", "x"}}},
        {"comment at the end without newline", "A = \"x\"\n; end", {{"A", "x"}}},
        {"same line", "A=\"1\" B = \"2\"C=\"3\"", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"wrapped value", "A = \"first line   \n      second line\"", {{"A", "first line second line"}}},
        {"crlf wrap", "A = \"x\r\n   y\"\r\n", {{"A", "x y"}}},
        {"escapes", "A = \"say \\\"hi\\\" \\\\ \\q end\\nnext\"", {{"A", "say \"hi\" \\ q end\nnext"}}},
        {"line feed before a break is lost", "A = \"one\\n\n   two\"", {{"A", "one two"}}},
        {"long key", key70 + " = \"v\"", {{std::string(64, 'k'), "v"}}},
        {"unterminated value", "A = \"open", {{"A", "open"}}},
        {"backslash at the end", "A = \"x\\", {{"A", "x"}}},
        {"key at the end", "A = \"1\" B", {{"A", "1"}}},
        {"utf8 bytes", "A = \"\xE4\xB8\x80\xE4\xBA\x8C\"", {{"A", "\xE4\xB8\x80\xE4\xBA\x8C"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Table table;
        std::string log;
        parseLogged(c.text, &log);
        EXPECT_EQ(log.find("Error parsing"), std::string::npos) << log;
        // The size check catches entries that should not exist, which the loop over the expected
        // ones would miss.
        EXPECT_EQ(table->size(), c.expected.size());
        for (const auto& entry : c.expected) {
            EXPECT_TRUE(table->hasString(entry.first)) << entry.first;
            EXPECT_EQ(table->getString(entry.first), entry.second);
        }
    }
}

// A bad entry ends the parse with the entries before it kept: a row naming its key and the last
// key loaded, and a row of its own with the line the bad entry begins on (LF, CR LF and a lone CR
// each end a line; comments, blank lines and values that run over lines count as they stand).
TEST(StringTable, ParseErrorsKeepEarlierEntries) {
    // kept is the number of entries that survive, and line counts from 1 to where the bad entry
    // begins, not to where the error is noticed.
    struct Case {
        const char* text;
        const char* message;
        size_t kept;
        int line;
    };
    const Case cases[] = {
        {"A = \"1\"\nB \"2\"\nC = \"3\"", "Error parsing string 'B' in 'Data/Text/Test.txt'. Last loaded string key = 'A'.", 1, 2},
        {"A = \"1\"\nB = 2\nC = \"3\"", "Error parsing string 'B' in 'Data/Text/Test.txt'. Last loaded string key = 'A'.", 1, 2},
        {"B \"2\"", "Error parsing string 'B' in 'Data/Text/Test.txt'. Last loaded string key = ''.", 0, 1},
        {"A = \"1\" B =", "Error parsing string 'B' in 'Data/Text/Test.txt'. Last loaded string key = 'A'.", 1, 1},
        {"; a comment\r\n\r\nA = \"one\r\n  two\"\r\nB : \"2\"\r\nC = \"3\"",
         "Error parsing string 'B' in 'Data/Text/Test.txt'. Last loaded string key = 'A'.", 1, 5},
        {"A = \"1\"\rB = \"2\"\r\rB2 =\r\r'x'\nC = \"3\"",
         "Error parsing string 'B2' in 'Data/Text/Test.txt'. Last loaded string key = 'B'.", 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Table table;
        std::string log;
        parseLogged(c.text, &log);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_NE(log.find("The string table 'Data/Text/Test.txt' stops at line " + std::to_string(c.line) +
                           ": the entry that begins there is not KEY = \"value\", and no entry after it is loaded."),
                  std::string::npos)
            << log;
        EXPECT_EQ(table->size(), c.kept);
        // C is well formed wherever it occurs, but it follows the bad entry, so it must not be
        // loaded.
        EXPECT_FALSE(table->hasString("C"));
    }
}

TEST(StringTable, DuplicatesLongValuesAndMissingKeys) {
    Table table;
    std::string log;
    parseLogged("A = \"old\"\nA = \"new\"", &log);
    EXPECT_EQ(table->getString("A"), "new");
    EXPECT_NE(log.find("String 'A' is already present in string manager. Old value will be replaced."), std::string::npos);

    // The value is cut to the limit, but the parser must still skip to its closing quote, or M
    // would not be found.
    parseLogged("L = \"" + std::string(9000, 'x') + "\" M = \"after\"", &log);
    EXPECT_EQ(table->getString("L").size(), StringManager::kMaxValueLength);
    EXPECT_EQ(table->getString("M"), "after");
    EXPECT_NE(log.find("String 'L' is longer than 8191 bytes"), std::string::npos);

    {
        // Asking for an absent key gives a visible placeholder and a log row, while hasString()
        // below must answer without logging anything.
        LogBuffer buffer;
        EXPECT_EQ(table->getString("NOPE"), "$ NO STRING $");
        EXPECT_NE(buffer.getContent().find("String 'NOPE' not found."), std::string::npos);
    }
    {
        LogBuffer buffer;
        EXPECT_FALSE(table->hasString("NOPE"));
        EXPECT_EQ(buffer.getContent(), "");
    }
    EXPECT_STREQ(kNoStringText, "$ NO STRING $");
    EXPECT_STREQ(kPreferenceWidescreen, "Widescreem");
}

TEST(StringTable, LoadsFilesAppendingOrReplacing) {
    QORTest::TempFolder temp;
    QORTest::writeFile(temp.path() / "Data/Text/A.txt", "ONE = \"one two\"\nSHARED = \"from a\"");
    QORTest::writeFile(temp.path() / "Data/Text/B.txt", "SHARED = \"from b\"\nTWO = \"three  four\tfive\"");
    INSTANCE(ResourceManager)->setRootDirectoryPath(temp.str() + "/");
    Table table;
    table->loadStrings("Data/Text/A.txt", false);
    table->loadStrings("Data/Text/B.txt", true);
    EXPECT_EQ(table->getString("ONE"), "one two");
    EXPECT_EQ(table->getString("SHARED"), "from b");
    // ONE has two words, SHARED from the second file two and TWO three. The double space and the
    // tab each count as one separator.
    EXPECT_EQ(table->countWords(), 2u + 2u + 3u);
    // With false the old table is replaced, so ONE goes and just the two entries of B.txt remain.
    table->loadStrings("Data/Text/B.txt", false);
    EXPECT_FALSE(table->hasString("ONE"));
    EXPECT_EQ(table->size(), 2u);
    {
        LogBuffer buffer;
        // This asks for a replacement too, but the file cannot be opened, and the old entries must
        // stay; the table may only be cleared once there is something to load.
        table->loadStrings("Data/Text/Missing.txt", false);
        EXPECT_NE(buffer.getContent().find("Can't open file: Data/Text/Missing.txt"), std::string::npos);
    }
    EXPECT_EQ(table->size(), 2u);
    // Drops the manager whose root is the temporary folder, so a later test does not look for
    // files there.
    Singleton<ResourceManager>::destroyInstance();
}

// A table past the bound, 16 MiB as the README gives it (a sparse file of gigabytes, say), is turned
// away before anything is read: an error row, the table as it was. One at the bound is read whole.
TEST(StringTable, AFilePastTheSizeBoundIsNotReadAndTheTableStays) {
    const int64_t bound = int64_t(16) << 20;
    QORTest::TempFolder temp;
    QORTest::writeFile(temp.path() / "Data/Text/Strings.txt", "KEPT = \"kept\"");
    INSTANCE(ResourceManager)->setRootDirectoryPath(temp.str() + "/");
    Table table;
    table->loadStrings("Data/Text/Strings.txt", false);
    struct Case {
        int64_t size;
        bool loaded;
    };
    // The accepted size has to come last: files are appended, so BIG would stay in the table and
    // make the refused rows fail. 3 GiB is 3221225472 bytes, more than a signed 32-bit size can
    // hold.
    for (const Case& c : {Case{bound + 1, false}, Case{int64_t(3) << 30, false}, Case{bound, true}}) {
        SCOPED_TRACE(c.size);
        // An entry, then zero bytes up to the size (a sparse file: nothing is stored for them).
        const std::filesystem::path big = temp.path() / "Data/Text/Big.txt";
        // Written anew in each round, so the file starts with the entry again before it is
        // stretched to the next size.
        QORTest::writeFile(big, "BIG = \"big\"\n");
        std::filesystem::resize_file(big, static_cast<uintmax_t>(c.size));
        LogBuffer buffer;
        table->loadStrings("Data/Text/Big.txt", true);
        const std::string log = buffer.getContent();
        EXPECT_EQ(table->hasString("BIG"), c.loaded) << log;
        EXPECT_TRUE(table->hasString("KEPT"));
        EXPECT_EQ(log.find("The string table 'Data/Text/Big.txt' is not loaded.") != std::string::npos, !c.loaded) << log;
        if (!c.loaded)
            EXPECT_NE(log.find("bytes, more than the 16777216 bytes a text may have."), std::string::npos) << log;
    }
    Singleton<ResourceManager>::destroyInstance();
}
