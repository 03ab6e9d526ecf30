// The string table: the script class "StringManager" and the global object of the same name.
// The methods always reach the live table, so the global stays usable across its lifetime.
#include "Scripting/Bindings/ScriptRegistration.h"
#include "StringManager/StringManager.h"

namespace QOREngine {

namespace {

std::string getString(StringManager&, const std::string& key) { return INSTANCE(StringManager)->getString(key); }
bool hasString(StringManager&, const std::string& key) { return INSTANCE(StringManager)->hasString(key); }
void loadStrings(StringManager&, const std::string& path, bool append) {
    INSTANCE(StringManager)->loadStrings(path, append);
}
unsigned countWords(StringManager&) { return INSTANCE(StringManager)->countWords(); }

}  // namespace

void registerStringManagerBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        class_<StringManager>("StringManager")
            .def("getString", &getString)
            .def("hasString", &hasString)
            .def("loadStrings", &loadStrings)
            .def("countWords", &countWords)
    ];
    globals(L)["StringManager"] = INSTANCE(StringManager);
}

}  // namespace QOREngine
