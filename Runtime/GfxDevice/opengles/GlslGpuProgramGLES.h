#pragma once
// The OpenGL ES backend's GPU program: one linked GLSL program (or one per
// instancing array size) built from the single GLSL text of a shader
// variant. It splits and patches the text, binds vertex attributes by
// name, reflects uniforms, blocks and samplers into a parameter set, keeps
// a CPU copy of its global uniform values with change stamps, and sends to
// GL only what changed since a variant last uploaded.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GlslSourceGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

struct CreateGpuProgramOutput;
class GLInterfaceGLES;

struct GlslProgramVariantGLES
{
    GlslProgramVariantGLES() : arraySize(0), program(0), uploadStamp(0), locations(kMemGfxDevice)
    {
        for (int i = 0; i < kBuiltinSlotCount; ++i)
            builtinLocations[i] = -1;
    }
    int32_t arraySize;
    uint32_t program;
    uint32_t uploadStamp;
    // GL location of each global value parameter, in the set's order.
    dynamic_array<int32_t> locations;
    int32_t builtinLocations[kBuiltinSlotCount];
};

// Active-uniform indices recorded at reflection, for building variants.
struct GlslUniformIndexRecordGLES
{
    GlslUniformIndexRecordGLES() : uniformIndices(kMemGfxDevice), samplerIndices(kMemGfxDevice)
    {
        for (int i = 0; i < kBuiltinSlotCount; ++i)
            builtinIndices[i] = -1;
    }
    dynamic_array<int32_t> uniformIndices;
    int32_t builtinIndices[kBuiltinSlotCount];
    // Sampler uniforms in texture-unit order.
    dynamic_array<int32_t> samplerIndices;
};

// CPU copy of a program's global uniform values.
struct GlslUniformCacheGLES
{
    struct Entry
    {
        int32_t name;
        // In 4-byte units into `data`.
        int32_t offset;
        uint32_t stamp;
    };
    GlslUniformCacheGLES() : entries(kMemGfxDevice), data(kMemGfxDevice) {}
    dynamic_array<Entry> entries;
    dynamic_array<float> data;
};

// Builds the cache (every value NaN, stamps 0) and the first variant's
// locations from the set's global values (their location is their index).
void BuildUniformCache(GlslUniformCacheGLES& cache, const dynamic_array<NumericParam>& values,
                       dynamic_array<int32_t>& locations);
// Sends every parameter whose stamp is not below `since`.
void UploadChangedUniforms(GLInterfaceGLES& api, const GlslUniformCacheGLES& cache, uint32_t since,
                           const dynamic_array<NumericParam>& values, const dynamic_array<int32_t>& locations);
// Floats one element of a global value takes in the cache (0: not cached).
int CachedElementFloats(const NumericParam& param);

// Reflects a linked program into the set; problems are logged and the
// uniform concerned is skipped.
void ReflectGLSLProgram(uint32_t program, ProgramParameterSet& parameters, PropertyNameList* names,
                        GlslUniformIndexRecordGLES* indices, int logObject);

class GlslGpuProgramGLES : public GpuProgram
{
public:
    GlslGpuProgramGLES(const char* source, size_t length, CreateGpuProgramOutput& output);
    ~GlslGpuProgramGLES() override;

    // Makes the variant for an instancing array size current, building it
    // when the texts allow; true when the current variant changed or was found.
    bool EnsureInstancingVariant(int arraySize);
    // Binds the current variant and uploads the cached values that changed
    // since it last uploaded.
    void ApplyProgram(uint32_t stamp, const ProgramParameterSet& parameters, int instancingArraySize);
    // Reads a value block: global values into the cache, buffer members into
    // the device's constant buffers, textures, buffers and the last block to
    // the device. Answers the position after the block (or `end` when the
    // block is short).
    const uint8_t* ApplyParameters(uint32_t stamp, const ProgramParameterSet& parameters, const uint8_t* stream,
                                   const uint8_t* end, bool setBindings);
    void SetName(const char* name);

    bool HasStage(int stage) const { return m_HasStage[stage] != 0; }
    bool HasTessellation() const { return HasStage(kGlslStageHull) || HasStage(kGlslStageDomain); }
    size_t GetVariantCount() const { return m_Variants.size(); }
    const GlslProgramVariantGLES& GetVariant(size_t index) const { return m_Variants[index]; }
    int GetCurrentVariant() const { return m_CurrentVariant; }
    uint32_t GetGLProgram() const { return m_Variants.empty() ? 0 : m_Variants[m_CurrentVariant].program; }
    int GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    int GetPatchVertices() const { return m_PatchVertices; }
    uint32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }
    const GlslUniformCacheGLES& GetUniformCache() const { return m_UniformCache; }
    bool KeepsStageTexts() const { return m_KeepTexts; }
    // Vertex channels the program reads (bit j: channel j).
    uint32_t GetChannelMask() const { return m_ChannelMask; }

private:
    GlslGpuProgramGLES(const GlslGpuProgramGLES&) = delete;
    GlslGpuProgramGLES& operator=(const GlslGpuProgramGLES&) = delete;

    bool ReadGeometryAndTessellation(uint32_t program);
    void BindVariant(const GlslProgramVariantGLES& variant, uint32_t clipDistanceMask);
    void CopyBindingsFromFirstVariant(GlslProgramVariantGLES& variant);
    void DeleteVariants();
    void WriteCachedValue(const NumericParam& param, int entry, uint32_t count, const uint8_t* data, uint32_t stamp);

    dynamic_array<GlslProgramVariantGLES> m_Variants;
    int32_t m_CurrentVariant;
    core::string m_StageSources[kGlslStageCount];
    int64_t m_InstancingMarker[kGlslStageCount];
    bool m_KeepTexts;
    core::string m_Name;
    GlslUniformIndexRecordGLES m_VariantUniformIndices;
    uint8_t m_HasStage[kGlslStageCount];
    int32_t m_GeometryInputTopology;
    int32_t m_PatchVertices;
    GlslUniformCacheGLES m_UniformCache;
    uint32_t m_ClipDistanceMask;
    // Number of global value parameters the cache was built for.
    size_t m_ValueCount;
    uint32_t m_ChannelMask;
};

// Compiles the stage texts (patched) and links them with the attribute
// locations bound; `channelMask` (optional) receives the vertex channels.
bool CompileAndLinkGLSL(uint32_t& program, const core::string texts[kGlslStageCount], uint32_t* channelMask);
// Binds the attribute names found in the vertex text to locations 0, 1, ...
bool BindAttributeLocations(const core::string& vertex, uint32_t program, uint32_t& channelMask);

// The constructor the shader code's program creation calls; registered by
// RegisterGfxDeviceGLES.
GpuProgram* CreateGlslGpuProgramGLES(const uint8_t* data, size_t size, CreateGpuProgramOutput& output);
