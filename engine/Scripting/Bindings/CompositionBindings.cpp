// Compositions: the script classes "CompositionElement" (a "SpriteEntity"), "CompositionSequence"
// (a "CompositionElement") and "CompositionContainer" (a "RenderedObject"), their factories, and
// the call through which a container runs the compositions of its script.
#include <exception>
#include <vector>

#include "GameObjects/Composition/CompositionContainer.h"
#include "GameObjects/Composition/CompositionSequence.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/ScriptCall.h"
#include "Scripting/Bindings/ScriptRegistration.h"

namespace QOREngine {

namespace {

// ---- elements

LuaCheckedPtr<CompositionElement> createElement(const std::string& path) {
    // The path is used only inside the lambda, so a request made during shutdown is refused before
    // anything is done with it, and the script gets nil.
    return madeForScript<CompositionElement>("CreateCompositionElement",
                                             [&] { return CreateCompositionElement(path); });
}
// A parent on its way to destruction raises a Lua error before the element is changed. Nil passes
// requireNotGoing and reaches the element as a null parent.
void setParentElement(CompositionElement& element, CompositionElement* parent) {
    requireNotGoing(parent, "setParentElement");
    element.setParentElement(parent);
}
// Wrapped because a raw pointer would be pushed without its liveness check; an element without a
// parent gives nil.
LuaCheckedPtr<CompositionElement> getParentElement(const CompositionElement& element) {
    return LuaCheckedPtr<CompositionElement>(element.getParentElement());
}
LuaCheckedPtr<AnimationEffector> getEffector(const CompositionElement& element) {
    return LuaCheckedPtr<AnimationEffector>(element.getEffector());
}
LuaCheckedPtr<RenderedObject> getVideo(const CompositionElement& element) {
    return LuaCheckedPtr<RenderedObject>(element.getVideo());
}
// The engine's rewind is overloaded, so each form gets a function of its own and both are bound as
// "rewind". The Lua type of the argument chooses: rewind(true) comes here, while rewind(0) is a
// number and goes to time 0 through rewindToTime.
void rewindToEnd(CompositionElement& element, bool toEnd) { element.rewind(toEnd); }
void rewindToTime(CompositionElement& element, float time) { element.rewind(time); }

// ---- sequences

LuaCheckedPtr<CompositionSequence> createSequence() {
    return madeForScript<CompositionSequence>("CreateCompositionSequence", [&] { return CreateCompositionSequence(); });
}
// The nil check has to be here because requireNotGoing lets nil through. luabind's call dispatch
// turns the exception into a Lua error, and both checks come before the sequence is changed.
void addElement(CompositionSequence& sequence, CompositionElement* element) {
    if (!element) throw std::invalid_argument("addElement expects a composition element");
    requireNotGoing(element, "addElement");
    sequence.addElement(element);
}
// A null answer from the search reaches the script as nil, so scripts should test the result
// before using it.
LuaCheckedPtr<CompositionElement> getElementByName(const CompositionSequence& sequence, const std::string& name) {
    return LuaCheckedPtr<CompositionElement>(sequence.findElementByName(name));
}
// A snapshot of checked pointers: an element destroyed later reads as nil from it.
std::vector<LuaCheckedPtr<CompositionElement>> getElementsForRender(const CompositionSequence& sequence) {
    // This refers to the sequence's own list, so it is used only to build the copy. Three elements
    // give three checked pointers in the same order, and later changes to the list do not alter
    // them.
    const std::vector<CompositionElement*>& elements = sequence.getElements();
    return std::vector<LuaCheckedPtr<CompositionElement>>(elements.begin(), elements.end());
}
void setBoundingBox(CompositionSequence& sequence, const Rectanglef& box) { sequence.setBoundingBox(box); }

// ---- containers

LuaCheckedPtr<CompositionContainer> createContainer(const std::string& path) {
    return madeForScript<CompositionContainer>("CreateCompositionContainer",
                                               [&] { return CreateCompositionContainer(path); });
}
LuaCheckedPtr<CompositionSequence> getComposition(const CompositionContainer& container, const std::string& name) {
    return LuaCheckedPtr<CompositionSequence>(container.getComposition(name));
}

// A composition function of the container's script, called protected: errors are logged by the
// host and give null, as do a missing function and a result that is not a sequence.
CompositionSequence* callComposition(const std::string& name) {
    // The host is looked up on each call instead of being kept, so a call made while there is no
    // script host simply gives null.
    ScriptManager* host = ScriptManager::existing();
    if (!host) return nullptr;
    // Checked before the call so that a missing function gets a log row with its name: for "intro"
    // with no such script function, the row names 'intro' and the container receives null.
    if (!host->hasFunction(name.c_str())) {
        INSTANCE(Log)->error("CompositionContainer: '%s' is not a script function.", name.c_str());
        return nullptr;
    }
    // Starts as null so that a call which leaves it unset still gives the container a defined
    // answer.
    CompositionSequence* sequence = nullptr;
    try {
        if (!callScriptGlobalForResult(sequence, name.c_str())) return nullptr;
    } catch (const std::exception& error) {
        // Converting the result can throw, for example DeadObjectAccess when the script returns a
        // sequence already destroyed. The caller is the engine, not luabind's dispatch, so the
        // exception has to end here.
        INSTANCE(Log)->error("CompositionContainer: the result of '%s' is not usable: %s", name.c_str(), error.what());
        return nullptr;
    }
    return sequence;
}

}  // namespace

// SpriteEntity and RenderedObject are bases registered elsewhere, and their families have to run
// before this one.
void registerCompositionBindings(lua_State* L) {
    using namespace luabind;
    // CompositionElement comes before CompositionSequence, which derives from it, so a sequence
    // also has the element methods and can itself be given to addElement.
    module(L)[
        class_<CompositionElement, bases<SpriteEntity>, LuaCheckedPtr<CompositionElement>>("CompositionElement")
            .def("setParentElement", &setParentElement)
            .def("getParentElement", &getParentElement)
            .def("setVisibleElement", &CompositionElement::setVisibleElement)
            .def("isVisibleElement", &CompositionElement::isVisibleElement)
            .def("getEffector", &getEffector)
            .def("getVideo", &getVideo)
            .def("setFrameSynchronizationActive", &CompositionElement::setFrameSynchronizationActive)
            .def("rewind", &rewindToEnd)
            .def("rewind", &rewindToTime),
        class_<CompositionSequence, bases<CompositionElement>, LuaCheckedPtr<CompositionSequence>>(
            "CompositionSequence")
            .def("addElement", &addElement)
            .def("registerParentInfo", &CompositionSequence::registerParentInfo)
            .def("setDuration", &CompositionSequence::setDuration)
            .def("getDuration", &CompositionSequence::getDuration)
            .def("setSpeed", &CompositionSequence::setSpeed)
            .def("getSpeed", &CompositionSequence::getSpeed)
            .def("setCyclic", &CompositionSequence::setCyclic)
            .def("isCyclic", &CompositionSequence::isCyclic)
            .def("getCurrentTime", &CompositionSequence::getCurrentTime)
            .def("getElementByName", &getElementByName)
            .def("getElementsForRender", &getElementsForRender)
            .def("setBoundingBox", &setBoundingBox),
        class_<CompositionContainer, bases<RenderedObject>, LuaCheckedPtr<CompositionContainer>>(
            "CompositionContainer")
            .def("getComposition", &getComposition),
        def("CreateCompositionElement", &createElement),
        def("CreateCompositionSequence", &createSequence),
        def("CreateCompositionContainer", &createContainer)
    ];
    // Each type that handlers receive by pointer needs its own call, even a derived one: the entry
    // for CompositionElement does not serve a CompositionSequence* argument.
    registerCheckedType<CompositionElement>();
    registerCheckedType<CompositionSequence>();
    registerCheckedType<CompositionContainer>();
    // Gives containers their way into the script without their depending on luabind. The function
    // keeps no lua_State, so nothing in it is tied to L.
    CompositionContainer::setCompositionCall(&callComposition);
}

}  // namespace QOREngine
