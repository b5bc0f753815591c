/*
 * Ties instance ids to stored objects, each named by a file index and a path id, and opens,
 * queries, writes and unloads the serialized files behind them. A path gets an index once; that
 * index then selects the file slot and the two maps that translate between a file's own reference
 * numbers and the global indices. Reading turns file references into instance ids through those
 * maps, and writing goes the other way, adding external files as they are met. m_Mutex guards this
 * state, and some methods call others that lock it again, so it must allow repeated locking by one
 * thread.
 */
#include "Runtime/Persistent/PersistentManager.h"

#include <algorithm>
#include <climits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"
#include "Runtime/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/SafeReadConverters.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "Runtime/VirtualFileSystem/LocalFileSystem.h"
#include "Runtime/VirtualFileSystem/ResourceImage.h"

namespace
{
PathNamePersistentManager* s_Manager = nullptr;
ProducedScriptReferenceHandler s_ProducedScriptHandler = nullptr;
// Called for each object WriteFile stores; it answers with the instance id of the object's script,
// or 0 for none. Null until set, so users test it first.
WrittenScriptReferenceHandler s_WrittenScriptHandler = nullptr;

// Compared without regard to case when a file is opened; a match makes it load with the built-in
// resources option.
const char* const kDefaultResources = "library/velmo default resources";
const char* const kEditorResources = "library/velmo editor resources";

core::string LowerCasePath(const core::string& text)
{
    core::string lower(text);
    for (size_t i = 0; i < lower.size(); ++i)
        lower[i] = ToLowerASCII(lower[i]);
    return lower;
}

// The sort order of m_Redirects. Lookup and insertion both rely on it, so the binary search works
// only while the two use this same comparison.
bool RedirectLess(const core::string& a, const core::string& b)
{
    return StrICmp(a.c_str(), b.c_str()) < 0;
}
}

ProducedScriptReferenceHandler GetProducedScriptReferenceHandler() { return s_ProducedScriptHandler; }
WrittenScriptReferenceHandler GetWrittenScriptReferenceHandler() { return s_WrittenScriptHandler; }
void PersistentManager::SetProducedScriptReferenceHandler(ProducedScriptReferenceHandler handler) { s_ProducedScriptHandler = handler; }
void PersistentManager::SetWrittenScriptReferenceHandler(WrittenScriptReferenceHandler handler) { s_WrittenScriptHandler = handler; }

// InstanceIDTable

InstanceIDTable::InstanceIDTable() : m_Highest(0), m_RangeFirst(0), m_RangeLast(0), m_RangeFileIndex(-1)
{
}

// Ids of the open range are computed and have no map entries. With a range starting at 100, id 106
// gives path id 3, while 105 is at an odd offset and goes to the map. The subtraction is done in
// 64 bits so that it cannot overflow.
bool InstanceIDTable::Lookup(SInt32 instanceID, PersistentObjectKey& key) const
{
    // Only even offsets from the range's start name objects of the range.
    if (m_RangeFileIndex != -1 && instanceID >= m_RangeFirst && instanceID <= m_RangeLast &&
        ((static_cast<SInt64>(instanceID) - m_RangeFirst) & 1) == 0)
    {
        key = PersistentObjectKey{ m_RangeFileIndex, (static_cast<SInt64>(instanceID) - m_RangeFirst) / 2 };
        return true;
    }
    auto it = m_IDToKey.find(instanceID);
    if (it == m_IDToKey.end())
    {
        // A miss still gives the key a defined value: file index -1, which GetOrCreate turns into
        // instance id 0.
        key = PersistentObjectKey{ -1, 0 };
        return false;
    }
    key = it->second;
    return true;
}

// Returns the same id for a key on each call while its entry stands, and makes one on first use;
// the object need not be loaded or even exist.
SInt32 InstanceIDTable::GetOrCreate(const PersistentObjectKey& key)
{
    if (key.fileIndex == -1)
        return 0;
    // The inverse of the arithmetic in Lookup. For a range from 100 to 120, path ids 0 to 10 are
    // covered: 4 gives 108, while 11 needs a map entry.
    if (key.fileIndex == m_RangeFileIndex && key.pathID >= 0 &&
        key.pathID <= (static_cast<SInt64>(m_RangeLast) - m_RangeFirst) / 2)
        return static_cast<SInt32>(m_RangeFirst + 2 * key.pathID);
    auto it = m_KeyToID.find(key);
    if (it != m_KeyToID.end())
        return it->second;
    // Tested before adding, as signed overflow is undefined. From 2147483644 one more id fits;
    // from 2147483646 none does, and the caller gets 0, the id of no object.
    if (m_Highest > INT32_MAX - 2)
    {
        ErrorString("The instance IDs of stored objects are exhausted.");
        return 0;
    }
    // Steps of two from 0 keep the generated ids even, so odd ids are never handed out here.
    m_Highest += 2;
    m_KeyToID[key] = m_Highest;
    m_IDToKey[m_Highest] = key;
    return m_Highest;
}

namespace
{
// Erases `from` and what it maps to from a pair of maps kept as each
// other's reverse.
template<class A, class B>
void ErasePair(std::map<A, B>& forward, std::map<B, A>& backward, const A& from)
{
    auto it = forward.find(from);
    if (it == forward.end())
        return;
    auto back = backward.find(it->second);
    // The reverse entry goes only if it still points back at `from`; one that has since been given
    // to another partner stays.
    if (back != backward.end() && back->second == from)
        backward.erase(back);
    forward.erase(it);
}
}

void InstanceIDTable::Remove(SInt32 instanceID)
{
    ErasePair(m_IDToKey, m_KeyToID, instanceID);
}

void InstanceIDTable::RemoveKey(const PersistentObjectKey& key)
{
    ErasePair(m_KeyToID, m_IDToKey, key);
}

// Binds the two and drops the old partner of each, so the maps stay each other's reverse. With 10
// bound to K and 12 bound to L, Enter(K, 12) removes 12 with L, then id 10, and leaves just K with
// 12.
void InstanceIDTable::Enter(const PersistentObjectKey& key, SInt32 instanceID)
{
    Remove(instanceID);
    auto old = m_KeyToID.find(key);
    if (old != m_KeyToID.end())
        m_IDToKey.erase(old->second);
    m_KeyToID[key] = instanceID;
    m_IDToKey[instanceID] = key;
    // Moves the counter past an id chosen elsewhere, or GetOrCreate could hand it out a second
    // time. Odd ids need no such care, since the counter produces even ones.
    if (instanceID > m_Highest && instanceID % 2 == 0)
        m_Highest = instanceID;
}

// Reserves consecutive even ids for a whole file, so its objects need no map entries. With
// m_Highest at 10 and path ids 1 and 4, the range runs from 12 to 20 and the ids are 14 and 20.
// The table holds one range, and a later call overwrites its bounds.
bool InstanceIDTable::OpenRange(SInt32 fileIndex, const SInt64* pathIDs, size_t count, SInt32* instanceIDsOut)
{
    SInt64 highest = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Rejected before any member changes, so a false result leaves the table as it was.
        if (pathIDs[i] < 0)
            return false;
        highest = std::max(highest, pathIDs[i]);
    }
    const SInt64 first = static_cast<SInt64>(m_Highest) + 2;
    // Divides the room left instead of doubling `highest`, which could overflow for very large
    // path ids.
    if (highest > (static_cast<SInt64>(INT32_MAX) - first) / 2)
        return false;
    m_RangeFirst = static_cast<SInt32>(first);
    m_RangeLast = static_cast<SInt32>(first + 2 * highest);
    m_RangeFileIndex = fileIndex;
    // Ids made later start above the whole range, including numbers in it that no path id in the
    // list uses.
    m_Highest = m_RangeLast;
    for (size_t i = 0; i < count; ++i)
        instanceIDsOut[i] = static_cast<SInt32>(first + 2 * pathIDs[i]);
    return true;
}

// PersistentManager: paths and files

PersistentManager::PersistentManager(MemLabelId label)
    : m_Label(label), m_ReadingIndex(-1), m_WritingIndex(-1), m_Writer(nullptr), m_Queue(label)
{
}

PersistentManager::~PersistentManager()
{
    {
        // Released at the end of this block, before the activation mutex is taken, so the
        // destructor never holds both.
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = 0; i < m_Slots.size(); ++i)
            UnloadSlot(static_cast<SInt32>(i), true);
    }
    // Objects still waiting were never registered: nothing else owns them.
    Mutex::AutoLock activation(m_ActivationMutex);
    for (auto& bucket : m_Queue)
        if (bucket.value.GetObject())
            DeleteUnregisteredObject(bucket.value.GetObject());
    m_Queue.clear_dealloc();
}

// The three tables are indexed by the same file index and must grow together. Growth may move
// their elements, so references and slot pointers taken earlier are not to be used afterwards.
void PersistentManager::AddFileIndex()
{
    m_Slots.emplace_back();
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

SInt32 PersistentManager::FindOrAddExternalReference(const ExternalReference& reference, bool create)
{
    return FindOrAddPath(reference.pathName, create);
}

core::string PersistentManager::ResolveLoadPath(const core::string& path)
{
    auto it = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), path,
                               [](const PathRedirect& r, const core::string& p) { return RedirectLess(r.path, p); });
    // lower_bound gives the first entry that is not less than the path; if the path is not less
    // than that entry either, they are equal. A redirect target is returned as stored, without
    // being made absolute.
    if (it != m_Redirects.end() && !RedirectLess(path, it->path))
        return it->target;
    return ResolveAbsolutePath(path);
}

void PersistentManager::SetPathRedirect(const core::string& path, const core::string& target)
{
    auto it = std::lower_bound(m_Redirects.begin(), m_Redirects.end(), path,
                               [](const PathRedirect& r, const core::string& p) { return RedirectLess(r.path, p); });
    const bool present = it != m_Redirects.end() && !RedirectLess(path, it->path);
    // An empty target means removal, and does nothing when the path has no redirect.
    if (target.empty())
    {
        if (present)
            m_Redirects.erase(it);
        return;
    }
    if (!present)
        m_Redirects.insert(it, PathRedirect{ path, target });
}

// Opens the file on first use. Null means an invalid index; in the other cases a slot comes back
// even if no file could be opened, so callers must test slot->file as well. The caller holds
// m_Mutex.
FileSlot* PersistentManager::OpenFileOfIndex(SInt32 index)
{
    if (!IsValidIndex(index))
        return nullptr;
    if (m_Slots[index].file)
        return &m_Slots[index];
    const core::string path = GetPathOfIndex(index);
    if (path.empty())
        return &m_Slots[index];
    const core::string absolute = ResolveLoadPath(path);
    if (!IsFileCreated(absolute))
        return &m_Slots[index];

    const bool builtin = StrICmp(path.c_str(), kDefaultResources) == 0 || StrICmp(path.c_str(), kEditorResources) == 0;
    SerializedFile* file = VELMO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    // For "data/level0" the loop looks for "data/level0.resG" and "data/level0.res". A missing
    // companion leaves its entry null, and the third entry is always null.
    ResourceImage* images[3] = { nullptr, nullptr, nullptr };
    static const char* const kExtensions[2] = { "resG", "res" };
    for (int i = 0; i < 2; ++i)
    {
        const core::string companion = absolute + "." + kExtensions[i];
        if (IsFileCreated(companion))
            images[i] = VELMO_NEW(ResourceImage, kMemFile, companion.c_str());
    }
    const int result = file->InitializeRead(absolute, images, kSerializedFileCacheBlockSize, 0,
                                            builtin ? kSerializedFileBuiltinResourcesOption : 0, 0, -1);
    // Stored before the result is tested, so that GetLoadErrorMessage can tell why an open failed.
    m_Slots[index].loadResult = result;
    if (result != kSerializedFileLoadSuccess)
    {
        // The slot's file stays null, so the next call tries to open it again.
        file->Release();
        return &m_Slots[index];
    }
    m_Slots[index].file = file;
    // Reference numbers start at 1 because 0 stands for the file itself: the external at position
    // 0 gets number 1. If two externals name the same path, both numbers lead to its index, and
    // the way back gives the later one.
    for (size_t n = 1; n <= file->GetExternalCount(); ++n)
    {
        // Inserting paths grows the tables: index them afresh each time.
        const SInt32 global = FindOrAddExternalReference(file->GetExternal(n - 1), true);
        m_GlobalToLocal[index][global] = static_cast<SInt32>(n);
        m_LocalToGlobal[index][static_cast<SInt32>(n)] = global;
    }
    // Set after the loop, so a file that lists itself among its externals still writes its own
    // objects with number 0.
    m_GlobalToLocal[index][index] = 0;
    m_LocalToGlobal[index][0] = index;
    // The slot is indexed afresh, since the loop may have grown m_Slots.
    return &m_Slots[index];
}

SerializedFile* PersistentManager::GetOpenFileOfPath(const core::string& path)
{
    // The loading thread may add paths meanwhile: the file table is read and
    // grown under the manager mutex only.
    Mutex::AutoLock lock(m_Mutex);
    FileSlot* slot = OpenFileOfIndex(FindOrAddPath(path, true));
    return slot ? slot->file : nullptr;
}

core::string PersistentManager::GetLoadErrorMessage(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const SInt32 index = FindOrAddPath(path, true);
    // Opens the file if it is not open yet, so the message reflects an attempt made now. An empty
    // string means that neither known failure was recorded.
    FileSlot* slot = index == -1 ? nullptr : OpenFileOfIndex(index);
    if (!slot || slot->loadResult == kSerializedFileLoadInvalid)
        return FormatString("Unknown error occurred while loading '%s'.", path.c_str());
    if (slot->loadResult == kSerializedFileLoadVersionTooNew)
        return FormatString("Failed to load '%s' because its serialized file version is higher than what this version of Velmo supports.", path.c_str());
    return core::string();
}

// Closes the file but keeps the slot and its index, so ids and paths stay valid and the file can
// be opened again. The caller holds m_Mutex.
void PersistentManager::UnloadSlot(SInt32 index, bool forgetDestroyed)
{
    FileSlot& slot = m_Slots[index];
    // When the list is kept, objects marked as destroyed stay hidden after the file is reopened.
    if (forgetDestroyed && slot.destroyed)
    {
        VELMO_DELETE(slot.destroyed, kMemSerialization);
        slot.destroyed = nullptr;
    }
    if (slot.file)
    {
        slot.file->Release();
        slot.file = nullptr;
    }
    // The numbering belongs to the opened file and is rebuilt by OpenFileOfIndex.
    m_GlobalToLocal[index].clear();
    m_LocalToGlobal[index].clear();
}

void PersistentManager::UnloadUnusedFiles(core::string* message)
{
    Mutex::AutoLock lock(m_Mutex);
    int unloaded = 0, open = 0;
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        FileSlot& slot = m_Slots[i];
        if (!slot.file)
            continue;
        // Unloading would discard the list, and the destroyed objects would appear again on the
        // next open. With three files open and one such list, two are unloaded and one is reported
        // as loaded.
        if (slot.destroyed && !slot.destroyed->empty())
        {
            ++open;
            continue;
        }
        // The file's objects keep their instance ids (the instance-id table
        // is untouched), so references held elsewhere load them from the file
        // once it is opened again, which numbers its external files anew.
        UnloadSlot(static_cast<SInt32>(i), true);
        ++unloaded;
    }
    const core::string line = FormatString("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", unloaded, open);
    // A caller that passes a string gets the line there, and nothing is printed.
    if (message)
        *message = line;
    else
        ConsolePrint("%s", line.c_str());
}

void PersistentManager::UnloadFileOfPath(const core::string& path, bool forgetDestroyed)
{
    Mutex::AutoLock lock(m_Mutex);
    // With create false, an unknown path is not given an index just to be unloaded.
    const SInt32 index = FindOrAddPath(path, false);
    if (index == -1 || !m_Slots[index].file)
        return;
    UnloadSlot(index, forgetDestroyed);
    // Taken while m_Mutex is held: code that needs both must lock in this order, or two threads
    // could deadlock.
    Mutex::AutoLock kept(m_KeptPathMutex);
    m_KeptPaths.erase(path);
}

bool PersistentManager::IsMemoryFile(const core::string& path)
{
    const core::string absolute = ResolveLoadPath(path);
    FileSystem* files = GetFileSystem();
    // A path counts as a memory file when any handler other than the local disk's serves it;
    // without a file system the answer is false.
    return files != nullptr && files->FindHandler(absolute.c_str()) != files->GetLocalHandler();
}

void PersistentManager::UnloadStream(const core::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const SInt32 index = FindOrAddPath(path, false);
    // The slot keeps its file object and its reference numbers; only the file's store is released.
    if (IsValidIndex(index) && m_Slots[index].file)
        m_Slots[index].file->ReleaseStore();
}

bool PersistentManager::IsKeptPath(const core::string& path)
{
    Mutex::AutoLock kept(m_KeptPathMutex);
    return m_KeptPaths.count(path) != 0;
}

SInt32 PersistentManager::GetOpenFileCount()
{
    Mutex::AutoLock lock(m_Mutex);
    SInt32 count = 0;
    for (const FileSlot& slot : m_Slots)
        count += slot.file ? 1 : 0;
    return count;
}

// References

SInt32 PersistentManager::ReferenceToInstanceID(SInt32 fileID, SInt64 pathID)
{
    // With m_ReadingIndex at its initial -1, the index check in the overload makes the result 0.
    return ReferenceToInstanceID(fileID, pathID, m_ReadingIndex);
}

// Path id 0 means no object. For file index 4 whose number 2 leads to index 7, the reference (2,
// 33) becomes the key (7, 33). Number 0 skips the map, so references within the file work even
// when its numbering is cleared. An unknown number gives 0.
SInt32 PersistentManager::ReferenceToInstanceID(SInt32 fileID, SInt64 pathID, SInt32 fileIndex)
{
    if (pathID == 0 || !IsValidIndex(fileIndex))
        return 0;
    SInt32 global = fileIndex;
    if (fileID != 0)
    {
        const std::map<SInt32, SInt32>& localToGlobal = m_LocalToGlobal[fileIndex];
        auto it = localToGlobal.find(fileID);
        if (it == localToGlobal.end())
            return 0;
        global = it->second;
    }
    return m_Table.GetOrCreate(PersistentObjectKey{ global, pathID });
}

void PersistentManager::InstanceIDToReference(SInt32 instanceID, SInt32& fileID, SInt64& pathID)
{
    // Cleared first, so that each early return below leaves a null reference.
    fileID = 0;
    pathID = 0;
    PersistentObjectKey key;
    // Nothing is being written: there is no numbering to convert into.
    if (instanceID == 0 || !IsValidIndex(m_WritingIndex) || !m_Table.Lookup(instanceID, key))
        return;
    std::map<SInt32, SInt32>& globalToLocal = m_GlobalToLocal[m_WritingIndex];
    auto it = globalToLocal.find(key.fileIndex);
    SInt32 local;
    if (it != globalToLocal.end())
    {
        local = it->second;
    }
    else
    {
        // A file without a number yet can be added only while a writer exists to list it among the
        // externals.
        if (!m_Writer)
            return;
        local = m_Writer->AddExternalReference(GetReferenceOfIndex(key.fileIndex));
        // Recorded in both directions, so the next reference to that file reuses the number
        // instead of adding a second external.
        globalToLocal[key.fileIndex] = local;
        m_LocalToGlobal[m_WritingIndex][local] = key.fileIndex;
    }
    fileID = local;
    pathID = key.pathID;
}

// Cuts the tie between an object and its file. An object that is not loaded is handled too, but a
// loaded one that is not persistent is left alone.
void PersistentManager::DetachObjectFromFile(int32_t instanceID, bool destroy)
{
    Object* live = FindLiveObject(instanceID);
    if (live && !live->IsPersistent())
        return;
    {
        Mutex::AutoLock lock(m_Mutex);
        PersistentObjectKey key;
        if (m_Table.Lookup(instanceID, key))
        {
            if (destroy)
            {
                FileSlot* slot = OpenFileOfIndex(key.fileIndex);
                if (slot && slot->file)
                {
                    // The list is created with the first destroyed object. Queries consult it to
                    // hide path ids that the file on disk still contains.
                    if (!slot->destroyed)
                        slot->destroyed = VELMO_NEW(dynamic_array<SInt64>, kMemSerialization, kMemSerialization);
                    slot->destroyed->push_back(key.pathID);
                }
            }
            // Comes after the key has been used, as the path id is no longer known once the entry
            // is gone.
            m_Table.Remove(instanceID);
        }
    }
    if (live)
        live->SetIsPersistent(false);
}

// Queries

SerializedFile* PersistentManager::GetFileHoldingObject(const PersistentObjectKey& key)
{
    // A query like the others: the slot and its destroyed list may change
    // under a load on another thread.
    Mutex::AutoLock lock(m_Mutex);
    // Null covers a file that cannot be opened, a path id it lacks and an object marked as
    // destroyed. The file returned is still owned by its slot, so the pointer is good only until
    // that slot is unloaded.
    FileSlot* slot = OpenFileOfIndex(key.fileIndex);
    if (!slot || !slot->file || !slot->file->HasObject(key.pathID))
        return nullptr;
    if (slot->destroyed && std::find(slot->destroyed->begin(), slot->destroyed->end(), key.pathID) != slot->destroyed->end())
        return nullptr;
    return slot->file;
}

const TypeRecord* PersistentManager::GetStoredClass(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    PersistentObjectKey key;
    if (!m_Table.Lookup(instanceID, key))
        return nullptr;
    FileSlot* slot = OpenFileOfIndex(key.fileIndex);
    return slot && slot->file ? slot->file->GetClassOfObject(key.pathID) : nullptr;
}

void PersistentManager::GetStoredClasses(const SInt32* instanceIDs, int count, dynamic_array<const TypeRecord*>& out)
{
    // Held over the whole batch, so all answers describe one state; GetStoredClass locks it again
    // inside.
    Mutex::AutoLock lock(m_Mutex);
    for (int i = 0; i < count; ++i)
        out.push_back(GetStoredClass(instanceIDs[i]));
}

void PersistentManager::GetStoredPathIDs(const core::string& path, dynamic_array<SInt64>& out)
{
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    GetStoredPathIDsAndClasses(path, out, classes);
}

void PersistentManager::GetStoredPathIDsAndClasses(const core::string& path, dynamic_array<SInt64>& outPathIDs,
                                                   dynamic_array<const TypeRecord*>& outClasses)
{
    Mutex::AutoLock lock(m_Mutex);
    FileSlot* slot = OpenFileOfIndex(FindOrAddPath(path, true));
    if (!slot || !slot->file)
        return;
    const SerializedFile& file = *slot->file;
    const dynamic_array<SerializedTypeEntry>& types = file.GetTypes();
    outPathIDs.reserve(outPathIDs.size() + file.GetObjects().size());
    for (const ObjectEntry& entry : file.GetObjects())
    {
        const TypeRecord* type = types[entry.typeIndex].type;
        // Types that are unknown or have no factory are left out, as no object could be made from
        // them.
        if (!type || !type->factory)
            continue;
        if (slot->destroyed && std::find(slot->destroyed->begin(), slot->destroyed->end(), entry.pathID) != slot->destroyed->end())
            continue;
        // Both arrays grow together, so equal positions describe the same object if they had equal
        // sizes on entry. Earlier contents are kept.
        outPathIDs.push_back(entry.pathID);
        outClasses.push_back(type);
    }
}

bool PersistentManager::IsStoredObjectAvailable(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    PersistentObjectKey key;
    if (!m_Table.Lookup(instanceID, key))
        return false;
    // Objects marked as destroyed are already ruled out here; the type test then rejects classes
    // that cannot be instantiated.
    SerializedFile* file = GetFileHoldingObject(key);
    const TypeRecord* type = file ? file->GetClassOfObject(key.pathID) : nullptr;
    return type && !type->isAbstract;
}

// Writing

bool PersistentManager::WriteFile(const core::string& path, const PersistentWriteEntry* objects, size_t count, const SerializedFileWriteOptions& options)
{
    Mutex::AutoLock lock(m_Mutex);
    const SInt32 index = FindOrAddPath(path, true);
    if (index == -1)
        return false;
    // The file's current contents are replaced: forget what was opened.
    UnloadSlot(index, true);
    // All objects get their keys before the first one is written. Otherwise object 0 could not
    // refer to object 1, whose id would not be in the table yet. Entries without an object carry
    // raw data and have no instance id to enter.
    for (size_t i = 0; i < count; ++i)
    {
        if (!objects[i].object)
            continue;
        m_Table.Enter(PersistentObjectKey{ index, objects[i].pathID }, objects[i].object->GetInstanceID());
        objects[i].object->SetIsPersistent(true);
    }
    // Gives references to objects of this same file the number 0 instead of listing the file as
    // its own external.
    m_GlobalToLocal[index][index] = 0;
    m_LocalToGlobal[index][0] = index;

    SerializedFileWriter writer(options);
    // InstanceIDToReference works from these two members during the loop. The writer is a local,
    // so the pointer must be cleared before this method returns.
    m_Writer = &writer;
    m_WritingIndex = index;
    bool ok = true;
    // Stops at the first object that fails. A raw entry without bytes counts as a failure.
    for (size_t i = 0; i < count && ok; ++i)
        ok = objects[i].object ? writer.AddObject(*objects[i].object, objects[i].pathID, AddWrittenScriptType(writer, *objects[i].object))
                               : objects[i].rawBytes != nullptr &&
                                     writer.AddObjectData(objects[i].pathID, objects[i].rawClassID, objects[i].rawBytes, objects[i].rawSize, objects[i].rawTree);
    m_WritingIndex = -1;
    m_Writer = nullptr;
    // The numbering of this write does not outlive it; reading sets it up anew.
    m_GlobalToLocal[index].clear();
    m_LocalToGlobal[index].clear();
    // After a failure WriteToFile is not called, so nothing is written to the path.
    return ok && writer.WriteToFile(ResolveLoadPath(path));
}

// Must run while m_WritingIndex and m_Writer are set, since the script's reference is converted
// into the numbering of the file being written. This may add the script's file to the externals.
SInt16 PersistentManager::AddWrittenScriptType(SerializedFileWriter& writer, Object& object)
{
    WrittenScriptReferenceHandler handler = GetWrittenScriptReferenceHandler();
    const SInt32 scriptID = handler ? handler(object) : 0;
    if (scriptID == 0)
        return -1;
    SInt32 fileID = 0;
    SInt64 pathID = 0;
    InstanceIDToReference(scriptID, fileID, pathID);
    // A script that is in no file gives the object no script reference.
    return pathID == 0 ? SInt16(-1) : writer.AddScriptType(ScriptTypeReference{ fileID, pathID });
}

// Hooks

Object* PersistentManager::LoadObjectThreadSafe(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return GetOrProduceObject(instanceID);
}

// Wakes a batch through a temporary queue, without consistency checks. Null entries are skipped,
// and the objects must already be registered, because the queue finds them by instance id.
void PersistentManager::AwakeObjectQueue(Object* const* objects, int count, int awakeMode)
{
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
        if (objects[i])
            queue.Add(*objects[i]);
    queue.AwakeAllChecked(awakeMode, false);
}

// PathNamePersistentManager

SInt32 PathNamePersistentManager::FindOrAddPath(const core::string& path, bool create)
{
    // Paths that differ only in ASCII case share an index: "Data/A" and "data/a" are one file.
    // m_Paths keeps the spelling that came first.
    const core::string key = LowerCasePath(path);
    auto it = m_PathToIndex.find(key);
    if (it != m_PathToIndex.end())
        return it->second;
    if (!create)
        return -1;
    // The new index is the old size of m_Paths. It matches the slot tables only because each new
    // path also calls AddFileIndex once.
    const SInt32 index = static_cast<SInt32>(m_Paths.size());
    m_PathToIndex[key] = index;
    m_Paths.push_back(path);
    AddFileIndex();
    return index;
}

core::string PathNamePersistentManager::GetPathOfIndex(SInt32 index)
{
    // An index out of range gives an empty path, which OpenFileOfIndex treats as nothing to open.
    return index >= 0 && static_cast<size_t>(index) < m_Paths.size() ? m_Paths[index] : core::string();
}

ExternalReference PathNamePersistentManager::GetReferenceOfIndex(SInt32 index)
{
    ExternalReference reference;
    reference.pathName = GetPathOfIndex(index);
    return reference;
}

SInt32 PathNamePersistentManager::GetInstanceIDFromPathAndLocalID(const core::string& path, SInt64 pathID)
{
    Lock();
    // The lock covers both steps, as each may add an entry. The file is not opened, so an id is
    // returned even for a path id that it does not hold.
    const SInt32 id = GetInstanceIDTable().GetOrCreate(PersistentObjectKey{ FindOrAddPath(path, true), pathID });
    Unlock();
    return id;
}

void CreatePathNamePersistentManager()
{
    // A second call keeps the existing manager and its tables.
    if (s_Manager)
        return;
    s_Manager = VELMO_NEW(PathNamePersistentManager, kMemManager, kMemManager);
    RegisterBuiltinConverters();
    SetPersistentManagerHooks(s_Manager);
    SetPersistentReferenceRemapper(s_Manager);
}

void DestroyPathNamePersistentManager()
{
    if (!s_Manager)
        return;
    // The global pointers are cleared before the manager is deleted, so nothing reaches it through
    // them afterwards. They are compared first so that another object installed in the meantime
    // stays in place.
    if (GetPersistentManagerHooks() == s_Manager)
        SetPersistentManagerHooks(nullptr);
    if (GetPersistentReferenceRemapper() == s_Manager)
        SetPersistentReferenceRemapper(nullptr);
    VELMO_DELETE(s_Manager, kMemManager);
    s_Manager = nullptr;
}

PathNamePersistentManager* GetPathNamePersistentManager()
{
    return s_Manager;
}

PersistentManager* GetPersistentManager()
{
    // The same object as above through its base class; null before creation and after destruction.
    return s_Manager;
}
