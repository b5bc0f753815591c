// The OpenGL ES device's render state: immutable state objects kept unique
// by content, and set operations that compare with what was last applied,
// so that GL is called only for fields that really change.

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDefines.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
// The key is a copy of the object's raw bytes, padding included, so two descriptions share a state
// object only if they match byte for byte. Code that builds a description should copy an existing
// one or start from zeroed memory, as the With... helpers do, and then set fields.
template <typename State>
std::vector<uint8_t> StateKey(const State& state)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&state);
    return std::vector<uint8_t>(bytes, bytes + sizeof(State));
}

// Bit 3 is red and bit 0 is alpha, the reverse of GL's argument order. A mask of 8 gives red only,
// 15 gives all four channels, and 9 gives red and alpha.
void ColorMaskOf(uint8_t mask, GLboolean out[4])
{
    out[0] = (mask & 8) != 0;
    out[1] = (mask & 4) != 0;
    out[2] = (mask & 2) != 0;
    out[3] = (mask & 1) != 0;
}

// Factors and equations are compared apart because they go to GL in separate calls, and either
// call can be skipped without the other.
bool SameFactors(const DeviceBlendStateGLES::RenderTarget& a, const DeviceBlendStateGLES::RenderTarget& b)
{
    return a.srcRGB == b.srcRGB && a.dstRGB == b.dstRGB && a.srcAlpha == b.srcAlpha && a.dstAlpha == b.dstAlpha;
}

bool SameEquations(const DeviceBlendStateGLES::RenderTarget& a, const DeviceBlendStateGLES::RenderTarget& b)
{
    return a.modeRGB == b.modeRGB && a.modeAlpha == b.modeAlpha;
}

// The surface has no storage of its own (a depth-only pass's colour, or a
// colour-only pass's depth).
bool HasNoStorage(const RenderSurfaceBase* surface) { return surface != nullptr && (surface->flags & kSurfaceCreateFailed); }
} // namespace

// The slot is a reference into the map: looking up a new key inserts a null pointer, and the
// assignment below fills that same entry. Equal descriptions therefore yield the same pointer,
// which lets the Apply and Set methods detect an unchanged state by comparing addresses. An object
// must not be modified after this, or its content would no longer match its key.
DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    BlendStateGLES*& slot = m_BlendStates[StateKey(state)];
    if (slot == nullptr)
    {
        slot = VELMO_NEW(BlendStateGLES, kMemGfxDevice);
        slot->sourceState = state;
        ConvertBlendStateGLES(slot->gl, state);
    }
    return slot;
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    DepthStateGLES*& slot = m_DepthStates[StateKey(state)];
    if (slot == nullptr)
    {
        slot = VELMO_NEW(DepthStateGLES, kMemGfxDevice);
        slot->sourceState = state;
        // A comparison outside 0 to 8 falls back to table entry 0, so 9 or -1 never indexes past
        // the table. The source state keeps the value as it was given.
        const int func = state.depthFunc >= 0 && state.depthFunc < 9 ? state.depthFunc : 0;
        slot->glFunc = static_cast<uint16_t>(kCompareFunctionGLES[func]);
    }
    return slot;
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    StencilStateGLES*& slot = m_StencilStates[StateKey(state)];
    if (slot == nullptr)
    {
        slot = VELMO_NEW(StencilStateGLES, kMemGfxDevice);
        slot->sourceState = state;
        ConvertStencilStateGLES(slot->gl, state);
    }
    return slot;
}

// Nothing is converted here: SetRasterState reads the source description directly and translates
// each field when it changes.
DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    RasterStateGLES*& slot = m_RasterStates[StateKey(state)];
    if (slot == nullptr)
    {
        slot = VELMO_NEW(RasterStateGLES, kMemGfxDevice);
        slot->sourceState = state;
    }
    return slot;
}

// Builds the variant of a state in which each target has the given write mask. A null state stands
// for the one last applied, and the result is null only if there is none either. The variant goes
// back through CreateBlendState, so asking again returns the same object instead of a new one.
const BlendStateGLES* GfxDeviceGLES::ForceColorMask(const BlendStateGLES* state, uint8_t mask)
{
    if (state == nullptr)
        state = m_CurrentBlend;
    if (state == nullptr)
        return nullptr;
    GfxBlendState description = state->sourceState;
    for (GfxRenderTargetBlendState& target : description.renderTargets)
        target.renderTargetWriteMask = mask;
    // When the masks already had this value, the state itself is the answer, and the map lookup
    // with its key allocation is skipped.
    if (std::memcmp(&description, &state->sourceState, sizeof(description)) == 0)
        return state;
    return static_cast<const BlendStateGLES*>(CreateBlendState(description));
}

// Keeps the comparison of the given state and replaces only the write flag. Without a state, a
// fixed description takes its place, so the result is not null.
const DepthStateGLES* GfxDeviceGLES::WithDepthWrite(const DepthStateGLES* state, bool write)
{
    GfxDepthState description = state != nullptr ? state->sourceState : GfxDepthState{0, 8};
    description.depthWrite = write ? 1 : 0;
    return static_cast<const DepthStateGLES*>(CreateDepthState(description));
}

// Without a state to start from, the description is zeroed and then given a full read mask. The
// write mask is set last in both cases.
const StencilStateGLES* GfxDeviceGLES::WithStencilWriteMask(const StencilStateGLES* state, uint8_t mask)
{
    GfxStencilState description = {};
    if (state != nullptr)
        description = state->sourceState;
    else
        description.readMask = 255;
    description.writeMask = mask;
    return static_cast<const StencilStateGLES*>(CreateStencilState(description));
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    const BlendStateGLES* blend = static_cast<const BlendStateGLES*>(state);
    if (blend == nullptr)
        return;
    if (HasNoStorage(GetActiveRenderColorSurface(0)))
        blend = ForceColorMask(blend, 0);
    else if (blend->sourceState.renderTargets[0].renderTargetWriteMask == 0)
        blend = m_DefaultBlend;
    // A setup with no colour targets counts as one, so the state still reaches target 0.
    const int targets = GetActiveRenderTargetCount();
    ApplyBlendState(blend, targets > 0 ? targets : 1);
}

// Brings one target from one state to another, sending only what differs. A null current means
// that what GL holds for this target is unknown, so nothing is skipped as already set. The indexed
// form touches target i alone; the other form sets all targets at once and is called with i of 0.
void GfxDeviceGLES::ApplyBlendTarget(const BlendStateGLES* current, const BlendStateGLES* state, int i, bool indexed)
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    const uint8_t mask = state->sourceState.renderTargets[i].renderTargetWriteMask;
    const bool sameSeparate = current != nullptr && current->sourceState.separateMRTBlend == state->sourceState.separateMRTBlend;
    // Factors and equations are sent only by states that blend. After a state that doesn't, its
    // converted values say nothing about what GL holds, so both must be sent again.
    const bool blendedBefore = current != nullptr && current->gl.blendingNeeded && sameSeparate;
    const DeviceBlendStateGLES::RenderTarget& rt = state->gl.renderTargets[i];
    if (!(sameSeparate && current->sourceState.renderTargets[i].renderTargetWriteMask == mask))
    {
        GLboolean m[4];
        ColorMaskOf(mask, m);
        if (indexed)
            m_Api.glColorMaski(static_cast<GLuint>(i), m[0], m[1], m[2], m[3]);
        else
            m_Api.glColorMask(m[0], m[1], m[2], m[3]);
    }
    if (!(blendedBefore && SameFactors(current->gl.renderTargets[i], rt)))
    {
        if (indexed)
            m_Api.glBlendFuncSeparatei(static_cast<GLuint>(i), rt.srcRGB, rt.dstRGB, rt.srcAlpha, rt.dstAlpha);
        else
            m_Api.glBlendFuncSeparate(rt.srcRGB, rt.dstRGB, rt.srcAlpha, rt.dstAlpha);
    }
    if (blendedBefore && SameEquations(current->gl.renderTargets[i], rt))
        return;
    // GL rejects the min and max equations where they aren't supported, so the call is left out.
    // The mask and the factors have already been sent by then.
    if ((rt.mark & kBlendMarkMinMax) && !caps.hasBlendMinMax)
        return;
    // Advanced equations cover colour and alpha together, and GL accepts them only through the
    // calls that take a single mode, not through the separate ones.
    if (rt.mark & kBlendMarkAdvanced)
    {
        if (!caps.hasBlendAdvanced)
            return;
        if (indexed)
            m_Api.glBlendEquationi(static_cast<GLuint>(i), rt.modeRGB);
        else
            m_Api.glBlendEquation(rt.modeRGB);
        return;
    }
    if (indexed)
        m_Api.glBlendEquationSeparatei(static_cast<GLuint>(i), rt.modeRGB, rt.modeAlpha);
    else
        m_Api.glBlendEquationSeparate(rt.modeRGB, rt.modeAlpha);
}

// Moves GL from the last applied state to this one. m_CurrentBlend and m_BlendTargetsApplied
// belong together: the first is the state, the second says how many targets, counted from 0, have
// received it. Changing one without the other would make later calls skip targets that still hold
// older values.
void GfxDeviceGLES::ApplyBlendState(const BlendStateGLES* state, int targetCount)
{
    if (state == nullptr)
        return;
    targetCount = std::min(targetCount, (int)kMaxSupportedRenderTargets);
    if (state == m_CurrentBlend)
    {
        // Targets bound since a per-target state was applied have not seen
        // it yet (any other state reached every target).
        if (targetCount > m_BlendTargetsApplied)
        {
            // If a per-target state was applied with two targets bound and four are bound now,
            // this sends targets 2 and 3 in full, since their earlier content is not tracked.
            for (int i = m_BlendTargetsApplied; i < targetCount; ++i)
                ApplyBlendTarget(nullptr, state, i, true);
            m_BlendTargetsApplied = targetCount;
        }
        return;
    }
    const bool perTarget = state->gl.blendingNeeded && state->sourceState.separateMRTBlend;
    const BlendStateGLES* current = m_CurrentBlend;
    const int currentTargets = m_BlendTargetsApplied;
    // The new state is recorded before any GL call, so the old pair is kept in locals for the
    // comparisons below.
    m_CurrentBlend = state;
    // Calls without an index reach every draw buffer, so such a state counts as applied to the
    // maximum and needs no catching up when more targets are bound.
    m_BlendTargetsApplied = perTarget ? targetCount : kMaxSupportedRenderTargets;
    if (state->gl.blendingNeeded)
    {
        if (current == nullptr || !current->gl.blendingNeeded)
            m_Api.Enable(kGLEnableBlend);
        // Only targets the previous state reached can be compared with it. Going from a per-target
        // state on two targets to another on four, targets 0 and 1 are compared and 2 and 3 are
        // sent whole.
        if (perTarget)
            for (int i = 0; i < targetCount; ++i)
                ApplyBlendTarget(i < currentTargets ? current : nullptr, state, i, true);
        else
            ApplyBlendTarget(current, state, 0, false);
    }
    else
    {
        if (current == nullptr || current->gl.blendingNeeded)
            m_Api.Disable(kGLEnableBlend);
        // One mask for every target: after a per-target state only target 0
        // is known to hold it.
        const uint8_t mask = state->sourceState.renderTargets[0].renderTargetWriteMask;
        // Suppose the per-target state had mask 15 on target 0 and 0 on target 1, and the new mask
        // is 15. Comparing target 0 alone would skip the call and leave target 1 unwritable.
        const bool currentPerTarget =
            current != nullptr && current->gl.blendingNeeded && current->sourceState.separateMRTBlend;
        if (currentPerTarget ||
            !(current != nullptr && current->sourceState.separateMRTBlend == state->sourceState.separateMRTBlend &&
              current->sourceState.renderTargets[0].renderTargetWriteMask == mask))
        {
            GLboolean m[4];
            ColorMaskOf(mask, m);
            m_Api.glColorMask(m[0], m[1], m[2], m[3]);
        }
    }
    if (state->sourceState.alphaToMask)
        m_Api.Enable(kGLEnableSampleAlphaToCoverage);
    else
        m_Api.Disable(kGLEnableSampleAlphaToCoverage);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DepthStateGLES* depth = static_cast<const DepthStateGLES*>(state);
    if (depth == nullptr)
        return;
    if (HasNoStorage(GetActiveRenderDepthSurface()))
        depth = m_DefaultDepth;
    ApplyDepthState(depth);
}

// States are unique by content, so the same pointer means there is nothing to do. A state that
// always passes but does write keeps the test enabled, because GL writes no depth while the test
// is off.
void GfxDeviceGLES::ApplyDepthState(const DepthStateGLES* state)
{
    if (state == nullptr || state == m_CurrentDepth)
        return;
    const DepthStateGLES* current = m_CurrentDepth;
    m_CurrentDepth = state;
    if (current == nullptr || current->sourceState.depthFunc != state->sourceState.depthFunc)
        m_Api.glDepthFunc(state->glFunc);
    if (current == nullptr || current->sourceState.depthWrite != state->sourceState.depthWrite)
        m_Api.glDepthMask(state->sourceState.depthWrite != 0 ? GL_TRUE : GL_FALSE);
    // A test that always passes and writes nothing is no test: off, the
    // rasterizer neither reads nor keeps the depth of each fragment (a
    // software one spends most of a full-screen overlay's time there).
    if (state->glFunc == GL_ALWAYS && state->sourceState.depthWrite == 0)
        m_Api.Disable(kGLEnableDepthTest);
    else
        m_Api.Enable(kGLEnableDepthTest);
}

// The reference value is not part of the state object, so both must match to skip the call: the
// same state with reference 2 instead of 1 has to be sent again.
void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const StencilStateGLES* stencil = static_cast<const StencilStateGLES*>(state);
    if (stencil == nullptr || (stencil == m_CurrentStencil && stencilRef == m_StencilRef))
        return;
    m_CurrentStencil = stencil;
    m_Api.SetStencilState(&stencil->gl, stencilRef);
    m_StencilRef = stencilRef;
}

// The caller's state passes through up to two derivations, first the global depth bias and then
// the forced cull mode, and only the result is compared with m_CurrentRaster. The untouched
// request is kept in m_RequestedRaster, so applying it again doesn't add the global bias a second
// time.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    const RasterStateGLES* raster = static_cast<const RasterStateGLES*>(state);
    if (raster == nullptr)
        return;
    m_RequestedRaster = raster;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
    {
        GfxRasterState derived = raster->sourceState;
        // The sum is made in floats and then cut toward zero: a global bias of 0.5 on a state's 1
        // gives 1.5, stored as 1.
        derived.depthBias = static_cast<int32_t>(m_GlobalDepthBias + static_cast<float>(raster->sourceState.depthBias));
        derived.slopeScaledDepthBias = m_GlobalSlopeDepthBias + raster->sourceState.slopeScaledDepthBias;
        raster = static_cast<const RasterStateGLES*>(CreateRasterState(derived));
    }
    // A value of -1 means no mode is forced. This starts from the result of the step above, so a
    // forced mode keeps the global bias.
    if (m_ForceCullMode != -1)
    {
        GfxRasterState derived = raster->sourceState;
        derived.cullMode = m_ForceCullMode;
        raster = static_cast<const RasterStateGLES*>(CreateRasterState(derived));
    }
    if (raster == m_CurrentRaster)
        return;
    const RasterStateGLES* current = m_CurrentRaster;
    m_CurrentRaster = raster;
    const GfxRasterState& next = raster->sourceState;
    if (current == nullptr || current->sourceState.cullMode != next.cullMode)
        m_Api.SetCullMode(next.cullMode);
    // The two are opposites: with depth clamp on, GL stops clipping against the near and far
    // planes, so a state that clips needs it off.
    if (GetGraphicsCaps()->gles.hasDepthClamp && (current == nullptr || current->sourceState.depthClip != next.depthClip))
    {
        if (next.depthClip)
            m_Api.Disable(kGLEnableDepthClamp);
        else
            m_Api.Enable(kGLEnableDepthClamp);
    }
    // Compared as the floats GL will receive. Large integers that round to the same float, such as
    // 16777216 and 16777217, cause no call.
    const float bias = static_cast<float>(next.depthBias);
    if (current == nullptr || static_cast<float>(current->sourceState.depthBias) != bias ||
        current->sourceState.slopeScaledDepthBias != next.slopeScaledDepthBias)
    {
        // GL takes the slope factor first and the constant units second.
        m_Api.glPolygonOffset(next.slopeScaledDepthBias, bias);
        if (bias == 0.0f && next.slopeScaledDepthBias == 0.0f)
            m_Api.Disable(kGLEnablePolygonOffsetFill);
        else
            m_Api.Enable(kGLEnablePolygonOffsetFill);
    }
}

// The request and the applied value are tracked apart, so repeated requests cost no GL call. Where
// GL has no switch for it, the request is still marked as applied and later calls return early.
void GfxDeviceGLES::ApplySRGBWrite()
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    if (!caps.hasSRGBReadWrite || m_SRGBWrite == m_SRGBWriteApplied)
        return;
    if (caps.gles.hasSRGBWriteControl)
    {
        if (m_SRGBWrite)
            m_Api.Enable(kGLEnableFramebufferSRGB);
        else
            m_Api.Disable(kGLEnableFramebufferSRGB);
    }
    m_SRGBWriteApplied = m_SRGBWrite;
}

void GfxDeviceGLES::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable ? 1 : 0;
    ApplySRGBWrite();
}

// Reports the requested value only where GL can really switch it; elsewhere the answer is false
// whatever was set.
bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = *GetGraphicsCaps();
    return caps.hasSRGBReadWrite && caps.gles.hasSRGBWriteControl && m_SRGBWrite != 0;
}

// Each of the two flags reverses the winding, so together they cancel out: none or both give
// clockwise, exactly one gives counter-clockwise.
void GfxDeviceGLES::ApplyFrontFace()
{
    m_Api.glFrontFace((m_InvertCulling != 0) == (m_NegativeScale != 0) ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetInvertCulling(bool invert)
{
    if ((m_InvertCulling != 0) == invert)
        return;
    m_InvertCulling = invert ? 1 : 0;
    m_StateChanged = 1;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetNegativeScaleBackface(bool flip)
{
    if ((m_NegativeScale != 0) == flip)
        return;
    m_NegativeScale = flip ? 1 : 0;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForceCullMode)
        return;
    m_ForceCullMode = cullMode;
    m_StateChanged = 1;
    // Derived again from the state the caller set (the current one may be a
    // derived one).
    if (m_RequestedRaster != nullptr)
        SetRasterState(m_RequestedRaster);
}

// Has no effect, as core OpenGL ES has no polygon mode for drawing triangles as lines.
void GfxDeviceGLES::SetWireframe(bool wire) {}

// The rectangle is remembered in every mode, but in stereo mode 1 it is not passed on to the
// framebuffer cache.
void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    if (m_SinglePassStereoMode != 1)
        GetFramebufferCache().SetViewport(RectGLES{rect.x, rect.y, rect.width, rect.height});
}

// The test is enabled only on the first call after it was off, while the rectangle is handed on
// every time. DisableScissor leaves the stored rectangle as it is.
void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_ScissorEnabled)
    {
        m_Api.Enable(kGLEnableScissorTest);
        m_ScissorEnabled = 1;
    }
    m_Scissor = rect;
    GetFramebufferCache().SetScissor(RectGLES{rect.x, rect.y, rect.width, rect.height});
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_ScissorEnabled)
        return;
    m_Api.Disable(kGLEnableScissorTest);
    m_ScissorEnabled = 0;
}

// GL clears obey the colour, depth and stencil write masks, so each requested buffer first gets a
// variant of the current state with its writes open. Those variants stay behind as the current
// states. The next Set call compares against them and so restores the masks it needs.
void GfxDeviceGLES::ClearWithState(uint32_t glFlags, const float color[4], float depth, int stencil)
{
    uint32_t mask = 0;
    if (glFlags & GL_COLOR_BUFFER_BIT)
    {
        ApplyBlendState(ForceColorMask(m_CurrentBlend, 15), 1);
        mask |= GL_COLOR_BUFFER_BIT;
        if (GetGraphicsCaps()->gles.hasCoverageSample)
            mask |= 0x8000;
    }
    if (glFlags & GL_DEPTH_BUFFER_BIT)
    {
        ApplyDepthState(WithDepthWrite(m_CurrentDepth, true));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (glFlags & GL_STENCIL_BUFFER_BIT)
    {
        // With a write mask of 15, a clear would change only the low four stencil bits, hence 255.
        // The reference value is carried over unchanged.
        SetStencilState(WithStencilWriteMask(m_CurrentStencil, 255), m_StencilRef);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    m_Api.Clear(mask, color, false, stencil, depth);
}
