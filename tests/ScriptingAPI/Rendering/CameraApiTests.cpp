// VelmoEngine.Camera over the engine's cameras: conversions, masks, the
// main camera, the camera list and the callback lists.

#include <gtest/gtest.h>

#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/PlayerPrefs.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Transform/Transform.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
namespace VE = VelmoEngine;

// Drives the managed Camera and QualitySettings members against native objects and compares both
// sides. The camera callbacks are static script methods that append a line to one shared list,
// which lets a test read the order in which a render called them. Tests create a native camera and
// work through its managed wrapper, reaching back to the native object for what is set up outside
// script. Calls that may raise run inside a helper that hands back the exception. The list and the
// static callback fields outlive a test, so the test using them has to clear them itself.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// Handlers a script adds to the camera callback lists.
class CameraListener : public XentraObject
{
public:
    // Writes the event and the name of the native camera's object, such as "prerender Eye". The
    // name shows which camera was passed as well as that the handler ran; a missing wrapper or
    // native object is written as "null".
    static void Note(const char* what, VE::Camera* camera)
    {
        const ::Camera* native = camera ? static_cast<const ::Camera*>(camera->m_NativeObject) : nullptr;
        Heard().push_back(std::string(what) + " " + (native ? native->GetGameObject().GetName() : "null"));
    }
    static void PreCullA(VE::Camera* camera) { Note("precull-a", camera); }
    static void PreCullB(VE::Camera* camera) { Note("precull-b", camera); }
    static void PreRender(VE::Camera* camera) { Note("prerender", camera); }
    static void PostRender(VE::Camera* camera) { Note("postrender", camera); }
};

void RegisterCameraListener(XentraImage* image)
{
    // The registered names are the ones Handler looks up, so the two must stay in step.
    XentraClassBuilder<CameraListener, XentraObject>(image, "CameraApiTests", "Listener")
        .Method("PreCullA", &CameraListener::PreCullA)
        .Method("PreCullB", &CameraListener::PreCullB)
        .Method("PreRender", &CameraListener::PreRender)
        .Method("PostRender", &CameraListener::PostRender);
}

// Turns a listener method's name into a camera callback. The assembly is declared on the first
// call and looked up by name on each one. The delegate has no target because the listener methods
// are static, and the 1 is the method's parameter count.
VE::Camera::CameraCallback* Handler(const char* method)
{
    static const bool declared = [] {
        xentra_declare_assembly("CameraApiTests.dll", &RegisterCameraListener);
        return true;
    }();
    (void)declared;
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "CameraApiTests"));
    XentraClass* listener = xentra_class_from_name(image, "CameraApiTests", "Listener");
    return static_cast<VE::Camera::CameraCallback*>(xentra_delegate_new(
        XentraClassBinding<VE::Camera::CameraCallback>::klass, nullptr, listener->FindMethod(method, 1)));
}

class CameraApiTest : public RenderingApiTest
{
protected:
    // Makes an object with a native camera and returns the camera's managed wrapper. The tag
    // decides whether the camera can be the main one, and the default of 0 leaves it out.
    VE::Camera* NewCamera(const char* name, uint16_t tag = 0)
    {
        GameObject* go = MakeObject(name, {"Camera"});
        go->SetTagInternal(tag);
        return reinterpret_cast<VE::Camera*>(GetOrCreateManagedWrapper(go->QueryComponent<Camera>()));
    }
    // Requires a wrapper whose native camera still exists, since the pointer is dereferenced
    // unchecked.
    static Camera& Native(VE::Camera* camera) { return *static_cast<Camera*>(camera->m_NativeObject); }
};
} // namespace

TEST_F(CameraApiTest, ConversionsAreTheNativeCamerasAndMasksRoundTrip)
{
    VE::Camera* camera = NewCamera("Eye");
    // Puts the camera 10 units in front of the plane z = 0, level with the point (1, 2, 0), so
    // that point lands in the middle of the view at distance 10.
    Native(camera).GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, -10));
    VE::Vector3 screen = {}, back = {}, viewport = {};
    VE::Ray ray = {};
    VE::Rect rect = {};
    int32_t width = 0, mask = 0, events = 0;
    float fov = 0;
    ASSERT_EQ(RunAsInternalCall([&] {
                  screen = camera->WorldToScreenPoint({1, 2, 0});
                  // Starts 8 pixels to the right of the centre at the same depth, so the way back
                  // must end on z = 0 with x above 1.
                  back = camera->ScreenToWorldPoint({screen.x + 8, screen.y, 10});
                  viewport = camera->WorldToViewportPoint({1, 2, 0});
                  ray = camera->ScreenPointToRay({16, 16, 0});
                  rect = camera->get_pixelRect();
                  width = camera->get_pixelWidth();
                  // Bits 31 and 0. The script type is a signed int, so the mask travels as a
                  // negative number and is compared as unsigned below.
                  camera->set_cullingMask(static_cast<int32_t>(0x80000001u));
                  mask = camera->get_cullingMask();
                  camera->set_eventMask(6);
                  events = camera->get_eventMask();
                  camera->set_fieldOfView(30);
                  fov = camera->get_fieldOfView();
              }),
              nullptr);
    // The native camera's own answer is the reference; the fixed numbers after it guard against
    // both sides being wrong together.
    const Vector3f expected = Native(camera).WorldToScreenPoint(Vector3f(1, 2, 0));
    EXPECT_FLOAT_EQ(screen.x, expected.x);
    EXPECT_FLOAT_EQ(screen.y, expected.y);
    // The view is 32 pixels wide, so its centre is at 16. In viewport units the same point is at
    // 0.5.
    EXPECT_NEAR(screen.x, 16.0f, 1e-3f);
    EXPECT_NEAR(back.z, 0.0f, 1e-3f);
    EXPECT_GT(back.x, 1.0f);
    EXPECT_NEAR(viewport.x, 0.5f, 1e-5f);
    EXPECT_NEAR(viewport.z, 10.0f, 1e-3f);
    // The ray starts on the near clip plane and not at the camera, so the near distance is added
    // to -10.
    EXPECT_NEAR(ray.m_Origin.z, -10.0f + Native(camera).GetNearClipPlane(), 1e-3f);
    EXPECT_NEAR(ray.m_Direction.z, 1.0f, 1e-5f);
    EXPECT_EQ(rect.width, 32.0f);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(static_cast<uint32_t>(mask), 0x80000001u);
    EXPECT_EQ(events, 6);
    EXPECT_EQ(fov, 30.0f);
}

TEST_F(CameraApiTest, MainCameraAndTheCameraList)
{
    VE::Camera* plain = NewCamera("Plain");
    VE::Camera* main = nullptr;
    // One enabled camera exists, but its tag does not make it the main camera.
    ASSERT_EQ(RunAsInternalCall([&] { main = VE::Camera::get_main(); }), nullptr);
    EXPECT_EQ(main, nullptr);
    VE::Camera* tagged = NewCamera("Tagged", 5);
    ASSERT_EQ(RunAsInternalCall([&] { main = VE::Camera::get_main(); }), nullptr);
    EXPECT_EQ(main, tagged);
    // Disabling takes the camera out of both lookups: there is no main camera, and the list below
    // counts one camera instead of two.
    Native(tagged).SetEnabled(false);
    ASSERT_EQ(RunAsInternalCall([&] { main = VE::Camera::get_main(); }), nullptr);
    EXPECT_EQ(main, nullptr);

    int32_t count = 0, filled = 0;
    XentraArrayRef<VE::Camera*> exact{};
    ASSERT_EQ(RunAsInternalCall([&] {
                  count = VE::Camera::get_allCamerasCount();
                  // The array is sized from the count read just before, which is the pattern the
                  // fill call expects of a script.
                  exact.array = xentra_array_new(XentraClassOf<VE::Camera>::Get(), static_cast<uint32_t>(count));
                  filled = VE::Camera::GetAllCameras(exact);
              }),
              nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(exact.Data()[0], plain);
    // Length 0 against one camera: too short raises an argument error, while a null array raises a
    // null reference.
    XentraArrayRef<VE::Camera*> shorter{xentra_array_new(XentraClassOf<VE::Camera>::Get(), 0)};
    const Raised raised = Raise([&] { VE::Camera::GetAllCameras(shorter); });
    EXPECT_EQ(raised.klass, "System.ArgumentException");
    EXPECT_EQ(raised.message, "Passed in array to fill with cameras is to small to hold the number of cameras. Use "
                              "Camera.allCamerasCount to get the needed size.");
    EXPECT_EQ(Raise([&] { VE::Camera::GetAllCameras(XentraArrayRef<VE::Camera*>{}); }).klass, "System.NullReferenceException");
}

TEST_F(CameraApiTest, CopyFromNullLogsAndDestroyedCamerasRaise)
{
    VE::Camera* camera = NewCamera("Eye");
    VE::Camera* other = NewCamera("Other");
    Native(other).SetDepth(4);
    float depth = 0;
    ASSERT_EQ(RunAsInternalCall([&] {
                  camera->CopyFrom(nullptr);
                  // Copying from null must leave the camera as it was, so the depth is read
                  // between the two copies. The valid copy then brings over the 4.
                  EXPECT_EQ(camera->get_depth(), 0.0f);
                  camera->CopyFrom(other);
                  depth = camera->get_depth();
              }),
              nullptr);
    EXPECT_TRUE(WasLogged("Camera to copy from must not be null"));
    // The log entry's line number is part of what is compared, not just its text.
    EXPECT_EQ(LoggedLine("Camera to copy from must not be null"), 1681);
    EXPECT_EQ(depth, 4.0f);
    // The callback lists are empty: firing them does nothing.
    EXPECT_EQ(Raise([&] { VE::Camera::FireOnPreCull(camera); }).klass, "");

    // Destroys the native object while the managed wrapper stays reachable. Using the wrapper
    // afterwards must raise instead of reaching freed memory.
    DestroyGameObjectHierarchy(Native(other).GetGameObject());
    EXPECT_EQ(Raise([&] { other->get_depth(); }).klass, "System.NullReferenceException");
}

// A camera that culls and renders runs the scripts' lists with itself, in
// the order the handlers were added: pre-cull, pre-render, post-render.
TEST_F(CameraApiTest, RenderingACameraRunsTheScriptCallbackLists)
{
    VE::Camera* camera = NewCamera("Eye");
    Heard().clear();
    // Combining makes one callback that runs A and then B, which gives the two pre-cull lines in
    // that order.
    VE::Camera::onPreCull = static_cast<VE::Camera::CameraCallback*>(
        xentra_delegate_combine(Handler("PreCullA"), Handler("PreCullB")));
    VE::Camera::onPreRender = Handler("PreRender");
    VE::Camera::onPostRender = Handler("PostRender");
    // Rendering through the native camera shows that the engine itself fires the script lists.
    Native(camera).Render(0);
    // The fields are static; handlers left in them would also run in later renders.
    VE::Camera::onPreCull = VE::Camera::onPreRender = VE::Camera::onPostRender = nullptr;
    EXPECT_EQ((std::vector<std::string>{"precull-a Eye", "precull-b Eye", "prerender Eye", "postrender Eye"}), Heard());

    // With the lists empty again the camera renders as before.
    Native(camera).Render(0);
    // Still the four lines of the first render, so the second one added none.
    EXPECT_EQ(4u, Heard().size());
}

TEST_F(CameraApiTest, QualitySettersChangeTheCurrentLevel)
{
    // Starts at -1, so the 0 below must come from the call. No quality manager exists yet, and the
    // query answers 0 without raising.
    int32_t level = -1;
    ASSERT_EQ(RunAsInternalCall([&] { level = VE::QualitySettings::GetQualityLevel(); }), nullptr);
    EXPECT_EQ(level, 0);
    MakeGameManager<QualitySettings>(kQualitySettings);
    ASSERT_EQ(RunAsInternalCall([&] {
                  level = VE::QualitySettings::GetQualityLevel();
                  VE::QualitySettings::set_vSyncCount(2);
                  VE::QualitySettings::set_antiAliasing(4);
              }),
              nullptr);
    EXPECT_EQ(level, GetQualitySettings().GetCurrentLevel());
    // The setters write to the current level, so the native settings show the new values at once.
    EXPECT_EQ(GetQualitySettings().GetCurrent().vSyncCount, 2);
    EXPECT_EQ(GetQualitySettings().GetCurrent().antiAliasing, 4);
}
