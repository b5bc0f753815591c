/*
 * Works out which stream, offset and format feed each vertex channel a shader asks for, and caches
 * the resulting device declaration per request. The manager keeps one format object per distinct
 * channel layout and owns it. Each format holds its own cache, keyed by the requested channels,
 * the default style and the ID of any extra format. Static formats are registered first as channel
 * masks, then created through the manager, and their pointers are dropped again by the clear
 * function.
 */
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Key values set aside for the cache. Request keys leave bits 25 to 31 clear as long as channel
// bits stay below 24, so they match neither.
const uint64_t kEmptyKey = 0xfefefefefefefefeull;
const uint64_t kDeletedKey = 0xffffffffffffffffull;
const uint32_t kTexCoordMask = 0x78;
const int kMaxStaticFormats = 20;

// Zeroed before any constructor runs, so holders can be registered during static initialisation.
StaticMeshVertexFormat* s_StaticFormats[kMaxStaticFormats];
int s_StaticFormatCount = 0;

uint32_t DefaultChannelMask()
{
    return GetGraphicsCaps()->vertexChannelMask & kVertexChannelsAll;
}

// Gives -1 for a layout with no channels, so adding one yields the first free stream in every
// case.
int HighestStream(const VertexChannelsLayout& layout)
{
    int highest = -1;
    for (const ChannelInfo& c : layout.channels)
        if (c.dimension != 0 && c.stream > highest)
            highest = c.stream;
    return highest;
}
} // namespace

bool VertexLayoutLess::operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const
{
    return ChannelLayoutLess(a.channels, b.channels);
}

MeshVertexFormat::MeshVertexFormat(int id, const VertexChannelsLayout& layout, bool realDevice)
    : m_ID(id), m_ChannelMask(0), m_Layout(layout), m_Cache(kEmptyKey, kDeletedKey, kMemGfxDevice), m_RealDevice(realDevice)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (layout.channels[c].dimension != 0)
            m_ChannelMask |= 1u << c;
}

MeshVertexFormat::~MeshVertexFormat() {}

// Channels that nothing could supply are dropped, so requests differing only in those share an
// entry. Texture coordinates are kept, as they can fall back to a lower set. With channels 0x0B
// kept, float defaults on and an extra ID of 5, the key is 0x000000050100000B.
uint64_t MeshVertexFormat::GetRequestKey(uint32_t shaderChannels, const MeshVertexFormat* extra, bool floatDefaults) const
{
    const uint32_t requested = shaderChannels & (m_ChannelMask | DefaultChannelMask() | kTexCoordMask);
    uint64_t key = requested | ((uint64_t)(floatDefaults ? 1 : 0) << 24);
    if (extra != nullptr)
        key |= (uint64_t)(uint32_t)extra->m_ID << 32;
    return key;
}

// For each requested channel the order of choice is the extra format, the mesh, a lower texture
// coordinate, then a default stream. A channel none of them supplies keeps dimension 0, meaning
// absent.
void MeshVertexFormat::BuildLayout(uint32_t requested, const MeshVertexFormat* extra, bool floatDefaults,
                                   VertexChannelsLayout& out) const
{
    memset(&out, 0, sizeof(out));
    int nextStream = HighestStream(m_Layout) + 1;
    VertexChannelsLayout extraLayout = {};
    if (extra != nullptr)
    {
        extraLayout = extra->m_Layout;
        // Extra streams are numbered after the mesh's own: if the mesh uses streams 0 and 1, extra
        // stream 0 becomes 2. Default streams then follow the highest extra one.
        for (ChannelInfo& c : extraLayout.channels)
            if (c.dimension != 0)
                c.stream = (uint8_t)(c.stream + nextStream);
        nextStream += HighestStream(extra->m_Layout) + 1;
    }
    const uint32_t defaults = DefaultChannelMask();
    int streamA = -1, streamB = -1;
    ChannelInfo lastTexCoord = {0, 0, 0, 0};
    for (int c = 0; c < kShaderChannelCount && (requested >> c) != 0; ++c)
    {
        // The extra streams (a renderer's additional vertex streams) replace
        // the channels they hold.
        ChannelInfo entry = m_Layout.channels[c];
        if (extra != nullptr && extraLayout.channels[c].dimension != 0)
            entry = extraLayout.channels[c];
        const bool texCoord = c >= kShaderChannelTexCoord0 && c <= kShaderChannelTexCoord3;
        // Noted before the request test, so a set the shader did not ask for can still stand in
        // for a later one. With only set 0 present, a request for set 1 reads set 0.
        if (texCoord && entry.dimension != 0)
            lastTexCoord = entry;
        if ((requested & (1u << c)) == 0)
            continue;
        if (entry.dimension != 0)
            out.channels[c] = entry;
        else if (texCoord && lastTexCoord.dimension != 0)
            out.channels[c] = lastTexCoord;
        else if (defaults & (1u << c))
        {
            const bool tangentSpace = c == kShaderChannelNormal || c == kShaderChannelTangent;
            const bool useB = floatDefaults && tangentSpace;
            int& stream = useB ? streamB : streamA;
            // A default stream gets its number when first needed, so a layout without defaults
            // uses no extra slot, and whichever of the two is needed first takes the lower number.
            if (stream < 0)
                stream = nextStream++;
            // Offsets within the default streams. Packed entries sit four bytes apart: normal 0,
            // tangent 4, colour 8, all others 12. In the float stream the normal's three floats
            // fill bytes 0 to 11 and the tangent starts at 12.
            uint8_t offset = 12;
            if (c == kShaderChannelNormal)
                offset = 0;
            else if (c == kShaderChannelTangent)
                offset = floatDefaults ? 12 : 4;
            else if (c == kShaderChannelColor)
                offset = 8;
            const uint8_t format = useB ? kVertexFormatFloat : kVertexFormatColor;
            const uint8_t dimension = (useB && c == kShaderChannelNormal) ? 3 : 4;
            out.channels[c] = ChannelInfo{(uint8_t)stream, offset, format, dimension};
        }
    }
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(uint32_t shaderChannels, const MeshVertexFormat* extra,
                                                          bool floatDefaults)
{
    const uint64_t key = GetRequestKey(shaderChannels, extra, floatDefaults);
    VertexDeclaration* const* found = m_Cache.Get(key, nullptr);
    if (found != nullptr && *found != nullptr)
        return *found;
    // A null entry means not built yet, so it is treated like a missing one.
    VertexDeclaration** slot = m_Cache.GetOrInsert(key, nullptr);
    if (slot != nullptr && *slot != nullptr)
        return *slot;
    VertexChannelsLayout layout;
    // The channels come from the key, not the argument, so the layout is built from just what the
    // cache entry stands for.
    BuildLayout((uint32_t)key & kVertexChannelsAll, extra, floatDefaults, layout);
    GfxDevice& device = m_RealDevice ? GetRealGfxDevice() : GetGfxDevice();
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    // A failed creation is not stored, so the next request tries again.
    if (declaration != nullptr)
        m_Cache.Set(key, declaration);
    return declaration;
}

MeshVertexFormatManager::~MeshVertexFormatManager()
{
    Clear();
}

// Deletes the formats along with their caches, so pointers handed out earlier, including those in
// static holders, must not be used afterwards.
void MeshVertexFormatManager::Clear()
{
    for (auto& entry : m_Formats)
        VELMO_DELETE(entry.second, kMemGfxDevice);
    m_Formats.clear();
    m_LastID = 0;
}

MeshVertexFormat* MeshVertexFormatManager::GetMeshVertexFormat(const VertexChannelsLayout& layout)
{
    auto found = m_Formats.find(layout);
    if (found != m_Formats.end())
        return found->second;
    // IDs start at 1, which leaves 0 in the upper half of a request key to mean no extra format.
    MeshVertexFormat* format = VELMO_NEW(MeshVertexFormat, kMemGfxDevice, ++m_LastID, layout, false);
    m_Formats.insert(std::make_pair(layout, format));
    return format;
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    static MeshVertexFormatManager s_Manager;
    return s_Manager;
}

// Lists the channels that need made-up data. A missing higher texture coordinate asks only for set
// 0, and only if that is absent, because BuildLayout lets the higher sets read a lower one.
uint32_t GetChannelsToSynthesize(uint32_t required, uint32_t present)
{
    const uint32_t missing = required & ~present;
    uint32_t result = missing & ((1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTangent));
    if ((present & (1u << kShaderChannelTexCoord0)) == 0 && (missing & kTexCoordMask) != 0)
        result |= 1u << kShaderChannelTexCoord0;
    return result;
}

// Keeps the holder's address, so the holder must outlive its registration. When the table is full
// the holder is left untouched.
void RegisterStaticMeshVertexFormat(StaticMeshVertexFormat& holder, uint32_t channelMask)
{
    if (s_StaticFormatCount >= kMaxStaticFormats)
    {
        ErrorString("Too many static mesh vertex formats");
        return;
    }
    holder.channelMask = channelMask;
    holder.format = nullptr;
    s_StaticFormats[s_StaticFormatCount++] = &holder;
}

// Holders whose masks give the same layout share one format. Running this again looks the formats
// up afresh, which refills the holders after a clear.
void CreateStaticMeshVertexFormats()
{
    for (int i = 0; i < s_StaticFormatCount; ++i)
    {
        VertexChannelsLayout layout = {};
        BuildChannelLayoutFromMask(s_StaticFormats[i]->channelMask, GetDefaultChannelFormats(), layout.channels);
        s_StaticFormats[i]->format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    }
}

// Only the pointers are dropped: the manager still owns the formats, and the holders stay
// registered for the next creation.
void ClearStaticMeshVertexFormats()
{
    for (int i = 0; i < s_StaticFormatCount; ++i)
        s_StaticFormats[i]->format = nullptr;
}
