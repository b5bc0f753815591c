/*
 * Turns a parsed shader into the runtime objects used for drawing, working downwards from shader
 * to subshader, pass, stage program and variant. CreateShaderRuntimeForm drives this and then
 * resolves fallback and dependencies. Variants go through CreateRuntimeSubProgram, which filters
 * by hardware tier and requirements, swaps in the record decoded from the binary blob when there
 * is one, and hands over to BuildFromRecord. One sorted list of property ids per pass is threaded
 * through state conversion and variant building, so it gathers the material properties the pass
 * reads. A null result means "not usable here": a variant or normal pass is then left out, while
 * an unresolved borrowed pass drops its whole subshader.
 */
#include "Runtime/Shaders/ShaderRuntimeBuild.h"
#include "Runtime/Shaders/GpuProgram.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "Runtime/Callbacks/LogMessageOnce.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBinaryData.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int Renderer()
{
    // With no device the result is 4, the same value CreateRuntimeSubProgram tests to keep quiet
    // about absent binary data.
    GfxDevice* device = GetRealGfxDeviceUnchecked();
    return device ? device->GetRenderer() : 4;
}

const char* MessageName(const Shader* shader)
{
    if (!shader)
        return "<unknown shader>";
    return shader->GetName();
}

int InstanceID(const Shader* shader) { return shader ? shader->GetInstanceID() : 0; }

// Keeps the list ascending and free of duplicates, which the binary search relies on. With {3, 7},
// id 5 lands before 7, giving {3, 5, 7}, while id 7 changes nothing. An id appended in any other
// way would break later lookups.
void InsertSorted(dynamic_array<int>& list, int id)
{
    auto at = std::lower_bound(list.begin(), list.end(), id);
    if (at == list.end() || *at != id)
        list.insert(at, id);
}

// Accepts -1 and 0 to 0x3FFFFFFF. Ids with bit 30 set, and negative ones other than -1, stay out
// of the pass's property list.
bool IsProjectProperty(int id) { return id == -1 || (id >= 0 && static_cast<UInt32>(id) < 0x40000000u); }

// A name of -1 marks a literal, so its value is kept. Any other name means the value comes from
// that property, and the stored number is replaced by 0: {name -1, val 2} gives value 2, {name 12,
// val 2} gives property 12 and value 0.
StateValue Convert(const SerializedShaderFloatValue& v)
{
    StateValue out;
    out.property = v.name;
    out.value = v.name == -1 ? v.val : 0.0f;
    return out;
}

void ConvertStencilOp(const SerializedStencilOp& src, StencilOpSource& dst)
{
    dst.pass = Convert(src.pass);
    dst.fail = Convert(src.fail);
    dst.zFail = Convert(src.zFail);
    dst.comp = Convert(src.comp);
}

void ConvertBlend(const SerializedShaderRTBlendState& src, RTBlendSource& dst)
{
    dst.srcBlend = Convert(src.srcBlend);
    dst.destBlend = Convert(src.destBlend);
    dst.srcBlendAlpha = Convert(src.srcBlendAlpha);
    dst.destBlendAlpha = Convert(src.destBlendAlpha);
    dst.blendOp = Convert(src.blendOp);
    dst.blendOpAlpha = Convert(src.blendOpAlpha);
    dst.colMask = Convert(src.colMask);
}

// A pass without a light-mode tag does not count as a shadow caster. Tags compare as interned ids,
// so InitShaderTags must have run before.
bool IsShadowCasterState(const SerializedShaderState& state)
{
    auto found = state.m_Tags.tags.find(kShaderTagLightMode);
    return found != state.m_Tags.tags.end() && found->second == kShaderTagShadowCaster;
}

// Fills the runtime state from the serialized one and starts the pass's property list with the
// stencil reference, if a property drives it. BuildRuntimePass calls it before any stage program
// adds its own names.
void ConvertPassState(const SerializedShaderState& src, PassState& dst, dynamic_array<int>& usedProperties)
{
    dst.m_ZClip = Convert(src.zClip);
    dst.m_ZTest = Convert(src.zTest);
    dst.m_ZWrite = Convert(src.zWrite);
    dst.m_Culling = Convert(src.culling);
    dst.m_OffsetFactor = Convert(src.offsetFactor);
    dst.m_OffsetUnits = Convert(src.offsetUnits);
    dst.m_AlphaToMask = Convert(src.alphaToMask);
    dst.m_Stencil.readMask = Convert(src.stencilReadMask);
    dst.m_Stencil.writeMask = Convert(src.stencilWriteMask);
    dst.m_StencilRef = Convert(src.stencilRef);
    ConvertBlend(src.rtBlend[0], dst.m_Blend[0]);
    // Without separate blending only target 0 is converted, and entries 1 to 7 keep what PassState
    // was constructed with. Code reading them has to look at m_SeparateBlend first.
    if (src.rtSeparateBlend)
        for (int i = 1; i < 8; ++i)
            ConvertBlend(src.rtBlend[i], dst.m_Blend[i]);
    dst.m_SeparateBlend = src.rtSeparateBlend;
    // A literal depth offset of exactly 1, 1 is cancelled for shadow casters. Both values must be
    // literals: if either comes from a property, or the pair is for example 1, 2, the offset stays
    // as written.
    if (dst.m_OffsetUnits.property == -1 && dst.m_OffsetFactor.property == -1 && dst.m_OffsetUnits.value == 1.0f &&
        dst.m_OffsetFactor.value == 1.0f && IsShadowCasterState(src))
        dst.m_OffsetUnits.value = dst.m_OffsetFactor.value = 0.0f;
    // Here -1 means a literal reference value, not a property, so unlike IsProjectProperty this
    // range test leaves it out.
    if (dst.m_StencilRef.property >= 0 && static_cast<UInt32>(dst.m_StencilRef.property) < 0x40000000u)
        InsertSorted(usedProperties, dst.m_StencilRef.property);
    ConvertStencilOp(src.stencilOp, dst.m_Stencil.op);
    ConvertStencilOp(src.stencilOpFront, dst.m_Stencil.front);
    ConvertStencilOp(src.stencilOpBack, dst.m_Stencil.back);
    // The first entry holds the states of the global values, so a pass whose
    // state reads no material property never makes device states at apply.
    if (const ShaderPassContext* global = GetGlobalPassContextPtr())
        dst.GetOrCreateStateEntry(0, &global->properties, &global->properties);
}

// A record tier above 2 fits every device; tiers up to 2 must equal the active one. Each required
// feature bit must also be present: required 0x5 against features 0x1 leaves 0x1, which differs
// from 0x5, so the variant is refused. Without caps the test runs with tier 2 and feature bit 0
// only.
bool RequirementsMet(const SerializedSubProgram& record)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    UInt32 features = caps ? caps->featureFlags : 1;
    int tier = caps ? caps->activeTier : 2;
    if (!(record.m_ShaderHardwareTier > 2 || record.m_ShaderHardwareTier == tier))
        return false;
    UInt32 required = static_cast<UInt32>(record.m_ShaderRequirements);
    return (required & features) == required;
}

// Adds the ids of numeric parameters to the pass's list. A null list means the caller does not
// collect properties, and nothing is looked up.
void AddNames(const dynamic_array<VectorParameter>& vectors, const dynamic_array<MatrixParameter>& matrices, dynamic_array<int>* used)
{
    if (!used)
        return;
    for (const VectorParameter& p : vectors)
        if (int id = PropertyNameToID(p.m_Name.c_str()); IsProjectProperty(id))
            InsertSorted(*used, id);
    for (const MatrixParameter& p : matrices)
        if (int id = PropertyNameToID(p.m_Name.c_str()); IsProjectProperty(id))
            InsertSorted(*used, id);
}

// The format strings take the expected size, the found size and the shader name in that order,
// matching the call in ConstantBufferKind. Sizes are compared after rounding to 16 bytes, so each
// entry has to be a multiple of 16.
const struct
{
    const char* name;
    int size;
    const char* message;
} kStereoBuffers[] = {
    {"VelmoStereoGlobals", 1088, "Expected size of VelmoStereoGlobals constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
    {"VelmoStereoEyeIndex", 16, "Expected size of VelmoStereoEyeIndex constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
    {"VelmoStereoEyeIndices", 32, "Expected size of VelmoStereoEyeIndices constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
    {"VelmoDrawCallInfo", 16, "Expected size of VelmoDrawCallInfo constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
};

// Returns 1 for instancing buffers, 2 for stereo buffers and 0 for ordinary ones. The size passed
// in is the rounded one: a VelmoStereoEyeIndex buffer declared with 4 bytes arrives as 16 and
// matches.
int ConstantBufferKind(const ConstantBuffer& cb, int size, Shader* shader)
{
    // Only the first 15 characters are compared, so any name starting with this prefix counts,
    // whatever the renderer. The count has to change together with the literal.
    if (std::strncmp(cb.m_Name.c_str(), "VelmoInstancing", 15) == 0)
        return 1;
    int renderer = Renderer();
    // Stereo buffers are recognised on these three renderer values only; elsewhere they are
    // ordinary buffers and their size is not checked.
    if (renderer != 2 && renderer != 13 && renderer != 16)
        return 0;
    for (const auto& stereo : kStereoBuffers)
    {
        if (cb.m_Name != stereo.name)
            continue;
        if (size == stereo.size)
            return 2;
        LogMessage(FormatString(stereo.message, stereo.size, size, MessageName(shader)).c_str(), 0, "", __LINE__,
                   kLogModeWarning, InstanceID(shader), 0, nullptr);
        // A stereo buffer of the wrong size is demoted to an ordinary one after the warning, so
        // the variant is still built.
        return 0;
    }
    return 0;
}

// The most elements a stored value array can have: a 64 KiB constant
// buffer of four-component vectors. A larger (damaged) one is not added.
const int kMaxParamArraySize = 4096;

// Zero is accepted, negative sizes are not.
bool IsPlausibleArraySize(int arraySize) { return arraySize >= 0 && arraySize <= kMaxParamArraySize; }

// Buffer and struct positions of -1 mean that the parameter lies outside any constant buffer or
// any struct. Matrices are declared with four columns; only their row count varies.
void AddNumeric(ProgramParameterSet& set, const dynamic_array<VectorParameter>& vectors,
                const dynamic_array<MatrixParameter>& matrices, int buffer, int structIndex)
{
    for (const VectorParameter& v : vectors)
        if (IsPlausibleArraySize(v.m_ArraySize))
            set.AddVectorParam(v.m_Name.c_str(), v.m_Index, v.m_ArraySize, v.m_Type, v.m_Dim, buffer, structIndex, nullptr);
    for (const MatrixParameter& m : matrices)
        if (IsPlausibleArraySize(m.m_ArraySize))
            set.AddMatrixParam(m.m_Name.c_str(), m.m_Index, m.m_ArraySize, m.m_Type, m.m_RowCount, 4, buffer, structIndex, nullptr);
}

// The declarations as the device reads them; constant-buffer sizes are the
// rounded ones and kinds those already decided.
void FillParameterSet(const SerializedSubProgram& params, const dynamic_array<int>& kinds, ProgramParameterSet& set)
{
    AddNumeric(set, params.m_VectorParams, params.m_MatrixParams, -1, -1);
    for (size_t i = 0; i < params.m_ConstantBuffers.size(); ++i)
    {
        const ConstantBuffer& cb = params.m_ConstantBuffers[i];
        ConstantBufferParam buffer;
        buffer.name = ProgramParameterNameID(cb.m_Name.c_str());
        buffer.size = cb.m_Size;
        // The kinds list runs parallel to the constant buffers, one entry for each index. A buffer
        // beyond its end is treated as ordinary.
        buffer.kind = i < kinds.size() ? kinds[i] : kConstantBufferOrdinary;
        for (const BufferBinding& binding : params.m_ConstantBufferBindings)
        {
            if (binding.m_Name == cb.m_Name)
            {
                buffer.bindIndex = binding.m_Index; // the first binding of the name
                break;
            }
        }
        set.constantBuffers.push_back(buffer);
        // Parameters refer to their buffer by its position in the set, so the buffer must be
        // pushed before its members are added. Structs work the same way below, their index being
        // the size after the push, less one.
        const int index = static_cast<int>(set.constantBuffers.size()) - 1;
        AddNumeric(set, cb.m_VectorParams, cb.m_MatrixParams, index, -1);
        for (const StructParameter& s : cb.m_StructParams)
        {
            StructParam entry;
            entry.name = ProgramParameterNameID(s.m_Name.c_str());
            entry.index = s.m_Index;
            entry.structSize = s.m_StructSize;
            entry.arraySize = s.m_ArraySize;
            set.constantBuffers[index].structs.push_back(entry);
            AddNumeric(set, s.m_VectorMembers, s.m_MatrixMembers, index,
                       static_cast<int>(set.constantBuffers[index].structs.size()) - 1);
        }
    }
    for (const TextureParameter& t : params.m_TextureParams)
        set.AddTextureParam(t.m_Name.c_str(), t.m_Index, t.m_SamplerIndex, t.m_MultiSampled, t.m_Dim, nullptr);
    for (const BufferBinding& b : params.m_BufferParams)
        set.AddBufferParam(b.m_Name.c_str(), b.m_Index, nullptr);
    for (const UAVParameter& u : params.m_UAVParams)
        set.AddUAVParam(u.m_Name.c_str(), u.m_Index, u.m_OriginalIndex, nullptr);
    // The sampler goes into the upper 32 bits and the bind point into the lower: sampler 3 at bind
    // point 5 becomes 0x300000005. The cast to UInt32 stops a negative bind point from spreading
    // its sign into the sampler half.
    for (const SamplerParameter& sampler : params.m_Samplers)
        set.samplers.push_back((static_cast<SamplerBinding>(sampler.sampler) << 32) | static_cast<UInt32>(sampler.bindPoint));
    // Comes last, once every kind of parameter has been added.
    set.Finalize();
}

// Builds one variant from a record that holds its program data directly. The unique_ptr owns the
// variant until the final release, so the early returns free it. A null list of used ids is
// allowed. Names collected before such a return stay in the list.
SubProgram* BuildFromRecord(const SerializedSubProgram& record, dynamic_array<int>* used, Shader* shader)
{
    if (!IsGpuProgramTypeUsable(record.m_GpuProgramType))
        return nullptr;
    core::string name(shader ? shader->GetName() : "");
    std::unique_ptr<SubProgram> sub(new SubProgram(name, record.m_GpuProgramType, record.m_ProgramData, used, record.m_KeywordSet));
    SerializedSubProgram& params = sub->GetParameters();
    // The variant works on its own copy because the buffer sizes are rounded in it below. The
    // constructor has already been given the program bytes, so the copy's bytes are dropped at
    // once rather than held twice.
    params = record;
    params.m_ProgramData.clear_dealloc();

    SInt8* texCoords = sub->GetTexCoordMap();
    // Targets 12 to 27 stand for texture coordinate sets 0 to 15, so source 3 with target 14
    // stores 2 in texCoords[3]. The range checks also keep the index inside the 16 sources and the
    // value within an SInt8.
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
        if (channel.source >= 0 && channel.source < 16 && channel.target >= 12 && channel.target <= 27)
            texCoords[channel.source] = static_cast<SInt8>(channel.target - 12);
    // A mask the variant already has wins. Otherwise the record's source map is used, and if that
    // is empty too, bit 0 alone, so the mask never stays 0.
    if (sub->GetChannelMask() == 0)
        sub->SetChannelMask(record.m_Channels.m_SourceMap ? record.m_Channels.m_SourceMap : 1);

    AddNames(record.m_VectorParams, record.m_MatrixParams, used);
    // The engine's device: with a threaded client the registration travels
    // to the worker that owns the real device.
    GfxDevice* device = GetGfxDeviceUnchecked();
    for (size_t i = 0; i < params.m_ConstantBuffers.size(); ++i)
    {
        ConstantBuffer& cb = params.m_ConstantBuffers[i];
        // Rounds up to the next multiple of 16: 20 + 15 = 35, and clearing the low four bits gives
        // 32. This is stored back first, so that the kind check, the device registration and
        // FillParameterSet all see the same size.
        int size = (cb.m_Size + 15) & ~15;
        cb.m_Size = size;
        sub->GetConstantBufferKinds().push_back(ConstantBufferKind(cb, size, shader));
        int id = PropertyNameToID(cb.m_Name.c_str());
        // Size and name id share one 64-bit key, size in the upper half: size 32 with id 7 gives
        // 0x2000000007. No data is sent, just a null pointer and a length of 0.
        if (device)
            device->UpdateConstantBuffer((static_cast<uint64_t>(static_cast<UInt32>(size)) << 32) | static_cast<UInt32>(id), nullptr, 0);
        AddNames(cb.m_VectorParams, cb.m_MatrixParams, used);
        for (const StructParameter& s : cb.m_StructParams)
            AddNames(s.m_VectorMembers, s.m_MatrixMembers, used);
    }
    for (const TextureParameter& t : record.m_TextureParams)
        if (int id = PropertyNameToID(t.m_Name.c_str()); used && IsProjectProperty(id))
            InsertSorted(*used, id);
    const GraphicsCaps* caps = GetGraphicsCaps();
    // Without caps the limit is 8. Using exactly the limit is allowed; one texture more refuses
    // the variant.
    int maxUnits = caps ? caps->maxTextureUnits : 8;
    if (static_cast<int>(record.m_TextureParams.size()) > maxUnits)
    {
        LogMessageOnce(FormatString("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.",
                                    MessageName(shader), static_cast<int>(record.m_TextureParams.size()), maxUnits).c_str(),
                       kLogModeWarning, InstanceID(shader));
        return nullptr;
    }
    for (const BufferBinding& b : record.m_BufferParams)
        if (int id = PropertyNameToID(b.m_Name.c_str()); used && IsProjectProperty(id))
            InsertSorted(*used, id);
    // Without caps no buffer parameters are accepted at all, so a variant that declares even one
    // is refused.
    int maxRandomWrite = caps ? caps->maxRandomWriteTargets : 0;
    if (static_cast<int>(record.m_BufferParams.size()) > maxRandomWrite && !record.m_BufferParams.empty())
    {
        LogMessageOnce(FormatString("Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.",
                                    MessageName(shader), static_cast<int>(record.m_BufferParams.size()), maxRandomWrite).c_str(),
                       kLogModeWarning, InstanceID(shader));
        return nullptr;
    }
    for (const UAVParameter& u : record.m_UAVParams)
        if (int id = PropertyNameToID(u.m_Name.c_str()); used && IsProjectProperty(id))
            InsertSorted(*used, id);
    // Has to follow the constant-buffer loop, which rounds the sizes in params and produces the
    // kinds read here.
    FillParameterSet(params, sub->GetConstantBufferKinds(), sub->GetParameterSet());
    return sub.release();
}

// Builds the variants of one stage. Unusable ones are left out, so the result can hold fewer
// variants than the count it is constructed with, or none; it is never null.
ShaderProgram* BuildRuntimeProgram(const SerializedProgram& program, int stage, int gpuProgramID, dynamic_array<int>& used, Shader* shader)
{
    ShaderProgram* runtime = new ShaderProgram(static_cast<int>(program.m_SubPrograms.size()), stage, gpuProgramID);
    bool first = true;
    for (const SerializedSubProgram& record : program.m_SubPrograms)
    {
        SubProgram* sub = CreateRuntimeSubProgram(record, &used, shader);
        if (!sub)
            continue;
        // Just the first usable variant gets its GPU program here. Skipped records do not clear
        // the flag: if records 0 and 1 are refused, record 2 is the one created.
        if (first)
            sub->CreateGpuProgram();
        first = false;
        runtime->AddSubProgram(sub);
    }
    return runtime;
}

ShaderPass* BuildRuntimePass(const SerializedPass& pass, Shader* shader)
{
    const GraphicsCaps* caps = GetGraphicsCaps();
    const bool deferred = caps && caps->supportsDeferredShading;
    auto lightMode = pass.m_State.m_Tags.tags.find(kShaderTagLightMode);
    // Entry 10 of the light-mode table is "DEFERRED". Such a pass is left out when the device
    // lacks deferred shading, and missing caps count as lacking it.
    if (!deferred && lightMode != pass.m_State.m_Tags.tags.end() && lightMode->second == g_ShaderLightModeTags[10])
        return nullptr;
    ShaderPass* runtime = new ShaderPass(kShaderPassNormal);
    ConvertPassState(pass.m_State, runtime->m_State, runtime->m_PropertyIds);
    runtime->m_Tags = pass.m_State.m_Tags.tags;
    // A pass with fixed-function lighting but no light mode is tagged as Vertex. An explicit light
    // mode is never overwritten.
    if (pass.m_State.lighting && runtime->m_Tags.find(kShaderTagLightMode) == runtime->m_Tags.end())
        runtime->m_Tags[kShaderTagLightMode] = kShaderTagVertex;
    runtime->m_HasInstancingVariant = pass.m_HasInstancingVariant;
    runtime->m_Name = pass.m_State.m_Name;
    for (int stage = 0; stage < kProgramStageCount; ++stage)
    {
        // Each stage has one bit in the mask: 0b101 builds stages 0 and 2 and leaves the others
        // without a program.
        if (!(pass.m_ProgramMask & (1u << stage)))
            continue;
        ShaderProgram* program = BuildRuntimeProgram(pass.m_Programs[stage], stage, pass.m_State.gpuProgramID, runtime->m_PropertyIds, shader);
        runtime->m_State.SetProgram(stage, program);
        // Gives up the local reference once the state has received the program, so the pointer
        // must not be used after this.
        program->Release();
    }
    // Runs after the loop, when the programs of all stages are in place.
    runtime->m_State.PruneUnsupportedVariants();
    return runtime;
}

ShaderPass* BuildRuntimeGrabPass(const SerializedPass& pass)
{
    ShaderPass* runtime = new ShaderPass(kShaderPassGrab);
    runtime->m_Name = pass.m_Name;
    runtime->m_Tags = pass.m_Tags.tags;
    // With no texture name, m_GrabTextureName keeps the value the constructor gave it.
    if (!pass.m_TextureName.empty())
        runtime->m_GrabTextureName = PropertyNameToID(pass.m_TextureName.c_str());
    return runtime;
}

// Collects the passes of one subshader in their serialized order. A normal pass that cannot run is
// merely skipped, but a borrowed pass that cannot be found makes the whole subshader null, since
// it would lack a pass it was written to have.
SubShader* BuildRuntimeSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader> >& dependencies, int flags, Shader* shader)
{
    std::unique_ptr<SubShader> sub(new SubShader());
    for (const SerializedPass& pass : serialized.m_Passes)
    {
        if (pass.m_Type == kShaderPassNormal)
        {
            if (ShaderPass* runtime = BuildRuntimePass(pass, shader))
            {
                sub->AddPass(runtime);
                ++sub->m_ValidPassCount;
            }
        }
        else if (pass.m_Type == kShaderPassGrab)
        {
            sub->AddPass(BuildRuntimeGrabPass(pass));
            ++sub->m_ValidPassCount;
        }
        else if (pass.m_Type == kShaderPassUse)
        {
            // The shader part of the name lives in an engine string: names
            // of any length are looked up whole.
            size_t slash = pass.m_UseName.rfind('/');
            // Splits at the last slash, as shader names may contain slashes themselves: "A/B/PASS"
            // means pass "PASS" of shader "A/B". A name without a slash, or with nothing before
            // it, cannot be resolved.
            if (slash == core::string::npos || slash == 0)
                return nullptr;
            core::string shaderName(pass.m_UseName.c_str(), slash);
            core::string passName(pass.m_UseName.c_str() + slash + 1);
            Shader* used = FindDependentShader(shaderName, dependencies, (flags & kShaderRuntimeBaked) != 0);
            ShaderLabShader* runtime = used ? used->GetShaderLabShader() : nullptr;
            dynamic_array<ShaderPass*> found;
            // Only the first runtime subshader of the other shader is searched.
            if (runtime && !runtime->m_SubShaders.empty())
                runtime->m_SubShaders[0]->FindPassesByName(passName, found);
            if (found.empty())
                return nullptr;
            // Every pass bearing the name is added, so one entry can yield several passes. They
            // are the other shader's own ShaderPass objects, not copies, and a change to one shows
            // in both shaders.
            for (ShaderPass* p : found)
                sub->AddPass(p);
            sub->m_ValidPassCount += static_cast<int>(found.size());
        }
    }
    sub->m_Tags = serialized.m_Tags.tags;
    sub->m_LOD = serialized.m_LOD;
    return sub.release();
}

// Fills the sheet with the declared default of each property. Types outside the switch are skipped
// without a message.
void BuildDefaultProperties(const SerializedShader& parsed, ShaderPropertySheet& sheet)
{
    for (const SerializedProperty& prop : parsed.m_PropInfo.m_Props)
    {
        int id = PropertyNameToID(prop.m_Name.c_str());
        // Vectors, floats and ranges are marked as colors only if the property carries the flag;
        // the Color type below is marked regardless.
        int colorFlag = (prop.m_Flags & kShaderPropertyFlagColor) ? kShaderPropFlagColor : kShaderPropFlagNone;
        switch (prop.m_Type)
        {
            case kShaderPropertyTypeColor:
                sheet.SetVector(id, prop.m_DefValue, kShaderPropFlagColor);
                break;
            case kShaderPropertyTypeVector:
                sheet.SetVector(id, prop.m_DefValue, colorFlag);
                break;
            case kShaderPropertyTypeFloat:
            case kShaderPropertyTypeRange:
                sheet.SetFloat(id, colorFlag, prop.m_DefValue[0]);
                break;
            case kShaderPropertyTypeTexture:
            {
                ShaderTextureDefault def;
                def.defaultTextureName = PropertyNameToID(prop.m_DefTexture.m_DefaultName.c_str());
                def.dimension = prop.m_DefTexture.m_TexDim;
                sheet.AddTexture(TexturePropertyName(id), &def);
                break;
            }
            default:
                break;
        }
    }
}
} // namespace

bool IsGpuProgramTypeUsable(int programType) { return !IsGpuProgramTypeUnsupported(programType); }

// Picks the record a variant is built from. Tier and requirements are tested first, so no blob is
// fetched for a variant the device cannot use.
SubProgram* CreateRuntimeSubProgram(const SerializedSubProgram& record, dynamic_array<int>* propertyIds, Shader* shader)
{
    if (!RequirementsMet(record))
        return nullptr;
    if (record.m_BlobIndex != SerializedSubProgram::kNoBlob)
    {
        // Type 0 is let through, because the blob holds a type of its own that is tested next.
        // Both tests come before the costly step of parsing the blob.
        if (record.m_GpuProgramType != 0 && !IsGpuProgramTypeUsable(record.m_GpuProgramType))
            return nullptr;
        const UInt8* blob = nullptr;
        UInt32 size = 0;
        if (shader && shader->GetBinaryProgram(record.m_BlobIndex, blob, size))
        {
            UInt32 type = GetBinarySubProgramType(blob, blob + size);
            if (type != 0 && !IsGpuProgramTypeUsable(static_cast<int>(type)))
                return nullptr;
            std::unique_ptr<SerializedSubProgram> parsed(ParseBinarySubProgram(blob, blob + size, nullptr));
            if (parsed)
            {
                // Tier and requirements stay those of the serialized record.
                parsed->m_ShaderHardwareTier = record.m_ShaderHardwareTier;
                parsed->m_ShaderRequirements = record.m_ShaderRequirements;
                // The decoded record takes the same path again, which is why the tier and
                // requirements are copied into it first. It reaches BuildFromRecord when its own
                // blob index is kNoBlob.
                return CreateRuntimeSubProgram(*parsed, propertyIds, shader);
            }
            LogMessage(FormatString("Failed to load GpuProgram from binary shader data in '%s'.", MessageName(shader)).c_str(),
                       0, "", __LINE__, kLogModeWarning, InstanceID(shader), 0, nullptr);
        }
        else if (Renderer() != 4)
        {
            LogMessage(FormatString("Failed to find expected binary shader data in '%s'.", MessageName(shader)).c_str(),
                       0, "", __LINE__, kLogModeWarning, InstanceID(shader), 0, nullptr);
        }
    }
    // Also reached when the blob is absent or does not parse. The record itself is then tried, and
    // BuildFromRecord refuses it if its program type is unusable.
    return BuildFromRecord(record, propertyIds, shader);
}

ShaderLabShader* CreateShaderRuntimeForm(const SerializedShader& parsed, dynamic_array<PPtr<Shader> >& dependencies, int flags, Shader* shader)
{
    const bool baked = (flags & kShaderRuntimeBaked) != 0;
    // A baked shader comes with its dependency list filled and keeps it; otherwise the list is
    // rebuilt from empty while borrowed passes, fallback and dependencies are resolved.
    if (!baked)
        dependencies.clear();
    std::unique_ptr<ShaderLabShader> runtime(new ShaderLabShader());
    // A shader naming itself as its fallback gets none, which avoids resolving it to itself.
    if (parsed.m_FallbackName != parsed.m_Name)
        runtime->m_FallbackName = parsed.m_FallbackName;
    runtime->m_Name = parsed.m_Name;
    runtime->m_CustomEditorName = parsed.m_CustomEditorName;
    for (const SerializedShaderDependency& d : parsed.m_Dependencies)
        runtime->m_Dependencies.push_back(ShaderNamedDependency{d.from, d.to});
    runtime->m_DefaultProperties = new ShaderPropertySheet(kMemShader);
    BuildDefaultProperties(parsed, *runtime->m_DefaultProperties);
    for (const SerializedSubShader& serialized : parsed.m_SubShaders)
        if (SubShader* sub = BuildRuntimeSubShader(serialized, dependencies, flags, shader))
            runtime->m_SubShaders.push_back(sub);
    runtime->ResolveFallback(shader, dependencies, baked);
    runtime->ResolveDependencies(shader, dependencies, baked);
    // Tested after ResolveFallback, so a shader with no usable subshader of its own is given up
    // only if the fallback has supplied none either. The unique_ptr then frees the partly built
    // form.
    if (runtime->m_SubShaders.empty())
    {
        if (!parsed.m_DisableNoSubshadersMessage)
        {
            ConsolePrint("ERROR: Shader ");
            ConsolePrint("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
        }
        return nullptr;
    }
    return runtime.release();
}
