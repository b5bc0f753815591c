// Debug, Time, Screen, SystemInfo and Transform over live engine objects.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "Managed/VelmoEngine/Debug.h"
#include "Managed/VelmoEngine/DeviceAndLayout.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Input.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/Transform.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
namespace VE = VelmoEngine;

// Fixture for the tests below: a scripted-object test world extended with live time and input
// managers, so the static facades Time and Input have an engine object to reach. Tests make native
// objects, take their managed wrappers through TransformOf, call the facade, and then compare
// either the returned value, the captured log or the raised exception.
class ApiFacadeTest : public BindingsScriptedObjectTest
{
protected:
    // Both managers have to be registered as classes here because SetUp instantiates them.
    void RegisterClasses() override
    {
        BindingsScriptedObjectTest::RegisterClasses();
        TimeManager::RegisterClass();
        InputManager::RegisterClass();
    }
    void SetUp() override
    {
        // The order matters: the base builds the world, the managers come next, then the script
        // manager wakes with the two assemblies whose classes the tests use. Clearing the logs
        // comes last, so that anything logged during startup can't be mistaken for a test's own
        // message.
        BindingsScriptedObjectTest::SetUp();
        MakeGameManager<TimeManager>(kTimeManager);
        MakeGameManager<InputManager>(kInputManager);
        WakeScriptManager({"VelmoEngine.dll", "VelmoEngine.CoreModule.dll"});
        ClearCapturedLogs();
    }
    // The cast is unchecked, so it relies on the wrapper of a transform component being the
    // managed Transform class, which TransformMovesAndRotates verifies by name. Tests also compare
    // these pointers directly, which works because asking again for the same component yields the
    // same wrapper.
    static VE::Transform* TransformOf(GameObject* go)
    {
        return static_cast<VE::Transform*>(GetOrCreateManagedWrapper(go->QueryTransform()));
    }
};

// Compares each component with an absolute tolerance. It is meant for results that went through a
// rotation, where sine and cosine leave small rounding errors; values expected to be exact use
// EqualsValue instead.
void ExpectNear(VE::Vector3 a, VE::Vector3 b, float eps = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Returns null when nothing has been captured. The pointer refers into the capture list, so call
// this again after each logging call rather than keeping the result.
const CapturedLog* LastLog()
{
    return CapturedLogs().empty() ? nullptr : &CapturedLogs().back();
}

TEST_F(ApiFacadeTest, DebugLogsThroughTheLoggerWithTypeAndContext)
{
    GameObject* go = NewNode("Speaker");
    auto* context = static_cast<VE::Object*>(GetOrCreateManagedWrapper(go));
    // A null result means the lambda raised no managed exception. The first check of LastLog is an
    // ASSERT because the lines after it dereference the pointer.
    ASSERT_EQ(RunAsInternalCall([&] { VE::Debug::LogWarningContext(xentra_string_new("careful"), context); }), nullptr);
    ASSERT_NE(LastLog(), nullptr);
    EXPECT_EQ(LastLog()->message, "careful");
    // The mode is a set of flags, so the test masks out one bit instead of comparing the whole
    // value.
    EXPECT_NE(LastLog()->mode & kLogScriptingWarning, 0);
    EXPECT_EQ(LastLog()->instanceID, go->GetInstanceID());

    // The cast selects the overload that takes a managed object, as it does for the null message
    // further down.
    ASSERT_EQ(RunAsInternalCall([] { VE::Debug::LogError(static_cast<XentraObject*>(xentra_string_new("e"))); }), nullptr);
    EXPECT_NE(LastLog()->mode & kLogScriptingError, 0);

    // A null message logs the logger's text for null; a value logs its own text.
    ASSERT_EQ(RunAsInternalCall([] { VE::Debug::Log(static_cast<XentraObject*>(nullptr)); }), nullptr);
    EXPECT_EQ(LastLog()->message, "Null");
    VE::Vector3 v = {1, 2, 3};
    // Boxing wraps the struct in a managed object that carries its class, which is how Log can
    // find the vector's own text: {1, 2, 3} becomes "(1.0, 2.0, 3.0)", with one decimal each.
    ASSERT_EQ(RunAsInternalCall([&] { VE::Debug::Log(xentra_value_box(XentraClassBinding<VE::Vector3>::klass, &v)); }), nullptr);
    EXPECT_EQ(LastLog()->message, "(1.0, 2.0, 3.0)");
    // An empty class name in the result of Raise means that nothing was raised.
    EXPECT_EQ(Raise([] { VE::Debug::DrawRayWhite({0, 0, 0}, {1, 0, 0}); }).klass, "");
    // Gizmos draw nothing in the player and raise nothing either.
    const size_t logged = CapturedLogs().size();
    EXPECT_EQ(Raise([] {
                  VE::Gizmos::set_color(VE::Color::get_red());
                  VE::Gizmos::DrawLine({0, 0, 0}, {1, 1, 1});
                  VE::Gizmos::DrawWireSphere({0, 0, 0}, 2);
                  VE::Gizmos::DrawWireCube({0, 0, 0}, {1, 1, 1});
                  VE::Gizmos::DrawIcon({0, 0, 0}, xentra_string_new("icon"), true);
              }).klass,
              "");
    EXPECT_EQ(CapturedLogs().size(), logged);
}

// Scripts reach these classes and members by name.
TEST_F(ApiFacadeTest, LogPipelineAndNotificationMembersHaveTheirScriptNames)
{
    XentraImage* core = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll"));
    ASSERT_NE(core, nullptr);
    const std::pair<const char*, const char*> classes[] = {{"VelmoEngine", "LogHandlerInterface"},
                                                           {"VelmoEngine", "LoggerInterface"},
                                                           {"VelmoEngine.Experimental.Rendering", "RenderPipelineInterface"},
                                                           {"VelmoEngine.Experimental.Rendering", "RenderPipelineAssetInterface"}};
    for (const auto& [nameSpace, name] : classes)
        EXPECT_NE(xentra_class_from_name(core, nameSpace, name), nullptr) << name;
    XentraClass* logger = XentraClassBinding<VE::Logger>::klass;
    ASSERT_NE(logger, nullptr);
    // The second argument of FindMethod is the parameter count, so a change of signature fails
    // this check just as a rename does.
    EXPECT_NE(logger->FindMethod("PassesFilter", 1), nullptr);
    EXPECT_NE(logger->FindMethod("MessageText", 1), nullptr);
    XentraClass* notification = XentraClassBinding<VE::iOS::LocalNotification>::klass;
    ASSERT_NE(notification, nullptr);
    EXPECT_NE(notification->GetFieldByName("referenceDateTicks"), nullptr);
}

TEST_F(ApiFacadeTest, LoggerFiltersByType)
{
    // This is the logger that Debug itself writes through, so filter changes made here affect the
    // Debug::Log call below. That is why the filter and the enabled flag are set back after use.
    VE::Logger* logger = VE::Debug::get_logger();
    // Each row gives a filter, a message type and whether it passes. Filter Log lets Error and
    // Exception through, filter Warning drops Log but keeps Error, and filter Exception drops even
    // Error while keeping Exception.
    struct Case
    {
        VE::LogType filter, type;
        bool passes;
    } cases[] = {{VE::LogType::Log, VE::LogType::Error, true},     {VE::LogType::Log, VE::LogType::Exception, true},
                 {VE::LogType::Warning, VE::LogType::Log, false},  {VE::LogType::Warning, VE::LogType::Error, true},
                 {VE::LogType::Exception, VE::LogType::Error, false}, {VE::LogType::Exception, VE::LogType::Exception, true}};
    for (const Case& c : cases)
    {
        logger->set_filterLogType(c.filter);
        EXPECT_EQ(logger->PassesFilter(c.type), c.passes) << int(c.filter) << " " << int(c.type);
    }
    logger->set_filterLogType(VE::LogType::Warning);
    size_t before = CapturedLogs().size();
    ASSERT_EQ(RunAsInternalCall([] { VE::Debug::Log("filtered"); }), nullptr);
    EXPECT_EQ(CapturedLogs().size(), before);
    // With the filter back at Log, which the table shows lets exceptions through, the refusal that
    // follows can only come from the enabled flag.
    logger->set_filterLogType(VE::LogType::Log);
    logger->set_logEnabled(false);
    EXPECT_FALSE(logger->PassesFilter(VE::LogType::Exception));
    logger->set_logEnabled(true);

    // A format error propagates and nothing is logged.
    before = CapturedLogs().size();
    XentraArrayRef<XentraObject*> none;
    // With an empty argument array, the placeholder {3} points past the end, which makes
    // formatting fail.
    none.array = xentra_array_new(xentra_core_classes().object, 0);
    EXPECT_NE(Raise([&] { VE::Debug::LogFormat(xentra_string_new("{3}"), none); }).klass, "");
    EXPECT_EQ(CapturedLogs().size(), before);
}

TEST_F(ApiFacadeTest, TimeAndSystemInfoReachTheEngine)
{
    // The fixed step is clamped to the range 0.0001 to 10: zero is raised to the lower bound and
    // 100 is cut to the upper one, without an exception in either case.
    ASSERT_EQ(RunAsInternalCall([] { VE::Time::set_fixedDeltaTime(0.0f); }), nullptr);
    EXPECT_FLOAT_EQ(VE::Time::get_fixedDeltaTime(), 0.0001f);
    ASSERT_EQ(RunAsInternalCall([] { VE::Time::set_fixedDeltaTime(100.0f); }), nullptr);
    EXPECT_FLOAT_EQ(VE::Time::get_fixedDeltaTime(), 10.0f);
    // Leaves an ordinary in-range step behind instead of the clamped maximum.
    VE::Time::set_fixedDeltaTime(0.02f);
    EXPECT_EQ(VE::Time::get_frameCount(), GetTimeManager().GetFrameCount());
    EXPECT_GE(VE::SystemInfo::get_processorCount(), 1);
    Raised raised = Raise([] { VE::SystemInfo::SupportsRenderTextureFormat(28); });
    EXPECT_EQ(raised.klass, "System.ArgumentException");
    EXPECT_EQ(raised.message, "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    EXPECT_EQ(VE::SystemInfo::get_deviceType(), 1);
}

TEST_F(ApiFacadeTest, TransformMovesAndRotates)
{
    GameObject* parentObject = NewNode("Parent");
    GameObject* childObject = NewNode("Child", parentObject);
    VE::Transform* parent = TransformOf(parentObject);
    VE::Transform* child = TransformOf(childObject);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(std::string(child->GetClass()->GetFullName().c_str()), "VelmoEngine.Transform");

    ASSERT_EQ(RunAsInternalCall([&] {
                  parent->set_position({1, 0, 0});
                  parent->set_rotation(VE::Quaternion::Euler(0, 90, 0));
                  child->set_localPosition({0, 0, 1});
              }),
              nullptr);
    // A 90 degree turn about y carries +z onto +x, so the child's local (0, 0, 1) becomes (1, 0,
    // 0); adding the parent's position (1, 0, 0) gives (2, 0, 0).
    ExpectNear(child->get_position(), {2, 0, 0});
    ExpectNear(parent->get_forward(), {1, 0, 0});
    // The world point is the child's own position, so it maps to the child's local origin.
    ExpectNear(child->InverseTransformPoint({2, 0, 0}), {0, 0, 0});
    EXPECT_EQ(child->get_parent(), parent);
    EXPECT_TRUE(child->IsChildOf(parent));

    // The unrotated directions are exact.
    GameObject* plain = NewNode("Plain");
    VE::Transform* p = TransformOf(plain);
    EXPECT_TRUE(p->get_right().EqualsValue({1, 0, 0}));
    EXPECT_TRUE(p->get_up().EqualsValue({0, 1, 0}));
    EXPECT_TRUE(p->get_forward().EqualsValue({0, 0, 1}));

    // Rotate in self space changes only the local rotation; in world space
    // it gives q * r.
    VE::Quaternion before = child->get_rotation();
    ASSERT_EQ(RunAsInternalCall([&] { child->RotateSelf({0, 90, 0}); }), nullptr);
    // The child's local rotation was still identity, so it now equals the applied turn alone; the
    // parent's 90 degrees show up only in the world rotation.
    EXPECT_TRUE(child->get_localRotation() == VE::Quaternion::Euler(0, 90, 0));
    // Resetting the local rotation leaves the child with just the parent's 90 degrees in world
    // space, a known start for the world-space case.
    child->set_localRotation(VE::Quaternion::identityQuaternion);
    before = child->get_rotation();
    ASSERT_EQ(RunAsInternalCall([&] { child->Rotate({0, 90, 0}, VE::Space::World); }), nullptr);
    EXPECT_TRUE(child->get_rotation() == VE::Quaternion::Euler(0, 90, 0) * before);

    // RotateAround a point half a turn.
    p->set_position({1, 0, 0});
    ASSERT_EQ(RunAsInternalCall([&] { p->RotateAround({0, 0, 0}, {0, 1, 0}, 180.0f); }), nullptr);
    // Half a turn about the y axis through the origin takes (1, 0, 0) to (-1, 0, 0). The object's
    // own orientation turns along with its position, so forward flips from +z to -z.
    ExpectNear(p->get_position(), {-1, 0, 0});
    ExpectNear(p->get_forward(), {0, 0, -1});

    // LookAt a null or destroyed target changes nothing.
    VE::Quaternion kept = p->get_rotation();
    ASSERT_EQ(RunAsInternalCall([&] { p->LookAtTargetUp(nullptr); }), nullptr);
    // A wrapper made directly has no engine object behind it, so it stands in for a destroyed
    // transform: the pointer is not null, yet it must be treated as if it were.
    VE::Transform* gone = xentra_new<VE::Transform>();
    ASSERT_EQ(RunAsInternalCall([&] { p->LookAtTargetUp(gone); }), nullptr);
    EXPECT_TRUE(p->get_rotation().EqualsValue(kept));
    // Seen from (-1, 0, 0), the target lies at offset (0, 0, 5), so forward becomes +z again and
    // undoes the half turn above.
    ASSERT_EQ(RunAsInternalCall([&] { p->LookAtPoint({-1, 0, 5}); }), nullptr);
    ExpectNear(p->get_forward(), {0, 0, 1});
}

TEST_F(ApiFacadeTest, TransformChildrenAndErrors)
{
    GameObject* root = NewNode("Root");
    NewNode("A", root);
    GameObject* b = NewNode("B", root);
    NewNode("C", root);
    VE::Transform* t = TransformOf(root);
    ASSERT_EQ(t->get_childCount(), 3);

    XentraIEnumerator* e = t->GetEnumerator();
    // The enumerator starts before the first child, so reading Current ahead of the first MoveNext
    // is an out-of-bounds access and raises the same message as GetChild with a bad index.
    Raised early = Raise([&] { e->get_Current(); });
    EXPECT_EQ(early.klass, "VelmoEngine.VelmoException");
    EXPECT_EQ(early.message, "Transform child out of bounds");
    std::string names;
    while (e->MoveNext())
        names += xentra_string_to_utf8(static_cast<VE::Transform*>(e->get_Current())->get_name()).c_str();
    EXPECT_EQ(names, "ABC");

    // Removing a child during the walk stops it one step earlier.
    e->Reset();
    int steps = 0;
    // The child count is read afresh on each step. The first step lands on A and detaches B,
    // leaving A and C; the second lands on C at index 1; the third finds index 2 beyond the two
    // remaining children and stops.
    while (e->MoveNext())
    {
        if (steps++ == 0)
            TransformOf(b)->SetParent(nullptr, true);
    }
    EXPECT_EQ(steps, 2);

    EXPECT_EQ(Raise([&] { t->GetChild(5); }).message, "Transform child out of bounds");
    EXPECT_EQ(t->Find(xentra_string_new("C"))->get_name() != nullptr, true);
    // A path from the roots names whole objects: "Bo" with a child "x" is
    // not "/Box".
    GameObject* bo = NewNode("Bo");
    GameObject* x = NewNode("x", bo);
    EXPECT_EQ(t->Find(xentra_string_new("/Box")), nullptr);
    EXPECT_EQ(t->Find(xentra_string_new("/Bo/x")), TransformOf(x));
    // A leading slash starts the search at the root objects instead of below t, which is how t can
    // find itself.
    EXPECT_EQ(t->Find(xentra_string_new("/Root")), t);
    // The reverse of the "/Box" case: a path that is only the beginning of a root's name doesn't
    // match either.
    EXPECT_EQ(t->Find(xentra_string_new("/Roo")), nullptr);
    EXPECT_EQ(t->Find(xentra_string_new("/")), nullptr);
    VE::Transform* gone = xentra_new<VE::Transform>();
    // Using a wrapper without an engine object as the receiver raises, unlike passing one as a
    // LookAt target, which is quietly ignored.
    EXPECT_EQ(Raise([&] { gone->get_position(); }).klass, "System.NullReferenceException");
    EXPECT_EQ(Raise([&] { gone->get_forward(); }).klass, "System.NullReferenceException");
}
} // namespace

namespace
{
TEST_F(ApiFacadeTest, InputRefusesBadIndicesAndKeepsOneGyroscope)
{
    ASSERT_EQ(VE::Input::get_touchCount(), 0);
    // With no touches the result is an empty array, not null, so scripts can loop over it without
    // a check.
    XentraArrayRef<VE::Touch> none = VE::Input::get_touches();
    ASSERT_TRUE(none);
    EXPECT_EQ(none.Length(), 0u);
    // The count itself is the first index past the end, here 0, so this tests the exact boundary.
    Raised raised = Raise([] { VE::Input::GetTouch(VE::Input::get_touchCount()); });
    EXPECT_EQ(raised.klass, "System.ArgumentException");
    EXPECT_EQ(raised.message, "Index out of bounds.");
    raised = Raise([] { VE::Input::GetMouseButton(7); });
    EXPECT_EQ(raised.klass, "System.ArgumentException");
    EXPECT_EQ(raised.message, "Invalid mouse button index.");
    EXPECT_EQ(Raise([] { VE::Input::GetMouseButtonDown(-1); }).message, "Invalid mouse button index.");
    // Compares the pointers: repeated calls must hand out the same object.
    EXPECT_EQ(VE::Input::get_gyro(), VE::Input::get_gyro());
    EXPECT_TRUE(VE::Input::get_touchSupported());
    EXPECT_FALSE(VE::Input::get_mousePresent());
}
// Scripts read a touch through accessors named like the record's fields.
TEST_F(ApiFacadeTest, TouchAccessorsAreNamedLikeTheRecordsFields)
{
    XentraClass* touch = XentraClassBinding<VE::Touch>::klass;
    ASSERT_NE(touch, nullptr);
    const char* const accessors[] = {"get_fingerId", "get_position", "get_rawPosition", "get_positionDelta", "get_timeDelta",
                                     "get_tapCount", "get_phase", "get_type", "get_pressure", "get_maximumPossiblePressure",
                                     "get_radius", "get_radiusVariance", "get_altitudeAngle", "get_azimuthAngle"};
    for (const char* name : accessors)
        EXPECT_NE(touch->FindMethod(name, 0), nullptr) << name;

    const XentraMethod* positionDelta = touch->FindMethod("get_positionDelta", 0);
    const XentraMethod* timeDelta = touch->FindMethod("get_timeDelta", 0);
    ASSERT_NE(positionDelta, nullptr);
    ASSERT_NE(timeDelta, nullptr);
    // For a method of a value type, the receiver passed to xentra_runtime_invoke is a pointer to
    // the raw struct, so the record needs no boxing. The sample values are exact in binary
    // floating point, which allows plain equality below.
    VE::Touch record = {};
    record.m_PositionDelta = {3.5f, -2.0f};
    record.m_TimeDelta = 0.25f;
    XentraException* error = nullptr;
    // The getter takes no parameters, hence the null argument list. Its value-type result comes
    // back boxed and must be unboxed, but only after the error and null checks have passed.
    XentraObject* delta = xentra_runtime_invoke(positionDelta, &record, nullptr, &error);
    ASSERT_EQ(error, nullptr);
    ASSERT_NE(delta, nullptr);
    EXPECT_EQ(static_cast<VE::Vector2*>(xentra_object_unbox(delta))->x, 3.5f);
    EXPECT_EQ(static_cast<VE::Vector2*>(xentra_object_unbox(delta))->y, -2.0f);
    XentraObject* seconds = xentra_runtime_invoke(timeDelta, &record, nullptr, &error);
    ASSERT_EQ(error, nullptr);
    ASSERT_NE(seconds, nullptr);
    EXPECT_EQ(*static_cast<float*>(xentra_object_unbox(seconds)), 0.25f);
}
} // namespace
