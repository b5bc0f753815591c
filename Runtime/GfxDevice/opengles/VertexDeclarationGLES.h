#pragma once
// Vertex declarations of the OpenGL ES device and the binding of a
// declaration's channels to vertex attributes at draw time. Binding is dense:
// the k-th channel the program reads is attribute k.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GfxDeviceGLES;

class VertexDeclarationGLES : public VertexDeclaration
{
public:
    VertexDeclarationGLES();
    explicit VertexDeclarationGLES(const VertexChannelsLayout& layout);
    ~VertexDeclarationGLES() override {}

    const VertexChannelsLayout& GetLayout() const { return m_Layout; }

private:
    VertexChannelsLayout m_Layout;
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// Binds the channels of `channelMask` (bit j: the program reads channel j)
// from the streams. A channel whose stream index equals `streamCount` reads
// the device's default vertex stream of `defaultStreamVertexCount` vertices
// (none when 0). Attributes 1 and up that were not bound are disabled.
void BindVertexAttributes(GfxDeviceGLES& device, uint32_t channelMask, const VertexDeclarationGLES* declaration,
                          const VertexStreamSource* streams, uint32_t baseVertex, int streamCount,
                          uint32_t defaultStreamVertexCount);
