/*
 * Starts and stops the engine runtime around a test and keeps a journal of the messages that a
 * probe component receives. Set-up registers the classes, then binds one callback to six camera
 * and visibility messages for the probe type. That callback appends to a journal shared by the
 * whole process and then runs an optional hook. Tests make cameras with a probe attached and
 * compare the journal or the captured log with what they expect.
 */
#include "tests/Camera/CameraTestSupport.h"

#include "Runtime/Graphics/Mesh/Mesh.h"

#include "Runtime/Camera/Light.h"

#include <cmath>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"

TypeRecord CameraProbe::s_TypeRecord;
TypeRecord TestRenderer::s_TypeRecord;
void TestRenderer::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TestRenderer>("TestRenderer", "", 9002, 0));
}
TypeRecord OtherTestRenderer::s_TypeRecord;
void OtherTestRenderer::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<OtherTestRenderer>("OtherTestRenderer", "", 9003, 0));
}
std::function<void(const std::string&, CameraProbe&)> CameraProbe::onMessage;
void CameraProbe::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<CameraProbe>("CameraProbe", "", 9001, 0));
}

std::vector<std::string>& CameraJournal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

namespace
{
void RecordMessage(void* receiver, int messageIndex, MessageData&)
{
    // The cast holds because SetUp binds this callback to the CameraProbe type alone.
    CameraProbe* probe = static_cast<CameraProbe*>(receiver);
    const MessageIdentifier* id = GetMessageHandler().GetIdentifier(messageIndex);
    const std::string name = id ? id->name : "?";
    // Journaled before the hook runs, so a hook that reads the journal finds its own message last,
    // for example "OnPreCull:Main".
    CameraJournal().push_back(name + ":" + probe->GetName());
    if (CameraProbe::onMessage)
        CameraProbe::onMessage(name, *probe);
}
}

void CameraTest::SetUp()
{
    LogCapture::Begin();
    // The journal is a function static and outlives a test, so entries left by the previous one
    // are dropped.
    CameraJournal().clear();
    TestRuntimeSetup setup;
    setup.registerClasses = [] {
        Behaviour::RegisterClass();
        RegisterCameraModuleClasses();
        RegisterLightingClasses();
        CameraProbe::RegisterClass();
        TestRenderer::RegisterClass();
        OtherTestRenderer::RegisterClass();
        RegisterTestGUIElementClass();
        Shader::RegisterClass();
        ScriptMapper::RegisterClass();
        Material::RegisterClass();
        ShaderVariantCollection::RegisterClass();
        Mesh::RegisterClass();
        RegisterTextureClasses();
    };
    // Passed as a callback because the registration lambda above has not run yet at this point.
    setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
    setup.jobSystem = WantsJobSystem();
    StartTestRuntime(setup);
    // A message missing from this list is not journaled, even if the probe's game object receives
    // it.
    for (const MessageIdentifier* m : {&GetPreCullMessage(), &GetPreRenderMessage(), &GetPostRenderMessage(), &GetWillRenderObjectMessage(),
                                       &GetBecameVisibleMessage(), &GetBecameInvisibleMessage()})
        GetMessageHandler().SetMessageCallback(TypeOf<CameraProbe>(), *m, &RecordMessage, nullptr);
    GetMessageHandler().Initialize();
    // Pixel expectations in the tests rest on this size: the centre is (512, 384) and the aspect
    // is 4:3.
    GetScreenManager().SetScreenSize(1024, 768);
}

void CameraTest::TearDown()
{
    // The hook is static and may hold references to a test's locals, so it goes before the
    // shutdown can send further messages. Log capture ends last and still covers what the shutdown
    // logs.
    CameraProbe::onMessage = nullptr;
    Shader::UnloadDefaultShaders();
    StopTestRuntime();
    LogCapture::End();
}

Camera* CameraTest::MakeCamera(const char* name)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "Camera", "CameraProbe"});
    return go ? go->QueryComponent<Camera>() : nullptr;
}

int CameraTest::CountLogs(const char* text) const
{
    return LogCapture::Count(text);
}

void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float epsilon)
{
    EXPECT_NEAR(expected.x, actual.x, epsilon);
    EXPECT_NEAR(expected.y, actual.y, epsilon);
    EXPECT_NEAR(expected.z, actual.z, epsilon);
}
