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

namespace find_and_describe_tests
{

namespace
{
// Adds nothing to MonoBehaviour; it exists so that there is a script class whose text can be told
// apart from that of the engine types.
class Enemy : public VelmoEngine::MonoBehaviour
{
};

// The game's script class, in an assembly of its own.
XentraClass* EnemyClass()
{
    // The static's initializer runs on the first call only, so the assembly is declared once per
    // process even though SetUp() calls this for each test. Later calls return the same class
    // pointer.
    static XentraClass* klass = [] {
        // The declaration has to come before the open below, which asks for the assembly by name
        // without the ".dll" ending.
        xentra_declare_assembly("FindTestScripts.dll", [](XentraImage* image) {
            XentraClassBuilder<Enemy, VelmoEngine::MonoBehaviour>(image, "Game", "Enemy");
        });
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "FindTestScripts"));
        return xentra_class_from_name(image, "Game", "Enemy");
    }();
    return klass;
}

class FindAndDescribeTest : public BindingsScriptedObjectTest
{
protected:
    void SetUp() override
    {
        BindingsScriptedObjectTest::SetUp();
        // The script manager maps engine types to their managed classes.
        EnemyClass();
        // FindTestScripts.dll is declared only inside EnemyClass(), so that call must stay ahead
        // of this one.
        WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "FindTestScripts.dll"});
        // Drops whatever start-up logged, so a test sees only its own messages.
        ClearCapturedLogs();
    }
};

std::string Text(const core::string& s) { return s.c_str(); }
// A null string reads as "<null>", which keeps it distinct from "null", the text that describes a
// missing object. The result is copied into a std::string before the temporary conversion buffer
// goes away.
std::string Utf8(XentraString* s) { return s ? xentra_string_to_utf8(s).c_str() : "<null>"; }

} // namespace

TEST_F(FindAndDescribeTest, GameObjectsAreFoundByNameAndPathActiveOnesFirst)
{
    GameObject* level = NewNode("Level");
    GameObject* levelDoor = NewNode("Door", level);
    GameObject* handle = NewNode("Handle", levelDoor);
    GameObject* hidden = NewNode("Hidden", level);
    hidden->Deactivate(0);
    // Shares its name with the door under Level, so "/Door" and "/Level/Door" must lead to
    // different objects. The bare name "Door" is not in the table, so its result is not pinned
    // down here.
    GameObject* rootDoor = NewNode("Door");
    GameObject* sleeping = NewNode("Sleeping");
    GameObject* eye = NewNode("Eye", sleeping);
    // Eye is not deactivated itself but sits under an inactive parent; both stay findable.
    sleeping->Deactivate(0);
    // The slash belongs to the name. No object is called "Odd", so "Odd/Name" can only succeed by
    // matching the whole name.
    GameObject* odd = NewNode("Odd/Name");
    // Of two game objects with one name the active one wins, whichever was
    // made first.
    GameObject* sleepingTwin = NewNode("Twin");
    // The inactive twin is made first, so a search that simply took the earliest match would fail
    // the "Twin" case.
    sleepingTwin->Deactivate(0);
    GameObject* twin = NewNode("Twin");
    // A game object of an asset file is never found.
    GameObject* asset = NewNode("Asset");
    asset->Deactivate(0);
    // Sleeping is inactive too and is still found, so it is this flag that makes "Asset" come back
    // null.
    asset->SetIsPersistent(true);
    NewNode("a");
    NewNode("b", NewNode("a2"));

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
    GameObject* level = NewNode("Level");
    GameObject* door = NewNode("Door", level);
    // The function type must agree with the binding: a managed string in, a managed object out.
    auto find = BoundFunction<XentraObject* (*)(XentraString*)>("VelmoEngine.GameObject::Find(System.String)");
    EXPECT_EQ(ManagedWrapperGetNativePtr(find(xentra_string_new("Level/Door"))), door);
    EXPECT_EQ(find(nullptr), nullptr);
    EXPECT_EQ(find(xentra_string_new("Level/Window")), nullptr);

    VelmoEngine::GameObject* found = nullptr;
    // The return value is the one checked against null, so the found object leaves through the
    // captured variable.
    ASSERT_EQ(RunAsInternalCall([&] { found = VelmoEngine::GameObject::Find(xentra_string_new("/Level")); }), nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_NativeObject, level);
    // Find hands back the object's existing wrapper instead of a second one, so comparing
    // references works.
    EXPECT_EQ(found, GetOrCreateManagedWrapper(level));
}

TEST_F(FindAndDescribeTest, ObjectsDescribeThemselvesByNameAndType)
{
    GameObject* player = NewNode("Player");
    EXPECT_EQ(Text(ObjectToString(nullptr)), "null");
    EXPECT_EQ(Text(ObjectToString(player)), "Player (VelmoEngine.GameObject)");
    EXPECT_EQ(Text(ObjectToString(player->QueryTransform())), "Player (VelmoEngine.Transform)");
    // Guards against a fixed-size buffer: 6000 characters of name plus 25 of suffix must come out
    // uncut.
    std::string longName(6000, 'n');
    player->SetName(longName.c_str());
    EXPECT_EQ(Text(ObjectToString(player)), longName + " (VelmoEngine.GameObject)");
    player->SetName("Player");

    // A script object is named by its script class.
    ClearCapturedLogs();
    ScriptingObjectPtr behaviour = AddComponentWithType(*player, xentra_class_get_type_object(EnemyClass()));
    EXPECT_TRUE(CapturedLogs().empty());
    ASSERT_NE(behaviour, nullptr);
    // The class is registered in the namespace "Game", yet the text holds only "Enemy", while
    // engine types carry their namespace.
    EXPECT_EQ(Text(ObjectToString(static_cast<Object*>(ManagedWrapperGetNativePtr(behaviour)))), "Player (Enemy)");

    auto toString = BoundFunction<XentraString* (*)(XentraObject*)>("VelmoEngine.Object::ToString()");
    EXPECT_EQ(Utf8(toString(NewWrapper(player))), "Player (VelmoEngine.GameObject)");
    EXPECT_EQ(Utf8(toString(NewWrapper(nullptr))), "null");

    // Through the managed member, a live wrapper and one whose object is gone.
    auto* wrapper = static_cast<VelmoEngine::Object*>(GetOrCreateManagedWrapper(player));
    XentraString* text = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] { text = wrapper->ToString(); }), nullptr);
    EXPECT_EQ(Utf8(text), "Player (VelmoEngine.GameObject)");
    // Created directly, with no native object attached to it.
    VelmoEngine::GameObject* gone = xentra_new<VelmoEngine::GameObject>();
    ASSERT_EQ(RunAsInternalCall([&] { text = gone->ToString(); }), nullptr);
    // The variable still held the player's text before this call, so "null" also shows that it was
    // overwritten.
    EXPECT_EQ(Utf8(text), "null");
}

}  // namespace find_and_describe_tests
