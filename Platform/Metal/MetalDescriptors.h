/*
 * Declares the objects that carry settings from a caller to the code that creates states, textures
 * and render passes. A caller gets a Bundle for the framework path, asks it for a Class, creates
 * an instance, edits its fields and child objects, and hands it on. Simple settings are public
 * fields whose defaults are given here, while held objects sit behind accessors. Those accessors
 * return borrowed pointers, so a caller that needs one for longer than the descriptor keeps it
 * must retain it.
 */
#pragma once
// The descriptor classes of the Metal layer. The backend reaches them through
// the framework bundle by class name (Bundle::ClassNamed) and makes instances
// with Class::New(); descriptors are plain value holders that retain the
// objects put into them.

#include <string>

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalTypes.h"

namespace Metal
{
    // Pointers are all this header needs of these two types, so forward declarations are enough.
    class Texture;
    class Function;

    // A class handle: its name and how to make an instance (owned by caller).
    class Class
    {
    public:
        // A plain function pointer, so a handle carries no state beyond its two pointers.
        typedef Object* (*Constructor)();
        // Keeps the name pointer without copying the text, so the string must outlive the handle;
        // a string literal does.
        Class(const char* name, Constructor constructor) : m_Name(name), m_Constructor(constructor) {}
        const char* GetName() const { return m_Name; }
        // Calls through the pointer unchecked, so a handle must be built with a real constructor
        // function.
        Object* New() const { return m_Constructor(); }
        // Creates an instance and checks its real type with dynamic_cast. On a mismatch the new
        // object is released and null returned, so nothing leaks: the MTLSamplerDescriptor handle
        // asked for a TextureDescriptor gives null. Asking for a base class works, such as
        // RenderPassAttachmentDescriptor from the colour attachment handle.
        template <class T>
        T* NewAs() const
        {
            Object* object = New();
            T* typed = dynamic_cast<T*>(object);
            if (typed == nullptr)
                ReleaseRef(object);
            return typed;
        }

    private:
        const char* m_Name;
        Constructor m_Constructor;
    };

    // The framework bundle: classNamed: for the descriptor classes.
    class Bundle : public Object
    {
    public:
        const char* GetClassName() const override { return "NSBundle"; }
        // Null for a name the framework does not have.
        const Class* ClassNamed(const char* name) const;
        const std::string& GetPath() const { return m_Path; }
        // The bundle at a path (only the framework's path is known); owned by
        // the caller, null for another path.
        static Bundle* NewWithPath(const char* path);
        // Has nothing to do, because the class table is compiled in; ClassNamed gives the same
        // answers whether or not this was called.
        bool Load() { return true; }

    private:
        // Private, so instances come from NewWithPath, which checks the path first.
        explicit Bundle(const std::string& path) : m_Path(path) {}
        std::string m_Path;
    };
    extern const char* const kFrameworkPath;

    // The defaults make stencil testing a no-op: the comparison passes for every fragment, each
    // outcome keeps the stored value, and both masks have all 32 bits set.
    class StencilDescriptor : public Object
    {
    public:
        const char* GetClassName() const override { return "MTLStencilDescriptor"; }
        CompareFunction stencilCompareFunction = kCompareAlways;
        StencilOperation stencilFailureOperation = kStencilKeep;
        StencilOperation depthFailureOperation = kStencilKeep;
        StencilOperation depthStencilPassOperation = kStencilKeep;
        uint32_t readMask = 0xFFFFFFFF;
        uint32_t writeMask = 0xFFFFFFFF;
    };

    // By default the depth comparison passes everything and depth is not written, so an untouched
    // descriptor neither rejects fragments nor changes the depth buffer.
    class DepthStencilDescriptor : public Object
    {
    public:
        DepthStencilDescriptor();
        const char* GetClassName() const override { return "MTLDepthStencilDescriptor"; }
        CompareFunction depthCompareFunction = kCompareAlways;
        bool depthWriteEnabled = false;
        StencilDescriptor* GetFrontFaceStencil() const { return m_Front; }
        StencilDescriptor* GetBackFaceStencil() const { return m_Back; }
        // Null disables stencil testing on that face.
        void SetFrontFaceStencil(StencilDescriptor* stencil) { Assign(m_Front, stencil); }
        // The two faces are separate slots with separate references, so one StencilDescriptor may
        // be set on both; editing it then affects both.
        void SetBackFaceStencil(StencilDescriptor* stencil) { Assign(m_Back, stencil); }

    protected:
        // Protected, so outside code can neither delete a descriptor nor declare one as a local
        // variable; its life ends through the reference count.
        ~DepthStencilDescriptor() override;

    private:
        StencilDescriptor* m_Front = nullptr;
        StencilDescriptor* m_Back = nullptr;
    };

    // One vertex input. The offset counts bytes from the start of a vertex in the buffer numbered
    // bufferIndex, and the layout with that same index supplies the stride.
    class VertexAttributeDescriptor : public Object
    {
    public:
        const char* GetClassName() const override { return "MTLVertexAttributeDescriptor"; }
        VertexFormat format = kVertexFormatInvalid;
        uint32_t offset = 0;
        uint32_t bufferIndex = 0;
    };

    // How to step through one vertex buffer. The stride is the distance in bytes between elements.
    // With per-instance stepping, stepRate is the number of instances that share an element: at 2,
    // instances 0 and 1 read the first element and 2 and 3 the second.
    class VertexBufferLayoutDescriptor : public Object
    {
    public:
        const char* GetClassName() const override { return "MTLVertexBufferLayoutDescriptor"; }
        uint32_t stride = 0;
        VertexStepFunction stepFunction = kStepPerVertex;
        uint32_t stepRate = 1;
    };

    class VertexDescriptor : public Object
    {
    public:
        VertexDescriptor();
        const char* GetClassName() const override { return "MTLVertexDescriptor"; }
        // The index is not checked and must lie in 0..kMaxVertexAttributes-1. Slots have no
        // setter: callers change the returned object, which this descriptor owns.
        VertexAttributeDescriptor* Attribute(int index) const { return m_Attributes[index]; }
        // Same contract as Attribute, with kMaxBufferBindings as the limit.
        VertexBufferLayoutDescriptor* Layout(int index) const { return m_Layouts[index]; }
        void Reset();

    protected:
        ~VertexDescriptor() override;

    private:
        VertexAttributeDescriptor* m_Attributes[kMaxVertexAttributes];
        VertexBufferLayoutDescriptor* m_Layouts[kMaxBufferBindings];
    };

    class RenderPipelineColorAttachmentDescriptor : public Object
    {
    public:
        const char* GetClassName() const override { return "MTLRenderPipelineColorAttachmentDescriptor"; }
        PixelFormat pixelFormat = kPixelFormatInvalid;
        bool blendingEnabled = false;
        // Blend factors and operations are plain integers, not enum types, so the compiler will
        // not notice a factor passed where an operation belongs.
        uint32_t sourceRGBBlendFactor = 1, destinationRGBBlendFactor = 0, rgbBlendOperation = 0;
        uint32_t sourceAlphaBlendFactor = 1, destinationAlphaBlendFactor = 0, alphaBlendOperation = 0;
        uint32_t writeMask = kColorWriteAll;
    };

    class RenderPipelineDescriptor : public Object
    {
    public:
        RenderPipelineDescriptor();
        const char* GetClassName() const override { return "MTLRenderPipelineDescriptor"; }
        // Unchecked index, valid in 0..kMaxColorAttachments-1. A slot whose pixelFormat stays
        // kPixelFormatInvalid counts as unused when the device validates the pipeline.
        RenderPipelineColorAttachmentDescriptor* ColorAttachment(int index) const { return m_Colors[index]; }
        Function* GetVertexFunction() const { return m_VertexFunction; }
        Function* GetFragmentFunction() const { return m_FragmentFunction; }
        VertexDescriptor* GetVertexDescriptor() const { return m_VertexDescriptor; }
        void SetVertexFunction(Function* function);
        void SetFragmentFunction(Function* function);
        // The descriptor is shared, not duplicated, so later edits to it, including its Reset,
        // show through this pipeline descriptor.
        void SetVertexDescriptor(VertexDescriptor* descriptor);
        PixelFormat depthAttachmentPixelFormat = kPixelFormatInvalid;
        PixelFormat stencilAttachmentPixelFormat = kPixelFormatInvalid;
        uint32_t sampleCount = 1;
        bool alphaToCoverageEnabled = false;
        void Reset();

    protected:
        ~RenderPipelineDescriptor() override;

    private:
        RenderPipelineColorAttachmentDescriptor* m_Colors[kMaxColorAttachments];
        Function* m_VertexFunction = nullptr;
        Function* m_FragmentFunction = nullptr;
        VertexDescriptor* m_VertexDescriptor = nullptr;
    };

    // Holds just the kernel function. It starts null, and the device refuses to create a pipeline
    // until a function of kernel type has been set.
    class ComputePipelineDescriptor : public Object
    {
    public:
        const char* GetClassName() const override { return "MTLComputePipelineDescriptor"; }
        Function* GetComputeFunction() const { return m_Function; }
        void SetComputeFunction(Function* function);

    protected:
        ~ComputePipelineDescriptor() override;

    private:
        Function* m_Function = nullptr;
    };

    // Settings common to colour, depth and stencil attachments; the derived classes add a clear
    // value of the fitting type. It can also be created on its own, since the class table lists
    // it.
    class RenderPassAttachmentDescriptor : public Object
    {
    public:
        const char* GetClassName() const override { return "MTLRenderPassAttachmentDescriptor"; }
        Texture* GetTexture() const { return m_Texture; }
        Texture* GetResolveTexture() const { return m_ResolveTexture; }
        void SetTexture(Texture* texture);
        void SetResolveTexture(Texture* texture);
        // Select the mip level, the array slice or cube face, and the plane of a 3D texture to
        // render into. The resolve fields on the next line do the same for the resolve texture.
        uint32_t level = 0, slice = 0, depthPlane = 0;
        uint32_t resolveLevel = 0, resolveSlice = 0, resolveDepthPlane = 0;
        // With DontCare for both actions, old contents need not be loaded and results need not be
        // kept. An attachment whose pixels matter after the pass needs an explicit store action.
        LoadAction loadAction = kLoadActionDontCare;
        StoreAction storeAction = kStoreActionDontCare;
        // Copies the fields (and references) of another attachment.
        void CopyFrom(const RenderPassAttachmentDescriptor& other);

    protected:
        ~RenderPassAttachmentDescriptor() override;

    private:
        Texture* m_Texture = nullptr;
        Texture* m_ResolveTexture = nullptr;
    };

    class RenderPassColorAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
    public:
        const char* GetClassName() const override { return "MTLRenderPassColorAttachmentDescriptor"; }
        ClearColor clearColor;
    };

    class RenderPassDepthAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
    public:
        const char* GetClassName() const override { return "MTLRenderPassDepthAttachmentDescriptor"; }
        // The far end of Metal's 0..1 depth range, so with a less-than test anything nearer passes
        // after a clear.
        double clearDepth = 1.0;
    };

    class RenderPassStencilAttachmentDescriptor : public RenderPassAttachmentDescriptor
    {
    public:
        const char* GetClassName() const override { return "MTLRenderPassStencilAttachmentDescriptor"; }
        uint32_t clearStencil = 0;
    };

    // Owns a fixed set of attachment objects for its whole life. A caller sets textures and
    // actions on them through the accessors; the objects themselves cannot be replaced.
    class RenderPassDescriptor : public Object
    {
    public:
        RenderPassDescriptor();
        const char* GetClassName() const override { return "MTLRenderPassDescriptor"; }
        // Unchecked index, valid in 0..kMaxColorAttachments-1.
        RenderPassColorAttachmentDescriptor* ColorAttachment(int index) const { return m_Colors[index]; }
        RenderPassDepthAttachmentDescriptor* DepthAttachment() const { return m_Depth; }
        RenderPassStencilAttachmentDescriptor* StencilAttachment() const { return m_Stencil; }
        // A deep copy (owned by the caller).
        RenderPassDescriptor* Copy() const;

    protected:
        ~RenderPassDescriptor() override;

    private:
        RenderPassColorAttachmentDescriptor* m_Colors[kMaxColorAttachments];
        RenderPassDepthAttachmentDescriptor* m_Depth;
        RenderPassStencilAttachmentDescriptor* m_Stencil;
    };

    class SamplerDescriptor : public Object
    {
    public:
        const char* GetClassName() const override { return "MTLSamplerDescriptor"; }
        SamplerMinMagFilter minFilter = kFilterNearest, magFilter = kFilterNearest;
        SamplerMipFilter mipFilter = kMipFilterNotMipmapped;
        // The device accepts 1 to 16 and refuses to create a sampler for anything else.
        uint32_t maxAnisotropy = 1;
        SamplerAddressMode sAddressMode = kAddressClampToEdge, tAddressMode = kAddressClampToEdge,
                           rAddressMode = kAddressClampToEdge;
        CompareFunction compareFunction = kCompareNever;
        // The upper clamp defaults to the largest finite float, so in practice it does not limit
        // the mip level.
        float lodMinClamp = 0.0f, lodMaxClamp = 3.402823466e+38f;
    };

    // The defaults describe a valid texture: 2D, 1x1, one level, one sample, readable by shaders.
    // Limits and combinations of fields are checked when the device creates the texture, not when
    // fields are set.
    class TextureDescriptor : public Object
    {
    public:
        const char* GetClassName() const override { return "MTLTextureDescriptor"; }
        // The 2D convenience constructor (autoreleased): all mip levels down
        // to 1x1 when mipmapped.
        static TextureDescriptor* Texture2DDescriptor(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped);
        // copyWithZone: (owned by the caller).
        TextureDescriptor* Copy() const;
        TextureType textureType = kTextureType2D;
        PixelFormat pixelFormat = kPixelFormatRGBA8Unorm;
        uint32_t width = 1, height = 1, depth = 1;
        uint32_t mipmapLevelCount = 1, sampleCount = 1, arrayLength = 1;
        // A bit mask. Rendering into the texture needs kTextureUsageRenderTarget, which the
        // default does not include.
        uint32_t usage = kTextureUsageShaderRead;
        StorageMode storageMode = kStorageModeShared;
    };

    class CompileOptions : public Object
    {
    public:
        const char* GetClassName() const override { return "MTLCompileOptions"; }
        // Matches what NewLibraryWithSource assumes when it is given no options at all.
        bool fastMathEnabled = true;
    };
}
