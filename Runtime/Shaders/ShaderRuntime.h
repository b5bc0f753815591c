#pragma once
// The runtime form of a shader: subshaders of passes, each pass with its
// render state and one program of compiled variants per stage. Subshader
// selection, render queues and tags, variant selection with its unsupported
// lists and retries, and the evaluation of the render state into device
// state objects live here; the build from the parsed form is in
// ShaderRuntimeBuild.

#include <atomic>
#include <map>
#include <unordered_map>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class GpuProgram;
class Shader;
class ShaderPropertySheet;
class ShaderLabShader;
class ShaderPass;

typedef std::map<int, int> ShaderTagMap;

// A compiled variant of one stage.
class SubProgram
{
public:
    SubProgram(const core::string& name, int programType, const dynamic_array<UInt8>& code,
               dynamic_array<int>* propertyIds, const ShaderKeywordSet& keywords);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Creates the GPU program when missing.
    void CreateGpuProgram();
    void EnsureCreated() { CreateGpuProgram(); }

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    int GetProgramType() const { return m_ProgramType; }
    UInt32 GetChannelMask() const { return m_ChannelMask; }
    void SetChannelMask(UInt32 mask) { m_ChannelMask = mask; }
    SInt8* GetTexCoordMap() { return m_ChannelMapA; }

    // The variant's parameter declarations (names, indices, buffers).
    SerializedSubProgram& GetParameters() { return m_Parameters; }
    const SerializedSubProgram& GetParameters() const { return m_Parameters; }
    // Constant-buffer kinds, one per buffer of the parameters: 0 ordinary,
    // 1 instancing, 2 stereo.
    dynamic_array<int>& GetConstantBufferKinds() { return m_ConstantBufferKinds; }
    // The parameters as the device reads them: made from the declarations,
    // replaced by what the backend reflected when it made the program.
    ProgramParameterSet& GetParameterSet() { return *m_ParameterSet; }
    const ProgramParameterSet& GetParameterSet() const { return *m_ParameterSet; }

private:
    SerializedSubProgram m_Parameters;
    // On the heap, freed by the device: a device worker may still hold
    // shader bindings that read it after the variant is gone.
    ProgramParameterSet* m_ParameterSet;
    dynamic_array<int> m_ConstantBufferKinds;
    UInt32 m_ChannelMask;
    GpuProgram* m_GpuProgram;
    SInt8 m_ChannelMapA[16];
    SInt8 m_ChannelMapB[16];
    ShaderKeywordSet m_Keywords;
    int m_ProgramType;
    dynamic_array<UInt8> m_Code;
    core::string m_Name;
    dynamic_array<int>* m_PropertyIds;
};

enum SubProgramStatus
{
    kSubProgramOk = 0,
    kSubProgramUnsupported = 2
};

// All variants of one stage of a pass; shared and reference counted.
class ShaderProgram
{
public:
    ShaderProgram(int expectedVariants, int stage, int gpuProgramID);

    void AddRef() { m_RefCount.fetch_add(1); }
    void Release();

    void AddSubProgram(SubProgram* variant);
    SubProgram* FindSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* variantKeywords, int& status);
    SubProgram* FindBestSubProgram(const ShaderKeywordSet& requested) const;
    void AddUnsupportedKeywords(const ShaderKeywordSet& keywords);
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& keywordSets);
    void ComputeShadowVariantsFlag();

    bool IsUsable() const { return m_HadVariants && !m_SubPrograms.empty(); }
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    int GetStage() const { return m_Stage; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    size_t GetVariantCount() const { return m_SubPrograms.size(); }
    SubProgram* GetSubProgram(size_t i) const { return m_SubPrograms[i]; }
    const ShaderKeywordSet& GetVariantKeywords(size_t i) const { return m_VariantKeywords[i]; }
    void CopyUnsupportedKeywords(dynamic_array<ShaderKeywordSet>& out) const;
    bool IsUnsupported(const ShaderKeywordSet& keywords) const;

private:
    ~ShaderProgram();

    struct KeywordHash
    {
        size_t operator()(const ShaderKeywordSet& k) const;
    };

    std::atomic<int> m_RefCount;
    dynamic_array<SubProgram*> m_SubPrograms;
    dynamic_array<ShaderKeywordSet> m_VariantKeywords;
    std::unordered_map<ShaderKeywordSet, SubProgram*, KeywordHash> m_VariantCache;
    dynamic_array<ShaderKeywordSet> m_UnsupportedKeywords;
    mutable ReadWriteSpinLock m_UnsupportedLock;
    int m_GpuProgramID;
    int m_Stage;
    bool m_HadVariants;
    bool m_HasShadowVariants;
};

// {value, property id}: a constant when the id is -1.
struct StateValue
{
    float value = 0.0f;
    int property = -1;
};

struct RTBlendSource
{
    StateValue srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
};

struct StencilOpSource
{
    StateValue comp{8.0f, -1}, pass, fail, zFail;
    bool IsDefault() const;
};

struct StencilSource
{
    StateValue readMask{255.0f, -1}, writeMask{255.0f, -1};
    StencilOpSource op, front, back;
};

struct DeviceStateEntry
{
    int key = 0;
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;
};

// Evaluated device descriptions of a pass state (before objects are made).
struct PassDeviceDescriptions
{
    GfxBlendState blend;
    GfxDepthState depth;
    GfxRasterState raster;
    GfxStencilState stencil;
};

// Looks a float up in the material sheet, then the context sheet (0 when
// neither holds it). Installed by the pass application; defaults to 0.
typedef float (*StateFloatLookup)(int propertyID, const ShaderPropertySheet* material, const ShaderPropertySheet* context);
void SetStateFloatLookup(StateFloatLookup lookup);

class PassState
{
public:
    PassState();
    ~PassState();
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

    // Programs.
    void SetProgram(int stage, ShaderProgram* program);
    ShaderProgram* GetProgram(int stage) const { return m_Programs[stage]; }
    bool HasEmptyProgram() const { return m_HasEmptyProgram; }
    void MergeUnsupported(ShaderProgram& program);
    bool HasUnsupportedVariants() const;
    void PruneUnsupportedVariants();
    // Picks every stage's variant for the context keywords; on failure the
    // error shader's first pass. Answers false when the selection failed.
    bool SelectSubPrograms(Shader* shader, ShaderPass* pass, SubProgram* out[kProgramStageCount], const ShaderKeywordSet& keywords);

    // Render state.
    void Evaluate(const ShaderPropertySheet* material, const ShaderPropertySheet* context, PassDeviceDescriptions& out) const;
    bool BuildDeviceStates(const ShaderPropertySheet* material, const ShaderPropertySheet* context, DeviceStateEntry& entry) const;
    bool GetOrCreateStateEntry(int key, const ShaderPropertySheet* material, const ShaderPropertySheet* context);
    const DeviceStateEntry* FindStateEntry(int key) const;
    void CollectStateProperties(const ShaderPropertySheet* defaults, dynamic_array<int>& shaderWide);
    bool IsRenderStateSupported() const;
    const dynamic_array<int>& GetStateProperties() const { return m_StateProperties; }
    bool ReadsUndeclaredProperties() const { return m_ReadsUndeclaredProperties; }

    dynamic_array<DeviceStateEntry> m_StateEntries;
    StateValue m_StencilRef;
    RTBlendSource m_Blend[8];
    StateValue m_AlphaToMask;
    bool m_SeparateBlend = false;
    StateValue m_ZWrite, m_ZTest;
    StateValue m_Culling, m_OffsetUnits, m_OffsetFactor, m_ZClip{1.0f, -1};
    StencilSource m_Stencil;
    int m_LightMode = 0;

private:
    ShaderProgram* m_Programs[kProgramStageCount];
    bool m_HasEmptyProgram;
    dynamic_array<ShaderKeywordSet> m_UnsupportedKeywords;
    mutable ReadWriteSpinLock m_UnsupportedLock;
    dynamic_array<int> m_StateProperties;
    bool m_ReadsUndeclaredProperties;
};

enum ShaderPassFlags
{
    kPassFlagSoftVegetation = 1 << 0,
    kPassFlagOnlyDirectional = 1 << 1
};

class ShaderPass
{
public:
    explicit ShaderPass(int kind);

    void AddRef() { ++m_RefCount; }
    void Release();
    bool IsSupported(const char* shaderName) const;
    void ComputeLightModeAndFlags();
    // The hash a material keeps for this pass: the pass, the material's
    // keywords and the values its variants read from the material.
    uint32_t ComputeMaterialVariantHash(const ShaderKeywordSet& keywords, const ShaderPropertySheet& properties);

    PassState m_State;
    core::string m_Name;
    int m_Kind;
    int m_Flags = 0;
    ShaderTagMap m_Tags;
    int m_GrabTextureName = -1;
    dynamic_array<int> m_PropertyIds;
    bool m_HasInstancingVariant = false;

    int GetLightMode() const { return m_State.m_LightMode; }
    int GetRefCount() const { return m_RefCount; }

private:
    ~ShaderPass();
    int m_RefCount = 1;
};

class SubShader
{
public:
    SubShader();
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    SubShader* Clone() const;
    bool IsSupported(const char* shaderName);
    void ComputeFlags(const Shader* owner);
    int FindShadowCasterPass() const;
    void FindPassesByName(const core::string& name, dynamic_array<ShaderPass*>& out) const;
    void AddPass(ShaderPass* pass);

    dynamic_array<ShaderPass*> m_Passes;
    int m_PassCount = 0;
    ShaderTagMap m_Tags;
    int m_LOD = 0;
    int m_RenderPaths = 0;
    bool m_HasForwardAdd = false;
    bool m_ForwardBaseOnlyDirectional = false;
    bool m_ForwardAddShadows = false;
    bool m_HasVertexForwardOrPrepass = false;
    bool m_CastsShadows = true;
    int m_ShadowCasterPass = -1;
    int m_Queue = -1;
    int m_ValidPassCount = 0;
};

struct ShaderNamedDependency
{
    core::string name;
    core::string shaderName;
};

enum { kRenderPathCount = 6 };

class ShaderLabShader
{
public:
    ShaderLabShader();
    ~ShaderLabShader();
    ShaderLabShader(const ShaderLabShader&) = delete;
    ShaderLabShader& operator=(const ShaderLabShader&) = delete;

    void ResolveFallback(Shader* loading, dynamic_array<PPtr<Shader> >& dependencies, bool baked);
    void ResolveDependencies(Shader* loading, dynamic_array<PPtr<Shader> >& dependencies, bool baked);
    void RemoveUnsupportedSubShaders();
    void DeleteUnsupportedSubShaders();
    void SelectActiveSubShader(const Shader* owner);
    int GetTag(int tagName, bool currentSubShaderOnly) const;
    int GetSubShaderQueue(int subShaderIndex) const;
    void CreateStateObjectsForKey(int key, const ShaderPropertySheet* material, const ShaderPropertySheet* context);

    SubShader& GetActiveSubShader() { return *m_SubShaders[m_ActiveSubShader]; }

    dynamic_array<SubShader*> m_SubShaders;
    dynamic_array<SubShader*> m_RemovedSubShaders;
    int m_PathSubShader[kRenderPathCount];
    int m_ActiveSubShader = 0;
    int m_Queue = 2000;
    int m_LODLimit = -1;
    bool m_IgnoreProjector = false;
    int m_DisableBatching = 0;
    bool m_AnyVertexForwardOrPrepass = false;
    dynamic_array<int> m_StateProperties;
    ShaderPropertySheet* m_DefaultProperties = nullptr;
    core::string m_Name;
    core::string m_CustomEditorName;
    core::string m_FallbackName;
    dynamic_array<ShaderNamedDependency> m_Dependencies;
};

// Named render queues with an offset ("Geometry+1"); false when none fits.
bool ParseRenderQueue(const char* text, int& queue);

// Path bit of a light mode, or 6 for none.
int GetRenderPathOfLightMode(int lightMode);

// The state key of a material: 0 without listed properties, else XXH32 of
// their values.
int ComputeStateKey(const dynamic_array<int>& ids, const ShaderPropertySheet* material, const ShaderPropertySheet* context);

// Text of the global render-pipeline name (empty: nothing sets it).
const core::string& GetGlobalRenderPipelineName();
