#include "Runtime/GameCode/CloneObject.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
CloneScriptFunction s_CloneScript = nullptr;

enum
{
    kRemapTableReserve = 64,
    kMaxStackBytes = 1999,
    kAwakeFromInstantiate = 4
};

// Temporary arrays of the hierarchy copy: on the stack while small, from
// TempAlloc otherwise.
template<class T>
class TempArray
{
public:
    explicit TempArray(size_t count) : m_Data(nullptr), m_Heap(false)
    {
        const size_t bytes = count * sizeof(T);
        if (bytes + alignof(T) - 1 <= kMaxStackBytes)
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
        {
            m_Data = static_cast<T*>(VELMO_MALLOC(kMemTempAlloc, bytes ? bytes : 1));
            m_Heap = true;
        }
        for (size_t i = 0; i < count && m_Data; ++i)
            m_Data[i] = T();
    }
    ~TempArray()
    {
        if (m_Heap)
            VELMO_FREE(kMemTempAlloc, m_Data);
    }
    TempArray(const TempArray&) = delete;
    TempArray& operator=(const TempArray&) = delete;

    T& operator[](size_t i) { return m_Data[i]; }
    T* data() { return m_Data; }
    bool IsOnHeap() const { return m_Heap; }

private:
    alignas(16) unsigned char m_Stack[kMaxStackBytes];
    T* m_Data;
    bool m_Heap;
};

void AddPair(TempRemapTable& table, const Object& source, const Object* copy)
{
    table.push_back(RemapPair{ source.GetInstanceID(), copy ? copy->GetInstanceID() : 0 });
}

bool IsExactly(const Object& object, const TypeRecord* type)
{
    return type && object.GetRuntimeTypeIndex() == type->runtimeTypeIndex;
}

// The transform of a game object, or of a component's game object.
Transform* TransformOf(Object& object)
{
    return GetTransformFromObject(&object);
}

// Gives back what a hierarchy copy that failed halfway took: the copies
// produced so far are destroyed and their pairs leave the table (so the
// clone has no copy of its source), and the new block is destroyed or the
// free slots taken in the parent's block return to its free chain. The
// copied transforms were never wired to a block, so none of them touches
// the nodes.
void AbandonHierarchyCopy(TempRemapTable& table, size_t firstPair, TransformHierarchy& target, bool ownBlock, int first, int last)
{
    for (size_t i = table.size(); i-- > firstPair;)
        if (Object* copy = Object::IDToPointer(table[i].copy, false))
            DestroyObjectNoLock(copy);
    table.resize_uninitialized(firstPair);
    if (ownBlock)
        TransformHierarchy::Destroy(&target);
    else if (first != -1 && last != -1)
        TransformHierarchy::FreeRun(target, first, last);
}

// Copies the source root's subtree into a block and produces a game object
// with copies of all components for every copied node. The caller holds the
// registry lock. On failure nothing of the copy is left.
bool CloneHierarchy(Transform& sourceRoot, Transform* parent, TempRemapTable& table)
{
    if (!sourceRoot.GetHierarchy())
        sourceRoot.EnsureHierarchy();
    if (!sourceRoot.GetHierarchy())
        return false;
    const int n = sourceRoot.GetHierarchy()->deepChildCount[sourceRoot.GetTransformAccess().index];
    const size_t firstPair = table.size();

    TransformHierarchy* target = nullptr;
    int first = 0;
    int last = n - 1;
    int parentLastDescendant = -1;
    // The parent's block lives as long as the root of the parent's tree.
    Transform* parentRoot = parent ? &parent->GetRoot() : nullptr;
    const int32_t parentRootID = parentRoot ? parentRoot->GetInstanceID() : 0;
    if (parent)
    {
        // A parent's block that cannot grow refuses the copy before any
        // node is taken; one that can holds free nodes for all of it.
        if (!parent->ReserveHierarchyNodes(n))
            return false;
        target = parent->GetHierarchy();
        parentLastDescendant = parent->GetLastDescendantIndex();
    }
    else
    {
        target = TransformHierarchy::Create(static_cast<uint32_t>(n), kMemTransform);
        if (!target)
            return false;
    }
    // Reserving may have moved the source's block (same root as the parent).
    const TransformAccess source = sourceRoot.GetTransformAccess();
    if (parent)
        TransformHierarchy::CopySubtreeToFreeNodes(*source.hierarchy, source.index, *target, first, last, Transform::GetCloneInterestMask(),
                                                   Transform::GetHasChangedMask(), Transform::GetCloneHierarchyInterestMask(), true);
    else
        TransformHierarchy::CopySubtreeToEmpty(*source.hierarchy, source.index, *target, Transform::GetCloneInterestMask(),
                                               Transform::GetHasChangedMask(), Transform::GetCloneHierarchyInterestMask(), true);

    TempArray<Transform*> sourcePerSlot(target->capacity);
    TempArray<int32_t> slotPerSourceIndex(source.hierarchy->capacity);
    for (uint32_t i = 0; i < source.hierarchy->capacity; ++i)
        slotPerSourceIndex[i] = -1;

    for (int slot = first; slot != -1; slot = target->next[slot])
    {
        Transform* sourceTransform = target->transforms[slot];
        sourcePerSlot[static_cast<size_t>(slot)] = sourceTransform;
        slotPerSourceIndex[static_cast<size_t>(sourceTransform->GetTransformAccess().index)] = slot;

        GameObject* sourceOwner = sourceTransform->GetGameObjectPtr();
        if (!sourceOwner)
        {
            // A transform without a game object (repairs of loaded data
            // leave such transforms in trees) is copied alone: its copy
            // takes its node, without a game object.
            Transform* copyTransform = static_cast<Transform*>(ProduceClone(*sourceTransform));
            if (!copyTransform)
            {
                AbandonHierarchyCopy(table, firstPair, *target, parent == nullptr, first, last);
                return false;
            }
            AddPair(table, *sourceTransform, copyTransform);
            target->transforms[slot] = copyTransform;
            continue;
        }
        GameObject& sourceObject = *sourceOwner;
        GameObject* copyObject = static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefaultNoLock));
        if (!copyObject)
        {
            AbandonHierarchyCopy(table, firstPair, *target, parent == nullptr, first, last);
            return false;
        }
        AddPair(table, sourceObject, copyObject);
        GameObject::CopyFieldsForClone(sourceObject, *copyObject);
        for (int c = 0; c < sourceObject.GetComponentCount(); ++c)
        {
            Velmo::Component* sourceComponent = sourceObject.GetComponentPtrAtIndex(c);
            if (!sourceComponent)
                continue;
            // The copy's script constructor may destroy objects: its own copy
            // counts as not produced; any other (the source's among them)
            // leaves the walk on freed objects, so the copy is given up.
            const uint32_t destroyedBefore = GetUnregisteredObjectCount();
            Velmo::Component* copyComponent = static_cast<Velmo::Component*>(ProduceClone(*sourceComponent));
            if (GetUnregisteredObjectCount() - destroyedBefore > (copyComponent ? 0u : 1u))
            {
                if (copyComponent)
                    DestroyObjectNoLock(copyComponent);
                const bool blockLeft = !parent || IsStillRegistered(parentRootID, parentRoot);
                AbandonHierarchyCopy(table, firstPair, *target, parent == nullptr, blockLeft ? first : -1, last);
                return false;
            }
            AddPair(table, *sourceComponent, copyComponent);
            copyObject->AttachComponentWhileLoading(copyComponent);
        }
        Transform* copyTransform = static_cast<Transform*>(copyObject->QueryComponentByType(TypeOf<Transform>()));
        if (!copyTransform)
        {
            AbandonHierarchyCopy(table, firstPair, *target, parent == nullptr, first, last);
            return false;
        }
        target->transforms[slot] = copyTransform;
    }

    for (int slot = first; slot != -1; slot = target->next[slot])
    {
        if (slot == first)
        {
            target->parentIndices[slot] = parent ? parent->GetTransformAccess().index : -1;
            continue;
        }
        Transform* father = sourcePerSlot[static_cast<size_t>(slot)]->GetParent();
        target->parentIndices[slot] = father ? slotPerSourceIndex[static_cast<size_t>(father->GetTransformAccess().index)] : -1;
    }

    TransformHierarchy::WireClonedTransforms(*target, sourcePerSlot.data(), slotPerSourceIndex.data(), first);

    if (parent)
    {
        parent->GetChildrenInternal().push_back(target->transforms[first]);
        TransformHierarchy::LinkRunAfter(*target, parentLastDescendant, first, last);
        TransformHierarchy::AddToDeepChildCount(*target, parent->GetTransformAccess().index, n);
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueChangedHierarchy(*target);
    return true;
}

// A transform of a class other than Transform itself is copied through its
// data; its place in the hierarchy (children, father, game object) is
// already wired, so the copy leaves those references alone.
TransferInstructionFlags PairFlags(const Object& source, TransferInstructionFlags flags)
{
    if (source.Is<Transform>())
        return flags | kDontTransferHierarchyReferences;
    return flags;
}

// The source's write runs its script's OnBeforeSerialize, which may destroy
// the source or the copy: what the copy needs of the source is taken before,
// and a copy whose source or own object went is left as it was produced.
// The copy's read makes the serializable parts its script object lacks,
// whose constructors may destroy the copy: it is not remapped then.
void CopyObjectData(Object& source, Object& copy, const TempRemapTable& table)
{
    const TransferInstructionFlags pairFlags = PairFlags(source, kNoTransferInstructionFlags);
    const int32_t sourceID = source.GetInstanceID();
    const int32_t copyID = copy.GetInstanceID();
    const ObjectDestructionWatch watch;
    BlockMemoryCacheWriter blocks(kMemTempAlloc);
    {
        BinaryStreamWriter writer(pairFlags | kPerformInMemoryCopy);
        writer.GetCachedWriter().InitWrite(blocks);
        source.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
    }
    if (!watch.IsAlive(sourceID, &source) || !watch.IsAlive(copyID, &copy))
        return;
    {
        MemoryCacherReadBlocks cacher(blocks.GetCacheBlocks(), blocks.GetFileLength(), blocks.GetCacheSize());
        BinaryStreamReader reader(pairFlags | kPerformInMemoryCopy | kDisableScriptSerializationCallbacks | kReadingClonedObject,
                                  copy.GetMemoryLabel());
        reader.GetCachedReader().InitRead(cacher, 0, blocks.GetFileLength());
        copy.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    if (!watch.IsAlive(copyID, &copy))
        return;
    RemapFunctorTempRemapTable functor(table);
    PPtrRemapper remapper(pairFlags | kPerformInMemoryCopy | kDisableScriptSerializationCallbacks, true);
    remapper.SetGenerateIDFunctor(&functor);
    copy.VirtualRedirectTransfer(remapper);
}

// Ends a copy whose source was destroyed while the data was copied: its
// copies are destroyed (a component with a game object goes with it) and
// leave the table, so nothing is returned or woken. The game objects go
// first: a component copy whose data named a source game object that is
// gone has lost its link, yet its game object's copy still lists it.
Object* AbandonCopies(TempRemapTable& table)
{
    for (bool gameObjects : {true, false})
        for (const RemapPair& pair : table)
        {
            Object* copy = Object::IDToPointer(pair.copy, false);
            if (!copy || copy->Is<GameObject>() != gameObjects)
                continue;
            Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(copy);
            if (!(component && component->GetGameObjectPtr()))
                DestroyObjectImmediate(copy);
        }
    table.resize_uninitialized(0);
    return nullptr;
}

void AppendCloneSuffix(Object& copy)
{
    core::string name(copy.GetName());
    name.append("(Clone)");
    copy.SetName(name.c_str());
}

// Wake order without the loader: game objects, transforms, other
// components, then everything else.
int WakeCategory(const Object& object)
{
    if (object.Is<GameObject>())
        return 0;
    if (object.Is<Transform>())
        return 1;
    if (object.Is<Velmo::Component>())
        return 2;
    return 3;
}

// Wakes the copies by category; a copy destroyed by an earlier wake-up (a
// script's DestroyImmediate in Awake or OnEnable) is skipped.
void AwakeInCategoryOrder(dynamic_array<Object*>& objects)
{
    std::stable_sort(objects.begin(), objects.end(), [](const Object* a, const Object* b) { return WakeCategory(*a) < WakeCategory(*b); });
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.reserve(objects.size());
    for (const Object* object : objects)
        ids.push_back(object->GetInstanceID());
    const ObjectDestructionWatch watch;
    for (size_t i = 0; i < objects.size(); ++i)
        if (watch.IsAlive(ids[i], objects[i]))
            objects[i]->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(kAwakeFromInstantiate));
}
}

void SetCloneScriptFunction(CloneScriptFunction function)
{
    s_CloneScript = function;
}

namespace
{
const RemapPair* FindRemapPair(const TempRemapTable& table, int32_t sourceID)
{
    auto it = std::lower_bound(table.begin(), table.end(), sourceID, [](const RemapPair& p, int32_t id) { return p.source < id; });
    return it != table.end() && it->source == sourceID ? &*it : nullptr;
}
}

int32_t RemapFunctorTempRemapTable::Remap(int32_t instanceID)
{
    // A source whose copy could not be produced maps to that missing copy
    // (0): a copy never refers back into the source it was made from.
    const RemapPair* pair = FindRemapPair(m_Table, instanceID);
    return pair ? pair->copy : instanceID;
}

int32_t FindCopyInRemapTable(const TempRemapTable& table, int32_t sourceID)
{
    const RemapPair* pair = FindRemapPair(table, sourceID);
    return pair ? pair->copy : 0;
}

Object* ProduceClone(Object& source)
{
    Object* copy = Object::Produce(source.GetType(), source.GetType(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (!copy)
        return nullptr;
    const TypeRecord* script = FindTypeByName("MonoBehaviour");
    if (s_CloneScript && script && copy->IsDerivedFrom(script))
    {
        // Binding the script runs its constructor, which may destroy the
        // copy: it then counts as a copy that could not be produced.
        const int32_t copyID = copy->GetInstanceID();
        const ObjectDestructionWatch watch;
        s_CloneScript(*copy, source);
        if (!watch.IsAlive(copyID, copy))
            return nullptr;
    }
    return copy;
}

void CollectAndProduceClonedObjects(Object& source, Transform* parent, TempRemapTable& table)
{
    table.reserve(kRemapTableReserve);
    LockObjectRegistry();
    Transform* root = nullptr;
    if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(&source))
        root = static_cast<Transform*>(gameObject->QueryComponentByType(TypeOf<Transform>()));
    else if (Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(&source))
        root = component->GetGameObjectPtr() ? TransformOf(*component) : nullptr;

    const bool inHierarchy = source.Is<GameObject>() || (source.Is<Velmo::Component>() && static_cast<Velmo::Component&>(source).GetGameObjectPtr());
    if (inHierarchy)
    {
        // A copy that fails leaves nothing in the table: the source then
        // has no copy and the entry operation answers null.
        if (root)
            CloneHierarchy(*root, parent, table);
    }
    else
    {
        // The copy's script constructor may destroy the source.
        const int32_t sourceID = source.GetInstanceID();
        Object* copy = ProduceClone(source);
        table.push_back(RemapPair{ sourceID, copy ? copy->GetInstanceID() : 0 });
    }
    UnlockObjectRegistry();
    std::sort(table.begin(), table.end(), [](const RemapPair& a, const RemapPair& b) { return a.source < b.source; });
}

Object* CloneObjectImpl(Object& source, Transform* parent, TempRemapTable& table)
{
    // Producing the copies runs their scripts' constructors and copying the
    // data the serialization callbacks, which may destroy any object: each
    // pair is found again by its ids, and a source destroyed ends the copy.
    const int32_t sourceID = source.GetInstanceID();
    const ObjectDestructionWatch watch;
    CollectAndProduceClonedObjects(source, parent, table);
    if (!watch.IsAlive(sourceID, &source))
        return AbandonCopies(table);
    for (const RemapPair& pair : table)
    {
        Object* from = DereferenceInstanceID(pair.source);
        Object* to = DereferenceInstanceID(pair.copy);
        if (!from || !to)
            continue;
        // Game objects and plain transforms were copied with the hierarchy.
        if (IsExactly(*from, TypeOf<GameObject>()) || IsExactly(*from, TypeOf<Transform>()))
            continue;
        CopyObjectData(*from, *to, table);
        if (!watch.IsAlive(sourceID, &source))
            return AbandonCopies(table);
    }
    return DereferenceInstanceID(FindCopyInRemapTable(table, sourceID));
}

void AwakeAndActivateClonedObjects(Object*& result, const TempRemapTable& table)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.reserve(table.size());
    GameObject* resultObject = nullptr;
    const bool resultIsTransform = result && result->Is<Transform>();
    if (resultIsTransform)
        resultObject = static_cast<Transform*>(result)->GetGameObjectPtr();

    for (const RemapPair& pair : table)
    {
        Object* copy = DereferenceInstanceID(pair.copy);
        if (!copy)
            continue;
        copy->SetHideFlags(0);
        objects.push_back(copy);
    }

    // A wake-up runs scripts (Awake, OnEnable), which may destroy copies: the
    // copies still to wake and the result are found again by their ids.
    const int32_t resultID = result ? result->GetInstanceID() : 0;
    const int32_t resultObjectID = resultObject ? resultObject->GetInstanceID() : 0;
    const ObjectDestructionWatch watch;
    if (IPersistentManagerHooks* loader = GetPersistentManagerHooks())
        loader->AwakeObjectQueue(objects.data(), static_cast<int>(objects.size()), kAwakeFromInstantiate);
    else
        AwakeInCategoryOrder(objects);

    if (result && !watch.IsAlive(resultID, result))
        result = nullptr;
    if (resultIsTransform && resultObject)
        result = watch.IsAlive(resultObjectID, resultObject) ? resultObject->QueryComponentByType(TypeOf<Transform>()) : nullptr;
}

void CopyWorldPlacement(Object& source, Object& copy)
{
    Transform* from = TransformOf(source);
    Transform* to = TransformOf(copy);
    if (!from || !to || !from->GetHierarchy() || !to->GetHierarchy())
        return;
    Vector3f position;
    Quaternionf rotation;
    Matrix3x3f scale;
    TransformHierarchy::CopyWorldPlacement(from->GetTransformAccess(), position, rotation, scale);
    if (IsExactly(*from, TypeOf<UI::RectTransform>()) && to->Is<UI::RectTransform>())
    {
        // The source's dimension messages wait until the copy is placed.
        UI::RectTransform::DimensionMessageScope heldMessages;
        Vector3f rectPosition;
        Vector2f size;
        static_cast<UI::RectTransform*>(from)->GetWorldRectPose(rectPosition, size);
        TransformHierarchy::SetWorldPlacement(to->GetTransformAccess(), position, rotation, scale);
        static_cast<UI::RectTransform*>(to)->SetWorldRectPose(rectPosition, size, false);
        return;
    }
    TransformHierarchy::SetWorldPlacement(to->GetTransformAccess(), position, rotation, scale);
}

Object* CloneObject(Object& source)
{
    TempRemapTable table(kMemTempAlloc);
    Object* copy = CloneObjectImpl(source, nullptr, table);
    if (copy)
        AppendCloneSuffix(*copy);
    AwakeAndActivateClonedObjects(copy, table);
    return copy;
}

Object* CloneObjectWithParent(Object& source, Transform& parent, bool keepWorldPlacement)
{
    TempRemapTable table(kMemTempAlloc);
    // Copying the data, placing a rect copy, the copies' wake-ups and the
    // parent's message run scripts, which may destroy the parent or the copy.
    const int32_t parentID = parent.GetInstanceID();
    const ObjectDestructionWatch watch;
    Object* copy = CloneObjectImpl(source, &parent, table);
    const int32_t copyID = copy ? copy->GetInstanceID() : 0;
    if (copy)
    {
        AppendCloneSuffix(*copy);
        if (keepWorldPlacement)
            CopyWorldPlacement(source, *copy);
        if (!watch.IsAlive(copyID, copy))
            copy = nullptr;
    }
    AwakeAndActivateClonedObjects(copy, table);
    if (!watch.IsAlive(parentID, &parent))
        return copy;
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
        if (parent.GetHierarchy())
            dispatch->DispatchSelfAndParents(*parent.GetHierarchy(), parent.GetTransformAccess().index, kHierarchyChangeChildren);
    MessageData data;
    parent.SendMessageAny(kTransformChildrenChanged, data);
    return copy && watch.IsAlive(copyID, copy) ? copy : nullptr;
}

namespace
{
// A component whose own copy was refused while its game object's tree was
// copied: the copies of that tree are neither returned nor woken, so they
// are destroyed again instead of staying in the registry for good.
void DestroyUnreturnedTreeCopy(Object& source, const TempRemapTable& table)
{
    Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(&source);
    GameObject* owner = component ? component->GetGameObjectPtr() : nullptr;
    if (!owner)
        return;
    if (GameObject* copy = dynamic_pptr_cast<GameObject>(DereferenceInstanceID(FindCopyInRemapTable(table, owner->GetInstanceID()))))
        DestroyObjectImmediate(copy);
}
}

Object* InstantiateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    return InstantiateObjectAt(source, position, rotation, nullptr, nullptr);
}

Object* InstantiateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation,
                            CloneBeforeAwakeFunction beforeAwake, void* userData)
{
    TempRemapTable table(kMemTempAlloc);
    const int32_t sourceID = source.GetInstanceID();
    const ObjectDestructionWatch watch;
    Object* copy = CloneObjectImpl(source, nullptr, table);
    if (!copy)
    {
        // A source destroyed while the data was copied ended the copy with
        // its copies already destroyed.
        if (watch.IsAlive(sourceID, &source))
            DestroyUnreturnedTreeCopy(source, table);
        return nullptr;
    }
    AppendCloneSuffix(*copy);
    if (Transform* transform = TransformOf(*copy))
    {
        if (IsExactly(*transform, TypeOf<UI::RectTransform>()))
            transform->AwakeAfterLoad(kDefaultAwakeFromLoad);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    if (beforeAwake)
        beforeAwake(*copy, userData);
    AwakeAndActivateClonedObjects(copy, table);
    return copy;
}
