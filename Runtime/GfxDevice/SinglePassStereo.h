#pragma once
// Single-pass stereo: beside its ordinary matrices the device keeps a pair of
// per-eye matrix sets, per-eye viewports and scissors, and two built-in
// constant buffers shaders read them from. One submission draws both eyes,
// either twice with an eye switch in between (double-wide) or once
// instanced. SinglePassStereoSupport is the device-independent part; each
// backend implements ISinglePassStereoImpl.

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
class GfxBuffer;
class VertexDeclaration;
struct DrawBuffersRange;
struct VertexStreamSource;

// The arguments of GfxDevice::DrawBuffers.
struct StereoDrawArguments
{
    GfxBuffer* indexBuffer;
    int indexFormat;
    const VertexStreamSource* streams;
    int streamCount;
    const DrawBuffersRange* ranges;
    int rangeCount;
    VertexDeclaration* declaration;
    uint32_t channelMask;
};

class ISinglePassStereoImpl
{
public:
    virtual ~ISinglePassStereoImpl() {}
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual void EnableScissor() = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void SelectEye(int eye, bool afterEyeSwitch) = 0;
    virtual void CreateConstantBuffer(int buffer, int32_t propertyID, uint32_t size, const void* data) = 0;
    virtual void UpdateConstantBuffer(int buffer, const void* data) = 0;
    virtual void UpdateConstantBufferMatrix(int buffer, uint32_t offset, const Matrix4x4f& matrix) = 0;
    virtual void UpdateConstantBufferVector(int buffer, uint32_t offset, const Vector4f& vector) = 0;
    virtual void DrawBuffers(const StereoDrawArguments& draw, bool instancedStereo) = 0;

    // Whether the backend reads eye indices from the instanced-stereo buffers.
    bool supportsInstancedStereo = false;
};

// A device's implementation until its backend installs its own.
class DefaultGfxDeviceImpl : public ISinglePassStereoImpl
{
public:
    void SetViewport(const RectInt&) override {}
    void EnableScissor() override {}
    void SetScissorRect(const RectInt&) override {}
    void SelectEye(int, bool) override {}
    void CreateConstantBuffer(int, int32_t, uint32_t, const void*) override {}
    void UpdateConstantBuffer(int, const void*) override {}
    void UpdateConstantBufferMatrix(int, uint32_t, const Matrix4x4f&) override {}
    void UpdateConstantBufferVector(int, uint32_t, const Vector4f&) override {}
    void DrawBuffers(const StereoDrawArguments&, bool) override {}
};

// Layout of "VelmoStereoGlobals" (buffer 0, eye 0 entries only) and of
// "VelmoStereoGlobals_LeftRight" (buffer 1, both eyes): each entry a pair.
struct StereoConstantBuffer
{
    Matrix4x4f deviceProjection[2];
    Matrix4x4f view[2];
    Matrix4x4f inverseView[2];
    Matrix4x4f viewProjection[2];
    Matrix4x4f cameraProjection[2];
    Matrix4x4f cameraInverseProjection[2];
    Matrix4x4f worldToCamera[2];
    Matrix4x4f cameraToWorld[2];
    Vector4f cameraWorldPosition[2];
    Vector4f scaleOffset[2];
};
static_assert(sizeof(StereoConstantBuffer) == 1088, "the stereo constant buffers are 1088 bytes");

enum StereoBufferOffset : uint32_t
{
    kStereoOffsetDeviceProjection = 0,
    kStereoOffsetView = 128,
    kStereoOffsetInverseView = 256,
    kStereoOffsetViewProjection = 384,
    kStereoOffsetCameraProjection = 512,
    kStereoOffsetCameraInverseProjection = 640,
    kStereoOffsetWorldToCamera = 768,
    kStereoOffsetCameraToWorld = 896,
    kStereoOffsetCameraWorldPosition = 1024,
    kStereoOffsetScaleOffset = 1056
};

// The built-in buffers' property names, in this order.
enum StereoPropertyName
{
    kStereoGlobals,
    kStereoGlobalsLeftRight,
    kStereoEyeIndex,
    kStereoEyeIndexLeft,
    kStereoEyeIndexRight,
    kStereoEyeIndices,
    kStereoEyeIndicesLeftRight,
    kStereoDrawCallInfo,
    kStereoPropertyNameCount
};
const char* GetStereoPropertyName(int name);
uint32_t GetStereoPropertySize(int name);
// Resolves the property ids of the built-in buffers once (at start-up, with
// the shader system's name table); ids are 0 until then.
void ResolveStereoPropertyIDs(int32_t (*resolver)(const char* name));
int32_t GetStereoPropertyID(int name);

class SinglePassStereoSupport
{
public:
    SinglePassStereoSupport();

    void Initialize(ISinglePassStereoImpl* impl, GfxDevice* device);
    ISinglePassStereoImpl& GetImpl() const { return *m_Impl; }

    void SetStereoMatrixMirroring(bool on) { m_Mirroring = on ? 1 : 0; }
    bool GetStereoMatrixMirroring() const { return m_Mirroring != 0; }
    // False (logged) for an index without per-eye storage; `out` unchanged.
    bool GetStereoMatrix(int eye, int index, Matrix4x4f& out) const;
    // The per-eye matrix of `index`, or null when it has none (not logged).
    const Matrix4x4f* FindStereoMatrix(int eye, int index) const;
    void SetStereoMatrix(int eye, int index, const Matrix4x4f& matrix);
    // `perEyeOnly`: the threaded client's side, which uploads nothing.
    void UpdateStereoViewProjectionMatrix(int eye, bool perEyeOnly = false);
    void SetStereoVector(int eye, const RectInt& viewport);
    RectInt GetStereoViewport(int eye) const { return m_Viewports[EyeSlot(eye)]; }
    RectInt GetStereoScissor(int eye) const { return m_Scissors[EyeSlot(eye)]; }
    void SetStereoVectorPair(const RectInt scissors[2]);
    void SaveStereoMatrices();
    void RestoreStereoMatrices();
    void SetSinglePassStereo(int mode);

    // Mono uploads of buffer 0 after the backend's matrix changes.
    void UploadProjection();
    void UploadViewMatrices();
    void UploadViewProjection();
    void UploadProjectionAndViewProjection();

    // Draw hooks of the backends.
    void BeforeDraw();
    void SwitchEye();
    void AfterDraw();
    void Draw(const StereoDrawArguments& draw);
    bool IsStereoEyeDrawn(int eye, int mask, bool swap) const;

    int GetCurrentEye() const { return m_CurrentEye; }
    bool InstancedDrawCoversBothEyes() const { return m_InstancedBothEyes != 0; }
    bool HasSavedCopy() const { return m_HasSaved != 0; }
    const StereoConstantBuffer& GetBuffer(int index) const { return m_Buffers[index & 1]; }

private:
    static int EyeSlot(int eye) { return eye == 1 ? 1 : 0; }
    void StorePerEye(int eye, int index, const Matrix4x4f& matrix);
    void StoreInBuffer(int eye, int index, const Matrix4x4f& matrix);
    void UploadMatrix(int buffer, uint32_t offset, const Matrix4x4f& matrix);
    void RecomputePerEyeViewProjection(int slot);
    int ActiveMask() const;
    int Mode() const;

    StereoConstantBuffer m_Buffers[2];
    StereoConstantBuffer m_Saved;
    RectInt m_Viewports[2];
    RectInt m_Scissors[2];
    Matrix4x4f m_DeviceProjection[2];
    Matrix4x4f m_View[2];
    Matrix4x4f m_ViewProjection[2];
    Matrix4x4f m_CameraProjection[2];
    Matrix4x4f m_CameraInverseProjection[2];
    Matrix4x4f m_WorldToCamera[2];
    Matrix4x4f m_CameraToWorld[2];
    Matrix4x4f m_Projection[2];
    int32_t m_CurrentEye;
    ISinglePassStereoImpl* m_Impl;
    GfxDevice* m_Device;
    uint8_t m_Mirroring;
    uint8_t m_HasSaved;
    uint8_t m_InstancedBothEyes;
};
