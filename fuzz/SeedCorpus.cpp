// Writes the seed corpus of every fuzz target into <folder>/<target>/: valid
// inputs made by the writers the tests use, which the fuzzer then mutates.
//   fuzz_seeds <folder>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTypes.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"

using namespace testsupport;
using namespace fuzztypes;

namespace
{
int s_Failures = 0;

void WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes)
{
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

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    fuzzsupport::StartRuntime(false);
    const std::string root = argv[1];
    if (!MakeFolder(root) || !MakeFolder(root + "/archive") || !MakeFolder(root + "/typetree"))
    {
        fprintf(stderr, "fuzz_seeds: cannot make the folders under %s\n", root.c_str());
        return 1;
    }
    WriteArchiveSeeds(root + "/archive");
    WriteTypeTreeSeeds(root + "/typetree");
    return s_Failures == 0 ? 0 : 1;
}
