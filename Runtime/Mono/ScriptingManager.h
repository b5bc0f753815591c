#pragma once
// The global game manager of the scripting bridge (game manager 5): the
// known script assets, the table of common managed classes, the maps between
// native engine types and managed classes, the registry of script method
// caches and the assembly tables. Its concrete class is MonoManager, which
// adds the start-up, the class lookup by assembly and the persistent form.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingNativeTypeMaps.h"
#include "Runtime/Mono/ScriptingTypes.h"

// The managed classes and methods of the core library that native code uses
// everywhere; filled at the runtime's wake-up, null where a lookup failed.
struct CommonScriptingClasses
{
    ScriptingImagePtr engineImage; // the image of VelmoEngine.Object
    ScriptingClassPtr enumClass;
    ScriptingClassPtr ienumerator;
    ScriptingClassPtr systemObject;
    ScriptingClassPtr systemType;
    ScriptingClassPtr valueType;
    ScriptingClassPtr attribute;
    ScriptingClassPtr fixedBufferAttribute;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr uInt64;
    ScriptingClassPtr int16;
    ScriptingClassPtr int32;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr attributeUsageAttribute;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr sByte;
    ScriptingClassPtr byteClass;
    ScriptingClassPtr charClass;
    ScriptingClassPtr string;
    ScriptingClassPtr floatClass;
    ScriptingClassPtr floatArray;
    ScriptingClassPtr doubleClass;
    ScriptingMethodPtr iEnumerator_MoveNext;
    ScriptingMethodPtr iEnumerator_Current;
    ScriptingMethodPtr iDisposable_Dispose;
};

// Not a registered class of its own: its concrete class MonoManager is
// registered directly below GlobalGameManager.
class ScriptingManager : public GlobalGameManager
{
public:
    typedef GlobalGameManager Super;

    // Stores itself as game manager 5.
    ScriptingManager(MemLabelId label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    // Fills both type maps; once, after the common classes are filled.
    void BuildNativeTypeClassMaps() { m_NativeTypeMaps.BuildNativeTypeClassMaps(); }
    const TypeRecord* GetNativeTypeForClass(ScriptingClassPtr klass) const { return m_NativeTypeMaps.GetNativeTypeForClass(klass); }
    ScriptingClassPtr GetClassForNativeType(const TypeRecord* type) const { return m_NativeTypeMaps.GetClassForNativeType(type); }
    // A new managed object of the class, null for a null class.
    ScriptingObjectPtr InstantiateClass(ScriptingClassPtr klass);
    // Runs VelmoSynchronizationContext.InitializeSynchronizationContext.
    void InitializeSynchronizationContext();

    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }
    MonoScriptCacheRegistry& GetScriptCaches() { return m_ScriptCaches; }

    // The sorted script ids; AddScript keeps them sorted without duplicates.
    const dynamic_array<int32_t>& GetScripts() const { return m_Scripts; }
    void AddScript(int32_t instanceID);

    const dynamic_array<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    const dynamic_array<int32_t>& GetAssemblyTypes() const { return m_AssemblyTypes; }
    const dynamic_array<ScriptingImagePtr>& GetAssemblyImages() const { return m_AssemblyImages; }
    void SetAssemblies(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types);

protected:
    dynamic_array<int32_t> m_Scripts;
    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<int32_t> m_AssemblyTypes;
    dynamic_array<ScriptingImagePtr> m_AssemblyImages;
    CommonScriptingClasses m_CommonClasses;
    ScriptingNativeTypeMaps m_NativeTypeMaps;
    MonoScriptCacheRegistry m_ScriptCaches;
};

// Game manager 5, or null before it exists.
ScriptingManager& GetScriptingManager();
ScriptingManager* GetScriptingManagerPtr();
// The common classes of the scripting manager (all null without one).
CommonScriptingClasses& GetCommonScriptingClasses();

// Per runtime type index: {load category, order}; category 18 means "not
// cached yet". Made at engine start, freed at shutdown.
struct ObjectOrderEntry
{
    int32_t loadCategory;
    int32_t order;
};
void CreateObjectOrderTable();
void DestroyObjectOrderTable();
ObjectOrderEntry* GetObjectOrderTable();

// The execution order of a live behaviour (its script cache's), set by the
// behaviour layer; without it behaviours answer 0.
typedef bool (*BehaviourExecutionOrderFunction)(Object& object, int& order);
void SetBehaviourExecutionOrderFunction(BehaviourExecutionOrderFunction function);

int GetObjectOrder(int32_t instanceID);
int GetObjectOrderForType(int32_t instanceID, const TypeRecord* type);
bool CompareObjectOrder(int32_t a, int32_t b);
int GetLoadCategory(const TypeRecord* type);

// The scripting profiler record: made when the internal calls are
// registered at start-up, freed at shutdown.
struct ScriptingProfilerState;
void CreateScriptingProfilerState();
void DestroyScriptingProfilerState();
ScriptingProfilerState* GetScriptingProfilerState();
bool IsScriptingDeepProfiling();
