#pragma once
// The script asset: names one managed class by assembly, namespace and class
// name, and holds the class's resolved script cache once awakened. It is what
// a behaviour's script reference points at.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Utilities/Hash128.h"

struct MonoScriptCache;

class MonoScript : public TextAsset
{
    DECLARE_OBJECT_CLASS(MonoScript, TextAsset)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;

    // Sets the text and the names, clears the properties hash and enters the
    // script in the scripting manager's script list.
    void Init(const core::string& scriptText, const core::string& className, const core::string& nameSpace,
              const core::string& assemblyName, bool isEditorScript);
    // Init from a class: its nested name, namespace and assembly file name.
    void InitFromClass(ScriptingClassPtr klass);

    // Resolves the class unless the mode includes 2.
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AwakeOnLoadingThread() override;
    void CleanupBeforeDestroy() override;

    ScriptingClassPtr GetScriptClass() const;
    // The cache's script type, -1 without a cache.
    int32_t GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    const core::string& GetScriptClassName() const { return m_ClassName; }
    // "Namespace.Class", or the class name alone without a namespace.
    core::string GetFullClassName() const;
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }

    // Drops the current cache and holds the class's cache instead (a null
    // class gives the missing-script cache).
    void SetScriptClass(ScriptingClassPtr klass);
    // Looks the class up by assembly, namespace and name and holds its cache.
    void ResolveClass();
    // Drops the cache without taking another: the script answers no class
    // and type -1 until it resolves its class again.
    void ReleaseScriptCache();

private:
    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript;
};

// A run-time script asset for the class, initialised and awakened.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
// The first script of the list whose cache class is the class; ids that give
// no object are skipped.
MonoScript* FindMonoScriptForClass(const dynamic_array<int32_t>& scriptIds, ScriptingClassPtr klass);
// By class name, or by "Namespace.Class" split at the last ".".
MonoScript* FindMonoScriptByName(const dynamic_array<int32_t>& scriptIds, const char* name);
