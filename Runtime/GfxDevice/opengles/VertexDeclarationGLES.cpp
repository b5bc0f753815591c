/*
 * Makes vertex declarations that hold one channel layout each, and turns such a layout into
 * attribute bindings at draw time. The cache class supplies creation and destruction, paired on
 * the same memory label. BindVertexAttributes walks the channel mask, finds the buffer and stride
 * of each channel's stream and hands the interface a buffer name, format and byte offset.
 */
#include "Runtime/GfxDevice/opengles/VertexDeclarationGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/BufferPoolGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Logging/LogAssert.h"

VertexDeclarationGLES::VertexDeclarationGLES()
{
    memset(&m_Layout, 0, sizeof(m_Layout));
}

VertexDeclarationGLES::VertexDeclarationGLES(const VertexChannelsLayout& layout) : m_Layout(layout) {}

VertexDeclarationCacheGLES::~VertexDeclarationCacheGLES()
{
    // Done here and not left to the base destructor: by then a virtual call no longer reaches this
    // class's DestroyVertexDeclaration.
    ClearVertexDeclarations();
}

VertexDeclaration* VertexDeclarationCacheGLES::CreateVertexDeclaration(const VertexChannelsLayout& layout)
{
    return VELMO_NEW(VertexDeclarationGLES, kMemGfxDevice, layout);
}

void VertexDeclarationCacheGLES::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    VELMO_DELETE(declaration, kMemGfxDevice);
}

void BindVertexAttributes(GfxDeviceGLES& device, uint32_t channelMask, const VertexDeclarationGLES* declaration,
                          const VertexStreamSource* streams, uint32_t baseVertex, int streamCount,
                          uint32_t defaultStreamVertexCount)
{
    GLInterfaceGLES& api = device.GetInterface();
    // The interface keeps state for a fixed number of attributes.
    int maxAttributes = GetGraphicsCaps()->gles.maxAttributes;
    if (maxAttributes > kGLMaxVertexAttributes)
        maxAttributes = kGLMaxVertexAttributes;
    uint32_t enabled = 0;
    int attribute = 0;
    for (int channel = 0; channel < kMaxVertexChannels && (channelMask >> channel) != 0; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        // The number is taken before the skips below, so a channel without data still uses up its
        // attribute: mask 0b1011 gives channels 0, 1 and 3 the attributes 0, 1 and 2 even when
        // channel 1 has no buffer.
        const int index = attribute++;
        if (declaration == nullptr)
            continue;
        const ChannelInfo& info = declaration->GetLayout().channels[channel];
        if (info.dimension == 0 || info.stream > streamCount)
            continue;
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
        if (info.stream == streamCount)
        {
            if (defaultStreamVertexCount == 0)
                continue;
            buffer = device.GetDefaultVertexBuffer(0, defaultStreamVertexCount, &stride);
        }
        else
        {
            buffer = streams[info.stream].buffer;
            stride = streams[info.stream].stride;
        }
        const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetDataBuffer() : nullptr;
        if (data == nullptr)
            continue;
        if (index >= maxAttributes)
        {
            ConsolePrint("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", index,
                         maxAttributes);
            continue;
        }
        // The base vertex is folded into the offset in 64 bits: offset 12, base vertex 100 and
        // stride 32 give 12 + 3200 = 3212.
        api.SetVertexAttribute(index, data->GetName(), info.format, info.dimension, stride,
                               (uint64_t)info.offset + (uint64_t)baseVertex * stride);
        enabled |= 1u << index;
    }
    for (int index = 1; index < maxAttributes; ++index)
        if ((enabled & (1u << index)) == 0)
            api.DisableVertexAttribute(index);
}
