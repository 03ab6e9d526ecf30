/*
 * Turns the text of string tables into one key-to-value map and answers lookups from it.
 * loadStrings fetches the text through the ResourceManager, empties the map unless it appends, and
 * hands the text to parseStrings. That walks the text once with a single index and stores each
 * entry as soon as it is read, so an error further on undoes nothing. Lookups and the word count
 * only read the map.
 */
#include "StringManager/StringManager.h"

#include <initializer_list>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Core/StaticConstants.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/FileUtilities.h"

namespace QOREngine {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The line (from 1) that the byte at `position` lies on: LF, CR LF and a lone CR each end a line.
size_t lineAt(const std::string& text, size_t position) {
    size_t line = 1;
    for (size_t i = 0; i < position && i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
    return line;
}

}  // namespace

StringManager::~StringManager() { QOR_LOG_INFO("StringManager destroyed."); }

void StringManager::loadStrings(const std::string& path, bool append) {
    Ptr<DataStream> stream = INSTANCE(ResourceManager)->openDataStream(path);
    if (!stream) {
        QOR_LOG_ERROR("Can't open file: %s", path.c_str());
        // A table that is there all the same (an entry of a package written over, a file without
        // permission) is named as such; only a missing one is the developer's assertion.
        const std::string item = NormalizePath(MakeGenericPath(path));
        if (!item.empty() && IsSafeRelativePath(item) && INSTANCE(ResourceManager)->resourceItemExists(item))
            QOR_LOG_ERROR("The string table '%s' is not loaded: it is there but cannot be opened.", path.c_str());
        else
            QOR_ASSERT(stream != NULL);
        return;
    }
    std::string text;
    if (!stream->readAsText(text, kMaxFileBytes)) {
        QOR_LOG_ERROR("The string table '%s' is not loaded.", path.c_str());
        return;
    }
    // The map is emptied only once the new text is in memory, so a failed open or read leaves the
    // old strings usable.
    if (!append) m_strings.clear();
    parseStrings(text, path);
}

void StringManager::parseStrings(const std::string& text, const std::string& path) {
    size_t p = 0;
    const size_t end = text.size();
    // The mark's bytes are not white space to isSpace, so without this step they would become part
    // of the first key.
    if (end >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) p = 3;
    std::string lastKey;
    while (true) {
        while (p < end && isSpace(text[p])) ++p;
        if (p >= end) return;
        if (text[p] == ';') {
            while (p < end && text[p] != '\n' && text[p] != '\r') ++p;
            continue;
        }
        // Kept because p has moved on, perhaps over several lines, by the time an error row needs
        // the entry's first line.
        const size_t entryStart = p;
        std::string key;
        while (p < end && text[p] != '=' && !isSpace(text[p]) && key.size() < kMaxKeyLength) key += text[p++];
        while (p < end && text[p] != '=' && !isSpace(text[p])) ++p;  // the rest of an over-long key
        if (p >= end) return;
        // The key is followed by '=' and then the opening quote, blanks allowed around both.
        for (const char expected : {'=', '"'}) {
            while (p < end && isSpace(text[p])) ++p;
            // For A = 5 the '=' matches, the blank is skipped, and '5' is not the opening quote,
            // so both rows are logged and parsing ends.
            if (p >= end || text[p] != expected) {
                QOR_LOG_ERROR("Error parsing string '%s' in '%s'. Last loaded string key = '%s'.", key.c_str(),
                              path.c_str(), lastKey.c_str());
                QOR_LOG_ERROR("The string table '%s' stops at line %zu: the entry that begins there is not "
                              "KEY = \"value\", and no entry after it is loaded.",
                              path.c_str(), lineAt(text, entryStart));
                return;
            }
            ++p;
        }
        std::string value;
        bool cut = false;
        // Bytes beyond the limit are dropped while p keeps advancing, so the closing quote is
        // still found and the next entry starts in the right place.
        auto take = [&](char c) {
            if (value.size() < kMaxValueLength)
                value += c;
            else
                cut = true;
        };
        while (p < end && text[p] != '"') {
            const char c = text[p];
            if (c == '\\') {
                if (p + 1 >= end) {
                    p = end;
                    break;
                }
                // Both bytes are consumed together, which is why an escaped quote does not end the
                // value.
                const char next = text[p + 1];
                take(next == 'n' ? '\n' : next);
                p += 2;
            } else if (c == '\n' || c == '\r') {
                while (!value.empty() && isSpace(value.back())) value.pop_back();
                // White space before the break has just been removed from the value and that after
                // it is skipped next, so "one", two blanks, a line break, a tab and "two" become
                // "one two".
                take(' ');
                while (p < end && isSpace(text[p])) ++p;
            } else {
                take(c);
                ++p;
            }
        }
        if (cut) QOR_LOG_WARNING("String '%s' is longer than %u bytes and was cut.", key.c_str(),
                                 static_cast<unsigned>(kMaxValueLength));
        // The result's second is false when the key was already there, from this text or an
        // earlier one; the new value is in place before the warning is logged.
        if (!m_strings.insert_or_assign(key, std::move(value)).second)
            QOR_LOG_WARNING("String '%s' is already present in string manager. Old value will be replaced.",
                            key.c_str());
        lastKey = key;
        if (p < end) ++p;  // the closing quote
    }
}

std::string StringManager::getString(const std::string& key) const {
    // A find, unlike operator[], adds no empty entry for an unknown key.
    auto found = m_strings.find(key);
    if (found != m_strings.end()) return found->second;
    QOR_LOG_WARNING("String '%s' not found.", key.c_str());
    return kNoStringText;
}

bool StringManager::hasString(const std::string& key) const { return m_strings.count(key) != 0; }

unsigned StringManager::countWords() const {
    unsigned words = 0;
    for (const auto& entry : m_strings) {
        // Reset for each value, so the end of one text and the start of the next count as separate
        // words.
        bool inWord = false;
        for (char c : entry.second) {
            const bool space = isSpace(c);
            if (!space && !inWord) ++words;
            inWord = !space;
        }
    }
    return words;
}

}  // namespace QOREngine
