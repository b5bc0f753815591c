// Asset-bundle archives of any form: the header, block table and directory
// are read, then the payload and every node are read back through the block
// cache and the decompressors. A read archive then serves as a loaded
// bundle's: the scenes its nodes name (and one it lacks) are looked up by
// name and by path as scene loads look them up, with the archive mounted.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Runtime/AssetBundleManager/AssetBundle.h"
#include "Runtime/AssetBundleManager/AssetBundleManager.h"
#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/FuzzSupport.h"

namespace
{
const char kInputPath[] = "mem:/fuzz.bundle";
// Reads stop here so that a header claiming gigabytes is not read in full.
const uint64_t kMaxBytesRead = 1 << 20;
const uint64_t kChunk = 4096;

// False when a read failed or came back short: the archive is corrupt or
// ends there, and a later offset of the same block would start its decoding
// again from the block's start.
bool ReadRange(ArchiveStorageReader& reader, uint64_t start, uint64_t length, std::vector<uint8_t>& buffer, uint64_t& budget)
{
    for (uint64_t at = 0; at < length && budget > 0; at += kChunk)
    {
        const uint64_t want = std::min<uint64_t>(std::min<uint64_t>(kChunk, length - at), budget);
        uint64_t got = 0;
        if (!reader.ReadAt(start + at, want, buffer.data(), &got))
            return false;
        if (got > want)
            __builtin_trap();
        budget -= want;
        if (got < want)
            return false;
    }
    return true;
}
// The bundle's scenes: one per node named as a built scene's level file,
// and one the archive has no files for.
void LookUpBundleScenes(ArchiveStorageReader* reader)
{
    const char kLevelPrefix[] = "BuildPlayer-";
    AssetBundle bundle;
    bundle.SetBundleName(core::string("fuzz"));
    bundle.SetPathsKeepCase(true);
    std::vector<core::string> names = {core::string("Missing")};
    const dynamic_array<ArchiveNode>& nodes = reader->GetNodes();
    for (size_t i = 0; i < nodes.size() && names.size() < 8; ++i)
        if (nodes[i].path.find(kLevelPrefix) == 0 && nodes[i].path.find('.') == core::string::npos)
            names.push_back(nodes[i].path.substr(sizeof(kLevelPrefix) - 1));
    for (const core::string& name : names)
        bundle.AddContainerEntry("Assets/Scenes/" + name + ".velmo", AssetBundleAssetInfo());
    reader->SetMountName(core::string("CAB-fuzz/"));
    bundle.SetArchiveReader(reader);
    if (!GetAssetBundleManager().AddBundle(&bundle))
        return;
    ArchiveFileSystem* mounted = VELMO_NEW(ArchiveFileSystem, kMemFile, kMemFile, "archive:");
    const bool isMounted = mounted->MountArchive(kInputPath, "CAB-fuzz/") && GetFileSystem()->Mount(mounted);
    for (const core::string& name : names)
    {
        SceneInfo info;
        if (RuntimeSceneManager::GetSceneInfo(name, -1, info) && (info.levelPath.empty() || info.sharedAssetsPath.empty()))
            __builtin_trap();
        RuntimeSceneManager::GetSceneInfo("Assets/Scenes/" + name + ".velmo", -1, info);
    }
    GetAssetBundleManager().RemoveBundle(&bundle);
    if (isMounted)
        GetFileSystem()->Unmount(mounted);
    VELMO_DELETE(mounted, kMemFile);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzsupport::WriteMemoryFile(kInputPath, data, size))
        return 0;
    ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (reader->ReadHeader(kInputPath, 0, false) == kArchiveReadOk)
    {
        std::vector<uint8_t> buffer(kChunk);
        uint64_t budget = kMaxBytesRead;
        // Reading stops at the second failed or short read. Each such read
        // leaves the next one to start a decoder whose dictionary the header
        // sizes (up to gigabytes): cheap natively, but slow under the address
        // sanitizer, so hundreds of them would time the input out.
        int failures = ReadRange(*reader, 0, reader->GetPayloadLength(), buffer, budget) ? 0 : 1;
        const dynamic_array<ArchiveNode>& nodes = reader->GetNodes();
        for (size_t i = 0; i < nodes.size() && budget > 0 && failures < 2; ++i)
            if (!ReadRange(*reader, nodes[i].offset, nodes[i].size, buffer, budget))
                ++failures;
        // Reads past the end must fail or come back short, never overrun.
        uint64_t got = 0;
        reader->ReadAt(reader->GetPayloadLength(), kChunk, buffer.data(), &got);
        if (got > kChunk)
            __builtin_trap();
        if (reader->IsDirectoryComplete())
            LookUpBundleScenes(reader);
    }
    reader->Release();
    return 0;
}
