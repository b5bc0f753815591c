// Reading and writing a material's properties and keywords: writes go to
// the saved properties (when they hold the name) and to the shared data's
// sheet; reads come from the sheet, textures from the saved properties.
#include <cstring>

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Utilities/Word.h"

// The format must hold one %s, which takes the text of the name. This only logs: the getters that
// call it go on to return their own fallback value.
void Material::ReportMissingProperty(const char* format, int32_t name) const
{
    // Asked before any formatting, so an exempt material costs no string work and logs nothing.
    if (ShouldSkipMissingPropertyWarning(*this))
        return;
    FastPropertyName n;
    n.index = name;
    ErrorStringWithInstanceID(FormatString(format, n.GetName()).c_str(), GetInstanceID());
}

// A name missing from the saved properties gets no entry there; its color lives only in the sheet,
// where GetColor still finds it.
void Material::SetColor(int32_t name, const ColorRGBAf& color)
{
    auto saved = m_SavedProperties.m_Colors.find(name);
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    // Runs after the saved write, so a build made here already sees the new color, and before the
    // sheet write, so other materials sharing the record keep theirs.
    BuildAndUnshare();
    const float v[4] = {color.r, color.g, color.b, color.a};
    m_SharedData->properties.SetVector(name, v, 0);
    OnPropertyChanged(name);
}

void Material::SetColorComponent(int32_t name, int component, float value)
{
    // Keeps the pointer indexing below inside the four channels.
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    // Relies on r, g, b and a lying next to each other as floats: component 2 writes b.
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    BuildAndUnshare();
    const float zero[4] = {0, 0, 0, 0};
    m_SharedData->properties.SetVectorComponent(name, component, zero, 0, value);
    OnPropertyChanged(name);
}

// Colors and plain vectors share the sheet's vector storage, so a value from SetVectorNotSaved can
// be read here too. A missing name gives all zeros, alpha included.
ColorRGBAf Material::GetColor(int32_t name)
{
    // Reading needs a built sheet but not a private one, so the record stays shared.
    EnsureBuilt();
    const ShaderPropertySheet& sheet = m_SharedData->properties;
    const int index = sheet.FindVectorIndex(name);
    if (index < 0)
    {
        ReportMissingProperty("Material doesn't have a color property '%s'", name);
        return ColorRGBAf(0, 0, 0, 0);
    }
    float v[4];
    sheet.GetVector(index, v);
    return ColorRGBAf(v[0], v[1], v[2], v[3]);
}

void Material::SetFloat(int32_t name, float value)
{
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    BuildAndUnshare();
    m_SharedData->properties.SetFloat(name, 0, value);
    OnPropertyChanged(name);
}

// A missing name returns 0, the same as a stored 0; HasProperty tells the two apart.
float Material::GetFloat(int32_t name)
{
    EnsureBuilt();
    const ShaderPropertySheet& sheet = m_SharedData->properties;
    const int index = sheet.FindPropertyIndex(name, kShaderPropFloat);
    if (index < 0)
    {
        ReportMissingProperty("Material doesn't have a float or range property '%s'", name);
        return 0.0f;
    }
    return sheet.GetFloat(index);
}

// A saved color of the same name is left as it was, so the stored and the drawn values can differ
// after this call.
void Material::SetVectorNotSaved(int32_t name, const float value[4])
{
    BuildAndUnshare();
    m_SharedData->properties.SetVector(name, value, 0);
    OnPropertyChanged(name);
}

void Material::SetMatrix(int32_t name, const float value[16])
{
    BuildAndUnshare();
    m_SharedData->properties.SetMatrix(name, value, 0);
    OnPropertyChanged(name);
}

// Values and count go to the sheet unchecked here. The vector and matrix versions differ only in
// the type they pass.
void Material::SetFloatArray(int32_t name, const float* values, int count)
{
    BuildAndUnshare();
    m_SharedData->properties.SetArray(name, kShaderPropFloat, values, count);
    OnPropertyChanged(name);
}

void Material::SetVectorArray(int32_t name, const float* values, int count)
{
    BuildAndUnshare();
    m_SharedData->properties.SetArray(name, kShaderPropVector, values, count);
    OnPropertyChanged(name);
}

void Material::SetMatrixArray(int32_t name, const float* values, int count)
{
    BuildAndUnshare();
    m_SharedData->properties.SetArray(name, kShaderPropMatrix, values, count);
    OnPropertyChanged(name);
}

// Asks the sheet, not the saved properties, so a name can be present here and still be missing for
// GetTexture.
bool Material::HasProperty(int32_t name)
{
    EnsureBuilt();
    return m_SharedData->properties.HasProperty(name);
}

void Material::SetTexture(int32_t name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    // The reference is kept as an instance ID, with 0 for no texture.
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture.instanceID = texture ? texture->GetInstanceID() : 0;
    // Dereferenced directly because GetShader would answer with the error shader instead of null.
    // Without a usable shader the call ends here, with the saved reference already updated.
    Shader* shader = m_Shader.Dereference();
    if (!shader || !shader->GetShaderLabShader())
        return;
    BuildAndUnshare();
    TextureSamplingInfo info;
    if (texture)
        GetTextureSamplingInfo(*texture, info);
    // A null texture passes null, so the unfilled info is not handed on.
    m_SharedData->properties.SetTexture(TexturePropertyName(name), texture ? &info : nullptr);
    OnPropertyChanged(name);
}

// Null has two meanings: no saved entry, which is reported, or an entry whose reference finds no
// texture, which is silent.
Texture* Material::GetTexture(int32_t name)
{
    EnsureBuilt();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved == m_SavedProperties.m_TexEnvs.end())
    {
        ReportMissingProperty("Material doesn't have a texture property '%s'", name);
        return nullptr;
    }
    return PPtr<Texture>(saved->second.m_Texture.instanceID).Dereference();
}

void Material::SetTextureScaleAndOffset(int32_t name, const float scale[2], const float offset[2])
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = Vector2f(scale[0], scale[1]);
        saved->second.m_Offset = Vector2f(offset[0], offset[1]);
    }
    BuildAndUnshare();
    m_SharedData->properties.SetTextureScaleOffset(TexturePropertyName(name), scale, offset);
    OnPropertyChanged(name);
}

void Material::SetTextureScaleOffsetComponent(int32_t name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        // Scale and offset are separate vectors, so a table of addresses maps the component: 0 and
        // 1 are scale x and y, 2 and 3 offset x and y.
        float* st[4] = {&saved->second.m_Scale.x, &saved->second.m_Scale.y, &saved->second.m_Offset.x, &saved->second.m_Offset.y};
        *st[component] = value;
    }
    BuildAndUnshare();
    m_SharedData->properties.SetTextureScaleOffsetComponent(TexturePropertyName(name), component, value);
    OnPropertyChanged(name);
}

void Material::EnableKeyword(const char* keyword)
{
    // Keywords need the record to exist but not its properties to be built, so this is lighter
    // than BuildAndUnshare.
    EnsureSharedData();
    UnshareMaterialData();
    const int index = ShaderKeywords::Create(keyword);
    // A keyword that is already on leaves the string and the dirty flag untouched, though the
    // record has been made private by then.
    if (!ShaderKeywordSet::IsValidIndex(index) || m_SharedData->keywords.IsEnabled(index))
        return;
    m_SharedData->keywords.Enable(index);
    UpdateKeywordString();
}

void Material::DisableKeyword(const char* keyword)
{
    EnsureSharedData();
    UnshareMaterialData();
    const int index = ShaderKeywords::Create(keyword);
    if (!ShaderKeywordSet::IsValidIndex(index) || !m_SharedData->keywords.IsEnabled(index))
        return;
    m_SharedData->keywords.Disable(index);
    UpdateKeywordString();
}

// Being const, this creates no record; without one the answer is false, whatever the keyword
// string holds.
bool Material::IsKeywordEnabled(const char* keyword) const
{
    return m_SharedData && m_SharedData->keywords.IsEnabled(ShaderKeywords::Create(keyword));
}

void Material::SetShaderKeywords(const char* keywords)
{
    EnsureSharedData();
    UnshareMaterialData();
    m_SharedData->keywords.ParseString(keywords);
    // The stored string is written back from the parsed set, not copied from the argument. Unlike
    // the single-keyword calls, this marks the state dirty even when nothing changed.
    UpdateKeywordString();
}

void Material::UpdateKeywordString()
{
    if (!m_SharedData)
        return;
    m_SharedData->keywords.ToString(m_ShaderKeywords);
    // The flag must land on this material's own record, or other users of a shared one would turn
    // dirty too.
    UnshareMaterialData();
    m_SharedData->SetFlag(kSharedMaterialStateDirty, true);
}
