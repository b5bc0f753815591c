#pragma once
// The per-vertex data of a geometry holder: up to eight channels laid out in
// up to four interleaved streams inside one 32-byte aligned block (16 spare
// bytes at the end, so vector code may read past the last vertex). Streams
// follow from channel masks: each stream holds its channels in channel order
// without gaps, and starts on a multiple of 16 bytes.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/SerializeUtility.h"

enum ShaderChannel : int
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8
};

enum
{
    kMaxVertexStreamsMesh = 4,
    kVertexChannelsAll = 0xFF,
    kSkinnedStream0Mask = 0x83,
    kSkinnedStream1Mask = 0x7C
};

// The word a channel goes by in messages ("vertices", "normals", ...).
const char* GetShaderChannelName(int channel);

struct VertexChannelFormat
{
    uint8_t format;
    uint8_t dimension;
};

struct VertexStreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
};

typedef VertexChannelFormat VertexChannelFormats[kShaderChannelCount];
typedef uint32_t VertexStreamMasks[kMaxVertexStreamsMesh];

const VertexChannelFormats& GetDefaultChannelFormats();
const VertexStreamMasks& GetDefaultStreamMasks();
const VertexStreamMasks& GetSkinnedStreamMasks();

struct ChannelInfoSerialized
{
    uint8_t stream, offset, format, dimension;
    DECLARE_SERIALIZE_NO_PPTR(ChannelInfo)
    static constexpr size_t GetMinimumSerializedSize() { return 4; }
};

class VertexData
{
public:
    VertexData();
    // The channels of `channelMask` that the source holds, in the source's
    // formats and streams.
    VertexData(const VertexData& source, uint32_t channelMask, MemLabelId label);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    void Swap(VertexData& other);
    void FreeData();

    void RebuildLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const VertexStreamMasks& streams,
                       const VertexChannelFormats& formats);
    // Relayout keeping the data of channels present before and after.
    bool Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask, const VertexStreamMasks& streams,
                const VertexChannelFormats& formats);
    // A view of caller memory with one tightly packed channel in stream 0.
    void WrapChannel(void* data, uint32_t vertexCount, int channel, VertexChannelFormat format);
    void InitChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    void SwapEndianess();

    void GetChannelFormats(VertexChannelFormats& out) const;
    void GetStreamMasks(VertexStreamMasks& out) const;

    // {pointer to the channel of the vertex, stream stride}; {null, 1} when
    // the channel is absent or there is no block.
    uint8_t* GetChannelData(int channel, uint32_t firstVertex, uint32_t& stride);
    const uint8_t* GetChannelData(int channel, uint32_t firstVertex, uint32_t& stride) const;

    bool HasChannel(int channel) const { return channel >= 0 && channel < 8 && m_Channels[channel].dimension != 0; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const VertexStreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    size_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    bool IsFloatLayout() const { return m_FloatLayout; }
    // The stream's first vertex inside the block.
    const uint8_t* GetStreamData(int stream) const { return m_Data != nullptr ? m_Data + m_Streams[stream].offset : nullptr; }

    // Serialized form: m_CurrentChannels, m_VertexCount, m_Channels and the
    // typeless m_DataSize bytes. A read whose records, formats, dimensions
    // or byte count are inconsistent logs an error and leaves no vertices.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }
    static constexpr bool MightContainPPtr() { return false; }

private:
    void AllocateBlock(size_t dataSize);
    // Channels and streams byte for byte those of the other vertex data.
    bool SameLayout(const VertexData& other) const;
    void ComputeFloatLayoutFlag();
    bool ValidateStoredChannels() const;
    void Clear();
    template<class TransferFunction>
    void ReadStoredChannels(TransferFunction& transfer, dynamic_array<ChannelInfoSerialized>& stored);

    ChannelInfo m_Channels[kShaderChannelCount];
    VertexStreamInfo m_Streams[kMaxVertexStreamsMesh];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    size_t m_DataSize;
    bool m_FloatLayout;
    bool m_OwnsData;
    MemLabelId m_Label;
};

// Per-channel copy with conversion of `vertexCount` vertices.
void ConvertVertexData(uint32_t vertexCount, uint32_t channelMask, const VertexStreamInfo* sourceStreams,
                       const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                       const VertexStreamInfo* targetStreams, const ChannelInfo* targetChannels, uint8_t* targetData);
void ConvertVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& target);

// Layouts built by code that makes its own vertices (all in stream 0).
uint32_t BuildChannelLayoutFromMask(uint32_t mask, const VertexChannelFormats& formats, ChannelInfo out[8]);
uint32_t BuildChannelLayoutFromMasks(uint32_t explicitMask, const VertexChannelFormats& explicitFormats,
                                     uint32_t defaultMask, const VertexChannelFormats& defaultFormats,
                                     ChannelInfo out[8]);
uint32_t CalculateChannelOffsets(uint32_t mask, const VertexChannelFormats& formats, uint32_t* outOffsets);
void CopyChannelLayout(const ChannelInfo* source, ChannelInfo* target);
bool ChannelLayoutLess(const ChannelInfo* a, const ChannelInfo* b);

float VertexHalfToFloat(uint16_t half);
