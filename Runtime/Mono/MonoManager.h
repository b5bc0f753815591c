#pragma once
// The start of the managed runtime and the script manager. At process start
// InitializeScriptingRuntime registers the internal calls and boots the
// runtime with its root domain; CleanupScriptingRuntime stops it at the end.
// MonoManager, the concrete scripting manager, is read with the global
// managers; when it wakes it opens the build's assemblies, runs the managed
// start-up hooks, fills the common classes and the type maps and connects the
// engine log to managed stack traces.

#include <cstdint>

#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Mono/ScriptingManager.h"

class MonoManager : public ScriptingManager
{
    DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoManager(MemLabelId label, ObjectCreationMode mode) : ScriptingManager(label, mode) {}
    ~MonoManager() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    // The class from the named assembly: "mscorlib.dll" is the core library;
    // otherwise the last listed image whose name matches; a request for the
    // first listed assembly also searches the following ones (the engine's
    // module assemblies).
    ScriptingClassPtr FindClass(const char* assemblyName, const char* nameSpace, const char* className);
    // The image's index in the assembly table, or 0xffffffff.
    uint32_t GetAssemblyIndexFromImage(ScriptingImagePtr image) const;

private:
    void OpenAssemblies();
    void FillCommonClasses();
    void SetProjectFolder();
};

MonoManager* GetMonoManager();
// MonoManager::FindClass of the loaded manager; null without one.
ScriptingClassPtr ScriptingClassFromAssembly(const char* assemblyName, const char* nameSpace, const char* className);
// Two names match when equal, or when the requested name is the image name's
// last path component without its extension.
bool AssemblyNameMatches(const char* requested, const char* imageName);

// Run at the end of the manager's wake-up, once the common classes, the type
// maps, the log's stack-trace hook and the field-transfer tables are in place.
CallbackArray& GetScriptManagerStartedCallbacks();

// What registers every internal call; installed by the bindings before the
// runtime starts.
typedef void (*ScriptingInternalCallRegistration)();
void SetScriptingInternalCallRegistration(ScriptingInternalCallRegistration registration);

// Registers the internal calls, hands the command line and the folders to
// the runtime and boots it with its root domain. Always true.
bool InitializeScriptingRuntime(const char* configDir, const char* dataDir, int argc, const char** argv);
void CleanupScriptingRuntime();
