/*
 * Checks that module registration runs once, that the callback lists then call what was
 * registered, and that interface slots start out null. Registration functions and callbacks append
 * to s_Steps, and the first test compares that vector with the expected sequence. The callback
 * record and the registration function are process-wide, so that test ends by cleaning up both.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

namespace
{
std::vector<const char*> s_Steps;

void ModuleInitialize() { s_Steps.push_back("initialize"); }
void ModuleCleanup() { s_Steps.push_back("cleanup"); }
// Records no step, so the test sees this registration only in the list's count.
void ModuleReserved() {}

void RegisterTestModule()
{
    s_Steps.push_back("register");
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    callbacks.initialize.Register(&ModuleInitialize);
    callbacks.reserved.Register(&ModuleReserved);
    callbacks.cleanup.Register(&ModuleCleanup);
}

void RegisterAllModules()
{
    RegisterCoreModule();
    RegisterTestModule();
}

// The flag is still false while this list runs, so the expected step is "after"; the other text
// would show that it was set too early.
void AfterRegistration(ModuleCallbacks& callbacks)
{
    s_Steps.push_back(callbacks.modulesRegistered ? "after (already set)" : "after");
}
} // namespace

TEST(ModuleCallbacks, RegistrationsRunOnceAndListsRunInOrder)
{
    s_Steps.clear();
    SetModuleRegistrationFunction(&RegisterAllModules);
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    EXPECT_EQ(&callbacks, &GetModuleCallbacks());
    EXPECT_FALSE(callbacks.modulesRegistered);
    callbacks.afterRegistration.Register(&AfterRegistration);

    RegisterModulesOnce(callbacks);
    // The repeat call must add nothing: "register" appears once, and each list holds 2 entries
    // instead of 4.
    RegisterModulesOnce(callbacks);
    EXPECT_TRUE(callbacks.modulesRegistered);
    EXPECT_EQ(s_Steps, (std::vector<const char*>{"register", "after"}));
    // Core module and test module on the first three lists.
    EXPECT_EQ(callbacks.initialize.GetNumRegistered(), 2u);
    EXPECT_EQ(callbacks.reserved.GetNumRegistered(), 2u);
    EXPECT_EQ(callbacks.cleanup.GetNumRegistered(), 2u);

    s_Steps.clear();
    callbacks.initialize.Invoke();
    callbacks.cleanup.Invoke();
    EXPECT_EQ(s_Steps, (std::vector<const char*>{"initialize", "cleanup"}));

    // The runtime clean-up frees the record; the next use makes a fresh one.
    ExecuteCleanup();
    SetModuleRegistrationFunction(nullptr);
    EXPECT_FALSE(GetModuleCallbacks().modulesRegistered);
    EXPECT_EQ(GetModuleCallbacks().initialize.GetNumRegistered(), 0u);
    // The two checks above created a record again, so it is released here.
    ExecuteCleanup();
}

TEST(ModuleInterfaces, SlotsAreEmptyUntilAModuleSetsThem)
{
    EXPECT_EQ(GetTextRenderingInterface(), nullptr);
    EXPECT_EQ(GetCanvasManagerInterface(), nullptr);
    EXPECT_EQ(GetOcclusionCullingInterface(), nullptr);
    EXPECT_EQ(GetPhysicsExtensionInterface(), nullptr);
    EXPECT_EQ(GetPauseListenerInterface(), nullptr);
    EXPECT_EQ(GetStereoModuleInterface(), nullptr);

    int stand_in = 0;
    // The pointer is only stored and compared, never dereferenced, so the address of an int is
    // enough.
    TextRendering::ITextRendering* module = reinterpret_cast<TextRendering::ITextRendering*>(&stand_in);
    SetTextRenderingInterface(module);
    EXPECT_EQ(GetTextRenderingInterface(), module);
    // Emptied again because the slot would otherwise keep the address of a local that ends with
    // this test.
    SetTextRenderingInterface(nullptr);
    EXPECT_EQ(GetTextRenderingInterface(), nullptr);
}
