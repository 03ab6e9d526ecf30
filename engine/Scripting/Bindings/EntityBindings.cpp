// Script classes of the scene graph: "InputResponder", "Entity", "Effector", "RenderedObject",
// and the free functions of the entity manager.
#include <vector>

#include "Core/Assert.h"
#include "Core/Entity/Effectors/Effector.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"
#include "GameObjects/RenderedObject.h"
#include "GameObjects/TextEntity.h"
#include "ResourceManager/Shader.h"
#include "ResourceManager/Texture.h"
#include "Scripting/Bindings/RenderBindings.h"
#include "Scripting/Bindings/CheckedPtrBinding.h"
#include "Scripting/Bindings/EnumArgument.h"
#include "Scripting/Bindings/FastMethods.h"
#include "Scripting/Bindings/NotificationBindings.h"
#include "Scripting/Bindings/ScriptRegistration.h"
#include "Scripting/ScriptManager.h"
#include "Scripting/ScriptShutdown.h"

namespace QOREngine {

namespace {

// ---- properties: a script value held through the host's registry ----

class ScriptPropertiesHolder : public ScriptValueHolder {
public:
    // Takes its reference from the value at the given stack index during construction, so the
    // caller may drop the stack slot as soon as the holder exists.
    ScriptPropertiesHolder(lua_State* L, int index) : m_reference(L, index) {}
    // Read directly by getProperties, which pushes the value back onto the Lua stack.
    ScriptReference m_reference;
};

// Reads the script value attached to an entity: the holder's reference is pushed onto the host's
// Lua stack, wrapped as a luabind object, and the stack is put back as it was.
luabind::object getProperties(const Entity& entity) {
    ScriptManager* host = ScriptManager::existing();
    // Without a script host there is no Lua state to push onto, so the result is an object that
    // holds no value. The existing host is asked for, so reading a property does not start one.
    if (!host) return luabind::object();
    lua_State* L = host->getLuaState();
    const int top = lua_gettop(L);
    // The cast is unchecked. It relies on each holder given to an entity being a
    // ScriptPropertiesHolder, which is what setProperties stores; another subclass of
    // ScriptValueHolder would be misread here.
    ScriptPropertiesHolder* holder = static_cast<ScriptPropertiesHolder*>(entity.getProperties());
    // Exactly one value must be on top for the next line. An entity without properties, or a
    // reference that can no longer be pushed, supplies nil.
    if (!holder || !holder->m_reference.push(L)) lua_pushnil(L);
    // The luabind object keeps a reference of its own to the value, so restoring the stack below
    // does not lose it.
    luabind::object value(luabind::from_stack(L, -1));
    lua_settop(L, top);
    return value;
}

// Stores a Lua value of any type on the entity by wrapping it in a holder that the entity then
// owns.
void setProperties(Entity& entity, const luabind::object& value) {
    ScriptManager* host = ScriptManager::existing();
    lua_State* L = value.interpreter();
    // With no host, or a value that belongs to no Lua state, the call changes nothing and raises
    // no error.
    if (!host || !L) return;
    // Assigning nil removes the holder instead of storing a reference to nil; getProperties then
    // answers nil because there is no holder.
    if (!value.is_valid() || luabind::type(value) == LUA_TNIL) {
        entity.setProperties(nullptr);
        return;
    }
    const int top = lua_gettop(L);
    value.push(L);
    // The pushed value is on top, so lua_gettop gives its index as an absolute position. The
    // holder takes its reference in its constructor, before the stack is restored below; the other
    // order would leave it referring to a slot that is already gone.
    entity.setProperties(std::unique_ptr<ScriptValueHolder>(new ScriptPropertiesHolder(L, lua_gettop(L))));
    lua_settop(L, top);
}

}  // namespace

// Guard for calls that make one entity a part of another. It throws before the caller has changed
// anything, and luabind turns the exception into a Lua error that names the call and the entity. A
// null pointer passes, so a caller that needs an object must test for null itself.
void requirePart(const Entity* owner, const Entity* given, const char* call) {
    if (!given || given->canBecomePartOf(owner)) return;
    throw std::invalid_argument(std::string(call) + ": " + given->getNamesChain(false) +
                                " cannot be taken (it is this object or holds it, is being destroyed, or is a part of "
                                "another object)");
}

// Guard for calls that hand an entity to another object, which could otherwise be left holding
// something about to be destroyed. Unlike requirePart it does not care who owns the entity. A null
// pointer passes here too, so calls such as attachTo(nil) reach the engine.
void requireNotGoing(const Entity* given, const char* call) {
    if (!given || !given->isGoing()) return;
    throw std::invalid_argument(std::string(call) + ": " + given->getNamesChain(false) +
                                " is on its way to destruction and cannot be handed over");
}

// The same guard for effectors, which are identified in the message by their object id. The
// argument's static type selects the overload.
void requireNotGoing(const Effector* given, const char* call) {
    if (!given || !given->isGoing()) return;
    throw std::invalid_argument(std::string(call) + ": effector [" + std::to_string(given->getObjectId()) +
                                "] is on its way to destruction and cannot be handed over");
}

namespace {

// ---- Entity ----

LuaCheckedPtr<Entity> createEntity() {
    // The lambda delays the construction until madeForScript runs it, so no entity exists yet when
    // the helper is entered.
    return madeForScript<Entity>("CreateEntity", [&] { return new Entity(); });
}
LuaCheckedPtr<RenderedObject> createRenderedObject() {
    return madeForScript<RenderedObject>("CreateRenderedObject", [&] { return new RenderedObject(); });
}

LuaCheckedPtr<Entity> getEntityNamed(Entity& entity, const std::string& name) {
    return LuaCheckedPtr<Entity>(entity.getEntityNamed(name));
}
LuaCheckedPtr<Entity> getParent(const Entity& entity) { return LuaCheckedPtr<Entity>(entity.getParent()); }
LuaCheckedPtr<Entity> getOrderParent(const Entity& entity) { return LuaCheckedPtr<Entity>(entity.getOrderParent()); }
// A parent on its way to destruction is refused, since the entity would be hung under an object
// about to go. A nil parent is passed on to Entity::attachTo.
void attachTo(Entity& entity, Entity* parent) {
    requireNotGoing(parent, "attachTo");
    entity.attachTo(parent);
}
// The order parent is checked like the parent in attachTo; nil is passed on here as well.
void setOrderParent(Entity& entity, Entity* orderParent) {
    requireNotGoing(orderParent, "setOrderParent");
    entity.setOrderParent(orderParent);
}
// Only compares and hands nothing over, so a parent that is being destroyed may be asked about.
bool hasParent(const Entity& entity, const Entity* parent) { return entity.hasParent(parent); }
// An effector belongs to one entity at a time: a free one (new, or waiting in the grave) is
// taken; one that another entity holds stays there (attachTo moves it).
void addEffector(Entity& entity, Effector* effector) {
    requireNotGoing(effector, "addEffector");
    // A null effector yields a null holder, so it skips the ownership test and is left to
    // Entity::addEffector.
    const Entity* holder = effector ? effector->m_target : nullptr;
    // Three cases pass: no holder, this entity itself, and the grave. If entity A holds the
    // effector, B:addEffector(e) raises an error, whereas e:attachTo(B) moves it. The grave is
    // compared last, so the entity manager is consulted only when some other entity is the holder.
    if (holder && holder != &entity && holder != INSTANCE(EntityManager)->getGrave())
        throw std::invalid_argument("addEffector: the effector belongs to " + holder->getNamesChain(false) +
                                    " (an effector belongs to one entity at a time; attachTo moves it)");
    entity.addEffector(effector);
}
bool destroyEntity(Entity& entity) { return entity.destroy(); }
void setActive(Entity& entity, bool active) { entity.setActive(active); }
// This function and isVisible are registered twice under the same names, once with luabind and
// once in installHotEntityMethods. Both registrations must name the same function, so that a call
// does the same by either entry.
void setVisible(Entity& entity, bool visible) { entity.setVisible(visible); }
bool isVisible(const Entity& entity) { return entity.isVisible(); }
void showEntity(Entity& entity) { entity.show(); }
void hideEntity(Entity& entity) { entity.hide(); }
bool isOfKind(const Entity& entity, int kind) { return entity.isOfKind(kind); }
// A part stays locked as long as its owner keeps it: the owner reads it on every call and frame.
void setLocked(Entity& entity, bool locked) {
    // Only unlocking a part is refused, with a warning and no Lua error, so the script runs on
    // with the part still locked. Locking a part, or changing an entity that is not a part, goes
    // through.
    if (!locked && entity.isPart()) {
        INSTANCE(Log)->warning("Trying to unlock entity %s, a part of the object that holds it.",
                               entity.getNamesChain(false).c_str());
        return;
    }
    entity.setLocked(locked);
}

// A snapshot of the children: a script may keep it beyond the entity's life, so each element is
// a checked pointer, never the live sequence.
std::vector<LuaCheckedPtr<Entity>> getChilds(const Entity& entity) {
    std::vector<LuaCheckedPtr<Entity>> children;
    // Each child is wrapped separately, so the script can go through the list while children are
    // attached or destroyed. Later changes to the entity's children do not show up in a list
    // already handed out.
    children.reserve(entity.getChilds().size());
    for (Entity* child : entity.getChilds()) children.emplace_back(child);
    return children;
}

// ---- InputResponder ----

void setRespondable(InputResponder& responder, bool respondable) { responder.setRespondable(respondable); }
bool isRespondable(const InputResponder& responder) { return responder.isRespondable(); }

// ---- Effector ----

void effectorAttachTo(Effector& effector, Entity* entity) {
    // requireNotGoing accepts null, so nil has to be refused separately. This differs from
    // Entity's attachTo, where a nil parent is passed on.
    if (!entity) throw std::invalid_argument("attachTo expects an entity");
    requireNotGoing(entity, "attachTo");
    effector.attachTo(entity);
}
LuaCheckedPtr<Entity> effectorGetTarget(const Effector& effector) { return LuaCheckedPtr<Entity>(effector.getTarget()); }

// ---- entity manager functions ----

// The entity manager for a script's request that reads its tree; null (with a warning) while it
// takes the tree down, and when it is gone while the application shuts down: a new one would
// never be freed.
EntityManager* entityManagerFor(const char* request) {
    // Asked before the manager is fetched, because the manager can still exist while its tree is
    // being taken down; finding it would not mean that the tree can be read.
    if (refusesTreeReads(request)) return nullptr;
    return instanceForScripts<EntityManager>(request);
}

// Finds what lies under a screen point and answers it as an entity. A script gets an empty pointer
// both when the request is refused and when nothing is hit.
LuaCheckedPtr<Entity> findResponderAtScrPos(const Vector2f& point) {
    EntityManager* manager = entityManagerFor("findResponderAtScrPos");
    if (!manager) return {};
    InputResponder* responder = manager->findResponderAt(point, nullptr);
    // A miss is reported as a failed assertion, but the function goes on and returns an empty
    // pointer, so callers still have to handle that result.
    if (!responder)
        reportAssertion("responder != NULL", __FILE__, __LINE__, "QOREngine::EntityManager_findResponderAtScrPos");
    // The search answers an InputResponder, the base class of Entity, so asEntity supplies the
    // entity view that scripts work with.
    return LuaCheckedPtr<Entity>(responder ? responder->asEntity() : nullptr);
}
void logContent() {
    // A refused request gives a null manager, and then nothing is logged beyond the warning for
    // the refusal.
    if (EntityManager* manager = entityManagerFor("logContent")) manager->logContent();
}
LuaCheckedPtr<Entity> getGrave() {
    EntityManager* manager = entityManagerFor("getGrave");
    // Without a manager the script receives an empty pointer and no error; getGameRoot answers in
    // the same way.
    return LuaCheckedPtr<Entity>(manager ? manager->getGrave() : nullptr);
}
LuaCheckedPtr<Entity> getGameRoot() {
    EntityManager* manager = entityManagerFor("getGameRoot");
    return LuaCheckedPtr<Entity>(manager ? manager->getGameRoot() : nullptr);
}

// ---- RenderedObject (the transform, opacity and hit-test part) ----

void setScaleVector(RenderedObject& object, const Vector2f& scale) { object.setScale(scale); }
void setScaleBoth(RenderedObject& object, float scale) { object.setScale(Vector2f(scale, scale)); }
void setScaleXY(RenderedObject& object, float x, float y) { object.setScale(Vector2f(x, y)); }
// Changes one axis by reading the other back and setting the pair: with a scale of (2, 3),
// setScaleX(5) sets (5, 3). setScaleY does the same for the other axis.
void setScaleX(RenderedObject& object, float x) { object.setScale(Vector2f(x, object.getScale().y)); }
void setScaleY(RenderedObject& object, float y) { object.setScale(Vector2f(object.getScale().x, y)); }
// Obtains the whole screen position and keeps one component. A script that needs both x and y does
// that work once by calling getScrPosition.
float getScrX(RenderedObject& object) { return object.getScrPosition().x; }
float getScrY(RenderedObject& object) { return object.getScrPosition().y; }
void setScrXY(RenderedObject& object, float x, float y) { object.setScrPosition(Vector2f(x, y)); }
void setColorRGBA(RenderedObject& object, float r, float g, float b, float a) { object.setColor(Colorf(r, g, b, a)); }
void setColor(RenderedObject& object, const Colorf& color) { object.setColor(color); }
void setBlend(RenderedObject& object, int mode) {
    // Scripts pass the mode as a plain number. enumArgument is given the first and the last blend
    // mode as bounds, and the object's blend changes only if it yields a value. A mode added to
    // the enum before EBlendModeDisable or after EBlendModeOverlay would need these bounds moved.
    if (auto blend = enumArgument("RenderedObject:setBlend", mode, EBlendModeDisable, EBlendModeOverlay))
        object.setBlend(*blend);
}
int getBlend(const RenderedObject& object) { return object.getBlend(); }
Rectanglef getBoundingBox(RenderedObject& object) { return object.getBoundingBox(); }
Rectanglef getScrBoundingBox(RenderedObject& object) { return object.getScrBoundingBox(); }
void setBoundingBox(RenderedObject& object, const Rectanglef& box) { object.setBoundingBox(box); }
void setHotSpotXY(RenderedObject& object, float x, float y) { object.setHotSpot(Vector2f(x, y)); }
void setHotSpot(RenderedObject& object, const Vector2f& hotSpot) { object.setHotSpot(hotSpot); }
// The overload with four whole numbers: they become two corner points, (x1, y1) and (x2, y2). The
// overload that takes vectors is bound straight to RenderedObject::setScissorBox.
void setScissorBoxInts(RenderedObject& object, int x1, int y1, int x2, int y2) {
    object.setScissorBox(Vector2f(static_cast<float>(x1), static_cast<float>(y1)),
                         Vector2f(static_cast<float>(x2), static_cast<float>(y2)));
}
void setScrRotationRad(RenderedObject& object, float radians) {
    // The engine's call takes degrees. The arithmetic is done in double and narrowed to float only
    // at the end, which keeps rounding small: pi / 2 radians comes out as 90 degrees.
    object.setScrRotationDeg(static_cast<float>(radians * 180.0 / 3.141592653589793));
}
float getScrRotationRad(const RenderedObject& object) {
    // The reverse conversion, so 180 degrees is returned as about 3.14159. A value that was set in
    // radians and read back can differ in its last digits, because it passes through degrees in
    // float.
    return static_cast<float>(object.getScrRotationDeg() * 3.141592653589793 / 180.0);
}
void setRotationRad(RenderedObject& object, float radians) {
    // The same conversion as in setScrRotationRad, applied to the object's own rotation and not to
    // the one on screen.
    object.setRotationDeg(static_cast<float>(radians * 180.0 / 3.141592653589793));
}
float getRotationRad(const RenderedObject& object) {
    return static_cast<float>(object.getRotationDeg() * 3.141592653589793 / 180.0);
}
void calculateBoundingBoxFromChildren(RenderedObject& object) { object.calculateBoundingBoxFromChildren(); }
void setMaskObject(RenderedObject& object, RenderedObject* mask) {
    // A mask that is being destroyed is refused, because the object would go on referring to it. A
    // nil mask passes this check.
    requireNotGoing(mask, "setMaskObject");
    object.setMaskObject(mask);
}
// A text drawn from the shared text image pages hands a script a texture (and texture
// coordinates) of its own, never the page.
void ownTextImage(RenderedObject& object) {
    // The kind test is what makes the static_cast valid, as only text objects may be treated as
    // TextEntity. Objects of other kinds are left as they are.
    if (object.isOfKind(QORKindText)) static_cast<TextEntity&>(object).useOwnTexture();
}
// luabind supplies the Lua state itself, so a script calls object:getSurface(index) with the index
// alone.
luabind::object getSurface(lua_State* L, RenderedObject& object, int index) {
    // Must come before the surface is made: a text still drawn from a shared page would otherwise
    // give the script that page, and with it the images of other texts.
    ownTextImage(object);
    return surfaceForScript(L, object, index);
}
LuaCheckedPtr<Texture> getTexture(RenderedObject& object) {
    // The switch to an own texture has to happen before getTexture is called, or the pointer
    // returned would be to the shared page.
    ownTextImage(object);
    return LuaCheckedPtr<Texture>(object.getTexture());
}
void setShader(RenderedObject& object, Shader* shader) { object.setShader(shader); }
void setMinFilter(RenderedObject& object, int mode) {
    // Checked like the mode in setBlend: the object's filter is left alone unless enumArgument
    // yields a value. The minifying and the magnifying filter each have their own pair of bounds.
    if (auto filter = enumArgument("RenderedObject:setTextureMinFilteringMode", mode, ETextureFilteringMinNearest,
                                   ETextureFilteringMinLinear))
        object.setTextureMinFilteringMode(*filter);
}
int getMinFilter(const RenderedObject& object) { return object.getTextureMinFilteringMode(); }
void setMagFilter(RenderedObject& object, int mode) {
    if (auto filter = enumArgument("RenderedObject:setTextureMagFilteringMode", mode, ETextureFilteringMagNearest,
                                   ETextureFilteringMagLinear))
        object.setTextureMagFilteringMode(*filter);
}
int getMagFilter(const RenderedObject& object) { return object.getTextureMagFilteringMode(); }

// The calls that scripts make every frame take direct entries (FastMethods.h); every
// overload registered under each name is listed.
void installHotEntityMethods(lua_State* L) {
    // The class and method names given here must match those registered with luabind in
    // registerEntityBindings, and so must the functions. When an overload is added or replaced
    // there, the list here has to follow.
    installFastMethod<&setVisible>(L, "Entity", "setVisible");
    installFastMethod<&isVisible>(L, "Entity", "isVisible");
    installFastMethod<&RenderedObject::setPosition>(L, "RenderedObject", "setPosition");
    installFastMethod<&RenderedObject::setXY>(L, "RenderedObject", "setXY");
    installFastMethod<&RenderedObject::setX>(L, "RenderedObject", "setX");
    installFastMethod<&RenderedObject::setY>(L, "RenderedObject", "setY");
    // Uses the same valueOf instantiation as the luabind registration, so a script gets the same
    // kind of result by either entry.
    installFastMethod<&valueOf<RenderedObject, &RenderedObject::getPosition>>(L, "RenderedObject", "getPosition");
    installFastMethod<&RenderedObject::getX>(L, "RenderedObject", "getX");
    installFastMethod<&RenderedObject::getY>(L, "RenderedObject", "getY");
    installFastMethod<&setScrXY>(L, "RenderedObject", "setScrXY");
    installFastMethod<&RenderedObject::setRotationDeg>(L, "RenderedObject", "setRotationDeg");
    installFastMethod<&RenderedObject::getRotationDeg>(L, "RenderedObject", "getRotationDeg");
    installFastMethod<&setRotationRad>(L, "RenderedObject", "setRotationRad");
    installFastMethod<&getRotationRad>(L, "RenderedObject", "getRotationRad");
    // All three forms of setScale share one entry: setScale(2) sets (2, 2), setScale(2, 3) sets
    // (2, 3), and a vector is used as it is. Leaving one out would make the name incomplete for
    // scripts that call that form.
    installFastMethod<&setScaleBoth, &setScaleXY, &setScaleVector>(L, "RenderedObject", "setScale");
    installFastMethod<&setScaleX>(L, "RenderedObject", "setScaleX");
    installFastMethod<&setScaleY>(L, "RenderedObject", "setScaleY");
    installFastMethod<&valueOf<RenderedObject, &RenderedObject::getScale>>(L, "RenderedObject", "getScale");
    installFastMethod<&RenderedObject::setOpacity>(L, "RenderedObject", "setOpacity");
    installFastMethod<&RenderedObject::getOpacity>(L, "RenderedObject", "getOpacity");
    // Two forms: four separate numbers for red, green, blue and alpha, or one colour object.
    installFastMethod<&setColorRGBA, &setColor>(L, "RenderedObject", "setColor");
    installFastMethod<&valueOf<RenderedObject, &RenderedObject::getColor>>(L, "RenderedObject", "getColor");
}

// Publishes an integer as a Lua global. lua_setglobal pops the value that was pushed, so the stack
// ends as it began.
void setNumber(lua_State* L, const char* name, int value) {
    lua_pushinteger(L, value);
    lua_setglobal(L, name);
}

}  // namespace

void registerEntityBindings(lua_State* L) {
    using namespace luabind;
    // The order follows the inheritance: luabind needs InputResponder registered before Entity,
    // and Entity before RenderedObject. Bindings of classes derived from RenderedObject, such as
    // Credits, CursorEntity and ControlEntity, need this function to have run first. Some names
    // share a target: onPress is the same signal as onClickBegin, so a handler added under either
    // name hears the same event. Where a name is registered more than once, as setScale is,
    // luabind chooses by the arguments.
    module(L)[
        class_<InputResponder, LuaCheckedPtr<InputResponder>>("InputResponder")
            .property("onFocusIn", &checkedMember<&InputResponder::onFocusIn>)
            .property("onFocusOut", &checkedMember<&InputResponder::onFocusOut>)
            .property("onFocusKeep", &checkedMember<&InputResponder::onFocusKeep>)
            .property("onClickBegin", &checkedMember<&InputResponder::onClickBegin>)
            .property("onClickEnd", &checkedMember<&InputResponder::onClickEnd>)
            .property("onRightClickBegin", &checkedMember<&InputResponder::onRightClickBegin>)
            .property("onRightClickEnd", &checkedMember<&InputResponder::onRightClickEnd>)
            .property("onSlide", &checkedMember<&InputResponder::onSlide>)
            .property("onRename", &checkedMember<&InputResponder::onRename>)
            .property("onPress", &checkedMember<&InputResponder::onClickBegin>)
            .property("onDragFocusIn", &checkedMember<&InputResponder::onDragFocusIn>)
            .property("onDragFocusOut", &checkedMember<&InputResponder::onDragFocusOut>)
            .property("onDragFocusKeep", &checkedMember<&InputResponder::onDragFocusKeep>)
            .property("onDragFinish", &checkedMember<&InputResponder::onDragFinish>)
            .property("onDragAbort", &checkedMember<&InputResponder::onDragAbort>)
            .property("onDragClickBegin", &checkedMember<&InputResponder::onDragClickBegin>)
            .property("onDragClickEnd", &checkedMember<&InputResponder::onDragClickEnd>)
            .property("onDragRightClickBegin", &checkedMember<&InputResponder::onDragRightClickBegin>)
            .property("onDragRightClickEnd", &checkedMember<&InputResponder::onDragRightClickEnd>)
            .def("getFocusCount", &InputResponder::getFocusCount)
            .def("isMultiTouchable", &InputResponder::isMultiTouchable)
            .def("setMultiTouchable", &InputResponder::setMultiTouchable)
            .def("setHandlingChildEvents", &InputResponder::setHandlingChildEvents)
            .def("setSendEventsToParent", &InputResponder::setSendEventsToParent)
            .def("discardEvent", &InputResponder::discardEvent)
            .def("setRespondable", &setRespondable)
            .def("isRespondable", &isRespondable)
            .def("isGlobalRespondable", &InputResponder::isGlobalRespondable)
            .def("setShouldHoldFocus", &InputResponder::setShouldHoldFocus)
            .def("shouldHoldFocus", &InputResponder::shouldHoldFocus)
            .def("setCursorOverName", &InputResponder::setCursorOverName)
            .def("getCursorOverName", &InputResponder::getCursorOverName)
            .def("getNamesChain", &InputResponder::getNamesChain),

        class_<Entity, bases<InputResponder>, LuaCheckedPtr<Entity>>("Entity")
            .property("onUpdate", &checkedMember<&Entity::onUpdate>)
            .property("onDrop", &checkedMember<&Entity::onDrop>)
            .property("onDestroy", &checkedMember<&Entity::onDestroy>)
            .property("onChangeActivity", &checkedMember<&Entity::onChangeActivity>)
            .property("onChangeVisibility", &checkedMember<&Entity::onChangeVisibility>)
            .property("properties", &getProperties, &setProperties)
            .def("setName", &Entity::setName)
            .def("getName", &Entity::getName)
            .def("getEntityNamed", &getEntityNamed)
            .def("addEffector", &addEffector)
            .def("getOrder", &Entity::getOrder)
            .def("setOrder", &Entity::setOrder)
            .def("attachTo", &attachTo)
            .def("setOrderParent", &setOrderParent)
            .def("getOrderParent", &getOrderParent)
            .def("setActive", &setActive)
            .def("isActive", &Entity::isActive)
            .def("isGlobalActive", &Entity::isGlobalActive)
            .def("getParent", &getParent)
            .def("hasParent", &hasParent)
            .def("setVisible", &setVisible)
            .def("isVisible", &isVisible)
            .def("isGlobalVisible", &Entity::isGlobalVisible)
            .def("hide", &hideEntity)
            .def("show", &showEntity)
            .def("destroy", &destroyEntity)
            .def("willBeDestroyed", &Entity::willBeDestroyed)
            .def("getChilds", &getChilds)
            .def("destroyChilds", &Entity::destroyChilds)
            .def("destroyEffectors", &Entity::destroyEffectors)
            .def("setMaxOrder", &Entity::setMaxOrder)
            .def("setMinOrder", &Entity::setMinOrder)
            .def("setLocked", &setLocked)
            .def("isOfKind", &isOfKind)
            .def("hasEffectors", &Entity::hasEffectors),

        class_<Effector, LuaCheckedPtr<Effector>>("Effector")
            .property("onDestroy", &checkedMember<&Effector::onDestroy>)
            .property("onStart", &checkedMember<&Effector::onStart>)
            .property("onFinish", &checkedMember<&Effector::onFinish>)
            .def("attachTo", &effectorAttachTo)
            .def("play", &Effector::play)
            .def("pause", &Effector::pause)
            .def("resume", &Effector::resume)
            .def("isPaused", &Effector::isPaused)
            .def("destroy", &Effector::destroy)
            .def("getTarget", &effectorGetTarget),

        class_<RenderedObject, bases<Entity>, LuaCheckedPtr<RenderedObject>>("RenderedObject")
            .def("setPosition", &RenderedObject::setPosition)
            .def("setXY", &RenderedObject::setXY)
            .def("setX", &RenderedObject::setX)
            .def("setY", &RenderedObject::setY)
            .def("getPosition", &valueOf<RenderedObject, &RenderedObject::getPosition>)
            .def("getX", &RenderedObject::getX)
            .def("getY", &RenderedObject::getY)
            .def("getScrPosition", &RenderedObject::getScrPosition)
            .def("getScrX", &getScrX)
            .def("getScrY", &getScrY)
            .def("setScrPosition", &RenderedObject::setScrPosition)
            .def("setScrXY", &setScrXY)
            .def("setScrX", &RenderedObject::setScrX)
            .def("setScrY", &RenderedObject::setScrY)
            .def("setRotationDeg", &RenderedObject::setRotationDeg)
            .def("getRotationDeg", &RenderedObject::getRotationDeg)
            .def("setRotationRad", &setRotationRad)
            .def("getRotationRad", &getRotationRad)
            .def("getScrRotationDeg", &RenderedObject::getScrRotationDeg)
            .def("getScrRotationRad", &getScrRotationRad)
            .def("setScrRotationDeg", &RenderedObject::setScrRotationDeg)
            .def("setScrRotationRad", &setScrRotationRad)
            .def("setScale", &setScaleVector)
            .def("setScale", &setScaleBoth)
            .def("setScale", &setScaleXY)
            .def("setScaleX", &setScaleX)
            .def("setScaleY", &setScaleY)
            .def("getScale", &valueOf<RenderedObject, &RenderedObject::getScale>)
            .def("getScrScale", &RenderedObject::getScrScale)
            .def("setScrScale", &RenderedObject::setScrScale)
            .def("setOpacity", &RenderedObject::setOpacity)
            .def("getOpacity", &RenderedObject::getOpacity)
            .def("getScrOpacity", &RenderedObject::getScrOpacity)
            .def("setScrOpacity", &RenderedObject::setScrOpacity)
            .def("setColor", &setColorRGBA)
            .def("setColor", &setColor)
            .def("getColor", &valueOf<RenderedObject, &RenderedObject::getColor>)
            .def("setBlend", &setBlend)
            .def("getBlend", &getBlend)
            .def("setHitIsAlphaTested", &RenderedObject::setHitIsAlphaTested)
            .def("isHitAlphaTested", &RenderedObject::isHitAlphaTested)
            .def("setHotSpot", &setHotSpotXY)
            .def("setHotSpot", &setHotSpot)
            .def("getHotSpot", &valueOf<RenderedObject, &RenderedObject::getHotSpot>)
            .def("setScissorBox", &setScissorBoxInts)
            .def("setScissorBox", &RenderedObject::setScissorBox)
            .def("setMaskObject", &setMaskObject)
            .def("setIsMask", &RenderedObject::setIsMask)
            .def("setMaskInside", &RenderedObject::setMaskInside)
            .def("getBoundingBox", &getBoundingBox)
            .def("getScrBoundingBox", &getScrBoundingBox)
            .def("setBoundingBox", &setBoundingBox)
            .def("calculateBoundingBoxFromChildren", &calculateBoundingBoxFromChildren)
            .def("directUpdateWorldMatrix", &RenderedObject::directUpdateWorldMatrix)
            .def("screenToLocal", &RenderedObject::screenToLocal)
            .def("localToScreen", &RenderedObject::localToScreen)
            .def("getSurface", &getSurface)
            .def("getTexture", &getTexture)
            .def("setShader", &setShader)
            .def("setTextureMinFilteringMode", &setMinFilter)
            .def("getTextureMinFilteringMode", &getMinFilter)
            .def("setTextureMagFilteringMode", &setMagFilter)
            .def("getTextureMagFilteringMode", &getMagFilter),

        def("CreateEntity", &createEntity),
        def("CreateRenderedObject", &createRenderedObject),
        def("findResponderAtScrPos", &findResponderAtScrPos),
        def("logContent", &logContent),
        def("getGrave", &getGrave),
        def("getGameRoot", &getGameRoot)
    ];
    // Runs after the module block, so the classes and methods it names are already registered.
    installHotEntityMethods(L);
    registerCheckedType<InputResponder>();
    registerCheckedType<Entity>();
    registerCheckedType<Effector>();
    registerCheckedType<RenderedObject>();

    // Scripts pass and receive blend modes as plain numbers, and these globals give them names.
    // The values come from the C++ enum, so a script that uses the names stays right if the enum
    // is renumbered, while one with a literal number does not. A mode that setBlend should accept
    // from scripts needs a global here too.
    setNumber(L, "EBlendModeDisable", EBlendModeDisable);
    setNumber(L, "EBlendModeDefault", EBlendModeDefault);
    setNumber(L, "EBlendModeColorMul", EBlendModeColorMul);
    setNumber(L, "EBlendModeColorAdd", EBlendModeColorAdd);
    setNumber(L, "EBlendModePremultipliedAlpha", EBlendModePremultipliedAlpha);
    setNumber(L, "EBlendModeOverlay", EBlendModeOverlay);
    // Names for the numbers taken and returned by the texture filter methods. The Min pair belongs
    // to setTextureMinFilteringMode and the Mag pair to setTextureMagFilteringMode, matching the
    // bounds that each of them checks.
    setNumber(L, "ETextureFilteringMinNearest", ETextureFilteringMinNearest);
    setNumber(L, "ETextureFilteringMinLinear", ETextureFilteringMinLinear);
    setNumber(L, "ETextureFilteringMagNearest", ETextureFilteringMagNearest);
    setNumber(L, "ETextureFilteringMagLinear", ETextureFilteringMagLinear);
}

}  // namespace QOREngine
