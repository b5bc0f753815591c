#pragma once
// The parsed form of a shader asset as it is stored: properties, subshaders,
// passes with their fixed-function state, and per stage the compiled
// variants with their parameter declarations. Every record has one transfer
// routine that visits its fields in file order for every stream. Names of
// parameters and keywords are stored once per pass in its name table and
// referred to by index; BuildNameIndices and RestoreNamesFromIndices convert
// between the two forms around writes and reads.

#include <map>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class ShaderErrors;

// A state value: a constant, or the named material property at draw time.
// In memory the name is a property name id; -1 ("<noninit>") is a constant.
struct SerializedShaderFloatValue
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderFloatValue)
    static constexpr size_t GetMinimumSerializedSize() { return 8; }

    SerializedShaderFloatValue() = default;
    explicit SerializedShaderFloatValue(float v) : val(v) {}

    float val = 0.0f;
    int name = -1;
};

struct SerializedShaderVectorValue
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderVectorValue)
    static constexpr size_t GetMinimumSerializedSize() { return 4 * 8 + 4; }

    SerializedShaderFloatValue x, y, z, w;
    int name = -1;
};

struct SerializedShaderRTBlendState
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderRTBlendState)
    static constexpr size_t GetMinimumSerializedSize() { return 7 * 8; }

    SerializedShaderFloatValue srcBlend{1.0f};
    SerializedShaderFloatValue destBlend{0.0f};
    SerializedShaderFloatValue srcBlendAlpha{1.0f};
    SerializedShaderFloatValue destBlendAlpha{0.0f};
    SerializedShaderFloatValue blendOp{0.0f};
    SerializedShaderFloatValue blendOpAlpha{0.0f};
    SerializedShaderFloatValue colMask{15.0f};
};

struct SerializedStencilOp
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedStencilOp)
    static constexpr size_t GetMinimumSerializedSize() { return 4 * 8; }

    SerializedShaderFloatValue pass;
    SerializedShaderFloatValue fail;
    SerializedShaderFloatValue zFail;
    SerializedShaderFloatValue comp;
};

// Tag name id -> tag value id of the shader tag registry, ordered by name id.
// Stored as a map of the registered spellings.
struct SerializedTagMap
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedTagMap)

    std::map<int, int> tags;
};

struct SerializedShaderState
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderState)
    // Name, eight targets, a byte, seven values, three stencil sets, six
    // values, the fog colour, fog mode, program id, tags, LOD and a byte.
    static constexpr size_t GetMinimumSerializedSize()
    {
        return 4 + 8 * SerializedShaderRTBlendState::GetMinimumSerializedSize() + 1 + 7 * 8 +
               3 * SerializedStencilOp::GetMinimumSerializedSize() + 6 * 8 +
               SerializedShaderVectorValue::GetMinimumSerializedSize() + 4 * 4 + 1;
    }

    core::string m_Name;
    SerializedShaderRTBlendState rtBlend[8];
    bool rtSeparateBlend = false;
    SerializedShaderFloatValue zClip, zTest, zWrite, culling, offsetFactor, offsetUnits, alphaToMask;
    SerializedStencilOp stencilOp, stencilOpFront, stencilOpBack;
    SerializedShaderFloatValue stencilReadMask, stencilWriteMask, stencilRef;
    SerializedShaderFloatValue fogStart, fogEnd, fogDensity;
    SerializedShaderVectorValue fogColor;
    int fogMode = -1;
    int gpuProgramID = -1;
    SerializedTagMap m_Tags;
    int m_LOD = 0;
    bool lighting = false;
};

// Parameter records: the name is not stored, only its index into the pass's
// name table.
struct VectorParameter
{
    DECLARE_SERIALIZE_NO_PPTR(VectorParameter)
    static constexpr size_t GetMinimumSerializedSize() { return 14; }

    core::string m_Name;
    int m_NameIndex = -1;
    int m_Index = 0;
    int m_ArraySize = 0;
    int m_Type = 0;
    SInt8 m_Dim = 0;
};

struct MatrixParameter
{
    DECLARE_SERIALIZE_NO_PPTR(MatrixParameter)
    static constexpr size_t GetMinimumSerializedSize() { return 14; }

    core::string m_Name;
    int m_NameIndex = -1;
    int m_Index = 0;
    int m_ArraySize = 0;
    int m_Type = 0;
    SInt8 m_RowCount = 0;
};

struct TextureParameter
{
    DECLARE_SERIALIZE_NO_PPTR(TextureParameter)
    static constexpr size_t GetMinimumSerializedSize() { return 14; }

    core::string m_Name;
    int m_NameIndex = -1;
    int m_Index = 0;
    int m_SamplerIndex = 0;
    bool m_MultiSampled = false;
    int m_Dim = 0;
};

struct BufferBinding
{
    DECLARE_SERIALIZE_NO_PPTR(BufferBinding)
    static constexpr size_t GetMinimumSerializedSize() { return 8; }

    core::string m_Name;
    int m_NameIndex = -1;
    int m_Index = 0;
    int m_ArraySize = 0; // kept in memory only
};

struct StructParameter
{
    DECLARE_SERIALIZE_NO_PPTR(StructParameter)
    static constexpr size_t GetMinimumSerializedSize() { return 24; }

    core::string m_Name;
    int m_NameIndex = -1;
    int m_Index = 0;
    int m_ArraySize = 0;
    int m_StructSize = 0;
    dynamic_array<VectorParameter> m_VectorMembers;
    dynamic_array<MatrixParameter> m_MatrixMembers;
};

struct ConstantBuffer
{
    DECLARE_SERIALIZE_NO_PPTR(ConstantBuffer)
    static constexpr size_t GetMinimumSerializedSize() { return 20; }

    core::string m_Name;
    int m_NameIndex = -1;
    dynamic_array<MatrixParameter> m_MatrixParams;
    dynamic_array<VectorParameter> m_VectorParams;
    dynamic_array<StructParameter> m_StructParams;
    int m_Size = 0;
};

struct UAVParameter
{
    DECLARE_SERIALIZE_NO_PPTR(UAVParameter)
    static constexpr size_t GetMinimumSerializedSize() { return 12; }

    core::string m_Name;
    int m_NameIndex = -1;
    int m_Index = 0;
    int m_OriginalIndex = 0;
};

struct SamplerParameter
{
    DECLARE_SERIALIZE_NO_PPTR(SamplerParameter)
    static constexpr size_t GetMinimumSerializedSize() { return 8; }

    UInt32 sampler = 0;
    int bindPoint = 0;
};

struct ShaderBindChannel
{
    DECLARE_SERIALIZE_NO_PPTR(ShaderBindChannel)
    static constexpr size_t GetMinimumSerializedSize() { return 2; }

    int source = -1;
    int target = -1;
};

// Which mesh vertex channel feeds which vertex input of a variant.
class ParserBindChannels
{
public:
    DECLARE_SERIALIZE_NO_PPTR(ParserBindChannels)

    // Stores (source, target), at most one pair per target; target -1 stores
    // nothing. Every bound source sets its bit in m_SourceMap. With validate
    // set an invalid pair is refused and its message appended to errors.
    void Bind(int source, int target, bool validate, ShaderErrors* errors);

    dynamic_array<ShaderBindChannel> m_Channels;
    UInt32 m_SourceMap = 0;
};

bool IsValidChannelBinding(int source, int target, ShaderErrors* errors);

struct SerializedSubProgram
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedSubProgram)
    static constexpr size_t GetMinimumSerializedSize() { return 56; }

    enum { kNoBlob = 0xFFFFFFFFu };

    UInt32 m_BlobIndex = kNoBlob;
    ParserBindChannels m_Channels;
    dynamic_array<UInt16> m_KeywordIndices;
    int m_ShaderHardwareTier = 3;
    int m_GpuProgramType = 0;
    dynamic_array<VectorParameter> m_VectorParams;
    dynamic_array<MatrixParameter> m_MatrixParams;
    dynamic_array<TextureParameter> m_TextureParams;
    dynamic_array<BufferBinding> m_BufferParams;
    dynamic_array<ConstantBuffer> m_ConstantBuffers;
    dynamic_array<BufferBinding> m_ConstantBufferBindings;
    dynamic_array<UAVParameter> m_UAVParams;
    dynamic_array<SamplerParameter> m_Samplers;
    int m_ShaderRequirements = 0;

    // In memory only: the keywords the variant was compiled for, and the
    // compiled code of a record parsed from binary shader data.
    ShaderKeywordSet m_KeywordSet;
    dynamic_array<UInt8> m_ProgramData;
};

struct SerializedProgram
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedProgram)
    static constexpr size_t GetMinimumSerializedSize() { return 4; }

    dynamic_array<SerializedSubProgram> m_SubPrograms;
};

enum ShaderPassType
{
    kShaderPassNormal = 0,
    kShaderPassUse = 1,
    kShaderPassGrab = 2
};

enum ShaderProgramStage
{
    kProgramStageNone = 0,
    kProgramStageVertex = 1,
    kProgramStageFragment = 2,
    kProgramStageGeometry = 3,
    kProgramStageHull = 4,
    kProgramStageDomain = 5,
    kProgramStageCount = 6
};

// Names compare bytewise, as the name table is stored.
struct SerializedNameLess
{
    bool operator()(const core::string& a, const core::string& b) const;
};

struct SerializedPass
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedPass)
    // Name table, type, state, mask, five programs, a byte, three strings
    // and the tags: a stored pass count the data cannot hold is refused
    // before the passes are made.
    static constexpr size_t GetMinimumSerializedSize()
    {
        return 4 + 4 + SerializedShaderState::GetMinimumSerializedSize() + 4 + 5 * 4 + 1 + 3 * 4 + 4;
    }

    // Before a write: fills m_NameIndices, every record's m_NameIndex and
    // every sub-program's m_KeywordIndices from the names and keyword sets.
    void BuildNameIndices();
    // After a read: names from their indices, keyword sets from the keyword
    // indices (through the reading process's keyword registry).
    void RestoreNamesFromIndices();
    // The name's index; a new name gets the current number of entries.
    int GetNameIndex(const core::string& name);

    std::map<core::string, int, SerializedNameLess> m_NameIndices;
    int m_Type = kShaderPassNormal;
    SerializedShaderState m_State;
    UInt32 m_ProgramMask = 0;
    SerializedProgram m_Programs[kProgramStageCount]; // slot 0 unused
    bool m_HasInstancingVariant = false;
    core::string m_UseName;
    core::string m_Name;
    core::string m_TextureName;
    SerializedTagMap m_Tags;
};

struct SerializedSubShader
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedSubShader)
    static constexpr size_t GetMinimumSerializedSize() { return 4 + 4 + 4; }

    dynamic_array<SerializedPass> m_Passes;
    SerializedTagMap m_Tags;
    int m_LOD = 0;
};

enum ShaderPropertyType
{
    kShaderPropertyTypeColor = 0,
    kShaderPropertyTypeVector = 1,
    kShaderPropertyTypeFloat = 2,
    kShaderPropertyTypeRange = 3,
    kShaderPropertyTypeTexture = 4
};

enum { kShaderPropertyFlagColor = 0x20 };

struct SerializedTextureProperty
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedTextureProperty)
    static constexpr size_t GetMinimumSerializedSize() { return 4 + 4; }

    core::string m_DefaultName;
    int m_TexDim = 1; // "any"
};

struct SerializedProperty
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedProperty)
    static constexpr size_t GetMinimumSerializedSize() { return 3 * 4 + 4 + 4 + 4 * 4 + 8; }

    core::string m_Name;
    core::string m_Description;
    dynamic_array<core::string> m_Attributes;
    int m_Type = 0;
    UInt32 m_Flags = 0;
    float m_DefValue[4] = {0, 0, 0, 0};
    SerializedTextureProperty m_DefTexture;
};

struct SerializedProperties
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedProperties)

    dynamic_array<SerializedProperty> m_Props;
};

struct SerializedShaderDependency
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShaderDependency)
    static constexpr size_t GetMinimumSerializedSize() { return 4 + 4; }

    core::string from;
    core::string to;
};

struct SerializedShader
{
    DECLARE_SERIALIZE_NO_PPTR(SerializedShader)

    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    dynamic_array<SerializedShaderDependency> m_Dependencies;
    bool m_DisableNoSubshadersMessage = false;
};
