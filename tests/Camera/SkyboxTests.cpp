// The skybox around a camera on the headless device: a six-pass shader
// draws the cube face by face, others the sphere once per eligible pass.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Camera/CameraGLESSupport.h"
#include "tests/Camera/TestShaders.h"

namespace
{
class SkyboxTest : public CameraRenderTest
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
        m_Camera = MakeCamera("Camera");
    }
    void TearDown() override
    {
        if (m_Device)
            ReleaseSkyboxMeshes();
        CameraRenderTest::TearDown();
    }

    void DrawSky(Material* material)
    {
        m_Device->BeginFrame();
        const float black[4] = {0, 0, 0, 1};
        m_Device->SetViewport(RectInt(0, 0, kWidth, kHeight));
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        m_Device->SetViewMatrix(m_Camera->GetWorldToViewMatrix());
        DrawSkybox(material, *m_Camera);
        m_Pixels.assign(kWidth * kHeight * 4, 0);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
        m_Device->EndFrame();
    }

    Camera* m_Camera = nullptr;
};
}

TEST_F(SkyboxTest, SixPassShadersDrawSixFacesOthersTheSphere)
{
    if (m_Device == nullptr)
        return;
    Material* six = Material::CreateMaterial(MakeTestShader("Test/SixSided", false, 6), 0);
    six->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0, 1, 0, 1));
    DrawSky(six);
    EXPECT_EQ(6, GetSkyboxDrawCount());
    // Far beyond the far plane and still drawn, everywhere around.
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 255, 0);
    ExpectPixel(0, 0, 0, 255, 0);
    ExpectPixel(kWidth - 1, kHeight - 1, 0, 255, 0);

    Material* one = Material::CreateMaterial(MakeTestShader("Test/Sphere", false, 1), 0);
    one->SetColor(PropertyNameToID("_Color"), ColorRGBAf(1, 0, 0, 1));
    DrawSky(one);
    EXPECT_EQ(1, GetSkyboxDrawCount());
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0);
    ExpectPixel(3, kHeight - 4, 255, 0, 0);

    DrawSky(nullptr);
    EXPECT_EQ(0, GetSkyboxDrawCount());
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 0);
}

namespace
{
// Red: the sun's green; green: the light direction's y; blue: its -z.
const char kSunSkySource[] =
    TEST_SHADER_POSITION_VERTEX
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _LightColor0;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "layout(location = 0) out mediump vec4 fragColor;\n"
    "void main() { fragColor = vec4(_LightColor0.g, max(_WorldSpaceLightPos0.y, 0.0), max(-_WorldSpaceLightPos0.z, 0.0), 1.0); }\n"
    "#endif\n";
}

// The sky sees the render settings' sun: its direction and colour, or,
// without one, a light straight down the view with no colour.
TEST_F(SkyboxTest, TheSkyIsLitByTheRenderSettingsSun)
{
    if (m_Device == nullptr)
        return;
    auto* settings = static_cast<RenderSettings*>(
        Object::Produce(TypeOf<RenderSettings>(), TypeOf<RenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    SetGameManager(kRenderSettings, settings);
    Material* sky = Material::CreateMaterial(MakeTestShader("Test/SunSky", false, 1, kSunSkySource), 0);
    DrawSky(sky);
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 255);

    GameObject* go = CreateGameObjectWithComponents("Sun", {"Transform", "Light"});
    // Turned a quarter about x: its forward light direction (0, 0, -1) points up.
    go->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(1.5707963f, 0, 0)));
    Light* sun = go->QueryComponent<Light>();
    sun->SetType(kLightDirectional);
    sun->SetColor(ColorRGBAf(0, 1, 0, 1));
    sun->SetIntensity(1.0f);
    sun->UpdateTransformData();
    settings->m_Sun = sun;
    DrawSky(sky);
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 255, 0);
    SetGameManager(kRenderSettings, nullptr);
}
