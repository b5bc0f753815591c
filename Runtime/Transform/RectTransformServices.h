#pragma once
// What the rect transform asks of subsystems built later (sprites and sprite
// renderers, the scripting bridge, the animation module). Each installs its
// implementation at start-up; until then every call site behaves as if the
// service had nothing to offer (no sprite renderer, no script manager, no
// animation module).

#include <cstdint>

#include "Runtime/Math/Vector2.h"

class GameObject;
class Object;
struct TypeRecord;
namespace UI { class RectTransform; }

// What the rect transform reads of a sprite.
struct RectTransformSpriteInfo
{
    float rectWidth;       // pixels
    float rectHeight;      // pixels
    float pixelsPerUnit;
    Vector2f boundsMin;    // minimum corner of the bounds (no margin, no flipping)
};

class IRectTransformSpriteServices
{
public:
    virtual ~IRectTransformSpriteServices() {}
    // False when the game object has no sprite renderer; otherwise hasSprite
    // says whether the renderer's sprite reference resolved.
    virtual bool GetRendererSprite(GameObject& gameObject, bool& hasSprite, RectTransformSpriteInfo& sprite) = 0;
};

class IRectTransformScriptingServices
{
public:
    virtual ~IRectTransformScriptingServices() {}
    // Whether the script manager is loaded.
    virtual bool HasScriptManager() = 0;
    // Calls the managed static "SendReapplyDrivenProperties" of
    // "VelmoEngine.RectTransform" with the rect transform's wrapper; an
    // exception is logged by the bridge.
    virtual void SendReapplyDrivenProperties(UI::RectTransform& rectTransform) = 0;
};

// The curve-binding interface of animatable properties, in slot order.
struct AnimationBoundCurve
{
    Object* targetObject;
    // What the binding's BindValue put out for this target (an index, a
    // property id with flags), read back by the get and set operations.
    int32_t boundValue = 0;
};

struct AnimationGenericBinding
{
    uint32_t attribute;
};

class IAnimationPropertyBinding
{
public:
    virtual ~IAnimationPropertyBinding() {}
    virtual float GetFloatValue(const AnimationBoundCurve& bind) const = 0;
    virtual void SetFloatValue(const AnimationBoundCurve& bind, float value) const = 0;
    virtual void SetReferenceValue(const AnimationBoundCurve& bind, int32_t instanceID) const = 0;
    virtual int32_t GetReferenceValue(const AnimationBoundCurve& bind) const = 0;
    virtual bool GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& outBinding) const = 0;
    virtual const TypeRecord* GetValueType(const AnimationGenericBinding& binding) const = 0;
    virtual const char* PropertyPathToCurveAttribute(Object* target, const char* propertyPath) const = 0;
    virtual const char* CurveAttributeToPropertyPath(const AnimationGenericBinding& binding) const = 0;
    // Binds a curve to one target: the value kind (null when the curve does
    // not apply to the target) and the value the bound curve carries.
    virtual const TypeRecord* BindValue(Object* target, const AnimationGenericBinding& binding, int32_t& outValue) const
    {
        (void)target;
        outValue = static_cast<int32_t>(binding.attribute);
        return GetValueType(binding);
    }
};

class IRectTransformAnimationServices
{
public:
    virtual ~IRectTransformAnimationServices() {}
    virtual void RegisterAnimationBinding(const TypeRecord* type, int bindingKind, IAnimationPropertyBinding* binding) = 0;
    virtual void UnregisterAnimationBinding(const TypeRecord* type, int bindingKind) = 0;
    // The float value type's record.
    virtual const TypeRecord* GetFloatValueType() = 0;
};

void SetRectTransformSpriteServices(IRectTransformSpriteServices* services);
IRectTransformSpriteServices* GetRectTransformSpriteServices();
void SetRectTransformScriptingServices(IRectTransformScriptingServices* services);
IRectTransformScriptingServices* GetRectTransformScriptingServices();
// Installed before the class initialisation runs (the animation module
// registers before the classes are initialised).
void SetRectTransformAnimationServices(IRectTransformAnimationServices* services);
IRectTransformAnimationServices* GetRectTransformAnimationServices();
