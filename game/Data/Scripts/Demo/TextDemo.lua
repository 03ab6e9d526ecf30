-- The text demo: a title in the bitmap font Data/Fonts/Title.fnt, a line of dialogue in a
-- TrueType font with an outline, and a Chinese line that wraps by the CJK rules. The texts
-- come from the string table (Data/Text/Strings.txt).

local function text(key)
    if StringManager:hasString(key) then return StringManager:getString(key) end
    return key
end

function buildTextDemo()
    local world = demoWorldRect()
    local origin = world:getLeftTop()
    local w, h = world:getWidth(), world:getHeight()
    local title = CreateTextEntity()
    title:setName("demoTitle")
    title:setFont("Data/Fonts/Title.fnt")
    title:setText(text("DEMO_TITLE"))
    title:setHotSpotType(TextEntity.ETextHotSpotTypeTop)
    title:setXY(origin.x + w * 0.5, origin.y + h * 0.02)
    title:setColor(1, 0.85, 0.4, 1)

    -- A wrapped, left-aligned text in a named TrueType style, anchored at one of its corners.
    local function styledText(name, key, width, hotSpot, x, y)
        local entity = CreateTextEntity()
        entity:setName(name)
        entity:setFontStyle(name)
        entity:setText(text(key))
        entity:setBounds(width, 0)
        entity:setTextAlignment(TextEntity.ETextHorizontalAlignmentLeft)
        entity:setHotSpotType(hotSpot)
        entity:setXY(x, y)
        return entity
    end

    SetDefaultFontStyleSettings("demoDialogue", "Data/Fonts/Sans.ttf", 26, 0.1, 0, true)
    SetTTFFontStyleSettings("demoDialogue", 1.5, "Book", Colorf(1, 1, 1, 1), Colorf(0.1, 0.05, 0.2, 1), true)
    local dialogue = styledText("demoDialogue", "DEMO_DIALOGUE", w * 0.36, TextEntity.ETextHotSpotTypeLeftBottom,
        origin.x + w * 0.03, origin.y + h * 0.97)

    SetDefaultFontStyleSettings("demoCJK", "Data/Fonts/MicroHei.ttc", 24, 0.15, 0, true)
    SetTTFFontStyleSettings("demoCJK", 2, "Regular", Colorf(1, 0.95, 0.7, 1), Colorf(0.25, 0.1, 0, 1), true)
    local cjk = styledText("demoCJK", "DEMO_CJK", w * 0.3, TextEntity.ETextHotSpotTypeRightBottom,
        origin.x + w * 0.97, origin.y + h * 0.97)
    return title, dialogue, cjk
end
