#pragma once
// The device's GL-style immediate-mode collector: begin a primitive, give
// vertices with normal, colour and texture coordinates, end. Vertices go
// straight into a chunk of the device's dynamic vertex buffer and are drawn
// when the primitive ends or the chunk is full.

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// One vertex: position, normal, colour and four texture coordinates, all
// float32 in one 88-byte stream.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertexData) == 88, "immediate vertices are 88 bytes");

// The fixed layout of the collector's vertices and the device declaration
// for each channel mask it is asked to draw with.
class ImmediateVertexFormat
{
public:
    enum { kChannelCount = 7, kAllChannels = 127 };

    ImmediateVertexFormat();
    const VertexChannelsLayout& GetLayout() const { return m_Layout; }
    // The layout's channels within `channelMask`.
    void BuildLayout(uint32_t channelMask, VertexChannelsLayout& out) const;
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t channelMask);

private:
    VertexChannelsLayout m_Layout;
    VertexDeclaration* m_Declarations[kAllChannels + 1];
};

struct ImmediateModeState
{
    enum { kChunkVertices = 768 };

    explicit ImmediateModeState(GfxDevice& owner);
    ~ImmediateModeState();

    void Begin(int topology, uint32_t channelMask);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    void TexCoord(int unit, float x, float y, float z);
    void End();
    // Position and normal zero, colour white, texture coordinates zero.
    void ResetCurrentVertex();
    bool IsOpen() const { return writePointer != nullptr; }

    // Primitives `vertexCount` vertices of `topology` make.
    static int PrimitiveCount(int topology, int vertexCount);

    GfxDevice* device;
    int32_t channelMask;
    ImmediateVertexFormat* vertexFormat;
    uint8_t* writePointer;
    DynamicVBOChunkHandle chunk;
    ImmediateVertexData current;
    ImmediateVertexData saved;
    int32_t topology;
    int32_t count;
    uint8_t skipShaderCheck;

private:
    void AcquireChunk();
    void DrawAndCloseChunk();
};
