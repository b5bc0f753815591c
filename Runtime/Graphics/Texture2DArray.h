/*
 * Declares three texture classes of the same working shape, so a change to one often has a
 * counterpart in the others. InitTexture takes the dimensions, format and mip choice, m_Data
 * points at the pixels, and UploadTexture and DeleteGpuTexture are the device side, with
 * m_IsUploaded as its flag. The CPU copy and the device texture are let go by separate calls:
 * DropImageData goes to FreeData, UnloadFromGfxDevice to DeleteGpuTexture. The inline accessors
 * just report fields, so callers test IsReadable() and a null GetData() themselves.
 */
#pragma once
// Layered textures: `Texture2DArray` (slices), `CubemapArray` (cubes of six
// square faces) and `Texture3D` (a volume). Each keeps its whole CPU copy
// in one block (every layer with its mip chain) and uploads it with one
// device call.

#include "Runtime/Graphics/Texture.h"

// One width, height and format serve the whole array, so slices differ in their pixels alone.
// m_Depth is a count of images here, not a third dimension that shrinks with the mip level.
class Texture2DArray : public Texture
{
    DECLARE_OBJECT_CLASS(Texture2DArray, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture2DArray(MemLabelId label, ObjectCreationMode mode);
    ~Texture2DArray() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // Reports the CPU block's size field and adds nothing for the device texture. The cast narrows
    // the 64-bit size where size_t has 32 bits.
    size_t GetRuntimeMemorySize() const override { return (size_t)m_DataSize; }
    bool IsReloadable() const override;
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetSliceCount() const override { return m_Depth; }
    int GetDimension() const override { return kTexDim2DArray; }
    bool IsReadable() const override { return m_IsReadable; }
    // `force` makes no difference: either value ends in DeleteGpuTexture().
    void UnloadFromGfxDevice(bool force) override { DeleteGpuTexture(); }
    void UploadToGfxDevice() override;
    void AwakeOnLoadingThread() override;
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipMips) override;
    bool ExtractImageFromData(ImageReference& image, int blitMode, bool chooseMip, int face) override;

    bool InitTexture(int width, int height, int depth, int format, bool mipChain);
    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    void UploadTexture();
    void DeleteGpuTexture();

    int GetFormat() const { return m_Format; }
    const uint8_t* GetData() const { return m_Data; }
    // Hands out the object's own block, not a copy, so the pointer must not be kept across
    // DropImageData(). Writing through it leaves m_IsUploaded as it was; new pixels need another
    // upload to reach the device.
    uint8_t* GetData() { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint64_t GetSliceDataSize() const { return m_SliceDataSize; }
    bool IsUploaded() const { return m_IsUploaded; }
    // Changes the flag and nothing else: no pixels are allocated, freed or uploaded.
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // Frees the CPU copy; the layout stays (its pixels come from elsewhere).
    void DropImageData() { FreeData(); }

protected:
    void FreeData();

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Depth;
    int32_t m_Format;
    uint8_t* m_Data;
    uint64_t m_DataSize;
    uint64_t m_SliceDataSize;
    bool m_IsUploaded;
    bool m_IsReadable;
};

// Not registered: made only by the built-in texture setup.
class CubemapArray : public Texture
{
    DECLARE_OBJECT_CLASS(CubemapArray, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    CubemapArray(MemLabelId label, ObjectCreationMode mode);
    ~CubemapArray() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return m_DataSize; }
    bool IsReloadable() const override;
    int GetWidth() const override { return m_Width; }
    // Faces are square, so no height is stored and the width answers for both.
    int GetHeight() const override { return m_Width; }
    // Counts faces, not cubes: an m_CubemapCount of 4 gives 24 slices.
    int GetSliceCount() const override { return 6 * m_CubemapCount; }
    int GetDimension() const override { return kTexDimCubeArray; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override { DeleteGpuTexture(); }
    void UploadToGfxDevice() override;
    void AwakeOnLoadingThread() override;
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipMips) override;
    bool ExtractImageFromData(ImageReference& image, int blitMode, bool chooseMip, int face) override;
    // Virtual, but GetSliceCount() reads m_CubemapCount directly, so overriding this alone does
    // not change the slice count.
    virtual int GetCubemapCount() const { return m_CubemapCount; } // 48

    bool InitTexture(int width, int height, int cubemapCount, int format, bool mipChain);
    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    void UploadTexture();
    void DeleteGpuTexture();

    int GetFormat() const { return m_Format; }
    const uint8_t* GetData() const { return m_Data; }
    uint8_t* GetData() { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint32_t GetFaceDataSize() const { return m_FaceDataSize; }
    bool IsUploaded() const { return m_IsUploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void DropImageData() { FreeData(); }

protected:
    void FreeData();

    int32_t m_Width;
    int32_t m_CubemapCount;
    int32_t m_Format;
    uint8_t* m_Data;
    // Sizes are 32-bit in this class and 64-bit in the other two, so the block's size must stay
    // below 4 GiB. With 2048x2048 faces of 4 bytes per pixel and no mips, a cube takes 96 MiB: 42
    // cubes (4032 MiB) fit the field, 43 (4128 MiB) do not.
    uint32_t m_DataSize;
    uint32_t m_FaceDataSize;
    bool m_IsUploaded;
    bool m_IsReadable;
};

// Unlike array slices, the layers of a volume shrink in number from one mip level to the next:
// 4x4x4 is followed by 2x2x2 and 1x1x1, which is 64 + 8 + 1 = 73 texels. A layer therefore has no
// mip chain of its own, and the class has no per-slice size field.
class Texture3D : public Texture
{
    DECLARE_OBJECT_CLASS(Texture3D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture3D(MemLabelId label, ObjectCreationMode mode);
    ~Texture3D() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    size_t GetRuntimeMemorySize() const override { return (size_t)m_DataSize; }
    bool IsReloadable() const override;
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    // Same value as GetDepth(): the layers of the full-size level, not of the smaller ones.
    int GetSliceCount() const override { return m_Depth; }
    int GetDimension() const override { return kTexDim3D; }
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool force) override { DeleteGpuTexture(); }
    void UploadToGfxDevice() override;
    void AwakeOnLoadingThread() override;
    void FillAsyncUploadCommand(AsyncUploadCommand& command, int skipMips) override;
    bool ExtractImageFromData(ImageReference& image, int blitMode, bool chooseMip, int face) override;

    bool InitTexture(int width, int height, int depth, int format, bool mipChain);
    void Apply(bool updateMipmaps);
    void RebuildMipMap();
    void UploadTexture();
    void DeleteGpuTexture();

    int GetDepth() const { return m_Depth; }
    int GetFormat() const { return m_Format; }
    const uint8_t* GetData() const { return m_Data; }
    uint8_t* GetData() { return m_Data; }
    uint64_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_IsUploaded; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    void DropImageData() { FreeData(); }

protected:
    void FreeData();

    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Depth;
    int32_t m_Format;
    uint8_t* m_Data;
    uint64_t m_DataSize;
    bool m_IsUploaded;
    bool m_IsReadable;
};

// Bytes of a volume's mip levels (uncompressed formats), 0 for no levels.
uint64_t ComputeTexture3DSize(int mipCount, int width, int height, int depth, int format);

Texture2DArray* CreateTexture2DArrayObject(int awakeMode, MemLabelId label);
CubemapArray* CreateCubemapArrayObject(int awakeMode, MemLabelId label);
Texture3D* CreateTexture3DObject(int awakeMode, MemLabelId label);
