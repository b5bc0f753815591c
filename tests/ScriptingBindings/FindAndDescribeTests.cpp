// Finding game objects by name or path and describing objects as text, on
// the native side and through the scripting API's managed members.

#include <gtest/gtest.h>

#include <string>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Object.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectFind.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/Bindings/BindingConventions.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/Bindings/ObjectToString.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
class Enemy : public VelmoEngine::MonoBehaviour
{
};

// The game's script class, in an assembly of its own.
XentraClass* EnemyClass()
{
    static XentraClass* klass = [] {
        xentra_declare_assembly("FindTestScripts.dll", [](XentraImage* image) {
            XentraClassBuilder<Enemy, VelmoEngine::MonoBehaviour>(image, "Game", "Enemy");
        });
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "FindTestScripts"));
        return xentra_class_from_name(image, "Game", "Enemy");
    }();
    return klass;
}

class FindAndDescribeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartBindingsRuntime();
        ResetPlayerLoopState();
        ExecuteInitializations();
        RegisterGameObjectClasses();
        RegisterTransformClasses();
        RegisterGameManagerClasses();
        Behaviour::RegisterClass();
        NamedObject::RegisterClass();
        MonoScript::RegisterClass();
        MonoManager::RegisterClass();
        RegisterMonoBehaviourClass();
        RegisterPseudoTypes();
        GetTypeRegistry().AssignTypeIndices();
        InitGameManagerTypes();
        GetTypeRegistry().CallInitCallbacks();
        RegisterGameObjectUtilityHooks();
        InstallScriptingObjectHooks();
        // The script manager maps engine types to their managed classes.
        MonoManager* manager =
            static_cast<MonoManager*>(Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemManager, kCreateObjectDefault));
        dynamic_array<core::string> names(kMemTempAlloc);
        EnemyClass();
        for (const char* name : {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "FindTestScripts.dll"})
            names.push_back(core::string(name));
        dynamic_array<int32_t> types(kMemTempAlloc);
        types.resize_initialized(names.size(), 0);
        manager->SetAssemblies(names, types);
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ClearCapturedLogs();
    }
    void TearDown() override
    {
        DestroyAllObjects();
        GetTypeRegistry().CallCleanupCallbacks();
        ExecuteCleanup();
        ResetPlayerLoopState();
    }

    // A game object with a transform, active, under the parent when given.
    GameObject* Node(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go =
            static_cast<GameObject*>(Object::Produce(TypeOf<GameObject>(), TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->SetName(name);
        Transform* t =
            static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponent(t);
        if (parent)
            t->SetParent(static_cast<Transform*>(parent->QueryTransform()));
        go->Activate();
        return go;
    }
};

std::string Text(const core::string& s) { return s.c_str(); }
std::string Utf8(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : "<null>"; }

} // namespace

TEST_F(FindAndDescribeTest, GameObjectsAreFoundByNameAndPathActiveOnesFirst)
{
    GameObject* level = Node("Level");
    GameObject* levelDoor = Node("Door", level);
    GameObject* handle = Node("Handle", levelDoor);
    GameObject* hidden = Node("Hidden", level);
    hidden->Deactivate(0);
    GameObject* rootDoor = Node("Door");
    GameObject* sleeping = Node("Sleeping");
    GameObject* eye = Node("Eye", sleeping);
    sleeping->Deactivate(0);
    GameObject* odd = Node("Odd/Name");
    // Of two game objects with one name the active one wins, whichever was
    // made first.
    GameObject* sleepingTwin = Node("Twin");
    sleepingTwin->Deactivate(0);
    GameObject* twin = Node("Twin");
    // A game object of an asset file is never found.
    GameObject* asset = Node("Asset");
    asset->Deactivate(0);
    asset->SetIsPersistent(true);
    Node("a");
    Node("b", Node("a2"));

    struct Case
    {
        const char* path;
        GameObject* found;
    } cases[] = {
        {"Level", level},
        {"/Level", level},
        {"Level/Door/Handle", handle},
        {"/Level/Door", levelDoor},
        {"/Door", rootDoor},
        {"Level/Hidden", hidden},
        {"Sleeping", sleeping},
        {"/Sleeping/Eye", eye},
        {"Eye", eye},
        {"/Eye", nullptr},
        {"Odd/Name", odd},
        {"Twin", twin},
        {"Asset", nullptr},
        // A name must be followed by the end or "/": "a2b" is neither a2
        // with its child b nor anything else.
        {"a2b", nullptr},
        {"Levelx", nullptr},
        {"LevelDoor", nullptr},
        {"Level/Nothing", nullptr},
        {"Nothing", nullptr},
        {"", nullptr},
        {"/", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindGameObjectByPath(c.path), c.found) << c.path;
    EXPECT_EQ(FindGameObjectByPath(nullptr), nullptr);
}

TEST_F(FindAndDescribeTest, FindThroughTheScriptingApi)
{
    GameObject* level = Node("Level");
    GameObject* door = Node("Door", level);
    auto find = BoundFunction<XentraObject* (*)(XentraString*)>("VelmoEngine.GameObject::Find(System.String)");
    EXPECT_EQ(ManagedWrapperGetNativePtr(find(xentra_string_new("Level/Door"))), door);
    EXPECT_EQ(find(nullptr), nullptr);
    EXPECT_EQ(find(xentra_string_new("Level/Window")), nullptr);

    VelmoEngine::GameObject* found = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] { found = VelmoEngine::GameObject::Find(xentra_string_new("/Level")); }), nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_NativeObject, level);
    EXPECT_EQ(found, GetOrCreateManagedWrapper(level));
}

TEST_F(FindAndDescribeTest, ObjectsDescribeThemselvesByNameAndType)
{
    GameObject* player = Node("Player");
    EXPECT_EQ(Text(ObjectToString(nullptr)), "null");
    EXPECT_EQ(Text(ObjectToString(player)), "Player (VelmoEngine.GameObject)");
    EXPECT_EQ(Text(ObjectToString(player->QueryTransform())), "Player (VelmoEngine.Transform)");
    std::string longName(6000, 'n');
    player->SetName(longName.c_str());
    EXPECT_EQ(Text(ObjectToString(player)), longName + " (VelmoEngine.GameObject)");
    player->SetName("Player");

    // A script object is named by its script class.
    ClearCapturedLogs();
    ScriptingObjectPtr behaviour = AddComponentWithType(*player, xentra_class_get_type_object(EnemyClass()));
    EXPECT_TRUE(CapturedLogs().empty());
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(Text(ObjectToString(static_cast<Object*>(ManagedWrapperGetNativePtr(behaviour)))), "Player (Enemy)");

    auto toString = BoundFunction<XentraString* (*)(XentraObject*)>("VelmoEngine.Object::ToString()");
    EXPECT_EQ(Utf8(toString(NewWrapper(player))), "Player (VelmoEngine.GameObject)");
    EXPECT_EQ(Utf8(toString(NewWrapper(nullptr))), "null");

    // Through the managed member, a live wrapper and one whose object is gone.
    auto* wrapper = static_cast<VelmoEngine::Object*>(GetOrCreateManagedWrapper(player));
    XentraString* text = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] { text = wrapper->ToString(); }), nullptr);
    EXPECT_EQ(Utf8(text), "Player (VelmoEngine.GameObject)");
    VelmoEngine::GameObject* gone = xentra_new<VelmoEngine::GameObject>();
    ASSERT_EQ(RunAsInternalCall([&] { text = gone->ToString(); }), nullptr);
    EXPECT_EQ(Utf8(text), "null");
}
