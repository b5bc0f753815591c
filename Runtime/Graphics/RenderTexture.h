#pragma once
// `RenderTexture`: a texture the GPU renders into, owning a colour surface,
// an optional resolved colour surface and a depth surface on the device. Its
// settings and their setters (refused once the surfaces exist), creation
// with validation against the device, release, mips, memory accounting and
// serialized form; the active render target (SetActive and friends); and the
// registries that find a surface's render texture.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Rect.h"

struct RenderSurfaceBase;

// Creation flags of RenderTextureDesc::m_CreationFlags.
constexpr uint32_t kRTMipMap = 0x1;
constexpr uint32_t kRTAutoGenerateMips = 0x2;
constexpr uint32_t kRTSRGB = 0x4;
constexpr uint32_t kRTNoAniso = 0x8;
constexpr uint32_t kRTRandomWrite = 0x10;
constexpr uint32_t kRTCreatedFromScript = 0x20;
constexpr uint32_t kRTDepthSurfaceFlag20 = 0x40;
constexpr uint32_t kRTAllowVerticalFlip = 0x80;
constexpr uint32_t kRTNoResolvedColorSurface = 0x100;
constexpr uint32_t kRTKeepNativeDepthID = 0x200;
constexpr uint32_t kRTDynamicallyScalable = 0x400;
constexpr uint32_t kRTBindableDepthTexture = 0x800;

// RenderTextureMemoryless bits.
enum { kRTMemorylessColor = 1, kRTMemorylessDepth = 2, kRTMemorylessMSAA = 4 };

enum
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatShadowMap = 3,
    kRTFormatDefault = 7,
    kRTFormatDefaultHDR = 9,
    kRTFormatRGFloat = 12,
    kRTFormatRFloat = 14,
    kRTFormatRHalf = 15,
    kRTFormatCount = 28,
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
    kDepthFormatCountRT = 3
};

struct RenderTextureDesc
{
    int32_t m_Width = 256;
    int32_t m_Height = 256;
    int32_t m_AntiAliasing = 1;
    int32_t m_VolumeDepth = 1;
    int32_t m_BindMS = 0;
    int32_t m_ColorFormat = kRTFormatARGB32;
    int32_t m_DepthFormat = kDepthFormat24;
    int32_t m_Dimension = kTexDim2D;
    int32_t m_ShadowSamplingMode = kShadowSamplingUntouched;
    int32_t m_VRUsage = 0;
    uint32_t m_CreationFlags = kRTAutoGenerateMips | kRTAllowVerticalFlip;
    uint32_t m_Memoryless = 0;
};

// The device's graphics format for a render-texture format, its sRGB form
// when asked and there is one; 0 for values outside the table.
GraphicsFormat GetGraphicsFormatForRenderTextureFormat(int renderTextureFormat, bool sRGB);
bool IsDepthRTFormat(int renderTextureFormat);

class RenderTexture : public Texture
{
    DECLARE_OBJECT_CLASS(RenderTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    size_t GetRuntimeMemorySize() const override;

    void ApplySettings() override;
    int GetShadowSamplingMode() const override { return m_Desc.m_ShadowSamplingMode; }
    bool IsDepthTexture() const override { return IsDepthRTFormat(m_Desc.m_ColorFormat); }
    bool IsBindingSuppressed() const override { return (m_Desc.m_Memoryless & kRTMemorylessColor) != 0; }
    bool IsBoundMultisampled() const override { return m_Desc.m_BindMS != 0; }
    int GetWidth() const override { return m_Desc.m_Width; }
    int GetHeight() const override { return m_Desc.m_Height; }
    int GetSliceCount() const override;
    int GetDimension() const override { return m_Desc.m_Dimension; }
    int GetVRUsage() const override { return m_Desc.m_VRUsage; }
    void UnloadFromGfxDevice(bool force) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImageFromData(ImageReference& image, int blitMode, bool chooseMip, int face) override { return false; }
    virtual bool IsDepthMultisampled() const { return m_DepthIsMultisampled; }

    // Setters: a refused call logs its message and changes nothing.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetVolumeDepth(int depth);
    void SetAntiAliasing(int samples);
    void SetBindTextureMS(bool bind);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetDimension(int dimension);
    void SetMipMap(bool mipMap);
    void SetAutoGenerateMips(bool generate);
    void SetSRGBReadWrite(bool sRGB);
    void SetUseDynamicScale(bool scale);
    void SetShadowSamplingMode(int mode);
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetMemoryless(uint32_t memoryless) { m_Desc.m_Memoryless = memoryless; }
    void SetVRUsage(int usage) { m_Desc.m_VRUsage = usage; }
    void SetCreationFlags(uint32_t flags) { m_Desc.m_CreationFlags = flags; }
    // The script setter: bits below 1 no depth, up to 16 a 16-bit buffer,
    // more a 24-bit one.
    void SetDepthBits(int bits);

    const RenderTextureDesc& GetDesc() const { return m_Desc; }
    int GetAntiAliasing() const { return m_Desc.m_AntiAliasing; }
    int GetVolumeDepth() const { return m_Desc.m_VolumeDepth; }
    int GetColorFormat() const { return m_Desc.m_ColorFormat; }
    int GetDepthFormat() const { return m_Desc.m_DepthFormat; }
    uint32_t GetCreationFlags() const { return m_Desc.m_CreationFlags; }
    uint32_t GetMemoryless() const { return m_Desc.m_Memoryless; }
    TextureID GetDepthTextureID() const { return m_DepthTextureID; }
    bool HasDepthTexture() const { return m_HasDepthTexture; }

    bool Create();
    // Releases the surfaces; warns (and makes the back buffer active) when
    // they are the active target.
    void Release();
    void DestroySurfaces();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    void GenerateMips();
    void UpdateTexelSizeAndMipCount(bool mips);

    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolvedColorSurface() const { return m_ResolvedColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }

    // ---- The active render target
    static bool SetActive(RenderTexture* texture, int mipLevel = 0, int face = -1, int slice = 0, uint32_t flags = 0);
    static bool SetActiveSurfaces(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
                                  RenderTexture* const* textures, int mipLevel, int face, int slice, uint32_t flags);
    static RenderTexture* GetActive(int index = 0);
    void DiscardContents(bool color = true, bool depth = true);
    static void DiscardBackBufferContents(bool color, bool depth);
    void GrabPixels(int x, int y, int width, int height);
    void ClampGrabRect(int& x, int& y, int& width, int& height) const;
    int GetScaledWidth() const;
    int GetScaledHeight() const;
    bool IsFlipped() const;
    void CorrectVerticalTexelSize(bool positive);
    void SetSurfaceHint(bool hint);
    // bits: 0x2 colour, 0x4 resolved colour, 0x8 depth (selector 0),
    // 0x10 depth (selector 1).
    void SetSurfaceHintEx(uint32_t bits, int a, int b, bool c, float d);

    // Releases every render texture (the device goes away).
    static void ReleaseAll();
    static RenderTexture* FindRenderTextureForSurface(const RenderSurfaceBase* surface);
    static size_t GetRenderTextureCount();
    // The rendering camera's pixel viewport (camera hook); false without one.
    static bool GetCameraViewport(RectInt& viewport);

private:
    bool CreateSurfacesChecked();
    void LinkIntoList();
    void UnlinkFromList();

    RenderTextureDesc m_Desc;
    TextureID m_DepthTextureID;
    RenderSurfaceBase* m_ColorSurface;
    RenderSurfaceBase* m_ResolvedColorSurface;
    RenderSurfaceBase* m_DepthSurface;
    uint64_t m_RegisteredMemorySize;
    bool m_InList;
    bool m_DepthIsMultisampled;
    bool m_HasDepthTexture;
};

// Resolves a multisampled render texture into its resolved surface.
void ResolveAntiAliasedSurface(RenderTexture& texture);
// Grabs the current target into a surface and counts the grab.
void GrabIntoSurface(RenderSurfaceBase* surface, RenderSurfaceBase* depth, int x, int y, int width, int height);

// What render textures ask of the camera code, installed by it; any entry
// may be null.
struct RenderTextureHooks
{
    // Cameras drop target-buffer references to a surface of the texture
    // that goes away.
    void (*releaseCameraTargetBuffer)(RenderSurfaceBase* surface, RenderTexture* texture) = nullptr;
    // Cameras drop a target texture that goes away.
    void (*releaseCameraTargetTexture)(RenderTexture* texture) = nullptr;
    // The rendering camera's pixel viewport; false when no camera renders.
    bool (*getCurrentCameraViewport)(RectInt& viewport) = nullptr;
};
void SetRenderTextureHooks(const RenderTextureHooks& hooks);

// The surface map is made at graphics start-up and freed at shutdown.
void CreateRenderTextureSurfaceMap();
void DestroyRenderTextureSurfaceMap();
