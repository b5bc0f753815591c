#pragma once
// A material's saved property values: textures with scale and offset, floats
// and colours (or vectors), keyed by property name id. The saved form holds
// authored values (colours in sRGB); it is applied to a drawing sheet built
// from the shader's defaults and completed from it.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeUtility.h"

class ShaderPropertySheet;
struct TextureSamplingInfo;

// A reference to a texture as stored ("PPtr<Texture>").
struct SavedTextureRef
{
    int32_t instanceID = 0;

    static const char* GetTypeString() { return "PPtr<Texture>"; }
    static bool MightContainPPtr() { return true; }
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(int32_t) + sizeof(int64_t); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
    bool operator==(const SavedTextureRef& o) const { return instanceID == o.instanceID; }
};

struct VelmoTexEnv
{
    SavedTextureRef m_Texture;
    Vector2f m_Scale = Vector2f(1.0f, 1.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);

    DECLARE_SERIALIZE(VelmoTexEnv)
};

// Turns a texture's instance id into what a sheet reads of it; false when
// the id names no texture. The texture module installs it.
typedef bool (*TextureSamplingResolver)(int32_t instanceID, TextureSamplingInfo& out);
void SetTextureSamplingResolver(TextureSamplingResolver resolver);
bool ResolveTextureSampling(int32_t instanceID, TextureSamplingInfo& out);

class VelmoPropertySheet
{
public:
    typedef std::map<int32_t, VelmoTexEnv> TexEnvMap;
    typedef std::map<int32_t, float> FloatMap;
    typedef std::map<int32_t, ColorRGBAf> ColorMap;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    void Clear();
    // Writes every saved value whose property the sheet already has.
    void ApplyTo(ShaderPropertySheet& sheet) const;
    // Adds the sheet's floats, vectors (not companions) and textures that
    // the saved maps lack; true when anything was added.
    bool AddMissingFrom(const ShaderPropertySheet& sheet);
    // Adds the other's entries that this one lacks.
    void MergeMissing(const VelmoPropertySheet& other);

    void SortTexEnvsByName(std::vector<std::pair<int32_t, VelmoTexEnv> >& out) const;
    void SortFloatsByName(std::vector<std::pair<int32_t, float> >& out) const;
    void SortColorsByName(std::vector<std::pair<int32_t, ColorRGBAf> >& out) const;

    static const char* GetTypeString() { return "VelmoPropertySheet"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
