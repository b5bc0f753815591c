#pragma once
// Resources of the Metal layer: buffers and textures on CPU memory, samplers,
// libraries "compiled" by recording their source, functions found by their
// declared entry points, and the pipeline and depth-stencil state objects.

#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "Platform/Metal/MetalDescriptors.h"
#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalPixelFormat.h"
#include "Platform/Metal/MetalTypes.h"

namespace Metal
{
    class Device;

    class Buffer : public Object
    {
    public:
        Buffer(Device* device, size_t length, uint32_t options);
        const char* GetClassName() const override { return "MTLBuffer"; }
        // The CPU address (null for private storage).
        void* Contents() const { return IsPrivate() ? nullptr : m_Data; }
        size_t Length() const { return m_Length; }
        uint32_t GetOptions() const { return m_Options; }
        bool IsPrivate() const { return (m_Options & (3u << 4)) == kResourceStorageModePrivate; }
        // The bytes whatever the storage (for the layer's execution and tests).
        uint8_t* Data() const { return m_Data; }

    protected:
        ~Buffer() override;

    private:
        uint8_t* m_Data;
        size_t m_Length;
        uint32_t m_Options;
    };

    // The texel memory of a texture and of every view made from it.
    struct TextureStorage
    {
        PixelFormatInfo info;
        TextureType type;
        uint32_t width, height, depth;
        uint32_t mipCount, layerCount, samples;
        // One plane per (layer, level), layer-major.
        std::vector<std::vector<uint8_t>> planes;

        uint32_t LevelWidth(uint32_t level) const { return std::max(1u, width >> level); }
        uint32_t LevelHeight(uint32_t level) const { return std::max(1u, height >> level); }
        uint32_t LevelDepth(uint32_t level) const { return type == kTextureType3D ? std::max(1u, depth >> level) : 1u; }
        size_t RowPitch(uint32_t level) const { return RowBytes(info, LevelWidth(level)) * samples; }
        size_t ImagePitch(uint32_t level) const { return RowPitch(level) * BlockRows(info, LevelHeight(level)); }
        uint8_t* Plane(uint32_t layer, uint32_t level) { return planes[layer * mipCount + level].data(); }
        size_t PlaneSize(uint32_t layer, uint32_t level) const { return planes[layer * mipCount + level].size(); }
    };

    class Texture : public Object
    {
    public:
        // A texture of its own storage from a descriptor (checked by the device).
        Texture(Device* device, const TextureDescriptor& descriptor, bool framebufferOnly);
        // A view of another texture's storage.
        Texture(Texture* parent, PixelFormat format, TextureType type, Range levels, Range slices);
        const char* GetClassName() const override { return "MTLTexture"; }

        PixelFormat GetPixelFormat() const { return m_Format; }
        TextureType GetTextureType() const { return m_Type; }
        uint32_t GetWidth() const { return m_Storage->LevelWidth(m_BaseLevel); }
        uint32_t GetHeight() const { return m_Storage->LevelHeight(m_BaseLevel); }
        uint32_t GetDepth() const { return m_Storage->LevelDepth(m_BaseLevel); }
        uint32_t GetMipmapLevelCount() const { return m_LevelCount; }
        uint32_t GetArrayLength() const;
        uint32_t GetSampleCount() const { return m_Storage->samples; }
        uint32_t GetUsage() const { return m_Usage; }
        StorageMode GetStorageMode() const { return m_StorageMode; }
        bool IsFramebufferOnly() const { return m_FramebufferOnly; }
        Texture* GetParentTexture() const { return m_Parent; }
        Device* GetDevice() const { return m_Device; }

        // CPU writes and reads of a region of one level and slice. Refused
        // (logged, nothing done) outside the texture, on multisampled,
        // memoryless or framebuffer-only textures, or with too short pitches.
        bool ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                           size_t bytesPerImage);
        bool ReplaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow)
        {
            return ReplaceRegion(region, level, 0, bytes, bytesPerRow, 0);
        }
        bool GetBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const Region& region, uint32_t level,
                      uint32_t slice) const;
        bool GetBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const
        {
            return GetBytes(bytes, bytesPerRow, 0, region, level, 0);
        }

        // Views (owned by the caller); null when the format's size differs or
        // the ranges fall outside.
        Texture* NewTextureView(PixelFormat format);
        Texture* NewTextureView(PixelFormat format, TextureType type, Range levels, Range slices);

        // The layer's own access: storage layer and level of a view's slice
        // and level.
        TextureStorage& GetStorage() const { return *m_Storage; }
        uint32_t StorageLevel(uint32_t level) const { return m_BaseLevel + level; }
        uint32_t StorageLayer(uint32_t slice) const { return m_BaseLayer + slice; }
        // Layers a view slice covers (6 faces per cube slice).
        uint32_t LayersPerSlice() const;
        // Whether a region lies inside a level (checked with the block shape).
        bool CheckRegion(const Region& region, uint32_t level, uint32_t slice, const char* what) const;
        // Fills a level's contents of one layer with poison (memoryless and
        // don't-care contents).
        void Poison(uint32_t level, uint32_t slice);

    protected:
        ~Texture() override;

    private:
        Device* m_Device;
        Texture* m_Parent;
        std::shared_ptr<TextureStorage> m_Storage;
        PixelFormat m_Format;
        TextureType m_Type;
        uint32_t m_BaseLevel, m_LevelCount, m_BaseLayer, m_LayerCount;
        uint32_t m_Usage;
        StorageMode m_StorageMode;
        bool m_FramebufferOnly;
    };

    class SamplerState : public Object
    {
    public:
        explicit SamplerState(const SamplerDescriptor& descriptor);
        const char* GetClassName() const override { return "MTLSamplerState"; }
        const SamplerDescriptor& GetDescriptor() const { return *m_Descriptor; }

    protected:
        ~SamplerState() override;

    private:
        SamplerDescriptor* m_Descriptor;
    };

    class Library;
    class Function : public Object
    {
    public:
        Function(Library* library, const std::string& name, FunctionType type);
        const char* GetClassName() const override { return "MTLFunction"; }
        const std::string& GetName() const { return m_Name; }
        FunctionType GetFunctionType() const { return m_Type; }
        Library* GetLibrary() const { return m_Library; }
        // Fragment functions: the colour attachments the function writes, and
        // those it reads by framebuffer fetch, as its attributes give them
        // (-1 for an index the layer cannot evaluate).
        const std::vector<int>& GetColorOutputs() const { return m_ColorOutputs; }
        const std::vector<int>& GetColorInputs() const { return m_ColorInputs; }

    protected:
        ~Function() override;

    private:
        friend class Library;
        Library* m_Library;
        std::string m_Name;
        FunctionType m_Type;
        std::vector<int> m_ColorOutputs, m_ColorInputs;
    };

    class Library : public Object
    {
    public:
        // `active` is the source with its conditional blocks resolved and
        // `defines` the macros it defined (PreprocessSource).
        Library(Device* device, const std::string& source, const std::string& active,
                const std::map<std::string, std::string>& defines, bool fastMath);
        const char* GetClassName() const override { return "MTLLibrary"; }
        const std::string& GetSource() const { return m_Source; }
        const std::string& GetActiveSource() const { return m_Active; }
        bool IsFastMath() const { return m_FastMath; }
        // The entry of that name (owned by the caller), or null when the
        // source declares no vertex, fragment or kernel function so named.
        Function* NewFunctionWithName(const char* name);
        // Entry points the source declares, in order.
        const std::vector<std::pair<std::string, FunctionType>>& GetEntryPoints() const { return m_Entries; }

    protected:
        ~Library() override;

    private:
        Device* m_Device;
        std::string m_Source, m_Active;
        std::map<std::string, std::string> m_Defines;
        bool m_FastMath;
        std::vector<std::pair<std::string, FunctionType>> m_Entries;
    };
    // The entry points a source declares (used by Library; exposed for tests).
    std::vector<std::pair<std::string, FunctionType>> FindEntryPoints(const std::string& source);

    // Resolves the conditional directives (#if, #ifdef, #ifndef, #elif, #else,
    // #endif over defined(), !, &&, || and integers) and collects the
    // object-like #define lines of the active text. Inactive lines and every
    // directive line become empty lines, so line numbers keep. False with a
    // reason for unbalanced or unreadable directives.
    bool PreprocessSource(const std::string& source, std::string& active, std::map<std::string, std::string>& defines,
                          std::string& reason);

    // The colour attachment indices of fragment function `entry` of a
    // preprocessed source: its outputs (a struct return type's [[color(n)]]
    // members; any other non-void return type writes colour 0) and its
    // framebuffer-fetch inputs ([[color(n)]] parameters). An attribute may
    // give n as a literal or as an element of a constant array whose
    // initialiser is a brace list or a macro defined as one.
    void FindColorAttachments(const std::string& active, const std::map<std::string, std::string>& defines,
                              const std::string& entry, std::vector<int>& outputs, std::vector<int>& inputs);

    // The programs the layer executes, known by their entry names.
    enum BuiltinProgram
    {
        kProgramNone = 0,
        kProgramClear,     // "mtlClearVertexShader" + "mtlClearFragmentShader"
        kProgramFinalBlit  // "vprog" + "fshader"
    };

    class RenderPipelineState : public Object
    {
    public:
        explicit RenderPipelineState(const RenderPipelineDescriptor& descriptor);
        const char* GetClassName() const override { return "MTLRenderPipelineState"; }
        const RenderPipelineDescriptor& GetDescriptor() const { return *m_Descriptor; }
        PixelFormat GetColorFormat(int index) const { return m_Descriptor->ColorAttachment(index)->pixelFormat; }
        uint32_t GetSampleCount() const { return m_Descriptor->sampleCount; }
        BuiltinProgram GetBuiltinProgram() const { return m_Program; }

    protected:
        ~RenderPipelineState() override;

    private:
        RenderPipelineDescriptor* m_Descriptor; // a private copy
        BuiltinProgram m_Program;
    };

    class ComputePipelineState : public Object
    {
    public:
        explicit ComputePipelineState(Function* function);
        const char* GetClassName() const override { return "MTLComputePipelineState"; }
        Function* GetFunction() const { return m_Function; }
        uint32_t GetMaxTotalThreadsPerThreadgroup() const { return 512; }

    protected:
        ~ComputePipelineState() override;

    private:
        Function* m_Function;
    };

    class DepthStencilState : public Object
    {
    public:
        struct Face
        {
            bool enabled = false;
            CompareFunction compare = kCompareAlways;
            StencilOperation stencilFail = kStencilKeep, depthFail = kStencilKeep, pass = kStencilKeep;
            uint32_t readMask = 0xFF, writeMask = 0xFF;
        };
        explicit DepthStencilState(const DepthStencilDescriptor& descriptor);
        const char* GetClassName() const override { return "MTLDepthStencilState"; }
        CompareFunction depthCompare;
        bool depthWrite;
        Face front, back;
    };
}
