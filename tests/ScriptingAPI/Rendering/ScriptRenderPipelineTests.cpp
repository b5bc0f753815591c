// A render pipeline written as scripts, named by the graphics settings: the
// frame's camera walks and a camera's own render hand their cameras to it
// instead of the built-in loops, and what it draws is what the screen shows.

#include <gtest/gtest.h>

#include <vector>

#include "Managed/VelmoEngine/Camera.h"
#include "Managed/VelmoEngine/Graphics.h"
#include "Managed/VelmoEngine/Material.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderLoop.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/Material.h"
#include "tests/ScriptingAPI/Rendering/RenderingApiTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
namespace VE = VelmoEngine;

// The depths of the cameras the pipeline was handed, in order.
std::vector<float>& Handed()
{
    static std::vector<float> handed;
    return handed;
}

// Unlit/Color, which the pipeline paints each screen camera's viewport
// with: red for depth 0, blue for the others.
VE::Material* s_Paint = nullptr;

class PaintingPipeline : public XentraObject, public VE::RenderPipelineInterface
{
public:
    bool get_isDisposed() override { return false; }
    void Render(VE::RenderContextHandle, XentraArray* cameras) override
    {
        XentraArrayRef<VE::Camera*> list{cameras};
        for (uint32_t i = 0; i < list.Length(); ++i)
        {
            VE::Camera* camera = list.Data()[i];
            Handed().push_back(camera->get_depth());
            if (camera->get_targetTexture() != nullptr)
                continue;
            s_Paint->set_color(camera->get_depth() == 0 ? VE::Color{1, 0, 0, 1} : VE::Color{0, 0, 1, 1});
            s_Paint->SetPass(0);
            VE::GL::Viewport(camera->get_pixelRect());
            VE::GL::Begin(7);
            VE::GL::Vertex3(0, 0, 0);
            VE::GL::Vertex3(0, 32, 0);
            VE::GL::Vertex3(32, 32, 0);
            VE::GL::Vertex3(32, 0, 0);
            VE::GL::End();
        }
    }
};

class PaintingPipelineAsset : public VE::ScriptableObject, public VE::RenderPipelineAssetInterface
{
public:
    void ReleaseCreatedPipelines() override {}
    XentraObject* CreatePipeline() override { return xentra_new<PaintingPipeline>(); }
};

// A pipeline asset whose sprite material comes from its base class.
VE::Material* s_SpriteMaterial = nullptr;

class MaterialPipelineAssetBase : public VE::ScriptableObject, public VE::RenderPipelineAssetInterface
{
public:
    void ReleaseCreatedPipelines() override {}
    XentraObject* CreatePipeline() override { return xentra_new<PaintingPipeline>(); }
    XentraObject* GetDefault2DMaterial() { return s_SpriteMaterial; }
};

class MaterialPipelineAsset : public MaterialPipelineAssetBase
{
};

void RegisterPipelineScripts(XentraImage* image)
{
    XentraClassBuilder<MaterialPipelineAssetBase, VE::ScriptableObject>(image, "PipelineTests", "MaterialPipelineAssetBase")
        .Implements(VE::RenderPipelineAssetInterfaceClass())
        .Method("GetDefault2DMaterial", &MaterialPipelineAssetBase::GetDefault2DMaterial);
    XentraClassBuilder<MaterialPipelineAsset, MaterialPipelineAssetBase>(image, "PipelineTests", "MaterialPipelineAsset");
    XentraClassBuilder<PaintingPipeline, XentraObject>(image, "PipelineTests", "PaintingPipeline")
        .Implements(VE::RenderPipelineInterfaceClass());
    XentraClassBuilder<PaintingPipelineAsset, VE::ScriptableObject>(image, "PipelineTests", "PaintingPipelineAsset")
        .Implements(VE::RenderPipelineAssetInterfaceClass());
}

class ScriptRenderPipelineTest : public RenderingApiTest
{
protected:
    void SetUp() override
    {
        static const bool declared = [] {
            xentra_declare_assembly("PipelineTests.dll", &RegisterPipelineScripts);
            return true;
        }();
        (void)declared;
        RenderingApiTest::SetUp();
        if (device == nullptr)
            return;
        InstallRenderPipelineHooks();
        settings = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
        // The screen cameras draw into the fixture's target.
        device->SetBackBufferColorDepthSurface(color, depth);
        Handed().clear();
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            settings->m_CustomRenderPipeline.instanceID = 0;
            VE::RenderPipelineManager::CleanupRenderPipeline();
            device->SetBackBufferColorDepthSurface(nullptr, nullptr);
        }
        s_Paint = nullptr;
        s_SpriteMaterial = nullptr;
        RenderingApiTest::TearDown();
    }

    // The asset as the settings name it: a scriptable object of the
    // pipeline asset class.
    void SetPipelineAsset(const char* className = "PaintingPipelineAsset")
    {
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "PipelineTests"));
        ASSERT_NE(image, nullptr);
        auto* asset = static_cast<::MonoBehaviour*>(
            Object::Produce(TypeOf<::MonoBehaviour>(), TypeOf<::MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetScriptByClass(xentra_class_from_name(image, "PipelineTests", className));
        ASSERT_NE(asset->GetInstance(), nullptr);
        settings->m_CustomRenderPipeline.instanceID = asset->GetInstanceID();
        ASSERT_TRUE(HasRenderPipeline());
    }

    // A screen camera over the viewport that clears to green.
    Camera* MakeCamera(const char* name, float depth, const Rectf& viewport)
    {
        Camera* camera = MakeObject(name, {"Camera"})->QueryComponent<Camera>();
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
        camera->SetDepth(depth);
        camera->SetNormalizedViewportRect(viewport);
        camera->SetOrthographic(true);
        return camera;
    }

    // A frame drawing to the screen, as the player loop begins one.
    void BeginScreenFrame()
    {
        device->BeginFrame();
        RenderTexture::SetActive(nullptr);
    }

    // The fixture's 0..32 square over the viewport, which the pipeline
    // paints in (the built-in loops leave their cameras' matrices behind).
    void UsePixelMatrices()
    {
        Matrix4x4f projection;
        projection.SetOrtho(0, 32, 0, 32, -100, 100);
        device->SetProjectionMatrix(projection);
        Matrix4x4f view(Matrix4x4f::kIdentity);
        view.Get(2, 2) = -1;
        device->SetViewMatrix(view);
        device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    }

    GraphicsSettings* settings = nullptr;
};
} // namespace

TEST_F(ScriptRenderPipelineTest, TheFramesCameraWalksHandTheirCamerasToThePipeline)
{
    VE::Material* paint = xentra_new<VE::Material>();
    ASSERT_EQ(RunAsInternalCall([&] { paint->CtorWithShader(ManagedShader("Unlit/Color")); }), nullptr);
    s_Paint = paint;
    MakeCamera("Left", 1, Rectf(0, 0, 0.5f, 1));
    MakeCamera("Right", 0, Rectf(0.5f, 0, 0.5f, 1));
    auto* texture = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(8);
    texture->SetHeight(8);
    texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    Camera* offscreen = MakeCamera("Texture", 2, Rectf(0, 0, 1, 1));
    offscreen->SetTargetBuffersFromTexture(texture->GetInstanceID());

    // The built-in loops: each screen camera clears its half.
    device->BeginFrame();
    GetCameraRegistry().RenderCameras(0);
    device->EndFrame();
    ExpectPixel({0, 255, 0, 255}, Pixel(8, 16), "left, built in");
    ExpectPixel({0, 255, 0, 255}, Pixel(24, 16), "right, built in");

    // With the pipeline the texture walk hands it nothing; the screen walk
    // hands it the screen cameras by depth, then the texture camera.
    SetPipelineAsset();
    UsePixelMatrices();
    BeginScreenFrame();
    GetCameraRegistry().RenderOffscreenCameras();
    EXPECT_TRUE(Handed().empty());
    GetCameraRegistry().RenderCameras(0);
    device->EndFrame();
    EXPECT_EQ((std::vector<float>{0, 1, 2}), Handed());
    ExpectPixel({0, 0, 255, 255}, Pixel(8, 16), "left, painted by the pipeline");
    ExpectPixel({255, 0, 0, 255}, Pixel(24, 16), "right, painted by the pipeline");
    offscreen->SetTargetBuffersFromTexture(0);
    DestroyObject(texture);
}

TEST_F(ScriptRenderPipelineTest, ACamerasOwnRenderHandsThatCameraAlone)
{
    VE::Material* paint = xentra_new<VE::Material>();
    ASSERT_EQ(RunAsInternalCall([&] { paint->CtorWithShader(ManagedShader("Unlit/Color")); }), nullptr);
    s_Paint = paint;
    Camera* left = MakeCamera("Left", 1, Rectf(0, 0, 0.5f, 1));
    MakeCamera("Right", 0, Rectf(0.5f, 0, 0.5f, 1));
    SetPipelineAsset();

    BeginScreenFrame();
    left->Render(0);
    device->EndFrame();
    EXPECT_EQ((std::vector<float>{1}), Handed());
    ExpectPixel({0, 0, 255, 255}, Pixel(8, 16), "the rendered camera's half");
    ExpectPixel({0, 0, 0, 255}, Pixel(24, 16), "the other half untouched");
    EXPECT_FALSE(left->IsRendering());
}

// Default materials are asked of the asset's class and its bases; an asset
// without the method, or one that returns null, leaves the caller's default.
TEST_F(ScriptRenderPipelineTest, DefaultMaterialsComeFromTheAssetOrItsBaseClass)
{
    if (device == nullptr)
        GTEST_SKIP() << "no device";
    SetPipelineAsset();
    EXPECT_EQ(nullptr, InvokeRenderPipelineMethod("GetDefault2DMaterial")) << "no such method";
    EXPECT_EQ(nullptr, GetRenderPipelineDefaultMaterial(7));

    SetPipelineAsset("MaterialPipelineAsset");
    EXPECT_EQ(nullptr, GetRenderPipelineDefaultMaterial(7)) << "the inherited method returned null";
    VE::Material* sprite = xentra_new<VE::Material>();
    ASSERT_EQ(RunAsInternalCall([&] { sprite->CtorWithShader(ManagedShader("Unlit/Color")); }), nullptr);
    s_SpriteMaterial = sprite;
    Material* native = static_cast<Material*>(Object::IDToPointer(ManagedWrapperGetInstanceID(sprite)));
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(native, GetRenderPipelineDefaultMaterial(7));
    EXPECT_EQ(native->GetInstanceID(), settings->GetSpritesDefaultMaterial(false));
    EXPECT_EQ(nullptr, GetRenderPipelineDefaultMaterial(0)) << "no GetDefaultMaterial";
    EXPECT_EQ(nullptr, GetRenderPipelineDefaultMaterial(8));
}
