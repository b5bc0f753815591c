/*
 * Keeps the matrices, viewports and scissors of two eyes and feeds them to a backend
 * implementation that owns the constant buffers and issues the draws. Matrices are held twice: per
 * eye in members that can be read back, and in two buffer images whose changed parts are uploaded
 * at once. Image 0 serves eye 2, used when stereo is off, and image 1 serves eyes 0 and 1. Stereo
 * mode and active-eye mask are read from the device on every use. Property IDs must be resolved
 * before Initialize, and BeforeDraw and AfterDraw must bracket a draw under the same mode and
 * mask.
 */
#include "Runtime/GfxDevice/SinglePassStereo.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Stands in until Initialize supplies another implementation, so m_Impl is set from construction
// on.
DefaultGfxDeviceImpl s_DefaultImpl;

const char* const kStereoPropertyNames[kStereoPropertyNameCount] = {
    "VelmoStereoGlobals", "VelmoStereoGlobals_LeftRight", "VelmoStereoEyeIndex",
    "VelmoEyeIndex_Left", "VelmoEyeIndex_Right",          "VelmoStereoEyeIndices",
    "VelmoStereoEyeIndices_LeftRight", "VelmoDrawCallInfo"};
// Runs parallel to the name table, so an entry added to one needs its partner at the same index in
// the other.
const uint32_t kStereoPropertySizes[kStereoPropertyNameCount] = {1088, 1088, 16, 16, 16, 32, 32, 16};
int32_t s_StereoPropertyIDs[kStereoPropertyNameCount] = {};

// The mask is a bit set: left 1 and right 2 together make 3.
const int kBothEyes = 3;
const int kLeftEye = 1;
const int kRightEye = 2;

// The size fills the upper 32 bits and the ID the lower. Size 32 with ID 7 gives
// 0x0000002000000007. The cast to uint32_t stops a negative ID from sign-extending over the size.
uint64_t NameAndSize(int name) { return (uint64_t)GetStereoPropertySize(name) << 32 | (uint32_t)GetStereoPropertyID(name); }

Matrix4x4f ZeroMatrix()
{
    Matrix4x4f m;
    m.SetZero();
    return m;
}
} // namespace

const char* GetStereoPropertyName(int name)
{
    return name >= 0 && name < kStereoPropertyNameCount ? kStereoPropertyNames[name] : "";
}

uint32_t GetStereoPropertySize(int name)
{
    return name >= 0 && name < kStereoPropertyNameCount ? kStereoPropertySizes[name] : 0;
}

void ResolveStereoPropertyIDs(int32_t (*resolver)(const char* name))
{
    // IDs stay 0 until this has run, and a null resolver sets them back to 0. Buffers created
    // earlier keep the IDs they were created with.
    for (int i = 0; i < kStereoPropertyNameCount; ++i)
        s_StereoPropertyIDs[i] = resolver != nullptr ? resolver(kStereoPropertyNames[i]) : 0;
}

int32_t GetStereoPropertyID(int name)
{
    return name >= 0 && name < kStereoPropertyNameCount ? s_StereoPropertyIDs[name] : 0;
}

SinglePassStereoSupport::SinglePassStereoSupport()
    : m_CurrentEye(0), m_Impl(&s_DefaultImpl), m_Device(nullptr), m_Mirroring(0), m_HasSaved(0),
      m_InstancedBothEyes(1)
{
    // The buffer images start as zeros while the per-eye matrices below start as identity, so the
    // two copies agree only once matrices have been set.
    std::memset(static_cast<void*>(m_Buffers), 0, sizeof(m_Buffers));
    std::memset(static_cast<void*>(&m_Saved), 0, sizeof(m_Saved));
    for (RectInt* rects : {m_Viewports, m_Scissors})
        rects[0] = rects[1] = RectInt();
    for (Matrix4x4f* pair : {m_DeviceProjection, m_View, m_ViewProjection, m_CameraProjection,
                             m_CameraInverseProjection, m_WorldToCamera, m_CameraToWorld, m_Projection})
        pair[0].SetIdentity(), pair[1].SetIdentity();
}

void SinglePassStereoSupport::Initialize(ISinglePassStereoImpl* impl, GfxDevice* device)
{
    // A null implementation keeps the one already in place, which after construction is the
    // default.
    if (impl != nullptr)
        m_Impl = impl;
    m_Device = device;
    // The first two numbers scale and the last two offset. Each eye of image 1 takes half the
    // width: horizontally, 0 to 1 maps to 0 to 0.5 for eye 0 and to 0.5 to 1 for eye 1. This has
    // to be filled in before the images are passed to CreateConstantBuffer.
    m_Buffers[0].scaleOffset[0] = m_Buffers[0].scaleOffset[1] = Vector4f(1, 1, 0, 0);
    m_Buffers[1].scaleOffset[0] = Vector4f(0.5f, 1, 0, 0);
    m_Buffers[1].scaleOffset[1] = Vector4f(0.5f, 1, 0.5f, 0);
    const int names[2] = {kStereoGlobals, kStereoGlobalsLeftRight};
    for (int i = 0; i < 2; ++i)
        m_Impl->CreateConstantBuffer(i, GetStereoPropertyID(names[i]), sizeof(StereoConstantBuffer), &m_Buffers[i]);
    // Without a device the two buffers exist, but no entries are linked and the current eye is
    // left as it was.
    if (device == nullptr)
        return;
    const uint32_t leftRight = (uint32_t)GetStereoPropertyID(kStereoGlobalsLeftRight);
    device->LinkBackendEntries(leftRight, leftRight, (uint32_t)GetStereoPropertyID(kStereoGlobals),
                               sizeof(StereoConstantBuffer));

    if (m_Impl->supportsInstancedStereo)
    {
        // The update call gets its byte count from the size table through NameAndSize, so these
        // arrays must be at least that long: eight floats are 32 bytes, and the four integers of
        // the other branch are 16.
        const float zeros[8] = {};
        device->UpdateConstantBuffer(NameAndSize(kStereoEyeIndices), zeros, 0);
        const float eyes[8] = {0, 0, 0, 0, 1, 1, 1, 1};
        device->UpdateConstantBuffer(NameAndSize(kStereoEyeIndicesLeftRight), eyes, 0);
        const uint32_t pair = (uint32_t)GetStereoPropertyID(kStereoEyeIndicesLeftRight);
        device->LinkBackendEntries(pair, pair, (uint32_t)GetStereoPropertyID(kStereoEyeIndices), 32);
    }
    else
    {
        const int32_t zero[4] = {0, 0, 0, 0};
        const int32_t right[4] = {1, 0, 0, 0};
        device->UpdateConstantBuffer(NameAndSize(kStereoEyeIndex), zero, 0);
        device->UpdateConstantBuffer(NameAndSize(kStereoEyeIndexLeft), zero, 0);
        device->UpdateConstantBuffer(NameAndSize(kStereoEyeIndexRight), right, 0);
        const uint32_t left = (uint32_t)GetStereoPropertyID(kStereoEyeIndexLeft);
        device->LinkBackendEntries(left, left, (uint32_t)GetStereoPropertyID(kStereoEyeIndex), 16);
    }
    device->SetSinglePassStereo(0);
    // Eye 2 is what SetSinglePassStereo also selects for mode 0, so buffer selection starts out
    // non-stereo.
    m_CurrentEye = 2;
    device->SetStereoActiveEye(kBothEyes);
    m_HasSaved = 0;
}

const Matrix4x4f* SinglePassStereoSupport::FindStereoMatrix(int eye, int index) const
{
    const int e = EyeSlot(eye);
    // Indices not listed give null, which callers use as the test for support. Index 3, the
    // view-projection, can be read but not set, because it is derived from the other two. The
    // pointer refers to a member, so later setters change what it shows.
    switch (index)
    {
        case 0: return &m_DeviceProjection[e];
        case 1: return &m_View[e];
        case 3: return &m_ViewProjection[e];
        case 4: return &m_WorldToCamera[e];
        case 5: return &m_CameraToWorld[e];
        case 16: return &m_CameraProjection[e];
        case 17: return &m_CameraInverseProjection[e];
        default: return nullptr;
    }
}

bool SinglePassStereoSupport::GetStereoMatrix(int eye, int index, Matrix4x4f& out) const
{
    const Matrix4x4f* found = FindStereoMatrix(eye, index);
    if (found == nullptr)
    {
        // The output matrix is left untouched on this path.
        ErrorString("Trying to get an unsupported stereo matrix.");
        return false;
    }
    out = *found;
    return true;
}

void SinglePassStereoSupport::RecomputePerEyeViewProjection(int slot)
{
    // The view is applied to a vector first and the projection second, so the factors cannot be
    // swapped.
    m_ViewProjection[slot] = m_DeviceProjection[slot] * m_View[slot];
}

void SinglePassStereoSupport::StorePerEye(int eye, int index, const Matrix4x4f& matrix)
{
    const int e = EyeSlot(eye);
    switch (index)
    {
        case 0:
        {
            // The matrix is kept as given in m_Projection, and a copy is converted in place to the
            // device's depth and flip conventions. The conversion runs on the real device when
            // there is one, but the flip setting comes from m_Device. The view-projection is not
            // recomputed here; that happens when a view is set or UpdateStereoViewProjectionMatrix
            // is called.
            m_Projection[e] = matrix;
            m_DeviceProjection[e] = matrix;
            if (m_Device != nullptr)
            {
                GfxDevice* real = GetRealGfxDeviceUnchecked();
                const GfxDevice& converter = real != nullptr ? *real : *m_Device;
                converter.CalculateDeviceProjectionMatrix(m_DeviceProjection[e],
                                                          GetGraphicsCaps()->clipDepthMinusOneToOne != 0,
                                                          m_Device->GetInvertProjectionMatrix());
            }
            break;
        }
        case 1:
            m_View[e] = matrix;
            RecomputePerEyeViewProjection(e);
            break;
        case 4: m_WorldToCamera[e] = matrix; break;
        case 5: m_CameraToWorld[e] = matrix; break;
        case 16: m_CameraProjection[e] = matrix; break;
        case 17: m_CameraInverseProjection[e] = matrix; break;
        default: ErrorString("Trying to set an unsupported stereo matrix."); return;
    }
}

void SinglePassStereoSupport::UploadMatrix(int buffer, uint32_t offset, const Matrix4x4f& matrix)
{
    m_Impl->UpdateConstantBufferMatrix(buffer, offset, matrix);
}

void SinglePassStereoSupport::StoreInBuffer(int eye, int index, const Matrix4x4f& matrix)
{
    // Eye 2 writes buffer 0's eye-0 entries; eyes 0 and 1 buffer 1's.
    const int buffer = eye == 2 ? 0 : 1;
    // Each matrix is stored as a pair, eye 0 first, and one 4x4 float matrix takes 64 bytes, so
    // eye 1's copy lies 64 bytes further on.
    const int e = eye == 1 ? 1 : 0;
    const uint32_t eyeOffset = e == 1 ? 64 : 0;
    StereoConstantBuffer& b = m_Buffers[buffer];
    switch (index)
    {
        case 0:
        {
            b.deviceProjection[e] = matrix;
            if (m_Device != nullptr)
                m_Device->CalculateDeviceProjectionMatrix(b.deviceProjection[e],
                                                          GetGraphicsCaps()->clipDepthMinusOneToOne != 0,
                                                          m_Device->GetInvertProjectionMatrix());
            UploadMatrix(buffer, kStereoOffsetDeviceProjection + eyeOffset, b.deviceProjection[e]);
            break;
        }
        case 1:
            // The inverse is derived here, so callers set only the view and the two cannot drift
            // apart. The closing update multiplies the new view with the projection already in
            // this image, so that projection should be set first.
            b.view[e] = matrix;
            InvertMatrix4x4General3D(matrix, b.inverseView[e]);
            UploadMatrix(buffer, kStereoOffsetView + eyeOffset, b.view[e]);
            UploadMatrix(buffer, kStereoOffsetInverseView + eyeOffset, b.inverseView[e]);
            UploadMatrix(buffer, kStereoOffsetViewProjection + eyeOffset, b.viewProjection[e]);
            UpdateStereoViewProjectionMatrix(eye);
            break;
        case 5:
        {
            b.cameraToWorld[e] = matrix;
            UploadMatrix(buffer, kStereoOffsetCameraToWorld + eyeOffset, b.cameraToWorld[e]);
            // The camera position is the translation column of the camera-to-world matrix: a
            // translation of 1, 2, 3 is stored as 1, 2, 3, 1. These entries are vectors, hence a
            // stride of 16 instead of 64.
            b.cameraWorldPosition[e] = Vector4f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3), 1.0f);
            m_Impl->UpdateConstantBufferVector(buffer, kStereoOffsetCameraWorldPosition + (e == 1 ? 16 : 0),
                                               b.cameraWorldPosition[e]);
            break;
        }
        case 4:
            b.worldToCamera[e] = matrix;
            UploadMatrix(buffer, kStereoOffsetWorldToCamera + eyeOffset, matrix);
            break;
        case 16:
            b.cameraProjection[e] = matrix;
            UploadMatrix(buffer, kStereoOffsetCameraProjection + eyeOffset, matrix);
            break;
        case 17:
            b.cameraInverseProjection[e] = matrix;
            UploadMatrix(buffer, kStereoOffsetCameraInverseProjection + eyeOffset, matrix);
            break;
        default: ErrorString("Invalid param to SetStereoMatrix()"); break;
    }
}

void SinglePassStereoSupport::SetStereoMatrix(int eye, int index, const Matrix4x4f& matrix)
{
    StorePerEye(eye, index, matrix);
    // Mirroring through eye 2 gives both eyes the matrix in the slot the call
    // names (not always the view), and both eyes' view-projections follow,
    // whichever of their factors changed.
    if (eye == 2 && m_Mirroring && FindStereoMatrix(1, index) != nullptr)
    {
        StorePerEye(1, index, matrix);
        UpdateStereoViewProjectionMatrix(0);
        UpdateStereoViewProjectionMatrix(1);
    }
    StoreInBuffer(eye, index, matrix);
}

void SinglePassStereoSupport::UpdateStereoViewProjectionMatrix(int eye, bool perEyeOnly)
{
    // The per-eye product and the buffer image's product are formed separately, each from its own
    // factors. With perEyeOnly the image and the uploaded constants stay as they are.
    RecomputePerEyeViewProjection(EyeSlot(eye));
    if (perEyeOnly)
        return;
    const int buffer = eye == 2 ? 0 : 1;
    const int e = eye == 1 ? 1 : 0;
    StereoConstantBuffer& b = m_Buffers[buffer];
    b.viewProjection[e] = b.deviceProjection[e] * b.view[e];
    UploadMatrix(buffer, kStereoOffsetViewProjection + (e == 1 ? 64 : 0), b.viewProjection[e]);
}

// Without a device both eyes count as active and the mode as 0, so the code below needs no extra
// null test for these two.
int SinglePassStereoSupport::ActiveMask() const { return m_Device != nullptr ? m_Device->GetStereoActiveEye() : kBothEyes; }
int SinglePassStereoSupport::Mode() const { return m_Device != nullptr ? m_Device->GetSinglePassStereoMode() : 0; }

void SinglePassStereoSupport::SetStereoVector(int eye, const RectInt& viewport)
{
    const int e = EyeSlot(eye);
    m_Viewports[e] = viewport;
    // Only mode 1 draws one eye at a time, so only there can the stored viewport be the one in
    // force. Otherwise it waits until a mode change, an eye switch or BeforeDraw applies it.
    if (Mode() == 1 && e == m_CurrentEye)
        m_Impl->SetViewport(viewport);
}

void SinglePassStereoSupport::SetStereoVectorPair(const RectInt scissors[2])
{
    m_Impl->EnableScissor();
    m_Scissors[0] = scissors[0];
    m_Scissors[1] = scissors[1];
    // Both rectangles are kept, but only the current eye's is applied; SwitchEye and the draw
    // brackets apply the other one later.
    m_Impl->SetScissorRect(m_Scissors[EyeSlot(m_CurrentEye)]);
}

void SinglePassStereoSupport::SaveStereoMatrices()
{
    // There is a single slot, so a second save replaces the first. Only the left/right image is
    // saved; image 0 and the per-eye member matrices are not.
    m_Saved = m_Buffers[1];
    m_HasSaved = 1;
}

void SinglePassStereoSupport::RestoreStereoMatrices()
{
    // Expects an earlier save, since m_HasSaved is not consulted and m_Saved starts as zeros. The
    // whole image is uploaded in one call because any part of it may have changed.
    m_Buffers[1] = m_Saved;
    m_Impl->UpdateConstantBuffer(1, &m_Buffers[1]);
    m_HasSaved = 0;
}

void SinglePassStereoSupport::SetSinglePassStereo(int mode)
{
    // The old mode is read from the device, so this has to run while the device still reports it.
    // Otherwise leaving mode 1 would not bring back the non-stereo viewport.
    const int previous = Mode();
    if (mode == 1)
    {
        m_Impl->SetViewport(m_Viewports[0]);
        m_CurrentEye = 0;
    }
    else if (mode == 0)
    {
        if (previous == 1 && m_Device != nullptr)
            m_Impl->SetViewport(m_Device->GetNonStereoViewport());
        m_CurrentEye = 2;
    }
    else if (mode == 2 || mode == 3)
        m_CurrentEye = 0;
}

void SinglePassStereoSupport::UploadProjection()
{
    if (m_Device == nullptr)
        return;
    // The device's matrix is already converted, so it is copied without the conversion that
    // StoreInBuffer does.
    m_Buffers[0].deviceProjection[0] = m_Device->GetDeviceProjectionMatrix();
    UploadMatrix(0, kStereoOffsetDeviceProjection, m_Buffers[0].deviceProjection[0]);
}

void SinglePassStereoSupport::UploadViewMatrices()
{
    if (m_Device == nullptr)
        return;
    const BuiltinShaderParamValues& params = m_Device->GetBuiltinParamValues();
    StereoConstantBuffer& b = m_Buffers[0];
    // Inverse and product are taken from the device's built-in parameters and not computed again,
    // so those must be current when this is called.
    b.view[0] = params.matrices[kShaderMatView];
    b.inverseView[0] = params.matrices[kShaderMatInvView];
    b.viewProjection[0] = params.matrices[kShaderMatViewProj];
    UploadMatrix(0, kStereoOffsetView, b.view[0]);
    UploadMatrix(0, kStereoOffsetInverseView, b.inverseView[0]);
    UploadMatrix(0, kStereoOffsetViewProjection, b.viewProjection[0]);
}

void SinglePassStereoSupport::UploadViewProjection()
{
    if (m_Device == nullptr)
        return;
    m_Buffers[0].viewProjection[0] = m_Device->GetBuiltinParamValues().matrices[kShaderMatViewProj];
    UploadMatrix(0, kStereoOffsetViewProjection, m_Buffers[0].viewProjection[0]);
}

void SinglePassStereoSupport::UploadProjectionAndViewProjection()
{
    UploadProjection();
    UploadViewProjection();
}

void SinglePassStereoSupport::BeforeDraw()
{
    const int mask = ActiveMask();
    const int mode = Mode();
    if (mask != kBothEyes && (mode == 2 || mode == 3))
    {
        // With only the left eye active the flag drops to 0 and mode 2 draws a single eye. With
        // only the right it stays 1, and the zeroed left matrices blank out the other eye.
        m_InstancedBothEyes = mask != kLeftEye ? 1 : 0;
        // The eye not drawn sees nothing: its projections are zero.
        const uint32_t inactive = mask == kLeftEye ? 64 : 0;
        // A zero matrix sends every vertex to the same point, so triangles have no area. The zeros
        // go only to the backend; m_Buffers keeps the real matrices for AfterDraw to put back.
        UploadMatrix(1, kStereoOffsetDeviceProjection + inactive, ZeroMatrix());
        UploadMatrix(1, kStereoOffsetViewProjection + inactive, ZeroMatrix());
        if (mask == kRightEye)
        {
            // A draw for the right eye alone needs that eye's viewport in place; AfterDraw returns
            // to viewport 0.
            m_Impl->SetViewport(m_Viewports[1]);
            if (m_Device != nullptr && m_Device->IsScissorEnabled())
                m_Impl->SetScissorRect(m_Scissors[1]);
        }
    }
    m_Impl->SelectEye(m_CurrentEye, false);
}

void SinglePassStereoSupport::AfterDraw()
{
    const int mask = ActiveMask();
    const int mode = Mode();
    // Mask and mode are read afresh, so changing either between BeforeDraw and AfterDraw would
    // leave the zeros in the buffer or restore the wrong eye.
    if (mask == kBothEyes || (mode != 2 && mode != 3))
        return;
    m_InstancedBothEyes = 1;
    // This is the eye that was not drawn: a left-only mask restores entry 1 at offset 64, any
    // other mask entry 0.
    const int e = mask == kLeftEye ? 1 : 0;
    const uint32_t inactive = e == 1 ? 64 : 0;
    UploadMatrix(1, kStereoOffsetDeviceProjection + inactive, m_Buffers[1].deviceProjection[e]);
    UploadMatrix(1, kStereoOffsetViewProjection + inactive, m_Buffers[1].viewProjection[e]);
    if (mask == kRightEye)
    {
        m_Impl->SetViewport(m_Viewports[0]);
        if (m_Device != nullptr && m_Device->IsScissorEnabled())
            m_Impl->SetScissorRect(m_Scissors[0]);
    }
}

void SinglePassStereoSupport::SwitchEye()
{
    // Works only for eyes 0 and 1; eye 2 would become -1. Mode 1 guarantees this by starting at
    // eye 0.
    m_CurrentEye = 1 - m_CurrentEye;
    const int e = EyeSlot(m_CurrentEye);
    m_Impl->SetViewport(m_Viewports[e]);
    if (m_Device != nullptr && m_Device->IsScissorEnabled())
        m_Impl->SetScissorRect(m_Scissors[e]);
    m_Impl->SelectEye(m_CurrentEye, true);
}

// A rendering-extension plug-in may draw both halves of a double-wide
// target in one go; the plug-ins are asked query 8, true when any says so.
static bool DoubleWideDrawsOnce()
{
    const GfxDeviceStartupHooks& hooks = GetGfxDeviceStartupHooks();
    return hooks.queryRenderPlugins != nullptr && hooks.queryRenderPlugins(8, 1);
}

void SinglePassStereoSupport::Draw(const StereoDrawArguments& draw)
{
    const int mode = Mode();
    const int mask = ActiveMask();
    switch (mode)
    {
        case 0:
        // One call covers everything here: mode 0 has a single view, and mode 3 never passes the
        // instancing flag.
        case 3: m_Impl->DrawBuffers(draw, false); return;
        case 2: m_Impl->DrawBuffers(draw, m_InstancedBothEyes != 0); return;
        case 1:
        {
            // The shortcut needs both eyes active and leaves the current eye unchanged, as no
            // switch takes place.
            if (mask == kBothEyes && DoubleWideDrawsOnce())
            {
                m_Impl->DrawBuffers(draw, false);
                return;
            }
            // The current eye is drawn first and the switch comes only if the other is wanted.
            // With mask 3, one draw goes left then right and the next right then left, so each
            // costs one switch. With mask 2 and eye 0 current, the first draw is skipped, and
            // later draws find eye 1 already selected.
            const int bit = m_CurrentEye == 1 ? kRightEye : kLeftEye;
            if (mask & bit)
                m_Impl->DrawBuffers(draw, false);
            const int other = bit == kLeftEye ? kRightEye : kLeftEye;
            if (mask & other)
            {
                SwitchEye();
                m_Impl->DrawBuffers(draw, false);
            }
            return;
        }
        default: return;
    }
}

bool SinglePassStereoSupport::IsStereoEyeDrawn(int eye, int mask, bool swap) const
{
    // Outside mode 1 the eyes are not drawn separately, so the mask is ignored and the answer is
    // true.
    if (Mode() != 1)
        return true;
    int bit = eye == 1 ? kRightEye : kLeftEye;
    // Swapping exchanges the eyes before the test: eye 0 with mask 2 is false, but true when
    // swapped.
    if (swap)
        bit = bit == kLeftEye ? kRightEye : kLeftEye;
    return (mask & bit) != 0;
}
