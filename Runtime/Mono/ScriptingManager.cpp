/*
 * Keeps the scripting bridge's global manager reachable, along with two process-wide records: the
 * order table indexed by runtime type and the scripting profiler state. The manager enters its
 * slot on construction, and the accessors read that slot at each call, so they follow whichever
 * manager is registered. Order queries ask the installed behaviour function first and fall back to
 * the table, which gives defaults until it is created. The table, the function and the profiler
 * record are plain statics without locks.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/SceneManager/EngineServices.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/Argv.h"

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Scripts(kMemScriptManager), m_AssemblyNames(kMemScriptManager), m_AssemblyTypes(kMemScriptManager),
      m_AssemblyImages(kMemScriptManager)
{
    // The struct has no initialisers of its own, so without this its class pointers would hold
    // garbage until they are filled, and a null test on them would mean nothing.
    memset(&m_CommonClasses, 0, sizeof(m_CommonClasses));
    SetGameManager(kMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    m_ScriptCaches.Clear();
    m_Scripts.clear_dealloc();
    m_AssemblyNames.clear_dealloc();
    m_AssemblyTypes.clear_dealloc();
    m_AssemblyImages.clear_dealloc();
    // A manager destroyed without its destroy pass must not stay in the table.
    if (GetGameManager(kMonoManager) == this)
        SetGameManager(kMonoManager, nullptr);
}

ScriptingObjectPtr ScriptingManager::InstantiateClass(ScriptingClassPtr klass) { return klass ? ScriptingObjectNew(klass) : nullptr; }

void ScriptingManager::InitializeSynchronizationContext()
{
    // The core module registry must exist by now, because its pointer is read unchecked; just the
    // method entry may be null.
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->velmoSynchronizationContext_InitializeSynchronizationContext;
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.Invoke();
}

void ScriptingManager::AddScript(int32_t instanceID)
{
    if (std::find(m_Scripts.begin(), m_Scripts.end(), instanceID) != m_Scripts.end())
        return;
    // The insertion point keeps the ids ascending: with -4, 10 and 30 stored, 12 goes in before
    // 30, while a second 10 has already returned above.
    int32_t* position = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), instanceID);
    m_Scripts.insert(position, instanceID);
}

void ScriptingManager::SetAssemblies(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types)
{
    // Replaces these two tables by copy and leaves m_AssemblyImages as it was.
    m_AssemblyNames = names;
    m_AssemblyTypes = types;
}

ScriptingManager* GetScriptingManagerPtr()
{
    // MonoManager is the one registered class of the scripting manager.
    GameManager* manager = GetGameManager(kMonoManager);
    // Any other class of manager in the slot gives null here, so the downcast is done just on a
    // MonoManager.
    return manager && manager->Is<MonoManager>() ? static_cast<MonoManager*>(manager) : nullptr;
}

// Dereferences without a test, so a caller that may run before the manager exists has to use the
// pointer form.
ScriptingManager& GetScriptingManager() { return *GetScriptingManagerPtr(); }

CommonScriptingClasses& GetCommonScriptingClasses()
{
    static CommonScriptingClasses s_None;
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager)
        return manager->GetCommonClasses();
    // Cleared at each call because the reference is writable: what one caller stored in the
    // fallback would otherwise reach the next.
    memset(&s_None, 0, sizeof(s_None));
    return s_None;
}

// ---- object order ----

namespace
{
ObjectOrderEntry* s_ObjectOrder;
BehaviourExecutionOrderFunction s_BehaviourOrder;
const int32_t kLoadCategoryNotCached = 18;

int TableOrder(const TypeRecord* type)
{
    if (!s_ObjectOrder || !type || type->runtimeTypeIndex >= GetRuntimeTypes().count)
        return 0;
    return s_ObjectOrder[type->runtimeTypeIndex].order;
}

// The return value, not the order, tells callers whether to go on to the table: a true result with
// order 0 is a final answer.
bool BehaviourOrder(Object* object, int& order)
{
    order = 0;
    return s_BehaviourOrder && object && s_BehaviourOrder(*object, order);
}
} // namespace

// Sized by the type count at the time of the call, so it belongs after the registration of the
// types. A repeated call frees the old table and starts again with uncached categories and order
// 0.
void CreateObjectOrderTable()
{
    DestroyObjectOrderTable();
    uint32_t count = GetRuntimeTypes().count;
    // With no types one entry is still allocated, so the size asked for is never zero.
    s_ObjectOrder = static_cast<ObjectOrderEntry*>(VELMO_MALLOC(kMemBaseObject, sizeof(ObjectOrderEntry) * (count ? count : 1)));
    for (uint32_t i = 0; i < count; ++i)
        s_ObjectOrder[i] = ObjectOrderEntry{kLoadCategoryNotCached, 0};
}

void DestroyObjectOrderTable()
{
    if (s_ObjectOrder)
        VELMO_FREE(kMemBaseObject, s_ObjectOrder);
    s_ObjectOrder = nullptr;
}

ObjectOrderEntry* GetObjectOrderTable() { return s_ObjectOrder; }

void SetBehaviourExecutionOrderFunction(BehaviourExecutionOrderFunction function) { s_BehaviourOrder = function; }

int GetObjectOrder(int32_t instanceID)
{
    Object* object = DereferenceInstanceID(instanceID);
    if (!object)
        return 0;
    int order = 0;
    if (BehaviourOrder(object, order))
        return order;
    return TableOrder(object->GetType());
}

// Unlike GetObjectOrder, which answers 0 when the id yields no object, this still uses the order
// of the given type.
int GetObjectOrderForType(int32_t instanceID, const TypeRecord* type)
{
    int order = 0;
    if (BehaviourOrder(DereferenceInstanceID(instanceID), order))
        return order;
    return TableOrder(type);
}

// Strictly less, as sorting needs: two ids of equal order are equivalent, so just a stable sort
// keeps their sequence.
bool CompareObjectOrder(int32_t a, int32_t b) { return GetObjectOrder(a) < GetObjectOrder(b); }

int GetLoadCategory(const TypeRecord* type)
{
    if (!s_ObjectOrder || !type || type->runtimeTypeIndex >= GetRuntimeTypes().count)
        return kLoadCategoryNotCached;
    return s_ObjectOrder[type->runtimeTypeIndex].loadCategory;
}

// ---- profiler state ----

struct ScriptingProfilerState
{
    int32_t enterCount = 0;
    int32_t leaveCount = 0;
    Semaphore dispatchStart;
    Semaphore dispatchDone;
    dynamic_array<uint8_t> buffer{kMemProfiler};
    bool deepProfiling = false;
};

namespace
{
ScriptingProfilerState* s_Profiler;

// The collector's profiler marker joins the marker list at program start;
// its short name stays inline, so nothing is allocated before the memory
// manager exists.
const uint16_t kGCMarkerCategory = 13;
struct GCCollectMarker
{
    ProfilerMarkerNode node;
    GCCollectMarker() { RegisterProfilerMarker(node, "GC.Collect", kGCMarkerCategory, 0); }
};
GCCollectMarker s_GCCollectMarker;
} // namespace

void CreateScriptingProfilerState()
{
    if (s_Profiler)
        return;
    s_Profiler = VELMO_NEW(ScriptingProfilerState, kMemProfiler);
    // The argument is read once, here; the flag then stays with the record, and a second create
    // call does not read it again.
    s_Profiler->deepProfiling = HasCommandLineArgument("deepprofiling");
}

void DestroyScriptingProfilerState()
{
    if (s_Profiler)
        VELMO_DELETE(s_Profiler, kMemProfiler);
    s_Profiler = nullptr;
}

ScriptingProfilerState* GetScriptingProfilerState() { return s_Profiler; }

bool IsScriptingDeepProfiling() { return s_Profiler && s_Profiler->deepProfiling; }
