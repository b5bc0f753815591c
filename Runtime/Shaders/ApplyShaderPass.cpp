/*
 * Turns a shader pass into device calls. ApplyShaderPass counts the request, sends grab passes to
 * their own routine and passes normal ones to ApplyNormalPass, which picks sub-programs by
 * keyword, sends them with their parameter values and then sets blend, depth, raster and stencil.
 * The states come from a table entry found by key or are built on the spot, and an optional
 * override replaces some of them last. A start-up hook also installs StateFloat as the shared
 * reader of state values.
 */
#include "Runtime/Shaders/ApplyShaderPass.h"

#include <cstring>

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/FloatToInt.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderVariantUsage.h"

namespace
{
// Reads the result without a null test, so it relies on LookupFloatValue giving a value even for a
// property that neither sheet sets.
float StateFloat(int propertyID, const ShaderPropertySheet* material, const ShaderPropertySheet* context)
{
    return *static_cast<const float*>(LookupFloatValue(material, context, propertyID).value);
}

void ApplyNormalPass(ShaderPass& pass, int stateKey, const ShaderPropertySheet& material, ShaderPassContext& context,
                     Shader* shader, SubProgram* subPrograms[kPassSubProgramCount],
                     const RenderStateOverride* stateOverride, uint32_t& channelMask)
{
    GfxDevice& device = GetGfxDevice();
    pass.m_State.SelectSubPrograms(shader, &pass, subPrograms, context.keywords);

    if (device.IsThreadable())
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        GpuProgramParameters* parameters[kShaderTypeCount] = {};
        const uint8_t* buffers[kShaderTypeCount] = {};
        size_t offsets[kShaderTypeCount] = {};
        dynamic_array<uint8_t> values(kMemTempAlloc);
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            SubProgram* sub = subPrograms[stage];
            if (sub == nullptr)
                continue;
            programs[stage] = sub->GetGpuProgram();
            parameters[stage] = &sub->GetParameterSet();
            // The stages' values lie back to back in one array, so the start is noted before
            // PrepareValues appends. If the first stage adds 64 bytes, the second starts at offset
            // 64.
            offsets[stage] = values.size();
            sub->GetParameterSet().PrepareValues(&material, &context.properties, values, 0, nullptr, nullptr);
        }
        // Pointers are taken in a second loop because the array may move its storage while it
        // grows; one taken in the first loop could be left dangling.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (subPrograms[stage] != nullptr)
                buffers[stage] = values.data() + offsets[stage];
        }
        static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, parameters, buffers);
    }
    else
    {
        // The threaded client reads its stage records as the sub-programs.
        device.SetShadersMainThread(reinterpret_cast<const GpuProgramStageRecord* const*>(subPrograms), &material,
                                    &context.properties);
    }
    device.ClearBuiltinMatrixDirty();

    SubProgram* vertex = subPrograms[kProgramStageVertex];
    // The mask comes from the vertex stage alone. Without one, the caller sees kNoProgramsApplied
    // and also leaves out the variant usage note.
    channelMask = vertex != nullptr ? vertex->GetChannelMask() : kNoProgramsApplied;

    PassState& state = pass.m_State;
    // Declared at this level because entry may point into it until the states below have been
    // read.
    DeviceStateEntry built;
    const DeviceStateEntry* entry = nullptr;
    // Such a pass does not use the key at all: its states are built from the current material and
    // context values on each call.
    if (state.ReadsUndeclaredProperties())
    {
        state.BuildDeviceStates(&material, &context.properties, built);
        entry = &built;
    }
    else
    {
        // A key without an entry (a material keyed against an earlier build
        // of the shader) gets states of its own values, not another key's.
        entry = state.FindStateEntry(stateKey);
        if (entry == nullptr)
        {
            state.BuildDeviceStates(&material, &context.properties, built);
            entry = &built;
        }
    }

    const DeviceBlendState* blend = entry->blend;
    const DeviceDepthState* depth = entry->depth;
    const DeviceRasterState* raster = entry->raster;
    const DeviceStencilState* stencil = entry->stencil;
    const StateValue& ref = state.m_StencilRef;
    // The reference is not part of the state entry, so it is worked out here even when the entry
    // came from the table. A property of -1 means a literal: value 2 gives 2 with no lookup.
    int stencilRef = TruncateToInt32Saturated(ref.property == -1 ? ref.value : StateFloat(ref.property, &material, &context.properties));

    // The flags decide, not the pointers, so a flagged null pointer does replace the state. Flags
    // of 5 (blend 1 plus depth 4) replace those two and leave raster, stencil and the reference as
    // the pass has them.
    if (stateOverride != nullptr)
    {
        if (stateOverride->flags & kOverrideBlend)
            blend = stateOverride->blend;
        if (stateOverride->flags & kOverrideDepth)
            depth = stateOverride->depth;
        if (stateOverride->flags & kOverrideRaster)
            raster = stateOverride->raster;
        if (stateOverride->flags & kOverrideStencil)
        {
            stencil = stateOverride->stencil;
            stencilRef = stateOverride->stencilRef;
        }
    }

    device.SetBlendState(blend);
    device.SetDepthState(depth);
    device.SetRasterState(raster);
    // Without the flag only the reference reaches the device, so the stencil state chosen above,
    // overridden or not, goes unused.
    if (context.flag)
        device.SetStencilState(stencil, stencilRef);
    else
        device.SetStencilRefDefault(stencilRef);
}

void StartPassState(void*) { SetStateFloatLookup(&StateFloat); }
void StopPassState(void*) { SetStateFloatLookup(nullptr); }
// Its constructor does the registering during static initialisation; the stop function puts the
// lookup back to null.
RegisterRuntimeInitializeAndCleanup s_PassStateRegistration(StartPassState, StopPassState, 1);
} // namespace

uint32_t ApplyShaderPass(ShaderPass& pass, int stateKey, const ShaderPropertySheet& materialProperties,
                         ShaderPassContext& context, Shader* shader, int, GrabPassTextures* grabMap,
                         SubProgram* subProgramsOut[kPassSubProgramCount], const RenderStateOverride* stateOverride)
{
    GfxDevice& device = GetGfxDevice();
    // Counted before the kind is tested, so grab passes and passes of other kinds count too.
    device.RecordSetPassCall();
    if (pass.m_Kind != kShaderPassNormal)
    {
        if (pass.m_Kind == kShaderPassGrab)
            ApplyGrabPass(pass, context, grabMap);
        // Clears the caller's array so that it cannot go on using sub-programs left from an
        // earlier pass.
        if (subProgramsOut != nullptr)
            std::memset(subProgramsOut, 0, sizeof(SubProgram*) * kPassSubProgramCount);
        return kNoProgramsApplied;
    }
    // Stands in when the caller wants no sub-programs back, so ApplyNormalPass can write to its
    // array without a test.
    SubProgram* local[kPassSubProgramCount] = {};
    SubProgram** subPrograms = subProgramsOut != nullptr ? subProgramsOut : local;
    uint32_t channelMask = kNoProgramsApplied;
    ApplyNormalPass(pass, stateKey, materialProperties, context, shader, subPrograms, stateOverride, channelMask);
    if (IsShaderVariantUsageLogged() && shader != nullptr && channelMask != kNoProgramsApplied)
        NoteShaderVariantApplied(*shader, pass.GetLightMode(), context.keywords);
    return channelMask;
}

