// Image filters and blits on the headless device: filters of a camera run
// in kind order, then component order, each reading the previous one's
// output, the last one writing into the camera's final target.

#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "tests/Camera/CameraGLESSupport.h"
#include "tests/Camera/TestShaders.h"

namespace
{
Material* s_Fill = nullptr;
std::vector<std::string> s_Calls;
ShaderPassContext s_Context;

// The first filter fills red; the others copy their source on.
void FillFilter(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    (void)behaviour;
    s_Calls.push_back("Fill");
    BlitWithMaterial(s_Context, source, destination, 0, *s_Fill, -1, kBlitSetRenderTarget, -1, Vector2f(1, 1),
                     Vector2f(0, 0));
}

void CopyFilter(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    s_Calls.push_back(static_cast<Velmo::Component*>(behaviour)->GetGameObjectPtr()->GetName() + std::string(":") +
                      std::to_string(GetComponentIndexOnGameObject(behaviour)));
    BlitCopy(s_Context, source, destination, 0, Vector2f(1, 1), Vector2f(0, 0), false);
}

class ImageFilterTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        if (m_Device == nullptr)
            return;
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        CreateTemporaryRenderTexturePool();
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kScriptMapper, mapper);
        mapper->AddShader(MakeTestShader("Hidden/BlitCopy", true), "Hidden/BlitCopy");
        s_Fill = Material::CreateMaterial(MakeTestShader("Test/Fill", false), 0);
        s_Fill->SetColor(PropertyNameToID("_Color"), ColorRGBAf(1, 0, 0, 1));
        s_Calls.clear();
    }
    void TearDown() override
    {
        SetGameManager(kScriptMapper, nullptr);
        DestroyTemporaryRenderTexturePool();
        CameraRenderTest::TearDown();
    }
};
}

TEST_F(ImageFilterTest, FinalFiltersRunInKindThenComponentOrderIntoTheFinalTarget)
{
    if (m_Device == nullptr)
        return;
    GameObject* go = CreateGameObjectWithComponents("Cam", {"Transform", "Camera", "CameraProbe", "TestRenderer", "OtherTestRenderer"});
    Camera* camera = go->QueryComponent<Camera>();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    ASSERT_EQ(5, go->GetComponentCount());
    Object* probe[4];
    for (int i = 0; i < 4; ++i)
        probe[i] = &go->GetComponentAtIndex(1 + i);
    ImageFilters& filters = camera->GetRenderLoopHolder().imageFilters;
    // A: component 3, kind 1; B: component 2, kind 2; C: component 4, kind 1;
    // the fill: component 1, kind 1, first of its kind.
    filters.AddImageFilter(ImageFilter{probe[2], &CopyFilter, false, 1});
    filters.AddImageFilter(ImageFilter{probe[1], &CopyFilter, false, 2});
    filters.AddImageFilter(ImageFilter{probe[3], &CopyFilter, false, 1});
    filters.AddImageFilter(ImageFilter{probe[0], &FillFilter, false, 1});
    // Added again: it keeps its place.
    filters.AddImageFilter(ImageFilter{probe[2], &CopyFilter, false, 1});
    ASSERT_EQ(4u, filters.GetFinalFilters().size());
    EXPECT_TRUE(filters.GetOpaqueFilters().empty());

    RenderFrame();
    EXPECT_EQ((std::vector<std::string>{"Fill", "Cam:3", "Cam:4", "Cam:2"}), s_Calls);
    // The fill went through every copy onto the screen.
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0);
    ExpectPixel(1, 1, 255, 0, 0);
    // Temporaries went back to the pool.
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());

    filters.RemoveImageFilter(probe[0], &FillFilter);
    s_Calls.clear();
    RenderFrame();
    EXPECT_EQ(3u, s_Calls.size());
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 255);
}

TEST_F(ImageFilterTest, BlitPassNumbersAndMissingShaders)
{
    if (m_Device == nullptr)
        return;
    s_Fill->SetName("Fill");
    BlitWithMaterial(s_Context, nullptr, nullptr, 0, *s_Fill, 3, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
    EXPECT_EQ(1, CountLogs("Invalid pass number (3) for Graphics.Blit (Material \"Fill\" with 1 passes)"));
    EXPECT_EQ(nullptr, GetBlitMaterial(3));
    EXPECT_EQ(1, CountLogs("Unable to blit. Shader is not yet initialized!"));
    EXPECT_NE(nullptr, GetBlitMaterial(0));
}
