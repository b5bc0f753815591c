// VelmoEngine.CullingGroup: a camera's culling reaches the group's script
// callback event by event; Dispose and the finalizer's failure path destroy
// the native group.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/VelmoEngine/CullingGroup.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/CullingGroup.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace culling_group_api_tests
{

namespace
{
namespace VE = VelmoEngine;

// Checks that culling a camera turns into script events for the spheres of a culling group, and
// that the native group is destroyed however its script object ends. The fixture builds a native
// group and a script object that point at each other. A static listener copies each event it
// receives into a shared list, so the tests read order and count from there. Culling is run
// directly, without rendering. Each test that makes a group also ends it, because the native group
// reads spheres from a vector local to that test.
std::vector<VE::CullingStateEvent>& Heard()
{
    static std::vector<VE::CullingStateEvent> heard;
    return heard;
}

class Listener : public XentraObject
{
public:
    static void OnStateChanged(VE::CullingStateEvent sphere) { Heard().push_back(sphere); }
};

void RegisterListenerScripts(XentraImage* image)
{
    // The name and namespace must match those that Listen looks up.
    XentraClassBuilder<Listener, XentraObject>(image, "CullingGroupTests", "Listener")
        .Method("OnStateChanged", &Listener::OnStateChanged);
}

class CullingGroupApiTest : public RenderingApiTest
{
protected:
    void SetUp() override
    {
        // Declared once per process, and before the base SetUp runs.
        static const bool declared = [] {
            xentra_declare_assembly("CullingGroupTests.dll", &RegisterListenerScripts);
            return true;
        }();
        (void)declared;
        RenderingApiTest::SetUp();
        // The list is static, so events from an earlier test would otherwise still be counted.
        Heard().clear();
    }

    // A native group with its script object, as the engine hands one out.
    VE::CullingGroup* MakeGroup(Camera* target, std::vector<CullingGroupSphere>& spheres)
    {
        // Allocated here and destroyed through the script object, by Dispose or by the finalizer.
        CullingGroup* group = VELMO_NEW(CullingGroup, kMemCulling);
        group->SetTargetCamera(target->GetInstanceID());
        // The group keeps this pointer and reads the spheres at each cull. Callers change the
        // vector in place to move spheres, and must neither let it grow nor let it end before the
        // group does.
        group->SetBoundingSpheres(spheres.data(), static_cast<int>(spheres.size()));
        auto* managed = xentra_new<VE::CullingGroup>();
        managed->m_Ptr = group;
        // The link runs both ways: m_Ptr leads from script to native for Dispose, and the script
        // object leads from native to script for events.
        group->SetScriptObject(managed);
        // Puts the group among those GetCullingGroups returns, which the tests use to see that it
        // is gone.
        group->SetListed(true);
        return managed;
    }

    // Sets a callback bound to the static listener method, without a target object.
    void Listen(VE::CullingGroup* group)
    {
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "CullingGroupTests"));
        ASSERT_NE(image, nullptr);
        XentraClass* listener = xentra_class_from_name(image, "CullingGroupTests", "Listener");
        group->set_onStateChanged(static_cast<VE::CullingGroup::CullingStateChanged*>(xentra_delegate_new(
            XentraClassBinding<VE::CullingGroup::CullingStateChanged>::klass, nullptr, listener->FindMethod("OnStateChanged", 1))));
    }

    void Cull(Camera* camera)
    {
        // The visible set is thrown away; the tests need just the events that culling sends.
        CullingResults results;
        camera->Cull(results);
    }
};
} // namespace

TEST_F(CullingGroupApiTest, CullingTheTargetCameraTellsTheScriptEachChangedSphere)
{
    Camera* camera = MakeObject("Eye", {"Camera"})->QueryComponent<Camera>();
    // The camera looks down +z from the origin.
    std::vector<CullingGroupSphere> spheres = {{Vector3f(0, 0, 10), 1}, {Vector3f(0, 0, -10), 1}};
    VE::CullingGroup* group = MakeGroup(camera, spheres);
    Listen(group);

    Cull(camera);
    // Sphere 0 became visible. Sphere 1 lies behind the camera and was never visible, so it has no
    // change to report.
    ASSERT_EQ(1u, Heard().size());
    EXPECT_EQ(0, Heard()[0].get_index());
    EXPECT_TRUE(Heard()[0].get_hasBecomeVisible());

    // Swaps the contents in place, so sphere 0 is now behind the camera and sphere 1 in front. The
    // group sees this without being told.
    std::swap(spheres[0], spheres[1]);
    Cull(camera);
    ASSERT_EQ(3u, Heard().size());
    // One old event plus two new ones. The sphere that became visible comes before the one that
    // became invisible, although its index is higher.
    EXPECT_EQ(1, Heard()[1].get_index());
    EXPECT_TRUE(Heard()[1].get_hasBecomeVisible());
    EXPECT_EQ(0, Heard()[2].get_index());
    EXPECT_TRUE(Heard()[2].get_hasBecomeInvisible());

    // Without a callback the events are dropped.
    group->set_onStateChanged(nullptr);
    // Swapping back changes both spheres again; the count staying at 3 shows that those two events
    // were dropped.
    std::swap(spheres[0], spheres[1]);
    Cull(camera);
    EXPECT_EQ(3u, Heard().size());

    ASSERT_EQ(RunAsInternalCall([&] { group->Dispose(); }), nullptr);
    // Both sides let go: the script object loses its pointer, and the list of groups is empty.
    EXPECT_EQ(nullptr, group->m_Ptr);
    EXPECT_TRUE(GetCullingGroups().empty());
    // A second Dispose finds nothing left to destroy.
    ASSERT_EQ(RunAsInternalCall([&] { group->Dispose(); }), nullptr);
}

// The engine's call with a null group is a script fault, reported as any
// other null receiver; a live group with no callback hears nothing.
// Scripts name the event record and the group's callback type by these.
TEST_F(CullingGroupApiTest, TheEventAndCallbackTypesHaveTheirScriptNames)
{
    XentraClass* event = XentraClassBinding<VE::CullingStateEvent>::klass;
    XentraClass* callback = XentraClassBinding<VE::CullingGroup::CullingStateChanged>::klass;
    ASSERT_NE(event, nullptr);
    ASSERT_NE(callback, nullptr);
    // GetFullName includes the namespace, while GetName on the callback class gives the bare name.
    EXPECT_EQ(std::string(event->GetFullName().c_str()), "VelmoEngine.CullingStateEvent");
    EXPECT_STREQ(callback->GetName(), "CullingStateChanged");
}

TEST_F(CullingGroupApiTest, SendingEventsToANullGroupRaisesNullReference)
{
    VE::CullingStateEvent events[1] = {};
    // The group is passed as a plain argument to a static function, so a null one has to be
    // rejected inside the call.
    EXPECT_EQ(Raise([&] { VE::CullingGroup::SendEvents(nullptr, events, 1); }).klass, "System.NullReferenceException");
    Camera* camera = MakeObject("Eye", {"Camera"})->QueryComponent<Camera>();
    std::vector<CullingGroupSphere> spheres = {{Vector3f(0, 0, 10), 1}};
    VE::CullingGroup* group = MakeGroup(camera, spheres);
    EXPECT_EQ(RunAsInternalCall([&] { VE::CullingGroup::SendEvents(group, events, 1); }), nullptr);
    EXPECT_TRUE(Heard().empty());
    // Ends the native group before the local spheres it points to go out of scope.
    ASSERT_EQ(RunAsInternalCall([&] { group->Dispose(); }), nullptr);
}

// A group whose script object was collected but not yet finalized still
// culls; its events go nowhere instead of raising into the player.
TEST_F(CullingGroupApiTest, EventsOfAGroupWhoseScriptObjectIsGoneAreDropped)
{
    Camera* camera = MakeObject("Eye", {"Camera"})->QueryComponent<Camera>();
    std::vector<CullingGroupSphere> spheres = {{Vector3f(0, 0, 10), 1}};
    VE::CullingGroup* group = MakeGroup(camera, spheres);
    CullingGroup* native = static_cast<CullingGroup*>(group->m_Ptr);
    // Cuts the link from native to script and leaves m_Ptr alone, as if the script object had been
    // collected.
    native->SetScriptObject(nullptr);
    // An exception raised during culling would otherwise abort the process. With the abort off it
    // reaches the log, where the check below can find it. The setting is global, so it is restored
    // right after the cull.
    xentra_set_unhandled_exception_abort(false);
    ClearCapturedLogs();
    Cull(camera);
    xentra_set_unhandled_exception_abort(true);
    EXPECT_FALSE(WasLogged("NullReferenceException"));
    // Restores the link before the group is disposed through its script object.
    native->SetScriptObject(group);
    ASSERT_EQ(RunAsInternalCall([&] { group->Dispose(); }), nullptr);
}

TEST_F(CullingGroupApiTest, AGroupCollectedUndisposedLogsAndIsDestroyedOnTheMainThread)
{
    Camera* camera = MakeObject("Eye", {"Camera"})->QueryComponent<Camera>();
    std::vector<CullingGroupSphere> spheres = {{Vector3f(0, 0, 10), 1}};
    VE::CullingGroup* group = MakeGroup(camera, spheres);
    ClearCapturedLogs();
    // Called directly, so the test does not depend on when a collection happens. The native group
    // is still alive at this point, which is what makes the finalizer log.
    ASSERT_EQ(RunAsInternalCall([&] { group->Finalize(); }), nullptr);
    EXPECT_TRUE(WasLogged("Culling group was not disposed. You have to call Dispose explicitly from the main thread."));
    EXPECT_EQ(LoggedLine("Culling group was not disposed."), 232);
    // The failure path cleans up too: the pointer is cleared, and the group is no longer listed.
    EXPECT_EQ(nullptr, group->m_Ptr);
    EXPECT_TRUE(GetCullingGroups().empty());

    // A disposed group finalizes quietly.
    VE::CullingGroup* disposed = MakeGroup(camera, spheres);
    ASSERT_EQ(RunAsInternalCall([&] { disposed->Dispose(); }), nullptr);
    // Removes the message logged by the first group, which would otherwise be found by the check
    // below.
    ClearCapturedLogs();
    disposed->Finalize();
    EXPECT_FALSE(WasLogged("Culling group was not disposed"));
}

}  // namespace culling_group_api_tests
