// A script behaviour on a camera's game object hears "OnRenderObject" and
// "OnRenderImage" when the camera renders, started first, with the managed
// wrappers of the filter's textures; disabled, it hears neither.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/Texture.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"

namespace
{
namespace VE = VelmoEngine;

std::vector<std::string>& HeardHooks()
{
    static std::vector<std::string> heard;
    return heard;
}

// Tells three cases apart in the log: no texture passed, a wrapper whose native object is gone,
// and a live texture, which is given by name. Names let a test recognise a temporary texture to
// which it holds no pointer.
std::string NativeName(VE::RenderTexture* texture)
{
    if (texture == nullptr)
        return "null";
    const Object* native = static_cast<const Object*>(texture->m_NativeObject);
    return native ? native->GetName() : "destroyed";
}

class RenderHooks : public VE::MonoBehaviour
{
public:
    void Start() { HeardHooks().push_back("Start"); }
    void OnRenderObject() { HeardHooks().push_back("OnRenderObject"); }
    void OnRenderImage(VE::RenderTexture* source, VE::RenderTexture* destination)
    {
        HeardHooks().push_back("OnRenderImage " + NativeName(source) + " -> " + NativeName(destination));
    }
};

// The methods are registered as private, so the tests also show that the hooks are found by name
// whatever their access.
void RegisterRenderHookScripts(XentraImage* image)
{
    XentraClassBuilder<RenderHooks, VE::MonoBehaviour>(image, "RenderHookTests", "RenderHooks")
        .Method("Start", &RenderHooks::Start, kXentraMethodPrivate)
        .Method("OnRenderObject", &RenderHooks::OnRenderObject, kXentraMethodPrivate)
        .Method("OnRenderImage", &RenderHooks::OnRenderImage, kXentraMethodPrivate);
}

class RenderHookApiTest : public RenderingApiTest
{
protected:
    void SetUp() override
    {
        static const bool declared = [] {
            xentra_declare_assembly("RenderHookTests.dll", &RegisterRenderHookScripts);
            return true;
        }();
        (void)declared;
        RenderingApiTest::SetUp();
        // The pool is made once the base SetUp has the runtime and device running. The image
        // filter's destination is a temporary texture, so rendering with OnRenderImage relies on
        // it.
        CreateTemporaryRenderTexturePool();
        HeardHooks().clear();
    }

    void TearDown() override
    {
        // The pool goes first, while the graphics device still exists; the base TearDown deletes
        // the device.
        DestroyTemporaryRenderTexturePool();
        RenderingApiTest::TearDown();
    }

    // Builds the texture by hand in the order a loaded one would follow: defaults, then
    // properties, then the awake call, and last the GPU surfaces. Its name is what the expected
    // OnRenderImage lines show as the source. The caller must destroy it.
    RenderTexture* MakeTarget()
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetName("Target");
        texture->SetWidth(16);
        texture->SetHeight(16);
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_TRUE(texture->Create());
        return texture;
    }
};
} // namespace

TEST_F(RenderHookApiTest, ACameraScriptHearsRenderObjectAndRenderImageWithItsTextures)
{
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "RenderHookTests"));
    ASSERT_NE(image, nullptr);
    GameObject* go = MakeObject("Eye", {"Camera"});
    Camera* camera = go->QueryComponent<Camera>();
    RenderTexture* target = MakeTarget();
    // The texture is given by instance ID. Having a target texture is what makes this an offscreen
    // camera, so RenderOffscreenCameras picks it up.
    camera->SetTargetBuffersFromTexture(target->GetInstanceID());
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScriptByClass(xentra_class_from_name(image, "RenderHookTests", "RenderHooks"));
    go->AddComponent(behaviour);
    // Checked before rendering, so that a behaviour that never became active fails here and not as
    // an empty hook list later.
    ASSERT_TRUE(behaviour->IsAddedToManager());

    // The test runs no player loop update, only this render, yet Start is expected ahead of both
    // render hooks.
    device->BeginFrame();
    GetCameraRegistry().RenderOffscreenCameras();
    device->EndFrame();
    // The filter reads the camera's own texture and writes into a temporary
    // that is copied back into it.
    EXPECT_EQ((std::vector<std::string>{"Start", "OnRenderObject", "OnRenderImage Target -> ImageEffects Temp"}), HeardHooks());

    // The log is emptied so that the second render is judged alone. The camera and its target stay
    // as they were, which leaves the disabled behaviour as the only difference.
    HeardHooks().clear();
    behaviour->SetEnabled(false);
    device->BeginFrame();
    GetCameraRegistry().RenderOffscreenCameras();
    device->EndFrame();
    EXPECT_TRUE(HeardHooks().empty());
    // Zero detaches the texture before it is destroyed, so the camera is not left naming a dead
    // object.
    camera->SetTargetBuffersFromTexture(0);
    DestroyObject(target);
}

// Reverses the order of the first test, where the camera was there before the script. The outcome
// must not depend on which component came first.
TEST_F(RenderHookApiTest, ACameraAddedAfterTheScriptStillRunsItsRenderImage)
{
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "RenderHookTests"));
    ASSERT_NE(image, nullptr);
    GameObject* go = MakeObject("Eye", {});
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetScriptByClass(xentra_class_from_name(image, "RenderHookTests", "RenderHooks"));
    // The object has no camera yet, so the behaviour cannot be tied to one as it is added; that
    // link has to be made when the camera arrives.
    go->AddComponent(behaviour);
    ASSERT_TRUE(behaviour->IsAddedToManager());
    // Added the way scripts add components: woken as made at run time.
    Camera* camera = dynamic_pptr_cast<Camera>(AddComponents(*go, TypeOf<Camera>(), nullptr));
    ASSERT_NE(camera, nullptr);
    RenderTexture* target = MakeTarget();
    camera->SetTargetBuffersFromTexture(target->GetInstanceID());

    device->BeginFrame();
    GetCameraRegistry().RenderOffscreenCameras();
    device->EndFrame();
    // The same list as with the camera added first, including the single Start at the front.
    EXPECT_EQ((std::vector<std::string>{"Start", "OnRenderObject", "OnRenderImage Target -> ImageEffects Temp"}), HeardHooks());
    camera->SetTargetBuffersFromTexture(0);
    DestroyObject(target);
}
