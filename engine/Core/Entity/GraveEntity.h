#pragma once
// The grave: a parentless, inactive rendered object that is never drawn and never hit. It keeps
// effectors not yet attached anywhere, and entities scripts park there.
#include "GameObjects/RenderedObject.h"

namespace QOREngine {

class GraveEntity : public RenderedObject {
public:
    InputResponder* findResponderAt(const Vector2<float>&, const HitTestQuery&) override { return nullptr; }
    void render() override {}
};

}  // namespace QOREngine
