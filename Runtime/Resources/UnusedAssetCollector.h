#pragma once
// The stop-the-world collection of loaded objects that nothing live refers
// to: a table of every loaded object, roots from the global managers, the
// asset bundles, the scenes, the registered root providers and flagged
// objects, a marking pass over object references, and a sweep that hands
// the unmarked objects to the batch deleter.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Serialize/PPtrRemapper.h"

class Object;
struct TypeRecord;

struct GarbageCollectorEntry
{
    Object* object;
    uint32_t flags;
};

class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    enum
    {
        kTypeIndexMask = (1u << 29) - 1,
        kMarkedBit = 1u << 29,
        kPersistentBit = 1u << 30,
        kDontUnloadBit = 1u << 31
    };

    explicit GenericSlowGarbageCollector(int mode);
    ~GenericSlowGarbageCollector() override;

    // The whole collection; answers the number of objects unloaded.
    int Collect();

    // Marks a referenced object (the visitor of every reference transfer).
    SInt32 MapInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override;
    void MarkInstanceID(int32_t instanceID);

private:
    void FindLiveObjects();
    void MarkEntry(int32_t index);
    void ProcessEntry(int32_t index);
    void MarkPersistentWalk(Object& object);
    void MarkObject(Object* object);

    int m_Mode;
    // The managed-heap walk's state while a collection with a non-zero
    // mode runs and the scripting layer has set a walk; else null.
    void* m_ManagedWalk;
    const TypeRecord* m_BehaviourType;
    dynamic_array<GarbageCollectorEntry> m_Table;
    HashMap<int32_t, int32_t> m_Index;
    dynamic_array<int32_t> m_Stack;
};

// A class whose dependencies are its own list rather than what its
// reference transfer reports (the marking calls it for objects of exactly
// that class); null removes it.
typedef void (*DependencyCollectorFunction)(Object& object, GenerateIDFunctor& collection);
void RegisterDependencyCollector(const TypeRecord* type, DependencyCollectorFunction function);

// The walk over references that managed objects hold, which the scripting
// layer sets: a collection with a non-zero mode begins it before the roots
// (each engine object it reaches is marked through the collector as it is
// found), feeds it the statics and each marked script behaviour, and
// finishes it after marking. Without it managed references keep nothing.
// The same layer gives the disable notification of the script behaviours
// that a collection unloads.
struct ManagedReferenceWalk
{
    void* (*begin)(GenerateIDFunctor& collector);
    void (*fromStatics)(void* state);
    // Marks the behaviour's script and adds its managed instance; false
    // when it has none (its serialized references are followed instead).
    bool (*fromBehaviour)(void* state, Object& behaviour);
    void (*finish)(void* state);
    // The disable notification of a script behaviour that the collection is
    // about to unload (any mode).
    void (*disableUnloaded)(Object& behaviour);
};
void SetManagedReferenceWalk(const ManagedReferenceWalk* walk);

// Runs after every collection, once the unused objects are gone: the
// materials drop their built sheets, which may still name what was
// unloaded. Null removes it.
typedef void (*UnusedAssetsUnloadedFunction)();
void SetUnusedAssetsUnloadedFunction(UnusedAssetsUnloadedFunction function);

// mode 0 leaves managed references out; the unload operation passes 1.
int CollectUnusedAssets(int mode);
// The collector's root marking for callers of gcMarkRoots: the argument is
// the collector.
void MarkInstanceID(int32_t instanceID, void* collector);
