#include "Runtime/GameCode/GameObjectUtility.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LocalList.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectModelHooks.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/BaseClasses/ComponentRequirement.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/DelayedCallManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const int kActivationBits = GameObject::kActivating | GameObject::kActivatingComponents | GameObject::kDeactivating |
                            GameObject::kDeactivatingComponents;
const char* const kMultipleTimes = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kBeingActivated = "Cannot destroy GameObject while it is being activated or deactivated.";
// Room on the stack for the object and class lists of one creation or
// destruction: a game object with a few components fits.
const size_t kLocalListRoom = 8;

static_assert(uint32_t(kDontAllowDestructionFlagBit) == uint32_t(Object::kDontAllowDestructionBit), "one bit forbids destruction");

uint32_t FlagWord(const Object& object)
{
    // The hide flags occupy bits 13 to 19 of the flag word.
    return static_cast<uint32_t>(object.GetHideFlags()) << Object::kHideFlagsShift | (object.IsPersistent() ? uint32_t(Object::kIsPersistentBit) : 0u);
}

// ---------------------------------------------------------------------------
// The batch-delete thread

const size_t kBatchDeleteRingSize = 1024 * 1024;

struct BatchDeleter
{
    ThreadedStreamBuffer stream{ ThreadedStreamBuffer::kModeThreaded, kBatchDeleteRingSize, kMemGarbageCollector };
    Thread thread;
};
BatchDeleter* s_Deleter = nullptr;

// Objects asked for this many deletions ahead: each deletion writes the
// object and its heap block, which the main thread touched last (a deletion
// takes about 100 ns, a line from the other core arrives in a few hundred).
const size_t kDeletePrefetchDistance = 24;
// Bytes of records read without waiting before they are released at once: a
// writer that waits for room gets an eighth of the ring in one wake-up
// instead of one record's bytes each time.
const size_t kDeleteReleaseBytes = kBatchDeleteRingSize / 8;

void PrefetchForDeletion(const Object* object)
{
    // The block header and the system heap's chunk header lie in front.
    __builtin_prefetch(reinterpret_cast<const char*>(object) - 32, 1);
    __builtin_prefetch(object, 1);
}

void DeleteGroup(Object* const* objects, size_t count)
{
    for (size_t i = 0; i < count && i < kDeletePrefetchDistance; ++i)
        PrefetchForDeletion(objects[i]);
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kDeletePrefetchDistance < count)
            PrefetchForDeletion(objects[i + kDeletePrefetchDistance]);
        DeleteUnregisteredObject(objects[i]);
    }
}

// Waits for a record, then goes on reading the records already submitted
// (up to kDeleteReleaseBytes), deleting their objects in groups, and
// releases them together. A count of 0 ends the thread.
void* BatchDeleteThreadMain(void* userData)
{
    BatchDeleter& deleter = *static_cast<BatchDeleter*>(userData);
    ThreadedStreamBuffer& stream = deleter.stream;
    Object* group[kBatchDeleteMaxObjects];
    for (bool stop = false; !stop;)
    {
        size_t grouped = 0;
        size_t unreleased = 0;
        do
        {
            const uint32_t count = stream.ReadValueType<uint32_t>();
            if (count == 0)
            {
                stop = true;
                break;
            }
            for (uint32_t i = 0; i < count; ++i)
            {
                Object* object = stream.ReadValueType<Object*>();
                if (!object)
                    continue;
                group[grouped++] = object;
                if (grouped == kBatchDeleteMaxObjects)
                {
                    DeleteGroup(group, grouped);
                    grouped = 0;
                }
            }
            unreleased += sizeof(uint64_t) + size_t(count) * sizeof(Object*);
        } while (unreleased < kDeleteReleaseBytes && stream.HasSubmittedData());
        DeleteGroup(group, grouped);
        stream.ReadReleaseData();
    }
    return nullptr;
}

// An object that leaves its file first (the registry step needs it detached).
void DetachFromFile(Object& object)
{
    if (!object.IsPersistent())
        return;
    if (IPersistentManagerHooks* pm = GetPersistentManagerHooks())
        pm->DetachObjectFromFile(object.GetInstanceID(), true);
    object.SetIsPersistent(false);
}

// One batch: the objects leave the registry under one lock, then their
// memory goes to the batch-delete thread, or at once without it. The map
// entries of the first `unfetched` objects are asked for first (the caller
// has asked for the others already).
void CommitBatch(Object** objects, size_t count, size_t unfetched)
{
    if (count == 0)
        return;
    // The map entries are scattered: their misses overlap when all are
    // asked for before the first removal.
    for (size_t i = 0; i < unfetched && i < count; ++i)
        PrefetchInstanceIDEntry(objects[i]->GetInstanceID());
    LockObjectRegistry();
    // The destroy callbacks of one object may destroy another of the batch:
    // that one is left to the batch.
    for (size_t i = 0; i < count; ++i)
        objects[i]->MarkDestructionStarted();
    for (size_t i = 0; i < count; ++i)
    {
        // Every object came registered; one that has left the registry
        // already is a second entry of an object earlier in the batch.
        if (objects[i]->GetInstanceID() == 0)
        {
            objects[i] = nullptr;
            continue;
        }
        UnregisterObjectNoLock(*objects[i]);
    }
    UnlockObjectRegistry();
    if (s_Deleter && s_Deleter->thread.IsRunning())
    {
        s_Deleter->stream.WriteValueType<uint32_t>(static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i)
            s_Deleter->stream.WriteValueType<Object*>(objects[i]);
        s_Deleter->stream.WriteSubmitData();
    }
    else
    {
        // Without the thread (tools, tests) the memory goes at once.
        for (size_t i = 0; i < count; ++i)
            if (objects[i])
                DeleteUnregisteredObject(objects[i]);
    }
}

// Objects gathered one by one, committed in batches of at most
// kBatchDeleteMaxObjects. A short batch stays in room on the stack.
class Batch
{
public:
    explicit Batch(size_t reserve, bool unload = false) : m_Objects(m_List.Get()), m_Unload(unload) { m_Objects.reserve(reserve); }
    void Add(Object* object)
    {
        // An unloaded asset keeps its place in its file: a later reference
        // loads it again. A deleted one is destroyed for good.
        if (m_Unload)
            object->SetIsPersistent(false);
        else
            DetachFromFile(*object);
        m_Objects.push_back(object);
        if (m_Objects.size() == kBatchDeleteMaxObjects)
            Commit();
    }
    void Commit()
    {
        if (m_Objects.empty())
            return;
        CommitBatch(m_Objects.data(), m_Objects.size(), m_Objects.size());
        m_Objects.clear();
    }

private:
    LocalList<Object*, kLocalListRoom> m_List;
    dynamic_array<Object*>& m_Objects;
    bool m_Unload;
};

// Children of a game object through its transform (the game object's own,
// when the caller has it at hand).
template<class Visit>
void ForEachChildOf(Transform* transform, Visit visit)
{
    if (!transform)
        return;
    for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
        if (Transform* child = transform->GetChild(static_cast<int>(i)))
            if (GameObject* go = child->GetGameObjectPtr())
                visit(*go);
}

template<class Visit>
void ForEachChild(GameObject& gameObject, Visit visit)
{
    ForEachChildOf(dynamic_pptr_cast<Transform>(gameObject.QueryTransform()), visit);
}

// The first game object of the hierarchy whose activation state has any of
// the bits, parent first.
GameObject* FindInHierarchyWithState(GameObject& gameObject, int bits)
{
    if (gameObject.GetActivationState() & bits)
        return &gameObject;
    GameObject* found = nullptr;
    ForEachChild(gameObject, [&](GameObject& child) {
        if (!found)
            found = FindInHierarchyWithState(child, bits);
    });
    return found;
}

GameObject* FindActivatingInHierarchy(GameObject& gameObject)
{
    return FindInHierarchyWithState(gameObject, kActivationBits);
}

int PrepareForDestruction(GameObject& gameObject)
{
    gameObject.WillDestroyGameObject();
    int count = gameObject.GetComponentCount() + 1;
    ForEachChild(gameObject, [&](GameObject& child) { count += PrepareForDestruction(child); });
    return count;
}

// Children before their parent, each game object after its components. The
// whole list is made before the first batch is committed: committing cleans
// up transforms, which changes their parents' child lists.
void CollectForDestruction(GameObject& gameObject, Transform* transform, dynamic_array<Object*>& out)
{
    ForEachChildOf(transform, [&](GameObject& child) {
        CollectForDestruction(child, dynamic_pptr_cast<Transform>(child.QueryTransform()), out);
    });
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Velmo::Component* component = gameObject.GetComponentPtrAtIndex(i))
            out.push_back(component);
    out.push_back(&gameObject);
}

bool IsScriptBeingDestroyed(const Velmo::Component& component)
{
    return component.IsInOwnDestruction();
}

const char* ComponentDisplayName(Velmo::Component& component)
{
    return component.GetType()->className;
}
}

// ---------------------------------------------------------------------------
// Checks and destruction

bool IsDestroyAllowedNow(Object* object)
{
    if (!object)
        return true;
    if (FlagWord(*object) & kDontAllowDestructionFlagBit)
    {
        ErrorStringWithInstanceID(FormatString("Destroying object \"%s\" is not allowed at this time.", object->GetName()).c_str(),
                                  object->GetInstanceID());
        return false;
    }
    return true;
}

bool CanRemoveComponent(Velmo::Component& component, core::string* error)
{
    if (error)
        *error = core::string();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (!gameObject || gameObject->GetComponentIndex(&component) < 0)
        return false;
    const TypeRecord* type = component.GetType();
    if (type == TypeOf<Transform>())
    {
        if (error)
            *error = FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                                  gameObject->GetName());
        return false;
    }
    core::string dependents;
    int sameKind = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Velmo::Component* other = gameObject->GetComponentPtrAtIndex(i);
        if (!other)
            continue;
        if (other->GetType() == type)
            ++sameKind;
        const ComponentClassList& required = GetRequiredComponents(other->GetType());
        for (const TypeRecord* r : required)
            if (r == type)
            {
                if (!dependents.empty())
                    dependents += ", ";
                dependents += other->GetType()->className;
                break;
            }
    }
    if (sameKind < 2 && !dependents.empty())
    {
        if (error)
            *error = FormatString("Can't remove %s because %s depends on it", ComponentDisplayName(component), dependents.c_str());
        return false;
    }
    return true;
}

namespace
{
bool DestroyComponentImmediate(Velmo::Component& component, bool force)
{
    if (IsScriptBeingDestroyed(component))
    {
        ErrorStringWithInstanceID(kMultipleTimes, component.GetInstanceID());
        return false;
    }
    GameObject* gameObject = component.GetGameObjectPtr();
    if (!gameObject)
    {
        component.WillBeDestroyed();
        DestroyObject(&component);
        return true;
    }
    if (GetDisallowedCallMask() & kDisallowImmediateDestruction)
    {
        ErrorStringWithInstanceID("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
                                  component.GetInstanceID());
        return false;
    }
    if (gameObject->IsDestroying())
    {
        ErrorStringWithInstanceID(kMultipleTimes, component.GetInstanceID());
        return false;
    }
    if (gameObject->GetActivationState() & kActivationBits)
    {
        ErrorStringWithInstanceID("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
        return false;
    }
    if (!force)
    {
        core::string error;
        if (!CanRemoveComponent(component, &error))
        {
            if (!error.empty())
                ErrorStringWithInstanceID(error.c_str(), component.GetInstanceID());
            return false;
        }
    }
    if (component.IsDerivedFrom(TypeOf<Transform>()))
    {
        const char* typeName = component.GetType()->className;
        ErrorStringWithInstanceID(FormatString("Can't destroy %s component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the %s component is not allowed.",
                                               typeName, gameObject->GetName(), typeName).c_str(),
                                  component.GetInstanceID());
        return false;
    }
    const int32_t id = component.GetInstanceID();
    if (gameObject->IsActive())
        component.Deactivate(kDeactivateForComponentDestroy);
    if (Object::IDToPointer(id) != &component)
        return true;
    component.WillBeDestroyed();
    if (Object::IDToPointer(id) != &component)
        return true;
    const int index = gameObject->GetComponentIndex(&component);
    if (index < 0)
        ErrorString("Component Removing internal failure");
    else
        gameObject->RemoveComponentAtIndex(index);
    // A handler of the removal message may have destroyed it.
    if (Object::IDToPointer(id) != &component)
        return true;
    DestroyObject(&component);
    return true;
}
}

bool DestroyObjectImmediate(Object* object, bool forceDestroy)
{
    if (!object)
        return false;
    // Asked from a destroy callout of the destruction that frees it: that
    // destruction has told it already.
    if (object->IsDestructionStarted())
    {
        ErrorStringWithInstanceID(kMultipleTimes, object->GetInstanceID());
        return false;
    }
    if (Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(object))
        return DestroyComponentImmediate(*component, forceDestroy);
    GameObject* gameObject = dynamic_pptr_cast<GameObject>(object);
    if (!gameObject)
    {
        const TypeRecord* bundle = FindTypeByName("AssetBundle");
        if (bundle && object->IsDerivedFrom(bundle))
        {
            ErrorStringWithInstanceID("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.",
                                      object->GetInstanceID());
            return false;
        }
        DestroyObject(object);
        return true;
    }
    if (GetDisallowedCallMask() & kDisallowImmediateDestruction)
    {
        ErrorStringWithInstanceID("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
                                  gameObject->GetInstanceID());
        return false;
    }
    if (gameObject->IsDestroying())
    {
        ErrorStringWithInstanceID(kMultipleTimes, gameObject->GetInstanceID());
        return false;
    }
    if (gameObject->GetActivationState() & kActivationBits)
    {
        ErrorStringWithInstanceID(kBeingActivated, gameObject->GetInstanceID());
        return false;
    }
    if (Transform* transform = dynamic_pptr_cast<Transform>(gameObject->QueryTransform()))
        if (Transform* parent = transform->GetParent())
            if (GameObject* parentObject = parent->GetGameObjectPtr())
                if (parentObject->GetActivationState() & (GameObject::kActivating | GameObject::kDeactivating))
                {
                    ErrorStringWithInstanceID("Cannot destroy GameObject while it's parent is being activated or deactivated.", gameObject->GetInstanceID());
                    return false;
                }
    return DestroyGameObjectHierarchy(*gameObject);
}

bool DestroyGameObjectHierarchy(GameObject& gameObject)
{
    // The registry entries of the game object and its components are needed
    // at the end; their loads run while the checks and notifications do.
    int32_t newest = gameObject.GetInstanceID();
    PrefetchInstanceIDEntry(newest);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Velmo::Component* component = gameObject.GetComponentPtrAtIndex(i))
        {
            const int32_t id = component->GetInstanceID();
            PrefetchInstanceIDEntry(id);
            newest = std::min(newest, id);
        }
    // These entries arrive barely in time; objects made at run time are
    // mostly destroyed in the order they were made (waves, projectiles, a
    // level's contents), so the entries of the two ids made next are asked
    // for too: when the next destruction takes them, they are there.
    if (newest < 0)
        PrefetchInstanceIDEntriesAfter(newest);
    // A game object being activated below this one would be left with a
    // destroyed parent: the whole destruction is refused instead. So is one
    // whose hierarchy holds a game object being destroyed already (a
    // script's OnDestroy destroying an ancestor): that destruction is still
    // walking its objects, and its components heard OnDestroy once.
    if (GameObject* busy = FindInHierarchyWithState(gameObject, kActivationBits | GameObject::kBeingDestroyed))
    {
        ErrorStringWithInstanceID(busy->IsDestroying() ? kMultipleTimes : kBeingActivated, busy->GetInstanceID());
        return false;
    }
    gameObject.Deactivate(kDeactivateForGameObjectDestroy);
    if (FindActivatingInHierarchy(gameObject))
    {
        ErrorStringWithInstanceID(kBeingActivated, gameObject.GetInstanceID());
        return false;
    }
    const int count = PrepareForDestruction(gameObject);
    // From here on the game object is being destroyed: no component can be
    // added to it and its transform cannot be destroyed on its own, so the
    // transform found now stays its transform.
    Transform* transform = dynamic_pptr_cast<Transform>(gameObject.QueryTransform());
    if (transform && transform->GetParent())
        transform->RemoveFromParent();
    if (count == 0)
        return true;
    LocalList<Object*, kLocalListRoom> objectList;
    dynamic_array<Object*>& objects = objectList;
    objects.reserve(static_cast<size_t>(count));
    CollectForDestruction(gameObject, transform, objects);
    // Every transform below goes in this destruction: the tree lets go of its
    // links in one walk instead of one sibling-list removal per child.
    if (transform)
        transform->ReleaseSubtreeForDestroy();
    // The gathered list is committed in place, batch by batch. Its tail is
    // this game object with its components, whose entries were asked for at
    // the start.
    const size_t fetchedFrom = objects.size() - std::min<size_t>(objects.size(), static_cast<size_t>(gameObject.GetComponentCount()) + 1);
    // A destroy callback of one batch may destroy an object of a later one.
    for (Object* object : objects)
        object->MarkDestructionStarted();
    for (size_t first = 0; first < objects.size(); first += kBatchDeleteMaxObjects)
    {
        const size_t n = std::min<size_t>(objects.size() - first, kBatchDeleteMaxObjects);
        for (size_t i = first; i < first + n; ++i)
            DetachFromFile(*objects[i]);
        CommitBatch(objects.data() + first, n, fetchedFrom > first ? fetchedFrom - first : 0);
    }
    return true;
}

void StartBatchDeleteThread()
{
    if (s_Deleter)
        return;
    s_Deleter = VELMO_NEW(BatchDeleter, kMemGarbageCollector);
    s_Deleter->thread.SetName("BatchDeleteObjects");
    s_Deleter->thread.SetPriority(kBelowNormalPriority);
    if (!s_Deleter->thread.Run(&BatchDeleteThreadMain, s_Deleter))
    {
        VELMO_DELETE(s_Deleter, kMemGarbageCollector);
        s_Deleter = nullptr;
    }
}

void StopBatchDeleteThread()
{
    if (!s_Deleter)
        return;
    s_Deleter->stream.WriteValueType<uint32_t>(0);
    s_Deleter->stream.WriteSubmitData();
    s_Deleter->thread.WaitForExit(false);
    VELMO_DELETE(s_Deleter, kMemGarbageCollector);
    s_Deleter = nullptr;
}

bool IsBatchDeleteThreadRunning()
{
    return s_Deleter && s_Deleter->thread.IsRunning();
}

void BatchDeleteObjectsByID(const int32_t* instanceIDs, int count) { BatchDeleteObjectsByID(instanceIDs, count, false); }

void BatchDeleteObjectsByID(const int32_t* instanceIDs, int count, bool unload)
{
    if (!instanceIDs || count <= 0)
        return;
    Batch batch(static_cast<size_t>(count < kBatchDeleteMaxObjects ? count : kBatchDeleteMaxObjects), unload);
    for (int i = 0; i < count; ++i)
        if (Object* object = Object::IDToPointer(instanceIDs[i]))
            batch.Add(object);
    batch.Commit();
}

// ---------------------------------------------------------------------------
// Adding components

namespace
{
const int kCreatedFromCodeAwake = 4;
// Hide flag 8 with the persistent bit: a generated prefab object.
const int kGeneratedPrefabHideFlag = 1 << 3;

typedef dynamic_array<const TypeRecord*> TypeList;

void SetError(core::string* error, const core::string& text)
{
    if (error)
        *error = text;
}

bool HasComponentDerivedFrom(const GameObject& go, const TypeRecord* type)
{
    return go.QueryComponentByType(type) != nullptr;
}

bool AcceptedDerivesFrom(const TypeList& accepted, const TypeRecord* type)
{
    for (const TypeRecord* t : accepted)
        if (t->IsDerivedFrom(type))
            return true;
    return false;
}

}

bool CollectRequiredComponent(GameObject& go, const TypeRecord* required, TypeList& toAdd, TypeList& accepted, core::string* error)
{
    if (!required->isAbstract)
        return CollectComponentsToAdd(go, required, toAdd, accepted, error);
    dynamic_array<const TypeRecord*> concrete(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(required, concrete, kFindConcreteDerivedTypes);
    core::string choices;
    for (const TypeRecord* c : concrete)
    {
        if (!choices.empty())
            choices += " or ";
        choices += core::string("'") + c->className + "'";
    }
    SetError(error, FormatString("Adding component failed. Add required component of type %s to the game object '%s' first.", choices.c_str(),
                                 go.GetName()));
    return false;
}

bool CollectComponentsToAdd(GameObject& go, const TypeRecord* type, TypeList& toAdd, TypeList& accepted, core::string* error)
{
    if (go.IsDestroying())
    {
        SetError(error, "Can't add component to object that is being destroyed.");
        return false;
    }
    if (!type->IsDerivedFrom(TypeOf<Velmo::Component>()))
    {
        SetError(error, FormatString("Can't add component because '%s' is not derived from Component.", type->className));
        return false;
    }
    const ComponentClassList& conflicts = GetConflictingComponents(type);
    for (const TypeRecord* conflict : conflicts)
    {
        if (Velmo::Component* existing = go.QueryComponentByType(conflict))
        {
            SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                         type->className, go.GetName(), existing->GetType()->className));
            return false;
        }
        if (AcceptedDerivesFrom(accepted, conflict))
        {
            SetError(error, FormatString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!", type->className,
                                         go.GetName(), conflict->className));
            return false;
        }
    }
    if (HasComponentDerivedFrom(go, type) && !IsMultipleComponentAllowed(type))
    {
        SetError(error, FormatString("Can't add component '%s' to %s because such a component is already added to the game object!",
                                     type->className, go.GetName()));
        return false;
    }
    if ((go.GetHideFlags() & kGeneratedPrefabHideFlag) && go.IsPersistent())
    {
        SetError(error, FormatString("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
                                     type->className, go.GetName()));
        return false;
    }
    if (type->isAbstract)
    {
        SetError(error, FormatString("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                                     type->className, type->className));
        return false;
    }
    accepted.push_back(type);
    const ComponentClassList& required = GetRequiredComponents(type);
    for (const TypeRecord* r : required)
    {
        if (HasComponentDerivedFrom(go, r) || AcceptedDerivesFrom(accepted, r))
            continue;
        if (!CollectRequiredComponent(go, r, toAdd, accepted, error))
            return false;
    }
    // Script behaviours and their attributes come with the scripting layer.
    toAdd.push_back(type);
    return true;
}

Velmo::Component* CreateComponent(const TypeRecord* type, core::string* error)
{
    Object* object = type ? Object::Produce(type, type, 0, kMemBaseObject, kCreateObjectDefault) : nullptr;
    Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(object);
    if (!component)
    {
        if (object)
            DestroyObject(object);
        if (type)
            SetError(error, FormatString("Failure to create component of type '%s' (0x%08X)", type->className,
                                         static_cast<unsigned>(type->persistentTypeID)));
        return nullptr;
    }
    component->Reset();
    return component;
}

Velmo::Component* AddComponentInternal(GameObject& go, const TypeRecord* type, core::string* error)
{
    if (!type)
        return nullptr;
    // Making a transform component runs no code of the game object's other
    // components, so the transform found before it is the one after.
    const bool isTransform = type->IsDerivedFrom(TypeOf<Transform>());
    const bool hasTransform = isTransform && go.QueryTransform();
    if (type == TypeOf<Transform>() && hasTransform)
    {
        SetError(error, FormatString("Can't add a %s component because one is already added.", type->className));
        return nullptr;
    }
    Velmo::Component* component = CreateComponent(type, error);
    if (!component)
        return nullptr;
    const int32_t id = component->GetInstanceID();
    // The placing and the message below may run code that destroys the new
    // component; while no object has left the registry, it has not.
    const ObjectDestructionWatch made;
    if (isTransform)
    {
        if (hasTransform)
        {
            go.ReplaceTransform(component);
        }
        else
        {
            go.AddComponentAtFront(component);
            component->Reset();
            component->ResetFromSiblings();
        }
    }
    else
    {
        go.AttachComponentWhileLoading(component);
        component->SetHideFlags(go.GetHideFlagsForComponents());
        go.UpdateSupportedMessages();
        component->Reset();
        component->ResetFromSiblings();
    }
    if (!made.IsAlive(id, component))
        return nullptr;
    MessageData data(TypeOf<Velmo::Component>(), reinterpret_cast<intptr_t>(component));
    go.SendMessageAny(kDidAddComponent, data);
    if (!made.IsAlive(id, component))
        return nullptr;
    // Its wake-up may destroy it (a script's DestroyImmediate in Awake).
    const ObjectDestructionWatch watch;
    component->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(kCreatedFromCodeAwake));
    return watch.IsAlive(id, component) ? component : nullptr;
}

Velmo::Component* AddComponents(GameObject& go, const TypeRecord* type, core::string* error)
{
    if (!type)
        return nullptr;
    // A class and its few required classes fit the lists' room on the stack.
    LocalList<const TypeRecord*, kLocalListRoom> toAddList;
    LocalList<const TypeRecord*, kLocalListRoom> acceptedList;
    TypeList& toAdd = toAddList;
    TypeList& accepted = acceptedList;
    if (!CollectComponentsToAdd(go, type, toAdd, accepted, error) || toAdd.empty())
        return nullptr;
    Velmo::Component* last = nullptr;
    core::string combined;
    // A component's wake-up may destroy the game object (a script's
    // DestroyImmediate in Awake): nothing more is added then.
    const int32_t goID = go.GetInstanceID();
    const ObjectDestructionWatch watch;
    for (const TypeRecord* t : toAdd)
    {
        core::string text;
        last = AddComponentInternal(go, t, &text);
        combined += text;
        if (!watch.IsAlive(goID, &go))
        {
            last = nullptr;
            break;
        }
    }
    if (error)
        *error += combined;
    return last;
}

namespace
{
AddScriptComponentByNameFunction s_AddScriptComponentByName = nullptr;
}

void SetAddScriptComponentByNameFunction(AddScriptComponentByNameFunction function)
{
    s_AddScriptComponentByName = function;
}

Velmo::Component* AddComponentByName(GameObject& go, const char* className, core::string* error)
{
    if (!className)
        return nullptr;
    if (strncmp(className, "VelmoEngine.", 12) == 0)
        className += 12;
    const TypeRecord* type = FindTypeByName(className);
    if (type && type->IsDerivedFrom(TypeOf<Velmo::Component>()))
        return AddComponents(go, type, error);
    if (s_AddScriptComponentByName)
    {
        bool found = false;
        Velmo::Component* added = s_AddScriptComponentByName(go, className, error, found);
        if (found)
            return added;
    }
    SetError(error, type ? FormatString("Can't add component because '%s' is not derived from Component.", className)
                         : FormatString("Can't add component because class '%s' doesn't exist!", className));
    return nullptr;
}

namespace
{
// Each failure logged; null when a component's wake-up destroyed the game
// object.
GameObject* AddNamedComponents(GameObject& gameObject, std::initializer_list<const char*> classNames)
{
    GameObject* go = &gameObject;
    const int32_t id = go->GetInstanceID();
    const ObjectDestructionWatch watch;
    for (const char* className : classNames)
    {
        core::string error;
        if (!AddComponentByName(*go, className, &error) && !error.empty())
            ErrorStringWithInstanceID(error.c_str(), id);
        if (!watch.IsAlive(id, go))
            return nullptr;
    }
    return go;
}
}

GameObject* CreateGameObjectWithComponents(const char* name, std::initializer_list<const char*> classNames)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (!go)
        return nullptr;
    go->Reset();
    go->SetName(name ? name : "");
    go->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(kCreatedFromCodeAwake));
    go->Activate();
    return AddNamedComponents(*go, classNames);
}

GameObject* CreateGameObjectWithComponents(const char* name, bool activate, int hideFlags,
                                           std::initializer_list<const char*> classNames)
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (!go)
        return nullptr;
    go->SetHideFlags(hideFlags);
    go->Reset();
    go->SetName(name ? name : "");
    go->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(kCreatedFromCodeAwake));
    if (activate)
        go->Activate();
    return AddNamedComponents(*go, classNames);
}

namespace
{
Velmo::Component* AddComponentHook(GameObject& go, const TypeRecord* type)
{
    return AddComponents(go, type, nullptr);
}

void DestroyHook(Object* object, bool allowDestroyingAssets)
{
    DestroyObjectImmediate(object, false);
}
}

void RegisterGameObjectUtilityHooks()
{
    SetAddComponentByClassFunction(&AddComponentHook);
    SetDestroyObjectImmediateFunction(&DestroyHook);
}

// ---------------------------------------------------------------------------
// Services

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    for (int32_t id : ids)
        if (GameObject* go = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id)))
            if (go->IsActive())
                go->SendMessageAny(message, data);
}

Velmo::Component* FindComponentInParents(GameObject& gameObject, const TypeRecord* type)
{
    if (Velmo::Component* own = gameObject.QueryComponentByType(type))
        return own;
    Transform* transform = dynamic_pptr_cast<Transform>(gameObject.QueryTransform());
    for (Transform* t = transform ? transform->GetParent() : nullptr; t; t = t->GetParent())
        if (GameObject* go = t->GetGameObjectPtr())
            if (Velmo::Component* found = go->QueryComponentByType(type))
                return found;
    return nullptr;
}

void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, const TypeRecord* type, dynamic_array<Velmo::Component*>& out)
{
    if (includeInactive || gameObject.IsActive())
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Velmo::Component* c = gameObject.GetComponentPtrAtIndex(i))
                if (c->IsDerivedFrom(type))
                    out.push_back(c);
    ForEachChild(gameObject, [&](GameObject& child) { GetComponentsInChildren(child, includeInactive, type, out); });
}

Transform* GetTransformOf(Object* object)
{
    if (Velmo::Component* component = dynamic_pptr_cast<Velmo::Component>(object))
        object = component->GetGameObjectPtr();
    GameObject* gameObject = dynamic_pptr_cast<GameObject>(object);
    return gameObject ? dynamic_pptr_cast<Transform>(gameObject->QueryTransform()) : nullptr;
}

void ResetAndAwake(Object& object)
{
    object.Reset();
    object.ResetFromSiblings();
    object.AwakeAfterLoad(kDefaultAwakeFromLoad);
}

core::string GetHierarchyPath(Object* object)
{
    Transform* transform = GetTransformOf(object);
    if (!transform)
        return core::string();
    core::string path;
    for (Transform* t = transform; t; t = t->GetParent())
    {
        const char* name = t->GetGameObjectPtr() ? t->GetGameObjectPtr()->GetName() : "";
        path = path.empty() ? core::string(name) : core::string(name) + "/" + path;
    }
    return path;
}

core::string GetHierarchyPathMessage(Object* object)
{
    const core::string path = GetHierarchyPath(object);
    if (path.empty())
        return path;
    return core::string("Scene hierarchy path \"") + path + "\"";
}

// ---------------------------------------------------------------------------
// Shutdown

namespace
{
// Hide flag 4 is object flag bit 15, the keep mark.
const int kKeepMarkHideFlag = 1 << 2;

bool IsRootGameObject(GameObject& go)
{
    Transform* t = dynamic_pptr_cast<Transform>(go.QueryTransform());
    return !t || !t->GetParent();
}

void DestroyRootGameObjects(bool includeKept)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<GameObject>(), ids);
    for (int32_t id : ids)
    {
        GameObject* go = dynamic_pptr_cast<GameObject>(Object::IDToPointer(id));
        if (!go || go->IsPersistent() || (!includeKept && (go->GetHideFlags() & kKeepMarkHideFlag)))
            continue;
        Transform* t = dynamic_pptr_cast<Transform>(go->QueryTransform());
        if (includeKept ? (t && !t->GetParent()) : IsRootGameObject(*go))
            DestroyObjectImmediate(go, false);
    }
}

void DestroyRemainingNoLock(bool skipKept, bool skipManagers)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<Object>(), ids);
    for (int32_t id : ids)
    {
        Object* object = FindLiveObjectNoLock(id);
        if (!object)
            continue;
        if (skipKept && (object->GetHideFlags() & kKeepMarkHideFlag))
            continue;
        if (skipManagers && object->Is<GameManager>())
            continue;
        DestroyObjectNoLock(object);
    }
}
}

namespace
{
CleanupScriptObjectsFunction s_CleanupScriptObjects = nullptr;
ReleaseCachedObjectsFunction s_ReleaseCachedObjects = nullptr;
}

void SetReleaseCachedObjectsFunction(ReleaseCachedObjectsFunction function)
{
    s_ReleaseCachedObjects = function;
}

void SetCleanupScriptObjectsFunction(CleanupScriptObjectsFunction function)
{
    s_CleanupScriptObjects = function;
}

void CleanupAllObjects()
{
    GlobalCallbacks& callbacks = GetEngineCallbacks();
    callbacks.cleanupAllObjectsBegin.Invoke();
    DestroyRootGameObjects(false);
    DestroyRootGameObjects(true);
    if (s_CleanupScriptObjects)
        s_CleanupScriptObjects();
    LockObjectRegistry();
    if (s_ReleaseCachedObjects)
        s_ReleaseCachedObjects();
    DestroyRemainingNoLock(true, true);
    callbacks.cleanupAllObjectsMiddle.Invoke();
    DestroyRemainingNoLock(false, true);
    for (int index = kManagerCount - 1; index >= 1; --index)
    {
        GameManager* manager = GetGameManager(index);
        if (!manager)
            continue;
        if (IPersistentManagerHooks* pm = GetPersistentManagerHooks())
            pm->DetachObjectFromFile(manager->GetInstanceID(), false);
        DestroyObjectNoLock(manager);
        SetGameManager(index, nullptr);
    }
    DestroyRemainingNoLock(false, false);
    UnlockObjectRegistry();
    callbacks.cleanupAllObjectsEnd.Invoke();
}
