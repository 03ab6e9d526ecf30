#pragma once
// An invisible entity that takes every pointer event reaching it in the hit test, wherever the
// pointer is, unless one of its children takes it.
#include "Core/Entity/Entity.h"

namespace QOREngine {

class FullScreenResponder : public Entity {
public:
    FullScreenResponder() { setName("FullScreenResponder"); }
    InputResponder* findResponderAt(const Vector2<float>& localPoint, const HitTestQuery& query) override {
        if (InputResponder* child = Entity::findResponderAt(localPoint, query)) return child;
        m_lastHitPosition = localPoint;
        return this;
    }
};

}  // namespace QOREngine
