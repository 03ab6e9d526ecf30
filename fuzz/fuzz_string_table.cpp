// The string table: a string file's text parsed as loadStrings parses it, then looked up.
#include "FuzzSupport.h"
#include "StringManager/StringManager.h"

using namespace QOREngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QORFuzz::QuietLog quiet;
    StringManager* strings = INSTANCE(StringManager);
    strings->parseStrings(std::string(reinterpret_cast<const char*>(data), size), "Text/Strings.txt");
    strings->countWords();
    strings->getString("TITLE");
    strings->hasString("A");
    Singleton<StringManager>::destroyInstance();
    return 0;
}
