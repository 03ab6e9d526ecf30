#pragma once
// A light of the 3D pass: a type and three colours, placed by its transform (scale ignored). It
// registers with the render system, which keeps eight at most and refuses the ninth.
#include "Core/Math/Colorf.h"
#include "GameObjects/3D/Entity3D.h"

namespace QOREngine {

class Light : public Entity3D {
public:
    enum ELightType { ELightTypePoint = 0, ELightTypeDirectional = 1, ELightTypeSpot = 2 };

    // Registers with the render system (which may refuse it and request its destruction).
    Light();
    ~Light() override;

    bool isOfKind(int kind) const override { return Entity3D::isOfKind(kind) || kind == QORKindLight; }
    void updateGlobalState(const Matrix44* parentWorld, float parentOpacity, bool parentChanged) override;
    void updateTransform(const Matrix44* parentWorld) override;
    void updateSelf(float dt) override {}

    void setLightType(ELightType type) { m_type = type; }
    ELightType getLightType() const { return m_type; }
    void setDiffuseColor(const Colorf& color) { m_diffuse = color; }
    const Colorf& getDiffuseColor() const { return m_diffuse; }
    void setSpecularColor(const Colorf& color) { m_specular = color; }
    const Colorf& getSpecularColor() const { return m_specular; }
    void setAmbientColor(const Colorf& color) { m_ambient = color; }
    const Colorf& getAmbientColor() const { return m_ambient; }

    ELightType m_type = ELightTypePoint;
    Colorf m_diffuse = Colorf(1.f, 1.f, 1.f, 1.f);
    Colorf m_specular = Colorf(1.f, 1.f, 1.f, 1.f);
    Colorf m_ambient = Colorf(0.2f, 0.2f, 0.2f, 1.f);
};

}  // namespace QOREngine
