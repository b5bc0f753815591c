#pragma once
// Lookup of the engine's managed classes and methods by assembly, namespace,
// class and method name, and the rebuild and clear lists of the per-module
// class registries.

#include <cstddef>

#include "Runtime/Mono/ScriptingTypes.h"

// The image lookups in the named assembly search, found once for any number
// of them: once the script manager exists, the runtime's loaded image of
// that name (the build's assemblies are loaded at its wake-up, and so are
// the assemblies they forward to); an assembly that is not loaded gives null
// without opening anything, so absent module assemblies cost no error.
// Before the manager exists (tools, early start-up), the root domain's
// assembly of that name, opened on demand (null with the runtime's error).
ScriptingImagePtr FindScriptingAssemblyImage(const char* assembly);

// The class of the name in one image, or null; a name with "/" walks the
// nested classes part by part ("ParticleSystem/Particle").
ScriptingClassPtr FindScriptingClassInImage(ScriptingImagePtr image, const char* nameSpace, const char* name);

// How far a class lookup by assembly goes once the script manager exists.
enum ScriptingAssemblySearch
{
    // Only the manager's class lookup over the build's assembly list.
    kSearchAssemblyList,
    // Then, for an assembly the list does not name, its loaded image (the
    // core module behind the engine's main assembly).
    kSearchAssemblyListThenLoaded
};

// The one class lookup by assembly name. Once the script manager exists its
// class lookup (MonoManager::FindClass) decides, followed by the assembly's
// loaded image when the search asks for it; before, the class is looked up
// in FindScriptingAssemblyImage's image. A name with "/" names a nested
// class ("ParticleSystem/Particle"). Null when absent.
ScriptingClassPtr FindScriptingClassInAssembly(const char* assembly, const char* nameSpace, const char* name,
                                               ScriptingAssemblySearch search);

// The class, or null: FindScriptingClassInAssembly with the loaded images
// searched after the assembly list.
ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name);
// The same; a miss logs "Unable to find type [%s]%s.%s".
ScriptingClassPtr GetScriptingClassOrLogError(const char* assembly, const char* nameSpace, const char* name);
// The class, then its first method of the name (any parameter count, bases
// searched); null when either is missing.
ScriptingMethodPtr FindScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName);
// The same; a miss logs "Unable to find method %s in [%s]%s.%s".
ScriptingMethodPtr GetScriptingMethodOrLogError(const char* assembly, const char* nameSpace, const char* className,
                                                const char* methodName);

typedef void (*ScriptingRegistryFunction)();
// Adds the build function to the rebuild list and the clear function to the
// clear list, each unless it is already there.
void RegisterScriptingClassRegistry(ScriptingRegistryFunction build, ScriptingRegistryFunction clear);
// Runs every registered build function (at the runtime's wake-up).
void RebuildScriptingClassRegistries();
// Runs every registered clear function (at the runtime's teardown).
void ClearScriptingClassRegistries();

// One entry of a registry record: where it goes and what it names.
enum ScriptingRegistryEntryKind
{
    kRegistryOptionalClass,
    kRegistryRequiredClass,
    kRegistryOptionalMethod,
    kRegistryRequiredMethod
};

struct ScriptingRegistryEntry
{
    ScriptingRegistryEntryKind kind;
    size_t offset;
    const char* nameSpace;
    const char* className;
    const char* methodName;
};

// Allocates a zeroed record (label ScriptManager, alignment 16), publishes it
// in *slot (freeing an earlier record there), then looks every entry up in
// order; required misses are logged.
void BuildScriptingRegistryRecord(void** slot, size_t recordSize, const char* assembly, const ScriptingRegistryEntry* entries,
                                  size_t count);
// Frees the record in *slot and sets it to null.
void FreeScriptingRegistryRecord(void** slot);

// The managed class standing for a native engine class of the module: looked
// up in the image of "VelmoEngine.<module>Module.dll" (found once, by
// FindScriptingAssemblyImage) under the engine's namespaces in a fixed order
// ("VelmoEngine" first); the first hit wins. Null when none has it, and
// silently for a module assembly the build does not have once the script
// manager exists.
ScriptingClassPtr FindEngineClass(const char* className, const char* moduleName);
