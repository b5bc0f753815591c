#include "Runtime/Mono/MonoManager.h"

#include <algorithm>
#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ManagedReferenceWalk.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptionLog.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/Serialization/TransferCommands.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "Runtime/Utilities/Word.h"

TypeRecord MonoManager::s_TypeRecord;

void MonoManager::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<MonoManager>("MonoManager", "", 116, 0));
}

namespace
{
const char kCorlibName[] = "mscorlib.dll";
// A request for the first listed assembly also searches the module
// assemblies listed after it, up to this index.
const size_t kLastModuleAssemblyIndex = 46;

ScriptingInternalCallRegistration s_RegisterInternalCalls;

ScriptingClassPtr CorlibClassOrLog(const char* nameSpace, const char* name)
{
    ScriptingImagePtr corlib = ScriptingGetCorlibImage();
    ScriptingClassPtr klass = corlib ? ScriptingClassFromName(corlib, nameSpace, name) : nullptr;
    if (!klass)
        LogMessage(FormatString("Unable to find corlib type %s.%s", nameSpace, name).c_str(), 0, "", __LINE__, kLogModeError, 0, 0, nullptr);
    return klass;
}

ScriptingMethodPtr CorlibMethodOrLog(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingImagePtr corlib = ScriptingGetCorlibImage();
    ScriptingClassPtr klass = corlib ? ScriptingClassFromName(corlib, nameSpace, className) : nullptr;
    ScriptingMethodPtr method = klass ? ScriptingFindMethodByName(klass, methodName) : nullptr;
    if (!method)
        LogMessage(FormatString("Unable to find method %s in corlib %s.%s", methodName, nameSpace, className).c_str(), 0, "", __LINE__,
                   kLogModeError, 0, 0, nullptr);
    return method;
}

void InvokeStatic(ScriptingMethodPtr method)
{
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.Invoke();
}
} // namespace

bool AssemblyNameMatches(const char* requested, const char* imageName)
{
    if (!requested || !imageName)
        return false;
    if (strcmp(requested, imageName) == 0)
        return true;
    const char* base = imageName;
    for (const char* p = imageName; *p; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    const char* dot = strrchr(base, '.');
    size_t length = dot ? static_cast<size_t>(dot - base) : strlen(base);
    return strlen(requested) == length && strncmp(requested, base, length) == 0;
}

MonoManager::~MonoManager()
{
    SetStackTraceProvider(nullptr);
    ForgetManagedStackTraceClass();
    ClearScriptingClassRegistries();
    memset(&m_CommonClasses, 0, sizeof(m_CommonClasses));
}

ScriptingClassPtr MonoManager::FindClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    if (!assemblyName || !nameSpace || !className)
        return nullptr;
    if (AssemblyNameMatches(assemblyName, kCorlibName))
    {
        ScriptingImagePtr corlib = ScriptingGetCorlibImage();
        return corlib ? FindScriptingClassInImage(corlib, nameSpace, className) : nullptr;
    }
    if (m_AssemblyImages.empty())
        return nullptr;

    ScriptingClassPtr found = nullptr;
    size_t matchIndex = m_AssemblyImages.size();
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
    {
        ScriptingImagePtr image = m_AssemblyImages[i];
        if (!image || !AssemblyNameMatches(assemblyName, image->GetName()))
            continue;
        found = FindScriptingClassInImage(image, nameSpace, className);
        matchIndex = i;
    }
    if (found || matchIndex != 0)
        return found;
    for (size_t i = 1; i < m_AssemblyImages.size() && i <= kLastModuleAssemblyIndex; ++i)
        if (m_AssemblyImages[i])
            if (ScriptingClassPtr klass = FindScriptingClassInImage(m_AssemblyImages[i], nameSpace, className))
                return klass;
    return nullptr;
}

uint32_t MonoManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return static_cast<uint32_t>(i);
    return 0xffffffffu;
}

void MonoManager::OpenAssemblies()
{
    m_AssemblyImages.resize_initialized(m_AssemblyNames.size(), nullptr);
    XentraDomain* domain = xentra_domain_get();
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (m_AssemblyNames[i].empty())
            continue;
        XentraAssembly* assembly = xentra_domain_assembly_open(domain, m_AssemblyNames[i].c_str());
        m_AssemblyImages[i] = assembly ? xentra_assembly_get_image(assembly) : nullptr;
    }
}

void MonoManager::FillCommonClasses()
{
    RebuildScriptingClassRegistries();
    CommonScriptingClasses& c = m_CommonClasses;
    ScriptingClassPtr engineObject = GetCoreModuleScriptingClasses()->object;
    c.engineImage = engineObject ? ScriptingClassGetImage(engineObject) : nullptr;
    c.enumClass = CorlibClassOrLog("System", "Enum");
    c.ienumerator = CorlibClassOrLog("System.Collections", "IEnumerator");
    c.systemObject = CorlibClassOrLog("System", "Object");
    c.systemType = CorlibClassOrLog("System", "Type");
    c.valueType = CorlibClassOrLog("System", "ValueType");
    c.attribute = CorlibClassOrLog("System", "Attribute");
    c.fixedBufferAttribute = CorlibClassOrLog("System.Runtime.CompilerServices", "FixedBufferAttribute");
    c.intPtr = CorlibClassOrLog("System", "IntPtr");
    c.uInt16 = CorlibClassOrLog("System", "UInt16");
    c.uInt32 = CorlibClassOrLog("System", "UInt32");
    c.uInt64 = CorlibClassOrLog("System", "UInt64");
    c.uInt64 = CorlibClassOrLog("System", "UInt64");
    c.int16 = CorlibClassOrLog("System", "Int16");
    c.int32 = CorlibClassOrLog("System", "Int32");
    c.int64 = CorlibClassOrLog("System", "Int64");
    c.boolean = CorlibClassOrLog("System", "Boolean");
    c.multicastDelegate = CorlibClassOrLog("System", "MulticastDelegate");
    c.attributeUsageAttribute = CorlibClassOrLog("System", "AttributeUsageAttribute");
    c.hashtable = CorlibClassOrLog("System.Collections", "Hashtable");
    c.arrayList = CorlibClassOrLog("System.Collections", "ArrayList");
    c.dateTime = CorlibClassOrLog("System", "DateTime");
    c.iDictionary = CorlibClassOrLog("System.Collections", "IDictionary");
    c.iList = CorlibClassOrLog("System.Collections", "IList");
    c.sByte = CorlibClassOrLog("System", "SByte");
    c.byteClass = CorlibClassOrLog("System", "Byte");
    c.charClass = CorlibClassOrLog("System", "Char");
    c.string = CorlibClassOrLog("System", "String");
    c.floatClass = CorlibClassOrLog("System", "Single");
    c.floatArray = c.floatClass ? ScriptingClassGetArrayClass(c.floatClass, 1) : nullptr;
    c.doubleClass = CorlibClassOrLog("System", "Double");
    c.iEnumerator_MoveNext = CorlibMethodOrLog("System.Collections", "IEnumerator", "MoveNext");
    c.iEnumerator_Current = CorlibMethodOrLog("System.Collections", "IEnumerator", "get_Current");
    c.iDisposable_Dispose = CorlibMethodOrLog("System", "IDisposable", "Dispose");
}

void MonoManager::SetProjectFolder()
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses()->stackTraceUtility_SetProjectFolder;
    if (!method)
        return;
    core::string folder = GetCurrentDirectory();
    if (!folder.empty())
        folder += "/";
    ScriptingInvocation invocation(method);
    invocation.AddString(folder.c_str());
    invocation.Invoke();
}

void MonoManager::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    OpenAssemblies();
    InitializeSynchronizationContext();
    ScriptingClassPtr catcher = FindClass("VelmoEngine.dll", "VelmoEngine", "UnhandledExceptionHandler");
    InvokeStatic(catcher ? ScriptingFindMethodByName(catcher, "RegisterUECatcher") : nullptr);
    // Console writes from scripts go to the engine log from here on.
    InvokeStatic(GetCoreModuleScriptingClasses()->classLibraryInitializer_Init);
    FillCommonClasses();
    SetProjectFolder();
    BindModuleMessageParameterTypes();
    BuildNativeTypeClassMaps();
    SetStackTraceProvider(&ExtractManagedStackTraceForLog);
    InitTransferCommandTables();
    GetScriptManagerStartedCallbacks().Invoke();
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    dynamic_array<PPtr<MonoScript> > scripts(kMemTempAlloc);
    scripts.reserve(m_Scripts.size());
    for (int32_t id : m_Scripts)
        scripts.push_back(PPtr<MonoScript>(id));
    transfer.TransferWithTypeString(scripts, "m_Scripts", "set");
    if (transfer.IsReadingPPtr())
    {
        // The scripts are a set: kept sorted without repeats whatever order
        // the stream or the remapping gives, as adding a script expects.
        m_Scripts.resize_uninitialized(scripts.size());
        for (size_t i = 0; i < scripts.size(); ++i)
            m_Scripts[i] = scripts[i].GetInstanceID();
        std::sort(m_Scripts.begin(), m_Scripts.end());
        m_Scripts.resize_uninitialized(static_cast<size_t>(std::unique(m_Scripts.begin(), m_Scripts.end()) - m_Scripts.begin()));
    }
    if (transfer.IsRemapPPtrTransfer())
        return;
    TRANSFER(m_AssemblyNames);
    transfer.Align();
    TRANSFER(m_AssemblyTypes);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(MonoManager);

MonoManager* GetMonoManager() { return dynamic_pptr_cast<MonoManager>(GetGameManager(kMonoManager)); }

ScriptingClassPtr ScriptingClassFromAssembly(const char* assemblyName, const char* nameSpace, const char* className)
{
    MonoManager* manager = GetMonoManager();
    return manager ? manager->FindClass(assemblyName, nameSpace, className) : nullptr;
}

CallbackArray& GetScriptManagerStartedCallbacks()
{
    static CallbackArray s_Started;
    return s_Started;
}

void SetScriptingInternalCallRegistration(ScriptingInternalCallRegistration registration) { s_RegisterInternalCalls = registration; }

bool InitializeScriptingRuntime(const char* configDir, const char* dataDir, int argc, const char** argv)
{
    if (s_RegisterInternalCalls)
        s_RegisterInternalCalls();
    xentra_set_commandline_arguments(argc, argv, nullptr);
    xentra_set_config_dir(configDir);
    xentra_set_data_dir(dataDir);
    xentra_init("XENTRA Root Domain");
    xentra_set_config("unused_application_configuration");
    CreateScriptingProfilerState();
    RegisterManagedReferenceWalk();
    return true;
}

void CleanupScriptingRuntime()
{
    SetManagedReferenceWalk(nullptr);
    SetStackTraceProvider(nullptr);
    ForgetManagedStackTraceClass();
    xentra_shutdown();
    DestroyScriptingProfilerState();
}
