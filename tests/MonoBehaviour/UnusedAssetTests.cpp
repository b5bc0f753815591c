// The unused-asset collection and managed references: what a behaviour
// holds in a field that is not serialized, or a static field holds, stays
// loaded; what nothing holds goes.
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/ManagedReferenceWalk.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "tests/MonoBehaviour/ScriptHostingFixture.h"

namespace
{
class UnusedAssetTest : public ScriptHostingTest
{
protected:
    void TearDown() override
    {
        SetManagedReferenceWalk(nullptr);
        ScriptHostingTest::TearDown();
    }
};

ScriptingObjectPtr NewSettings()
{
    return CreateScriptableObjectFromType(reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(xentra_class_from_name(
                                              xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "TestScripts.dll")),
                                              "Tests", "Settings"))),
                                          true);
}

ScriptingObjectPtr* FieldSlot(ScriptingObjectPtr instance, const char* name)
{
    const XentraField* field = xentra_object_get_class(instance)->GetFieldByName(name);
    return field->IsStatic() ? static_cast<ScriptingObjectPtr*>(field->GetStaticAddress())
                             : reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(instance) + field->GetOffset());
}
} // namespace

// Mode 1 (a scene load's collection) follows managed references; mode 0
// leaves them out, so only the serialized ones (none here) keep anything.
TEST_F(UnusedAssetTest, ManagedFieldsAndStaticsKeepWhatTheyHoldInModeOne)
{
    RegisterManagedReferenceWalk();
    for (int mode : {1, 0})
    {
        SCOPED_TRACE(mode);
        GameObject* go = NewGameObject("keeper");
        MonoBehaviour* keeper = AddScript(*go, "Keeper");
        ASSERT_NE(keeper->GetInstance(), nullptr);
        ScriptingObjectPtr held = NewSettings(), pinned = NewSettings(), loose = NewSettings();
        ASSERT_TRUE(held && pinned && loose);
        *FieldSlot(keeper->GetInstance(), "held") = held;
        *FieldSlot(keeper->GetInstance(), "pinned") = pinned;
        const int32_t heldID = ManagedWrapperGetInstanceID(held), pinnedID = ManagedWrapperGetInstanceID(pinned),
                      looseID = ManagedWrapperGetInstanceID(loose);
        CollectUnusedAssets(mode);
        EXPECT_EQ(Object::IDToPointer(heldID) != nullptr, mode == 1);
        EXPECT_EQ(Object::IDToPointer(pinnedID) != nullptr, mode == 1);
        EXPECT_EQ(Object::IDToPointer(looseID), nullptr);
        EXPECT_NE(go->QueryComponent<MonoBehaviour>(), nullptr);
        *FieldSlot(keeper->GetInstance(), "pinned") = nullptr;
        DestroyObjectImmediate(go);
        for (int32_t id : {heldID, pinnedID})
            if (Object* left = Object::IDToPointer(id))
                DestroyObjectImmediate(left);
    }
}

// A script object that nothing holds hears OnDisable once before it goes,
// whatever the mode; one that stays hears nothing.
TEST_F(UnusedAssetTest, UnloadedScriptObjectsHearTheyAreDisabledFirst)
{
    RegisterManagedReferenceWalk();
    for (int mode : {1, 0})
    {
        SCOPED_TRACE(mode);
        ScriptingObjectPtr loose = NewSettings(), kept = NewSettings();
        ASSERT_TRUE(loose && kept);
        const int32_t looseID = ManagedWrapperGetInstanceID(loose), keptID = ManagedWrapperGetInstanceID(kept);
        Object::IDToPointer(keptID)->SetHideFlags(32); // never unloaded
        Journal().clear();
        CollectUnusedAssets(mode);
        EXPECT_EQ(Object::IDToPointer(looseID), nullptr);
        ASSERT_NE(Object::IDToPointer(keptID), nullptr);
        EXPECT_EQ(JournalOf("Settings:OnDisable"), std::vector<std::string>{ "Settings:OnDisable" });
        DestroyObjectImmediate(Object::IDToPointer(keptID));
    }
}
