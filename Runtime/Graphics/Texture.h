#pragma once
// `Texture`, the abstract base of every GPU texture object: the GPU texture
// id, sampler settings and their application, usage mode and stored colour
// space, texel size, mip count, streamed-data reference and its queued
// upload. Also the process-wide texture state: the master texture limit,
// the map from texture ids back to textures, and the reload of every
// texture on the device.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct AsyncUploadCommand;
struct ImageReference;

// A queued streamed upload: done once the command's generation moved on.
struct AsyncUploadHandle
{
    AsyncUploadCommand* command = nullptr;
    uint32_t generation = 0;
};



class Texture : public NamedObject
{
    DECLARE_OBJECT_CLASS(Texture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;

    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;
    bool VirtualSlot12() const override { return true; }

    virtual void ApplySettings();                                     // 24
    virtual TextureID GetTextureID() const { return m_TexID; }        // 25
    virtual int GetGPUWidth() const { return GetWidth(); }            // 26
    virtual int GetGPUHeight() const { return GetHeight(); }          // 27
    virtual void GetTexelSize(float& x, float& y) const { x = m_TexelSizeX; y = m_TexelSizeY; } // 28
    virtual bool HasMipMap() const { return m_MipCount > 1; }         // 29
    virtual int GetMipmapCount() const { return m_MipCount; }         // 30
    virtual int GetShadowSamplingMode() const { return kShadowSamplingUntouched; } // 31
    virtual bool IsDepthTexture() const { return false; }             // 32
    virtual bool IsNonPowerOfTwoAllowed() const { return false; }     // 33
    virtual bool IsReloadable() const { return true; }                // 34
    virtual bool IsBindingSuppressed() const { return false; }        // 35
    virtual bool IsBoundMultisampled() const { return false; }        // 36
    virtual int GetWidth() const = 0;                                 // 37
    virtual int GetHeight() const = 0;                                // 38
    virtual int GetSliceCount() const { return 1; }                   // 39
    virtual int GetDimension() const = 0;                             // 40
    virtual int GetVRUsage() const { return 0; }                      // 41
    virtual void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipMips) {} // 42
    virtual bool CompleteStreamedUpload();                            // 43
    virtual bool IsReadable() const { return true; }                  // 44
    virtual void UnloadFromGfxDevice(bool force) = 0;                 // 45
    virtual void UploadToGfxDevice() = 0;                             // 46
    virtual bool ExtractImageFromData(ImageReference& image, int blitMode, bool chooseMip, int face) = 0; // 47

    // Setters store the value and re-apply the device state when it changed.
    void SetFilterMode(int mode);
    void SetAnisoLevel(int level);
    void SetWrapMode(int mode);
    void SetUsageMode(int mode);
    void SetStoredColorSpace(int colorSpace);
    void SetStoredColorSpaceNoApply(int colorSpace) { m_ColorSpace = colorSpace; }
    void SetMipBias(float bias);

    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    // What scripts read as the wrap mode: the U direction.
    int GetWrapMode() const { return m_TextureSettings.m_WrapU; }
    int GetUsageMode() const { return m_UsageMode; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    // m_ColorSpace while the active colour space is linear, else 0.
    int GetActiveColorSpaceSelector() const;
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    TextureID GetMainTextureID() const { return m_TexID; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamData() { return m_StreamData; }
    const AsyncUploadHandle& GetAsyncUploadHandle() const { return m_AsyncUploadHandle; }
    int GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }

    // True when the caller must not upload from memory: the texture was
    // reloaded from its file instead (no data and not readable).
    static bool ReloadFromDiskKeepSettings(Texture& texture, const void* data, bool readable);
    // Queues the streamed upload of the texture's resource-file data
    // (loading thread); nothing when the texture has no streamed data.
    static void QueueStreamedUpload(Texture& texture, uint32_t uploadFlags, int skipMips);
    bool IsAvailableOnDisk() const;

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    SharedTextureData* m_TexData;
    int32_t m_UsageMode;
    int32_t m_ColorSpace;
    int32_t m_ForcedFallbackFormat;
    bool m_DownscaleFallback;
    float m_TexelSizeX;
    float m_TexelSizeY;
    int32_t m_MipCount;
    StreamingInfo m_StreamData;
    AsyncUploadHandle m_AsyncUploadHandle;
};

// Process-wide operations.
void SetMasterTextureLimit(int limit, bool reloadAll);
int GetMasterTextureLimit();
void ReloadAllTextures(bool unload, bool reload, bool force);

// The map from texture ids back to their textures. Register keeps an
// existing entry.
void RegisterTextureID(TextureID id, Texture* texture);
bool UnregisterTextureID(TextureID id);
Texture* FindTextureByID(TextureID id);

// What the texture code needs from the subsystems above it, installed by
// them at start-up; any entry may be null.
struct TextureHooks
{
    // Clears every global shader texture property that holds the id.
    void (*removeTextureFromGlobalProperties)(TextureID id) = nullptr;
    // The procedural materials rebuild their textures.
    void (*reloadProceduralTextures)(bool unload, bool reload) = nullptr;
    // Whether the texture is a procedural texture (skipped by reloads).
    bool (*isProceduralTexture)(const Texture& texture) = nullptr;
    // Every sprite refreshes its cached texture data.
    void (*refreshSprites)() = nullptr;
};
void SetTextureHooks(const TextureHooks& hooks);
const TextureHooks& GetTextureHooks();

// Registers the texture classes (Texture, Texture2D, Cubemap, arrays, 3D,
// sprites) and creates the id map.
void RegisterTextureClasses();
