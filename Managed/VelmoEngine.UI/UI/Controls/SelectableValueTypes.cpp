#include "Managed/VelmoEngine.UI/UI/Controls/SelectableValueTypes.h"

#include <cstring>

#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
namespace
{
Color FromBytes(int r, int g, int b, int a) { return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
bool Same(Object* a, Object* b) { return Object::op_Equality(a, b); }
} // namespace

ColorBlock ColorBlock::get_defaultColorBlock()
{
    return ColorBlock{FromBytes(255, 255, 255, 255), FromBytes(245, 245, 245, 255), FromBytes(200, 200, 200, 255),
                      FromBytes(200, 200, 200, 128), 1.0f, 0.1f};
}

bool ColorBlock::Equals(const ColorBlock& other) const
{
    return Color::op_Equality(m_NormalColor, other.m_NormalColor) && Color::op_Equality(m_HighlightedColor, other.m_HighlightedColor) &&
           Color::op_Equality(m_PressedColor, other.m_PressedColor) && Color::op_Equality(m_DisabledColor, other.m_DisabledColor) &&
           m_ColorMultiplier == other.m_ColorMultiplier && m_FadeDuration == other.m_FadeDuration;
}

bool ColorBlock::EqualsObject(XentraObject* obj) const
{
    if (!obj || obj->GetClass() != XentraClassOf<ColorBlock>::Get())
        return false;
    return Equals(*static_cast<const ColorBlock*>(xentra_object_unbox(obj)));
}

// The default value hash: the bytes of the whole value.
int32_t ColorBlock::GetHashCode() const
{
    uint32_t words[sizeof(ColorBlock) / 4];
    std::memcpy(words, this, sizeof(words));
    uint32_t hash = 0;
    for (uint32_t w : words)
        hash = hash * 31u + w;
    return static_cast<int32_t>(hash);
}

bool SpriteState::Equals(const SpriteState& other) const
{
    return Same(m_HighlightedSprite, other.m_HighlightedSprite) && Same(m_PressedSprite, other.m_PressedSprite) &&
           Same(m_DisabledSprite, other.m_DisabledSprite);
}

void AnimationTriggers::Ctor()
{
    m_NormalTrigger = xentra_string_new("Normal");
    m_HighlightedTrigger = xentra_string_new("Highlighted");
    m_PressedTrigger = xentra_string_new("Pressed");
    m_DisabledTrigger = xentra_string_new("Disabled");
}

Navigation Navigation::get_defaultNavigation() { return Navigation{Mode::Automatic, nullptr, nullptr, nullptr, nullptr}; }

bool Navigation::Equals(const Navigation& other) const
{
    return m_Mode == other.m_Mode && Same(m_SelectOnUp, other.m_SelectOnUp) && Same(m_SelectOnDown, other.m_SelectOnDown) &&
           Same(m_SelectOnLeft, other.m_SelectOnLeft) && Same(m_SelectOnRight, other.m_SelectOnRight);
}

void RegisterSelectableValueTypes(XentraImage* image)
{
    const char* const ns = "VelmoEngine.UI";
    const uint16_t stored = kXentraFieldPrivate;
    {
        XentraClassBuilder<ColorBlock> b(image, ns, "ColorBlock", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
        b.Field("m_NormalColor", &ColorBlock::m_NormalColor, stored);
        Stored(b, {"normalColor"});
        b.Field("m_HighlightedColor", &ColorBlock::m_HighlightedColor, stored);
        Stored(b, {"highlightedColor", "m_SelectedColor"});
        b.Field("m_PressedColor", &ColorBlock::m_PressedColor, stored);
        Stored(b, {"pressedColor"});
        b.Field("m_DisabledColor", &ColorBlock::m_DisabledColor, stored);
        Stored(b, {"disabledColor"});
        b.Field("m_ColorMultiplier", &ColorBlock::m_ColorMultiplier, stored);
        Stored(b);
        b.Field("m_FadeDuration", &ColorBlock::m_FadeDuration, stored);
        Stored(b, {"fadeDuration"});
        b.Method("get_defaultColorBlock", &ColorBlock::get_defaultColorBlock)
            .Method("Equals", &ColorBlock::EqualsObject)
            .Method("GetHashCode", &ColorBlock::GetHashCode)
            .Method("op_Equality", &ColorBlock::op_Equality)
            .Method("op_Inequality", &ColorBlock::op_Inequality);
    }
    {
        XentraClassBuilder<SpriteState> b(image, ns, "SpriteState", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
        b.Field("m_HighlightedSprite", &SpriteState::m_HighlightedSprite, stored);
        Stored(b, {"highlightedSprite", "m_SelectedSprite"});
        b.Field("m_PressedSprite", &SpriteState::m_PressedSprite, stored);
        Stored(b, {"pressedSprite"});
        b.Field("m_DisabledSprite", &SpriteState::m_DisabledSprite, stored);
        Stored(b, {"disabledSprite"});
    }
    {
        XentraClassBuilder<AnimationTriggers, XentraObject> b(image, ns, "AnimationTriggers", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
        b.Field("m_NormalTrigger", &AnimationTriggers::m_NormalTrigger, stored);
        Stored(b, {"normalTrigger"});
        b.Field("m_HighlightedTrigger", &AnimationTriggers::m_HighlightedTrigger, stored);
        Stored(b, {"highlightedTrigger", "m_SelectedTrigger"});
        b.Field("m_PressedTrigger", &AnimationTriggers::m_PressedTrigger, stored);
        Stored(b, {"pressedTrigger"});
        b.Field("m_DisabledTrigger", &AnimationTriggers::m_DisabledTrigger, stored);
        Stored(b, {"disabledTrigger"});
        b.Constructor(&AnimationTriggers::Ctor);
    }
    {
        XentraClassBuilder<Navigation> b(image, ns, "Navigation", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
        XentraClassBuilder<Navigation::Mode>(image, ns, "Mode")
            .NestedIn(b)
            .Value("None", Navigation::Mode::None)
            .Value("Horizontal", Navigation::Mode::Horizontal)
            .Value("Vertical", Navigation::Mode::Vertical)
            .Value("Automatic", Navigation::Mode::Automatic)
            .Value("Explicit", Navigation::Mode::Explicit);
        b.Field("m_Mode", &Navigation::m_Mode, stored);
        Stored(b, {"mode"});
        b.Field("m_SelectOnUp", &Navigation::m_SelectOnUp, stored);
        Stored(b, {"selectOnUp"});
        b.Field("m_SelectOnDown", &Navigation::m_SelectOnDown, stored);
        Stored(b, {"selectOnDown"});
        b.Field("m_SelectOnLeft", &Navigation::m_SelectOnLeft, stored);
        Stored(b, {"selectOnLeft"});
        b.Field("m_SelectOnRight", &Navigation::m_SelectOnRight, stored);
        Stored(b, {"selectOnRight"});
        b.Method("get_defaultNavigation", &Navigation::get_defaultNavigation);
    }
}
} // namespace UI
} // namespace VelmoEngine
