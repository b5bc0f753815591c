#pragma once
// A list, per shader, of the keyword combinations and pass types a game
// draws. Warming it up draws an invisible triangle once with every listed
// variant, so the GPU programs exist and the driver has compiled them
// before the first frame that needs them; with a draw-state list
// (ShaderDrawStates.h), also with each state a variant is drawn with, as a
// software rasteriser builds a draw's code anew for each.

#include <cstdint>
#include <map>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class Shader;
class ShaderDrawStates;

struct ShaderVariantInfo
{
    ShaderKeywordSet keywords;
    int32_t passType = 0; // light mode, 0..14

    static const char* GetTypeString() { return "VariantInfo"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The variants of one shader, in file order (duplicates kept).
struct ShaderVariantSet
{
    dynamic_array<ShaderVariantInfo> items;
    static const char* GetTypeString() { return "set"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferSTLStyleArray(items); }
};

struct ShaderVariantShaderInfo
{
    ShaderVariantSet variants;
    static const char* GetTypeString() { return "ShaderInfo"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ShaderPPtrLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
};

class ShaderVariantCollection : public NamedObject
{
    DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::map<PPtr<Shader>, ShaderVariantShaderInfo, ShaderPPtrLess> ShaderMap;

    ShaderVariantCollection(MemLabelId label, ObjectCreationMode mode);
    ~ShaderVariantCollection() override;

    // Applies and draws every listed variant once (only the first call),
    // and once more with each draw state the list gives it.
    void WarmUp(const ShaderDrawStates* states = nullptr);
    bool IsWarmedUp() const { return m_WarmedUp; }

    const ShaderMap& GetShaders() const { return m_Shaders; }
    // For the loader and tests: the map as read from a file.
    ShaderMap& GetShadersForLoading() { return m_Shaders; }

    enum { kMaxPassType = 14 };
    // Position, normal, colour, two texture coordinate sets and tangent.
    enum { kWarmupChannels = 159, kWarmupVertexStride = 60 };

private:
    ShaderMap m_Shaders;
    bool m_WarmedUp;
};
