/*
 * Gathers internal calls from three sources, the core registration functions, the fixed list of
 * module tables and the rendering tables, into one sorted list and hands them to the managed
 * runtime. Registrations() builds that list on first use and keeps it, and the registering pass,
 * the count and the name lookup all read it, so an index means the same entry in each. Querying a
 * name or the count builds the list but registers nothing.
 */
#include "Runtime/Mono/Registration/InternalCallRegistration.h"

#include <algorithm>
#include <vector>

#include "Modules/Audio/Public/AudioScriptBindings.h"
#include "Modules/GameCenter/GameCenterModule.h"
#include "Runtime/Animation/AnimationScriptBindings.h"
#include "Runtime/Animation/AnimatorScriptBindings.h"
#include "Runtime/Dynamics/PhysicsScriptBindings.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ScriptingApiRendering/RenderingScriptBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemBindings.h"
#include "Runtime/Physics2D/Physics2DScriptBindings.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// One internal call: the core module's registration function, or a
// module's bound function.
struct Registration
{
    const char* name;
    void (*stub)();
    const void* function;
};

typedef InternalCallTable (*TableFunction)();
const TableFunction kModuleTables[] = {
    &GetAnimationInternalCallTable, &GetAnimatorInternalCallTable, &GetAudioInternalCallTable, &GetGameCenterInternalCallTable,
    &GetIMGUIInternalCallTable, &GetParticleSystemInternalCallTable, &GetPhysicsInternalCallTable, &GetPhysics2DInternalCallTable,
    &TextRendering::GetTextRenderingInternalCallTable, &UI::GetUIInternalCallTable,
};

void AddTable(std::vector<Registration>& out, const InternalCallTable& table)
{
    for (int i = 0; i < table.count; ++i)
        out.push_back(Registration{ table.bindings[i].name, nullptr, table.bindings[i].function });
}

// The managed class's full name, "::" excluded, without ASCII case.
int CompareClasses(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // A class name ends at "::" or at the end of the text; a single colon does not end it.
        // "Ns.A::Get" and "ns.a::Set" therefore compare equal, and "Ns.A" sorts before "Ns.AB"
        // because it ends first.
        const bool endA = *a == '\0' || (a[0] == ':' && a[1] == ':');
        const bool endB = *b == '\0' || (b[0] == ':' && b[1] == ':');
        if (endA || endB)
            return endA == endB ? 0 : (endA ? -1 : 1);
        const char x = ToLowerASCII(*a), y = ToLowerASCII(*b);
        if (x != y)
            return x < y ? -1 : 1;
    }
}

// Made once from the tables; the order is the same in every run.
const std::vector<Registration>& Registrations()
{
    static const std::vector<Registration> s_Registrations = [] {
        std::vector<Registration> all;
        const InternalCallStub* core = GetCoreInternalCallStubs();
        for (int i = 0; i < GetCoreInternalCallStubCount(); ++i)
            all.push_back(Registration{ core[i].name, core[i].registration, nullptr });
        for (TableFunction table : kModuleTables)
            AddTable(all, table());
        for (int i = 0; i < GetRenderingInternalCallTableCount(); ++i)
            AddTable(all, GetRenderingInternalCallTable(i));
        // Calls of one class compare equal, so the sort must be stable to keep them in the order
        // they were gathered.
        std::stable_sort(all.begin(), all.end(),
                         [](const Registration& a, const Registration& b) { return CompareClasses(a.name, b.name) < 0; });
        return all;
    }();
    return s_Registrations;
}
} // namespace

void RegisterAllInternalCalls()
{
    for (const Registration& r : Registrations())
    {
        // Core entries carry a function that does its own registering, and their name serves only
        // sorting and lookup. Table entries have a null stub and are registered by name.
        if (r.stub)
            r.stub();
        else
            RegisterInternalCall(r.name, r.function);
    }
}

int GetRegisteredInternalCallCount() { return static_cast<int>(Registrations().size()); }

const char* GetRegisteredInternalCallName(int index)
{
    // An index outside the list, negative ones included, gives null.
    return index >= 0 && index < GetRegisteredInternalCallCount() ? Registrations()[static_cast<size_t>(index)].name : nullptr;
}
