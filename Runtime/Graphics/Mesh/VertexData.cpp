#include "Runtime/Graphics/Mesh/VertexData.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kChannelNames[kShaderChannelCount] = {"vertices", "normals", "colors", "uv",
                                                        "uv2", "uv3", "uv4", "tangents"};
const VertexChannelFormats kDefaultFormats = {{kVertexFormatFloat, 3}, {kVertexFormatFloat, 3},
                                              {kVertexFormatColor, 4}, {kVertexFormatFloat, 2},
                                              {kVertexFormatFloat, 2}, {kVertexFormatFloat, 2},
                                              {kVertexFormatFloat, 2}, {kVertexFormatFloat, 4}};
const VertexStreamMasks kDefaultStreams = {kVertexChannelsAll, 0, 0, 0};
const VertexStreamMasks kSkinnedStreams = {kSkinnedStream0Mask, kSkinnedStream1Mask, 0, 0};
const size_t kBlockPadding = 16;
const size_t kBlockAlignment = 32;

uint8_t ChannelSize(const ChannelInfo& c)
{
    return c.format < kVertexFormatKinds ? (uint8_t)(GetVertexFormatSize(c.format) * c.dimension) : 0;
}

uint8_t ChannelSize(const VertexChannelFormat& c)
{
    return c.format < kVertexFormatKinds ? (uint8_t)(GetVertexFormatSize(c.format) * c.dimension) : 0;
}

bool IsIntegerFormat(int f) { return f >= kVertexFormatUInt8 && f <= kVertexFormatSInt32; }
bool IsFloatOrByteFormat(int f)
{
    return f == kVertexFormatFloat || f == kVertexFormatFloat16 || f == kVertexFormatColor ||
           f == kVertexFormatUNorm8 || f == kVertexFormatSNorm8;
}

bool IsSupportedConversion(int from, int to)
{
    if (IsIntegerFormat(from) && IsIntegerFormat(to))
        return true;
    if (!IsFloatOrByteFormat(from) || !IsFloatOrByteFormat(to))
        return false;
    const bool fromFloat = from == kVertexFormatFloat || from == kVertexFormatFloat16;
    const bool toFloat = to == kVertexFormatFloat || to == kVertexFormatFloat16;
    // Byte formats convert only to and from the float formats.
    return fromFloat || toFloat;
}

float ReadFloatComponent(int format, const uint8_t* p)
{
    switch (format)
    {
        case kVertexFormatFloat:
        {
            float v;
            memcpy(&v, p, 4);
            return v;
        }
        case kVertexFormatFloat16:
        {
            uint16_t h;
            memcpy(&h, p, 2);
            return VertexHalfToFloat(h);
        }
        case kVertexFormatColor:
        case kVertexFormatUNorm8: return (float)p[0] / 255.0f;
        case kVertexFormatSNorm8: return (float)(int8_t)p[0] * (1.0f / 127.0f);
        default: return 0.0f;
    }
}

void WriteFloatComponent(int format, float v, uint8_t* p)
{
    // A NaN stored in a normalised format becomes 0 (the clamps below pass it).
    if (v != v && format != kVertexFormatFloat && format != kVertexFormatFloat16)
        v = 0.0f;
    switch (format)
    {
        case kVertexFormatFloat: memcpy(p, &v, 4); break;
        case kVertexFormatFloat16:
        {
            const uint16_t h = FloatToHalf(v);
            memcpy(p, &h, 2);
            break;
        }
        case kVertexFormatColor:
        case kVertexFormatUNorm8:
        {
            const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
            p[0] = (uint8_t)(int)(c * 255.0f + 0.5f);
            break;
        }
        case kVertexFormatSNorm8:
        {
            const float c = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
            // In double: in float the step below rounds -63.0 down to -64.
            double w = (double)(c * 127.0f + 0.5f);
            if (w < 0.0)
                w -= 0.99999994;
            p[0] = (uint8_t)(int8_t)(int)w;
            break;
        }
        default: break;
    }
}

int64_t ReadIntComponent(int format, const uint8_t* p)
{
    switch (format)
    {
        case kVertexFormatUInt8: return p[0];
        case kVertexFormatSInt8: return (int8_t)p[0];
        case kVertexFormatUInt16: { uint16_t v; memcpy(&v, p, 2); return v; }
        case kVertexFormatSInt16: { int16_t v; memcpy(&v, p, 2); return v; }
        case kVertexFormatUInt32: { uint32_t v; memcpy(&v, p, 4); return v; }
        case kVertexFormatSInt32: { int32_t v; memcpy(&v, p, 4); return v; }
        default: return 0;
    }
}

void WriteIntComponent(int format, int64_t v, uint8_t* p)
{
    const uint32_t bits = (uint32_t)v;
    memcpy(p, &bits, (size_t)GetVertexFormatSize(format));
}

// The component a target channel gets where the source has none.
void WriteDefaultComponent(int channel, int component, int format, uint8_t* p)
{
    memset(p, 0, (size_t)GetVertexFormatSize(format));
    if (channel != kShaderChannelVertex || component != 3 || IsIntegerFormat(format))
        return;
    if (format == kVertexFormatFloat || format == kVertexFormatFloat16)
        WriteFloatComponent(format, 1.0f, p);
    else if (format == kVertexFormatColor || format == kVertexFormatUNorm8)
        p[0] = 255;
    else if (format == kVertexFormatSNorm8)
        p[0] = 127;
}

// A channel of N bytes a vertex copied between interleaved layouts; the
// fixed size lets the copy compile to plain moves.
template<size_t N>
void CopyStrided(uint32_t count, const uint8_t* source, uint32_t sourceStride, uint8_t* target, uint32_t targetStride)
{
    for (uint32_t v = 0; v < count; ++v)
        memcpy(target + (size_t)v * targetStride, source + (size_t)v * sourceStride, N);
}

void ConvertChannel(uint32_t count, int channel, const ChannelInfo& s, const uint8_t* source, uint32_t sourceStride,
                    const ChannelInfo& t, uint8_t* target, uint32_t targetStride)
{
    if (s.format == t.format)
    {
        const size_t sourceSize = ChannelSize(s), targetSize = ChannelSize(t);
        const size_t copy = sourceSize < targetSize ? sourceSize : targetSize;
        // Both sides packed: one block.
        if (copy == targetSize && sourceStride == copy && targetStride == copy)
        {
            memcpy(target, source, (size_t)count * copy);
            return;
        }
        switch (copy == targetSize ? copy : 0)
        {
            case 4: CopyStrided<4>(count, source, sourceStride, target, targetStride); return;
            case 8: CopyStrided<8>(count, source, sourceStride, target, targetStride); return;
            case 12: CopyStrided<12>(count, source, sourceStride, target, targetStride); return;
            case 16: CopyStrided<16>(count, source, sourceStride, target, targetStride); return;
            default: break;
        }
        for (uint32_t v = 0; v < count; ++v)
        {
            memcpy(target + (size_t)v * targetStride, source + (size_t)v * sourceStride, copy);
            memset(target + (size_t)v * targetStride + copy, 0, targetSize - copy);
        }
        return;
    }
    if (!IsSupportedConversion(s.format, t.format))
    {
        ErrorString(FormatString("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)",
                                 s.format, t.format, s.dimension, t.dimension)
                        .c_str());
        return;
    }
    const int sourceComponent = GetVertexFormatSize(s.format), targetComponent = GetVertexFormatSize(t.format);
    const int shared = s.dimension < t.dimension ? s.dimension : t.dimension;
    const bool integers = IsIntegerFormat(s.format);
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* in = source + (size_t)v * sourceStride;
        uint8_t* out = target + (size_t)v * targetStride;
        for (int c = 0; c < shared; ++c)
        {
            if (integers)
                WriteIntComponent(t.format, ReadIntComponent(s.format, in + c * sourceComponent), out + c * targetComponent);
            else
                WriteFloatComponent(t.format, ReadFloatComponent(s.format, in + c * sourceComponent),
                                    out + c * targetComponent);
        }
        for (int c = shared; c < t.dimension; ++c)
            WriteDefaultComponent(channel, c, t.format, out + c * targetComponent);
    }
}
} // namespace

float VertexHalfToFloat(uint16_t half)
{
    const uint32_t sign = (uint32_t)(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
            bits = sign;
        else
        {
            // Subnormal: normalise into a float.
            int e = -1;
            do
            {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400) == 0);
            bits = sign | ((uint32_t)(127 - 15 - e) << 23) | ((mantissa & 0x3FF) << 13);
        }
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

const char* GetShaderChannelName(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kChannelNames[channel] : "";
}

const VertexChannelFormats& GetDefaultChannelFormats() { return kDefaultFormats; }
const VertexStreamMasks& GetDefaultStreamMasks() { return kDefaultStreams; }
const VertexStreamMasks& GetSkinnedStreamMasks() { return kSkinnedStreams; }

template<class TransferFunction>
void ChannelInfoSerialized::Transfer(TransferFunction& transfer)
{
    TRANSFER(stream);
    TRANSFER(offset);
    TRANSFER(format);
    TRANSFER(dimension);
}

// ---- VertexData

VertexData::VertexData()
    : m_VertexSize(0)
    , m_Data(nullptr)
    , m_CurrentChannels(0)
    , m_VertexCount(0)
    , m_DataSize(0)
    , m_FloatLayout(true)
    , m_OwnsData(true)
    , m_Label(kMemVertexData)
{
    memset(m_Channels, 0, sizeof(m_Channels));
}

VertexData::VertexData(const VertexData& source, uint32_t channelMask, MemLabelId label) : VertexData()
{
    m_Label = label;
    VertexChannelFormats formats;
    VertexStreamMasks streams;
    source.GetChannelFormats(formats);
    source.GetStreamMasks(streams);
    const uint32_t mask = channelMask & source.m_CurrentChannels;
    RebuildLayout(source.m_VertexCount, mask, 0, streams, formats);
    if (source.m_Data == nullptr || m_VertexCount == 0)
        return;
    AllocateBlock(m_DataSize);
    if (m_Data == nullptr)
        return;
    // One block copy only for the same layout: dropping a channel can keep
    // the block's size (a stream's rounding absorbs it) while moving data.
    if (m_DataSize == source.m_DataSize && SameLayout(source))
        memcpy(m_Data, source.m_Data, m_DataSize);
    else
        ConvertVertexDataChannels(m_VertexCount, m_CurrentChannels, source, *this);
}

VertexData::~VertexData()
{
    FreeData();
}

void VertexData::FreeData()
{
    if (m_Data != nullptr && m_OwnsData)
        VELMO_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
    m_OwnsData = true;
}

void VertexData::Swap(VertexData& other)
{
    VertexData* a = this;
    uint8_t bytes[sizeof(VertexData)];
    memcpy(bytes, a, sizeof(VertexData));
    memcpy((void*)a, &other, sizeof(VertexData));
    memcpy((void*)&other, bytes, sizeof(VertexData));
}

bool VertexData::SameLayout(const VertexData& other) const
{
    if (memcmp(m_Channels, other.m_Channels, sizeof(m_Channels)) != 0)
        return false;
    for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
        if (m_Streams[s].channelMask != other.m_Streams[s].channelMask || m_Streams[s].offset != other.m_Streams[s].offset ||
            m_Streams[s].stride != other.m_Streams[s].stride)
            return false;
    return true;
}

void VertexData::AllocateBlock(size_t dataSize)
{
    m_Data = static_cast<uint8_t*>(VELMO_MALLOC_ALIGNED(kMemVertexData, dataSize + kBlockPadding, kBlockAlignment));
    m_OwnsData = true;
    if (m_Data != nullptr)
        memset(m_Data, 0, dataSize + kBlockPadding);
}

void VertexData::ComputeFloatLayoutFlag()
{
    const auto floatOrAbsent = [this](int c) {
        return m_Channels[c].dimension == 0 || m_Channels[c].format == kVertexFormatFloat;
    };
    uint8_t uvBytes = 0;
    for (int c = kShaderChannelTexCoord0; c <= kShaderChannelTexCoord3; ++c)
        uvBytes = (uint8_t)(uvBytes + ChannelSize(m_Channels[c]));
    m_FloatLayout = floatOrAbsent(kShaderChannelVertex) && floatOrAbsent(kShaderChannelNormal) &&
                    floatOrAbsent(kShaderChannelTangent) && (uvBytes % 4) == 0;
}

void VertexData::GetChannelFormats(VertexChannelFormats& out) const
{
    for (int c = 0; c < kShaderChannelCount; ++c)
        out[c] = VertexChannelFormat{m_Channels[c].format, m_Channels[c].dimension};
}

void VertexData::GetStreamMasks(VertexStreamMasks& out) const
{
    for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
        out[s] = m_Streams[s].channelMask;
}

void VertexData::RebuildLayout(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask,
                               const VertexStreamMasks& streams, const VertexChannelFormats& formats)
{
    const uint32_t old = m_CurrentChannels;
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    size_t offset = 0;
    for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
    {
        VertexStreamInfo& stream = m_Streams[s];
        stream = VertexStreamInfo();
        const uint32_t mask = (addMask | (old & ~removeMask)) & streams[s] & kVertexChannelsAll;
        if (mask == 0)
            continue;
        m_CurrentChannels |= mask;
        stream.channelMask = mask;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            channel.stream = (uint8_t)s;
            channel.offset = stream.stride;
            if (addMask & (1u << c))
            {
                channel.format = formats[c].format;
                channel.dimension = formats[c].dimension;
            }
            stream.stride = (uint8_t)(stream.stride + ChannelSize(channel));
        }
        offset = (offset + 15) & ~(size_t)15;
        stream.offset = (uint32_t)offset;
        m_VertexSize += stream.stride;
        offset += (size_t)vertexCount * stream.stride;
    }
    for (int c = 0; c < kShaderChannelCount; ++c)
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo{0, 0, 0, 0};
    m_DataSize = offset;
    ComputeFloatLayoutFlag();
}

bool VertexData::Resize(uint32_t vertexCount, uint32_t addMask, uint32_t removeMask,
                        const VertexStreamMasks& streams, const VertexChannelFormats& formats)
{
    ChannelInfo oldChannels[kShaderChannelCount];
    VertexStreamInfo oldStreams[kMaxVertexStreamsMesh];
    memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const size_t oldSize = m_DataSize;
    uint8_t* oldData = m_Data;
    const bool ownedOld = m_OwnsData;

    RebuildLayout(vertexCount, addMask, removeMask, streams, formats);
    if (vertexCount == 0)
    {
        FreeData();
        return true;
    }
    bool sameLayout = memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0;
    for (int s = 0; s < kMaxVertexStreamsMesh && sameLayout; ++s)
        sameLayout = oldStreams[s].channelMask == m_Streams[s].channelMask &&
                     oldStreams[s].offset == m_Streams[s].offset && oldStreams[s].stride == m_Streams[s].stride;
    if (oldData != nullptr && ownedOld && sameLayout)
    {
        uint8_t* grown = static_cast<uint8_t*>(
            VELMO_REALLOC_ALIGNED(kMemVertexData, oldData, m_DataSize + kBlockPadding, kBlockAlignment));
        if (grown == nullptr)
            return false;
        m_Data = grown;
        if (m_DataSize > oldSize)
            memset(m_Data + oldSize, 0, m_DataSize - oldSize + kBlockPadding);
        return true;
    }
    AllocateBlock(m_DataSize);
    if (m_Data == nullptr)
        return false;
    if (oldData != nullptr)
    {
        const uint32_t count = oldCount < vertexCount ? oldCount : vertexCount;
        ConvertVertexData(count, oldMask & m_CurrentChannels, oldStreams, oldChannels, oldData, m_Streams, m_Channels,
                          m_Data);
        if (ownedOld)
            VELMO_FREE(kMemVertexData, oldData);
    }
    return true;
}

void VertexData::WrapChannel(void* data, uint32_t vertexCount, int channel, VertexChannelFormat format)
{
    FreeData();
    memset(m_Channels, 0, sizeof(m_Channels));
    for (VertexStreamInfo& stream : m_Streams)
        stream = VertexStreamInfo();
    m_Channels[channel] = ChannelInfo{0, 0, format.format, format.dimension};
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = ChannelSize(format);
    m_VertexSize = m_Streams[0].stride;
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_DataSize = (size_t)vertexCount * m_VertexSize;
    m_Data = static_cast<uint8_t*>(data);
    m_OwnsData = false;
    ComputeFloatLayoutFlag();
}

void VertexData::InitChannelDefaults(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0 || !HasChannel(c))
            continue;
        uint32_t stride = 0;
        uint8_t* p = GetChannelData(c, firstVertex, stride);
        if (p == nullptr)
            continue;
        const size_t size = ChannelSize(m_Channels[c]);
        for (uint32_t v = 0; v < count && firstVertex + v < m_VertexCount; ++v)
            memset(p + (size_t)v * stride, c == kShaderChannelColor ? 0xFF : 0, size);
    }
}

void VertexData::SwapEndianess()
{
    if (m_Data == nullptr)
        return;
    for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
    {
        const VertexStreamInfo& stream = m_Streams[s];
        if (stream.stride == 0)
            continue;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
            for (int c = 0; c < kShaderChannelCount; ++c)
            {
                const ChannelInfo& channel = m_Channels[c];
                if (channel.dimension == 0 || channel.stream != s)
                    continue;
                const int size = channel.format == kVertexFormatFloat ? 4 : (channel.format == kVertexFormatFloat16 ? 2 : 0);
                if (size == 0)
                    continue;
                uint8_t* p = m_Data + stream.offset + (size_t)v * stream.stride + channel.offset;
                for (int k = 0; k < channel.dimension; ++k, p += size)
                    for (int i = 0; i < size / 2; ++i)
                    {
                        const uint8_t t = p[i];
                        p[i] = p[size - 1 - i];
                        p[size - 1 - i] = t;
                    }
            }
    }
}

uint8_t* VertexData::GetChannelData(int channel, uint32_t firstVertex, uint32_t& stride)
{
    stride = 1;
    if (!HasChannel(channel) || m_Data == nullptr)
        return nullptr;
    const ChannelInfo& info = m_Channels[channel];
    const VertexStreamInfo& stream = m_Streams[info.stream];
    stride = stream.stride;
    return m_Data + stream.offset + info.offset + (size_t)firstVertex * stream.stride;
}

const uint8_t* VertexData::GetChannelData(int channel, uint32_t firstVertex, uint32_t& stride) const
{
    return const_cast<VertexData*>(this)->GetChannelData(channel, firstVertex, stride);
}

void VertexData::Clear()
{
    FreeData();
    memset(m_Channels, 0, sizeof(m_Channels));
    for (VertexStreamInfo& stream : m_Streams)
        stream = VertexStreamInfo();
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_VertexSize = 0;
    m_DataSize = 0;
    ComputeFloatLayoutFlag();
}

// Stored records whose format, dimension or stream cannot be laid out.
bool VertexData::ValidateStoredChannels() const
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels[c];
        if (channel.dimension == 0)
            continue;
        if (channel.format >= kVertexFormatKinds || channel.dimension > 4 || channel.stream >= kMaxVertexStreamsMesh)
            return false;
    }
    return true;
}

template<class TransferFunction>
void VertexData::ReadStoredChannels(TransferFunction& transfer, dynamic_array<ChannelInfoSerialized>& stored)
{
    memset(m_Channels, 0, sizeof(m_Channels));
    if (stored.size() == kShaderChannelCount)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
            m_Channels[c] = ChannelInfo{stored[c].stream, stored[c].offset, stored[c].format, stored[c].dimension};
    }
    else if (stored.size() == 6)
    {
        // Two texture coordinate sets and the tangent last.
        static const int kTargets[6] = {0, 1, 2, 3, 4, 7};
        for (int i = 0; i < 6; ++i)
            m_Channels[kTargets[i]] =
                ChannelInfo{stored[i].stream, stored[i].offset, stored[i].format, stored[i].dimension};
        if (m_Channels[kShaderChannelColor].format == kVertexFormatColor)
            m_Channels[kShaderChannelColor].dimension = 4;
    }
    else if (stored.empty())
    {
        // The oldest numbering: the tangent was bit 5.
        m_CurrentChannels = (m_CurrentChannels & 0x1F) | ((m_CurrentChannels & 0x20) ? 0x80u : 0u);
    }
    else
    {
        ErrorString("Unknown shader channel count");
        m_CurrentChannels = 0;
    }
}

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    if (!transfer.IsReading())
    {
        SInt32 channels = (SInt32)m_CurrentChannels;
        transfer.Transfer(channels, "m_CurrentChannels");
        transfer.Transfer(m_VertexCount, "m_VertexCount");
        dynamic_array<ChannelInfoSerialized> stored(kMemTempAlloc);
        stored.resize_uninitialized(kShaderChannelCount);
        for (int c = 0; c < kShaderChannelCount; ++c)
            stored[c] = ChannelInfoSerialized{m_Channels[c].stream, m_Channels[c].offset, m_Channels[c].format,
                                              m_Channels[c].dimension};
        transfer.Transfer(stored, "m_Channels");
        transfer.Align();
        UInt32 size = m_Data != nullptr ? (UInt32)m_DataSize : 0;
        transfer.TransferTypeless(&size, "m_DataSize");
        transfer.TransferTypelessData(size, m_Data);
        return;
    }

    SInt32 channels = 0;
    transfer.Transfer(channels, "m_CurrentChannels");
    UInt32 vertexCount = 0;
    transfer.Transfer(vertexCount, "m_VertexCount");
    dynamic_array<ChannelInfoSerialized> stored(kMemTempAlloc);
    transfer.Transfer(stored, "m_Channels");
    transfer.Align();
    m_CurrentChannels = (uint32_t)channels & kVertexChannelsAll;
    ReadStoredChannels(transfer, stored);

    const bool layoutValid = ValidateStoredChannels();
    const uint32_t storedMask = m_CurrentChannels;
    if (layoutValid)
    {
        bool anyChannel = false;
        uint32_t present = 0;
        VertexStreamMasks streams = {0, 0, 0, 0};
        VertexChannelFormats formats;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            formats[c] = VertexChannelFormat{m_Channels[c].format, m_Channels[c].dimension};
            if (m_Channels[c].dimension == 0)
                continue;
            anyChannel = true;
            present |= 1u << c;
            streams[m_Channels[c].stream] |= 1u << c;
        }
        m_CurrentChannels = 0;
        if (anyChannel)
            RebuildLayout(vertexCount, present, ~present & kVertexChannelsAll, streams, formats);
        else
        {
            RebuildLayout(vertexCount, storedMask, 0, kDefaultStreams, kDefaultFormats);
        }
    }

    UInt32 size = 0;
    transfer.TransferTypeless(&size, "m_DataSize");
    const size_t needed = m_DataSize;
    FreeData();
    // A block dropped after upload is written as 0 bytes: the layout stays,
    // without data.
    if (layoutValid && size == 0)
    {
        m_DataSize = 0;
        return;
    }
    if (!layoutValid || size < needed)
    {
        // Stored records or byte count that cannot hold the layout: the bytes
        // are stepped over and the vertex data stays empty.
        ErrorString(FormatString("Corrupt vertex data: %s; the mesh has no vertices",
                                 layoutValid ? "the data block is smaller than its layout" : "invalid channel records")
                        .c_str());
        transfer.TransferTypelessData(size, nullptr);
        Clear();
        return;
    }
    m_DataSize = size;
    AllocateBlock(m_DataSize);
    transfer.TransferTypelessData(size, m_Data);
}

#include "Runtime/Serialize/TransferInstantiation.h"
INSTANTIATE_TEMPLATE_TRANSFER(VertexData);
INSTANTIATE_TEMPLATE_TRANSFER(ChannelInfoSerialized);

// ---- Conversion and layout functions

void ConvertVertexData(uint32_t vertexCount, uint32_t channelMask, const VertexStreamInfo* sourceStreams,
                       const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                       const VertexStreamInfo* targetStreams, const ChannelInfo* targetChannels, uint8_t* targetData)
{
    if (sourceData == nullptr || targetData == nullptr)
        return;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& s = sourceChannels[c];
        const ChannelInfo& t = targetChannels[c];
        if (s.dimension == 0 || t.dimension == 0)
            continue;
        const VertexStreamInfo& ss = sourceStreams[s.stream];
        const VertexStreamInfo& ts = targetStreams[t.stream];
        ConvertChannel(vertexCount, c, s, sourceData + ss.offset + s.offset, ss.stride, t,
                       targetData + ts.offset + t.offset, ts.stride);
    }
}

void ConvertVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& target)
{
    VertexStreamInfo sourceStreams[kMaxVertexStreamsMesh], targetStreams[kMaxVertexStreamsMesh];
    for (int s = 0; s < kMaxVertexStreamsMesh; ++s)
    {
        sourceStreams[s] = source.GetStream(s);
        targetStreams[s] = target.GetStream(s);
    }
    ConvertVertexData(vertexCount, channelMask, sourceStreams, source.GetChannels(), source.GetDataPtr(),
                      targetStreams, target.GetChannels(), target.GetDataPtr());
}

uint32_t BuildChannelLayoutFromMask(uint32_t mask, const VertexChannelFormats& formats, ChannelInfo out[8])
{
    uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        out[c] = ChannelInfo{0, (uint8_t)offset, formats[c].format, formats[c].dimension};
        offset += ChannelSize(formats[c]);
    }
    return offset;
}

uint32_t BuildChannelLayoutFromMasks(uint32_t explicitMask, const VertexChannelFormats& explicitFormats,
                                     uint32_t defaultMask, const VertexChannelFormats& defaultFormats,
                                     ChannelInfo out[8])
{
    VertexChannelFormats formats;
    for (int c = 0; c < kShaderChannelCount; ++c)
        formats[c] = (explicitMask & (1u << c)) ? explicitFormats[c] : defaultFormats[c];
    return BuildChannelLayoutFromMask(explicitMask | defaultMask, formats, out);
}

uint32_t CalculateChannelOffsets(uint32_t mask, const VertexChannelFormats& formats, uint32_t* outOffsets)
{
    uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        if (outOffsets != nullptr)
            outOffsets[c] = offset;
        offset += ChannelSize(formats[c]);
    }
    return offset;
}

void CopyChannelLayout(const ChannelInfo* source, ChannelInfo* target)
{
    memcpy(target, source, sizeof(ChannelInfo) * kShaderChannelCount);
}

bool ChannelLayoutLess(const ChannelInfo* a, const ChannelInfo* b)
{
    uint64_t wa[4], wb[4];
    memcpy(wa, a, 32);
    memcpy(wb, b, 32);
    for (int i = 3; i >= 0; --i)
        if (wa[i] != wb[i])
            return wa[i] < wb[i];
    return false;
}
