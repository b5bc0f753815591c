#pragma once
// The owner of everything stored in serialized files. It numbers every file
// path with a global file index, opens files on demand, gives each stored
// object an instance id from its {file index, path id}, translates the file
// ids of stored references between a file's own numbering and the global
// indices, and turns stored objects into live ones: produce, read (waiting in
// the activation queue), then activate (instance-id map and awake order).
//
// Lock order: the manager mutex, then the integration mutex, then the
// activation mutex, then the kept-path mutex, and the object registry's
// mutex last.

#include <map>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/ObjectModelHooks.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Persistent/SerializedFile.h"
#include "Runtime/Serialize/PersistentReferenceRemapper.h"
#include "Runtime/Threads/Mutex.h"

class LoadedObjectAwakeQueue;
class SerializedFileWriter;
struct SerializedFileWriteOptions;

struct PersistentObjectKey
{
    SInt32 fileIndex;
    SInt64 pathID;

    bool operator<(const PersistentObjectKey& o) const
    {
        return fileIndex != o.fileIndex ? fileIndex < o.fileIndex : pathID < o.pathID;
    }
    bool operator==(const PersistentObjectKey& o) const { return fileIndex == o.fileIndex && pathID == o.pathID; }
};

// Instance ids of stored objects: both directions of {file index, path id}
// to id, and an optional preallocated range of ids for one file (first id +
// 2 x path id) that bypasses the maps while a scene loads.
class InstanceIDTable
{
public:
    InstanceIDTable();

    bool Lookup(SInt32 instanceID, PersistentObjectKey& key) const;
    // 0 for file index -1 and when the ids are exhausted.
    SInt32 GetOrCreate(const PersistentObjectKey& key);
    void Remove(SInt32 instanceID);
    // Forgets the id of the key, so that the next GetOrCreate makes a new one.
    void RemoveKey(const PersistentObjectKey& key);
    // Links an existing id to a key (objects written into a file).
    void Enter(const PersistentObjectKey& key, SInt32 instanceID);

    // Opens a range for the path ids of a file; false (nothing opened) when
    // a path id is negative or the range would pass the largest id.
    bool OpenRange(SInt32 fileIndex, const SInt64* pathIDs, size_t count, SInt32* instanceIDsOut);
    void CloseRange() { m_RangeFileIndex = -1; }

    SInt32 GetHighestID() const { return m_Highest; }
    size_t GetCount() const { return m_IDToKey.size(); }

private:
    std::map<PersistentObjectKey, SInt32> m_KeyToID;
    std::map<SInt32, PersistentObjectKey> m_IDToKey;
    SInt32 m_Highest;
    SInt32 m_RangeFirst;
    SInt32 m_RangeLast;
    SInt32 m_RangeFileIndex;
};

struct FileSlot
{
    SerializedFile* file = nullptr;
    dynamic_array<SInt64>* destroyed = nullptr; // owned
    SInt32 loadResult = 0;
};

// One object between producing and activation: the object's address with
// its three state bits (read through the type tree, data read, read asked
// for) in the low bits; objects are allocated 16-byte aligned. The type tree
// the data was read with stays with the file's type entry. One word per
// entry keeps the queue of a large load small.
class ActivationEntry
{
public:
    enum : uintptr_t
    {
        kReadThroughTypeTree = 1,
        kCompleted = 2,
        kLoadRequested = 4,
        kStateMask = 7
    };
    ActivationEntry() : m_Bits(0) {}
    ActivationEntry(Object* object, bool loadRequested)
        : m_Bits(reinterpret_cast<uintptr_t>(object) | (loadRequested ? uintptr_t(kLoadRequested) : uintptr_t(0))) {}

    Object* GetObject() const { return reinterpret_cast<Object*>(m_Bits & ~static_cast<uintptr_t>(kStateMask)); }
    bool IsReadThroughTypeTree() const { return (m_Bits & kReadThroughTypeTree) != 0; }
    bool IsCompleted() const { return (m_Bits & kCompleted) != 0; }
    bool IsLoadRequested() const { return (m_Bits & kLoadRequested) != 0; }
    void SetLoadRequested() { m_Bits |= kLoadRequested; }
    void SetCompleted(bool readThroughTypeTree) { m_Bits |= kCompleted | (readThroughTypeTree ? uintptr_t(kReadThroughTypeTree) : uintptr_t(0)); }

private:
    uintptr_t m_Bits;
};
static_assert(sizeof(ActivationEntry) == sizeof(void*), "one word per queued object");

typedef void (*LoadProgressCallback)(Object* object, void* userData);
struct LoadProgress
{
    struct Callback
    {
        LoadProgressCallback function;
        void* userData;
    };
    float* progress = nullptr;
    float scale = 1.0f;
    float total = 0.0f;
    float done = 0.0f;
    dynamic_array<Callback> callbacks;
};

struct PersistentWriteEntry
{
    Object* object;
    SInt64 pathID;
    // Without an object: stored bytes written as they are, under a class id
    // this build may not register (a built-in compute shader).
    const UInt8* rawBytes = nullptr;
    size_t rawSize = 0;
    SInt32 rawClassID = -1;
    // The type tree of the stored bytes (an older layout of a class), or null.
    const TypeTree* rawTree = nullptr;
};

// The script side of producing an object with a script reference: the
// produced object, the instance id of its script and the script object when
// one is loaded or queued (null otherwise). Binding runs the script's
// constructor, which may destroy the object: the handler answers whether it
// still exists.
typedef bool (*ProducedScriptReferenceHandler)(Object& object, SInt32 scriptInstanceID, Object* script);
// The script side of writing an object: the instance id of the script asset
// its data belongs to (a script behaviour's script), 0 for none.
typedef SInt32 (*WrittenScriptReferenceHandler)(Object& object);
ProducedScriptReferenceHandler GetProducedScriptReferenceHandler();
WrittenScriptReferenceHandler GetWrittenScriptReferenceHandler();

class PersistentManager : public IPersistentManagerHooks, public PersistentReferenceRemapper
{
public:
    explicit PersistentManager(MemLabelId label);
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    virtual SInt32 FindOrAddExternalReference(const ExternalReference& reference, bool create);
    virtual SInt32 FindOrAddPath(const core::string& path, bool create) = 0;
    virtual core::string GetPathOfIndex(SInt32 index) = 0;
    virtual ExternalReference GetReferenceOfIndex(SInt32 index) = 0;

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    // The integration lock is held while an object is read into the
    // activation queue. The main thread integrates a loaded asset between
    // two reads of the loading thread, and only when it gets the lock at
    // once: a time slice never waits for the loading thread.
    bool TryLockIntegration() { return m_IntegrationMutex.TryLock(); }
    // With the integration lock held: the read object leaves the queue for
    // the instance-id map, the lock is released and the object woken as
    // loaded from disk. An object no longer queued (woken meanwhile by a
    // load of its own) is left as it is.
    void IntegrateObject(SInt32 instanceID);

    // Paths and files.
    FileSlot* OpenFileOfIndex(SInt32 index);
    SerializedFile* GetOpenFileOfPath(const core::string& path);
    core::string GetLoadErrorMessage(const core::string& path);
    void SetPathRedirect(const core::string& path, const core::string& target);
    core::string ResolveLoadPath(const core::string& path);
    void UnloadFileOfPath(const core::string& path, bool forgetDestroyed);
    // Whether the file is held in memory rather than read from the local
    // file system (a mounted archive's, an asset bundle's).
    bool IsMemoryFile(const core::string& path);
    // The open file lets go of its stream until something reads it again.
    void UnloadStream(const core::string& path);
    // Closes every open file that holds no destroyed object and prints how
    // many it closed and kept. Given a message, the line is handed back
    // instead, for a caller on the loading thread to have it printed on the
    // main thread, where its place in the log is the same every run.
    void UnloadUnusedFiles(core::string* message = nullptr);
    bool IsKeptPath(const core::string& path);
    SInt32 GetOpenFileCount();

    // Instance ids and references.
    InstanceIDTable& GetInstanceIDTable() { return m_Table; }
    SInt32 ReferenceToInstanceID(SInt32 fileID, SInt64 pathID);
    SInt32 ReferenceToInstanceID(SInt32 fileID, SInt64 pathID, SInt32 fileIndex);
    void InstanceIDToReference(SInt32 instanceID, SInt32& fileID, SInt64& pathID);
    void DetachObjectFromFile(int32_t instanceID, bool destroy) override;

    // Queries.
    const TypeRecord* GetStoredClass(SInt32 instanceID);
    void GetStoredClasses(const SInt32* instanceIDs, int count, dynamic_array<const TypeRecord*>& out);
    void GetStoredPathIDs(const core::string& path, dynamic_array<SInt64>& out);
    void GetStoredPathIDsAndClasses(const core::string& path, dynamic_array<SInt64>& outPathIDs, dynamic_array<const TypeRecord*>& outClasses);
    SerializedFile* GetFileHoldingObject(const PersistentObjectKey& key);
    bool IsStoredObjectAvailable(SInt32 instanceID);

    // Loading and activation.
    Object* LoadPersistentObject(SInt32 instanceID);
    // True when the file was opened and its objects read and woken.
    bool LoadWholeFile(const core::string& path);
    // count -1: every object of the file (the arrays are not used then).
    bool LoadWholeFile(const core::string& path, const SInt64* pathIDs, SInt32* instanceIDsOut, int count, bool preallocate, LoadProgress* progress);
    void LoadObjectsByInstanceID(const SInt32* instanceIDs, int count, LoadProgress* progress, bool sort);
    bool ReloadFromDisk(Object* object);
    // Reads what the queued objects still need and wakes them. `foreign`
    // (sorted ids, or null) were queued by a load in flight on the loading
    // thread: they stay queued for that load's integration, so a scene being
    // loaded is not woken piecemeal by an object loaded on its own meanwhile.
    void FinishAndActivateQueue(const dynamic_array<SInt32>* foreign = nullptr);
    void ActivateQueuedObjects(const dynamic_array<SInt32>* foreign = nullptr);
    void TakeQueuedObjects(const SInt32* instanceIDs, int count, LoadedObjectAwakeQueue& queue);
    // The queued ids in awake order.
    void CollectQueuedObjectIDs(dynamic_array<SInt32>& out);
    Object* GetQueuedObject(SInt32 instanceID);
    Object* GetReadQueuedObject(SInt32 instanceID);
    Object* GetOrProduceObject(SInt32 instanceID);
    size_t GetQueuedObjectCount();

    // Writes the objects into the file of the path under their path ids;
    // references to objects of other files become external references.
    bool WriteFile(const core::string& path, const PersistentWriteEntry* objects, size_t count, const SerializedFileWriteOptions& options);

    // The scripting layer's two handlers serve every persistent manager of
    // the process, whichever is created first.
    static void SetProducedScriptReferenceHandler(ProducedScriptReferenceHandler handler);
    static void SetWrittenScriptReferenceHandler(WrittenScriptReferenceHandler handler);

    // The object model's hooks.
    Object* LoadObjectByID(int32_t instanceID) override { return LoadPersistentObject(instanceID); }
    Object* FindLoadingObjectThreadSafe(int32_t instanceID) override { return GetQueuedObject(instanceID); }
    Object* LoadObjectThreadSafe(int32_t instanceID) override;
    bool IsInstanceIDLoadable(int32_t instanceID) override { return IsStoredObjectAvailable(instanceID); }
    void AwakeObjectQueue(Object* const* objects, int count, int awakeMode) override;

    // The transfer streams' reference conversion.
    SInt32 FileAndPathIDToInstanceID(SInt32 fileID, SInt64 pathID) override { return ReferenceToInstanceID(fileID, pathID); }
    void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt64& pathID) override { InstanceIDToReference(instanceID, fileID, pathID); }

protected:
    // Appends an empty slot and empty name-space maps for a new index.
    void AddFileIndex();
    bool IsValidIndex(SInt32 index) const { return index >= 0 && static_cast<size_t>(index) < m_Slots.size(); }

private:
    struct PathRedirect
    {
        core::string path;
        core::string target;
    };

    void UnloadSlot(SInt32 index, bool forgetDestroyed);
    Object* ReadObjectIntoQueue(SInt32 instanceID, const PersistentObjectKey& key, SerializedFile* file, bool persistent);
    Object* FindOrProduceQueued(SerializedFile& file, const PersistentObjectKey& key, SInt32 instanceID, bool loadRequested);
    Object* ProduceObject(SerializedFile& file, const PersistentObjectKey& key, SInt32 instanceID);
    void ReadPendingObjects();
    // The ids queued so far, sorted (the manager mutex held).
    void CollectQueuedIDsSorted(dynamic_array<SInt32>& out);
    SInt16 AddWrittenScriptType(SerializedFileWriter& writer, Object& object);
    bool IsQueuedOrLive(SInt32 instanceID);
    static void AdvanceProgress(LoadProgress* progress, Object* object);

    MemLabelId m_Label;
    std::vector<FileSlot> m_Slots;
    std::vector<std::map<SInt32, SInt32> > m_GlobalToLocal;
    std::vector<std::map<SInt32, SInt32> > m_LocalToGlobal;
    InstanceIDTable m_Table;
    std::vector<PathRedirect> m_Redirects;
    SInt32 m_ReadingIndex;
    SInt32 m_WritingIndex;
    SerializedFileWriter* m_Writer;
    std::set<core::string> m_KeptPaths;
    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_ActivationMutex;
    Mutex m_KeptPathMutex;
    HashMap<SInt32, ActivationEntry> m_Queue;
};

// Names files by their paths (compared without ASCII case).
class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(MemLabelId label) : PersistentManager(label) {}

    SInt32 FindOrAddPath(const core::string& path, bool create) override;
    core::string GetPathOfIndex(SInt32 index) override;
    ExternalReference GetReferenceOfIndex(SInt32 index) override;
    SInt32 GetInstanceIDFromPathAndLocalID(const core::string& path, SInt64 pathID);

private:
    std::map<core::string, SInt32> m_PathToIndex;
    std::vector<core::string> m_Paths;
};

void CreatePathNamePersistentManager();
void DestroyPathNamePersistentManager();
PathNamePersistentManager* GetPathNamePersistentManager();
PersistentManager* GetPersistentManager();
