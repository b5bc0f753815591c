/*
 * Builds and takes down the small runtime that the lighting tests run in, with an OpenGL ES device
 * only for tests that ask for one. SetUp registers classes, starts the runtime and then adds
 * shader and device state in that order, and TearDown undoes it. The Make helpers create objects
 * within that runtime, so they are usable only between the two.
 */
#include "tests/Lighting/LightingTestSupport.h"

#include "Platform/EGL/HeadlessGLContext.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

void LightingTest::SetUp()
{
    LogCapture::Begin();
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        Behaviour::RegisterClass();
        RegisterCameraModuleClasses();
        RegisterLightingClasses();
        RegisterTextureClasses();
        Shader::RegisterClass();
        Material::RegisterClass();
        PlayerSettings::RegisterClass();
    };
    // Runs as a callback because TypeOf and the manager types need the registered classes to have
    // been indexed first.
    setup.afterTypesIndexed = [] {
        GetMessageHandler().SetBaseType(TypeOf<Object>());
        InitGameManagerTypes();
    };
    StartTestRuntime(setup);
    GetMessageHandler().Initialize();
    GetScreenManager().SetScreenSize(64, 48);
    ShaderKeywords::Initialize();
    // TearDown doesn't destroy the pass context, so later tests in the same process find it and
    // must not create a second one.
    if (GetGlobalPassContextPtr() == nullptr)
        CreateGlobalPassContext();
    if (WantsDevice())
    {
        // Static, so creation is tried once per process. If it failed, the null is remembered and
        // each later device test skips too. Skipping returns from SetUp before a device is made,
        // and TearDown still runs.
        static HeadlessGLContext* context = CreateHeadlessGLContext(3);
        if (context == nullptr || !MakeHeadlessGLContextCurrent(context))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        LogCapture::KeepOffConsole();
        m_Device = VELMO_NEW(GfxDeviceGLES, kMemGfxDevice, kMemGfxDevice);
        m_Device->Init(kGLContextLevelES30);
        SetGfxDevice(m_Device);
    }
}

void LightingTest::TearDown()
{
    SetGameManager(kRenderSettings, nullptr);
    SetGameManager(kPlayerSettings, nullptr);
    // Stops the runtime while the device is still installed, so anything released on the way can
    // still reach it. The global device pointer is then cleared before the delete, so it never
    // refers to freed memory.
    StopTestRuntime();
    if (m_Device)
    {
        SetGfxDevice(nullptr);
        VELMO_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
    LogCapture::End();
}

// Angles come in degrees and are turned into radians, so 90 becomes about 1.5708.
// UpdateTransformData comes last because it carries the finished position and rotation into the
// light data.
Light* LightingTest::MakeLight(int type, const Vector3f& position, const Vector3f& euler)
{
    GameObject* go = CreateGameObjectWithComponents("Light", {"Transform", "Light"});
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetPosition(position);
    transform->SetRotation(EulerToQuaternion(euler * (3.1415927f / 180.0f)));
    Light* light = go->QueryComponent<Light>();
    light->SetType(type);
    light->UpdateTransformData();
    return light;
}

Camera* LightingTest::MakeCamera(const Vector3f& position, const Vector3f& euler)
{
    GameObject* go = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetPosition(position);
    transform->SetRotation(EulerToQuaternion(euler * (3.1415927f / 180.0f)));
    return go->QueryComponent<Camera>();
}

RenderSettings* LightingTest::MakeRenderSettings()
{
    RenderSettings* settings = NewTestObject<RenderSettings>();
    SetGameManager(kRenderSettings, settings);
    return settings;
}

// Returns -999 in all components when there is no device or the name is unknown, so a comparison
// fails visibly instead of reading a bad index.
Vector4f LightingTest::DeviceVector(const char* name) const
{
    int index = -1;
    if (m_Device == nullptr || !FindBuiltinVectorParam(name, index))
        return Vector4f(-999, -999, -999, -999);
    return m_Device->GetBuiltinParamValues().GetVector(index);
}

// Creates player settings on first use and reuses them afterwards. It only writes the field, so
// call it before building values that depend on the colour space.
void LightingTest::SetColorSpace(int space)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
    {
        settings = NewTestObject<PlayerSettings>();
        SetGameManager(kPlayerSettings, settings);
    }
    settings->m_ActiveColorSpace = space;
}
