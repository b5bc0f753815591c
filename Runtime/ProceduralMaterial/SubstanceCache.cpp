// The output cache of procedural materials: one LZ4-compressed file per
// generated output ("%u.cache" by the output's package identifier) in a
// folder of the download cache named by the material's hash. Runs on the
// worker thread.

#include <lz4.h>

#include <ctime>
#include <cstring>

#include "Runtime/AssetBundleCache/AssetBundleCache.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ProceduralMaterial/SubstanceSystem.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystemHandler.h"

namespace
{
constexpr uint32_t kCacheMagic = 0xF0000D01;
// Layout of the header, low byte first: magic at 0, width at 4, height at 6, pixel format at 8,
// channel order at 9, mip count at 10, byte 11 zero, compressed size at 12, unpacked size at 16.
// The LZ4 block follows directly, so a whole file is 20 bytes plus the compressed size.
constexpr uint64_t kHeaderSize = 20;

// kNoRoom is kept apart from kFailed because WriteCachedOutputs stops at the first one, while
// after a plain failure it goes on with the next output.
enum class WriteResult
{
    kWritten,
    kFailed,
    kNoRoom
};

// Put together byte by byte, so the file reads the same on any host byte order. The top byte is
// made unsigned before the shift, since 0x80 or more shifted by 24 does not fit a signed int.
uint32_t ReadU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

core::string CacheFileName(const SubstanceOutputRecord& output)
{
    return FormatString("%u.cache", output.GetPackageIdentifier());
}

// Takes out the first match only, which is enough because WriteCachedOutputs adds a name only when
// it is not listed yet.
void RemoveName(dynamic_array<core::string>& names, const core::string& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
        {
            names.erase(names.begin() + i);
            return;
        }
}

bool Listed(const dynamic_array<core::string>& names, const core::string& name)
{
    for (const core::string& n : names)
        if (n == name)
            return true;
    return false;
}

// A count of 0 stands for the full chain: a 256x256 image then has 9 levels. Writer and reader
// both size the pixels through this, so they agree on the byte count.
int MipCountOf(const SubstanceOutputImage& image)
{
    return image.mipCount ? image.mipCount : CalculateMipMapCount(image.width, image.height, 1);
}

Cache* CurrentCache()
{
    return GetCachingManager().GetCurrentCache();
}

const SubstanceOutputRecord* FindOutputOfTexture(const SubstanceMaterialData& record, int32_t textureID)
{
    for (const SubstanceOutputRecord& output : record.outputs)
        if (output.textureId == textureID)
            return &output;
    return nullptr;
}

// Afterwards `images` holds the old entries, whose buffers are already freed; the caller must
// neither read nor free them.
void ReplaceGenerated(SubstanceGeneratedImages& generated, SubstanceGeneratedImages& images)
{
    for (auto& entry : generated)
        SubstanceSystem::KitFree(entry.second.buffer);
    generated.swap(images);
}

// The file is opened before the pixels are compressed, so any result but kWritten can leave an
// empty or partial file at `path`. WriteCachedOutputs deletes it.
WriteResult WriteOutputFile(const core::string& path, const SubstanceOutputRecord& output, const SubstanceOutputImage& image)
{
    const uint64_t size = CalculateMipMapChainSize(image.width, image.height, output.engineFormat, MipCountOf(image));
    File file;
    if (!file.Open(path, kFileWrite))
        return WriteResult::kFailed;
    WriteResult result = WriteResult::kFailed;
    // LZ4 takes int sizes. A chain above its input limit gets bound 0, which skips the allocation
    // and ends as a failure.
    const int bound = size <= static_cast<uint64_t>(LZ4_MAX_INPUT_SIZE) ? LZ4_compressBound(static_cast<int>(size)) : 0;
    char* compressed = bound > 0 ? static_cast<char*>(AllocateWithLabel(bound, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)) : nullptr;
    if (!compressed)
        ErrorString(FormatString("Could not allocate %d bytes for cache data compression", bound).c_str());
    else
    {
        const int count = LZ4_compress_default(static_cast<const char*>(image.buffer), compressed, static_cast<int>(size), bound);
        if (count <= 0)
            ErrorString("LZ4 compression failure during cache data compression");
        else if (!CurrentCache() || !CurrentCache()->FreeSpace(static_cast<uint64_t>(count) + kHeaderSize))
            result = WriteResult::kNoRoom;
        else
        {
            // Zeroed first, so that byte 11, which no field covers, is the same in each file.
            uint8_t header[kHeaderSize] = {};
            PutU32(header, kCacheMagic);
            PutU16(header + 4, image.width);
            PutU16(header + 6, image.height);
            header[8] = image.pixelFormat;
            header[9] = image.channelOrder;
            header[10] = image.mipCount;
            PutU32(header + 12, static_cast<uint32_t>(count));
            PutU32(header + 16, static_cast<uint32_t>(size));
            // LZ4 turns even empty input into a block of one byte, so `count` does not reveal an
            // empty image; the size is tested here, and the reader refuses size 0 as well.
            if (size != 0 && file.Write(header, kHeaderSize) && file.Write(compressed, static_cast<uint64_t>(count)))
                result = WriteResult::kWritten;
            else
                ErrorString("Error while writing compressed cache data");
        }
    }
    FreeWithLabel(compressed, kMemTempAlloc);
    file.Close();
    ExcludeFromBackup(ResolveAbsolutePath(path).c_str(), true);
    return result;
}

// An output already on disk for a texture that holds stored or generated
// pixels is not written again.
WriteResult WriteOutput(const core::string& path, const SubstanceOutputRecord& output, const SubstanceOutputImage& image)
{
    if (IsFileCreated(path) && (output.uploadState == kSubstanceStoredDataUploaded || output.uploadState == kSubstanceGeneratedUploaded))
        return WriteResult::kWritten;
    return WriteOutputFile(path, output, image);
}
} // namespace

// The folder name is the hash bytes in decimal, one after the other: bytes 10 and 255 give
// "10255". An empty result tells the callers that there is no current cache.
core::string SubstanceSystem::OutputCacheFolder(const SubstanceMaterialData& record) const
{
    Cache* cache = CurrentCache();
    if (!cache)
        return core::string();
    core::string name;
    for (uint8_t byte : record.m_Hash.hashData.bytes)
        name += FormatString("%d", static_cast<int>(byte));
    return cache->GetFolderPath(name, true);
}

// `path` is set before anything can fail, so the caller can delete a file that was refused. With
// `checkOnly` the answer rests on the header and the file length alone, and `images` stays
// untouched.
bool SubstanceSystem::ReadCachedOutput(const SubstanceMaterialData&, core::string& path, SubstanceGeneratedImages& images,
                                       const core::string& folder, const SubstanceOutputRecord& output, bool checkOnly)
{
    path = folder + "/" + CacheFileName(output);
    File file;
    if (!file.Open(path, kFileRead))
        return false;
    uint8_t header[kHeaderSize];
    const uint64_t length = file.GetFileLength();
    const bool haveHeader = length >= kHeaderSize && file.Read(header, kHeaderSize) == kHeaderSize;
    const uint32_t compressed = haveHeader ? ReadU32(header + 12) : 0;
    // The length must match exactly: a compressed size of 1000 needs a file of 1020 bytes, so a
    // write that was cut short is refused. The sum is made in 64 bits so that a huge stored size
    // cannot wrap.
    const bool valid = haveHeader && ReadU32(header) == kCacheMagic && length == static_cast<uint64_t>(compressed) + kHeaderSize;
    if (checkOnly || !valid)
    {
        file.Close();
        return valid;
    }
    SubstanceOutputImage image;
    image.width = ReadU16(header + 4);
    image.height = ReadU16(header + 6);
    image.pixelFormat = header[8];
    image.channelOrder = header[9];
    image.mipCount = header[10];
    const uint32_t size = ReadU32(header + 16);
    // The pixels must be exactly what the description says, since the
    // upload reads that many bytes.
    const int32_t format = SubstanceKitFormatToEngineFormat(image.pixelFormat);
    // An unknown pixel format gives 0, which the next test refuses because the stored size must be
    // both nonzero and equal to this.
    const uint64_t expected = format >= 0 ? CalculateMipMapChainSize(image.width, image.height, format, MipCountOf(image)) : 0;
    bool ok = compressed != 0 && size != 0 && size == expected && compressed <= static_cast<uint32_t>(LZ4_MAX_INPUT_SIZE);
    // From here each step runs only if the one before it succeeded, so one cleanup path serves
    // success and failure alike.
    char* packed = ok ? static_cast<char*>(AllocateWithLabel(compressed, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)) : nullptr;
    ok = packed && file.Read(packed, compressed) == compressed;
    void* pixels = ok ? KitAllocate(size, 16) : nullptr;
    // LZ4 returns the number of bytes it unpacked, or a negative value for a malformed block.
    // Fewer bytes than promised would leave the end of the buffer unset, so only the exact size
    // passes.
    ok = pixels && LZ4_decompress_safe(packed, static_cast<char*>(pixels), static_cast<int>(compressed), static_cast<int>(size)) == static_cast<int>(size);
    FreeWithLabel(packed, kMemTempAlloc);
    file.Close();
    if (!ok)
    {
        KitFree(pixels);
        return false;
    }
    image.buffer = pixels;
    // If two outputs name the same texture, the later one wins and the buffer of the earlier one
    // is freed here.
    SubstanceOutputImage& slot = images[output.textureId];
    KitFree(slot.buffer);
    slot = image;
    return true;
}

// True only if each output that has a texture was read and the folder still lists files. After a
// partial read the images that were found are still handed over, and `fromCache` names their
// outputs so that they are not written back.
bool SubstanceSystem::ReadCachedOutputs(SubstanceMaterialData& record, std::set<uint32_t>& fromCache, SubstanceGeneratedImages& generated)
{
    if (!record.IsCachedBehavior() || (record.m_Flags & kSubstanceInputChangedAfterLoad))
        return false;
    const core::string folder = OutputCacheFolder(record);
    if (folder.empty())
        return false;
    dynamic_array<core::string> names(kMemTempAlloc);
    if (!ReadItemInfo(folder, nullptr, &names) || names.empty())
        return false;
    SubstanceGeneratedImages images;
    bool failed = false;
    for (const SubstanceOutputRecord& output : record.outputs)
    {
        if (output.textureId == 0)
            continue;
        core::string path;
        if (ReadCachedOutput(record, path, images, folder, output, false))
        {
            fromCache.insert(output.GetPackageIdentifier());
            continue;
        }
        // A refused file must go, not just be skipped: WriteOutput takes an existing file of an
        // uploaded output for a finished one and would keep it.
        DeleteFileOrDirectory(path);
        RemoveName(names, CacheFileName(output));
        failed = true;
    }
    // The earlier returns leave `generated` as it was; from here on its old images are replaced,
    // even when some outputs failed.
    ReplaceGenerated(generated, images);
    if (names.empty())
    {
        DeleteFileOrDirectory(folder);
        return false;
    }
    // One time stamp serves both the folder's own info and the cache's entry, so the two agree on
    // the last use.
    const uint64_t now = static_cast<uint64_t>(::time(nullptr));
    WriteItemInfo(folder, names, now);
    if (Cache* cache = CurrentCache())
        cache->TouchItem(folder, now);
    return !failed;
}

// Writes a single output and leaves the folder's name list and the cache's entry alone. When it
// returns false, `path` may name a partial file.
bool SubstanceSystem::WriteCachedOutput(const SubstanceMaterialData&, core::string& path, const core::string& folder,
                                        const SubstanceOutputRecord& output, const SubstanceOutputImage& image)
{
    path = folder + "/" + CacheFileName(output);
    return WriteOutput(path, output, image) == WriteResult::kWritten;
}

void SubstanceSystem::WriteCachedOutputs(SubstanceMaterialData& record, const SubstanceGeneratedImages& generated, const std::set<uint32_t>& fromCache)
{
    // The flag set at the end makes this a one-time step: while it stands, later calls return
    // here.
    if (!record.IsCachedBehavior() || (record.m_Flags & (kSubstanceOutputsCached | kSubstanceInputChangedAfterLoad)))
        return;
    const core::string folder = OutputCacheFolder(record);
    if (folder.empty())
        return;
    // Starts from the names already listed, so files of earlier runs stay in the list and in the
    // total below.
    dynamic_array<core::string> names(kMemTempAlloc);
    ReadItemInfo(folder, nullptr, &names);
    for (const auto& entry : generated)
    {
        // Skips images that belong to none of the record's outputs, and those that were just read
        // from the very file they would go to.
        const SubstanceOutputRecord* output = FindOutputOfTexture(record, entry.first);
        if (!output || fromCache.count(output->GetPackageIdentifier()))
            continue;
        const core::string name = CacheFileName(*output);
        const core::string path = folder + "/" + name;
        const WriteResult result = WriteOutput(path, *output, entry.second);
        if (result == WriteResult::kWritten)
        {
            if (!Listed(names, name))
                names.push_back(name);
            continue;
        }
        DeleteFileOrDirectory(path);
        RemoveName(names, name);
        if (result == WriteResult::kNoRoom)
            break; // the cache cannot make room for more
    }
    if (names.empty())
    {
        DeleteFileOrDirectory(folder);
        return;
    }
    // Measured on disk over the whole list, not just over this call's files, because the cache is
    // told the size of the folder as one item.
    uint64_t total = 0;
    for (const core::string& name : names)
        total += GetFileLength(folder + "/" + name);
    if (Cache* cache = CurrentCache())
        cache->AddItem(folder, total);
    WriteItemInfo(folder, names, static_cast<uint64_t>(::time(nullptr)));
    // Set as soon as one file is listed, even if other outputs failed or found no room.
    record.m_Flags |= kSubstanceOutputsCached;
}
