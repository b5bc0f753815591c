/*
 * Turns one file into a JSON document and prints it on stdout. Dump probes the path first: a GI
 * chunk, an asset-bundle archive, or else a serialized file, each with its own describing
 * function. A named archive entry is mounted through the archive file system and then read like a
 * serialized file on disk. Objects are read along the type trees stored in the file, or along
 * layouts that ClassLayouts generates from this build's classes. The document is built whole in
 * memory and printed only after everything succeeded, so a failure leaves stdout empty.
 */
#include "Tools/velmo-data/DumpCommand.h"

#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "Runtime/AssetBundles/ArchiveStorageReader.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReader.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Tools/velmo-data/GIChunkDump.h"
#include "Tools/velmo-data/FieldJson.h"

using json = nlohmann::ordered_json;

namespace
{
// The entries of the mounted archive appear below this prefix: an entry "a" is opened as
// "/velmo-data-archive/a".
const char* const kArchiveMountPrefix = "/velmo-data-archive";

// The layouts of the engine's classes, for files stored without type trees.
class ClassLayouts
{
public:
    // The map owns the trees. Get hands out borrowed pointers, which stay valid as long as this
    // object lives.
    ~ClassLayouts()
    {
        for (auto& entry : m_Trees)
            VELMO_DELETE(entry.second, kMemTypeTree);
    }

    // Null when the build has no concrete class of that record.
    const TypeTree* Get(const TypeRecord* type)
    {
        // A record without a factory cannot be instantiated, so there is no object to take a
        // layout from.
        if (!type || !type->factory)
            return nullptr;
        // A cached null counts as an answer too, so a class without a layout is not produced again
        // for each of its objects.
        auto it = m_Trees.find(type);
        if (it != m_Trees.end())
            return it->second;
        TypeTree* tree = nullptr;
        // The layout comes from a live object: a temporary one is produced, its transfer is
        // recorded as a tree, and it is destroyed again before the tree is used.
        if (Object* object = Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault))
        {
            object->Reset();
            tree = VELMO_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
            GenerateTypeTree(*object, *tree, kReadWriteFromSerializedFile);
            DestroyObject(object);
            // A class that stores nothing has no layout to read with.
            if (tree->GetNodeCount() == 0 || tree->Root().Type()[0] == 0)
            {
                VELMO_DELETE(tree, kMemTypeTree);
                tree = nullptr;
            }
        }
        m_Trees[type] = tree;
        return tree;
    }

private:
    std::map<const TypeRecord*, TypeTree*> m_Trees;
};

// The object's fields read along the tree, and how many of its bytes the
// tree's layout read.
bool ReadObjectFields(CacheReaderBase& store, const SerializedFile& file, const ObjectEntry& entry, const TypeTree& tree, json& out,
                      UInt64& bytesRead)
{
    // The swap flag follows the file's own byte order; without it every multi-byte number of a
    // big-endian file would come out reversed.
    TransferInstructionFlags flags = kReadWriteFromSerializedFile;
    if (file.IsBigEndian())
        flags = flags | kSwapEndianess;
    TypeTreeReader reader(flags, kMemTempAlloc);
    // The reader is confined to this object's range of the file, from byteStart over byteSize
    // bytes.
    reader.InitRead(tree.Root(), store, entry.byteStart, entry.byteSize);
    const bool ok = ReadFieldsThroughTypeTree(reader, tree.Root(), out);
    // Taken before End, while the reader still holds its position. The position counts from the
    // start of the file: an object at 4096 whose reading stops at 4160 has used 64 bytes.
    bytesRead = reader.GetCachedReader().GetPosition() - entry.byteStart;
    reader.End();
    return ok;
}

// Keys that a format version does not store are left out rather than printed with a made-up value,
// hence the version tests. A null store still gives the whole document, but without the objects'
// fields.
json DescribeSerializedFile(const SerializedFile& file, CacheReaderBase* store)
{
    const UInt32 v = file.GetFormatVersion();
    json doc;
    doc["kind"] = "serialized";
    doc["version"] = v;
    doc["bigEndian"] = file.IsBigEndian();
    if (v >= 7)
        doc["engineVersion"] = std::string(file.GetEngineVersion().c_str());
    if (v >= 8)
        doc["targetPlatform"] = file.GetTargetPlatform();
    if (v >= 13)
        doc["typeTrees"] = file.HasTypeTrees();

    json types = json::array();
    for (const SerializedTypeEntry& t : file.GetTypes())
    {
        json type;
        type["classID"] = t.storedClassID;
        if (v >= 16)
            type["stripped"] = t.stripped != 0;
        if (v >= 17)
            type["scriptTypeIndex"] = t.scriptTypeIndex;
        types.push_back(std::move(type));
    }
    doc["types"] = std::move(types);

    ClassLayouts layouts;
    json objects = json::array();
    for (const ObjectEntry& o : file.GetObjects())
    {
        // An index past the type table gives no type: the object is still listed, with class ID -1
        // and without fields.
        const SerializedTypeEntry* type = o.typeIndex < file.GetTypes().size() ? &file.GetTypes()[o.typeIndex] : nullptr;
        json object;
        object["pathID"] = static_cast<std::int64_t>(o.pathID);
        // The registered class's ID is preferred; the ID stored in the file serves when the class
        // is unknown to this build.
        object["classID"] = type ? (type->type ? type->type->persistentTypeID : type->storedClassID) : -1;
        object["byteStart"] = o.byteStart;
        object["byteSize"] = o.byteSize;
        const TypeTree* tree = nullptr;
        // A tree stored in the file describes the data as it was written, so it takes precedence.
        // The layouts of this build's classes stand in only when the file has no trees.
        if (type && file.HasTypeTrees())
            tree = type->tree;
        else if (type)
            tree = layouts.Get(type->type);
        json fields;
        UInt64 read = 0;
        // An object that cannot be read keeps its entry with ID, class and byte range; only
        // "fields" is missing. One unreadable object therefore does not stop the dump.
        if (store && tree && tree->GetNodeCount() > 0 && ReadObjectFields(*store, file, o, *tree, fields, read))
        {
            // The class's layout may cover only part of the object's data
            // (a behaviour's script fields follow its own).
            if (file.HasTypeTrees() || read == o.byteSize)
                object["fields"] = std::move(fields);
            else
                WarningString(FormatString("The object of path ID %lld holds %u bytes, and the layout of the class '%s' reads %llu of them: its fields are left out.",
                                           static_cast<long long>(o.pathID), o.byteSize, type->type->className,
                                           static_cast<unsigned long long>(read))
                                  .c_str());
        }
        objects.push_back(std::move(object));
    }
    doc["objects"] = std::move(objects);

    if (v >= 11)
    {
        json scripts = json::array();
        for (const ScriptTypeReference& s : file.GetScriptTypes())
            scripts.push_back(json{ { "fileIndex", s.fileIndex }, { "pathID", static_cast<std::int64_t>(s.pathID) } });
        doc["scriptTypes"] = std::move(scripts);
    }
    json externals = json::array();
    for (size_t i = 0; i < file.GetExternalCount(); ++i)
    {
        const ExternalReference& e = file.GetExternal(i);
        json external;
        external["pathName"] = std::string(e.pathName.c_str());
        if (v >= 5)
        {
            external["guid"] = std::string(GUIDToString(e.guid).c_str());
            external["type"] = e.type;
        }
        externals.push_back(std::move(external));
    }
    doc["externals"] = std::move(externals);
    return doc;
}

// Loads the tables, then reads the objects through a second reader on the same path. The file
// object is given back with Release on the failing path as well as on the good one.
bool DumpSerializedFile(const core::string& path, json& doc)
{
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    ResourceImage* images[3] = { nullptr, nullptr, nullptr };
    const int result = file->InitializeRead(path, images, kSerializedFileCacheBlockSize, 0, 0, 0, -1);
    if (result != kSerializedFileLoadSuccess)
    {
        if (result == kSerializedFileLoadVersionTooNew)
            ErrorString(FormatString("Failed to load '%s' because its serialized file version is higher than what this version of Velmo supports.", path.c_str()).c_str());
        file->Release();
        return false;
    }
    // The store must stay open until the document is built, since reading the fields goes through
    // it; it is deleted right after.
    CacheReaderBase* store = CreateSerializedFileStore(kMemSerialization, path, kSerializedFileCacheBlockSize, 0);
    doc = DescribeSerializedFile(*file, store);
    if (store)
        VELMO_DELETE(store, kMemSerialization);
    file->Release();
    return true;
}

// Older archive forms keep their directory inside the payload: reading the
// payload from its start feeds it to the reader.
bool CompleteDirectory(ArchiveStorageReader& archive)
{
    // Newer forms have their directory after the header is read, and nothing more is opened for
    // them.
    if (archive.IsDirectoryComplete())
        return true;
    if (!archive.Open())
        return false;
    static const uint64_t kChunk = 65536;
    dynamic_array<UInt8> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(kChunk);
    // The bytes themselves are thrown away; reading them in order is what matters. A payload of
    // 150000 bytes is read at 0, 65536 and 131072 at most, and the loop ends as soon as the
    // directory is complete.
    for (uint64_t at = 0; at < archive.GetPayloadLength() && !archive.IsDirectoryComplete(); at += kChunk)
    {
        uint64_t got = 0;
        // A failed or empty read ends the loop without a message; the return value then tells
        // whether the directory was completed before it.
        if (!archive.ReadAt(at, kChunk, buffer.data(), &got) || got == 0)
            break;
    }
    archive.Close();
    return archive.IsDirectoryComplete();
}

json DescribeArchive(const ArchiveStorageReader& archive)
{
    const ArchiveStorageHeader& h = archive.GetHeader();
    json doc;
    doc["kind"] = "archive";
    doc["signature"] = std::string(h.signature.c_str());
    doc["formatVersion"] = h.version;
    doc["bundleVersion"] = std::string(h.bundleVersion.c_str());
    doc["engineVersion"] = std::string(h.engineVersion.c_str());
    // Only the current form stores archive flags.
    if (h.signature == "VelmoFS")
        doc["flags"] = h.flags;
    json blocks = json::array();
    for (const ArchiveStorageBlock& b : archive.GetBlocks())
        blocks.push_back(json{ { "uncompressedSize", b.uncompressedSize }, { "compressedSize", b.compressedSize }, { "flags", b.flags } });
    doc["blocks"] = std::move(blocks);
    json nodes = json::array();
    for (const ArchiveNode& n : archive.GetNodes())
        nodes.push_back(json{ { "path", std::string(n.path.c_str()) }, { "offset", n.offset }, { "size", n.size }, { "flags", n.flags } });
    doc["nodes"] = std::move(nodes);
    return doc;
}

// The entry is read through the archive file system, as the player reads
// the entries of its data archive.
bool DumpArchiveNode(const ArchiveStorageReader& archive, const char* archivePath, const char* nodePath, json& doc)
{
    // The name is looked up before anything is mounted, so that a wrong entry gets a message of
    // its own instead of a failed load.
    bool found = false;
    for (const ArchiveNode& n : archive.GetNodes())
        found = found || n.path == nodePath;
    if (!found)
    {
        ErrorString(FormatString("The archive '%s' has no entry '%s'.", archivePath, nodePath).c_str());
        return false;
    }
    ArchiveFileSystem* handler = VELMO_NEW(ArchiveFileSystem, kMemFile, kMemFile, kArchiveMountPrefix);
    // The handler joins the global file system only once it has mounted the archive. If either
    // step fails, the handler is just deleted below.
    bool ok = handler->MountArchive(archivePath, nullptr) && GetFileSystem()->Mount(handler);
    if (ok)
    {
        ok = DumpSerializedFile(core::string(kArchiveMountPrefix) + "/" + nodePath, doc);
        // Unmounting comes before the delete, because the file system was given a pointer to the
        // handler.
        GetFileSystem()->Unmount(handler);
    }
    VELMO_DELETE(handler, kMemFile);
    return ok;
}

// Whether the file is an archive, asked of the archive layout reader (which
// says "not an archive" without a message, unlike the archive reader).
int ProbeArchive(const char* path)
{
    // A file that cannot be opened also counts as "not an archive", so Dump goes on to load it as
    // a serialized file and fails there.
    FileAccessor file;
    if (!file.Open(path, kFileRead))
        return kArchiveNotAnArchive;
    ArchiveStorageLayout layout;
    const int result = ReadArchiveStorageLayout(file, 0, path, layout);
    file.Close();
    return result;
}

bool Dump(const char* path, const char* nodePath, json& doc)
{
    // With an entry name given, even a GI chunk path goes on to the archive test, which then
    // answers for the --node option.
    if (IsGIChunkPath(path) && !nodePath)
        return DumpGIChunk(path, doc);
    int header = ProbeArchive(path);
    // Made before the kind of the file is known, so that the one Release at the end serves every
    // branch below.
    ArchiveStorageReader* archive = VELMO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    // The probe's result is replaced by the archive reader's own, so the branches below see three
    // cases: readable, not an archive, or a damaged archive.
    if (header != kArchiveNotAnArchive)
        header = archive->ReadHeader(path, 0, true);
    bool ok = false;
    if (header == kArchiveReadOk)
    {
        // The header is in memory by now. CompleteDirectory opens the archive again by itself if
        // it needs the payload.
        archive->Close();
        if (!CompleteDirectory(*archive))
            ErrorString(FormatString("The directory of the archive '%s' cannot be read.", path).c_str());
        else if (nodePath)
            ok = DumpArchiveNode(*archive, path, nodePath, doc);
        else
        {
            doc = DescribeArchive(*archive);
            ok = true;
        }
    }
    else if (header == kArchiveNotAnArchive)
    {
        if (nodePath)
            ErrorString(FormatString("'%s' is not an asset-bundle archive: --node names an entry of an archive.", path).c_str());
        else
            ok = DumpSerializedFile(core::string(path), doc);
    }
    else
        ErrorString(FormatString("The file '%s' cannot be read as an asset-bundle archive: its header, block table or directory does not fit the file.", path).c_str());
    archive->Release();
    return ok;
}
}

int RunDumpCommand(const char* path, const char* nodePath)
{
    json doc;
    if (!Dump(path, nodePath, doc))
    {
        fprintf(stderr, "velmo-data: '%s' cannot be dumped.\n", path);
        return 1;
    }
    // Indented by two spaces, with non-ASCII text left as UTF-8. Names in a file may hold bytes
    // that are not valid UTF-8: the replace handler prints a substitute character for them, where
    // the default handler would throw.
    const std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
    fwrite(text.data(), 1, text.size(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
    return 0;
}
