#include "Runtime/Resources/UnusedAssetCollector.h"

#include "Runtime/AssetBundleManager/AssetBundleManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeAttributes.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Hide flag 0x20 is object flag bit 18: never unloaded.
const int kDontUnloadHideFlag = 1 << 5;

const TypeRecord* TypeNamed(const char* name)
{
    return FindTypeByName(name);
}

struct DependencyCollectorEntry
{
    const TypeRecord* type;
    DependencyCollectorFunction function;
};
// A handful of classes at most: a plain list.
dynamic_array<DependencyCollectorEntry>& DependencyCollectors()
{
    static dynamic_array<DependencyCollectorEntry> s_Collectors(kMemGarbageCollector);
    return s_Collectors;
}

DependencyCollectorFunction FindDependencyCollector(const TypeRecord* type)
{
    for (const DependencyCollectorEntry& entry : DependencyCollectors())
        if (entry.type == type)
            return entry.function;
    return nullptr;
}

const ManagedReferenceWalk* s_ManagedWalk = nullptr;
UnusedAssetsUnloadedFunction s_Unloaded = nullptr;

struct RegisterCollection
{
    RegisterCollection() { SetCollectUnusedAssetsFunction([](int mode) { CollectUnusedAssets(mode); }); }
} s_RegisterCollection;
}

void RegisterDependencyCollector(const TypeRecord* type, DependencyCollectorFunction function)
{
    dynamic_array<DependencyCollectorEntry>& collectors = DependencyCollectors();
    for (size_t i = 0; i < collectors.size(); ++i)
        if (collectors[i].type == type)
        {
            if (function)
                collectors[i].function = function;
            else
            {
                collectors[i] = collectors.back();
                collectors.pop_back();
            }
            return;
        }
    if (function && type)
        collectors.push_back(DependencyCollectorEntry{ type, function });
}

void SetManagedReferenceWalk(const ManagedReferenceWalk* walk)
{
    s_ManagedWalk = walk;
}

void SetUnusedAssetsUnloadedFunction(UnusedAssetsUnloadedFunction function)
{
    s_Unloaded = function;
}

GenericSlowGarbageCollector::GenericSlowGarbageCollector(int mode)
    : m_Mode(mode), m_ManagedWalk(nullptr), m_BehaviourType(nullptr), m_Table(kMemGarbageCollector), m_Index(kMemGarbageCollector), m_Stack(kMemDynamicArray)
{
}

GenericSlowGarbageCollector::~GenericSlowGarbageCollector()
{
}

void GenericSlowGarbageCollector::FindLiveObjects()
{
    LockObjectRegistry();
    if (g_InstanceIDMap)
    {
        m_Table.reserve(static_cast<size_t>(g_InstanceIDMap->size()));
        for (auto it = g_InstanceIDMap->begin(); it != g_InstanceIDMap->end(); ++it)
            if (Object* object = it->value)
            {
                uint32_t flags = object->GetRuntimeTypeIndex() & kTypeIndexMask;
                if (object->IsPersistent())
                    flags |= kPersistentBit;
                if (object->GetHideFlags() & kDontUnloadHideFlag)
                    flags |= kDontUnloadBit;
                m_Table.push_back(GarbageCollectorEntry{ object, flags });
            }
    }
    UnlockObjectRegistry();

    const TypeRecord* bundle = TypeNamed("AssetBundle");
    const TypeRecord* monoBehaviour = TypeNamed("MonoBehaviour");
    for (size_t i = 0; i < m_Table.size();)
    {
        GarbageCollectorEntry& e = m_Table[i];
        Object& object = *e.object;
        bool remove = false;
        if (bundle && object.IsDerivedFrom(bundle))
            remove = true;
        else if (!(e.flags & kPersistentBit))
        {
            if (object.Is<GameObject>() || object.Is<Transform>())
                remove = true;
            else if (Velmo::Component* c = dynamic_pptr_cast<Velmo::Component>(&object))
            {
                if (!(monoBehaviour && object.IsDerivedFrom(monoBehaviour)) || c->GetGameObjectPtr())
                    e.flags |= kMarkedBit;
            }
        }
        if (remove)
        {
            e = m_Table.back();
            m_Table.pop_back();
            continue;
        }
        if (e.flags & kDontUnloadBit)
            e.flags |= kMarkedBit;
        ++i;
    }
}

void GenericSlowGarbageCollector::MarkEntry(int32_t index)
{
    GarbageCollectorEntry& e = m_Table[static_cast<size_t>(index)];
    e.flags |= kMarkedBit;
    if (!GetNoObjectReferencesAttributeKind().HasTypeIndex(e.flags & kTypeIndexMask))
        m_Stack.push_back(index);
}

void GenericSlowGarbageCollector::MarkInstanceID(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    const int32_t* index = m_Index.find_value(instanceID);
    if (!index)
        return;
    if (!(m_Table[static_cast<size_t>(*index)].flags & kMarkedBit))
        MarkEntry(*index);
}

SInt32 GenericSlowGarbageCollector::MapInstanceID(SInt32 instanceID, TransferMetaFlags)
{
    MarkInstanceID(instanceID);
    return instanceID;
}

void GenericSlowGarbageCollector::MarkObject(Object* object)
{
    if (object)
        MarkInstanceID(object->GetInstanceID());
}

void GenericSlowGarbageCollector::MarkPersistentWalk(Object& object)
{
    if (!object.IsPersistent())
        return;
    if (Velmo::Component* c = dynamic_pptr_cast<Velmo::Component>(&object))
        c->CollectReferences(*this);
    else if (GameObject* go = dynamic_pptr_cast<GameObject>(&object))
        go->CollectReferences(*this);
}

void GenericSlowGarbageCollector::ProcessEntry(int32_t index)
{
    Object& object = *m_Table[static_cast<size_t>(index)].object;
    if (object.GetType() == TypeOf<GameObject>())
    {
        MarkPersistentWalk(object);
        return;
    }
    if (object.GetType() == TypeOf<Transform>())
    {
        Transform& t = static_cast<Transform&>(object);
        MarkPersistentWalk(object);
        for (size_t i = 0; i < t.GetChildrenCount(); ++i)
            MarkObject(t.GetChild(static_cast<int>(i)));
        MarkObject(t.GetParent());
        return;
    }
    MarkPersistentWalk(object);
    // A script behaviour's managed instance holds its references, the
    // serialized ones and those its code keeps.
    if (m_ManagedWalk && object.GetType() == m_BehaviourType && s_ManagedWalk->fromBehaviour(m_ManagedWalk, object))
        return;
    if (DependencyCollectorFunction collect = FindDependencyCollector(object.GetType()))
    {
        collect(object, *this);
        return;
    }
    // Every other class: its reference transfer reports what it holds.
    PPtrRemapper remapper(kNoTransferInstructionFlags, false);
    remapper.SetGenerateIDFunctor(this);
    object.VirtualRedirectTransfer(remapper);
}

int GenericSlowGarbageCollector::Collect()
{
    const uint64_t start = GetMonotonicTicks();
    const int loadedBefore = GetLoadedObjectCount();
    FindLiveObjects();
    const uint64_t afterFind = GetMonotonicTicks();

    m_Index = HashMap<int32_t, int32_t>(static_cast<uint32_t>(m_Table.size() * 2 + 1), kMemGarbageCollector);
    for (size_t i = 0; i < m_Table.size(); ++i)
        if (!(m_Table[i].flags & kMarkedBit))
            m_Index.insert(m_Table[i].object->GetInstanceID(), static_cast<int32_t>(i));
    const uint64_t afterMapping = GetMonotonicTicks();

    if (m_Mode != 0 && s_ManagedWalk)
    {
        m_BehaviourType = TypeNamed("MonoBehaviour");
        m_ManagedWalk = s_ManagedWalk->begin(*this);
    }
    for (int i = 0; i < kGlobalManagerCount; ++i)
        MarkObject(GetGameManager(i));
    dynamic_array<int32_t> bundleIDs(kMemTempAlloc);
    CollectBundleReferencedIds(GetAssetBundleManager(), bundleIDs);
    for (int32_t id : bundleIDs)
        MarkInstanceID(id);
    GetEngineCallbacks().gcMarkRoots.Invoke(static_cast<GenerateIDFunctor*>(this));
    if (m_ManagedWalk)
        s_ManagedWalk->fromStatics(m_ManagedWalk);
    // Marked entries whose references were never followed (components
    // marked during classification) are processed too.
    for (size_t i = 0; i < m_Table.size(); ++i)
        if ((m_Table[i].flags & kMarkedBit) && !GetNoObjectReferencesAttributeKind().HasTypeIndex(m_Table[i].flags & kTypeIndexMask))
            m_Stack.push_back(static_cast<int32_t>(i));
    while (!m_Stack.empty())
    {
        const int32_t index = m_Stack.back();
        m_Stack.pop_back();
        ProcessEntry(index);
    }
    if (m_ManagedWalk)
    {
        // The walk hands over each object as it reaches it, so nothing is
        // left for its finish to mark.
        s_ManagedWalk->finish(m_ManagedWalk);
        m_ManagedWalk = nullptr;
    }
    const uint64_t afterMark = GetMonotonicTicks();

    if (GetLoadedObjectCount() != loadedBefore)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    dynamic_array<int32_t> unused(kMemTempAlloc);
    dynamic_array<int32_t> unusedBehaviours(kMemTempAlloc);
    const TypeRecord* behaviourType = TypeNamed("MonoBehaviour");
    for (const GarbageCollectorEntry& e : m_Table)
        if (!(e.flags & kMarkedBit))
        {
            unused.push_back(e.object->GetInstanceID());
            if (behaviourType && e.object->IsDerivedFrom(behaviourType))
                unusedBehaviours.push_back(e.object->GetInstanceID());
        }
    // Script behaviours hear that they are disabled before they go. A
    // notification may destroy other objects, so each one is found again.
    if (s_ManagedWalk && s_ManagedWalk->disableUnloaded)
        for (int32_t id : unusedBehaviours)
            if (Object* behaviour = FindLiveObject(id))
                s_ManagedWalk->disableUnloaded(*behaviour);
    BatchDeleteObjectsByID(unused.data(), static_cast<int>(unused.size()), true);
    if (s_Unloaded)
        s_Unloaded();
    const uint64_t end = GetMonotonicTicks();

    const int loadedNow = GetLoadedObjectCount();
    ConsolePrint("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", loadedBefore - loadedNow, loadedNow);
    ConsolePrint("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                 static_cast<double>(TicksToMilliseconds(end - start)), static_cast<double>(TicksToMilliseconds(afterFind - start)),
                 static_cast<double>(TicksToMilliseconds(afterMapping - afterFind)),
                 static_cast<double>(TicksToMilliseconds(afterMark - afterMapping)), static_cast<double>(TicksToMilliseconds(end - afterMark)));
    return loadedBefore - loadedNow;
}

int CollectUnusedAssets(int mode)
{
    GenericSlowGarbageCollector collector(mode);
    return collector.Collect();
}

void MarkInstanceID(int32_t instanceID, void* collector)
{
    if (collector)
        static_cast<GenericSlowGarbageCollector*>(static_cast<GenerateIDFunctor*>(collector))->MarkInstanceID(instanceID);
}
