#include "Runtime/Mono/MonoScript.h"

#include "Platform/Xentra/XentraClass.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingSupport.h"

TypeRecord MonoScript::s_TypeRecord;

void MonoScript::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<MonoScript>("MonoScript", "", 115, 0)); }

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_ScriptCache(nullptr), m_ClassName(kMemString), m_Namespace(kMemString),
      m_AssemblyName(kMemString), m_IsEditorScript(false)
{
}

MonoScript::~MonoScript() { ReleaseScriptCache(); }

void MonoScript::Init(const core::string& scriptText, const core::string& className, const core::string& nameSpace,
                      const core::string& assemblyName, bool isEditorScript)
{
    SetScriptText(scriptText);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash.Reset();
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->AddScript(GetInstanceID());
}

void MonoScript::InitFromClass(ScriptingClassPtr klass)
{
    core::string nestedName(ScriptingClassGetName(klass), kMemString);
    for (ScriptingClassPtr outer = ScriptingClassGetDeclaringType(klass); outer; outer = ScriptingClassGetDeclaringType(outer))
        nestedName = core::string(ScriptingClassGetName(outer), kMemString) + "/" + nestedName;
    ScriptingImagePtr image = ScriptingClassGetImage(klass);
    const char* assembly = image ? image->GetName() : "";
    Init(core::string(), nestedName, core::string(ScriptingClassGetNamespace(klass), kMemString), core::string(assembly, kMemString),
         false);
}

void MonoScript::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    if ((mode & 2) == 0)
        ResolveClass();
}

void MonoScript::AwakeOnLoadingThread()
{
    // Building the cache runs managed code on the loading thread.
    ScriptingThreadAttachScope::Enter(ScriptingGetDomain());
    ResolveClass();
    ScriptingThreadAttachScope::Leave();
}

void MonoScript::CleanupBeforeDestroy()
{
    ReleaseScriptCache();
    Super::CleanupBeforeDestroy();
}

void MonoScript::ReleaseScriptCache()
{
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    ReleaseMonoScriptCache(cache);
}

ScriptingClassPtr MonoScript::GetScriptClass() const { return m_ScriptCache ? m_ScriptCache->klass : nullptr; }

int32_t MonoScript::GetScriptType() const { return m_ScriptCache ? m_ScriptCache->scriptType : ScriptTypeNotInitialized; }

core::string MonoScript::GetFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

void MonoScript::SetScriptClass(ScriptingClassPtr klass)
{
    ReleaseScriptCache();
    // Building the cache logs the class's faulty methods with this script as
    // context: a log callback may destroy it, and then keeps no cache.
    const ObjectLifetimeWatch watch(this);
    MonoScriptCache* cache = AcquireAndRetainMonoScriptCache(klass, m_IsEditorScript, this, m_ExecutionOrder);
    if (watch.IsAlive())
        m_ScriptCache = cache;
    else
        ReleaseMonoScriptCache(cache);
}

void MonoScript::ResolveClass()
{
    SetScriptClass(ScriptingClassFromAssembly(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str()));
}

namespace
{
// Old files named the assembly by an identifier.
void ConvertAssemblyIdentifier(const core::string& identifier, core::string& assemblyName, core::string& nameSpace)
{
    if (identifier == "Velmo Engine Special")
    {
        assemblyName = "VelmoEngine.dll";
        nameSpace = "VelmoEngine";
    }
    else if (identifier == "Velmo Editor Special")
    {
        assemblyName = "VelmoEditor.dll";
        nameSpace = "VelmoEditor";
    }
    else
        assemblyName = core::string("Assembly - ", kMemString) + identifier + ".dll";
}
} // namespace

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of a script is not stored: skip the text asset's own field.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    if (transfer.IsRemapPPtrTransfer())
        return;
    const TransferMetaFlags kNotEditable = static_cast<TransferMetaFlags>(16);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kNotEditable);
    transfer.TransferWithTypeString(m_PropertiesHash, "m_PropertiesHash", "Hash128", kNotEditable);
    transfer.Transfer(m_ClassName, "m_ClassName", kNotEditable);
    transfer.Transfer(m_Namespace, "m_Namespace", kNotEditable);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kNotEditable);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        core::string identifier(kMemTempAlloc);
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        if (transfer.DidReadLastProperty())
            ConvertAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
    }
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kHideInEditorMask);
}

IMPLEMENT_OBJECT_SERIALIZE(MonoScript);

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    MonoScript* script =
        static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (!script)
        return nullptr;
    script->Reset();
    script->InitFromClass(klass);
    const int32_t id = script->GetInstanceID();
    const ObjectDestructionWatch watch;
    script->AwakeAfterLoad(static_cast<AwakeFromLoadMode>(4));
    return watch.IsAlive(id, script) ? script : nullptr;
}

namespace
{
MonoScript* ScriptOfID(int32_t instanceID) { return dynamic_pptr_cast<MonoScript>(DereferenceInstanceID(instanceID)); }
} // namespace

MonoScript* FindMonoScriptForClass(const dynamic_array<int32_t>& scriptIds, ScriptingClassPtr klass)
{
    for (int32_t id : scriptIds)
    {
        MonoScript* script = ScriptOfID(id);
        if (script && script->GetScriptClass() == klass)
            return script;
    }
    return nullptr;
}

MonoScript* FindMonoScriptByName(const dynamic_array<int32_t>& scriptIds, const char* name)
{
    core::string full(name ? name : "", kMemTempAlloc);
    size_t dot = full.rfind('.');
    core::string className = dot == core::string::npos ? full : full.substr(dot + 1);
    core::string nameSpace = dot == core::string::npos ? core::string() : full.substr(0, dot);
    for (int32_t id : scriptIds)
    {
        MonoScript* script = ScriptOfID(id);
        if (!script || script->GetScriptClassName() != className)
            continue;
        if (dot == core::string::npos || script->GetNameSpace() == nameSpace)
            return script;
    }
    return nullptr;
}
