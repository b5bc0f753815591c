/*
 * Supplies the fixture and the sound data that the audio tests run on. SetUp starts a test runtime
 * with the classes and hooks chosen by the scripting and physics flags, and TearDown takes it down
 * again. StartAudio makes one manager per test and puts a tap on its output; Render then drives
 * whole blocks by hand, and their samples pile up in tap for the test to read. WavBytes, Sine and
 * Ramp make sound data, which WriteResource stores on disk and MakeClip wraps in a clip.
 */
#include "tests/Audio/AudioTestSupport.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Managed/ScriptHostStartup/ScriptHostStartup.h"
#include "Managed/VelmoEngine/VelmoEngineAssembly.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioScriptBindings.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/Registration/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/TextAsset.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

namespace audio_test
{
namespace
{
// Writes the low byte first, as WAV files require: 0x1234 becomes 34 12. Put32 builds on this and
// so keeps the same order.
void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, uint16_t(x));
    Put16(v, uint16_t(x >> 16));
}
// Appends and does not clear, so the vector holds all blocks since the test last emptied it. The
// user pointer must be the fixture's tap.
void TapInto(const float* s, unsigned frames, int channels, void* user)
{
    std::vector<float>* out = static_cast<std::vector<float>*>(user);
    out->insert(out->end(), s, s + size_t(frames) * channels);
}
} // namespace

std::vector<uint8_t> WavBytes(const std::vector<float>& samples, int channels, int rate)
{
    std::vector<uint8_t> v;
    const uint32_t data = uint32_t(samples.size() * 2);
    v.reserve(44 + data);
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    // The size field counts what follows it: the 44 header bytes less the first 8, plus the data.
    // Four samples give 8 data bytes and a value of 44.
    Put32(v, 36 + data);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(v, 16);
    Put16(v, 1);
    Put16(v, uint16_t(channels));
    Put32(v, uint32_t(rate));
    Put32(v, uint32_t(rate * channels * 2));
    Put16(v, uint16_t(channels * 2));
    Put16(v, 16);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    Put32(v, data);
    for (float s : samples)
    {
        // Scales to 16 bits and clamps, as 1.0 would become 32768 and wrap to a negative sample.
        // 0.5 gives 16384, and -1.0 just fits as -32768.
        long k = std::lrint(double(s) * 32768.0);
        k = k < -32768 ? -32768 : (k > 32767 ? 32767 : k);
        Put16(v, uint16_t(int16_t(k)));
    }
    return v;
}

std::vector<float> Sine(size_t frames, double hz, int rate, float amplitude)
{
    std::vector<float> v(frames);
    // Rounds to steps of 1/32768, so samples below full scale come through WavBytes unchanged and
    // tests can compare them exactly.
    for (size_t i = 0; i < frames; ++i)
        v[i] = float(std::lrint(amplitude * std::sin(2.0 * M_PI * hz * double(i) / rate) * 32768.0) / 32768.0);
    return v;
}

std::vector<float> Ramp(size_t frames)
{
    std::vector<float> v(frames);
    // Each frame has a value of its own, so a sample tells which frame it came from. Counting from
    // i + 1 keeps frame 0 apart from silence.
    for (size_t i = 0; i < frames; ++i)
        v[i] = float(i + 1) / 32768.0f;
    return v;
}

void AudioTest::SetUp()
{
    LogCapture::Begin();
    TestRuntimeSetup setup;
    setup.persistence = true; // the file system the kit reads through
    // The flags are copied so that the lambda captures plain values and not the fixture.
    const bool withScripts = scripting;
    const bool withPhysics = physics;
    setup.registerClasses = [withScripts, withPhysics] {
        Behaviour::RegisterClass();
        TimeManager::RegisterClass();
        PlayerSettings::RegisterClass();
        if (withPhysics)
        {
            Mesh::RegisterClass();
            RegisterPhysicsClasses();
        }
        if (withScripts)
        {
            NamedObject::RegisterClass();
            TextAsset::RegisterClass();
            MonoScript::RegisterClass();
            MonoManager::RegisterClass();
            RegisterMonoBehaviourClass();
        }
        RegisterAudioClasses();
    };
    if (scripting)
    {
        // The static initializer runs once per process, so later scripting tests do not declare
        // the assembly again.
        static bool declared = [] {
            xentra_domain_get();
            DeclareVelmoEngineAssembly();
            return true;
        }();
        (void)declared;
        // Lets a test see an unhandled script exception without the process ending; TearDown
        // switches the abort back on.
        xentra_set_unhandled_exception_abort(false);
    }
    StartTestRuntime(setup);
    if (scripting)
    {
        RegisterGameObjectUtilityHooks();
        InstallScriptingObjectHooks();
        RegisterAllInternalCalls();
        RegisterAudioInternalCalls();
        const char* const assemblies[] = {"VelmoEngine.dll", "VelmoEngine.CoreModule.dll", "VelmoEngine.AudioModule.dll"};
        scripts = CreateScriptHostMonoManager(assemblies, 3);
    }
    if (physics)
        MakeGameManager<PhysicsManager>(kPhysicsManager)->AwakeAfterLoad(kDefaultAwakeFromLoad);
    char tmpl[] = "/tmp/velmo_audio_XXXXXX";
    // mkdtemp replaces the X characters in tmpl with a unique ending. If it fails, the tests share
    // /tmp itself.
    folder = mkdtemp(tmpl) ? tmpl : "/tmp";
}

void AudioTest::TearDown()
{
    // Objects go first, while the runtime they depend on is still up.
    DestroyAllObjects();
    if (physics)
        SetGameManager(kPhysicsManager, nullptr);
    scripts = nullptr;
    StopTestRuntime();
    if (scripting)
        xentra_set_unhandled_exception_abort(true);
    LogCapture::End();
    std::string cmd = "rm -rf '" + folder + "'";
    // Deletes only a folder SetUp created; after the fallback to /tmp the prefix does not match
    // and nothing is removed.
    if (folder.rfind("/tmp/velmo_audio_", 0) == 0)
        (void)std::system(cmd.c_str());
}

AudioManager* AudioTest::StartAudio(int output, const AudioKit::TestDriver* drivers, int driverCount, bool start)
{
    // A second call keeps the manager and whatever settings the test has written to it, so a test
    // can prepare with start false and awaken it later.
    if (!manager)
    {
        manager = MakeGameManager<AudioManager>(kAudioManager);
        manager->GetSettingsForWriting().sampleRate = kRate;
        manager->GetSettingsForWriting().dspBufferSize = kBlock;
    }
    manager->SetRequestedOutput(output, drivers, driverCount);
    manager->SetVirtualClock(true);
    if (start)
    {
        manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // With audio disabled there is no kit system to tap. A test that starts the manager itself
        // gets no tap either.
        if (manager->GetKitSystem())
            manager->GetKitSystem()->SetOutputTap(&TapInto, &tap);
    }
    return manager;
}

void AudioTest::Render(unsigned blocks)
{
    // A failed ASSERT leaves this helper only; the calling test carries on.
    ASSERT_TRUE(manager && manager->GetKitSystem());
    ASSERT_EQ(manager->GetKitSystem()->RenderBlocks(blocks), AudioKit::kOK);
}

void AudioTest::Frame()
{
    manager->Update();
    // Fetched after the manager's update, because that update may rebuild the audio system and
    // with it the sound manager.
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

std::string AudioTest::WriteResource(const char* name, const std::vector<uint8_t>& bytes, size_t padding)
{
    std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary);
    // Padding moves the sound away from the start of the file, so a clip's offset can be tested;
    // the same number is then its offset.
    std::vector<char> pad(padding, 0x5A);
    out.write(pad.data(), std::streamsize(pad.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

AudioClip* AudioTest::MakeClip(const std::string& path, uint64_t offset, uint64_t size, int channels, int rate, float length,
                               int loadType)
{
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject,
                                                              kCreateObjectDefault));
    StreamedResource resource;
    resource.m_Source = path.c_str();
    resource.m_Offset = offset;
    resource.m_Size = size;
    clip->SetResource(resource);
    // Format, resource and load type must be set before the awake below, which works from them.
    // The 16 matches the sample size WavBytes writes.
    clip->SetFormat(channels, rate, 16, length);
    clip->SetLoadType(loadType);
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return clip;
}

AudioSource* AudioTest::MakeSource(const char* name, AudioClip* clip, bool playOnAwake)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform"});
    core::string error;
    AudioSource* source = static_cast<AudioSource*>(AddComponentInternal(*go, TypeOf<AudioSource>(), &error));
    source->SetPlayOnAwake(playOnAwake);
    if (!playOnAwake)
        source->Stop(true); // undo the play-on-awake of the default settings
    source->SetAudioClip(clip);
    return source;
}

AudioListener* AudioTest::MakeListener(const char* name)
{
    GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "AudioListener"});
    return go ? go->QueryComponent<AudioListener>() : nullptr;
}
} // namespace audio_test
