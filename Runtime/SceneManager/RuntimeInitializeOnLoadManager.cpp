/*
 * Runs the script methods listed for the first scene load and reads and writes those lists as
 * serialized data. InitializeClass hooks a handler to the beforeSceneAwake callback; for the first
 * scene it calls ExecuteInitializeOnLoad, which hands the two index lists of the phase to RunList.
 * RunList follows each index from method to class to assembly and namespace, and passes the four
 * names to the installed invoke function. The tables are linked by index alone, so RunList checks
 * the indices before it uses them.
 */
#include "Runtime/SceneManager/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/Word.h"

TypeRecord RuntimeInitializeOnLoadManager::s_TypeRecord;

namespace
{
InvokeStaticScriptMethodFunction s_Invoke = nullptr;

// A negative index is refused before the cast to unsigned. For a table of 3 entries, 0 to 2 pass
// while -1 and 3 fail.
template<class T>
bool InRange(const dynamic_array<T>& list, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

// Calls the methods in list order: with {2, 0}, entry 2 of m_ClassMethodInfos runs before entry 0.
// A bad entry is logged and passed over, so the ones after it still run.
void RunList(RuntimeInitializeOnLoadManager& m, const dynamic_array<int32_t>& order)
{
    // Walks a copy because a called method can run any script code; a change to the manager's
    // order list then cannot disturb the loop.
    dynamic_array<int32_t> copy(kMemManager);
    copy.assign(order.begin(), order.end());
    for (int32_t index : copy)
    {
        if (!InRange(m.m_ClassMethodInfos, index))
        {
            ErrorString(FormatString("Start-up method index %d is outside the %d listed methods; skipped.", index,
                                     static_cast<int>(m.m_ClassMethodInfos.size())).c_str());
            continue;
        }
        const ClassMethodInfo& method = m.m_ClassMethodInfos[static_cast<size_t>(index)];
        if (!InRange(m.m_ClassInfos, method.m_ClassIndex))
        {
            ErrorString(FormatString("Start-up method '%s' names class index %d outside the %d listed classes; skipped.",
                                     method.m_MethodName.c_str(), method.m_ClassIndex, static_cast<int>(m.m_ClassInfos.size())).c_str());
            continue;
        }
        const ClassInfo& info = m.m_ClassInfos[static_cast<size_t>(method.m_ClassIndex)];
        if (!InRange(m.m_AssemblyNames, info.m_AssemblyNameIndex) || !InRange(m.m_NamespaceNames, info.m_NamespaceIndex))
        {
            ErrorString(FormatString("Start-up class '%s' names an assembly or namespace index outside its tables; skipped.",
                                     info.m_ClassName.c_str()).c_str());
            continue;
        }
        // Tested after the indices, so broken entries are reported even when no invoke function is
        // installed.
        if (!s_Invoke)
            continue;
        // The result is ignored: a method that cannot be found does not stop the list.
        s_Invoke(m.m_AssemblyNames[static_cast<size_t>(info.m_AssemblyNameIndex)].c_str(),
                 m.m_NamespaceNames[static_cast<size_t>(info.m_NamespaceIndex)].c_str(), info.m_ClassName.c_str(),
                 method.m_MethodName.c_str());
    }
}

// Loads with another mode are ignored, so later scene changes do not run the methods again.
void BeforeSceneAwake(int, void*, int mode)
{
    if (mode == kLoadSceneFirst)
        RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(GetRuntimeInitializeOnLoadManager(), true);
}
}

void SetInvokeStaticScriptMethodFunction(InvokeStaticScriptMethodFunction function)
{
    s_Invoke = function;
}

template<class TransferFunction>
void ClassInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AssemblyNameIndex);
    TRANSFER(m_NamespaceIndex);
    TRANSFER(m_ClassName);
    TRANSFER(m_NumOfMethods);
    TRANSFER(m_MethodIndex);
    TRANSFER(m_IsVelmoClass);
    // The bool before this takes less than an aligned unit, so the padding keeps the next array
    // element aligned.
    transfer.Align();
}

template<class TransferFunction>
void ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ClassIndex);
    TRANSFER(m_MethodName);
    TRANSFER(m_OrderNumber);
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_AssemblyNames(kMemManager),
      m_NamespaceNames(kMemManager),
      m_ClassInfos(kMemManager),
      m_ClassMethodInfos(kMemManager),
      m_BeforeVelmoMethodExecutionOrders(kMemManager),
      m_AfterVelmoMethodExecutionOrders(kMemManager),
      m_BeforeMethodExecutionOrders(kMemManager),
      m_AfterMethodExecutionOrders(kMemManager)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager()
{
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager* manager, bool beforeSceneLoad)
{
    if (!manager)
        return;
    RunList(*manager, beforeSceneLoad ? manager->m_BeforeVelmoMethodExecutionOrders : manager->m_AfterVelmoMethodExecutionOrders);
    RunList(*manager, beforeSceneLoad ? manager->m_BeforeMethodExecutionOrders : manager->m_AfterMethodExecutionOrders);
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // The fields below are strings, numbers and index lists without object references, so a
    // remapping pass has nothing to visit in them.
    if (transfer.IsRemapPPtrTransfer())
        return;
    TRANSFER(m_AssemblyNames);
    TRANSFER(m_NamespaceNames);
    TRANSFER(m_ClassInfos);
    TRANSFER(m_ClassMethodInfos);
    TRANSFER(m_BeforeVelmoMethodExecutionOrders);
    TRANSFER(m_AfterVelmoMethodExecutionOrders);
    TRANSFER(m_BeforeMethodExecutionOrders);
    TRANSFER(m_AfterMethodExecutionOrders);
}

IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager);

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    GetEngineCallbacks().beforeSceneAwake.Register(&BeforeSceneAwake);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    GetEngineCallbacks().beforeSceneAwake.Unregister(&BeforeSceneAwake);
}

void RuntimeInitializeOnLoadManager::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<RuntimeInitializeOnLoadManager>("RuntimeInitializeOnLoadManager", "", 300, kTypeIsSealed);
    desc.initCallback = &RuntimeInitializeOnLoadManager::InitializeClass;
    desc.cleanupCallback = &RuntimeInitializeOnLoadManager::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

// Null if the manager is absent or of another type; ExecuteInitializeOnLoad then runs nothing.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    return dynamic_pptr_cast<RuntimeInitializeOnLoadManager>(GetGameManager(kRuntimeInitializeOnLoadManager));
}
