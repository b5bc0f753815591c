#pragma once
// Property values that shaders read, keyed by property name id: runs of
// floats, vectors, matrices, textures and buffers (in that order), each
// property single or an array. Colours are stored linear in linear colour
// space and read back as sRGB. Sheets hash with XXH32 and flatten into one
// block for the threaded device.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/WeakPtr.h"

enum ShaderPropertyKind
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropKindCount = 5
};

enum ShaderPropertyFlags
{
    kShaderPropFlagNone = 0,
    kShaderPropFlagColor = 1 << 0,
    kShaderPropFlagKnownNew = 1 << 1 // the name is known to be absent: no search
};

// Descriptor word of a property.
enum : uint32_t
{
    kSheetOffsetMask = 0x000FFFFFu,
    kSheetArraySizeShift = 20,
    kSheetArraySizeMask = 0x3FFu,
    kSheetColorBit = 1u << 30,
    kSheetCompanionBit = 1u << 31,
    kSheetMaxArraySize = 1023,
    kSheetMaxValueBytes = 1u << 20
};

// Texture value of a texture property (nine 32-bit fields).
struct ShaderTextureValue
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t expectedDimension = 1; // 1 = any
    int32_t extraValue = 0;
    int32_t bindMultisampled = 0;
    int32_t defaultTextureName = -1;
    // Companion indices counted from the start of the vector run, -1 none.
    int32_t scaleOffsetIndex = -1;
    int32_t texelSizeIndex = -1;
    int32_t hdrIndex = -1;
};
static_assert(sizeof(ShaderTextureValue) == 36, "texture values are 36 bytes");

enum TextureCompanion
{
    kTextureCompanionScaleOffset = 0,
    kTextureCompanionTexelSize = 1,
    kTextureCompanionHDR = 2
};

// A texture property's name id and its companions' ("_ST", "_TexelSize",
// "_HDR"); -1 derives a companion's id from the texture's name.
struct TexturePropertyName
{
    int32_t name = -1;
    int32_t companions[3] = {-1, -1, -1};

    TexturePropertyName() = default;
    explicit TexturePropertyName(int32_t id) : name(id) {}
};

// What a sheet reads of a texture object when it binds one.
struct TextureSamplingInfo
{
    int32_t textureID = 0;
    int32_t samplingTextureID = 0; // the id used on the GPU-size path
    int32_t dimension = 2;
    int32_t extraSamplingValue = 0;
    int32_t bindsMultisampled = 0; // 1 means yes
    bool bindingBlocked = false;
    int32_t dataWidth = 0, dataHeight = 0;
    int32_t gpuWidth = 0, gpuHeight = 0;
    float texelSizeX = 1.0f, texelSizeY = 1.0f;
    int32_t usageMode = 0;
    int32_t colorSpace = 0;
    // The decode factors of the usage mode (with the colour space in linear
    // colour space); mode 0 gives (1, 1, 0, 0).
    float hdrDecode[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};

// Render-target binding prepared by the render loops.
struct PreparedTextureBinding
{
    int32_t textureID;
    int32_t dimension;
    int32_t extraValue;
    uint8_t bindMultisampled;
    uint8_t padding[3];
    float texelSize[4];
    float hdrDecode[4];
};
static_assert(offsetof(PreparedTextureBinding, texelSize) == 16 && offsetof(PreparedTextureBinding, hdrDecode) == 32,
              "prepared binding layout");

// A shader's declared default for a texture property.
struct ShaderTextureDefault
{
    int32_t defaultTextureName = -1; // name id of "white", "black", ...
    int32_t dimension = 2;
};

// sRGB <-> linear of one channel as the sheets convert colours.
float GammaToLinearSpace(float v);
float LinearToGammaSpace(float v);
// The project renders in linear colour space (player settings say 1).
bool IsSheetLinearColorSpace();
// Message names of texture dimensions.
const char* GetTextureDimensionName(int dimension);

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    explicit ShaderPropertySheet(MemLabelId label = kMemShader);
    ShaderPropertySheet(const ShaderPropertySheet& other, MemLabelId label);
    ~ShaderPropertySheet() override;
    virtual bool HasDynamicProperties() const { return false; }

    void CopyFrom(const ShaderPropertySheet& other);
    void Clear(bool keepMemory);
    void ReserveProperties(size_t count);
    void ReserveValueBytes(size_t count);

    int GetPropertyCount() const { return m_Bounds[5]; }
    bool IsEmpty() const { return m_Bounds[5] == 0; }
    int GetKindBegin(int kind) const { return m_Bounds[kind]; }
    int GetKindEnd(int kind) const { return m_Bounds[kind + 1]; }
    int32_t GetName(int index) const { return m_Names[index]; }
    uint32_t GetDescriptor(int index) const { return m_Descs[index]; }
    int GetValueOffset(int index) const { return static_cast<int>(m_Descs[index] & kSheetOffsetMask); }
    int GetArraySize(int index) const { return static_cast<int>((m_Descs[index] >> kSheetArraySizeShift) & kSheetArraySizeMask); }
    bool IsColor(int index) const { return (m_Descs[index] & kSheetColorBit) != 0; }
    bool IsCompanion(int index) const { return (m_Descs[index] & kSheetCompanionBit) != 0; }
    const uint8_t* GetValueData() const { return m_Values.data(); }
    size_t GetValueSize() const { return m_Values.size(); }
    const void* GetValuePtr(int index) const { return m_Values.data() + GetValueOffset(index); }

    int FindPropertyIndex(int32_t name, ShaderPropertyKind kind) const;
    int FindVectorIndex(int32_t name) const { return FindPropertyIndex(name, kShaderPropVector); }
    int FindFloatOffset(int32_t name) const { return FindOffset(name, kShaderPropFloat); }
    int FindVectorOffset(int32_t name) const { return FindOffset(name, kShaderPropVector); }
    int FindMatrixOffset(int32_t name) const { return FindOffset(name, kShaderPropMatrix); }
    int FindTextureOffset(int32_t name) const { return FindOffset(name, kShaderPropTexture); }
    int FindBufferOffset(int32_t name) const { return FindOffset(name, kShaderPropBuffer); }
    bool HasProperty(int32_t name) const;

    // Index of a new property at the end of its kind's run; -1 (logged)
    // when the array size is outside 1 to 1023 or the values would pass
    // 1 MiB, the limits of the descriptor.
    int AddProperty(int32_t name, ShaderPropertyKind kind, int arraySize);
    int FindOrAddProperty(int32_t name, ShaderPropertyKind kind, int arraySize, int flags);

    void SetFloat(int32_t name, int flags, float value);
    void SetVector(int32_t name, const float value[4], int flags);
    void SetVectorComponent(int32_t name, int component, const float defaultValue[4], int flags, float value);
    void SetMatrix(int32_t name, const float value[16], int flags);
    void SetBuffer(int32_t name, uint32_t handle, int flags);
    int SetArray(int32_t name, ShaderPropertyKind kind, const void* source, int count);

    float GetFloat(int index) const;
    void GetVector(int index, float out[4]) const;
    const float* GetMatrix(int index) const { return reinterpret_cast<const float*>(GetValuePtr(index)); }
    uint32_t GetBuffer(int index) const;
    void CopyVectorFrom(const ShaderPropertySheet& other, int index);

    uint32_t ComputeHash();
    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    // The flat block: bounds, names, descriptors, values, full and layout hash.
    size_t GetSerializedSize() const;
    void WriteSerialized(void* block) const;
    // Points the sheet at a block's bytes without copying (a read-only view
    // that lives as long as the block); false for a block that does not
    // hold a consistent sheet.
    bool AttachSerialized(const void* block, size_t size);

    bool GetFlag() const { return m_Flag; }
    void SetFlag(bool flag) { m_Flag = flag; }

    // Texture properties and their companions.
    int GetOrAddTexture(const TexturePropertyName& name);
    int AddTexture(const TexturePropertyName& name, const ShaderTextureDefault* shaderDefault);
    void SetTexture(const TexturePropertyName& name, const TextureSamplingInfo* texture);
    void AssignTexture(int offset, const TexturePropertyName& name, const TextureSamplingInfo* texture, bool useDataSize);
    void SetTextureWithScaleOffset(const TexturePropertyName& name, const TextureSamplingInfo* texture, const float scale[2], const float offset[2]);
    void SetTextureUsingGPUSize(const TexturePropertyName& name, const TextureSamplingInfo* texture, const float scale[2], const float offset[2]);
    void SetTextureScaleOffset(const TexturePropertyName& name, const float scale[2], const float offset[2]);
    void SetTextureScaleOffsetComponent(const TexturePropertyName& name, int component, float value);
    void SetTexture2DWithSize(const TexturePropertyName& name, int32_t textureID, int width, int height, float texelX, float texelY);
    void SetTextureFromBinding(const TexturePropertyName& name, const PreparedTextureBinding* binding);
    void SetTextureWithID(int32_t name, int32_t textureID, int dimension, int32_t extraValue);
    void SetTextureValue(int32_t name, const ShaderTextureValue& value);
    void SetScaleOffset(int offset, const TexturePropertyName& name, const float value[4]);
    void SetTexelSize(int offset, const TexturePropertyName& name, const float value[4]);
    void SetHDRDecode(int offset, const TexturePropertyName& name, const float value[4]);
    int AddTextureCompanion(int32_t textureName, int32_t companionName, const char* suffix);
    void CopyTextureFrom(const TexturePropertyName& name, const ShaderPropertySheet& source);
    void UnbindTextureID(int32_t textureID);

    const ShaderTextureValue& GetTextureValueAt(int offset) const { return *reinterpret_cast<const ShaderTextureValue*>(m_Values.data() + offset); }

    static void SetTexturePropertySlot(ShaderTextureValue& value, int32_t textureID, int dimension, int32_t extraValue, int multisampleAnswer, int32_t name);

protected:
    int FindOffset(int32_t name, ShaderPropertyKind kind) const;
    ShaderTextureValue& TextureValueAt(int offset) { return *reinterpret_cast<ShaderTextureValue*>(m_Values.data() + offset); }
    void SetCompanion(int offset, const TexturePropertyName& name, TextureCompanion which, const float value[4]);
    void AssignScaleOffset(int offset, const TexturePropertyName& name, const float scale[2], const float offsetValue[2]);
    void WriteVectorAt(int index, const float value[4]);

    int32_t m_Bounds[6];
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descs;
    dynamic_array<uint8_t, 4> m_Values;
    uint32_t m_Hash;
    uint32_t m_LayoutHash;
    bool m_Flag;
};

// The global pass context: keywords and global properties that every pass
// sees.
struct ShaderPassContext
{
    int32_t value = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    bool flag = true;

    ShaderPassContext() : properties(kMemShader) {}
    void CopyFrom(const ShaderPassContext& other);
};

void CreateGlobalPassContext();
void DestroyGlobalPassContext();
// Null outside the graphics lifetime.
ShaderPassContext* GetGlobalPassContextPtr();
ShaderPassContext& GetGlobalPassContext();
