// The shader family: the script class "Shader" with its matrix-semantic constants, and the free
// functions CreateShader and DestroyShader.
//
// A script holds its shaders through one reference per CreateShader that the registry below
// keeps; DestroyShader gives that reference back once, so repeated or foreign calls never
// release a shader still in use. Matrices set from scripts are copied (a script's Matrix44 is
// collected by Lua), and the by-reference setters store the current value for the same reason.
#include <map>

#include "ResourceManager/ResourceManager.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/EnumArgument.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

std::multimap<Shader*, Ptr<Shader>>& scriptReferences() {
    static auto* references = new std::multimap<Shader*, Ptr<Shader>>();  // never destroyed
    return *references;
}

LuaCheckedPtr<Shader> createShader(const std::string& path) {
    return madeForScript<Shader>("CreateShader", [&]() -> Shader* {
        Ptr<Shader> shader = INSTANCE(ResourceManager)->getShader(path);
        if (!shader) return nullptr;
        scriptReferences().emplace(shader.get(), shader);
        return shader.get();
    });
}

void destroyShader(Shader* shader) {
    auto it = scriptReferences().find(shader);
    if (it != scriptReferences().end()) scriptReferences().erase(it);
}

void setMatrixSemantic(Shader& shader, const std::string& name, int semantic) {
    if (auto value = enumArgument("Shader:setMatrixSemantic", semantic, Shader::EMatrixWorld,
                                  Shader::EMatrixWorldInverseTransposed))
        shader.setMatrixSemantic(name, *value);
}
void setFloat(Shader& shader, const std::string& name, float value) { shader.setFloat(name, value); }
void setInt(Shader& shader, const std::string& name, int value) { shader.setInt(name, value); }
void setMatrix(Shader& shader, const std::string& name, const Matrix44& matrix) { shader.setMatrixValue(name, matrix); }
void setTexture(Shader& shader, const std::string& name, Texture* texture) { shader.setTexture(name, texture); }

// Drops every reference scripts still hold, when the Lua state that made them closes.
int releaseScriptShaders(lua_State*) {
    scriptReferences().clear();
    return 0;
}

void releaseWithTheState(lua_State* L) {
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, &releaseScriptShaders);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "QOR.scriptShaderReferences");
}

}  // namespace

void registerShaderBindings(lua_State* L) {
    using namespace luabind;
    module(L)[
        class_<Shader, LuaCheckedPtr<Shader>>("Shader")
            .enum_("MatrixSemantic")[
                value("EMatrixWorld", Shader::EMatrixWorld),
                value("EMatrixProj", Shader::EMatrixProj),
                value("EMatrixView", Shader::EMatrixView),
                value("EMatrixWorldProj", Shader::EMatrixWorldProj),
                value("EMatrixWorldViewProj", Shader::EMatrixWorldViewProj),
                value("EMatrixViewProj", Shader::EMatrixViewProj),
                value("EMatrixWorldInverseTransposed", Shader::EMatrixWorldInverseTransposed)]
            .def("setMatrixSemantic", &setMatrixSemantic)
            .def("setFloat", &setFloat)
            .def("setFloatByRef", &setFloat)
            .def("setInt", &setInt)
            .def("setIntByRef", &setInt)
            .def("setMatrix", &setMatrix)
            .def("setTexture", &setTexture),
        def("CreateShader", &createShader),
        def("DestroyShader", &destroyShader)
    ];
    registerCheckedType<Shader>();
    releaseWithTheState(L);
}

}  // namespace QOREngine
