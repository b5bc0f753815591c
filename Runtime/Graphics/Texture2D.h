#pragma once
// `Texture2D`: a 2D texture that keeps its pixels on the CPU side (a
// reference-counted SharedTextureData) as well as on the GPU. Its creation,
// serialization, upload with the conversions the device needs, and pixel
// access. The base of `Cubemap`.

#include "Runtime/Graphics/Texture.h"

struct ColorRGBAf;
struct ColorRGBA32;

// Creation flags of InitTexture (m_InitFlags).
enum Texture2DInitFlags : uint32_t
{
    kTextureInitMipMaps = 1u << 0,
    kTextureInitNoFill = 1u << 2,
    kTextureInitKeepGPUTextures = 1u << 3,
    kTextureInitNative = 1u << 4
};

// Usage mode 6: the data is always padded, never scaled.
enum { kTexUsageAlwaysPadded = 6 };

// Transfer flag of the loader: keep the pixel buffer of a texture that is
// not readable.
enum : uint32_t { kTransferKeepPixelBuffer = 0x1000000 };
// Whether a reading transfer may leave a texture without a pixel buffer:
// the texture is not readable and the loader did not ask to keep it.
bool CanSkipPixelBuffer(const Texture& texture, uint32_t transferFlags);

// ---- SharedTextureData helpers

// A new record of the given images; allocate makes the pixel buffer (image
// size x image count, plus one pixel of slack for uncompressed formats),
// fill sets it to 0xCD. Null when the sizes overflow or memory is short.
SharedTextureData* CreateSharedTextureData(MemLabelId label, int width, int height, int format, uint64_t imageSize,
                                           int imageCount, int mipCount, bool allocate, bool fill);
void RetainSharedTextureData(SharedTextureData* data);
void ReleaseSharedTextureData(SharedTextureData* data);
// The pixels of a mip level of an image, and the level's byte size.
uint8_t* GetSharedTextureLevel(SharedTextureData& data, int image, int mip);
uint64_t GetSharedTextureLevelSize(const SharedTextureData& data, int mip);

class Texture2D : public Texture
{
    DECLARE_OBJECT_CLASS(Texture2D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return sizeof(*this); }

    void ApplySettings() override;
    TextureID GetTextureID() const override { return m_HasUnscaledTexture ? m_UnscaledTexID : m_TexID; }
    int GetGPUWidth() const override { return m_GLWidth; }
    int GetGPUHeight() const override { return m_GLHeight; }
    void GetTexelSize(float& x, float& y) const override;
    bool IsNonPowerOfTwoAllowed() const override;
    bool IsReloadable() const override;
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetDimension() const override { return m_TextureDimension; }
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipMips) override;
    bool CompleteStreamedUpload() override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;
    bool ExtractImageFromData(ImageReference& image, int blitMode, bool chooseMip, int face) override;

    virtual void UploadTexture();                                      // 48
    virtual int GetTextureFormat() const { return m_TextureFormat; }   // 49
    virtual bool InitTexture(int width, int height, int format, uint32_t flags, int imageCount, int mipCount,
                             intptr_t nativeTexture);                  // 50
    virtual void UpdateImageData();                                    // 51
    virtual void UpdateImageDataKeepMips();                            // 52
    virtual void RebuildMipMap();                                      // 53

    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // Replaces the pixel data with size bytes split evenly over the images
    // (crunched data has no size rule of its own); false when they do not
    // split or the size does not fit a 32-bit count.
    bool AssignImageData(const uint8_t* bytes, uint64_t size);
    void UnshareTextureData();
    // A view of a mip level of an image (uncompressed data only).
    bool ExtractImage(ImageReference& image, int face, int mipLevel);

    // Pixel access (the caller applies the texture afterwards).
    bool CheckPixelDataAccess() const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    bool GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors, int image) const;
    bool GetPixels32Rect(int x, int y, int width, int height, int mipLevel, ColorRGBA32* colors, int image) const;
    // A whole mip level of image 0 as RGBA32 into a buffer of bufferSize
    // pixels, compressed formats decoded (a level below the block size gives
    // a whole block).
    bool GetPixels32(int mipLevel, ColorRGBA32* colors, int bufferSize) const;
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mipLevel, int image);
    void SetPixels32(int mipLevel, const ColorRGBA32* colors, int colorCount);
    void ReadPixels(int image, int srcX, int srcY, int width, int height, int destX, int destY, bool flipY,
                    bool rebuildMipmaps);

    // The format of the pixel data: that of the record, else the stored one
    // (-1 read as ARGB32).
    int GetDataFormat() const;
    SharedTextureData* GetTextureData() const { return m_TexData; }
    int GetImageCount() const { return m_ImageCount; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    uint32_t GetInitFlags() const { return m_InitFlags; }
    bool IsUploaded() const { return m_IsUploaded; }
    bool HasUnscaledTexture() const { return m_HasUnscaledTexture; }
    bool IsPowerOfTwo() const { return m_IsPowerOfTwo; }
    bool IsUnreloadable() const { return m_IsUnreloadable; }
    // An unreloadable texture's device data is neither released nor reloaded
    // from disk (its pixels exist nowhere else).
    void SetIsUnreloadable(bool unreloadable) { m_IsUnreloadable = unreloadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Whether the texture keeps a mip chain: it was made with one, or it has
    // more than one level.
    bool IsMipMapped() const { return (m_InitFlags & kTextureInitMipMaps) != 0 || HasMipMap(); }
    TextureID GetUnscaledTextureID() const { return m_UnscaledTexID; }

protected:
    // How many images a stored record must hold (6 for cube maps).
    virtual int GetExpectedImageCount() const { return 1; }
    void DeleteGPUTextures();
    void DropTextureData();
    // Re-creation with validated arguments (InitTexture's last step).
    void Recreate(int width, int height, int format, uint64_t imageSize, uint32_t flags, int imageCount, int mipCount);
    // Main and unscaled upload images; both hold a reference each.
    void PrepareUploadData(SharedTextureData*& main, SharedTextureData*& unscaled);
    // The reading half of the transfer, after the Texture part.
    template<class TransferFunction>
    void TransferReadImages(TransferFunction& transfer);
    bool IsStoredRecordValid(int width, int height, int format, int mipCount, int imageCount, int completeSize,
                             uint32_t byteCount) const;

    int32_t m_TextureDimension;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_TextureFormat;
    int32_t m_CompleteImageSize;
    int32_t m_ImageCount;
    int32_t m_GLWidth;
    int32_t m_GLHeight;
    uint32_t m_InitFlags;
    bool m_IsPowerOfTwo;
    bool m_IsUploaded;
    bool m_HasUnscaledTexture;
    bool m_IsReadable;
    bool m_IsUnreloadable;
    TextureID m_UnscaledTexID;
    // Messages logged once per texture (not readable, no data, degenerate).
    mutable uint8_t m_LoggedAccessMessages;
};

// The checks of the script-facing GetPixels on the block size: negative
// sizes raise an argument exception, a product past 32 bits gives null.
enum ScriptPixelBlockCheck { kScriptPixelBlockValid = 0, kScriptPixelBlockNegative = 1, kScriptPixelBlockOverflow = 2 };
int CheckScriptPixelBlock(int width, int height);

// ---- Upload helpers

struct TextureUploadRequest
{
    TextureID texture;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int width = 0, height = 0;
    int mipCount = 1;
    int format = 0;
    int forcedFallbackFormat = 4;
    uint32_t uploadFlags = 1;
    int usageMode = 0;
    int colorSpace = 0;
    int masterTextureLimit = 0;
    GfxDevice* device = nullptr;
    bool padded = false;
    bool downscaleFallback = false;
};
bool UploadTexture2DData(const TextureUploadRequest& request);

int CalculateGLSize(int size, bool mipmaps, int format);
bool SupportsNonPowerOfTwo(bool mipmaps);
int ChooseMipLevelForSize(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
// Drops top levels for the master texture limit (never below 8 pixels) and
// for the device's maximum size; false when the image still does not fit.
bool SkipMipLevels(int skip, int format, int mipCount, uint64_t& offset, int& width, int& height, int& skipped,
                   int reduce);

// Creates a Texture2D as built-in and procedural code does: allocated under
// the label, given an instance id, reset and woken with the awake mode.
Texture2D* CreateTexture2DObject(int awakeMode, MemLabelId label);
