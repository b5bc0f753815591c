#pragma once
// One object per distinct vertex layout the engine draws. A format turns
// (its layout, the channels a shader reads) into a device vertex
// declaration, cached per request with lock-free reads; channels the shader
// reads that the layout lacks come from the device's default streams.

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"

class GfxDevice;

class MeshVertexFormat
{
public:
    MeshVertexFormat(int id, const VertexChannelsLayout& layout, bool realDevice);
    ~MeshVertexFormat();
    MeshVertexFormat(const MeshVertexFormat&) = delete;
    MeshVertexFormat& operator=(const MeshVertexFormat&) = delete;

    int GetID() const { return m_ID; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const VertexChannelsLayout& GetLayout() const { return m_Layout; }

    // The declaration for a shader reading `shaderChannels`, with the extra
    // format's streams after this one's (null for none); `floatDefaults`
    // asks for a float normal and tangent from the second default stream.
    VertexDeclaration* GetVertexDeclaration(uint32_t shaderChannels, const MeshVertexFormat* extra, bool floatDefaults);
    // The request key and the 8 channel entries the declaration is made of.
    uint64_t GetRequestKey(uint32_t shaderChannels, const MeshVertexFormat* extra, bool floatDefaults) const;
    void BuildLayout(uint32_t requested, const MeshVertexFormat* extra, bool floatDefaults, VertexChannelsLayout& out) const;

private:
    int m_ID;
    uint32_t m_ChannelMask;
    VertexChannelsLayout m_Layout;
    GfxDoubleCache<uint64_t, VertexDeclaration*> m_Cache;
    bool m_RealDevice;
};

struct VertexLayoutLess
{
    bool operator()(const VertexChannelsLayout& a, const VertexChannelsLayout& b) const;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() : m_LastID(0) {}
    ~MeshVertexFormatManager();

    // The format of exactly this layout, made on first request (ids 1, 2, ...).
    MeshVertexFormat* GetMeshVertexFormat(const VertexChannelsLayout& layout);
    size_t GetFormatCount() const { return m_Formats.size(); }
    // Destroys every format (their cached declarations belong to a device
    // that is going away); ids start again from 1.
    void Clear();

private:
    std::map<VertexChannelsLayout, MeshVertexFormat*, VertexLayoutLess> m_Formats;
    int m_LastID;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// Channels a dynamic batch adds with default formats.
uint32_t GetChannelsToSynthesize(uint32_t required, uint32_t present);

// A fixed layout (all channels of the mask, default formats, stream 0),
// filled when graphics start.
struct StaticMeshVertexFormat
{
    uint32_t channelMask = 0;
    MeshVertexFormat* format = nullptr;
};
void RegisterStaticMeshVertexFormat(StaticMeshVertexFormat& holder, uint32_t channelMask);
void CreateStaticMeshVertexFormats();
void ClearStaticMeshVertexFormats();
