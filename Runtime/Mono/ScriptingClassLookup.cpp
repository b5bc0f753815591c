/*
 * Resolves managed classes and methods by assembly, namespace and name, and stores the results in
 * registry records. Plain lookups answer null for something not found; the OrLogError forms wrap
 * them and add an error. While a MonoManager exists, classes are sought in the assembly list and
 * then, if the search mode allows, in images already loaded; without one, the assembly is opened
 * through the domain. Registries hand in build and clear callbacks, which are run together on
 * request.
 */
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

// The callback has no way to end the walk, so later images still arrive here; the test on found
// keeps the first match.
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

// The name need not end at length: for "Outer/Inner/Leaf" it points at "Inner/Leaf" with length 5.
// Comparing lengths first keeps a type called "InnerMost" from matching on its prefix.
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

ScriptingImagePtr FindScriptingAssemblyImage(const char* assembly)
{
    if (!assembly)
        return nullptr;
    if (GetMonoManager())
        return LoadedImageNamed(assembly);
    XentraAssembly* opened = xentra_domain_assembly_open(xentra_domain_get(), assembly);
    return opened ? xentra_assembly_get_image(opened) : nullptr;
}

ScriptingClassPtr FindScriptingClassInAssembly(const char* assembly, const char* nameSpace, const char* name,
                                               ScriptingAssemblySearch search)
{
    if (!assembly || !nameSpace || !name)
        return nullptr;
    if (GetMonoManager())
    {
        if (ScriptingClassPtr klass = ScriptingClassFromAssembly(assembly, nameSpace, name))
            return klass;
        // This mode ends with the list. The other goes on to the loaded images, which can hold an
        // assembly the list lacks. Without a manager the mode makes no difference.
        if (search == kSearchAssemblyList)
            return nullptr;
    }
    ScriptingImagePtr image = FindScriptingAssemblyImage(assembly);
    return image ? FindScriptingClassInImage(image, nameSpace, name) : nullptr;
}

ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    return FindScriptingClassInAssembly(assembly, nameSpace, name, kSearchAssemblyListThenLoaded);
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
    // Matched by name alone, so a caller can't choose between overloads here.
    return ScriptingFindMethodByName(klass, methodName);
}

ScriptingMethodPtr GetScriptingMethodOrLogError(const char* assembly, const char* nameSpace, const char* className,
                                                const char* methodName)
{
    ScriptingMethodPtr method = FindScriptingMethod(assembly, nameSpace, className, methodName);
    // Null stands for a missing class as well as a missing method, so both are reported as a
    // missing method.
    if (!method)
        LogMissingMethod(assembly, nameSpace, className, methodName);
    return method;
}

// Either function may be null, and each is checked on its own. Registering the same one again is
// ignored, so it runs once per rebuild or clear.
void RegisterScriptingClassRegistry(ScriptingRegistryFunction build, ScriptingRegistryFunction clear)
{
    if (build && !s_RebuildRegistries.IsRegistered(build))
        s_RebuildRegistries.Register(build);
    if (clear && !s_ClearRegistries.IsRegistered(clear))
        s_ClearRegistries.Register(clear);
}

void RebuildScriptingClassRegistries() { s_RebuildRegistries.Invoke(); }

void ClearScriptingClassRegistries() { s_ClearRegistries.Invoke(); }

// Fills a block of pointers from a table in which each entry names a class or method and the byte
// offset where its pointer belongs. The block is left in *slot and is released with
// FreeScriptingRegistryRecord.
void BuildScriptingRegistryRecord(void** slot, size_t recordSize, const char* assembly, const ScriptingRegistryEntry* entries,
                                  size_t count)
{
    // Drops the record of an earlier build, so a rebuild needs no clear before it. It also nulls
    // the slot, so a failed allocation leaves null there and not a stale pointer.
    FreeScriptingRegistryRecord(slot);
    void* record = VELMO_MALLOC_ALIGNED(kMemScriptManager, recordSize, 16);
    if (!record)
    {
        ErrorString("Out of memory while building a scripting class registry");
        return;
    }
    // Entries skipped below write nothing, so their fields read as null only because of this.
    memset(record, 0, recordSize);
    *slot = record;

    // A missing assembly is looked into no further; its required entries are
    // still logged one by one.
    const bool assemblyPresent = FindScriptingAssemblyImage(assembly) != nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingRegistryEntry& entry = entries[i];
        // Keeps writes inside the block: with 8-byte pointers and a 32-byte record, offset 24 just
        // fits and offset 28 is skipped.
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
                // The field's type is unknown here, so the pointer is copied as bytes. A failed
                // lookup stores null.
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

// An empty slot is left alone, so calling this twice does no harm, but slot itself must not be
// null. The classes and methods the record points to are not freed with it.
void FreeScriptingRegistryRecord(void** slot)
{
    if (!*slot)
        return;
    VELMO_FREE(kMemScriptManager, *slot);
    *slot = nullptr;
}

// Module "Audio" leads to "VelmoEngine.AudioModule.dll". The namespaces are tried in the order
// listed and the first hit wins, so a name found in both VelmoEngine and VelmoEngine.Audio gives
// the former. A miss returns null without logging.
ScriptingClassPtr FindEngineClass(const char* className, const char* moduleName)
{
    static const char* const kNamespaces[] = {"VelmoEngine",      "VelmoEngine.Audio",     "VelmoEngine.Playables",
                                              "VelmoEngine.Playables.Audio", "VelmoEngine.U2D", "VelmoEngine.AI",
                                              "VelmoEngine.Profiling", "VelmoEngine.XR",      "VelmoEngine.Rendering",
                                              "VelmoEngine.Tilemaps",  "VelmoEngine.Video"};
    if (!className || !moduleName)
        return nullptr;
    core::string assembly = FormatString("VelmoEngine.%sModule.dll", moduleName);
    // Every namespace is searched in the one image of the module.
    ScriptingImagePtr image = FindScriptingAssemblyImage(assembly.c_str());
    if (!image)
        return nullptr;
    for (const char* nameSpace : kNamespaces)
    {
        if (ScriptingClassPtr klass = ScriptingClassFromName(image, nameSpace, className))
            return klass;
    }
    return nullptr;
}

// A slash in the name separates nested types. The name is read without a null check, so callers
// must rule null out first.
ScriptingClassPtr FindScriptingClassInImage(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    const char* slash = strchr(name, '/');
    if (!slash)
        return ScriptingClassFromName(image, nameSpace, name);
    core::string outerName(name, slash - name, kMemTempAlloc);
    ScriptingClassPtr current = ScriptingClassFromName(image, nameSpace, outerName.c_str());
    // For "Outer/Inner/Leaf", Outer is already resolved here; the first pass finds Inner in it,
    // the second finds Leaf in Inner and leaves slash null, which ends the loop. A part that isn't
    // found makes current null and ends it early.
    while (current && slash)
    {
        const char* part = slash + 1;
        slash = strchr(part, '/');
        size_t length = slash ? static_cast<size_t>(slash - part) : strlen(part);
        current = NestedClassNamed(current, part, length);
    }
    return current;
}
