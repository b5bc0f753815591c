/*
 * Moves property values between the saved maps and a drawing sheet in both directions, and hands
 * the maps out as lists sorted by name. Applying overwrites values in the sheet but adds no
 * properties to it; completing and merging add entries but leave the saved ones as they are.
 * Textures go through one resolver shared by the process, so ApplyTo can bind them only once it is
 * installed.
 */
#include "Runtime/Shaders/VelmoPropertySheet.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
TextureSamplingResolver s_TextureResolver = nullptr;

const char* NameOf(int32_t id)
{
    FastPropertyName n;
    n.index = id;
    return n.GetName();
}

// Orders by the text of the name and not by id, so the result does not depend on which ids the
// names happen to have.
template<class Entry>
void SortByName(std::vector<Entry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return strcmp(NameOf(a.first), NameOf(b.first)) < 0; });
}
}

void SetTextureSamplingResolver(TextureSamplingResolver resolver) { s_TextureResolver = resolver; }

// For id 0, or with no resolver installed, this returns false and leaves out untouched.
bool ResolveTextureSampling(int32_t instanceID, TextureSamplingInfo& out)
{
    return instanceID != 0 && s_TextureResolver && s_TextureResolver(instanceID, out);
}

void VelmoPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}

void VelmoPropertySheet::ApplyTo(ShaderPropertySheet& sheet) const
{
    for (const auto& f : m_Floats)
    {
        if (sheet.FindFloatOffset(f.first) >= 0)
            sheet.SetFloat(f.first, 0, f.second);
    }
    for (const auto& c : m_Colors)
    {
        if (sheet.FindVectorOffset(c.first) >= 0)
        {
            const float v[4] = {c.second.r, c.second.g, c.second.b, c.second.a};
            sheet.SetVector(c.first, v, 0);
        }
    }
    for (const auto& t : m_TexEnvs)
    {
        if (sheet.FindTextureOffset(t.first) < 0)
            continue;
        TextureSamplingInfo info;
        const bool resolved = ResolveTextureSampling(t.second.m_Texture.instanceID, info);
        const float scale[2] = {t.second.m_Scale.x, t.second.m_Scale.y};
        const float offset[2] = {t.second.m_Offset.x, t.second.m_Offset.y};
        // An unresolved texture is passed as null, not as the unfilled info; its scale and offset
        // are still written.
        sheet.SetTextureWithScaleOffset(TexturePropertyName(t.first), resolved ? &info : nullptr, scale, offset);
    }
}

bool VelmoPropertySheet::AddMissingFrom(const ShaderPropertySheet& sheet)
{
    bool added = false;
    // The emplace runs on each pass whatever added already holds; for a key that is present it
    // changes nothing and yields false.
    for (int i = sheet.GetKindBegin(kShaderPropFloat); i < sheet.GetKindEnd(kShaderPropFloat); ++i)
        added |= m_Floats.emplace(sheet.GetName(i), sheet.GetFloat(i)).second;
    for (int i = sheet.GetKindBegin(kShaderPropVector); i < sheet.GetKindEnd(kShaderPropVector); ++i)
    {
        if (sheet.IsCompanion(i))
            continue;
        float v[4];
        sheet.GetVector(i, v);
        added |= m_Colors.emplace(sheet.GetName(i), ColorRGBAf(v[0], v[1], v[2], v[3])).second;
    }
    for (int i = sheet.GetKindBegin(kShaderPropTexture); i < sheet.GetKindEnd(kShaderPropTexture); ++i)
    {
        if (m_TexEnvs.count(sheet.GetName(i)))
            continue;
        // The new entry keeps instance id 0: scale and offset are taken from the sheet, the
        // texture itself is not.
        VelmoTexEnv env;
        const ShaderTextureValue& value = sheet.GetTextureValueAt(sheet.GetValueOffset(i));
        // scaleOffsetIndex counts from the first vector: with vectors beginning at entry 5, index
        // 2 means entry 7. A negative index, or one past the vectors, leaves scale 1 and offset 0.
        const int st = sheet.GetKindBegin(kShaderPropVector) + value.scaleOffsetIndex;
        if (value.scaleOffsetIndex >= 0 && st < sheet.GetKindEnd(kShaderPropVector))
        {
            const float* v = static_cast<const float*>(sheet.GetValuePtr(st));
            env.m_Scale = Vector2f(v[0], v[1]);
            env.m_Offset = Vector2f(v[2], v[3]);
        }
        m_TexEnvs.emplace(sheet.GetName(i), env);
        added = true;
    }
    return added;
}

// An entry is kept or added whole: a texture entry here that names no texture still wins over the
// other's.
void VelmoPropertySheet::MergeMissing(const VelmoPropertySheet& other)
{
    m_TexEnvs.insert(other.m_TexEnvs.begin(), other.m_TexEnvs.end());
    m_Floats.insert(other.m_Floats.begin(), other.m_Floats.end());
    m_Colors.insert(other.m_Colors.begin(), other.m_Colors.end());
}

void VelmoPropertySheet::SortTexEnvsByName(std::vector<std::pair<int32_t, VelmoTexEnv> >& out) const
{
    out.assign(m_TexEnvs.begin(), m_TexEnvs.end());
    SortByName(out);
}

void VelmoPropertySheet::SortFloatsByName(std::vector<std::pair<int32_t, float> >& out) const
{
    out.assign(m_Floats.begin(), m_Floats.end());
    SortByName(out);
}

void VelmoPropertySheet::SortColorsByName(std::vector<std::pair<int32_t, ColorRGBAf> >& out) const
{
    out.assign(m_Colors.begin(), m_Colors.end());
    SortByName(out);
}
