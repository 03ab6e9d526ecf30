#pragma once
// Laying out text with a font as a text entity does before it draws: the mesh (or, for a TrueType
// font, the RGBA image) rebuilt for one text in a box, no window and no GPU upload.
#include <string>

#include "Core/Entity/EntityManager.h"
#include "GameObjects/TextEntity.h"

namespace QORFuzz {

inline void LayOut(QOREngine::Font* font, const std::string& text, float width, float height, int alignment,
                   float size) {
    using namespace QOREngine;
    INSTANCE(EntityManager);
    TextEntity* entity = CreateTextEntity();
    entity->setFont(font);
    entity->setText(text);
    entity->setBounds(width, height);
    entity->setTextAlignment(alignment);
    entity->setHotSpotType(TextEntity::ETextHotSpotTypeLeftTop);
    if (size > 0.f) entity->setFontSize(size);
    entity->getSize();
    entity->getBoundingBox();
    Singleton<EntityManager>::destroyInstance();  // owns the entity
}

// One line of mixed scripts, with a kerned pair, a tab and a CJK run.
inline const char* SampleLine() {
    return "AVATAR To yo, 0123\t\xC3\x84\xC3\x96\xC3\x9C \xD0\x96 \xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89\xE3\x80\x82";
}

}  // namespace QORFuzz
