#pragma once
// The string table: every text the player sees, keyed by short identifiers, read from string
// files so that a localised build only swaps the file. Values are UTF-8 bytes as the file holds.
//
// File format (white space: blank, tab, LF, VT, FF, CR):
//   ; a comment, only where an entry may begin, up to the end of the line
//   KEY = "value"      several entries may share a line
// Keys hold at most 64 characters (a longer key keeps its first 64). In a value, \n is a line
// feed and a backslash before any other character gives that character; a line break inside
// a value, with the white space around it, becomes one blank. Values are cut at 8191 bytes
// (a warning row names the key). A UTF-8 byte-order mark is dropped. A malformed entry logs
// an error row, and a second one with the line it begins on, and ends the parse; the entries
// read before it stay. A file over kMaxFileBytes is
// not read (an error row; the table stays as it was): real tables are far smaller, and a huge or
// sparse file would hold up the start and take its size in memory twice.
#include <cstdint>
#include <map>
#include <string>

#include "Core/Singleton.h"

namespace QOREngine {

class StringManager : public Singleton<StringManager> {
public:
    static constexpr size_t kMaxKeyLength = 64;
    static constexpr size_t kMaxValueLength = 8191;
    static constexpr int64_t kMaxFileBytes = int64_t(16) << 20;

    // Reads a data-relative string file (localised variant first). Without append the table is
    // emptied first; with it equal keys are replaced. A missing file is logged; the table stays.
    void loadStrings(const std::string& path, bool append);
    // Parses a file's text as loadStrings does (path only names it in log rows).
    void parseStrings(const std::string& text, const std::string& path);

    // The value, or "$ NO STRING $" with a warning row.
    std::string getString(const std::string& key) const;
    bool hasString(const std::string& key) const;
    // Words over all values: maximal runs of non-white-space characters.
    unsigned countWords() const;
    size_t size() const { return m_strings.size(); }

protected:
    StringManager() = default;
    ~StringManager() override;

private:
    std::map<std::string, std::string> m_strings;
};

}  // namespace QOREngine
