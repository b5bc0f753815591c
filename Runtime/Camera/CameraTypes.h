#pragma once
// Stored forms shared by the camera and the rendering settings: rectangles,
// layer masks and references to classes this layer only names.

#include <cstdint>

#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SerializeUtility.h"

// Meta flags of stored fields that the transfer flag set does not name.
// A mask compared bit by bit, and a field kept out of animation bindings.
inline constexpr TransferMetaFlags kBitwiseValueMetaFlag = static_cast<TransferMetaFlags>(1u << 22);
inline constexpr TransferMetaFlags kNotAnimatableMetaFlag = static_cast<TransferMetaFlags>(1u << 23);

// "Rectf": x, y, width, height.
template<>
struct SerializeTraits<Rectf>
{
    static const char* GetTypeString(const Rectf* = nullptr) { return "Rectf"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 4 * sizeof(float); }
    template<class TransferFunction>
    static void Transfer(Rectf& r, TransferFunction& transfer)
    {
        transfer.Transfer(r.x, "x");
        transfer.Transfer(r.y, "y");
        transfer.Transfer(r.width, "width");
        transfer.Transfer(r.height, "height");
    }
};

// A 32-bit layer mask, stored as "BitField" (version 2) with "m_Bits". Data
// of version 1 that has layer 5 set gets the upper 16 layers as well.
struct BitField
{
    uint32_t m_Bits = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "BitField"; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(uint32_t); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", static_cast<TransferMetaFlags>(kHideInEditorMask | kBitwiseValueMetaFlag));
        if (transfer.IsOldVersion(1) && (m_Bits & 0x20u))
            m_Bits |= 0xFFFF0000u;
    }
};

// A reference by instance id to an object of a class named only by its
// stored type name (the class lives in a layer this one may not include).
template<const char* TypeName>
struct NamedReference
{
    int32_t instanceID = 0;

    bool IsNull() const { return instanceID == 0; }
    static const char* GetTypeString() { return TypeName; }
    static bool MightContainPPtr() { return true; }
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(int32_t) + sizeof(int64_t); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(instanceID); }
};

inline constexpr char kRenderTextureRefName[] = "PPtr<RenderTexture>";
inline constexpr char kShaderRefName[] = "PPtr<Shader>";
inline constexpr char kMaterialRefName[] = "PPtr<Material>";
inline constexpr char kShaderVariantCollectionRefName[] = "PPtr<ShaderVariantCollection>";
inline constexpr char kMonoBehaviourRefName[] = "PPtr<MonoBehaviour>";
typedef NamedReference<kRenderTextureRefName> RenderTextureRef;
typedef NamedReference<kShaderRefName> ShaderRef;
typedef NamedReference<kMaterialRefName> MaterialRef;
typedef NamedReference<kShaderVariantCollectionRefName> ShaderVariantCollectionRef;
typedef NamedReference<kMonoBehaviourRefName> MonoBehaviourRef;
