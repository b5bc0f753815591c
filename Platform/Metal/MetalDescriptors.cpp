/*
 * Creates descriptor objects by class name and manages the children and references they hold.
 * ClassNamed looks a name up in a static table, and the entry it finds creates the object through
 * Make. Descriptors with attribute, layout or attachment slots allocate those children in the
 * constructor and release them in the destructor, so the code in between edits them in place.
 * Functions, textures and the vertex descriptor come from outside and are held by reference
 * through setters, which the reset and copy code uses too.
 */
#include "Platform/Metal/MetalDescriptors.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalResources.h"

namespace Metal
{
    // The extern declaration in the header gives this constant external linkage; without it, a
    // const at namespace scope would be private to this file and other users would not link.
    const char* const kFrameworkPath = "/System/Library/Frameworks/Metal.framework";

    namespace
    {
        // Wraps new T() in a function of the Class::Constructor type, so a single table can hold
        // classes of different types. T must be complete here, derive from Object and have a
        // default constructor.
        template <class T>
        Object* Make()
        {
            return new T();
        }
        // The names ClassNamed can find. Each string equals what GetClassName returns for the type
        // beside it, so keep the two in step. A descriptor class left out of the table still
        // compiles, but looking it up gives null.
        const Class s_Classes[] = {
            Class("MTLDepthStencilDescriptor", &Make<DepthStencilDescriptor>),
            Class("MTLStencilDescriptor", &Make<StencilDescriptor>),
            Class("MTLRenderPipelineDescriptor", &Make<RenderPipelineDescriptor>),
            Class("MTLComputePipelineDescriptor", &Make<ComputePipelineDescriptor>),
            Class("MTLRenderPipelineColorAttachmentDescriptor", &Make<RenderPipelineColorAttachmentDescriptor>),
            Class("MTLRenderPassDescriptor", &Make<RenderPassDescriptor>),
            Class("MTLRenderPassAttachmentDescriptor", &Make<RenderPassAttachmentDescriptor>),
            Class("MTLRenderPassColorAttachmentDescriptor", &Make<RenderPassColorAttachmentDescriptor>),
            Class("MTLRenderPassDepthAttachmentDescriptor", &Make<RenderPassDepthAttachmentDescriptor>),
            Class("MTLRenderPassStencilAttachmentDescriptor", &Make<RenderPassStencilAttachmentDescriptor>),
            Class("MTLSamplerDescriptor", &Make<SamplerDescriptor>),
            Class("MTLVertexDescriptor", &Make<VertexDescriptor>),
            Class("MTLVertexAttributeDescriptor", &Make<VertexAttributeDescriptor>),
            Class("MTLVertexBufferLayoutDescriptor", &Make<VertexBufferLayoutDescriptor>),
            Class("MTLTextureDescriptor", &Make<TextureDescriptor>),
            Class("MTLCompileOptions", &Make<CompileOptions>),
        };
    }

    // Linear search with an exact, case-sensitive match. The result points into the static table,
    // so it stays valid after the bundle is released and must not be deleted.
    const Class* Bundle::ClassNamed(const char* name) const
    {
        // strcmp has undefined behaviour on a null pointer, so null is answered before the loop.
        if (name == nullptr)
            return nullptr;
        for (const Class& c : s_Classes)
            if (std::strcmp(c.GetName(), name) == 0)
                return &c;
        return nullptr;
    }

    Bundle* Bundle::NewWithPath(const char* path)
    {
        // The whole string has to match: the framework path with a slash added at the end already
        // gives null.
        if (path == nullptr || std::strcmp(path, kFrameworkPath) != 0)
            return nullptr;
        return new Bundle(path);
    }

    // Both faces stay null until a setter is called; unlike the slots of a vertex or pass
    // descriptor, they are not allocated here.
    DepthStencilDescriptor::DepthStencilDescriptor() {}
    DepthStencilDescriptor::~DepthStencilDescriptor()
    {
        ReleaseRef(m_Front);
        ReleaseRef(m_Back);
    }

    // Fills every slot up front, so Attribute and Layout return a real object for any index in
    // range, and Reset and the destructor can dereference the slots without a null check.
    VertexDescriptor::VertexDescriptor()
    {
        for (auto& a : m_Attributes)
            a = new VertexAttributeDescriptor();
        for (auto& l : m_Layouts)
            l = new VertexBufferLayoutDescriptor();
    }
    VertexDescriptor::~VertexDescriptor()
    {
        for (auto* a : m_Attributes)
            a->Release();
        for (auto* l : m_Layouts)
            l->Release();
    }
    // Writes the defaults into the existing children instead of making new ones, so pointers
    // obtained earlier from Attribute or Layout stay valid. The values repeat the field
    // initialisers in the header; change both together, or a reset descriptor will differ from a
    // new one.
    void VertexDescriptor::Reset()
    {
        for (auto* a : m_Attributes)
        {
            a->format = kVertexFormatInvalid;
            a->offset = 0;
            a->bufferIndex = 0;
        }
        for (auto* l : m_Layouts)
        {
            l->stride = 0;
            l->stepFunction = kStepPerVertex;
            l->stepRate = 1;
        }
    }

    RenderPipelineDescriptor::RenderPipelineDescriptor()
    {
        for (auto& c : m_Colors)
            c = new RenderPipelineColorAttachmentDescriptor();
    }
    RenderPipelineDescriptor::~RenderPipelineDescriptor()
    {
        for (auto* c : m_Colors)
            c->Release();
        ReleaseRef(m_VertexFunction);
        ReleaseRef(m_FragmentFunction);
        ReleaseRef(m_VertexDescriptor);
    }
    // The header just forward-declares Function, so the setters that count references on it are
    // defined in this file.
    void RenderPipelineDescriptor::SetVertexFunction(Function* function) { Assign(m_VertexFunction, function); }
    void RenderPipelineDescriptor::SetFragmentFunction(Function* function) { Assign(m_FragmentFunction, function); }
    void RenderPipelineDescriptor::SetVertexDescriptor(VertexDescriptor* descriptor)
    {
        Assign(m_VertexDescriptor, descriptor);
    }
    // Returns a descriptor to its freshly constructed settings so it can be reused. Colour
    // attachment objects are kept and overwritten, so pointers to them survive.
    void RenderPipelineDescriptor::Reset()
    {
        for (auto* c : m_Colors)
        {
            c->pixelFormat = kPixelFormatInvalid;
            c->blendingEnabled = false;
            c->writeMask = kColorWriteAll;
            c->sourceRGBBlendFactor = c->sourceAlphaBlendFactor = 1;
            c->destinationRGBBlendFactor = c->destinationAlphaBlendFactor = 0;
            c->rgbBlendOperation = c->alphaBlendOperation = 0;
        }
        // Going through the setters with null gives up the held references now, not when the
        // descriptor is destroyed.
        SetVertexFunction(nullptr);
        SetFragmentFunction(nullptr);
        SetVertexDescriptor(nullptr);
        depthAttachmentPixelFormat = stencilAttachmentPixelFormat = kPixelFormatInvalid;
        sampleCount = 1;
        alphaToCoverageEnabled = false;
    }

    ComputePipelineDescriptor::~ComputePipelineDescriptor() { ReleaseRef(m_Function); }
    void ComputePipelineDescriptor::SetComputeFunction(Function* function) { Assign(m_Function, function); }

    RenderPassAttachmentDescriptor::~RenderPassAttachmentDescriptor()
    {
        ReleaseRef(m_Texture);
        ReleaseRef(m_ResolveTexture);
    }
    void RenderPassAttachmentDescriptor::SetTexture(Texture* texture) { Assign(m_Texture, texture); }
    void RenderPassAttachmentDescriptor::SetResolveTexture(Texture* texture) { Assign(m_ResolveTexture, texture); }
    // Uses the setters for the textures, so this attachment gets its own references and both
    // attachments refer to the same textures. Clear values belong to the derived classes and are
    // not touched; a caller copying a whole attachment has to copy them as well.
    void RenderPassAttachmentDescriptor::CopyFrom(const RenderPassAttachmentDescriptor& other)
    {
        SetTexture(other.m_Texture);
        SetResolveTexture(other.m_ResolveTexture);
        level = other.level;
        slice = other.slice;
        depthPlane = other.depthPlane;
        resolveLevel = other.resolveLevel;
        resolveSlice = other.resolveSlice;
        resolveDepthPlane = other.resolveDepthPlane;
        loadAction = other.loadAction;
        storeAction = other.storeAction;
    }

    // The slot pointers have no initialisers in the header, so this constructor must fill all of
    // them; the accessors, Copy and the destructor rely on that.
    RenderPassDescriptor::RenderPassDescriptor()
    {
        for (auto& c : m_Colors)
            c = new RenderPassColorAttachmentDescriptor();
        m_Depth = new RenderPassDepthAttachmentDescriptor();
        m_Stencil = new RenderPassStencilAttachmentDescriptor();
    }
    RenderPassDescriptor::~RenderPassDescriptor()
    {
        for (auto* c : m_Colors)
            c->Release();
        m_Depth->Release();
        m_Stencil->Release();
    }
    RenderPassDescriptor* RenderPassDescriptor::Copy() const
    {
        // The constructor gives the copy its own attachment objects, and the values are then
        // copied into them. Editing an attachment of the copy therefore leaves this pass
        // unchanged, though both refer to the same textures.
        RenderPassDescriptor* copy = new RenderPassDescriptor();
        for (int i = 0; i < kMaxColorAttachments; ++i)
        {
            copy->m_Colors[i]->CopyFrom(*m_Colors[i]);
            copy->m_Colors[i]->clearColor = m_Colors[i]->clearColor;
        }
        copy->m_Depth->CopyFrom(*m_Depth);
        copy->m_Depth->clearDepth = m_Depth->clearDepth;
        copy->m_Stencil->CopyFrom(*m_Stencil);
        copy->m_Stencil->clearStencil = m_Stencil->clearStencil;
        copy->SetLabel(GetLabel());
        return copy;
    }

    TextureDescriptor* TextureDescriptor::Texture2DDescriptor(PixelFormat format, uint32_t width, uint32_t height,
                                                              bool mipmapped)
    {
        TextureDescriptor* d = new TextureDescriptor();
        d->pixelFormat = format;
        d->width = width;
        d->height = height;
        uint32_t levels = 1;
        // Adds one level per halving of the larger side until it reaches 1. For 300x200 the sizes
        // 300, 150, 75, 37, 18, 9, 4 and 2 each add one to the initial 1, giving 9 levels. A zero
        // size gives one level and is left for the device to reject.
        if (mipmapped)
            for (uint32_t size = std::max(width, height); size > 1; size >>= 1)
                ++levels;
        d->mipmapLevelCount = levels;
        return AutoreleaseRef(d);
    }

    // Fields are copied one by one onto a default descriptor. A field added to the class must be
    // added here too, or copies will silently carry its default.
    TextureDescriptor* TextureDescriptor::Copy() const
    {
        TextureDescriptor* d = new TextureDescriptor();
        d->textureType = textureType;
        d->pixelFormat = pixelFormat;
        d->width = width;
        d->height = height;
        d->depth = depth;
        d->mipmapLevelCount = mipmapLevelCount;
        d->sampleCount = sampleCount;
        d->arrayLength = arrayLength;
        d->usage = usage;
        d->storageMode = storageMode;
        d->SetLabel(GetLabel());
        return d;
    }
}
