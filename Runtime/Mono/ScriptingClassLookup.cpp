#include "Runtime/Mono/ScriptingClassLookup.h"

#include <cstring>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Callbacks/CallbackArray.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Utilities/Word.h"

// The runtime's walk over its loaded images (the core library and every
// opened assembly); it opens nothing and logs nothing.
void XentraForEachLoadedImage(void (*fn)(XentraImage* image, void* user), void* user);

namespace
{
CallbackArrayBase<> s_RebuildRegistries;
CallbackArrayBase<> s_ClearRegistries;

// The loaded image of the named assembly, found without opening anything.
struct LoadedImageSearch
{
    const char* assembly;
    ScriptingImagePtr found;
};

void MatchLoadedImage(XentraImage* image, void* user)
{
    LoadedImageSearch& search = *static_cast<LoadedImageSearch*>(user);
    if (!search.found && AssemblyNameMatches(search.assembly, image->GetName()))
        search.found = image;
}

ScriptingImagePtr LoadedImageNamed(const char* assembly)
{
    LoadedImageSearch search = {assembly, nullptr};
    XentraForEachLoadedImage(&MatchLoadedImage, &search);
    return search.found;
}

// The image a lookup in the named assembly uses when no script manager
// exists yet (tools, early start-up): the root domain's assembly, opened on
// demand. Null, with the runtime's error, when there is none.
ScriptingImagePtr RootDomainImage(const char* assembly)
{
    XentraAssembly* opened = xentra_domain_assembly_open(xentra_domain_get(), assembly);
    return opened ? xentra_assembly_get_image(opened) : nullptr;
}

// The class in the named assembly. Once the script manager exists, its class
// lookup over the build's assembly list decides; an assembly the list does
// not name but an assembly of the list has loaded (the core module behind
// the engine's main assembly) is searched where it is loaded. An assembly
// that is neither gives null without opening anything, so absent module
// assemblies cost no error.
ScriptingClassPtr ClassFromAssembly(const char* assembly, const char* nameSpace, const char* name)
{
    if (GetMonoManager())
    {
        if (ScriptingClassPtr klass = ScriptingClassFromAssembly(assembly, nameSpace, name))
            return klass;
        ScriptingImagePtr loaded = LoadedImageNamed(assembly);
        return loaded ? ScriptingClassFromName(loaded, nameSpace, name) : nullptr;
    }
    ScriptingImagePtr image = RootDomainImage(assembly);
    return image ? ScriptingClassFromName(image, nameSpace, name) : nullptr;
}

// Whether lookups in the named assembly can find anything: with a script
// manager, the assembly is loaded; without one, it opens.
bool AssemblyAvailable(const char* assembly)
{
    return GetMonoManager() ? LoadedImageNamed(assembly) != nullptr : RootDomainImage(assembly) != nullptr;
}

ScriptingClassPtr NestedClassNamed(ScriptingClassPtr outer, const char* name, size_t length)
{
    dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
    ScriptingClassGetNestedTypes(outer, nested);
    for (ScriptingClassPtr candidate : nested)
    {
        const char* candidateName = ScriptingClassGetName(candidate);
        if (strlen(candidateName) == length && strncmp(candidateName, name, length) == 0)
            return candidate;
    }
    return nullptr;
}

void LogMissingType(const char* assembly, const char* nameSpace, const char* name)
{
    ErrorString(FormatString("Unable to find type [%s]%s.%s", assembly, nameSpace, name).c_str());
}

void LogMissingMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ErrorString(FormatString("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className).c_str());
}
} // namespace

ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    if (!assembly || !nameSpace || !name)
        return nullptr;
    const char* slash = strchr(name, '/');
    if (!slash)
        return ClassFromAssembly(assembly, nameSpace, name);

    core::string outerName(name, slash - name, kMemTempAlloc);
    ScriptingClassPtr current = ClassFromAssembly(assembly, nameSpace, outerName.c_str());
    while (current && slash)
    {
        const char* part = slash + 1;
        slash = strchr(part, '/');
        size_t length = slash ? static_cast<size_t>(slash - part) : strlen(part);
        current = NestedClassNamed(current, part, length);
    }
    return current;
}

ScriptingClassPtr GetScriptingClassOrLogError(const char* assembly, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = FindScriptingClass(assembly, nameSpace, name);
    if (!klass)
        LogMissingType(assembly, nameSpace, name);
    return klass;
}

ScriptingMethodPtr FindScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = FindScriptingClass(assembly, nameSpace, className);
    if (!klass || !methodName)
        return nullptr;
    return ScriptingFindMethodByName(klass, methodName);
}

ScriptingMethodPtr GetScriptingMethodOrLogError(const char* assembly, const char* nameSpace, const char* className,
                                                const char* methodName)
{
    ScriptingMethodPtr method = FindScriptingMethod(assembly, nameSpace, className, methodName);
    if (!method)
        LogMissingMethod(assembly, nameSpace, className, methodName);
    return method;
}

void RegisterScriptingClassRegistry(ScriptingRegistryFunction build, ScriptingRegistryFunction clear)
{
    if (build && !s_RebuildRegistries.IsRegistered(build))
        s_RebuildRegistries.Register(build);
    if (clear && !s_ClearRegistries.IsRegistered(clear))
        s_ClearRegistries.Register(clear);
}

void RebuildScriptingClassRegistries() { s_RebuildRegistries.Invoke(); }

void ClearScriptingClassRegistries() { s_ClearRegistries.Invoke(); }

void BuildScriptingRegistryRecord(void** slot, size_t recordSize, const char* assembly, const ScriptingRegistryEntry* entries,
                                  size_t count)
{
    FreeScriptingRegistryRecord(slot);
    void* record = VELMO_MALLOC_ALIGNED(kMemScriptManager, recordSize, 16);
    if (!record)
    {
        ErrorString("Out of memory while building a scripting class registry");
        return;
    }
    memset(record, 0, recordSize);
    *slot = record;

    // A missing assembly is looked into no further; its required entries are
    // still logged one by one.
    const bool assemblyPresent = AssemblyAvailable(assembly);
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingRegistryEntry& entry = entries[i];
        if (entry.offset + sizeof(void*) > recordSize)
            continue;
        if (!assemblyPresent)
        {
            if (entry.kind == kRegistryRequiredClass)
                LogMissingType(assembly, entry.nameSpace, entry.className);
            else if (entry.kind == kRegistryRequiredMethod)
                LogMissingMethod(assembly, entry.nameSpace, entry.className, entry.methodName);
            continue;
        }
        char* field = static_cast<char*>(record) + entry.offset;
        switch (entry.kind)
        {
            case kRegistryOptionalClass:
            case kRegistryRequiredClass:
            {
                ScriptingClassPtr klass = entry.kind == kRegistryRequiredClass
                                              ? GetScriptingClassOrLogError(assembly, entry.nameSpace, entry.className)
                                              : FindScriptingClass(assembly, entry.nameSpace, entry.className);
                memcpy(field, &klass, sizeof(klass));
                break;
            }
            case kRegistryOptionalMethod:
            case kRegistryRequiredMethod:
            {
                ScriptingMethodPtr method =
                    entry.kind == kRegistryRequiredMethod
                        ? GetScriptingMethodOrLogError(assembly, entry.nameSpace, entry.className, entry.methodName)
                        : FindScriptingMethod(assembly, entry.nameSpace, entry.className, entry.methodName);
                memcpy(field, &method, sizeof(method));
                break;
            }
        }
    }
}

void FreeScriptingRegistryRecord(void** slot)
{
    if (!*slot)
        return;
    VELMO_FREE(kMemScriptManager, *slot);
    *slot = nullptr;
}

ScriptingClassPtr FindEngineClass(const char* className, const char* moduleName)
{
    static const char* const kNamespaces[] = {"VelmoEngine",      "VelmoEngine.Audio",     "VelmoEngine.Playables",
                                              "VelmoEngine.Playables.Audio", "VelmoEngine.U2D", "VelmoEngine.AI",
                                              "VelmoEngine.Profiling", "VelmoEngine.XR",      "VelmoEngine.Rendering",
                                              "VelmoEngine.Tilemaps",  "VelmoEngine.Video"};
    if (!className || !moduleName)
        return nullptr;
    core::string assembly = FormatString("VelmoEngine.%sModule.dll", moduleName);
    if (!AssemblyAvailable(assembly.c_str()))
        return nullptr;
    for (const char* nameSpace : kNamespaces)
    {
        if (ScriptingClassPtr klass = ClassFromAssembly(assembly.c_str(), nameSpace, className))
            return klass;
    }
    return nullptr;
}
