// The walks over the entity tree: update, pre-render pass, drawing, hit testing, screen-to-local
// conversion, search by name and the debug dump.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "Core/Assert.h"
#include "Core/Entity/Effectors/Effector.h"
#include "Core/Entity/Entity.h"
#include "Core/Entity/EntityManager.h"
#include "Core/Log/Log.h"

namespace QOREngine {

namespace {

// A scene of thousands of children is updated from memory that drawing has just pushed out of
// the caches, one dependent load after another (the entity, its liveness record, its update
// notification). The walk asks for a child's own lines a few children ahead, and for what they
// point to once they have arrived.
constexpr size_t kPrefetchEntityAhead = 4;
constexpr size_t kPrefetchRecordsAhead = 2;

inline void prefetchEntity(const Entity* e) {
    __builtin_prefetch(e);
    __builtin_prefetch(&e->onUpdate);
    __builtin_prefetch(&e->getChilds());
    __builtin_prefetch(&e->getEffectors());
}

inline void prefetchRecords(const Entity* e) {
    __builtin_prefetch(e->m_checkData);
    __builtin_prefetch(e->onUpdate.existing());
}

}  // namespace

void Entity::update(float dt) {
    assertValidity();
    // Walked by index: the sequences only change at the manager's deferred-operation points,
    // and an index walk stays valid even if something is appended meanwhile.
    for (size_t i = 0; i < m_effectors.size(); ++i) {
        Effector* e = m_effectors[i];
        if (e->m_isPlaying && !e->m_isDestroying) e->update(dt);
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (i + kPrefetchEntityAhead < m_children.size()) prefetchEntity(m_children[i + kPrefetchEntityAhead]);
        if (i + kPrefetchRecordsAhead < m_children.size()) prefetchRecords(m_children[i + kPrefetchRecordsAhead]);
        Entity* c = m_children[i];
        if (c->m_isActive) c->update(dt);
    }
    updateSelf(dt);
    onUpdate.notify(this, dt);
}

void Entity::updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) {
    for (size_t i = 0; i < m_children.size(); ++i)
        m_children[i]->updateGlobalState(parentWorld, parentOpacity, parentChanged);
}

void Entity::render() {
    if (m_isVisible) renderChildren();
}

void Entity::renderChildren() {
    for (size_t i = 0; i < m_renderingOrderChildren.size(); ++i) {
        Entity* c = m_renderingOrderChildren[i];
        if (c->m_parent == this || (c->m_parent && c->m_parent->isGlobalVisible())) c->render();
    }
}

void Entity::renderExternalChildren() {
    if (m_externalChildrenCount < 0)
        reportAssertion("m_externalChildrenCount >= 0", __FILE__, __LINE__,
                        "QOREngine::Entity::renderExternalChildren");
    if (m_externalChildrenCount <= 0) return;
    for (size_t i = 0; i < m_renderingOrderChildren.size(); ++i) {
        Entity* c = m_renderingOrderChildren[i];
        if (c->m_parent != this && c->m_parent && c->m_parent->isGlobalVisible()) c->render();
    }
}

InputResponder* Entity::findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    return findChildResponderAt(localPoint, query, false);
}

InputResponder* Entity::findExternalResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) {
    return findChildResponderAt(localPoint, query, true);
}

// Front to back over the drawing order. Own children are entered through their local space;
// those drawn here from elsewhere through their own screen transform. Below a non-respondable
// own child (or with externalOnly) only what is drawn through it from elsewhere can answer.
InputResponder* Entity::findChildResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query,
                                             bool externalOnly) {
    for (size_t i = m_renderingOrderChildren.size(); i-- > 0;) {
        Entity* c = m_renderingOrderChildren[i];
        if (c == query.excluded) continue;
        InputResponder* found = nullptr;
        if (c->m_parent == this) {
            if (!externalOnly && c->isRespondable())
                found = c->findResponderAt(c->parentToLocal(localPoint), query);
            else if (c->m_externalChildrenCount > 0)
                found = c->findExternalResponderAt(c->parentToLocal(localPoint), query);
        } else if (c->isGlobalRespondable()) {
            found = c->findResponderAt(c->screenToLocal(query.screenPosition), query);
        }
        if (found) return found;
    }
    return nullptr;
}

Vector2<float> Entity::screenToLocal(const Vector2<float>& screenPoint) const {
    const Entity* parent = getParent();
    if (parent) return parentToLocal(parent->screenToLocal(screenPoint));
    return parentToLocal(screenPoint);
}

Entity* Entity::getEntityNamed(const std::string& name) {
    assertValidity();
    if (m_name == name) return this;
    EntityManager* manager = INSTANCE(EntityManager);
    if (manager->hasScheduledChildren(this)) {
        for (Entity* c : manager->getScheduledChildren(this)) {
            if (c->m_willBeDestroyed) continue;
            if (Entity* found = c->getEntityNamed(name)) return found;
        }
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        Entity* c = m_children[i];
        if (c->m_willBeDestroyed || c->m_scheduledParent) continue;
        if (Entity* found = c->getEntityNamed(name)) return found;
    }
    return nullptr;
}

std::string Entity::getClassName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                    std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : mangled;
    static const char kNamespace[] = "QOREngine::";
    if (name.compare(0, sizeof(kNamespace) - 1, kNamespace) == 0) name.erase(0, sizeof(kNamespace) - 1);
    return name;
}

std::string Entity::getContentRow(int depth) const {
    std::string row;
    for (int i = 0; i < depth; ++i) row += ". . ";
    if (m_scheduledParent) row += "<== ";
    std::ostringstream order;
    order << m_order;
    row += "'" + (m_name.empty() ? std::string("[anonymous]") : m_name) + "' (" + std::to_string(m_valId) + ")";
    row += " [" + getClassName() + "] ";
    row += "   # " + order.str();
    if (!isActive())
        row += "  NO_UPD";
    else if (!isGlobalActive())
        row += "  no_upd";
    if (!isRespondable())
        row += "  NO_RESP";
    else if (!isGlobalRespondable())
        row += "  no_resp";
    appendDumpDetails(row);
    return row;
}

void Entity::logContent(int depth) {
    INSTANCE(Log)->info("%s", getContentRow(depth).c_str());
    int subtreeDepth = depth + (m_scheduledParent ? 1 : 0);
    EntityManager* manager = INSTANCE(EntityManager);
    if (manager->hasScheduledChildren(this))
        for (Entity* c : manager->getScheduledChildren(this)) c->logContent(subtreeDepth + 1);
    for (size_t i = 0; i < m_children.size(); ++i) {
        Entity* c = m_children[i];
        if (c->m_scheduledParent) continue;
        c->logContent(subtreeDepth + 1);
    }
}

}  // namespace QOREngine
