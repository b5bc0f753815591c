/*
 * Lets animation curves drive a renderer through three bindings: one swaps material references,
 * one writes shader values, and one handles named properties, here the receive-shadows flag. In
 * each, GenerateBinding turns a property path into a 32-bit attribute, BindValue turns that
 * attribute into an integer, and the get and set methods decode that integer from the bound curve.
 * The binding objects are file-wide singletons, created and registered by
 * RegisterRendererAnimationBindings and released by CleanupRendererAnimationBindings. Shader
 * values go into the renderer's own property sheet, so the materials themselves are not modified.
 */
#include "Runtime/Camera/RendererAnimationBinding.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
const char kMaterialsPrefix[] = "m_Materials.Array.data[";
const char kMaterialPropertyPrefix[] = "material.";
// Shader attributes pack three fields: bits 0-27 hold the name hash (or, once bound, the property
// id), bits 28-29 the component and bits 30-31 the kind. This mask selects the low field, and its
// complement the other two.
const uint32_t kNameMask = 0x0FFFFFFFu;

// Doubles as the "already registered" flag: the three binding pointers are set together and
// cleared together.
RendererAnimationBinding* s_MaterialReferences = nullptr;
RendererMaterialAnimationBinding* s_MaterialProperties = nullptr;
GenericAnimationPropertyBinding* s_Properties = nullptr;
RendererEmissionChangedFunction s_EmissionChanged = nullptr;
FastPropertyName s_EmissionColor;

// Null when the curve's target is not a Renderer, so each caller tests the result before using it.
Renderer* BoundRenderer(const AnimationBoundCurve& bind) { return dynamic_pptr_cast<Renderer>(bind.targetObject); }

// The parameter must stay unsigned: with a kind of 2 or 3 the top bit is set, and a signed shift
// in AttributeKind would give a negative kind.
int AttributeComponent(uint32_t attribute) { return static_cast<int>((attribute >> 28) & 3u); }
int AttributeKind(uint32_t attribute) { return static_cast<int>(attribute >> 30); }

// Interns the property name and puts its hash into the attribute's low bits.
uint32_t HashPropertyName(const std::string& name)
{
    // Called for its effect of interning the name, since
    // RendererMaterialAnimationBinding::BindValue later has only the hash to find the property by.
    PropertyNameToID(name.c_str());
    return ComputePropertyNameHash(name.c_str()) & kNameMask;
}

float ReceiveShadowsGet(Object* target, int)
{
    Renderer* renderer = dynamic_pptr_cast<Renderer>(target);
    return renderer && renderer->GetReceiveShadows() ? 1.0f : 0.0f;
}

void ReceiveShadowsSet(Object* target, int, float value)
{
    if (Renderer* renderer = dynamic_pptr_cast<Renderer>(target))
        renderer->SetReceiveShadows(value < -0.001f || value > 0.001f);
}

void RegisterWithAnimation(int kind, IAnimationPropertyBinding* binding)
{
    if (IRectTransformAnimationServices* animation = GetRectTransformAnimationServices())
        animation->RegisterAnimationBinding(TypeOf<Renderer>(), kind, binding);
}

void UnregisterWithAnimation(int kind)
{
    if (IRectTransformAnimationServices* animation = GetRectTransformAnimationServices())
        animation->UnregisterAnimationBinding(TypeOf<Renderer>(), kind);
}
}

// ---- material references

void RendererAnimationBinding::SetReferenceValue(const AnimationBoundCurve& bind, int32_t instanceID) const
{
    // The slot is checked on every write because binding never compares it with the renderer's
    // material count, and that count can change afterwards.
    Renderer* renderer = BoundRenderer(bind);
    if (renderer && bind.boundValue >= 0 && bind.boundValue < renderer->GetMaterialCount())
        renderer->SetMaterialAt(instanceID, bind.boundValue);
}

int32_t RendererAnimationBinding::GetReferenceValue(const AnimationBoundCurve& bind) const
{
    Renderer* renderer = BoundRenderer(bind);
    // An unusable target or slot reads as instance ID 0.
    if (!renderer || bind.boundValue < 0 || bind.boundValue >= renderer->GetMaterialCount())
        return 0;
    return renderer->GetMaterial(bind.boundValue);
}

bool RendererAnimationBinding::GenerateBinding(const char* path, int referenceCurveFlags, AnimationGenericBinding& out) const
{
    if (path == nullptr || *path == '\0')
        return false;
    const char* open = strchr(path, '[');
    // Once the prefix matches, the first '[' is the prefix's own last character, so the digits
    // start right after it.
    if (open == nullptr || strchr(path, ']') == nullptr || strncmp(path, kMaterialsPrefix, sizeof(kMaterialsPrefix) - 1) != 0)
        return false;
    // atol stops at the closing bracket: "m_Materials.Array.data[2]" gives 2. Text that does not
    // start with a number gives slot 0.
    const long index = atol(open + 1);
    // Bit 0 of the flags marks a reference curve. Material slots accept only those, while the
    // shader value binding rejects them.
    if (index == -1 || (referenceCurveFlags & 1) == 0)
        return false;
    out.attribute = static_cast<uint32_t>(index);
    return true;
}

const TypeRecord* RendererAnimationBinding::GetValueType(const AnimationGenericBinding&) const { return TypeOf<Material>(); }

const TypeRecord* RendererAnimationBinding::BindValue(Object*, const AnimationGenericBinding& binding, int32_t& outValue) const
{
    // The attribute already is the slot index, so it passes through unchanged and the target is
    // not consulted.
    outValue = static_cast<int32_t>(binding.attribute);
    return TypeOf<Material>();
}

// ---- shader values of the materials

bool RendererMaterialAnimationBinding::GenerateBinding(const char* path, int referenceCurveFlags, AnimationGenericBinding& out) const
{
    if ((referenceCurveFlags & 1) != 0 || path == nullptr ||
        strncmp(path, kMaterialPropertyPrefix, sizeof(kMaterialPropertyPrefix) - 1) != 0)
        return false;
    const char* rest = path + sizeof(kMaterialPropertyPrefix) - 1;
    const char* dot = strchr(rest, '.');
    // No second dot means a plain float: "material._Glossiness" becomes the hash of "_Glossiness"
    // plus the float kind, with component 0.
    if (dot == nullptr)
    {
        out.attribute = HashPropertyName(rest) | (static_cast<uint32_t>(kMaterialAttributeFloat) << 30);
        return true;
    }
    const uint32_t hash = HashPropertyName(std::string(rest, dot));
    // The suffix must be exactly one character. The empty case has to be refused before the
    // lookups below, because strchr would match the string's terminating zero and yield component
    // 4.
    if (dot[1] == '\0' || dot[2] != '\0')
        return false;
    static const char kColor[] = "rgba";
    static const char kVector[] = "xyzw";
    uint32_t kind, component;
    // The letter picks both kind and component: "material._Color.g" is a colour with component 1,
    // "material._Offset.w" a vector with component 3. The two letter sets do not overlap, so the
    // order of the tests does not matter.
    if (const char* c = strchr(kColor, dot[1]))
        kind = kMaterialAttributeColor, component = static_cast<uint32_t>(c - kColor);
    else if (const char* v = strchr(kVector, dot[1]))
        kind = kMaterialAttributeVector, component = static_cast<uint32_t>(v - kVector);
    else
        return false;
    out.attribute = hash | (component << 28) | (kind << 30);
    return true;
}

const TypeRecord* RendererMaterialAnimationBinding::GetValueType(const AnimationGenericBinding&) const
{
    return GetPseudoType(kPseudoTypeFloat);
}

const TypeRecord* RendererMaterialAnimationBinding::BindValue(Object*, const AnimationGenericBinding& binding, int32_t& outValue) const
{
    FastPropertyName name;
    name.FindByHash(binding.attribute & kNameMask);
    // Swaps the hash for the property id and keeps the top four bits. With id 57, attribute
    // 0x9ABCDEF1 becomes 0x90000039, which still decodes as kind 2, component 1.
    outValue = static_cast<int32_t>((static_cast<uint32_t>(name.index) & kNameMask) | (binding.attribute & ~kNameMask));
    return GetPseudoType(kPseudoTypeFloat);
}

float RendererMaterialAnimationBinding::GetFloatValue(const AnimationBoundCurve& bind) const
{
    Renderer* renderer = BoundRenderer(bind);
    if (renderer == nullptr)
        return 0.0f;
    const uint32_t value = static_cast<uint32_t>(bind.boundValue);
    const int32_t id = static_cast<int32_t>(value & kNameMask);
    const int kind = AttributeKind(value), component = AttributeComponent(value);
    // The sheet is read first because its values override the materials' when the renderer draws.
    // A property missing from it falls through to the materials.
    if (const ShaderPropertySheet* sheet = renderer->GetPropertySheet())
    {
        if (kind == kMaterialAttributeVector || kind == kMaterialAttributeColor)
        {
            const int index = sheet->FindVectorIndex(id);
            if (index >= 0)
            {
                float v[4];
                sheet->GetVector(index, v);
                return v[component];
            }
        }
        else if (kind == kMaterialAttributeFloat)
        {
            const int index = sheet->FindPropertyIndex(id, kShaderPropFloat);
            if (index >= 0)
                return sheet->GetFloat(index);
        }
    }
    for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
    {
        // The first material that has the property supplies the value; empty slots and materials
        // without it are skipped. Vectors are also read through GetColor, so x, y, z and w
        // correspond to r, g, b and a.
        Material* material = PPtr<Material>(renderer->GetMaterial(slot)).Dereference();
        if (material == nullptr || !material->HasProperty(id))
            continue;
        if (kind == kMaterialAttributeFloat)
            return material->GetFloat(id);
        const ColorRGBAf color = material->GetColor(id);
        const float channels[4] = {color.r, color.g, color.b, color.a};
        return channels[component];
    }
    return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const AnimationBoundCurve& bind, float f) const
{
    Renderer* renderer = BoundRenderer(bind);
    if (renderer == nullptr)
        return;
    const uint32_t value = static_cast<uint32_t>(bind.boundValue);
    const int32_t id = static_cast<int32_t>(value & kNameMask);
    const int kind = AttributeKind(value), component = AttributeComponent(value);
    // May create the sheet, or copy it while render nodes share it, so the reference must be
    // fetched for each write rather than kept.
    ShaderPropertySheet& sheet = renderer->GetWritablePropertySheet();
    static const float kZero[4] = {0, 0, 0, 0};
    if (kind == kMaterialAttributeVector)
        sheet.SetVectorComponent(id, component, kZero, 0, f);
    else if (kind == kMaterialAttributeColor)
        sheet.SetVectorComponent(id, component, kZero, kShaderPropFlagColor, f);
    else if (kind == kMaterialAttributeFloat)
        sheet.SetFloat(id, 0, f);
    // Must follow the write, so that the hash is computed from the new value.
    sheet.ComputeHash();

    // Only the blue write of an emission colour reaches the real-time GI,
    // and only for a renderer with a real-time lightmap.
    if (component != 2 || !s_EmissionColor.IsValid() || id != s_EmissionColor.index || renderer->GetRealtimeLightmapIndex() > 0xFFFD)
        return;
    const int index = sheet.FindVectorIndex(id);
    if (GetIEnlighten() == nullptr || s_EmissionChanged == nullptr || index < 0)
        return;
    // The callback receives the whole colour as the sheet now holds it. Channels written before
    // blue are included; an alpha written after it does not trigger another call.
    float colour[4];
    sheet.GetVector(index, colour);
    s_EmissionChanged(*renderer, colour);
}

// ---- named properties

float GenericAnimationPropertyBinding::GetFloatValue(const AnimationBoundCurve& bind) const
{
    return m_Properties.GetFloatValue(bind.targetObject, bind.boundValue);
}

void GenericAnimationPropertyBinding::SetFloatValue(const AnimationBoundCurve& bind, float value) const
{
    m_Properties.SetFloatValue(bind.targetObject, bind.boundValue, value);
}

bool GenericAnimationPropertyBinding::GenerateBinding(const char* path, int referenceCurveFlags, AnimationGenericBinding& out) const
{
    if (path == nullptr)
        return false;
    GenericPropertyBinding::GenericBinding binding;
    if (!m_Properties.GenerateBinding(path, (referenceCurveFlags & 1) != 0, binding))
        return false;
    out.attribute = binding.attribute;
    return true;
}

const TypeRecord* GenericAnimationPropertyBinding::GetValueType(const AnimationGenericBinding& binding) const
{
    // The type does not depend on an object here, so BindValue runs with a null target and the
    // index it produces is discarded.
    int32_t index = 0;
    return BindValue(nullptr, binding, index);
}

const TypeRecord* GenericAnimationPropertyBinding::BindValue(Object* target, const AnimationGenericBinding& binding, int32_t& outValue) const
{
    GenericPropertyBinding::GenericBinding generic;
    generic.attribute = binding.attribute;
    int index = -1;
    const TypeRecord* type = m_Properties.BindValue(target, generic, index);
    outValue = index;
    return type;
}

// ---- registration

void RegisterRendererAnimationBindings()
{
    // Set before the early return, so the emission id is known even when the animation services
    // are absent.
    s_EmissionColor.index = PropertyNameToID("_EmissionColor");
    // A repeated call does nothing. Without the services no binding is created, and a later call
    // can still register them.
    if (GetRectTransformAnimationServices() == nullptr || s_MaterialReferences != nullptr)
        return;
    s_MaterialReferences = VELMO_NEW(RendererAnimationBinding, kMemAnimation);
    s_MaterialProperties = VELMO_NEW(RendererMaterialAnimationBinding, kMemAnimation);
    s_Properties = VELMO_NEW(GenericAnimationPropertyBinding, kMemAnimation);
    // The property is added before the binding is handed to the animation system, so it can be
    // resolved from the moment of registration.
    s_Properties->GetProperties().Register("m_ReceiveShadows", GetPseudoType(kPseudoTypeBool), &ReceiveShadowsGet, &ReceiveShadowsSet);
    RegisterWithAnimation(kRendererMaterialReferenceBindingKind, s_MaterialReferences);
    RegisterWithAnimation(kRendererMaterialPropertyBindingKind, s_MaterialProperties);
    RegisterWithAnimation(kRendererPropertyBindingKind, s_Properties);
}

void CleanupRendererAnimationBindings()
{
    if (s_MaterialReferences == nullptr)
        return;
    // Unregistering comes before deletion, so that the animation system is not left holding
    // pointers to freed bindings. If the services are already gone, these calls do nothing and the
    // bindings are still freed.
    UnregisterWithAnimation(kRendererMaterialReferenceBindingKind);
    UnregisterWithAnimation(kRendererMaterialPropertyBindingKind);
    UnregisterWithAnimation(kRendererPropertyBindingKind);
    VELMO_DELETE(s_MaterialReferences, kMemAnimation);
    VELMO_DELETE(s_MaterialProperties, kMemAnimation);
    VELMO_DELETE(s_Properties, kMemAnimation);
    // Clearing the pointers makes a second cleanup harmless and allows registration to run again.
    s_MaterialReferences = nullptr;
    s_MaterialProperties = nullptr;
    s_Properties = nullptr;
}

// Returns null for an unknown kind, and for the known kinds before registration or after cleanup.
// The caller does not own the result.
IAnimationPropertyBinding* GetRendererAnimationBinding(int kind)
{
    switch (kind)
    {
    case kRendererMaterialReferenceBindingKind: return s_MaterialReferences;
    case kRendererMaterialPropertyBindingKind: return s_MaterialProperties;
    case kRendererPropertyBindingKind: return s_Properties;
    default: return nullptr;
    }
}

// Passing null switches the emission notification off; cleanup leaves the installed function in
// place.
void SetRendererEmissionChangedFunction(RendererEmissionChangedFunction function) { s_EmissionChanged = function; }
