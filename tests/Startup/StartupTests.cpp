/*
 * Takes the engine through whole runs inside the test process, from start-up through frames to
 * shutdown, and checks what each stage leaves behind. A test edits a bundle description, has it
 * written to disk, then starts the engine in one call or step by step: runtime, engine without
 * graphics, graphics, first scene. Service hooks and managed assemblies have to be in place before
 * the start that uses them. What callbacks see is gathered in file-level statics that outlive a
 * test, so tests that read the journal clear it first.
 */
#include "tests/Startup/StartupFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Managed/Samples/SampleScripts.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Managed/VelmoEngine/Application.h"
#include "Managed/VelmoEngine/SynchronizationContext.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Misc/Startup/EngineInitialization.h"
#include "Runtime/Misc/Startup/PlayerStartup.h"
#include "Runtime/Misc/Startup/StartupServices.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/SceneManager/AsyncOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/GfxDevice/TestGfxDevice.h"

using nlohmann::json;

// Records the application messages it receives as "<message>:<argument>".
class LifecycleProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(LifecycleProbe, Velmo::Component)
public:
    LifecycleProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
};

// The class body shows no static of this name, so it comes from the declaring macro; this is its
// single definition, and the program would not link without it.
TypeRecord LifecycleProbe::s_TypeRecord;

namespace
{
// The vector is built on first use, so a callback can write to it whatever the order of static
// initialization. Entries from different callbacks land in one list, which lets a test compare
// their order as well as their text. Nothing empties it between tests.
std::vector<std::string>& Journal()
{
    static std::vector<std::string> s_Journal;
    return s_Journal;
}

void RecordPause(void*, int, MessageData& data)
{
    // The payload is written as a number, so a pause of true becomes "pause:1" and false becomes
    // "pause:0". The receiver is ignored: with one probe object in the scene, the number of
    // entries equals the number of deliveries.
    Journal().push_back("pause:" + std::to_string(data.data));
}

void RecordFocus(void*, int, MessageData& data)
{
    Journal().push_back("focus:" + std::to_string(data.data));
}

void InitializeProbeClass()
{
    GetMessageHandler().SetMessageCallback(TypeOf<LifecycleProbe>(), kApplicationPause, &RecordPause, GetPseudoType(kPseudoTypeBool));
    GetMessageHandler().SetMessageCallback(TypeOf<LifecycleProbe>(), kApplicationFocus, &RecordFocus, GetPseudoType(kPseudoTypeBool));
}

// Meant for the registerExtraClasses hook, so it has to be installed before InitRuntime. The class
// name given here is the one by which the test later asks for the component.
void RegisterProbeClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<LifecycleProbe>("LifecycleProbe", "", 1190, 0);
    // The callback has to be in the description before it is handed to the registry. Through it
    // InitializeProbeClass attaches the two recording handlers; without them the probe would exist
    // but the journal would stay empty.
    desc.initCallback = &InitializeProbeClass;
    GetTypeRegistry().RegisterType(desc);
}

// A splash screen the test finishes by hand.
struct TestSplash
{
    // The hooks are plain functions without an object to carry state, so the flag and the call
    // list are static. InstallTestSplash resets both, because values from an earlier test would
    // otherwise remain.
    static bool finished;
    static std::vector<std::string> calls;
    static void Begin() { calls.push_back("begin"); }
    static bool IsFinished() { return finished; }
    // std::to_string prints a float with six decimals, so half a second is recorded as
    // "fade:0.500000", the exact text the test compares with.
    static void RestartFade(float seconds) { calls.push_back("fade:" + std::to_string(seconds)); }
    static void Hold(bool held) { calls.push_back(held ? "hold" : "resume"); }
};
bool TestSplash::finished = false;
std::vector<std::string> TestSplash::calls;

// Call this before StartEngine: the start itself calls Begin. The splash counts as unfinished
// until a test sets the flag, so the test decides in which frame the first scene may go on.
void InstallTestSplash()
{
    TestSplash::finished = false;
    TestSplash::calls.clear();
    StartupServices services;
    services.beginSplashScreen = &TestSplash::Begin;
    services.isSplashScreenFinished = &TestSplash::IsFinished;
    services.restartSplashFinalFade = &TestSplash::RestartFade;
    services.setSplashTimingHeld = &TestSplash::Hold;
    InstallStartupServices(services);
}

bool IsActiveGameObject(GameObject* go)
{
    // A lookup that found nothing gives null, which counts as inactive. A false answer therefore
    // covers both a missing object and one that is loaded but not yet activated.
    return go && go->IsActive();
}
}

TEST_F(StartupTest, StartsWithoutADevice_RunsFrames_CleansUp)
{
    SetVirtualClockStep(1.0 / 60.0);
    StartEngine();

    EXPECT_EQ(1, CountConsoleLines("no boot config - using default values"));
    EXPECT_EQ(1, CountConsoleLines("Initialize engine version: 3042.7.5k2 ("));
    ASSERT_NE(nullptr, GetPlayerSettingsPtr());
    EXPECT_EQ(core::string("Velmo Tests"), GetPlayerSettings().companyName);
    ASSERT_NE(nullptr, GetBuildSettingsPtr());
    EXPECT_EQ(2, GetBuildSettings().GetSceneCount());

    // The first scene loaded synchronously (no splash screen is installed).
    EXPECT_EQ(nullptr, GetFirstSceneLoadOperation());
    EXPECT_TRUE(IsActiveGameObject(FindGameObject("World")));
    EXPECT_TRUE(IsActiveGameObject(FindGameObject("Ground")));
    EXPECT_EQ(nullptr, FindGameObject("Elsewhere"));

    // A second graphics start does nothing.
    EXPECT_TRUE(InitializeEngineGraphics());
    // The count is still one after the second InitializeEngineGraphics, so the repeated call
    // returned true without printing the engine's banner again.
    EXPECT_EQ(1, CountConsoleLines("Initialize engine version"));

    // The command line asked for batch mode; the shell's frame clears it.
    EXPECT_TRUE(IsBatchmode());
    for (int i = 0; i < 3; ++i)
    {
        BeforePlayerLoopFrame();
        PlayerLoopFrame();
    }
    EXPECT_FALSE(IsBatchmode());
    EXPECT_TRUE(PlayerLoopIsRenderingEnabled());
    // Three passes give a count of exactly 3, so neither start-up nor the synchronous load of the
    // first scene may advance the frame counter.
    EXPECT_EQ(3, GetTimeManager().GetFrameCount());
    EXPECT_TRUE(IsVirtualClockEnabled());
    // An exact comparison of doubles works here because both sides come from the same constant
    // expression and the clock hands back the step unchanged.
    EXPECT_EQ(1.0 / 60.0, GetVirtualClockStep());

    CleanupEngine();
    EXPECT_FALSE(IsRuntimeInitialized());
    EXPECT_EQ(nullptr, GetFileSystem());
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    // An explicit cleanup is not a request to quit, so the shell's quit count stays at zero. The
    // quit request test covers the opposite case, where the frame itself cleans up and the count
    // becomes one.
    EXPECT_EQ(0, ShellQuitCount());
}

TEST_F(StartupTest, CommandLineOptionsTakeEffectWithoutBootConfig)
{
    WriteBundle(DefaultDescription());
    InitRuntime({ "-batchmode", "-automated" });
    EXPECT_TRUE(IsBatchmode());
    EXPECT_TRUE(IsAutomatedRun());
    // The option is stored in the boot config under its name without the leading dash, even though
    // no boot config file was found.
    EXPECT_TRUE(GetGlobalBootConfig().HasKey("batchmode"));
    EXPECT_EQ(1, CountConsoleLines("no boot config - using default values"));
    // This test brought up just the runtime, so it ends with the runtime's own cleanup and not
    // with CleanupEngine, which the tests use after a full start.
    RuntimeCleanup();
}

// A device that reports the desktop OpenGL core renderer.
class OpenGLCoreTestDevice : public TestGfxDevice
{
public:
    // The renderer kind is set in the constructor so that the start applies the desktop OpenGL
    // minimum version to this device. The matching failure row depends on that check.
    OpenGLCoreTestDevice() { m_Renderer = kGfxRendererOpenGLCore; }
};

// One way for the start to fail. The description is changed first, then written, then patched on
// disk; the services are installed last, inside the child process. The function members are plain
// pointers, so the lambdas in the table may not capture anything.
struct StartupFailureCase
{
    const char* name;
    void (*change)(BundleDescription& description);
    void (*services)();
    // A regular expression searched for in the child's error output, not a literal text. That is
    // why parentheses in the messages are escaped and why ".*" can stand for the bundle's path.
    const char* expectedOutput;
    // Applied to the written Data folder (the data tool itself refuses some
    // of the data these cases need).
    void (*patch)(const std::string& dataFolder) = nullptr;
};

// Rows without a change or a service still need something to call, since the loop calls both
// pointers unchecked. The patch pointer is the one that may be null, and the loop tests it.
void NoChange(BundleDescription&) {}
void NoServices() {}

// The build settings' writer version, rewritten in place to an older one of
// the same length.
void MakeBuildSettingsOld(const std::string& dataFolder)
{
    const std::string path = dataFolder + "/globalgamemanagers";
    std::string bytes;
    {
        // The inner scope closes the input stream before the same path is opened for writing,
        // which truncates the file.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = bytes.find("3042.7.5f2");
    ASSERT_NE(std::string::npos, at);
    // Both version strings are 10 characters long, so the bytes after them keep their offsets and
    // the file still reads as a valid one with an older writer. If the search finds nothing, the
    // assertion returns before anything is written.
    bytes.replace(at, 10, "4.99.99f99");
    std::ofstream(path, std::ios::binary) << bytes;
}

const StartupFailureCase kStartupFailures[] = {
    { "no global managers file", [](BundleDescription& d) { d.erase("globalgamemanagers"); }, &NoServices,
      "No GlobalGameManagers file was found at .*/Data, quitting player!\n   engine intialization failed\n" },
    { "empty scene list",
      [](BundleDescription& d) { (*FindDescribedObject(d, "globalgamemanagers", 11))["fields"]["scenes"] = json::array(); }, &NoServices,
      "PlayerInitEngineNoGraphics settings: The build settings list no scenes; there is no first scene to load.\n"
      "   engine intialization failed\n" },
    { "build settings too old", &NoChange, &NoServices, "Incompatible build settings.", &MakeBuildSettingsOld },
    { "input manager missing",
      [](BundleDescription& d) {
          // The object is found by its pathID rather than by its place in the array. The loop
          // reads the size afresh on each pass, so the index stays inside the array once an erase
          // has shortened it.
          json& objects = d["globalgamemanagers"]["objects"];
          for (size_t i = 0; i < objects.size(); ++i)
              if (objects[i]["pathID"] == 2)
                  objects.erase(i);
      },
      &NoServices, "PlayerInitEngineNoGraphics settings: Failed to load InputManager \\(internal index #1\\)" },
    { "no preload data beside the global managers", [](BundleDescription& d) { d.erase("globalgamemanagers.assets"); }, &NoServices,
      "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n   gfx intialization failed\n" },
    { "managed runtime does not start", &NoChange,
      [] {
          // Just the one hook is replaced, so the stages before the managed runtime run as usual
          // and the failure arises at exactly that point.
          StartupServices s;
          s.initializeManagedRuntime = [](const char*, const char*, int, const char**) { return false; };
          InstallStartupServices(s);
      },
      "   XENTRA intialization failed\n" },
    { "graphics device does not start", &NoChange,
      [] {
          StartupServices s;
          s.initializeGfxDevice = [] { return false; };
          InstallStartupServices(s);
      },
      "   gfx device intialization failed\n" },
    { "GPU not supported", &NoChange,
      [] {
          StartupServices s;
          s.gpuNotSupportedReason = [] { return "no shader model"; };
          InstallStartupServices(s);
      },
      "PlayerInitEngineGraphics: GPU not supported; no shader model\n   gfx intialization failed\n" },
    { "GPU below the renderer's minimum", &NoChange,
      [] {
          StartupServices s;
          // This hook succeeds and supplies a device, so the start gets past the device stage and
          // fails at the version check instead. The caps report 3.1 against a required 3.2: the
          // major numbers are equal and the minor one decides. The renderer string and both
          // version numbers reappear in the expected message.
          s.initializeGfxDevice = [] {
              GfxDevice* device = VELMO_NEW(OpenGLCoreTestDevice, kMemGfxDevice);
              SetGfxDevice(device);
              SetRealGfxDevice(device);
              GraphicsCaps& caps = *GetGraphicsCaps();
              caps.rendererString = "OldGPU";
              caps.gles.glMajorVersion = 3;
              caps.gles.glMinorVersion = 1;
              return true;
          };
          InstallStartupServices(s);
      },
      "PlayerInitEngineGraphics: GPU not supported; OpenGL 3.2 is required. Your GPU \\(OldGPU\\) or OpenGL drivers only "
      "supports OpenGL 3.1\n   gfx intialization failed\n" },
};

TEST_F(StartupTest, StartupFailuresPrintTheirLinesAndExitWithStatus1)
{
    for (const StartupFailureCase& c : kStartupFailures)
    {
        SCOPED_TRACE(c.name);
        BundleDescription description = DefaultDescription();
        c.change(description);
        WriteBundle(description);
        // The patch works on the files that WriteBundle has just produced, so it has to come after
        // the write and before the child process reads them.
        if (c.patch)
            c.patch(m_Bundle + "/Data");
        // The block runs in a child process, so the installed services, the half-started engine
        // and the exit do not reach this process or the next row. The final exit(0) turns a start
        // that unexpectedly succeeds into a failure, since status 1 is demanded.
        EXPECT_EXIT(
            {
                c.services();
                InitRuntime();
                InitEngineWithoutGraphics(m_Bundle.c_str());
                InitEngineGraphics();
                LoadFirstScene();
                exit(0);
            },
            ::testing::ExitedWithCode(1), c.expectedOutput);
        // Both folders are removed so that the next row begins empty. Rows that drop a file from
        // the description rely on this: a globalgamemanagers.assets left by the previous row would
        // otherwise still be found, and the expected failure would not occur.
        std::filesystem::remove_all(m_Bundle + "/Data");
        std::filesystem::remove_all(m_Bundle + "/description");
    }
}

TEST_F(StartupTest, QuitRequestEndsTheFrameThenCleansUpAndQuits)
{
    StartEngine();
    GetInputManager().SetQuitRequested(true);
    // The frame that sees the request also does the cleanup, so the test does not call
    // CleanupEngine. The shell's quit is counted here and does not end the process, which lets the
    // checks run afterwards.
    PlayerLoopFrame();
    EXPECT_EQ(1, ShellQuitCount());
    EXPECT_FALSE(IsRuntimeInitialized());
}

TEST_F(StartupTest, PauseAndFocusMessages)
{
    StartupServices services;
    services.registerExtraClasses = &RegisterProbeClass;
    // The hook has to be installed before InitRuntime so that the probe class is registered by the
    // time the test creates a component of it. The start is spelled out in steps here so that
    // focus can be tried between the runtime and the global managers.
    InstallStartupServices(services);
    Journal().clear();

    WriteBundle(DefaultDescription());
    InitRuntime();
    // Before the global managers exist focus changes nothing.
    SetPlayerFocus(true);
    EXPECT_FALSE(GetPlayerFocus());
    InitEngineWithoutGraphics(m_Bundle.c_str());
    InitEngineGraphics();
    LoadFirstScene();
    ASSERT_NE(nullptr, CreateGameObjectWithComponents("Probe", { "Transform", "LifecycleProbe" }));

    SetPlayerFocus(false);
    EXPECT_EQ((std::vector<std::string>{ "focus:0" }), Journal());
    Journal().clear();

    // The shell's resignation: the pause message arrives with the next frame,
    // once, and the pause itself does not send it again.
    EngineWillPause();
    EXPECT_TRUE(Journal().empty());
    PlayerLoopFrame();
    EXPECT_EQ((std::vector<std::string>{ "pause:1" }), Journal());
    SetEnginePaused(1);
    EXPECT_EQ((std::vector<std::string>{ "pause:1" }), Journal());
    EXPECT_TRUE(IsEnginePaused());
    EXPECT_EQ(kPlayerPaused, GetPlayerPause());
    EXPECT_FALSE(GetScreenManager().GetAllowCursorLock()); // withdrawn by the pause

    // Pausing again sends the message again but changes nothing else.
    SetEnginePaused(1);
    // The extra pair of parentheses keeps the comma inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<std::string>{ "pause:1", "pause:1" }), Journal());
    EXPECT_TRUE(IsEnginePaused());

    Journal().clear();
    SetEnginePaused(0);
    EXPECT_EQ((std::vector<std::string>{ "pause:0" }), Journal());
    EXPECT_FALSE(IsEnginePaused());

    // A plug-in's pause and resume with no frame between: the pause message
    // the frame never sent is taken back, so the resume is the last word.
    Journal().clear();
    EngineWillPause();
    SetEnginePaused(1);
    EngineWillResume();
    SetEnginePaused(0);
    // Two frames run so that a pause message still waiting would have a chance to arrive. A
    // journal with just "pause:0" shows that neither these frames nor the SetEnginePaused(1) that
    // followed EngineWillPause delivered a pause.
    PlayerLoopFrame();
    PlayerLoopFrame();
    EXPECT_EQ((std::vector<std::string>{ "pause:0" }), Journal());
    EXPECT_FALSE(IsEnginePaused());
    CleanupEngine();
}

namespace
{
// The samples are interleaved, so one call appends frames times channels floats. The count is
// widened before the multiplication so that it is not computed in a narrower type. The user
// pointer has to be the test's vector, and that vector has to live as long as the tap may be
// called.
void TapMix(const float* samples, unsigned frames, int channels, void* user)
{
    std::vector<float>* mix = static_cast<std::vector<float>*>(user);
    mix->insert(mix->end(), samples, samples + size_t(frames) * size_t(channels));
}

// The largest absolute sample from a given position on. The position counts single floats, not
// stereo frames. An empty range gives 0, which would pass for silence, so the test checks the size
// of the mix before it trusts a low peak.
float Peak(const std::vector<float>& samples, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < samples.size(); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}
}

// A looping tone across the shell's pause: while the engine is paused the
// output goes on mixing (the shell runs no frames), and what it mixes is
// silence; resumed, the tone plays on.
TEST_F(StartupTest, PausingTheEngineSilencesItsSoundUntilItResumes)
{
    // The sample rate and the block size are fixed in the bundle because the checks below
    // calculate with them: 240 frames are 5 ms at 48 kHz, and each rendered block adds 1024
    // frames.
    BundleDescription description = DefaultDescription();
    description["globalgamemanagers"]["objects"].push_back(json::parse(R"({"class": "AudioManager", "pathID": 4,
        "fields": {"m_Volume": 1, "m_SampleRate": 48000, "m_DSPBufferSize": 1024}})"));
    // One second at 440 Hz is a whole number of cycles, so the loop's end meets its beginning
    // without a jump. A jump there could be mistaken for the click that the test looks for at the
    // pause.
    description["sharedassets0.assets"] = json::parse(R"({"file": "sharedassets0.assets", "objects": [
        {"class": "PreloadData", "pathID": 1, "fields": {"m_Assets": [{"pathID": 2}]}},
        {"class": "AudioClip", "pathID": 2, "fields": {"m_Name": "Tone"},
         "audio": {"sine": {"hz": 440, "seconds": 1, "amplitude": 0.5}, "loadType": 0}}]})");
    // The links run both ways: the game object lists components 11 to 13, and each of them points
    // back to object 10. Source and listener sit on the same object, so no distance lies between
    // them.
    for (const char* object : {
             R"({"class": "GameObject", "pathID": 10, "fields": {"m_Name": "Speaker", "m_IsActive": true,
                 "m_Component": [{"component": {"pathID": 11}}, {"component": {"pathID": 12}}, {"component": {"pathID": 13}}]}})",
             R"({"class": "Transform", "pathID": 11, "fields": {"m_GameObject": {"pathID": 10}}})",
             R"({"class": "AudioSource", "pathID": 12, "fields": {"m_GameObject": {"pathID": 10}, "m_Enabled": 1,
                 "m_audioClip": {"file": "sharedassets0.assets", "pathID": 2}, "m_PlayOnAwake": true, "m_Volume": 0.5, "Loop": true}})",
             R"({"class": "AudioListener", "pathID": 13, "fields": {"m_GameObject": {"pathID": 10}, "m_Enabled": 1}})"})
        description["level0"]["objects"].push_back(json::parse(object));
    WriteBundle(description);
    SetVirtualClockStep(1.0 / 60.0);
    InitRuntime({ "-batchmode", "-audio-out", m_Bundle + "/mix.wav" });
    InitEngineWithoutGraphics(m_Bundle.c_str());
    InitEngineGraphics();
    LoadFirstScene();
    AudioManager* audio = GetAudioManagerPtr();
    ASSERT_NE(nullptr, audio);
    ASSERT_NE(nullptr, audio->GetKitSystem());
    std::vector<float> mix;
    audio->GetKitSystem()->SetOutputTap(&TapMix, &mix);
    const auto frames = [](int count) {
        for (int i = 0; i < count; ++i)
        {
            BeforePlayerLoopFrame();
            PlayerLoopFrame();
        }
    };
    // Ten steps of 1/60 s are about 0.167 s, or 8000 frames at 48 kHz: enough for several blocks
    // of 1024 to reach the tap.
    frames(10);
    EXPECT_GT(Peak(mix), 0.1f) << "the tone plays";

    // The shell's resignation: one more frame, then the pause.
    EngineWillPause();
    frames(1);
    SetEnginePaused(1);
    const size_t pausedAt = mix.size();
    // The step check below looks back two floats from the first paused sample, so at least one
    // stereo frame has to come before it.
    ASSERT_GE(pausedAt, 2u);
    ASSERT_EQ(AudioKit::kOK, audio->GetKitSystem()->RenderBlocks(20));
    // No player frames run while paused, so the test asks for the blocks itself. 20 blocks of 1024
    // frames in two channels add exactly 40960 floats, which shows that the output kept mixing.
    ASSERT_EQ(pausedAt + 20u * 1024u * 2u, mix.size());
    // The tone falls to silence over its first few milliseconds (240 frames
    // at 48 kHz) rather than stopping mid-wave, and stays silent.
    EXPECT_LT(Peak(mix, pausedAt + 2 * 240), 1e-4f) << "silence while paused";
    // Compares each sample with the one two floats earlier, which is the same channel in the
    // previous frame. Starting at pausedAt includes the seam between the last sounding frame and
    // the first paused one, so an abrupt cut would show up as a large step.
    float largest = 0.0f;
    for (size_t i = pausedAt; i < mix.size(); ++i)
        largest = std::max(largest, std::fabs(mix[i] - mix[i - 2]));
    EXPECT_LT(largest, 0.02f) << "a 440 Hz tone at this level steps by at most 0.011 a frame";

    EngineWillResume();
    SetEnginePaused(0);
    // Without this the peak below could come from the tone recorded before the pause.
    mix.clear();
    // The frames' clock first catches up with the blocks mixed while paused.
    frames(40);
    ASSERT_FALSE(mix.empty());
    EXPECT_GT(Peak(mix), 0.1f) << "the tone plays on";
    CleanupEngine();
}

TEST_F(StartupTest, SplashScreenHoldsTheFirstSceneBackUntilItFinishes)
{
    InstallTestSplash();
    BundleDescription description = DefaultDescription();
    (*FindDescribedObject(description, "globalgamemanagers", 1))["fields"]["m_ShowVelmoSplashScreen"] = true;
    StartEngine(description);
    EXPECT_EQ((std::vector<std::string>{ "begin" }), TestSplash::calls);
    AsyncOperation* operation = GetFirstSceneLoadOperation();
    ASSERT_NE(nullptr, operation);
    // The load has been started but may not activate its scene yet. The five frames below run with
    // the splash unfinished, and the same operation must still be pending after them.
    EXPECT_FALSE(operation->GetAllowSceneActivation());

    for (int i = 0; i < 5; ++i)
    {
        BeforePlayerLoopFrame();
        PlayerLoopFrame();
    }
    EXPECT_FALSE(IsActiveGameObject(FindGameObject("World")));
    EXPECT_EQ(operation, GetFirstSceneLoadOperation());

    TestSplash::finished = true;
    // The load runs on the preload thread; frames integrate it once it is read.
    for (int i = 0; i < 1000 && GetFirstSceneLoadOperation(); ++i)
    {
        BeforePlayerLoopFrame();
        PlayerLoopFrame();
        // The pause gives the preload thread time to read. A thousand passes of 2 ms allow at
        // least two seconds before the loop gives up, and the loop ends early as soon as the
        // operation is gone.
        usleep(2000);
    }
    EXPECT_EQ(nullptr, GetFirstSceneLoadOperation());
    EXPECT_TRUE(IsActiveGameObject(FindGameObject("World")));
    EXPECT_EQ((std::vector<std::string>{ "begin", "fade:0.500000", "hold", "resume" }), TestSplash::calls);
    CleanupEngine();
}

TEST_F(StartupTest, RenderingEntriesForTheShell)
{
    StartEngine();
    struct Case
    {
        std::vector<int32_t> apis;
        int maxCount;
        std::vector<int> expected;
    };
    // Read together, the rows show the translation: 16 becomes 4, 11 becomes 3 and 8 becomes 2, in
    // the order of the settings. The values 7 and 99 are dropped, and a limit of 1 cuts { 11, 8 }
    // down to { 3 }. An empty list gives 2, and so does a list holding just 21.
    const Case cases[] = {
        { { 16, 11, 8 }, 3, { 4, 3, 2 } },
        { { 7, 16, 99 }, 3, { 4 } },
        { { 11, 8 }, 1, { 3 } },
        { {}, 3, { 2 } },
        { { 21 }, 3, { 2 } },
    };
    for (const Case& c : cases)
    {
        GetBuildSettings().m_GraphicsAPIs.assign(c.apis.data(), c.apis.data() + c.apis.size());
        int codes[8] = {};
        const int count = GetRequestedRenderingAPIs(c.maxCount, codes);
        // The array has more room than the largest limit in the table. The returned count says how
        // many entries were filled, so the comparison takes in that part alone.
        EXPECT_EQ(c.expected, std::vector<int>(codes, codes + count));
    }

    EXPECT_EQ(30, GetDisplayLinkFrameRate());
    SetTargetFrameRate(60);
    EXPECT_EQ(60, GetDisplayLinkFrameRate());

    // Without a device a rebuilt surface still gives the screen its size.
    RenderSurfaceBase color = {};
    color.width = 640;
    color.height = 480;
    RecreateRenderingSurfaceEngine(&color, nullptr);
    EXPECT_EQ(640, GetScreenManager().GetWidth());
    EXPECT_EQ(480, GetScreenManager().GetHeight());
    CleanupEngine();
}

// The sample bundle's description, as the build gives it to the data tool.
BundleDescription SampleDescription()
{
    BundleDescription sample;
    for (const auto& entry : std::filesystem::directory_iterator(VELMO_SAMPLES_DIR "/first-scene"))
        if (entry.path().extension() == ".json")
        {
            std::ifstream in(entry.path());
            sample[entry.path().stem().string()] = json::parse(in);
        }
    return sample;
}

TEST_F(StartupTest, TheSampleBundlePlaysItsSecondScene)
{
    // The scripts' assembly has to be declared before the engine starts, as in the other tests
    // that run the sample bundle.
    DeclareSampleScriptsAssembly();
    StartSampleEngine(SampleDescription());
    ASSERT_EQ(3, GetBuildSettings().GetSceneCount()); // the room, the second scene, the UI scene
    EXPECT_TRUE(IsActiveGameObject(FindGameObject("Player")));

    LoadSceneOperation* operation = GetRuntimeSceneManager().LoadSceneAsync(core::string("SecondScene"), -1, false, false);
    ASSERT_NE(nullptr, operation);
    for (int i = 0; i < 1000 && !operation->IsDone(); ++i)
    {
        PlayerLoopFrame();
        usleep(2000);
    }
    PlayerLoopFrame();
    EXPECT_TRUE(IsActiveGameObject(FindGameObject("Elevator")));
    // The first scene's player is gone, so the load replaced that scene and did not add to it.
    EXPECT_EQ(nullptr, FindGameObject("Player"));
    // The second scene's behaviour arrives with its script asset.
    GameObject* lobby = FindGameObject("Lobby");
    ASSERT_NE(nullptr, lobby);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(lobby->QueryComponentByType(TypeOf<MonoBehaviour>()));
    ASSERT_NE(nullptr, behaviour);
    MonoScript* script = dynamic_pptr_cast<MonoScript>(Object::IDToPointer(behaviour->GetScriptInstanceID()));
    ASSERT_NE(nullptr, script);
    EXPECT_EQ(core::string("HelloBehaviour"), script->GetScriptClassName());
    // Checked while the engine is up so that the null after shutdown means the form was freed, not
    // that it had never existed.
    EXPECT_NE(nullptr, Shader::GetDefaultRuntimeForm());
    // The operation is read after it has finished, so the test holds on to it until here and then
    // gives up its reference.
    operation->Release();
    CleanupEngine();
    // Graphics shutdown frees the error shader's runtime form with it.
    EXPECT_EQ(nullptr, Shader::GetDefaultRuntimeForm());
}

// Work posted to the main thread's synchronization context runs in the
// player loop's fixed phase.
TEST_F(StartupTest, WorkPostedToTheMainThreadRunsInTheFixedPhase)
{
    using namespace VelmoEngine;
    DeclareSampleScriptsAssembly();
    StartSampleEngine(SampleDescription());
    VelmoSynchronizationContext* context = static_cast<VelmoSynchronizationContext*>(VelmoSynchronizationContext::GetCurrent());
    ASSERT_NE(nullptr, context);
    // On the stack, which the collector scans.
    ManualResetEvent* done = static_cast<ManualResetEvent*>(xentra_object_new(XentraClassBinding<ManualResetEvent>::klass));
    ASSERT_NE(nullptr, done);
    // The first two fields of the request are null and just the event is filled in, so the event
    // becoming set is the evidence that the loop took the request from the queue.
    ASSERT_TRUE(context->Enqueue({ nullptr, nullptr, done }));
    for (int i = 0; i < 200 && !done->get_IsSet(); ++i)
    {
        PlayerLoopFrame();
        usleep(2000);
    }
    EXPECT_TRUE(done->get_IsSet());
    EXPECT_EQ(0, context->GetQueuedCount());
    CleanupEngine();
}

// A script's before-render callback, counted.
class BeforeRenderProbe : public XentraObject
{
public:
    static int s_Calls;
    static void Count() { ++s_Calls; }
};
int BeforeRenderProbe::s_Calls = 0;

// Scripts' before-render callbacks run once a frame, from the player loop.
TEST_F(StartupTest, BeforeRenderCallbacksRunEveryFrame)
{
    using namespace VelmoEngine;
    DeclareSampleScriptsAssembly();
    // The assembly is declared before the start and looked up by the same file name afterwards.
    // The class and method names given to the builder are the ones the later lookup uses.
    xentra_declare_assembly("BeforeRenderProbe.dll", [](XentraImage* image) {
        XentraClassBuilder<BeforeRenderProbe, XentraObject>(image, "Tests", "BeforeRenderProbe").Method("Count", &BeforeRenderProbe::Count);
    });
    StartSampleEngine(SampleDescription());
    XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "BeforeRenderProbe.dll"));
    ASSERT_NE(nullptr, image);
    const XentraMethod* count = xentra_class_from_name(image, "Tests", "BeforeRenderProbe")->FindMethod("Count", 0);
    BeforeRenderCallbacks::EnsureInitialized();
    // Count is a static method, so the delegate has a null target. The list has to be initialized
    // before the entry is added.
    BeforeRenderCallbacks::s_Entries.Add({ 0, xentra_delegate_new(XentraClassOf<LowMemoryHandler>::Get(), nullptr, count) });
    // Set to zero right before the loop, so that just these three frames are counted and any call
    // during the start is not.
    BeforeRenderProbe::s_Calls = 0;
    for (int i = 0; i < 3; ++i)
        PlayerLoopFrame();
    EXPECT_EQ(3, BeforeRenderProbe::s_Calls);
    // Empties the list before shutdown, so that the probe's delegate is no longer in it when the
    // engine goes down.
    BeforeRenderCallbacks::s_Entries.Get()->size = 0;
    CleanupEngine();
}

// A second engine run in the process draws its scripts' GUI with its own
// default skin: the first run's skin had an instance ID that the second run
// hands to another object.
TEST_F(StartupTest, ASecondEngineRunDrawsTheGUIWithItsOwnDefaultSkin)
{
    DeclareSampleScriptsAssembly();
    // The loop body compares no values: the test lies in both runs getting through start, five
    // frames and cleanup. The second run is the one that would meet a stale skin.
    for (int run = 0; run < 2; ++run)
    {
        StartSampleEngine(SampleDescription());
        for (int i = 0; i < 5; ++i)
            PlayerLoopFrame();
        CleanupEngine();
    }
}

// Static methods the start-up script-method manager lists.
class StartupHooks : public XentraObject
{
public:
    static void Before() { Journal().push_back("before"); }
    static void After() { Journal().push_back("after"); }
};

// Just two methods are registered. The third name that the bundle's data lists, "Missing", is left
// out on purpose so that the lookup of it fails.
void RegisterStartupScripts(XentraImage* image)
{
    XentraClassBuilder<StartupHooks, XentraObject>(image, "Tests", "StartupHooks")
        .Method("Before", &StartupHooks::Before)
        .Method("After", &StartupHooks::After);
}

TEST_F(StartupTest, StartupScriptMethodsRunAroundTheFirstSceneOnly)
{
    xentra_declare_assembly("StartupScripts.dll", &RegisterStartupScripts);
    BundleDescription description = DefaultDescription();
    // The new manager is pushed before FindDescribedObject is asked for a pointer into the same
    // array. A later push could move the elements and leave that pointer dangling.
    json& managers = description["globalgamemanagers"]["objects"];
    managers.push_back(json::parse(R"({"class": "MonoManager", "pathID": 6, "fields": {
        "m_AssemblyNames": ["VelmoEngine.dll", "StartupScripts.dll"], "m_AssemblyTypes": [0, 1]}})"));
    // Index 2 names a method the class lacks: skipped, the next one still runs.
    (*FindDescribedObject(description, "globalgamemanagers", 19))["fields"] = json::parse(R"({
        "m_AssemblyNames": ["StartupScripts.dll"], "m_NamespaceNames": ["Tests"],
        "m_ClassInfos": [{"m_AssemblyNameIndex": 0, "m_NamespaceIndex": 0, "m_ClassName": "StartupHooks",
                          "m_NumOfMethods": 3, "m_MethodIndex": 0, "m_IsVelmoClass": false}],
        "m_ClassMethodInfos": [{"m_ClassIndex": 0, "m_MethodName": "Before", "m_OrderNumber": 0},
                               {"m_ClassIndex": 0, "m_MethodName": "After", "m_OrderNumber": 0},
                               {"m_ClassIndex": 0, "m_MethodName": "Missing", "m_OrderNumber": 0}],
        "m_BeforeMethodExecutionOrders": [2, 0], "m_AfterMethodExecutionOrders": [1]})");
    Journal().clear();
    StartEngine(description);
    // The order lists are indexes into m_ClassMethodInfos. Before the scene [2, 0] means
    // "Missing", which is skipped, and then "Before"; after the scene [1] means "After".
    EXPECT_EQ((std::vector<std::string>{ "before", "after" }), Journal());

    // A later scene load runs neither list.
    LoadSceneOperation* operation = GetRuntimeSceneManager().LoadSceneAsync(core::string("Second"), -1, false, false);
    ASSERT_NE(nullptr, operation);
    for (int i = 0; i < 1000 && !operation->IsDone(); ++i)
    {
        PlayerLoopFrame();
        usleep(2000);
    }
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ((std::vector<std::string>{ "before", "after" }), Journal());
    operation->Release();
    CleanupEngine();
}

namespace
{
int s_SinkCalls = 0;
int s_SinkAnswer = 1;
int CountingSink(int, const char* format, va_list)
{
    // The sink sees the format string before its arguments are filled in, so the marker has to be
    // part of the format itself. Other lines that pass through are answered too, but not counted.
    if (strstr(format, "sink-probe"))
        ++s_SinkCalls;
    return s_SinkAnswer;
}

int s_LowMemoryCalls = 0;
void CountLowMemory()
{
    ++s_LowMemoryCalls;
}
}

TEST_F(StartupTest, ShellLogSinkAndMemoryWarning)
{
    StartEngine();
    // A line the shell's sink handled is not printed again by the console.
    SetLogOutputCallback(&CountingSink, 0);
    for (int answer : { 1, 0 })
    {
        s_SinkAnswer = answer;
        s_SinkCalls = 0;
        ::testing::internal::CaptureStdout();
        ConsolePrint("sink-probe %d\n", answer);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(1, s_SinkCalls);
        // With answer 1 the sink has handled the line and the captured output must lack it; with
        // answer 0 the console prints it as well. The sink is called once either way.
        EXPECT_EQ(answer == 0, printed.find("sink-probe") != std::string::npos) << answer;
    }
    // The callback is taken out again so that the output of the shutdown and of later tests does
    // not go through this sink.
    SetLogOutputCallback(nullptr, 0);

    GetEngineCallbacks().lowMemory.Register(&CountLowMemory);
    HandleMemoryWarning();
    EXPECT_EQ(1, s_LowMemoryCalls);
    GetEngineCallbacks().lowMemory.Unregister(&CountLowMemory);
    CleanupEngine();
}

// The skybox's vertex buffers belong to the device that made them: the
// engine's shutdown gives them back to it, so that a second engine run in
// the same process builds its own on its own device.
TEST_F(StartupTest, SkyboxMeshesGoWithTheDeviceAtShutdown)
{
    for (int run = 0; run < 2; ++run)
    {
        StartEngine();
        TestGfxDevice* device = VELMO_NEW(TestGfxDevice, kMemGfxDevice);
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        Material* material = Material::CreateMaterial(nullptr, 0);
        ASSERT_NE(nullptr, material);
        // Without a shader nothing is drawn, but the cube's buffer is made.
        DrawSkyboxCubeFace(*material, 0);
        // Read before CleanupEngine, since the device goes away with the engine. The second run
        // has a new device with no earlier uploads, so the expected 864 can be there just if the
        // cube was built again.
        EXPECT_EQ(36u * 24u, device->lastBufferData.size()) << "run " << run << ": the cube on this run's device";
        CleanupEngine();
        EXPECT_FALSE(HasGfxDevice());
    }
}

// The temporary render textures carry the keep mark, which spares objects
// from the shutdown's first pass over everything; the pool gives them up
// before that pass, so none is left (and none is still in the pool's
// books) once the managers' turn comes.
namespace
{
// The two results start with values the test would reject, alive and -1. A callback that was never
// called therefore fails the test instead of passing it by accident.
int32_t s_PooledTexture = 0;
bool s_PooledTextureAliveAtMiddle = true;
int s_PoolEntriesAtMiddle = -1;

void RecordPoolAtCleanupMiddle()
{
    s_PooledTextureAliveAtMiddle = Object::IDToPointer(s_PooledTexture) != nullptr;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    // The middle of the cleanup still expects a pool object, but an empty one: a pool that is
    // already gone gives -1, not 0. Counting both books covers textures in use and textures
    // waiting for reuse.
    s_PoolEntriesAtMiddle = pool ? pool->GetHandedOutCount() + pool->GetFreeCount() : -1;
}
}

TEST_F(StartupTest, ShutdownEmptiesTheTemporaryRenderTexturePoolBeforeDestroyingObjects)
{
    StartEngine();
    TestGfxDevice* device = VELMO_NEW(TestGfxDevice, kMemGfxDevice);
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    CreateTemporaryRenderTexturePool();
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    ASSERT_NE(nullptr, pool);
    RenderTextureDesc desc;
    desc.m_Width = desc.m_Height = 16;
    desc.m_CreationFlags |= kRTCreateLazily; // the test device makes no surfaces
    RenderTexture* handedOut = pool->Acquire(desc);
    ASSERT_NE(nullptr, handedOut);
    // The second texture is acquired before any is released, so the pool cannot hand the first one
    // out again. After the release below, one texture is in use and one is free, and shutdown has
    // to deal with both kinds.
    RenderTexture* released = pool->Acquire(desc);
    ASSERT_NE(nullptr, released);
    pool->Release(released);
    // The instance ID is kept, not the pointer, because the callback asks whether the object still
    // exists and may not touch it if it does not.
    s_PooledTexture = handedOut->GetInstanceID();
    GetEngineCallbacks().cleanupAllObjectsMiddle.Register(&RecordPoolAtCleanupMiddle);
    CleanupEngine();
    GetEngineCallbacks().cleanupAllObjectsMiddle.Unregister(&RecordPoolAtCleanupMiddle);
    // The test created this pool itself and it outlasts CleanupEngine, so the test also destroys
    // it.
    DestroyTemporaryRenderTexturePool();
    EXPECT_FALSE(s_PooledTextureAliveAtMiddle);
    EXPECT_EQ(0, s_PoolEntriesAtMiddle);
}

// The start registers the pseudo types and every native class of the build
// under its persistent id, whatever the order of the list (derived classes
// may come before their bases); the modules' names then mark their classes.
TEST_F(StartupTest, RegistersTheBuildsClassesUnderTheirIdsAndMarksTheirModules)
{
    StartEngine();
    static const struct
    {
        const char* name;
        int32_t id;
    } kClasses[] = {
        { "int", 100000 }, { "bool", 100001 }, { "float", 100002 }, { "void", 100011 }, { "Polygon2D", 100010 },
        { "Vector3f", 100005 }, { "AudioMixerLiveUpdateBool", 100009 }, { "AudioMixerLiveUpdateFloat", 100008 },
        { "Collision", 100004 }, { "Collision2D", 100007 }, { "MonoObject", 100003 }, { "RootMotionData", 100006 },
        { "AudioClip", 83 }, { "SampleClip", 271 }, { "NamedObject", 130 }, { "EditorExtension", 18 }, { "AudioListener", 81 },
        { "AudioBehaviour", 180 }, { "Behaviour", 8 }, { "Component", 2 }, { "AudioSource", 82 }, { "AudioMixer", 240 },
        { "AudioMixerGroup", 273 }, { "Camera", 20 }, { "GameObject", 1 }, { "QualitySettings", 47 }, { "GlobalGameManager", 6 },
        { "GameManager", 9 }, { "SkinnedMeshRenderer", 137 }, { "Renderer", 25 }, { "TrailRenderer", 96 }, { "LineRenderer", 120 },
        { "GUIElement", 133 }, { "GUILayer", 92 }, { "MonoBehaviour", 114 }, { "Shader", 48 }, { "Material", 21 },
        { "ShaderVariantCollection", 200 }, { "Sprite", 213 }, { "SpriteRenderer", 212 }, { "Texture", 27 }, { "Texture2D", 28 },
        { "RenderTexture", 84 }, { "Transform", 4 }, { "RectTransform", 224 }, { "MeshFilter", 33 }, { "Mesh", 43 },
        { "ParticleSystem", 198 }, { "ParticleSystemRenderer", 199 }, { "Rigidbody", 54 }, { "Joint", 57 }, { "SpringJoint", 145 },
        { "Collider", 56 }, { "BoxCollider", 65 }, { "SphereCollider", 135 }, { "AnimationClip", 74 }, { "Motion", 207 },
        { "Animation", 111 }, { "Animator", 95 }, { "Font", 128 }, { "Canvas", 223 }, { "CanvasGroup", 225 },
        { "CanvasRenderer", 222 }, { "Rigidbody2D", 50 }, { "Collider2D", 53 }, { "PolygonCollider2D", 60 },
        { "CircleCollider2D", 58 }, { "CapsuleCollider2D", 70 }, { "BoxCollider2D", 61 }, { "Joint2D", 230 },
        { "AnchoredJoint2D", 229 }, { "SpringJoint2D", 231 }, { "FrictionJoint2D", 256 }, { "HingeJoint2D", 233 },
        { "RelativeJoint2D", 254 }, { "SliderJoint2D", 234 }, { "TargetJoint2D", 257 }, { "WheelJoint2D", 235 },
        { "AreaEffector2D", 249 }, { "Effector2D", 248 }, { "PhysicsMaterial2D", 62 }, { "MeshRenderer", 23 }, { "SpriteMask", 331 },
        { "HingeJoint", 59 }, { "CapsuleCollider", 136 }, { "FixedJoint2D", 255 }, { "PreloadData", 150 }, { "Cubemap", 89 },
        { "Texture3D", 117 }, { "Texture2DArray", 187 }, { "LowerResBlitTexture", 1480428607 }, { "BuildSettings", 141 },
        { "DelayedCallManager", 98 }, { "GraphicsSettings", 30 }, { "InputManager", 13 }, { "PlayerSettings", 129 },
        { "ResourceManager", 147 }, { "RuntimeInitializeOnLoadManager", 300 }, { "ScriptMapper", 94 }, { "TagManager", 78 },
        { "TimeManager", 5 }, { "MonoManager", 116 }, { "MasterServerInterface", 155 }, { "NetworkManager", 149 },
        { "MonoScript", 115 }, { "TextAsset", 49 }, { "PhysicsManager", 55 }, { "AudioManager", 11 }, { "Physics2DSettings", 19 },
        { "RuntimeAnimatorController", 93 }, { "AnimatorController", 91 }, { "RenderSettings", 104 }, { "LevelGameManager", 3 },
        { "LightmapSettings", 157 }, { "AudioMixerSnapshot", 272 }, { "MeshCollider", 64 }, { "Avatar", 90 }, { "FlareLayer", 124 },
        { "Light", 108 }, { "AnimatorOverrideController", 221 },
    };
    // Each class is looked up by id and then its name is compared, so two classes registered under
    // each other's ids are caught as well as a missing one. The text is compared, not the pointer,
    // since the names are C strings from different places.
    for (const auto& c : kClasses)
    {
        const TypeRecord* type = FindTypeByPersistentID(c.id);
        ASSERT_NE(nullptr, type) << c.name;
        EXPECT_STREQ(c.name, type->GetName()) << c.id;
        EXPECT_NE(kInvalidTypeIndex, type->GetRuntimeTypeIndex()) << c.name;
    }
    // A derived class registered before its base still falls in its range.
    EXPECT_TRUE(FindTypeByName("AudioClip")->IsDerivedFrom(FindTypeByName("NamedObject")));

    static const struct
    {
        const char* name;
        const char* module;
    } kModules[] = {
        { "Rigidbody2D", "Physics2D" }, { "Transform", "Core" }, { "AudioSource", "Audio" }, { "Animator", "Animation" },
        { "ParticleSystem", "ParticleSystem" }, { "Rigidbody", "Physics" }, { "SpriteMask", "SpriteMask" },
        { "Font", "TextRendering" }, { "Canvas", "UI" }, { "MonoBehaviour", "Core" },
    };
    // The module is read from the type record as text. The rows mix classes of the core with
    // classes from separate modules, so a marking step that was skipped or gave one name to every
    // class would show.
    for (const auto& m : kModules)
        EXPECT_STREQ(m.module, FindTypeByName(m.name)->module) << m.name;
    CleanupEngine();
}
