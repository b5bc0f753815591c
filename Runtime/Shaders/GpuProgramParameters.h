#pragma once
// What a compiled GPU program reads and where: numeric values (alone, in
// constant buffers or as members of struct arrays), textures, random-write
// textures, buffers, sampler bindings, GL image units, atomic counters and
// the built-in per-draw matrices. The shader loader fills a set from the
// serialized parameters, the GL backend by reflecting the linked program;
// both end with Finalize. The value-block writers turn a set and property
// sheets into the flat stream the devices consume.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"

class ShaderPropertySheet;

// Value types of numeric parameters.
enum ProgramParamType
{
    kProgramParamFloat = 0,
    kProgramParamInt = 1,
    kProgramParamBool = 2,
    kProgramParamHalf = 3,
    kProgramParamUInt = 5
};

enum ProgramParamFlags : uint8_t
{
    kProgramParamMatrix = 1 << 0,
    // A matrix declared as an array of vectors.
    kProgramParamVectorised = 1 << 1
};

// Kinds of constant buffers.
enum ConstantBufferKind
{
    kConstantBufferOrdinary = 0,
    kConstantBufferInstancing = 1,
    kConstantBufferStereo = 2
};

struct NumericParam
{
    int32_t name;
    int32_t index;
    // 0 for a single value.
    int32_t arraySize;
    int32_t type;
    uint8_t rows;
    uint8_t columns;
    uint8_t flags;

    bool IsMatrix() const { return (flags & kProgramParamMatrix) != 0; }
};

struct StructMemberParam
{
    int32_t name;
    // Byte offset inside one struct element.
    int32_t index;
    int32_t type;
    uint8_t rows;
    uint8_t columns;
};

struct StructParam
{
    StructParam() : name(-1), index(0), structSize(0), arraySize(0) {}
    int32_t name;
    // Byte offset of element 0 in the buffer.
    int32_t index;
    int32_t structSize;
    int32_t arraySize;
    dynamic_array<StructMemberParam> members;
};

struct ConstantBufferParam
{
    ConstantBufferParam()
        : name(-1), size(0), bindIndex(-1), kind(kConstantBufferOrdinary), scalarCount(0), vectorCount(0), matrixCount(0)
    {
    }
    int32_t name;
    dynamic_array<NumericParam> values;
    dynamic_array<StructParam> structs;
    int32_t size;
    int32_t bindIndex;
    int32_t kind;
    uint32_t scalarCount, vectorCount, matrixCount;

    // The buffer's key towards the device: (size << 32) | name.
    uint64_t GetKey() const { return (static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32) | static_cast<uint32_t>(name); }
};

struct TextureParam
{
    int32_t name;
    // Texture unit or binding.
    int32_t index;
    // -1 none.
    int32_t samplerIndex;
    bool multisampled;
    int32_t dimension;
};

struct UAVParam
{
    int32_t name;
    int32_t index;
    int32_t originalIndex;
};

struct BufferParam
{
    int32_t name;
    int32_t index;
    // The attached atomic counter, -1 when none.
    int32_t counterBinding;
    int32_t counterOffset;
};

// Sampler state bits in the high 32 bits, the bind point in the low 32.
typedef uint64_t SamplerBinding;

struct ImageBinding
{
    int32_t name;
    // Bit 30 set for buffer images.
    int32_t unit;
};

// Built-in per-draw matrix slots.
enum BuiltinMatrixSlot
{
    kBuiltinSlotObjectToWorld = 0,
    kBuiltinSlotWorldToObject = 1,
    kBuiltinSlotMatrixV = 2,
    kBuiltinSlotMatrixInvV = 3,
    kBuiltinSlotProjection = 4,
    kBuiltinSlotMatrixVP = 5,
    kBuiltinSlotCount = 6
};

struct BuiltinPerDrawMatrixParam
{
    // -1 when the program does not use the matrix.
    int32_t index;
    int16_t rows;
    int16_t columns;
    // Key of the constant buffer that holds it, 0 when loose.
    uint64_t bufferKey;
    bool vectorised;
};

// A sorted list of distinct property name ids: what a program reads.
typedef dynamic_array<int32_t> PropertyNameList;

// Inserts the id unless it names a built-in value (top two bits not both
// clear); keeps the list sorted and distinct.
void InsertPropertyName(PropertyNameList* names, int32_t id);

// Property name ids of parameter names. Until the engine's property-name
// table is installed every name has the id -1.
typedef int32_t (*PropertyNameResolver)(const char* name);
void SetProgramParameterNameResolver(PropertyNameResolver resolver);
int32_t ProgramParameterNameID(const char* name);

// Whether reflection takes struct members (a global setting, on by default).
void SetStructParamsEnabled(bool enabled);
bool AreStructParamsEnabled();

// Where a value-block writer found a value (two-sheet lookups).
enum PropertySourceKind
{
    kPropertySourceFirstSheet = 0,
    kPropertySourceSecondSheet = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNotFound = 4
};

// One patch record: a value of global state inside a block, so that a
// recorded block can be refreshed when it is replayed.
struct ProgramValuePatch
{
    uint64_t position;
    int32_t name;
    int32_t lookupIndex;
    // Textures: 1 when the sampler is multisampled, for the replay's check.
    int32_t extra;
    uint16_t sampler;
    uint16_t foundCount;
    uint16_t reservedCount;
};
static_assert(sizeof(ProgramValuePatch) == 32, "a patch record is 32 bytes");

enum ProgramValuePatchClass
{
    kPatchFloats = 0,
    kPatchVectors = 1,
    kPatchMatrices = 2,
    kPatchTextures = 3,
    kPatchBuffers = 4,
    kPatchClassCount = 5
};

struct ProgramValuePatchList
{
    dynamic_array<ProgramValuePatch> records[kPatchClassCount];
    // Numeric lists: the sum of reserved counts; textures and buffers: the
    // number of records.
    uint32_t totals[kPatchClassCount] = {};
};

// What the value-block writers ask of the property sheets (the two-sheet
// lookups of pass application). The shader code installs the lookups that
// read its sheets; without them nothing is found.
enum PropertyValueClass
{
    kPropertyClassFloat = 0,
    kPropertyClassVector = 1,
    kPropertyClassMatrix = 2,
    kPropertyClassTexture = 3,
    kPropertyClassBuffer = 4
};

struct PropertyLookupResult
{
    // First element (floats, 16-byte vectors, 64-byte matrices).
    const void* data = nullptr;
    int32_t count = 0;
    int32_t lookupIndex = 0;
    int32_t source = kPropertySourceNotFound;
};

// A texture value: the 16-byte binding's texture id and flag word.
struct PropertyTextureResult
{
    int32_t textureID = 0;
    int32_t flags = 0;
    int32_t dimension = 0;
    int32_t lookupIndex = 0;
    int32_t source = kPropertySourceNotFound;
    // 1 when the texture binds as a multisampled texture.
    int32_t multisampled = 0;
};

struct ProgramValueLookups
{
    // Numeric value by name and class in one sheet (null sheet: not found).
    bool (*findNumeric)(const ShaderPropertySheet* sheet, int32_t name, int valueClass, PropertyLookupResult& out) = nullptr;
    // Texture value by name in one sheet.
    bool (*findTexture)(const ShaderPropertySheet* sheet, int32_t name, PropertyTextureResult& out) = nullptr;
    // The texture a sampler of a dimension (1 = any) binds, searched in both
    // sheets and the built-ins, a property's declared default texture
    // included; false when only the dimension's default is left. Without it
    // every sampler binds its dimension's default.
    bool (*findSamplerTexture)(const ShaderPropertySheet* first, const ShaderPropertySheet* second, int32_t name,
                               int32_t dimension, PropertyTextureResult& out) = nullptr;
    // Buffer handle by name in one sheet.
    bool (*findBuffer)(const ShaderPropertySheet* sheet, int32_t name, uint32_t& handle, int32_t& lookupIndex) = nullptr;
    // Device built-in values: numeric by name; texture by name.
    bool (*findBuiltinNumeric)(int32_t name, int valueClass, PropertyLookupResult& out) = nullptr;
    bool (*findBuiltinTexture)(int32_t name, PropertyTextureResult& out) = nullptr;
    // Default texture of a dimension and the default buffer handle.
    int32_t (*defaultTexture)(int32_t dimension) = nullptr;
    uint32_t (*defaultBuffer)() = nullptr;
};
void SetProgramValueLookups(const ProgramValueLookups& lookups);
const ProgramValueLookups& GetProgramValueLookups();

// The texture id a sampler binds for a texture: the texture's own, or the
// default one when it has none or when texture and sampler disagree on
// multisampling (undefined on the GPU), which is logged as an error.
int32_t SamplerTextureID(int32_t textureID, bool textureMultisampled, bool samplerMultisampled, int32_t defaultTextureID);

class ProgramParameterSet
{
public:
    ProgramParameterSet();
    ProgramParameterSet(const ProgramParameterSet& other) = default;
    ProgramParameterSet& operator=(const ProgramParameterSet& other) = default;

    // Adders: the name becomes its property id; `names` (optional) receives
    // it. `buffer` indexes the constant buffers (-1 loose), `structIndex`
    // that buffer's structs (-1 none).
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t components,
                        int32_t buffer, int32_t structIndex, PropertyNameList* names);
    void AddValueParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows, int32_t columns,
                       int32_t buffer, int32_t structIndex, uint8_t flags, PropertyNameList* names);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rows, int32_t columns,
                        int32_t buffer, int32_t structIndex, PropertyNameList* names)
    {
        AddValueParam(name, index, arraySize, type, rows, columns, buffer, structIndex, kProgramParamMatrix, names);
    }
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, bool multisampled, int32_t dimension,
                         PropertyNameList* names);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex, PropertyNameList* names);
    void AddBufferParam(const char* name, int32_t index, PropertyNameList* names, int32_t counterBinding = -1,
                        int32_t counterOffset = -1);

    // Sorts the value arrays, counts their groups and computes the block bound.
    void Finalize();

    // Writes the full value block (see GpuProgramParameterValues.cpp).
    void PrepareValues(const ShaderPropertySheet* first, const ShaderPropertySheet* second, dynamic_array<uint8_t>& out,
                       uint64_t patchBase, ProgramValuePatchList* patches, bool* usedDefaultTexture) const;
    // Writes a block of only what the sheet holds.
    void PrepareValuesFromSheet(const ShaderPropertySheet* sheet, dynamic_array<uint8_t>& out) const;

    uint32_t scalarCount, vectorCount, matrixCount;
    int32_t valueBlockSize;
    dynamic_array<NumericParam> values;
    dynamic_array<TextureParam> textures;
    dynamic_array<UAVParam> uavs;
    dynamic_array<BufferParam> buffers;
    dynamic_array<SamplerBinding> samplers;
    dynamic_array<ConstantBufferParam> constantBuffers;
    dynamic_array<ImageBinding> images;
    dynamic_array<int32_t> atomicCounterBindings;
    BuiltinPerDrawMatrixParam builtins[kBuiltinSlotCount];
};

// The concatenated contents of the source's "#ifdef STAGE" blocks; the
// remainder (optional) receives the text outside them.
core::string ExtractStageSource(const char* stage, const core::string& source, core::string* remainder);
// Whether a reflected uniform is an array; `endsWithZero` tells whether the
// name ends with "[0]".
bool IsArrayParamName(const char* name, int32_t length, int32_t arraySize, bool* endsWithZero);
// Splits "struct[i].member"; false when the name is no struct member, true
// with `error` filled when it is one that cannot be used.
bool ParseStructMemberName(const char* name, core::string& structName, core::string& memberName, int32_t& arrayIndex,
                           core::string& error);

// The device-facing readers of a block's texture and sampler sections; they
// answer the position after the section.
class GfxDevice;
const uint8_t* ApplyTextureSection(const uint8_t* position, GfxDevice& device, int stage);
const uint8_t* ApplySamplerSection(const uint8_t* position, GfxDevice& device, int stage);
