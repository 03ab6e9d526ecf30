#pragma once
// The entity that loads a composition script: a Lua file defining one global function per
// composition (on a line holding " = function()"), each building and returning a sequence. The
// container runs the file, finds the compositions no other one calls, calls those, attaches the
// returned sequences to itself and keeps them by name.
//
// Built by its factory, never in the constructor: each composition is called on its own, and a
// failing one (a script error, a missing function, a result that is not a sequence) is logged
// and skipped while the others work.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameObjects/RenderedObject.h"

namespace QOREngine {

class CompositionSequence;

class CompositionContainer : public RenderedObject {
public:
    // Calls the global script function of that name and answers the sequence it returned (null
    // after logging why when there is none). The script bindings install the real caller.
    using CompositionCall = std::function<CompositionSequence*(const std::string& name)>;

    explicit CompositionContainer(const std::string& scriptPath);
    ~CompositionContainer() override;

    bool isOfKind(int kind) const override {
        return kind == QORKindEntity || kind == QORKindRenderedObject || kind == QORKindCompositionContainer;
    }

    // Runs the script, scans its text and calls the top-level compositions through call.
    void build(const CompositionCall& call);
    CompositionSequence* getComposition(const std::string& name) const;
    const std::map<std::string, CompositionSequence*>& getCompositions() const { return m_compositions; }
    const std::string& getScriptPath() const { return m_scriptPath; }

    // The names of the compositions the text defines that no line calls, in ascending order.
    static std::vector<std::string> findTopLevelCompositions(const std::string& text);

    static void setCompositionCall(CompositionCall call) { s_call = std::move(call); }
    static const CompositionCall& getCompositionCall() { return s_call; }

private:
    std::map<std::string, CompositionSequence*> m_compositions;
    std::map<std::string, Connection> m_watches;
    std::string m_scriptPath;

    static CompositionCall s_call;
};

// A new container built from the composition script at path (with the installed caller).
CompositionContainer* CreateCompositionContainer(const std::string& path);

}  // namespace QOREngine
