// Writes the seed corpus of every fuzz target into <folder>/<target>/: valid
// inputs made by the writers the tests use, which the fuzzer then mutates.
//   fuzz_seeds <folder>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzAsset.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTypes.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"

using namespace testsupport;
using namespace fuzztypes;

namespace
{
int s_Failures = 0;

// Whether the target's reader accepts a seed; a seed it refuses still goes
// into the corpus but is reported, as the writers and readers have drifted.
typedef bool (*SeedCheck)(const Bytes& bytes);
SeedCheck s_Check = nullptr;

bool ArchiveAccepted(const Bytes& bytes)
{
    if (!fuzzsupport::WriteMemoryFile("mem:/seed.bundle", bytes.data(), bytes.size()))
        return false;
    ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    const bool ok = reader->ReadHeader("mem:/seed.bundle", 0, false) == kArchiveReadOk;
    reader->Release();
    return ok;
}

bool TypeTreeAccepted(const Bytes& bytes)
{
    TypeTree tree;
    const UInt8* cursor = bytes.data() + 1;
    return bytes.size() > 1 && ReadTypeTree(tree, &cursor, bytes.data() + bytes.size(), SelectorVersion(bytes[0]), SelectorSwap(bytes[0])) &&
           tree.GetNodeCount() > 1;
}

bool SerializedFileAccepted(const Bytes& bytes)
{
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    CacheReaderBase* store = VELMO_NEW(MemoryCacheReader, kMemSerialization, bytes.data(), bytes.size());
    const bool ok = file->InitializeReadFromStore(store, nullptr, 0) == kSerializedFileLoadSuccess && file->GetObjects().size() == 3;
    file->Release();
    return ok;
}

void WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    if (s_Check && !s_Check(bytes))
        fprintf(stderr, "fuzz_seeds: warning: the reader refuses the seed %s/%s\n", folder.c_str(), name.c_str());
    if (!WriteWholeFile(folder + "/" + name, bytes))
    {
        fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", folder.c_str(), name.c_str());
        ++s_Failures;
    }
}

void WriteArchiveSeeds(const std::string& folder)
{
    const Bytes payload = MakePayload(3000);
    const char* names[] = {"stored", "lzma", "lz4", "lz4hc"};
    for (int type = 0; type < 4; ++type)
    {
        CurrentArchiveSpec spec;
        spec.payload = payload;
        spec.blockSize = 1024;
        spec.blockType = type;
        spec.streamed = type == 1;
        spec.flags = type == 2 ? 0x42 : 0x40;
        spec.nodes = {{"CAB-a", 0, 2000, 4}, {"CAB-a.resS", 2000, 1000, 0}};
        WriteSeed(folder, std::string("current-") + names[type], BuildCurrentArchive(spec).bytes);
    }
    CurrentArchiveSpec atEnd;
    atEnd.payload = payload;
    atEnd.blockSize = 1500;
    atEnd.blockType = 2;
    atEnd.flags = 0xC0;
    atEnd.nodes = {{"a", 0, 3000, 4}};
    WriteSeed(folder, "current-table-at-end", BuildCurrentArchive(atEnd).bytes);

    std::vector<std::pair<std::string, Bytes> > files = {{"x", MakePayload(300, 2)}, {"y.assets", MakePayload(200, 3)}};
    WriteSeed(folder, "raw", BuildWebOrRawArchive(true, 4, LegacyPayload(files)));
    WriteSeed(folder, "web", BuildWebOrRawArchive(false, 5, LegacyPayload(files)));
    WriteSeed(folder, "old", BuildOldArchive(payload, {{"a", 0, 2000, 0}, {"b", 2000, 1000, 4}}, 900, 2));
}

// Multi-byte values in the stored byte order.
template<class T>
void Put(Bytes& out, T value, bool bigEndian)
{
    uint8_t bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(bytes[bigEndian ? sizeof(T) - 1 - i : i]);
}

void PutFlatTree(Bytes& out, const TypeTree& tree, bool bigEndian)
{
    Put<SInt32>(out, static_cast<SInt32>(tree.GetNodeCount()), bigEndian);
    Put<SInt32>(out, static_cast<SInt32>(tree.GetStringBuffer().size()), bigEndian);
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& n = tree.GetNode(i);
        Put<SInt16>(out, n.m_Version, bigEndian);
        out.push_back(n.m_Level);
        out.push_back(n.m_IsArray);
        Put<UInt32>(out, n.m_TypeStrOffset, bigEndian);
        Put<UInt32>(out, n.m_NameStrOffset, bigEndian);
        Put<SInt32>(out, n.m_ByteSize, bigEndian);
        Put<SInt32>(out, n.m_Index, bigEndian);
        Put<UInt32>(out, n.m_MetaFlag, bigEndian);
    }
    out.insert(out.end(), tree.GetStringBuffer().begin(), tree.GetStringBuffer().end());
}

void PutNestedNode(Bytes& out, TypeTreeIterator it, int version, bool bigEndian)
{
    const char* type = it.Type();
    const char* name = it.Name();
    out.insert(out.end(), type, type + strlen(type) + 1);
    out.insert(out.end(), name, name + strlen(name) + 1);
    Put<SInt32>(out, it.ByteSize(), bigEndian);
    if (version == 2)
        Put<SInt32>(out, 0, bigEndian);
    if (version != 3)
        Put<SInt32>(out, it.GetNode()->m_Index, bigEndian);
    Put<SInt32>(out, it.IsArray() ? 1 : 0, bigEndian);
    Put<SInt32>(out, it.Version(), bigEndian);
    if (version != 3)
        Put<UInt32>(out, it.MetaFlags(), bigEndian);
    SInt32 children = 0;
    for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
        ++children;
    Put<SInt32>(out, children, bigEndian);
    for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
        PutNestedNode(out, c, version, bigEndian);
}

FuzzObject MakeObject()
{
    FuzzObject o;
    o.count = 3;
    o.enabled = true;
    o.flags = 0x5A;
    o.weight = 2.5;
    o.big = -1234567890123ll;
    o.name = core::string("seed object");
    o.values.push_back(1);
    o.values.push_back(-2);
    o.labels.push_back(core::string("alpha"));
    o.labels.push_back(core::string("beta"));
    o.inner.x = 1.5f;
    o.inner.small = 7;
    o.inner.bytes.push_back(9);
    FuzzInner second;
    second.bytes.push_back(1);
    second.bytes.push_back(2);
    o.inners.push_back(second);
    return o;
}

void WriteTypeTreeSeeds(const std::string& folder)
{
    FuzzObject object = MakeObject();
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, &object, sizeof(object));
        builder.TransferRoot(object, "FuzzObject");
    }
    for (int swap = 0; swap < 2; ++swap)
    {
        dynamic_array<UInt8> data(kMemTempAlloc);
        {
            MemoryCacheWriter cacher(data);
            BinaryStreamWriter writer(swap ? kSwapEndianess : kNoTransferInstructionFlags);
            writer.GetCachedWriter().InitWrite(cacher);
            writer.TransferRoot(object, "FuzzObject");
            writer.GetCachedWriter().CompleteWriting();
        }
        for (int v = 0; v < kTreeVersionCount; ++v)
        {
            const int version = kTreeVersions[v];
            Bytes seed;
            seed.push_back(static_cast<uint8_t>(v | (swap ? 0x80 : 0)));
            if (version == 10 || version >= 12)
                PutFlatTree(seed, tree, swap != 0);
            else
                PutNestedNode(seed, tree.Root(), version, swap != 0);
            seed.insert(seed.end(), data.begin(), data.end());
            WriteSeed(folder, "v" + std::to_string(version) + (swap ? "-swapped" : ""), seed);
        }
    }
}

void WriteSerializedFileSeeds(const std::string& folder)
{
    struct Form
    {
        int version;
        bool bigEndian;
        bool typeTrees;
    };
    const Form forms[] = {{17, false, true}, {17, false, false}, {17, true, true}, {15, true, true}, {14, false, true},
                          {10, true, true}, {9, false, true}, {5, false, true}, {2, true, true}};
    for (const Form& form : forms)
    {
        SerializedFileWriteOptions options;
        options.version = form.version;
        options.bigEndian = form.bigEndian;
        options.typeTrees = form.typeTrees;
        SerializedFileWriter writer(options);
        for (int i = 0; i < 3; ++i)
        {
            FuzzAsset* asset = static_cast<FuzzAsset*>(
                Object::Produce(TypeOf<FuzzAsset>(), TypeOf<FuzzAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
            asset->value = 10 + i;
            asset->scale = 0.5f * i;
            asset->flag = 1;
            asset->small = -3;
            asset->text = core::string("seed");
            asset->list.push_back(i);
            asset->list.push_back(7);
            asset->big = SInt64(1) << 40;
            if (!writer.AddObject(*asset, i + 1))
                ++s_Failures;
            DestroyObject(asset);
        }
        ExternalReference external;
        external.pathName = "other.assets";
        external.type = 3;
        writer.AddExternalReference(external);
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        if (!writer.WriteToMemory(bytes))
        {
            ++s_Failures;
            continue;
        }
        WriteSeed(folder, "v" + std::to_string(form.version) + (form.bigEndian ? "-be" : "-le") + (form.typeTrees ? "" : "-notrees"),
                  Bytes(bytes.begin(), bytes.end()));
    }
}

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    StartObjectRuntime();
    const std::string root = argv[1];
    if (!MakeFolder(root) || !MakeFolder(root + "/archive") || !MakeFolder(root + "/typetree") ||
        !MakeFolder(root + "/serializedfile"))
    {
        fprintf(stderr, "fuzz_seeds: cannot make the folders under %s\n", root.c_str());
        return 1;
    }
    s_Check = &ArchiveAccepted;
    WriteArchiveSeeds(root + "/archive");
    s_Check = &TypeTreeAccepted;
    WriteTypeTreeSeeds(root + "/typetree");
    s_Check = &SerializedFileAccepted;
    WriteSerializedFileSeeds(root + "/serializedfile");
    return s_Failures == 0 ? 0 : 1;
}
