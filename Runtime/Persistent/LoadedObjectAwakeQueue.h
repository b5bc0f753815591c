#pragma once
// Objects that come up together are woken in a fixed order: managers, game
// objects, transforms, textures, shaders, materials, everything else, canvases,
// bodies, colliders, other components, animators and scripts last; within a
// category by instance id. The queue sorts objects into 18 category lists,
// registers them with the instance-id map in one locked pass and wakes them
// list by list.

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTypes.h"

class Object;
struct TypeRecord;

enum { kAwakeQueueCategoryCount = 18 };

// What the scripting layer adds: a per-type load category (18 for none), a
// behaviour's execution order, and the swap of the calling thread's
// managed-serialization context (it is cleared around every awake call).
struct AwakeQueueScriptingHooks
{
    int (*getLoadCategory)(const TypeRecord* type);
    int (*getExecutionOrder)(SInt32 instanceID);
    void* (*exchangeSerializationContext)(void* context);
};
void SetAwakeQueueScriptingHooks(const AwakeQueueScriptingHooks* hooks);

struct AwakeQueueEntry
{
    Object* object;
    SInt32 instanceID;
    const TypeRecord* type;
};

class LoadedObjectAwakeQueue
{
public:
    explicit LoadedObjectAwakeQueue(MemLabelId label);
    LoadedObjectAwakeQueue(const LoadedObjectAwakeQueue&) = delete;
    LoadedObjectAwakeQueue& operator=(const LoadedObjectAwakeQueue&) = delete;

    // The category of objects of the type.
    int Classify(const TypeRecord* type) const;
    void Reserve(size_t count);
    void ReserveCategory(int category, size_t count) { m_Lists[category].reserve(count); }
    void Add(Object& object);
    void Add(Object& object, int category);

    // Enters every queued object in the instance-id map under the registry mutex.
    void RegisterInIDMap();
    // Each list sorted by instance id, then woken; list 1 with SendMessage disallowed.
    void AwakeAll(int mode);
    // Behaviours by execution order (equal orders: higher id first), optional
    // consistency checks; the other lists in the order they were filled.
    void AwakeAllChecked(int mode, bool checkConsistency);
    // Repairs every queued object's loaded data (game objects, then
    // components, then the other lists) without waking anything: a loader
    // runs it before it wakes what it read.
    void CheckConsistencyAll();
    // A loader's last step for what it read: CheckConsistencyAll, then AwakeAll.
    void CheckConsistencyAndAwakeAll(int mode);
    static void AwakeSingle(Object& object, int mode);
    // The same for one object read on its own: its check, then its wake-up
    // (when the check left it alive).
    static void CheckConsistencyAndAwakeSingle(Object& object, int mode);
    void Clear();

    const dynamic_array<AwakeQueueEntry>& GetList(int category) const { return m_Lists[category]; }
    size_t GetCount() const;

private:
    enum KnownClass
    {
        kGameManagerClass, kGameObjectClass, kTransformClass, kTextureClass, kShaderClass, kMaterialClass, kCanvasClass,
        kRigidbodyClass, kRigidbody2DClass, kCollider2DClass, kComponentClass, kAnimatorClass, kMonoBehaviourClass, kKnownClassCount
    };
    bool DerivesFrom(const TypeRecord* type, KnownClass known) const;
    int ClassifyUncached(const TypeRecord* type) const;
    void CheckList(int category);

    dynamic_array<AwakeQueueEntry> m_Lists[kAwakeQueueCategoryCount];
    const TypeRecord* m_Known[kKnownClassCount];
    // Objects of one batch mostly share few classes: the last answer is kept.
    mutable const TypeRecord* m_LastType;
    mutable int m_LastCategory;
};
