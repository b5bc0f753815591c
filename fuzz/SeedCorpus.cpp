// Writes the seed corpus of every fuzz target into <folder>/<target>/: valid
// inputs made by the writers the tests use, which the fuzzer then mutates.
//   fuzz_seeds <folder>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/Serialization/SerializableManagedRef.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include <nlohmann/json.hpp>

#include "Tools/velmo-data/StoredTreeObject.h"
#include "fuzz/FuzzAsset.h"
#include "fuzz/FuzzPhysics.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzScripts.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTypes.h"
#include "tests/AssetBundles/ArchiveTestSupport.h"
#include "tests/ScriptSerialization/ScriptFieldAssembly.h"
#include "tests/ScriptSerialization/ScriptFieldValues.h"

using namespace testsupport;
using namespace fuzztypes;

namespace
{
// Counts seeds that could not be built, byte-swapped or written; main returns 1 when it is not
// zero. A seed the reader merely refuses is not counted, so such a run can still return 0.
int s_Failures = 0;

// Whether the target's reader accepts a seed; a seed it refuses still goes
// into the corpus but is reported, as the writers and readers have drifted.
typedef bool (*SeedCheck)(const Bytes& bytes);
// Set by main before each target's writer runs, because WriteSeed takes no check of its own. Null
// skips the check, as for the object seeds, which WriteObjectSeeds checks itself.
SeedCheck s_Check = nullptr;

// The reader opens its archive by path, so the bytes are first put under a memory path, which
// every archive seed reuses.
bool ArchiveAccepted(const Bytes& bytes)
{
    if (!fuzzsupport::WriteMemoryFile("mem:/seed.bundle", bytes.data(), bytes.size()))
        return false;
    ArchiveStorageReader* reader = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    // Acceptance covers ReadHeader only; the contents of the files inside the archive are not read
    // here.
    const bool ok = reader->ReadHeader("mem:/seed.bundle", 0, false) == kArchiveReadOk;
    reader->Release();
    return ok;
}

// Byte 0 is the selector that gives the tree's version and byte order, and the tree starts at byte
// 1. The object data after the tree is not looked at.
bool TypeTreeAccepted(const Bytes& bytes)
{
    TypeTree tree;
    const UInt8* cursor = bytes.data() + 1;
    // A tree of one node is refused, as it would be a root with no fields under it.
    return bytes.size() > 1 && ReadTypeTree(tree, &cursor, bytes.data() + bytes.size(), SelectorVersion(bytes[0]), SelectorSwap(bytes[0])) &&
           tree.GetNodeCount() > 1;
}

bool SerializedFileAccepted(const Bytes& bytes)
{
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    CacheReaderBase* store = VELMO_NEW(MemoryCacheReader, kMemSerialization, bytes.data(), bytes.size());
    // Three is the number of objects WriteSerializedFileSeeds adds to each file, so the two must
    // change together.
    const bool ok = file->InitializeReadFromStore(store, nullptr, 0) == kSerializedFileLoadSuccess && file->GetObjects().size() == 3;
    file->Release();
    return ok;
}

// Byte 0 is the index of the reading class and byte 1 the stream mode; whatever the mode calls for
// starts at byte 2.
bool ScriptFieldsAccepted(const Bytes& bytes)
{
    if (bytes.size() < 2)
        return false;
    // The modes below kTreeRead carry bare field data with no tree in front, so there is nothing
    // to parse and the seed passes.
    if (bytes[1] < fuzzscripts::kTreeRead)
        return true;
    TypeTree tree;
    const UInt8* cursor = bytes.data() + 2;
    // Only the tree is parsed, in the byte order the mode names; the field data behind it is not
    // read.
    return ReadTypeTree(tree, &cursor, bytes.data() + bytes.size(), fuzzscripts::kTreeVersion, bytes[1] == fuzzscripts::kSwappedTreeRead) &&
           tree.GetNodeCount() > 1;
}

void WriteSeed(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    // A refusal only warns and the seed is written all the same, while a failed write counts
    // towards the exit code.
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
    // The type is both the index into the names and the stored block type, so the order of the
    // names matters. With blocks of 1024 the 3000-byte payload splits into 1024, 1024 and 952
    // bytes.
    for (int type = 0; type < 4; ++type)
    {
        CurrentArchiveSpec spec;
        spec.payload = payload;
        spec.blockSize = 1024;
        spec.blockType = type;
        spec.streamed = type == 1;
        spec.flags = type == 2 ? 0x42 : 0x40;
        // The two nodes cover the payload without a gap: 0 to 2000, then 2000 to 3000.
        spec.nodes = {{"CAB-a", 0, 2000, 4}, {"CAB-a.resS", 2000, 1000, 0}};
        WriteSeed(folder, std::string("current-") + names[type], BuildCurrentArchive(spec).bytes);
    }
    CurrentArchiveSpec atEnd;
    atEnd.payload = payload;
    // Cuts the 3000 bytes into two equal blocks, with one node spanning both.
    atEnd.blockSize = 1500;
    atEnd.blockType = 2;
    atEnd.flags = 0xC0;
    atEnd.nodes = {{"a", 0, 3000, 4}};
    WriteSeed(folder, "current-table-at-end", BuildCurrentArchive(atEnd).bytes);
    // A scene bundle's archive: its level and shared-assets files.
    CurrentArchiveSpec scenes;
    // Block size, block type and flags keep the spec's defaults; only the node names and the split
    // matter for this seed.
    scenes.payload = payload;
    scenes.nodes = {{"BuildPlayer-Level1", 0, 2000, 4}, {"BuildPlayer-Level1.sharedAssets", 2000, 1000, 4}};
    WriteSeed(folder, "current-scene-bundle", BuildCurrentArchive(scenes).bytes);

    // Both legacy forms carry the same two files, so the raw and web seeds differ in their
    // container and not in what they hold.
    std::vector<std::pair<std::string, Bytes> > files = {{"x", MakePayload(300, 2)}, {"y.assets", MakePayload(200, 3)}};
    WriteSeed(folder, "raw", BuildWebOrRawArchive(true, 4, LegacyPayload(files)));
    WriteSeed(folder, "web", BuildWebOrRawArchive(false, 5, LegacyPayload(files)));
    WriteSeed(folder, "old", BuildOldArchive(payload, {{"a", 0, 2000, 0}, {"b", 2000, 1000, 4}}, 900, 2));
}

// Multi-byte values in the stored byte order.
template<class T>
void Put(Bytes& out, T value, bool bigEndian)
{
    // Takes the value's bytes as they lie in memory and emits them reversed for big-endian, which
    // assumes a little-endian host. Put<SInt32>(out, 3, true) appends 00 00 00 03, and with false
    // 03 00 00 00.
    uint8_t bytes[sizeof(T)];
    memcpy(bytes, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(bytes[bigEndian ? sizeof(T) - 1 - i : i]);
}

// Layout: two counts, the fixed-size nodes, then the string buffer. A node takes 2 + 1 + 1 + 5 * 4
// = 24 bytes, so 5 nodes with a 40-byte string buffer take 8 + 120 + 40 = 168 bytes. The order and
// widths of the fields are the format, so none can be moved alone.
void PutFlatTree(Bytes& out, const TypeTree& tree, bool bigEndian)
{
    Put<SInt32>(out, static_cast<SInt32>(tree.GetNodeCount()), bigEndian);
    Put<SInt32>(out, static_cast<SInt32>(tree.GetStringBuffer().size()), bigEndian);
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& n = tree.GetNode(i);
        Put<SInt16>(out, n.m_Version, bigEndian);
        // Level and array flag are single bytes and need no byte order.
        out.push_back(n.m_Level);
        out.push_back(n.m_IsArray);
        // The string offsets go out unchanged, which holds because the string buffer is appended
        // whole and in its own order below.
        Put<UInt32>(out, n.m_TypeStrOffset, bigEndian);
        Put<UInt32>(out, n.m_NameStrOffset, bigEndian);
        Put<SInt32>(out, n.m_ByteSize, bigEndian);
        Put<SInt32>(out, n.m_Index, bigEndian);
        Put<UInt32>(out, n.m_MetaFlag, bigEndian);
    }
    out.insert(out.end(), tree.GetStringBuffer().begin(), tree.GetStringBuffer().end());
}

// Writes the node, then its children depth first, each with its own zero-terminated strings
// instead of offsets into a shared buffer. After the strings a node has 28 bytes of numbers in
// version 2, 16 in version 3 and 24 in the others.
void PutNestedNode(Bytes& out, TypeTreeIterator it, int version, bool bigEndian)
{
    const char* type = it.Type();
    const char* name = it.Name();
    out.insert(out.end(), type, type + strlen(type) + 1);
    out.insert(out.end(), name, name + strlen(name) + 1);
    Put<SInt32>(out, it.ByteSize(), bigEndian);
    // Version 2 has one more word here, written as zero; leaving it out would shift every later
    // field of the node.
    if (version == 2)
        Put<SInt32>(out, 0, bigEndian);
    // Version 3 stores neither the index nor, further down, the meta flags.
    if (version != 3)
        Put<SInt32>(out, it.GetNode()->m_Index, bigEndian);
    Put<SInt32>(out, it.IsArray() ? 1 : 0, bigEndian);
    Put<SInt32>(out, it.Version(), bigEndian);
    if (version != 3)
        Put<UInt32>(out, it.MetaFlags(), bigEndian);
    SInt32 children = 0;
    // The child count is stored ahead of the children, so they are walked once to count them and
    // again to write them.
    for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
        ++children;
    Put<SInt32>(out, children, bigEndian);
    for (TypeTreeIterator c = it.Children(); !c.IsNull(); c = c.Next())
        PutNestedNode(out, c, version, bigEndian);
}

// Gives every list at least one item, so that the seeds hold element data as well as counts.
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
    // Only its bytes are set; the other fields keep what FuzzInner starts with.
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
        // The tree is built once, from the same object whose data is written below, and serves
        // every version and both byte orders.
        TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, &object, sizeof(object));
        builder.TransferRoot(object, "FuzzObject");
    }
    // The byte order is the outer loop because the object's data depends on it but not on the tree
    // version: it is written once here and appended to the seed of each version.
    for (int swap = 0; swap < 2; ++swap)
    {
        dynamic_array<UInt8> data(kMemTempAlloc);
        {
            // The cached writer must complete before data is used, since until then bytes may
            // still sit in its cache. The inner scope also ends the writers before the data is
            // swapped in place.
            MemoryCacheWriter cacher(data);
            BinaryStreamWriter writer;
            writer.GetCachedWriter().InitWrite(cacher);
            writer.TransferRoot(object, "FuzzObject");
            writer.GetCachedWriter().CompleteWriting();
        }
        // The writer writes the running byte order; the swapped seeds are
        // swapped along the tree.
        if (swap && !SwapObjectDataByTypeTree(tree, data.data(), data.size(), true))
            ++s_Failures;
        for (int v = 0; v < kTreeVersionCount; ++v)
        {
            const int version = kTreeVersions[v];
            Bytes seed;
            // The low bits hold the index into kTreeVersions, not the version itself, and the top
            // bit the byte order: index 3 swapped gives 0x83. TypeTreeAccepted decodes the same
            // byte.
            seed.push_back(static_cast<uint8_t>(v | (swap ? 0x80 : 0)));
            // Version 10 and those from 12 on store the flat form; version 11 and those below 10
            // store the nested one.
            if (version == 10 || version >= 12)
                PutFlatTree(seed, tree, swap != 0);
            else
                PutNestedNode(seed, tree.Root(), version, swap != 0);
            // The object data follows the tree directly, with no length or padding between them.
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
    // Several format versions in both byte orders; only version 17 also appears without type
    // trees.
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
            // The values vary with i, so the three objects differ: value is 10, 11 and 12, and
            // scale 0, 0.5 and 1.
            asset->value = 10 + i;
            asset->scale = 0.5f * i;
            asset->flag = 1;
            asset->small = -3;
            asset->text = core::string("seed");
            asset->list.push_back(i);
            asset->list.push_back(7);
            asset->big = SInt64(1) << 40;
            // The file's object ids run from 1 to 3; an id of 0 is never given out.
            if (!writer.AddObject(*asset, i + 1))
                ++s_Failures;
            // The asset is gone before WriteToMemory runs, so this relies on AddObject having
            // taken the object's data already.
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
            // With no bytes there is no seed for this form; the remaining forms are still tried.
            continue;
        }
        // The name tells the forms apart, as in v17-le, v17-le-notrees and v17-be; two forms with
        // the same name would overwrite each other.
        WriteSeed(folder, "v" + std::to_string(form.version) + (form.bigEndian ? "-be" : "-le") + (form.typeTrees ? "" : "-notrees"),
                  Bytes(bytes.begin(), bytes.end()));
    }
}

// ---- objects ----

template<class T>
T* ProduceObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Makes a game object with its transform and appends both to entries, the game object first. The
// caller gets the transform, to use as a parent or to change further.
Transform* MakeNode(const char* name, Transform* parent, bool rect, dynamic_array<PersistentWriteEntry>& entries)
{
    GameObject* go = ProduceObject<GameObject>();
    go->SetName(name);
    Transform* t = rect ? ProduceObject<UI::RectTransform>() : ProduceObject<Transform>();
    t->Reset();
    go->AddComponent(t);
    if (parent)
        t->SetParent(parent, kLocalPositionStays);
    // Ids follow from the length of the list: the first call gives 1 and 2, the second 3 and 4.
    // That keeps them unique only while the list holds nothing but entries numbered this way, so
    // entries with fixed ids must come after the last call.
    const SInt64 next = static_cast<SInt64>(entries.size()) + 1;
    entries.push_back(PersistentWriteEntry{ go, next });
    entries.push_back(PersistentWriteEntry{ t, next + 1 });
    return t;
}

// Writes the running byte order, to match the read in MakeTagManager, which asks for no swapping.
void PutPlainInt(dynamic_array<UInt8>& out, SInt32 value)
{
    const UInt8* p = reinterpret_cast<const UInt8*>(&value);
    out.insert(out.end(), p, p + 4);
}

// Stores the length, the characters without a terminator, then zeros up to a multiple of four.
// "Enemy" takes 4 + 5 bytes and 3 of padding, 12 in all; an empty string is just its four-byte
// length.
void PutPlainString(dynamic_array<UInt8>& out, const char* text)
{
    const size_t n = strlen(text);
    PutPlainInt(out, static_cast<SInt32>(n));
    out.insert(out.end(), reinterpret_cast<const UInt8*>(text), reinterpret_cast<const UInt8*>(text) + n);
    // The padding is counted from the start of the buffer, not of the string; the two agree
    // because every earlier write ended on a multiple of four.
    while (out.size() % 4)
        out.push_back(0);
}

// A manager with user tags, user layers and sorting layers around the
// default one, read from its plain stored form.
TagManager* MakeTagManager()
{
    TagManager* tags = ProduceObject<TagManager>();
    dynamic_array<UInt8> stored(kMemTempAlloc);
    const char* userTags[] = { "Enemy", "Pickup", "" };
    // The count must equal the length of userTags, the empty tag included, or the reader would
    // take the following bytes for the wrong field.
    PutPlainInt(stored, 3);
    for (const char* t : userTags)
        PutPlainString(stored, t);
    PutPlainInt(stored, kNumLayers);
    // Every layer gets a string, empty where it has no name, so that the list has exactly
    // kNumLayers items.
    for (int i = 0; i < kNumLayers; ++i)
        PutPlainString(stored, i == 8 ? "Ground" : i == 9 ? "Sky" : "");
    const char* sorting[] = { "Back", "Default", "Front" };
    // The default layer keeps id 0 and stands in the middle, so one user layer sorts before it and
    // one after.
    const UInt32 ids[] = { 11, 0, 12 };
    PutPlainInt(stored, 3);
    for (int i = 0; i < 3; ++i)
    {
        PutPlainString(stored, sorting[i]);
        PutPlainInt(stored, static_cast<SInt32>(ids[i]));
    }
    // The tags, layers and sorting layers above are laid out in the order this read takes them, so
    // that order cannot be changed freely.
    if (!ReadObjectFromMemory(*tags, stored, kNoTransferInstructionFlags))
        ++s_Failures;
    return tags;
}

// A small scene: a root with two children (one with a child of its own), a
// rect-transform branch, a tagged game object on a user layer, the tag
// manager and a named object.
void MakeScene(dynamic_array<PersistentWriteEntry>& entries)
{
    // The six nodes made here take the ids 1 to 12, two for each.
    Transform* root = MakeNode("Root", nullptr, false, entries);
    root->SetLocalPosition(Vector3f(1, 2, 3));
    Transform* left = MakeNode("Left", root, false, entries);
    left->SetLocalScale(Vector3f(2, 2, 2));
    MakeNode("Leaf", left, false, entries);
    Transform* right = MakeNode("Right", root, false, entries);
    // Layer 8 is the one MakeTagManager names "Ground".
    right->GetGameObject().SetLayer(8);
    right->GetGameObject().SetTagInternal(20001);
    Transform* canvas = MakeNode("Canvas", nullptr, true, entries);
    MakeNode("Button", canvas, true, entries);
    // The ids from here on are fixed and lie clear of the node ids; 200 is passed on for the
    // physics objects, and the old physics forms start at 1000.
    entries.push_back(PersistentWriteEntry{ MakeTagManager(), 100 });
    FuzzNamed* named = ProduceObject<FuzzNamed>();
    named->SetName("Brick wall");
    entries.push_back(PersistentWriteEntry{ named, 101 });
    fuzzphysics::MakeScene(entries, 200);
}

bool ReadWholeFile(const std::string& path, Bytes& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool ObjectsAccepted(const Bytes& bytes)
{
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    CacheReaderBase* store = VELMO_NEW(MemoryCacheReader, kMemSerialization, bytes.data(), bytes.size());
    // The six scene nodes alone give 12 objects, so a file with 10 or fewer has lost part of the
    // scene.
    const bool ok = file->InitializeReadFromStore(store, nullptr, 0) == kSerializedFileLoadSuccess && file->GetObjects().size() > 10;
    file->Release();
    return ok;
}

// Older stored forms of the physics classes (bodies, colliders, joints, the
// effector, both managers), written by the data tool's stored-tree writer from
// the physics tests' fixture descriptions, numbered from firstID. A file
// without type trees cannot hold them.
void AddOldPhysicsForms(const SerializedFileWriteOptions& options, SInt64 firstID, std::vector<StoredTreeObject>& kept,
                        dynamic_array<PersistentWriteEntry>& entries)
{
    // Leaves kept and entries untouched, so such a file holds the live scene only.
    if (!options.typeTrees)
        return;
    const char* const descriptions[] = { VELMO_OLD_FORMS_2D "/old2d.json", VELMO_OLD_FORMS_3D "/old3d.json" };
    kept.clear();
    for (const char* path : descriptions)
    {
        std::ifstream in(path);
        // The last argument turns exceptions off: text that does not parse, or a file that did not
        // open, gives a discarded value, which the next test catches.
        const nlohmann::ordered_json description = nlohmann::ordered_json::parse(in, nullptr, false);
        if (description.is_discarded() || !description.contains("objects"))
        {
            fprintf(stderr, "fuzz_seeds: cannot read the old forms of %s\n", path);
            ++s_Failures;
            continue;
        }
        for (const nlohmann::ordered_json& entry : description["objects"])
        {
            StoredTreeObject stored;
            std::string error;
            if (!entry.contains("storedTree") || !BuildStoredTreeObject(entry, options.bigEndian, true, stored, error))
            {
                fprintf(stderr, "fuzz_seeds: %s: %s\n", path, error.c_str());
                ++s_Failures;
                // A description that fails is counted and left out; the others still go into the
                // file.
                continue;
            }
            kept.push_back(std::move(stored));
        }
    }
    // The entries point into the bytes and trees held by kept, so they are made only once kept has
    // stopped growing. An entry has no live object, but bytes, a class id and a tree instead. Ids
    // follow the position in kept: with firstID 1000 the third form gets 1002, and a skipped
    // description leaves no gap.
    for (size_t i = 0; i < kept.size(); ++i)
        entries.push_back(PersistentWriteEntry{ nullptr, firstID + static_cast<SInt64>(i), kept[i].bytes.data(), kept[i].bytes.size(),
                                                kept[i].classID, kept[i].tree.get() });
}

void WriteObjectSeeds(const std::string& folder)
{
    struct Form
    {
        int version;
        bool bigEndian;
        bool typeTrees;
    };
    const Form forms[] = { { 17, false, true }, { 17, false, false }, { 17, true, true }, { 17, true, false }, { 14, false, true }, { 9, true, true } };
    for (const Form& form : forms)
    {
        // The scene is made anew for each form, because the reset at the end of the loop destroys
        // its objects.
        dynamic_array<PersistentWriteEntry> entries(kMemTempAlloc);
        MakeScene(entries);
        SerializedFileWriteOptions options;
        options.version = form.version;
        options.bigEndian = form.bigEndian;
        options.typeTrees = form.typeTrees;
        // Must stay alive until WriteFile returns, since the entries point into it.
        std::vector<StoredTreeObject> oldForms;
        AddOldPhysicsForms(options, 1000, oldForms, entries);
        const std::string path = folder + "/v" + std::to_string(form.version) + (form.bigEndian ? "-be" : "-le") + (form.typeTrees ? "" : "-notrees");
        Bytes bytes;
        // The persistent manager writes straight into the corpus folder, so WriteSeed is not used;
        // the file is read back to check it.
        if (!GetPersistentManager()->WriteFile(core::string(path.c_str()), entries.data(), entries.size(), options) || !ReadWholeFile(path, bytes))
        {
            fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
            ++s_Failures;
        }
        else if (!ObjectsAccepted(bytes))
            fprintf(stderr, "fuzz_seeds: warning: the reader refuses the seed %s\n", path.c_str());
        // Runs after a failed write too, so that no objects carry over into the next form. The
        // entries hold stale pointers from here on and must not be used again.
        fuzzscene::ResetLoadedObjects();
    }
}

// ---- script fields ----

// Lists keep spare room past their items, as lists that grew do.
constexpr int32_t kSeedListCapacity = 8;

// The richest class gets values in fields of every kind; the others keep
// what their constructors give, with a few values set.
void FillScript(ScriptingObjectPtr object, const char* className)
{
    // One wrapper serves as the target of every reference set below.
    sf::Transform* target = static_cast<sf::Transform*>(fuzzscripts::TargetWrapper());
    // The name decides which cast is made, so object must really be of that class. A name with no
    // branch leaves the object as constructed.
    const std::string name = className;
    if (name == "Mix")
        FillMix(static_cast<sf::Mix*>(object), fuzzscripts::TargetWrapper());
    else if (name == "Shapes")
    {
        sf::Shapes* s = static_cast<sf::Shapes*>(object);
        s->shorts = MakeArray<int16_t>({ 7, 8 });
        s->text = ScriptingStringNew("shape");
        s->reference = target;
    }
    else if (name == "RefList")
    {
        sf::RefList* r = static_cast<sf::RefList*>(object);
        r->targets = MakeList<sf::Transform*>({ target, target }, kSeedListCapacity);
        // A null entry beside a set one gives the seed both kinds of reference.
        r->array = MakeArray<sf::Transform*>({ nullptr, target });
        r->plain = 3;
    }
    else if (name == "Wrapped")
    {
        sf::Wrapped* w = static_cast<sf::Wrapped*>(object);
        w->curve = NewWrapper<sf::CurveWrapper>("AnimationCurve");
        w->curve->Value().AddKey(Keyframe(1.0f, 3.0f));
        w->offsets = MakeArray<sf::OffsetWrapper*>({ NewWrapper<sf::OffsetWrapper>("RectOffset") });
    }
    else if (name == "OldLayout")
    {
        sf::OldLayout* o = static_cast<sf::OldLayout*>(object);
        o->speed = 12;
        o->ratio = 0.5f;
        o->name = ScriptingStringNew("old");
        o->weights = MakeArray<float>({ 1.5f, 2.5f });
        o->items = MakeList<sf::Item*>({ NewScript<sf::Item>("Item") }, kSeedListCapacity);
        o->spots = MakeArray<sf::Vector2Int>({ { 1, 2 } });
        o->title = 4;
        o->scores = 9;
        o->corner = { 5, 6 };
    }
    else if (name == "Deep")
    {
        sf::Deep* d = static_cast<sf::Deep*>(object);
        // Sets only the first link here; anything deeper is whatever the constructor of that level
        // leaves.
        d->chain = NewScript<sf::Level<1> >("Level1");
    }
}

// The object's data in the running byte order, or swapped along its tree.
dynamic_array<UInt8> WriteScriptData(ScriptingObjectPtr object, const TypeTree& tree, bool swapped)
{
    // The tree is needed for the swapped form only, to find where each value starts and how wide
    // it is; it must describe this very object.
    dynamic_array<UInt8> data(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(data);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(cacher);
        ScriptingClassPtr klass = ScriptingObjectGetClass(object);
        TransferScriptObject(writer, object, klass, fuzzscripts::CacheOf(klass));
        writer.GetCachedWriter().CompleteWriting();
    }
    if (swapped && !SwapObjectDataByTypeTree(tree, data.data(), data.size(), true))
    {
        fprintf(stderr, "fuzz_seeds: cannot swap the data of %s\n", ScriptingClassGetName(ScriptingObjectGetClass(object)));
        ++s_Failures;
    }
    return data;
}

// Finds the index the script target uses to pick its class, or -1 for an unknown name. The seed
// stores it in one byte, so the list must stay within 256 classes.
int ScriptClassIndex(const char* name)
{
    for (int i = 0; i < fuzzscripts::kScriptClassCount; ++i)
        if (strcmp(fuzzscripts::kScriptClasses[i], name) == 0)
            return i;
    return -1;
}

// The streams of the stored class's data, each read as the reading class
// (the same class, or a newer layout of it).
void WriteScriptSeeds(const std::string& folder, const char* storedClass, const char* readClass)
{
    ScriptingObjectPtr object = NewDefaultConstructedObject(sf::ScriptClass(storedClass));
    const int readIndex = ScriptClassIndex(readClass);
    // Covers both a stored class that gives no object and a reading class outside the target's
    // list, which no seed byte could select.
    if (!object || readIndex < 0)
    {
        fprintf(stderr, "fuzz_seeds: no script class %s or %s\n", storedClass, readClass);
        ++s_Failures;
        return;
    }
    FillScript(object, storedClass);
    TypeTree tree;
    // Built after the object is filled, so that tree and data describe the same state.
    fuzzscripts::BuildScriptTree(object, tree);
    // Another class's data is read by name only (through its tree).
    const bool sameClass = strcmp(storedClass, readClass) == 0;
    // The modes below kTreeRead read fields by position, which fits only the class that wrote
    // them. A class read as itself therefore gets four seeds, and one read as another gets two.
    for (int mode = sameClass ? 0 : fuzzscripts::kTreeRead; mode < fuzzscripts::kStreamModeCount; ++mode)
    {
        const bool swapped = mode == fuzzscripts::kSwappedRead || mode == fuzzscripts::kSwappedTreeRead;
        Bytes seed;
        seed.push_back(static_cast<uint8_t>(readIndex));
        seed.push_back(static_cast<uint8_t>(mode));
        // The tree goes between the two leading bytes and the data, and only in the modes that
        // look for it there.
        if (mode >= fuzzscripts::kTreeRead)
            PutFlatTree(seed, tree, swapped);
        const dynamic_array<UInt8> data = WriteScriptData(object, tree, swapped);
        seed.insert(seed.end(), data.begin(), data.end());
        // Indexed by mode, so the names must keep the order of the stream modes.
        const char* modeNames[] = { "plain", "swapped", "tree", "tree-swapped" };
        // Gives names such as Mix-plain, or OldLayout-as-NewLayout-tree when the classes differ.
        WriteSeed(folder, std::string(storedClass) + (sameClass ? std::string() : std::string("-as-") + readClass) + "-" +
                              modeNames[mode],
                  seed);
    }
}

void WriteScriptFieldSeeds(const std::string& folder)
{
    for (int i = 0; i < fuzzscripts::kScriptClassCount; ++i)
        WriteScriptSeeds(folder, fuzzscripts::kScriptClasses[i], fuzzscripts::kScriptClasses[i]);
    // The cross reads: fields are matched by name, so some find a stored value and others may not.
    WriteScriptSeeds(folder, "OldLayout", "NewLayout");
    WriteScriptSeeds(folder, "Mix", "Shapes");
}

// A folder that already exists counts as made, so the tool can run again over the same corpus. It
// makes one level only; the parent must exist.
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    // Every class of every target, started as the targets start them.
    fuzzscripts::DeclareAssemblies();
    // The script assemblies are declared before the runtime starts.
    fuzzsupport::StartRuntime(true);
    FuzzAsset::RegisterClass();
    fuzzscene::RegisterSceneClasses();
    fuzzphysics::RegisterClasses();
    fuzzscripts::RegisterScriptFieldClasses();
    RegisterPseudoTypes();
    // Indices are assigned once all classes and the pseudo types are registered; a class
    // registered later would have none. The init callbacks, and the steps that rely on indexed or
    // initialized types, follow in that order.
    GetTypeRegistry().AssignTypeIndices();
    fuzzscene::AfterTypesIndexed();
    GetTypeRegistry().CallInitCallbacks();
    fuzzphysics::RegisterMessages();
    fuzzscene::AfterTypesInitialized();
    fuzzscripts::StartScripting();
    // WriteObjectSeeds writes its files through this manager, so it must exist before then.
    CreatePathNamePersistentManager();
    const std::string root = argv[1];
    // The root comes first because MakeFolder does not make parents; the chain stops at the first
    // folder that fails.
    if (!MakeFolder(root) || !MakeFolder(root + "/archive") || !MakeFolder(root + "/typetree") ||
        !MakeFolder(root + "/serializedfile") || !MakeFolder(root + "/objects") ||
        !MakeFolder(root + "/scriptfields"))
    {
        fprintf(stderr, "fuzz_seeds: cannot make the folders under %s\n", root.c_str());
        return 1;
    }
    // Each check is set just before the writer it belongs to; left over from the previous target
    // it would warn about every seed.
    s_Check = &ArchiveAccepted;
    WriteArchiveSeeds(root + "/archive");
    s_Check = &TypeTreeAccepted;
    WriteTypeTreeSeeds(root + "/typetree");
    s_Check = &SerializedFileAccepted;
    WriteSerializedFileSeeds(root + "/serializedfile");
    s_Check = &ScriptFieldsAccepted;
    WriteScriptFieldSeeds(root + "/scriptfields");
    // Last: each object seed ends by destroying every live object.
    s_Check = nullptr;
    WriteObjectSeeds(root + "/objects");
    // Warnings about refused seeds do not change the result; only counted failures do.
    return s_Failures == 0 ? 0 : 1;
}
