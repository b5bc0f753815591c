#pragma once
// The script methods marked to run once when the first scene of the player
// loads, before its objects are awakened or after it is activated. The list
// and its order are computed at build time; at run time each entry is only
// resolved by assembly, namespace, class and method name and called.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Serialize/SerializeUtility.h"

struct ClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    core::string m_ClassName;
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsVelmoClass = false;
    DECLARE_SERIALIZE_NO_PPTR(ClassInfo)
};

struct ClassMethodInfo
{
    int32_t m_ClassIndex = 0;
    core::string m_MethodName;
    int32_t m_OrderNumber = 0;
    DECLARE_SERIALIZE_NO_PPTR(ClassMethodInfo)
};

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    // Runs the engine's then the game's list of the phase. Entries whose
    // indices point outside the stored tables are skipped with an error.
    static void ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager* manager, bool beforeSceneLoad);

    static void InitializeClass();
    static void CleanupClass();

    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<core::string> m_NamespaceNames;
    dynamic_array<ClassInfo> m_ClassInfos;
    dynamic_array<ClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeVelmoMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterVelmoMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;
};

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();

// Finds the class and a method of that name (any parameter count, the class
// or its ancestors) and calls it as a static method; false when either is
// missing. Installed by the scripting layer; without it nothing runs.
typedef bool (*InvokeStaticScriptMethodFunction)(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
void SetInvokeStaticScriptMethodFunction(InvokeStaticScriptMethodFunction function);
