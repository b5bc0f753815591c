/*
 * Reads and writes the kit's precomputed objects and its RGBX texture container. Each block file
 * reader checks the header, creates the object, fills the fixed fields and then the blocks in
 * stored order; a failure on the way deletes the half-filled object and answers null. The writers
 * emit the same fields in the same order, so a reader and its writer must change together.
 * Visibility data has a shorter form of its own, and the texture is read chunk by chunk inside a
 * form of known size.
 */
#include "Platform/GIKit/GIKitData.h"

#include <cstdio>
#include <cstring>

namespace Enlighten
{
namespace
{
// Stored lengths above this are refused whatever the stream says.
const uint64_t kMaxBlockLength = 1ull << 30;

// Values are stored as their bytes in memory, without byte order conversion, so T has to be a
// plain type of fixed size.
template<class T>
bool ReadValue(Geo::IGeoInputStream& stream, T& value)
{
    return stream.Read(&value, sizeof(T), 1) == 1;
}

template<class T>
bool WriteValue(Geo::IGeoStream& stream, const T& value)
{
    return stream.Write(&value, sizeof(T), 1) == 1;
}

// The sign is tested before the casts, since a negative length would turn into a huge unsigned
// one. The fixed limit still holds for streams that don't know their end and answer UINT64_MAX.
// With 60 bytes left, a stored length of 100 is refused before anything is allocated.
bool LengthFits(Geo::IGeoInputStream& stream, int64_t length)
{
    return length >= 0 && static_cast<uint64_t>(length) <= kMaxBlockLength &&
           static_cast<uint64_t>(length) <= stream.GetBytesLeft();
}

// A wrong or unreadable magic is logged under the caller's name, while a version mismatch fails
// silently. Either way the readers return null before they have created an object.
bool ReadHeader(Geo::IGeoInputStream& stream, uint32_t version, const char* name)
{
    uint32_t magic = 0, stored = 0;
    const bool read = ReadValue(stream, magic);
    if (!read || magic != kGIBlockFileMagic)
    {
        Geo::KitLog(Geo::kKitLogError, "%s failed : invalid data format", name);
        return false;
    }
    // Another version is not an error worth a message: the data is stale.
    return ReadValue(stream, stored) && stored == version;
}

bool WriteHeader(Geo::IGeoStream& stream, uint32_t version)
{
    return WriteValue(stream, kGIBlockFileMagic) && WriteValue(stream, version);
}

// A block without data is still written, with length 0, because the readers expect every block
// header at its place. Taking the length from block.length alone would promise bytes that never
// follow.
bool WriteBlock(Geo::IGeoStream& stream, const DataBlock& block)
{
    const int32_t length = block.data ? block.length : 0;
    if (!WriteValue(stream, block.a) || !WriteValue(stream, block.platform) || !WriteValue(stream, length))
        return false;
    return length == 0 || stream.Write(block.data, 1, static_cast<size_t>(length)) == static_cast<size_t>(length);
}

template<class T>
T* NewObject(const char* note)
{
    return Geo::KitNew<T>(note);
}
}

// The block has to be empty on entry, as its data pointer is overwritten without being freed.
// After a false it may already own an allocation; the object readers release that by deleting the
// whole object.
bool ReadDataBlock(DataBlock& block, Geo::IGeoInputStream& stream, uint32_t mask, uint32_t flag)
{
    uint16_t a = 0, platform = 0;
    int32_t length = 0;
    // The header goes into locals first, so a skipped block keeps its default values and looks the
    // same as an absent one.
    if (!ReadValue(stream, a) || !ReadValue(stream, platform) || !ReadValue(stream, length))
        return false;
    if (!LengthFits(stream, length))
        return false;
    // With mask 6, a block flagged 2 is loaded and one flagged 8 is stepped over, leaving the
    // stream at the next block header. Callers pass ~0u for both to make a block unconditional.
    if ((mask & flag) == 0)
        return stream.SetPosition(stream.GetPosition() + static_cast<uint64_t>(length));
    block.a = a;
    block.platform = platform;
    block.length = length;
    // An empty block is valid: it keeps its header values and a null data pointer.
    if (length < 1)
        return true;
    block.data = Geo::KitAlloc(static_cast<size_t>(length), 16, "DataBlock");
    if (block.data == nullptr)
        return false;
    if (stream.Read(block.data, 1, static_cast<size_t>(length)) != static_cast<size_t>(length))
        return false;
    return true;
}

// The reset clears the pointer, so freeing the same block again does nothing.
void FreeDataBlock(DataBlock& block)
{
    Geo::KitFree(block.data, "DataBlock");
    block = DataBlock();
}

// ---------------------------------------------------------------------------

void DeleteInputWorkspace(InputWorkspace* o)
{
    if (!o)
        return;
    // The blocks are separate allocations that the object's destructor does not release, so they
    // go before the object. Blocks that were not read are null, which lets the readers use this on
    // half-filled objects too.
    FreeDataBlock(o->clusters);
    FreeDataBlock(o->texelCounts);
    FreeDataBlock(o->reserved8);
    FreeDataBlock(o->reserved16);
    Geo::KitDelete(o, "InputWorkspace");
}

void DeleteClusterAlbedoWorkspaceMaterialData(ClusterAlbedoWorkspaceMaterialData* o)
{
    if (!o)
        return;
    FreeDataBlock(o->albedo);
    FreeDataBlock(o->emission);
    Geo::KitDelete(o, "ClusterAlbedoWorkspaceMaterialData");
}

void DeleteRadSystemCore(RadSystemCore* o)
{
    if (!o)
        return;
    FreeDataBlock(o->texelClusters);
    FreeDataBlock(o->reserved8);
    FreeDataBlock(o->texelNormals);
    FreeDataBlock(o->reserved1);
    Geo::KitDelete(o, "RadSystemCore");
}

void DeleteRadProbeSetCore(RadProbeSetCore* o)
{
    if (!o)
        return;
    FreeDataBlock(o->weights);
    FreeDataBlock(o->reserved8);
    FreeDataBlock(o->reserved2);
    FreeDataBlock(o->reserved4);
    FreeDataBlock(o->reserved16);
    Geo::KitDelete(o, "RadProbeSetCore");
}

void DeleteVisibilityData(VisibilityData* o)
{
    if (!o)
        return;
    FreeDataBlock(o->block);
    Geo::KitDelete(o, "VisibilityData");
}

// The mask picks the optional blocks; the clusters are read whatever it says. The caller owns the
// result and gives it back to DeleteInputWorkspace.
InputWorkspace* ReadInputWorkspace(Geo::IGeoInputStream& stream, uint32_t mask)
{
    if (!ReadHeader(stream, kInputWorkspaceVersion, "ReadInputWorkspace"))
        return nullptr;
    InputWorkspace* o = NewObject<InputWorkspace>("InputWorkspace");
    if (o == nullptr)
        return nullptr;
    // Once a step fails, the && chain skips the rest: the stream is then no longer at a block
    // header and further reads would take data for lengths.
    bool ok = stream.Read(&o->guid, 16, 1) == 1;
    ok = ok && ReadDataBlock(o->clusters, stream, ~0u, ~0u);
    ok = ok && ReadDataBlock(o->texelCounts, stream, mask, 2);
    ok = ok && ReadDataBlock(o->reserved8, stream, mask, 8);
    ok = ok && ReadDataBlock(o->reserved16, stream, mask, 16);
    // The stream's own state is asked as well, so an error it recorded without a short count also
    // drops the object.
    if (!ok || !stream.IsOk())
    {
        Geo::KitLog(Geo::kKitLogError, "ReadInputWorkspace failed : corrupt data");
        DeleteInputWorkspace(o);
        return nullptr;
    }
    return o;
}

// Both blocks are always loaded, so there is no mask.
ClusterAlbedoWorkspaceMaterialData* ReadClusterAlbedoWorkspaceMaterialData(Geo::IGeoInputStream& stream)
{
    if (!ReadHeader(stream, kMaterialDataVersion, "ReadClusterAlbedoWorkspaceMaterialData"))
        return nullptr;
    ClusterAlbedoWorkspaceMaterialData* o = NewObject<ClusterAlbedoWorkspaceMaterialData>("ClusterAlbedoWorkspaceMaterialData");
    if (o == nullptr)
        return nullptr;
    bool ok = stream.Read(&o->guid, 16, 1) == 1;
    ok = ok && ReadDataBlock(o->albedo, stream, ~0u, ~0u);
    ok = ok && ReadDataBlock(o->emission, stream, ~0u, ~0u);
    // A cut-short file is not material data: the object is dropped.
    if (!ok || !stream.IsOk())
    {
        Geo::KitLog(Geo::kKitLogError, "ReadClusterAlbedoWorkspaceMaterialData failed : corrupt data");
        DeleteClusterAlbedoWorkspaceMaterialData(o);
        return nullptr;
    }
    return o;
}

RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream& stream, uint32_t mask)
{
    if (!ReadHeader(stream, kRadSystemCoreVersion, "ReadRadSystemCore"))
        return nullptr;
    RadSystemCore* o = NewObject<RadSystemCore>("RadSystemCore");
    if (o == nullptr)
        return nullptr;
    // The fields are read one by one in stored order: 16 + 4 + 4 + 4 + 20 gives the 48-byte
    // header. The reserved bytes are kept so that writing the object again preserves them.
    bool ok = stream.Read(&o->guid, 16, 1) == 1 && ReadValue(stream, o->outputWidth) &&
              ReadValue(stream, o->outputHeight) && ReadValue(stream, o->clusterCount) &&
              stream.Read(o->reservedHeader, sizeof(o->reservedHeader), 1) == 1;
    ok = ok && ReadDataBlock(o->texelClusters, stream, ~0u, ~0u);
    // The optional blocks are stored in the order 8, 4, 1, not by rising flag; WriteRadSystemCore
    // uses the same order.
    ok = ok && ReadDataBlock(o->reserved8, stream, mask, 8);
    ok = ok && ReadDataBlock(o->texelNormals, stream, mask, 4);
    ok = ok && ReadDataBlock(o->reserved1, stream, mask, 1);
    if (!ok || !stream.IsOk())
    {
        Geo::KitLog(Geo::kKitLogError, "ReadRadSystemCore failed : corrupt data");
        DeleteRadSystemCore(o);
        return nullptr;
    }
    return o;
}

RadProbeSetCore* ReadRadProbeSetCore(Geo::IGeoInputStream& stream, uint32_t mask)
{
    if (!ReadHeader(stream, kRadProbeSetCoreVersion, "ReadRadProbeSetCore"))
        return nullptr;
    RadProbeSetCore* o = NewObject<RadProbeSetCore>("RadProbeSetCore");
    if (o == nullptr)
        return nullptr;
    // 16 + 4 + 4 + 168 bytes make up the 192-byte header.
    bool ok = stream.Read(&o->guid, 16, 1) == 1 && ReadValue(stream, o->probeCount) && ReadValue(stream, o->clusterCount) &&
              stream.Read(o->reservedHeader, sizeof(o->reservedHeader), 1) == 1;
    // Here the weights are optional too: without flag 1 in the mask the object has its counts but
    // a null weights block.
    ok = ok && ReadDataBlock(o->weights, stream, mask, 1);
    ok = ok && ReadDataBlock(o->reserved8, stream, mask, 8);
    ok = ok && ReadDataBlock(o->reserved2, stream, mask, 2);
    ok = ok && ReadDataBlock(o->reserved4, stream, mask, 4);
    ok = ok && ReadDataBlock(o->reserved16, stream, mask, 16);
    if (!ok || !stream.IsOk())
    {
        Geo::KitLog(Geo::kKitLogError, "ReadRadProbeSetCore failed : corrupt data");
        DeleteRadProbeSetCore(o);
        return nullptr;
    }
    return o;
}

// This form has no magic, version or GUID, so the length is the only check made here, and failures
// are not logged. A zero length gives an object with an empty block; whether a matrix is inside is
// left to GetVisibilityClusterCount.
VisibilityData* ReadVisibilityData(Geo::IGeoInputStream& stream)
{
    int32_t length = 0;
    if (!ReadValue(stream, length) || !LengthFits(stream, length))
        return nullptr;
    VisibilityData* o = NewObject<VisibilityData>("VisibilityData");
    if (o == nullptr)
        return nullptr;
    o->block.length = length;
    if (length > 0)
    {
        o->block.data = Geo::KitAlloc(static_cast<size_t>(length), 16, "DataBlock");
        if (o->block.data == nullptr || stream.Read(o->block.data, 1, static_cast<size_t>(length)) != static_cast<size_t>(length))
        {
            DeleteVisibilityData(o);
            return nullptr;
        }
    }
    if (!stream.IsOk())
    {
        DeleteVisibilityData(o);
        return nullptr;
    }
    return o;
}

int32_t GetVisibilityClusterCount(const VisibilityData& data)
{
    if (data.block.data == nullptr || data.block.length < 4)
        return 0;
    uint32_t n = 0;
    std::memcpy(&n, data.block.data, 4);
    // The count word and the matrix must fill the block exactly: n = 3 needs 4 + 3 * 3 * 4 = 40
    // bytes, and a block of 44 bytes with that count answers 0.
    const uint64_t needed = 4 + static_cast<uint64_t>(n) * n * sizeof(float);
    return needed == static_cast<uint64_t>(data.block.length) ? static_cast<int32_t>(n) : 0;
}

// The pointer leads into the block, just past the count word, and is valid only as long as the
// data object lives.
const float* GetVisibilityFormFactors(const VisibilityData& data)
{
    return GetVisibilityClusterCount(data) > 0 ? reinterpret_cast<const float*>(static_cast<const uint8_t*>(data.block.data) + 4)
                                               : nullptr;
}

// ---------------------------------------------------------------------------

bool WriteInputWorkspace(Geo::IGeoStream& s, const InputWorkspace& o)
{
    // The && chain fixes the order of the writes and ends at the first failure, so a false can
    // leave a partly written stream behind.
    return WriteHeader(s, kInputWorkspaceVersion) && s.Write(&o.guid, 16, 1) == 1 && WriteBlock(s, o.clusters) &&
           WriteBlock(s, o.texelCounts) && WriteBlock(s, o.reserved8) && WriteBlock(s, o.reserved16);
}

bool WriteClusterAlbedoWorkspaceMaterialData(Geo::IGeoStream& s, const ClusterAlbedoWorkspaceMaterialData& o)
{
    return WriteHeader(s, kMaterialDataVersion) && s.Write(&o.guid, 16, 1) == 1 && WriteBlock(s, o.albedo) &&
           WriteBlock(s, o.emission);
}

bool WriteRadSystemCore(Geo::IGeoStream& s, const RadSystemCore& o)
{
    return WriteHeader(s, kRadSystemCoreVersion) && s.Write(&o.guid, 16, 1) == 1 && WriteValue(s, o.outputWidth) &&
           WriteValue(s, o.outputHeight) && WriteValue(s, o.clusterCount) &&
           s.Write(o.reservedHeader, sizeof(o.reservedHeader), 1) == 1 && WriteBlock(s, o.texelClusters) &&
           WriteBlock(s, o.reserved8) && WriteBlock(s, o.texelNormals) && WriteBlock(s, o.reserved1);
}

bool WriteRadProbeSetCore(Geo::IGeoStream& s, const RadProbeSetCore& o)
{
    return WriteHeader(s, kRadProbeSetCoreVersion) && s.Write(&o.guid, 16, 1) == 1 && WriteValue(s, o.probeCount) &&
           WriteValue(s, o.clusterCount) && s.Write(o.reservedHeader, sizeof(o.reservedHeader), 1) == 1 &&
           WriteBlock(s, o.weights) && WriteBlock(s, o.reserved8) && WriteBlock(s, o.reserved2) &&
           WriteBlock(s, o.reserved4) && WriteBlock(s, o.reserved16);
}

bool WriteVisibilityData(Geo::IGeoStream& s, const VisibilityData& o)
{
    const int32_t length = o.block.data ? o.block.length : 0;
    return WriteValue(s, length) && (length == 0 || s.Write(o.block.data, 1, static_cast<size_t>(length)) == static_cast<size_t>(length));
}
}

// ---------------------------------------------------------------------------

namespace Geo
{
namespace
{
// The tag is four characters without a terminator, hence the comparisons by memcmp over 4 bytes.
// The size counts the bytes that follow the size word.
bool ReadTag(IGeoInputStream& s, char tag[4], uint32_t& size)
{
    return s.Read(tag, 1, 4) == 4 && s.Read(&size, 4, 1) == 1;
}
bool WriteTag(IGeoStream& s, const char* tag, uint32_t size)
{
    return s.Write(tag, 1, 4) == 4 && s.Write(&size, 4, 1) == 1;
}
}

GeoRGBXTexture::~GeoRGBXTexture()
{
    Release();
}

void GeoRGBXTexture::Release()
{
    KitFree(m_Texels, "GeoRGBXTexture");
    m_Texels = nullptr;
    m_Width = m_Height = 0;
}

// The old texels are released first, so 'texels' must not point into this texture. Null asks for
// zeroed texels. A zero width or height succeeds with no allocation, and after a failure the
// texture is empty.
bool GeoRGBXTexture::Init(int32_t width, int32_t height, const uint32_t* texels)
{
    Release();
    if (width < 0 || height < 0)
        return false;
    const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (count > 0)
    {
        m_Texels = static_cast<uint32_t*>(KitAlloc(static_cast<size_t>(count) * 4, 16, "GeoRGBXTexture"));
        if (m_Texels == nullptr)
            return false;
        if (texels)
            std::memcpy(m_Texels, texels, static_cast<size_t>(count) * 4);
        else
            std::memset(m_Texels, 0, static_cast<size_t>(count) * 4);
    }
    m_Width = width;
    m_Height = height;
    return true;
}

// Success has to be judged by the result, not by GetTexels: a false from an early check leaves the
// earlier texels in place.
bool GeoRGBXTexture::Read(IGeoInputStream& s)
{
    char tag[4];
    uint32_t formSize = 0;
    if (!ReadTag(s, tag, formSize) || std::memcmp(tag, "FORM", 4) != 0)
        return false;
    // Taken before the "RTEX" word is read, because the form's size includes those four bytes.
    const uint64_t formEnd = s.GetPosition() + formSize;
    if (s.Read(tag, 1, 4) != 4 || std::memcmp(tag, "RTEX", 4) != 0)
        return false;
    bool haveBody = false;
    while (s.GetPosition() < formEnd)
    {
        uint32_t size = 0;
        if (!ReadTag(s, tag, size))
            return false;
        const uint64_t chunkEnd = s.GetPosition() + size;
        if (chunkEnd > formEnd)
            return false;
        if (std::memcmp(tag, "VERS", 4) == 0)
        {
            uint32_t version = 0;
            if (s.Read(&version, 4, 1) != 1)
                return false;
        }
        else if (std::memcmp(tag, "BODY", 4) == 0)
        {
            int32_t w = 0, h = 0;
            uint32_t extra[2];
            if (s.Read(&w, 4, 1) != 1 || s.Read(&h, 4, 1) != 1 || s.Read(extra, 4, 2) != 2)
                return false;
            if (w < 0 || h < 0 || size < 16)
                return false;
            // Both below 2^31: the count fits; it must fit in the chunk too.
            const int64_t count = static_cast<int64_t>(w) * static_cast<int64_t>(h);
            // The chunk's first 16 bytes are width, height and the two extra words. A size of 80
            // leaves room for (80 - 16) / 4 = 16 texels, so 4 x 4 passes and 5 x 4 is refused.
            // Dividing the room instead of multiplying the count keeps the comparison clear of
            // 64-bit overflow.
            if (count > (static_cast<int64_t>(size) - 16) / 4)
                return false;
            if (!Init(w, h, nullptr))
                return false;
            // A short read releases the texels, so a partly filled image is not kept.
            if (count > 0 && s.Read(m_Texels, 4, static_cast<size_t>(count)) != static_cast<size_t>(count))
            {
                Release();
                return false;
            }
            m_Extra[0] = extra[0];
            m_Extra[1] = extra[1];
            haveBody = true;
        }
        else
            printf("Unknown block : %c%c%c%c\n", tag[0], tag[1], tag[2], tag[3]);
        // Seeking to the chunk's end passes over unknown chunks and bytes left unread in known
        // ones. No padding is assumed after a chunk of odd size.
        if (!s.SetPosition(chunkEnd))
            return false;
    }
    return haveBody && s.IsOk();
}

bool GeoRGBXTexture::Write(IGeoStream& s) const
{
    // The sizes are written ahead of the contents, so they are worked out first. A 2 x 2 texture
    // has a body of 16 + 16 = 32 bytes and a form of 4 + 8 + 4 + 8 + 32 = 56: the "RTEX" word, the
    // VERS header and its value, the BODY header and the body.
    const uint32_t bodySize = 16 + static_cast<uint32_t>(m_Width) * static_cast<uint32_t>(m_Height) * 4;
    const uint32_t formSize = 4 + 8 + 4 + 8 + bodySize;
    const uint32_t version = 1;
    return WriteTag(s, "FORM", formSize) && s.Write("RTEX", 1, 4) == 4 && WriteTag(s, "VERS", 4) &&
           s.Write(&version, 4, 1) == 1 && WriteTag(s, "BODY", bodySize) && s.Write(&m_Width, 4, 1) == 1 &&
           s.Write(&m_Height, 4, 1) == 1 && s.Write(m_Extra, 4, 2) == 2 &&
           (m_Width * m_Height == 0 || s.Write(m_Texels, 4, static_cast<size_t>(m_Width) * m_Height) ==
                                           static_cast<size_t>(m_Width) * m_Height);
}
}
