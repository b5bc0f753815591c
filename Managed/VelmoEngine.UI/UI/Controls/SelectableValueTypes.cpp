/*
 * Gives the value types that a selectable control stores for its look and navigation their
 * defaults, their equality and their registration with the Xentra runtime. The default factories
 * supply whole values, and Selectable uses two of them as initialisers for its colour and
 * navigation fields. Equality goes member by member, with object references compared through one
 * shared helper. RegisterSelectableValueTypes then describes the types to the runtime by pairing
 * name strings with member pointers, so a member renamed or added here has to be matched there by
 * hand.
 */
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
// Maps 0..255 channels to 0..1 floats. The float divisor matters: with an integer 255, every
// channel below 255 would truncate to 0.
Color FromBytes(int r, int g, int b, int a) { return Color{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
// References are compared with the engine's own operator rather than as raw pointers, so the
// Equals methods below all follow its idea of when two objects are the same.
bool Same(Object* a, Object* b) { return Object::op_Equality(a, b); }
} // namespace

ColorBlock ColorBlock::get_defaultColorBlock()
{
    // White normally, then darker steps: 245 gives about 0.961 and 200 about 0.784. Disabled keeps
    // the pressed grey but with alpha 128, about 0.502. The last two values are the multiplier, 1,
    // which is the lowest value the range registered below admits, and the fade duration, 0.1.
    return ColorBlock{FromBytes(255, 255, 255, 255), FromBytes(245, 245, 245, 255), FromBytes(200, 200, 200, 255),
                      FromBytes(200, 200, 200, 128), 1.0f, 0.1f};
}

bool ColorBlock::Equals(const ColorBlock& other) const
{
    // Colours go through Color's operator, while the multiplier and fade duration need exact float
    // equality, so 0.1f and 0.1001f make two blocks differ.
    return Color::op_Equality(m_NormalColor, other.m_NormalColor) && Color::op_Equality(m_HighlightedColor, other.m_HighlightedColor) &&
           Color::op_Equality(m_PressedColor, other.m_PressedColor) && Color::op_Equality(m_DisabledColor, other.m_DisabledColor) &&
           m_ColorMultiplier == other.m_ColorMultiplier && m_FadeDuration == other.m_FadeDuration;
}

bool ColorBlock::EqualsObject(XentraObject* obj) const
{
    // The class must match exactly, and both this and the null test have to come before the
    // unboxing, because the cast below trusts the payload to be a ColorBlock.
    if (!obj || obj->GetClass() != XentraClassOf<ColorBlock>::Get())
        return false;
    return Equals(*static_cast<const ColorBlock*>(xentra_object_unbox(obj)));
}

// The default value hash: the bytes of the whole value.
int32_t ColorBlock::GetHashCode() const
{
    // One word for each four bytes of the struct. A member whose size is not a multiple of four
    // could leave trailing bytes out of the count.
    uint32_t words[sizeof(ColorBlock) / 4];
    // Copying the bytes reads the floats as integers without breaking the aliasing rules.
    std::memcpy(words, this, sizeof(words));
    uint32_t hash = 0;
    // Order counts, since each step multiplies what came before: words 1, 2 give 1 * 31 + 2 = 33,
    // while 2, 1 give 63. Unsigned arithmetic makes overflow wrap in a defined way.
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
    // The names are created anew for each instance and replace whatever the fields held.
    // Registered below as the constructor the runtime calls.
    m_NormalTrigger = xentra_string_new("Normal");
    m_HighlightedTrigger = xentra_string_new("Highlighted");
    m_PressedTrigger = xentra_string_new("Pressed");
    m_DisabledTrigger = xentra_string_new("Disabled");
}

// Automatic mode with no explicit neighbours. Because Selectable starts from this value, its
// StaysOnAxis is true for a move along the control's own axis until the mode is changed.
Navigation Navigation::get_defaultNavigation() { return Navigation{Mode::Automatic, nullptr, nullptr, nullptr, nullptr}; }

bool Navigation::Equals(const Navigation& other) const
{
    // The four neighbours count in every mode, so two Automatic navigations with different
    // explicit links are unequal.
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
        // Stored receives only the builder, not a field, so it applies to the field added just
        // before. Keep each pair together when inserting or reordering fields.
        Stored(b, {"normalColor"});
        b.Field("m_HighlightedColor", &ColorBlock::m_HighlightedColor, stored);
        Stored(b, {"highlightedColor", "m_SelectedColor"});
        b.Field("m_PressedColor", &ColorBlock::m_PressedColor, stored);
        Stored(b, {"pressedColor"});
        b.Field("m_DisabledColor", &ColorBlock::m_DisabledColor, stored);
        Stored(b, {"disabledColor"});
        b.Field("m_ColorMultiplier", &ColorBlock::m_ColorMultiplier, stored);
        Stored(b);
        // Also bound to the preceding field, so it must stay ahead of the fade duration's Field
        // call.
        ValueRange(b, 1, 5);
        b.Field("m_FadeDuration", &ColorBlock::m_FadeDuration, stored);
        Stored(b, {"fadeDuration"});
        // The name Equals is bound to EqualsObject, the form taking a boxed object; the typed
        // Equals is reached through it.
        b.Method("get_defaultColorBlock", &ColorBlock::get_defaultColorBlock)
            .Method("get_normalColor", &ColorBlock::get_normalColor)
            .Method("set_normalColor", &ColorBlock::set_normalColor)
            .Method("get_highlightedColor", &ColorBlock::get_highlightedColor)
            .Method("set_highlightedColor", &ColorBlock::set_highlightedColor)
            .Method("get_pressedColor", &ColorBlock::get_pressedColor)
            .Method("set_pressedColor", &ColorBlock::set_pressedColor)
            .Method("get_disabledColor", &ColorBlock::get_disabledColor)
            .Method("set_disabledColor", &ColorBlock::set_disabledColor)
            .Method("get_colorMultiplier", &ColorBlock::get_colorMultiplier)
            .Method("set_colorMultiplier", &ColorBlock::set_colorMultiplier)
            .Method("get_fadeDuration", &ColorBlock::get_fadeDuration)
            .Method("set_fadeDuration", &ColorBlock::set_fadeDuration)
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
        b.Method("get_highlightedSprite", &SpriteState::get_highlightedSprite)
            .Method("set_highlightedSprite", &SpriteState::set_highlightedSprite)
            .Method("get_pressedSprite", &SpriteState::get_pressedSprite)
            .Method("set_pressedSprite", &SpriteState::set_pressedSprite)
            .Method("get_disabledSprite", &SpriteState::get_disabledSprite)
            .Method("set_disabledSprite", &SpriteState::set_disabledSprite);
    }
    {
        // Unlike the other types here, this one is registered with XentraObject as its base and
        // with a constructor, and Selectable holds it by pointer, which starts out null.
        XentraClassBuilder<AnimationTriggers, XentraObject> b(image, ns, "AnimationTriggers", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
        b.Field("m_NormalTrigger", &AnimationTriggers::m_NormalTrigger, stored);
        Stored(b, {"normalTrigger"});
        b.Field("m_HighlightedTrigger", &AnimationTriggers::m_HighlightedTrigger, stored);
        Stored(b, {"highlightedTrigger", "m_SelectedTrigger"});
        b.Field("m_PressedTrigger", &AnimationTriggers::m_PressedTrigger, stored);
        Stored(b, {"pressedTrigger"});
        b.Field("m_DisabledTrigger", &AnimationTriggers::m_DisabledTrigger, stored);
        Stored(b, {"disabledTrigger"});
        b.Constructor(&AnimationTriggers::Ctor)
            .Method("get_normalTrigger", &AnimationTriggers::get_normalTrigger)
            .Method("set_normalTrigger", &AnimationTriggers::set_normalTrigger)
            .Method("get_highlightedTrigger", &AnimationTriggers::get_highlightedTrigger)
            .Method("set_highlightedTrigger", &AnimationTriggers::set_highlightedTrigger)
            .Method("get_pressedTrigger", &AnimationTriggers::get_pressedTrigger)
            .Method("set_pressedTrigger", &AnimationTriggers::set_pressedTrigger)
            .Method("get_disabledTrigger", &AnimationTriggers::get_disabledTrigger)
            .Method("set_disabledTrigger", &AnimationTriggers::set_disabledTrigger);
    }
    {
        XentraClassBuilder<Navigation> b(image, ns, "Navigation", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
        // The enum is nested in Navigation, so the outer builder has to exist first. It is
        // registered ahead of m_Mode, the field that uses it.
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
        b.Method("get_defaultNavigation", &Navigation::get_defaultNavigation)
            .Method("get_mode", &Navigation::get_mode)
            .Method("set_mode", &Navigation::set_mode)
            .Method("get_selectOnUp", &Navigation::get_selectOnUp)
            .Method("set_selectOnUp", &Navigation::set_selectOnUp)
            .Method("get_selectOnDown", &Navigation::get_selectOnDown)
            .Method("set_selectOnDown", &Navigation::set_selectOnDown)
            .Method("get_selectOnLeft", &Navigation::get_selectOnLeft)
            .Method("set_selectOnLeft", &Navigation::set_selectOnLeft)
            .Method("get_selectOnRight", &Navigation::get_selectOnRight)
            .Method("set_selectOnRight", &Navigation::set_selectOnRight);
    }
}
} // namespace UI
} // namespace VelmoEngine
