#pragma once
// How animation curves reach renderers: material references by slot
// ("m_Materials.Array.data[N]"), shader values of the materials through the
// renderer's own property sheet ("material.NAME" or "material.NAME.c"), and
// named float properties of a component class through its getter and
// setter (the renderers' "m_ReceiveShadows"). All are keyed to the Renderer
// type, so every renderer class takes them.

#include <cstdint>

#include "Runtime/SceneManager/EngineServices.h"
#include "Runtime/Transform/RectTransformServices.h"

class Renderer;

// Custom binding kinds of the animation module.
enum
{
    kRendererMaterialReferenceBindingKind = 21,
    kRendererMaterialPropertyBindingKind = 22,
    kRendererPropertyBindingKind = 26
};

// Material-property attribute: bits 0-27 the name's hash, then its id once
// bound; bits 28-29 the component; bits 30-31 the kind.
enum RendererMaterialAttributeKind
{
    kMaterialAttributeVector = 0,
    kMaterialAttributeColor = 1,
    kMaterialAttributeFloat = 2
};

class RendererAnimationBinding : public IAnimationPropertyBinding
{
public:
    float GetFloatValue(const AnimationBoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const AnimationBoundCurve&, float) const override {}
    void SetReferenceValue(const AnimationBoundCurve& bind, int32_t instanceID) const override;
    int32_t GetReferenceValue(const AnimationBoundCurve& bind) const override;
    bool GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& outBinding) const override;
    const TypeRecord* GetValueType(const AnimationGenericBinding& binding) const override;
    const TypeRecord* BindValue(Object* target, const AnimationGenericBinding& binding, int32_t& outValue) const override;
    const char* PropertyPathToCurveAttribute(Object*, const char*) const override { return ""; }
    const char* CurveAttributeToPropertyPath(const AnimationGenericBinding&) const override { return ""; }
};

class RendererMaterialAnimationBinding : public IAnimationPropertyBinding
{
public:
    float GetFloatValue(const AnimationBoundCurve& bind) const override;
    void SetFloatValue(const AnimationBoundCurve& bind, float value) const override;
    void SetReferenceValue(const AnimationBoundCurve&, int32_t) const override {}
    int32_t GetReferenceValue(const AnimationBoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& outBinding) const override;
    const TypeRecord* GetValueType(const AnimationGenericBinding& binding) const override;
    const TypeRecord* BindValue(Object* target, const AnimationGenericBinding& binding, int32_t& outValue) const override;
    const char* PropertyPathToCurveAttribute(Object*, const char*) const override { return ""; }
    const char* CurveAttributeToPropertyPath(const AnimationGenericBinding&) const override { return ""; }
};

// A component's named float properties (GenericPropertyBinding) seen
// through the animation module's binding interface: the bound value is the
// property's index.
class GenericAnimationPropertyBinding : public IAnimationPropertyBinding
{
public:
    GenericPropertyBinding& GetProperties() { return m_Properties; }
    float GetFloatValue(const AnimationBoundCurve& bind) const override;
    void SetFloatValue(const AnimationBoundCurve& bind, float value) const override;
    void SetReferenceValue(const AnimationBoundCurve&, int32_t) const override {}
    int32_t GetReferenceValue(const AnimationBoundCurve&) const override { return 0; }
    bool GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& outBinding) const override;
    const TypeRecord* GetValueType(const AnimationGenericBinding& binding) const override;
    const TypeRecord* BindValue(Object* target, const AnimationGenericBinding& binding, int32_t& outValue) const override;
    const char* PropertyPathToCurveAttribute(Object*, const char*) const override { return ""; }
    const char* CurveAttributeToPropertyPath(const AnimationGenericBinding&) const override { return ""; }

private:
    GenericPropertyBinding m_Properties;
};

// Registered at the Renderer class's start-up when the animation module is
// there, freed at its shut-down.
void RegisterRendererAnimationBindings();
void CleanupRendererAnimationBindings();
IAnimationPropertyBinding* GetRendererAnimationBinding(int kind);

// The real-time GI runtime's answer to an animated emission colour (gamma
// RGB); installed by the GI runtime while it exists.
typedef void (*RendererEmissionChangedFunction)(Renderer& renderer, const float colour[4]);
void SetRendererEmissionChangedFunction(RendererEmissionChangedFunction function);
