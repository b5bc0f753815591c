// The module table runs the modules' registrations in its fixed order, so
// their initialise and clean-up callbacks run in that order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/GameCenter/GameCenterModule.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/Registration/ModuleRegistration.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Terrain/TreeWindManager.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "Runtime/WebRequest/VelmoWebRequestManager.h"

namespace
{
// Registers each module alone, joins what they appended to the three callback lists, and expects
// the full registration to begin with that same sequence. Registered runs one registration between
// two clearings of the shared ModuleCallbacks and returns copies, so no run sees another's
// entries. Owners then turns callbacks into module names, which makes a wrong order readable.
typedef void (*Callback)();

struct ModuleLists
{
    std::vector<Callback> initialize, reserved, cleanup;
};

std::vector<Callback> Entries(const CallbackArray& list)
{
    std::vector<Callback> entries;
    for (unsigned i = 0; i < list.GetNumRegistered(); ++i)
        entries.push_back(list.GetPlainFunction(i));
    return entries;
}

void ClearModuleLists()
{
    // These lists are the program's shared ones, so whatever was registered in them before is
    // dropped, not put back.
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Clear();
    callbacks.reserved.Clear();
    callbacks.cleanup.Clear();
}

// What one registration function appends to the three lists.
ModuleLists Registered(void (*registration)())
{
    ClearModuleLists();
    registration();
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The braces fill the members in their declared order, initialize, reserved, cleanup; the
    // copies must be taken before the second clearing empties the sources.
    ModuleLists lists{Entries(callbacks.initialize), Entries(callbacks.reserved), Entries(callbacks.cleanup)};
    ClearModuleLists();
    return lists;
}

// The module owning each entry, for a readable failure.
std::vector<std::string> Owners(const std::vector<Callback>& entries, const std::vector<std::pair<const char*, ModuleLists>>& modules,
                                std::vector<Callback> ModuleLists::*list)
{
    std::vector<std::string> owners;
    for (Callback entry : entries)
    {
        // "?" marks an entry that none of the modules registered. It also makes the first match
        // win when two modules share a callback.
        std::string owner = "?";
        for (const auto& module : modules)
            for (Callback own : module.second.*list)
                if (own == entry && owner == "?")
                    owner = module.first;
        owners.push_back(owner);
    }
    return owners;
}
} // namespace

TEST(ModuleRegistration, ModulesRegisterInTheTableOrder)
{
    static const struct
    {
        const char* name;
        void (*registration)();
    } kTable[] = {
        {"Animation", &RegisterAnimationModule},       {"Audio", &RegisterAudioModule},
        {"ParticleSystem", &RegisterParticleSystemModule}, {"Physics", &RegisterPhysicsModule},
        {"Physics2D", &RegisterPhysics2DModule},       {"SpriteMask", &RegisterSpriteMaskModule},
        {"TextRendering", &TextRendering::RegisterTextRenderingModule}, {"UI", &UI::RegisterUIModule},
        {"IMGUI", &RegisterIMGUIModule},               {"WebRequest", &RegisterWebRequestModule},
        {"GameCenter", &RegisterGameCenterModule},     {"Core", &RegisterCoreModule},
        {"Wind", &RegisterWindModule},                 {"Terrain", &RegisterTerrainModule},
    };
    std::vector<std::pair<const char*, ModuleLists>> modules;
    ModuleLists expected;
    for (const auto& row : kTable)
    {
        ModuleLists own = Registered(row.registration);
        // A module may leave the other two lists empty, but it has to add exactly one initialise
        // callback.
        EXPECT_EQ(own.initialize.size(), 1u) << row.name;
        for (auto list : {&ModuleLists::initialize, &ModuleLists::reserved, &ModuleLists::cleanup})
            (expected.*list).insert((expected.*list).end(), (own.*list).begin(), (own.*list).end());
        modules.emplace_back(row.name, own);
    }

    ModuleLists all = Registered(&RegisterAllModules);
    for (auto list : {&ModuleLists::initialize, &ModuleLists::reserved, &ModuleLists::cleanup})
    {
        // The table's modules first, in order; the auxiliary services' entries follow.
        ASSERT_GE((all.*list).size(), (expected.*list).size());
        // The size check above ends the test when the full list is too short, since this end
        // iterator would otherwise lie past the list.
        std::vector<Callback> head((all.*list).begin(), (all.*list).begin() + (expected.*list).size());
        EXPECT_EQ(Owners(head, modules, list), Owners(expected.*list, modules, list));
        // Owner names alone can hide a difference, as two callbacks swapped within one module give
        // the same names; the pointers themselves settle it.
        EXPECT_EQ(head, expected.*list);
    }
}
