// Producing, reading and activating stored objects.

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Pairs an id with its storage key, so that a batch of reads can be ordered by place on disk while
// the id travels along.
struct KeyedID
{
    PersistentObjectKey key;
    SInt32 instanceID;
};

// Orders by file index, then path id: {1, 9} comes before {2, 5}. The instance id does not take
// part, so records with equal keys count as equal.
bool ByKey(const KeyedID& a, const KeyedID& b)
{
    return a.key < b.key;
}

}

// Runs with the activation mutex held by FindOrProduceQueued, which also does the queueing. The
// object comes back constructed but without its stored data. Null means no produce info,
// unreadable data, a class that cannot be created, or an object destroyed while its script was
// bound.
Object* PersistentManager::ProduceObject(SerializedFile& file, const PersistentObjectKey& key, SInt32 instanceID)
{
    SerializedFile::ProduceInfo info;
    if (!file.GetProduceInfo(key.pathID, info))
        return nullptr;
    // Data that has no reader here must not leave an object behind that
    // only looks loaded.
    if (!info.readable)
    {
        ErrorString(FormatString("The object with path ID %lld of '%s' is stored in big-endian byte order without a type tree and cannot be read.",
                                 static_cast<long long>(key.pathID), file.GetPathName().c_str()).c_str());
        return nullptr;
    }
    Object* object = Object::Produce(nullptr, info.type, instanceID, info.label, kCreateObjectFromNonMainThread);
    if (!object)
    {
        if (!info.type)
            ErrorString("Could not produce class with NULL type.");
        else
            ErrorString(FormatString("Could not produce class with ID %d.\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings.",
                                     info.type->persistentTypeID).c_str());
        return nullptr;
    }
    // Not destroyable until it is registered.
    object->SetDestructionAllowed(false);
    ProducedScriptReferenceHandler handler = GetProducedScriptReferenceHandler();
    if (info.script.pathID == 0 || !handler)
        return object;
    // The stored script reference uses the file's own numbering, so the file is passed explicitly.
    // GetOrProduceObject can get here while no read is under way, when m_ReadingIndex is -1.
    const SInt32 scriptID = ReferenceToInstanceID(info.script.fileIndex, info.script.pathID, key.fileIndex);
    Object* script = nullptr;
    // The queue is searched before the live objects because a script still waiting for activation
    // is not in the instance-id map yet. No lock is taken here; the caller's hold on the
    // activation mutex covers the lookup.
    if (ActivationEntry* queued = m_Queue.find_value(scriptID))
        script = queued->GetObject();
    else if (scriptID != 0)
        script = FindLiveObject(scriptID);
    // An object its script's constructor destroyed is neither queued nor read.
    return handler(*object, scriptID, script) ? object : nullptr;
}

// Lookup, production and insertion happen under one hold of the activation mutex, so two callers
// asking for the same id get the same object instead of producing it twice.
Object* PersistentManager::FindOrProduceQueued(SerializedFile& file, const PersistentObjectKey& key, SInt32 instanceID, bool loadRequested)
{
    Mutex::AutoLock activation(m_ActivationMutex);
    if (ActivationEntry* entry = m_Queue.find_value(instanceID))
    {
        // An entry first produced for a mere reference is upgraded here when its data is about to
        // be read. Without the mark, ReadPendingObjects would pick it up and read it a second
        // time.
        if (loadRequested)
            entry->SetLoadRequested();
        return entry->GetObject();
    }
    Object* object = ProduceObject(file, key, instanceID);
    // A failed production leaves no entry, so a later call for the same id tries again.
    if (object)
        m_Queue.insert(instanceID, ActivationEntry(object, loadRequested));
    return object;
}

// Produces the object if needed, fills it from the file and marks its entry completed; waking is
// left to the caller. The callers here hold the manager mutex, which guards m_ReadingIndex and the
// lookup of the file.
Object* PersistentManager::ReadObjectIntoQueue(SInt32 instanceID, const PersistentObjectKey& key, SerializedFile* file, bool persistent)
{
    if (!file)
        file = GetFileHoldingObject(key);
    if (!file)
        return nullptr;
    // Held from production until the entry is marked completed, so a main thread that got this
    // lock through TryLockIntegration does not meet an object halfway through its read.
    Mutex::AutoLock integration(m_IntegrationMutex);
    Object* object = FindOrProduceQueued(*file, key, instanceID, true);
    if (!object)
        return nullptr;
    // Tells the reference conversion which file's numbering the stored file ids belong to. While
    // it is not -1, LoadPersistentObject refuses to start a nested load.
    m_ReadingIndex = key.fileIndex;
    bool throughTree = false;
    file->ReadObject(key.pathID, 1, persistent, nullptr, &throughTree, *object);
    m_ReadingIndex = -1;

    // Taken only after the read, so that other threads can look into the queue while a long read
    // runs.
    Mutex::AutoLock activation(m_ActivationMutex);
    object->AwakeOnLoadingThread();
    // Reading may have queued other objects: find the entry again.
    if (ActivationEntry* entry = m_Queue.find_value(instanceID))
    {
        entry->SetCompleted(throughTree);
    }
    return object;
}

// Works in rounds, because reading one object can queue others it refers to. If A is read and has
// queued B, and B refers to C, the first round reads B, the second reads C and the third finds
// nothing and ends.
void PersistentManager::ReadPendingObjects()
{
    Mutex::AutoLock lock(m_Mutex);
    dynamic_array<SInt32> ids(kMemTempAlloc);
    dynamic_array<KeyedID> records(kMemTempAlloc);
    for (;;)
    {
        ids.clear();
        ids.reserve(100);
        {
            // The ids are copied out and the lock released before any read: reading inserts into
            // this same queue, which must not happen during the iteration.
            Mutex::AutoLock activation(m_ActivationMutex);
            for (auto& bucket : m_Queue)
            {
                if (bucket.value.IsLoadRequested())
                    continue;
                ids.push_back(bucket.key);
                // Every entry is asked for once: one that cannot be read
                // stays as produced instead of being asked for again forever.
                bucket.value.SetLoadRequested();
            }
        }
        if (ids.empty())
            break;
        records.clear();
        for (SInt32 id : ids)
        {
            KeyedID record{ { -1, 0 }, id };
            // An id without a stored key is left out of the reads. Its object stays in the queue
            // as it was produced.
            if (m_Table.Lookup(id, record.key))
                records.push_back(record);
        }
        // Keeps the reads of one file together and in path id order, instead of jumping between
        // files in the hash table's order.
        std::sort(records.begin(), records.end(), ByKey);
        for (const KeyedID& record : records)
            ReadObjectIntoQueue(record.instanceID, record.key, nullptr, true);
    }
}

// The result is sorted because LoadPersistentObject searches it with lower_bound and IsForeign
// with binary_search.
void PersistentManager::CollectQueuedIDsSorted(dynamic_array<SInt32>& out)
{
    Mutex::AutoLock activation(m_ActivationMutex);
    out.clear();
    out.reserve(static_cast<size_t>(m_Queue.size()));
    for (auto& bucket : m_Queue)
        out.push_back(bucket.key);
    std::sort(out.begin(), out.end());
}

namespace
{
// A null list means that nothing is foreign, so each queued object may be taken. A given list must
// be sorted.
bool IsForeign(const dynamic_array<SInt32>* foreign, SInt32 id)
{
    return foreign && std::binary_search(foreign->begin(), foreign->end(), id);
}
}

// Does not check whether entries are completed, so pending reads have to be finished first, as
// FinishAndActivateQueue does with ReadPendingObjects.
void PersistentManager::ActivateQueuedObjects(const dynamic_array<SInt32>* foreign)
{
    // The objects leave the queue first, so that the queue's table is freed
    // before the awake lists are made.
    dynamic_array<Object*> objects(kMemSerialization);
    {
        Mutex::AutoLock activation(m_ActivationMutex);
        objects.reserve(static_cast<size_t>(m_Queue.size()));
        if (!foreign)
        {
            for (auto& bucket : m_Queue)
                if (bucket.value.GetObject())
                    objects.push_back(bucket.value.GetObject());
            m_Queue.clear_dealloc();
        }
        else
        {
            // The ids are gathered first and erased after the loop, so that the table does not
            // change while it is being iterated.
            dynamic_array<SInt32> taken(kMemTempAlloc);
            for (auto& bucket : m_Queue)
                if (!IsForeign(foreign, bucket.key))
                {
                    taken.push_back(bucket.key);
                    if (bucket.value.GetObject())
                        objects.push_back(bucket.value.GetObject());
                }
            for (SInt32 id : taken)
                m_Queue.erase(id);
        }
    }
    LoadedObjectAwakeQueue queue(kMemSerialization);
    // Counted first, so that each list is allocated once at its size.
    size_t counts[kAwakeQueueCategoryCount] = {};
    for (Object* object : objects)
        ++counts[queue.Classify(object->GetType())];
    for (int i = 0; i < kAwakeQueueCategoryCount; ++i)
        if (counts[i])
            queue.ReserveCategory(i, counts[i]);
    for (Object* object : objects)
        queue.Add(*object);
    objects.clear_dealloc();
    // The whole batch enters the id map before the first object is woken, so code run by one
    // object can find the others by their ids.
    queue.RegisterInIDMap();
    queue.CheckConsistencyAndAwakeAll(kDidLoadFromDisk);
}

// Repeats because waking runs object code that may queue further objects. It ends when only
// foreign entries remain: with 5 and 8 queued and 8 foreign, 5 is woken and 8 alone does not start
// another round.
void PersistentManager::FinishAndActivateQueue(const dynamic_array<SInt32>* foreign)
{
    // The manager mutex before the activation mutex, as everywhere else.
    Mutex::AutoLock lock(m_Mutex);
    for (;;)
    {
        {
            Mutex::AutoLock activation(m_ActivationMutex);
            bool pending = false;
            for (auto& bucket : m_Queue)
                if (!IsForeign(foreign, bucket.key))
                {
                    pending = true;
                    break;
                }
            if (!pending)
                return;
        }
        // This makes no distinction for foreign entries: their pending reads are done too, and
        // only their activation is held back by the next call.
        ReadPendingObjects();
        ActivateQueuedObjects(foreign);
    }
}

// Tries the cheap case first: an object already read is taken from the queue and woken without the
// manager mutex, so the caller does not wait for a load in flight. Otherwise it reads the object
// and wakes what that read brought in.
Object* PersistentManager::LoadPersistentObject(SInt32 instanceID)
{
    {
        m_ActivationMutex.Lock();
        ActivationEntry* entry = m_Queue.find_value(instanceID);
        if (entry && entry->IsCompleted())
        {
            // The pointer is copied out before the erase, which ends the entry's life. Erasing and
            // registering under one hold of the lock leaves no gap in which another thread finds
            // the object in neither place.
            Object* object = entry->GetObject();
            m_Queue.erase(instanceID);
            object->SetDestructionAllowed(true);
            Object::RegisterInstanceID(object);
            m_ActivationMutex.Unlock();
            LoadedObjectAwakeQueue::CheckConsistencyAndAwakeSingle(*object, kDidLoadFromDisk);
            // Waking it runs its code, which may destroy it.
            return FindLiveObject(instanceID);
        }
        m_ActivationMutex.Unlock();
    }
    Mutex::AutoLock lock(m_Mutex);
    // The manager mutex can be taken again by the thread that owns it, and the reads here set this
    // index while holding it. A value other than -1 therefore means this call comes from inside a
    // read on the same thread.
    if (m_ReadingIndex != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    // What is queued now belongs to a load in flight (the loading thread
    // reads under the manager mutex, so nothing joins it while this runs).
    dynamic_array<SInt32> foreign(kMemTempAlloc);
    CollectQueuedIDsSorted(foreign);
    // The requested id must not count as foreign, or it would stay queued and unwoken. With 4, 7
    // and 9 queued and 7 requested, the foreign list becomes 4 and 9.
    const auto asked = std::lower_bound(foreign.begin(), foreign.end(), instanceID);
    if (asked != foreign.end() && *asked == instanceID)
        foreign.erase(asked);
    Object* result = nullptr;
    {
        Mutex::AutoLock activation(m_ActivationMutex);
        ActivationEntry* entry = m_Queue.find_value(instanceID);
        // Requested means its read was already made, so it is not repeated. An entry that was only
        // produced falls through to the read below, which reuses the queued object.
        if (entry && entry->IsLoadRequested())
            result = entry->GetObject();
    }
    if (!result)
    {
        PersistentObjectKey key;
        if (!m_Table.Lookup(instanceID, key))
            return nullptr;
        result = ReadObjectIntoQueue(instanceID, key, nullptr, true);
    }
    if (!result)
        return nullptr;
    FinishAndActivateQueue(foreign.empty() ? nullptr : &foreign);
    // Waking runs the objects' code, which may destroy this one.
    return FindLiveObject(instanceID);
}

// The queue is searched before the id map because IntegrateObject moves objects in that direction.
// The other order could miss one that moves between the two lookups.
bool PersistentManager::IsQueuedOrLive(SInt32 instanceID)
{
    {
        Mutex::AutoLock activation(m_ActivationMutex);
        if (m_Queue.contains(instanceID))
            return true;
    }
    return FindLiveObject(instanceID) != nullptr;
}

// Called with null for skipped or failed objects as well, so the bar still reaches its end; the
// callbacks run for real objects only. With total 4 and scale 0.5, the third call writes 3 * 0.5 /
// 4 = 0.375. A total of 0 writes 1.
void PersistentManager::AdvanceProgress(LoadProgress* progress, Object* object)
{
    if (!progress)
        return;
    progress->done = std::min(progress->done + 1.0f, progress->total);
    if (progress->progress)
        *progress->progress = progress->total == 0.0f ? 1.0f : progress->done * progress->scale / progress->total;
    if (object)
        for (const LoadProgress::Callback& callback : progress->callbacks)
            callback.function(object, callback.userData);
}

// Leaves the objects read but still queued; the caller activates or takes them. True means the
// file was opened and the arguments were usable, not that each object could be read.
bool PersistentManager::LoadWholeFile(const core::string& path, const SInt64* pathIDs, SInt32* instanceIDsOut, int count, bool preallocate,
                                      LoadProgress* progress)
{
    Mutex::AutoLock lock(m_Mutex);
    const SInt32 index = FindOrAddPath(path, true);
    if (index == -1)
        return false;
    FileSlot* slot = OpenFileOfIndex(index);
    if (!slot || !slot->file)
        return false;
    SerializedFile* file = slot->file;

    dynamic_array<SInt64> allPathIDs(kMemTempAlloc);
    dynamic_array<SInt32> allInstanceIDs(kMemTempAlloc);
    if (count == -1)
    {
        GetStoredPathIDs(path, allPathIDs);
        count = static_cast<int>(allPathIDs.size());
        allInstanceIDs.resize_initialized(allPathIDs.size());
        pathIDs = allPathIDs.data();
        instanceIDsOut = allInstanceIDs.data();
        // Added rather than assigned, so one progress can span several files. With an explicit
        // list of path ids the caller sets the total itself.
        if (progress)
            progress->total += static_cast<float>(count);
    }
    if (count < 0 || (count > 0 && (!pathIDs || !instanceIDsOut)))
        return false;

    // One contiguous range of ids when every path id fits it; otherwise the
    // ids are made one by one. Ids made one by one for a preallocated load
    // are new ones, forgotten again at the end as the range is: a second
    // load of the same scene gets objects of its own, and an object of the
    // scene once destroyed is not read again from the file.
    const bool range = preallocate && m_Table.OpenRange(index, pathIDs, static_cast<size_t>(count), instanceIDsOut);
    const bool singleIDsForRange = preallocate && !range;
    if (!range)
    {
        for (int i = 0; i < count; ++i)
        {
            const PersistentObjectKey key{ index, pathIDs[i] };
            if (singleIDsForRange)
                m_Table.RemoveKey(key);
            instanceIDsOut[i] = m_Table.GetOrCreate(key);
        }
        // An object already queued or live is not read over. Its output id becomes 0, which tells
        // both the loop below and the caller that this load did not bring it in.
        for (int i = 0; i < count; ++i)
            if (instanceIDsOut[i] != 0 && IsQueuedOrLive(instanceIDsOut[i]))
                instanceIDsOut[i] = 0;
    }
    {
        // A large batch into an empty queue: size the table once.
        Mutex::AutoLock activation(m_ActivationMutex);
        // Only an empty queue may be replaced, since the assignment drops what the table held. For
        // 100 objects the requested size is 100 * 3 / 2 + 1 = 151.
        if (m_Queue.empty() && count > 64)
            m_Queue = HashMap<SInt32, ActivationEntry>(static_cast<uint32_t>(count) * 3 / 2 + 1, m_Label);
    }
    for (int i = 0; i < count; ++i)
    {
        Object* object = instanceIDsOut[i] != 0
                             ? ReadObjectIntoQueue(instanceIDsOut[i], PersistentObjectKey{ index, pathIDs[i] }, file, !preallocate)
                             : nullptr;
        AdvanceProgress(progress, object);
    }
    // Must come before the range is closed or the single ids are forgotten: the pending reads look
    // up their keys by instance id in the table.
    ReadPendingObjects();
    if (range)
        m_Table.CloseRange();
    if (singleIDsForRange)
        for (int i = 0; i < count; ++i)
            if (instanceIDsOut[i] != 0)
                m_Table.RemoveKey(PersistentObjectKey{ index, pathIDs[i] });
    return true;
}

// Locks before calling the other overload, which locks again, so this relies on the mutex being
// re-entrant. The outer hold keeps other loads out between reading and waking.
bool PersistentManager::LoadWholeFile(const core::string& path)
{
    LoadProgress progress;
    Mutex::AutoLock lock(m_Mutex);
    const bool ok = LoadWholeFile(path, nullptr, nullptr, -1, false, &progress);
    ActivateQueuedObjects();
    return ok;
}

// Reads the objects and what they refer to, but leaves them queued for the caller to activate.
void PersistentManager::LoadObjectsByInstanceID(const SInt32* instanceIDs, int count, LoadProgress* progress, bool sort)
{
    if (count <= 0 || !instanceIDs)
        return;
    Mutex::AutoLock lock(m_Mutex);
    dynamic_array<KeyedID> records(kMemTempAlloc);
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        KeyedID record{ { -1, 0 }, instanceIDs[i] };
        // Ids that are zero, unknown, queued or live are turned into 0 instead of being dropped,
        // so the progress still advances once for each id given.
        if (record.instanceID == 0 || IsQueuedOrLive(record.instanceID) || !m_Table.Lookup(record.instanceID, record.key))
            record.instanceID = 0;
        records.push_back(record);
    }
    // Keys {2, 5}, {1, 9}, {1, 3} are read as {1, 3}, {1, 9}, {2, 5}. The stable sort keeps
    // records with equal keys in the order given.
    if (sort)
        std::stable_sort(records.begin(), records.end(), ByKey);
    for (const KeyedID& record : records)
    {
        Object* object = record.instanceID != 0 ? ReadObjectIntoQueue(record.instanceID, record.key, nullptr, true) : nullptr;
        AdvanceProgress(progress, object);
    }
    ReadPendingObjects();
}

// Reads the stored data again into the existing object, which does not pass through the queue.
// Objects newly produced for its references do, and are woken at the end.
bool PersistentManager::ReloadFromDisk(Object* object)
{
    if (!object)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    PersistentObjectKey key;
    if (!m_Table.Lookup(object->GetInstanceID(), key))
    {
        ErrorStringWithInstanceID("Trying to reload asset from disk that is not stored on disk", object->GetInstanceID());
        return false;
    }
    SerializedFile* file = GetFileHoldingObject(key);
    if (!file)
    {
        ErrorStringWithInstanceID("Trying to reload asset but can't find object on disk", object->GetInstanceID());
        return false;
    }
    // The object's code run by the read (a script's OnAfterDeserialize) may
    // destroy it: then nothing is left to wake.
    const SInt32 instanceID = object->GetInstanceID();
    const ObjectDestructionWatch watch;
    m_ReadingIndex = key.fileIndex;
    bool read = file->ReadObject(key.pathID, 1, true, nullptr, nullptr, *object) && watch.IsAlive(instanceID, object);
    if (read)
        object->AwakeOnLoadingThread();
    // Reset before AwakeSingle, so that code run by the wake-up may load other objects. During the
    // read and AwakeOnLoadingThread such a load is refused.
    m_ReadingIndex = -1;
    read = read && watch.IsAlive(instanceID, object);
    if (read)
        LoadedObjectAwakeQueue::AwakeSingle(*object, kDidLoadFromDisk);
    // Runs even when the read failed, because it may have queued other objects by then. The
    // returned value was settled before this wake-up and does not tell whether the object still
    // exists.
    FinishAndActivateQueue();
    return read;
}

// Hands the listed objects over to the caller's awake queue, and with them the duty to register
// and wake them. Ids that are not queued are skipped, and completion is not checked.
void PersistentManager::TakeQueuedObjects(const SInt32* instanceIDs, int count, LoadedObjectAwakeQueue& queue)
{
    Mutex::AutoLock activation(m_ActivationMutex);
    for (int i = 0; i < count; ++i)
    {
        ActivationEntry* entry = m_Queue.find_value(instanceIDs[i]);
        if (!entry)
            continue;
        if (entry->GetObject())
            queue.Add(*entry->GetObject());
        m_Queue.erase(instanceIDs[i]);
    }
}

// The caller must have succeeded with TryLockIntegration, since the lock is released here whether
// or not an object is found. An entry not yet completed stays queued.
void PersistentManager::IntegrateObject(SInt32 instanceID)
{
    Object* object = nullptr;
    {
        Mutex::AutoLock activation(m_ActivationMutex);
        ActivationEntry* entry = m_Queue.find_value(instanceID);
        if (entry && entry->IsCompleted() && entry->GetObject())
        {
            object = entry->GetObject();
            m_Queue.erase(instanceID);
            object->SetDestructionAllowed(true);
            Object::RegisterInstanceID(object);
        }
    }
    // Released before the wake-up: an object's code may load another one,
    // which waits for the manager mutex the loading thread holds, while the
    // loading thread waits for this lock to read its next object.
    m_IntegrationMutex.Unlock();
    if (object)
        LoadedObjectAwakeQueue::CheckConsistencyAndAwakeSingle(*object, kDidLoadFromDisk);
}

// Uses a temporary awake queue purely to get the order; nothing is woken or removed from the real
// queue. The ids are appended to the output, which is not cleared first.
void PersistentManager::CollectQueuedObjectIDs(dynamic_array<SInt32>& out)
{
    Mutex::AutoLock activation(m_ActivationMutex);
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    for (auto& bucket : m_Queue)
        if (bucket.value.GetObject())
            queue.Add(*bucket.value.GetObject());
    for (int category = 0; category < kAwakeQueueCategoryCount; ++category)
        for (const AwakeQueueEntry& entry : queue.GetList(category))
            out.push_back(entry.instanceID);
}

// May return an object that was produced but whose data is not read yet; GetReadQueuedObject is
// the stricter form.
Object* PersistentManager::GetQueuedObject(SInt32 instanceID)
{
    Mutex::AutoLock activation(m_ActivationMutex);
    ActivationEntry* entry = m_Queue.find_value(instanceID);
    return entry ? entry->GetObject() : nullptr;
}

Object* PersistentManager::GetReadQueuedObject(SInt32 instanceID)
{
    Mutex::AutoLock activation(m_ActivationMutex);
    ActivationEntry* entry = m_Queue.find_value(instanceID);
    return entry && entry->IsCompleted() ? entry->GetObject() : nullptr;
}

size_t PersistentManager::GetQueuedObjectCount()
{
    Mutex::AutoLock activation(m_ActivationMutex);
    return static_cast<size_t>(m_Queue.size());
}

// Gives a reference something to point at without reading it, so objects that refer to each other
// do not recurse. The new entry is not marked as requested, which is how ReadPendingObjects finds
// it later.
Object* PersistentManager::GetOrProduceObject(SInt32 instanceID)
{
    if (Object* live = FindLiveObject(instanceID))
        return live;
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock activation(m_ActivationMutex);
        if (ActivationEntry* entry = m_Queue.find_value(instanceID))
            return entry->GetObject();
    }
    PersistentObjectKey key;
    if (!m_Table.Lookup(instanceID, key))
        return nullptr;
    SerializedFile* file = GetFileHoldingObject(key);
    return file ? FindOrProduceQueued(*file, key, instanceID, false) : nullptr;
}
