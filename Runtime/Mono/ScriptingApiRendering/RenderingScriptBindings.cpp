/*
 * Joins the per-class binding tables into one sequence that can be fetched table by table,
 * registered with the runtime, or read as a flat list of names. Everything goes through kTables,
 * so its order sets both the registration order and the name indexes.
 */
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"

#include <cstdint>

#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingBindingTable.h"

namespace
{
typedef RenderingBindingTable (*TableFunction)();
const TableFunction kTables[] = {&GetCameraBindings, &GetCameraRaycastBindings, &GetGraphicsBindings, &GetMaterialBindings,
                                 &GetMeshBindings, &GetRendererBindings, &GetTextureBindings};
} // namespace

int GetRenderingInternalCallTableCount() { return static_cast<int>(sizeof(kTables) / sizeof(kTables[0])); }

InternalCallTable GetRenderingInternalCallTable(int index)
{
    return index >= 0 && index < GetRenderingInternalCallTableCount() ? kTables[index]() : InternalCallTable{ nullptr, 0 };
}

void RegisterRenderingInternalCalls()
{
    for (TableFunction table : kTables)
    {
        const RenderingBindingTable t = table();
        for (int i = 0; i < t.count; ++i)
            xentra_register_internal_call(t.bindings[i].name, t.bindings[i].function);
    }
}

int GetRenderingInternalCallCount()
{
    int count = 0;
    for (TableFunction table : kTables)
        count += table().count;
    return count;
}

const char* GetRenderingInternalCallName(int index)
{
    if (index < 0)
        return nullptr;
    // The index runs on across table borders: with tables of 3 and 5 entries, index 4 passes the
    // first, becomes 1 and names the second entry of the second.
    for (TableFunction table : kTables)
    {
        const RenderingBindingTable t = table();
        if (index < t.count)
            return t.bindings[index].name;
        index -= t.count;
    }
    return nullptr;
}
