/*
 * Groups loaded objects into category lists and then checks and wakes them list by list, from
 * category 0 up. The list passes do not use the stored pointer: they look each object up again by
 * instance id, so one destroyed by an earlier callback is skipped. Objects that are not yet in the
 * registry must therefore go through RegisterInIDMap before a check or wake pass, or the lookup
 * finds nothing. The scripting hooks are optional and shared by all queues, and they influence the
 * category, the order of list 17 and the serialization context around each call.
 */
#include "Runtime/Persistent/LoadedObjectAwakeQueue.h"

#include <algorithm>

#include "Runtime/BaseClasses/BaseObject.h"

namespace
{
// Borrowed, not copied: the table must outlive its use here. Both the pointer and the single
// function are tested before a call, so a partly filled table works.
const AwakeQueueScriptingHooks* s_ScriptingHooks = nullptr;

// Clears the thread's managed-serialization context for one call and puts
// it back afterwards.
class SerializationContextCleared
{
public:
    // The exchange returns the previous context, which the destructor puts back; nested guards
    // therefore unwind in the right order.
    SerializationContextCleared()
        : m_Saved(s_ScriptingHooks && s_ScriptingHooks->exchangeSerializationContext ? s_ScriptingHooks->exchangeSerializationContext(nullptr) : nullptr)
    {
    }
    ~SerializationContextCleared()
    {
        if (s_ScriptingHooks && s_ScriptingHooks->exchangeSerializationContext)
            s_ScriptingHooks->exchangeSerializationContext(m_Saved);
    }

private:
    void* m_Saved;
};

bool ByInstanceID(const AwakeQueueEntry& a, const AwakeQueueEntry& b)
{
    return a.instanceID < b.instanceID;
}

// The object as the registry knows it now; none when it was destroyed.
Object* Refetch(const AwakeQueueEntry& entry)
{
    return DereferenceInstanceID(entry.instanceID);
}

int ExecutionOrderOf(SInt32 instanceID)
{
    // Without a hook all orders are 0, which leaves the sorts to decide by instance id.
    return s_ScriptingHooks && s_ScriptingHooks->getExecutionOrder ? s_ScriptingHooks->getExecutionOrder(instanceID) : 0;
}
}

void SetAwakeQueueScriptingHooks(const AwakeQueueScriptingHooks* hooks)
{
    s_ScriptingHooks = hooks;
}

LoadedObjectAwakeQueue::LoadedObjectAwakeQueue(MemLabelId label) : m_LastType(nullptr), m_LastCategory(7)
{
    for (dynamic_array<AwakeQueueEntry>& list : m_Lists)
        list = dynamic_array<AwakeQueueEntry>(label);
    // The names must stay in the order of the KnownClass enum, because the loop stores the type of
    // name i under enum value i.
    static const char* const kNames[kKnownClassCount] = { "GameManager", "GameObject", "Transform", "Texture", "Shader",
                                                          "Material", "Canvas", "Rigidbody", "Rigidbody2D", "Collider2D",
                                                          "Component", "Animator", "MonoBehaviour" };
    for (int i = 0; i < kKnownClassCount; ++i)
        m_Known[i] = GetTypeRegistryPtr() ? FindTypeByName(kNames[i]) : nullptr;
}

bool LoadedObjectAwakeQueue::DerivesFrom(const TypeRecord* type, KnownClass known) const
{
    return m_Known[known] && type->IsDerivedFrom(m_Known[known]);
}

int LoadedObjectAwakeQueue::Classify(const TypeRecord* type) const
{
    if (!type)
        return 7;
    // Writes the mutable cache although the method is const, so two threads must not classify
    // through one queue at the same time.
    if (type == m_LastType)
        return m_LastCategory;
    m_LastCategory = ClassifyUncached(type);
    m_LastType = type;
    return m_LastCategory;
}

int LoadedObjectAwakeQueue::ClassifyUncached(const TypeRecord* type) const
{
    if (s_ScriptingHooks && s_ScriptingHooks->getLoadCategory)
    {
        int category = s_ScriptingHooks->getLoadCategory(type);
        // An answer outside 0 to 17, such as 18 for "none", falls through to the built-in rules.
        if (category >= 0 && category < kAwakeQueueCategoryCount)
            return category;
    }
    // The narrower tests must stay ahead of the Component test below: a type that derives from
    // Component would otherwise stop at 14 and never reach its own category.
    if (DerivesFrom(type, kTransformClass))
        return 2;
    // An exact comparison: a type derived from this one does not match here and goes on to the
    // later tests.
    if (type == m_Known[kMonoBehaviourClass])
        return 17;
    if (type == m_Known[kGameObjectClass])
        return 1;
    if (type == m_Known[kAnimatorClass])
        return 15;
    if (type == m_Known[kRigidbodyClass] || type == m_Known[kRigidbody2DClass])
        return 11;
    if (DerivesFrom(type, kCollider2DClass))
        return 13;
    if (type == m_Known[kCanvasClass])
        return 8;
    if (DerivesFrom(type, kComponentClass))
        return 14;
    if (DerivesFrom(type, kGameManagerClass))
        return 0;
    if (type == m_Known[kMaterialClass])
        return 5;
    if (type == m_Known[kShaderClass])
        return 4;
    if (DerivesFrom(type, kTextureClass))
        return 3;
    return 7;
}

void LoadedObjectAwakeQueue::Reserve(size_t count)
{
    for (dynamic_array<AwakeQueueEntry>& list : m_Lists)
        list.reserve(count);
}

void LoadedObjectAwakeQueue::Add(Object& object)
{
    Add(object, Classify(object.GetType()));
}

void LoadedObjectAwakeQueue::Add(Object& object, int category)
{
    // Keeps the index below within m_Lists whatever the caller passes; for example, 18 or -1
    // becomes 7.
    if (category < 0 || category >= kAwakeQueueCategoryCount)
        category = 7;
    m_Lists[category].push_back(AwakeQueueEntry{ &object, object.GetInstanceID(), object.GetType() });
}

void LoadedObjectAwakeQueue::RegisterInIDMap()
{
    // Taken once for the whole batch, since the NoLock registration below relies on the caller
    // holding it. This pass uses the stored pointers directly, so the queued objects must still be
    // alive.
    LockObjectRegistry();
    for (dynamic_array<AwakeQueueEntry>& list : m_Lists)
        for (AwakeQueueEntry& entry : list)
        {
            // A loaded object may be destroyed once it is registered.
            entry.object->SetDestructionAllowed(true);
            Object::RegisterInstanceIDNoLock(entry.object);
        }
    UnlockObjectRegistry();
}

void LoadedObjectAwakeQueue::AwakeAll(int mode)
{
    for (int category = 0; category < kAwakeQueueCategoryCount; ++category)
    {
        dynamic_array<AwakeQueueEntry>& list = m_Lists[category];
        std::sort(list.begin(), list.end(), ByInstanceID);
        // Behaviours wake in their scripts' execution order (instance order
        // within one order).
        if (category == 17)
            std::stable_sort(list.begin(), list.end(), [](const AwakeQueueEntry& a, const AwakeQueueEntry& b) {
                // Being stable, this sort keeps the id order made above for equal orders: ids 10,
                // 12, 14 with orders 5, 0, 5 wake as 12, 10, 14.
                return ExecutionOrderOf(a.instanceID) < ExecutionOrderOf(b.instanceID);
            });
        // The old mask is kept and restored rather than reset to 0, so a restriction set by the
        // caller survives.
        const int previousMask = category == 1 ? SetDisallowedCallMask(kDisallowSendMessage) : 0;
        // The size is read again on each turn, so entries that a wake-up adds to this list are
        // still reached.
        for (size_t i = 0; i < list.size(); ++i)
            if (Object* object = Refetch(list[i]))
                AwakeSingle(*object, mode);
        if (category == 1)
            SetDisallowedCallMask(previousMask);
    }
}

void LoadedObjectAwakeQueue::CheckList(int category)
{
    dynamic_array<AwakeQueueEntry>& list = m_Lists[category];
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (Object* object = Refetch(list[i]))
        {
            SerializationContextCleared cleared;
            object->CheckConsistency();
        }
    }
}

void LoadedObjectAwakeQueue::CheckConsistencyAll()
{
    ConsistencyCheckPass pass;
    // Lists 1 and 2 come first, so the checks of the other lists already find repaired game
    // objects and transforms.
    CheckList(1);
    CheckList(2);
    for (int category = 0; category < kAwakeQueueCategoryCount; ++category)
        if (category != 1 && category != 2)
            CheckList(category);
}

void LoadedObjectAwakeQueue::CheckConsistencyAndAwakeAll(int mode)
{
    CheckConsistencyAll();
    AwakeAll(mode);
}

void LoadedObjectAwakeQueue::CheckConsistencyAndAwakeSingle(Object& object, int mode)
{
    // Read before the check, because the check may destroy the object and the reference is
    // unusable after that.
    const SInt32 instanceID = object.GetInstanceID();
    {
        SerializationContextCleared cleared;
        object.CheckConsistency();
    }
    if (Object* checked = DereferenceInstanceID(instanceID))
        AwakeSingle(*checked, mode);
}

void LoadedObjectAwakeQueue::AwakeAllChecked(int mode, bool checkConsistency)
{
    if (checkConsistency)
    {
        // Lists 1 and 2 are checked before anything wakes; each other list is checked just before
        // its own wake-ups, when lower categories are already awake.
        CheckList(1);
        CheckList(2);
    }
    for (int category = 0; category < kAwakeQueueCategoryCount; ++category)
    {
        dynamic_array<AwakeQueueEntry>& list = m_Lists[category];
        if (checkConsistency && category != 1 && category != 2)
            CheckList(category);
        // After the consistency check, which binds each behaviour to its
        // script: only then does a behaviour know its execution order.
        if (category == 17)
        {
            std::stable_sort(list.begin(), list.end(), [](const AwakeQueueEntry& a, const AwakeQueueEntry& b) {
                const int orderA = ExecutionOrderOf(a.instanceID), orderB = ExecutionOrderOf(b.instanceID);
                // Ids 10, 12, 14 with orders 0, 0, -5 wake as 14, 12, 10.
                return orderA != orderB ? orderA < orderB : a.instanceID > b.instanceID;
            });
        }
        for (size_t i = 0; i < list.size(); ++i)
            if (Object* object = Refetch(list[i]))
                AwakeSingle(*object, mode);
    }
}

void LoadedObjectAwakeQueue::AwakeSingle(Object& object, int mode)
{
    SerializationContextCleared cleared;
    object.AwakeAfterLoad(static_cast<AwakeFromLoadMode>(mode));
}

void LoadedObjectAwakeQueue::Clear()
{
    // Drops the entries and their memory; the objects themselves are not touched, as the queue
    // does not own them.
    for (dynamic_array<AwakeQueueEntry>& list : m_Lists)
        list.clear_dealloc();
}

size_t LoadedObjectAwakeQueue::GetCount() const
{
    size_t count = 0;
    for (const dynamic_array<AwakeQueueEntry>& list : m_Lists)
        count += list.size();
    return count;
}
