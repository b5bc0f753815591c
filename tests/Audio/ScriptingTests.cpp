// Scripts driving sources, clips and the listener through the managed audio
// module, heard in the tapped mix; clips whose samples a script's callbacks
// make; and the extension manager with a test spatializer and extension type.
#include "tests/Audio/AudioTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Managed/VelmoEngine/AudioModule.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioScriptBindings.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Utilities/Crc32.h"
#include "tests/Support/LogCapture.h"

namespace scripting_tests
{

using namespace audio_test;

namespace
{
// Gain on each channel for a centred mono source, 1/sqrt(2). Expected left samples are multiplied
// by it, so a full-scale 1.0 would be heard as about 0.707.
const float kCentre = 0.70710678f;
// One 16-bit step as a float. In the frames the tests look at, RampClip's frame i holds i + 1
// steps, so its first frame already sounds, while PCMScript's sample i holds i % 1000 steps and
// begins with a zero.
const float kStep = 1.0f / 32768.0f;

// A spatializer extension that records what the manager does with it.
std::vector<std::string> s_Events;

// Has no state of its own: each callback appends to s_Events, which all instances share, so a test
// can compare the order of calls across several sources. The entries don't tell which instance was
// called.
class TestSpatializerExtension : public VelmoEngine::SourceAudioExtension
{
public:
    void SetExtensionProperty(VelmoEngine::PropertyName name, float value) override
    {
        // The value is cut to an int to keep the text plain: id 7 with 3.0f is recorded as
        // "property 7=3". Fractions are lost, so tests should use whole values.
        s_Events.push_back("property " + std::to_string(name.id) + "=" + std::to_string(int(value)));
    }
    void OnPlay() override { s_Events.push_back("play"); }
    void OnStop() override { s_Events.push_back("stop"); }
    void OnUpdate() override { s_Events.push_back("update"); }
};

void RegisterTestExtensions(XentraImage* image)
{
    // The extension test finds this class through an ExtensionTypeRef holding the same namespace
    // and class name as strings. Changing them here means changing them there, and also the name
    // whose hash keys the extension's properties.
    XentraClassBuilder<TestSpatializerExtension, VelmoEngine::SourceAudioExtension>(image, "AudioTests", "TestSpatializerExtension");
}

NativeEffectDescription MakeSpatializer()
{
    NativeEffectDescription d;
    d.flags = kNativeEffectSpatializer;
    snprintf(d.name, sizeof(d.name), "%s", "TestSpatializer");
    return d;
}
// Kept in static storage because OfferSpatializer hands out its address, not a copy. A local
// description would be gone by the time its receiver read it.
const NativeEffectDescription s_Spatializer = MakeSpatializer();

int OfferSpatializer(const NativeEffectDescription** out, int capacity)
{
    // The result is the number of descriptions written to out, so with no room it must be 0 and
    // out must stay untouched.
    if (capacity < 1)
        return 0;
    out[0] = &s_Spatializer;
    return 1;
}

// CRC-32 over the characters without the closing zero, reinterpreted as a signed id. It has to
// give the same ids as the engine's own names, since the tests store properties and plugin entries
// under it and expect the extension manager to find them.
int32_t NameId(const char* text) { return int32_t(Crc32Finalize(Crc32Update(Crc32Init(), text, strlen(text)))); }

XentraString* Text(const char* s) { return xentra_string_new(s); }

// The class name of the managed exception a method raises when invoked on
// the target, or "" for none.
std::string Raised(XentraObject* target, const char* method)
{
    // The method is looked up by its name at run time, through the managed invocation path, so
    // that an exception comes back in a variable instead of unwinding through the test.
    ScriptingInvocation invocation(target, method);
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception, false);
    return exception ? xentra_object_get_class(reinterpret_cast<XentraObject*>(exception))->GetName() : "";
}

// The callbacks of script-made clips: the reader writes a ramp of steps
// that restarts every 1000 samples; every read and position is recorded.
struct PCMScript
{
    // Static, because the delegates are made without a target object. All script-made clips
    // therefore share this one position and these records, and a test can follow just one such
    // clip at a time.
    static int s_Next;
    static std::vector<uint32_t> s_Reads;
    static std::vector<int32_t> s_Positions;
    static void OnRead(XentraArray* data)
    {
        // The samples are written in place into the array the caller passed, and its length alone
        // decides how many are made.
        float* samples = static_cast<float*>(data->GetElements());
        s_Reads.push_back(data->GetLength());
        // s_Next runs on from one read to the next, so the ramp has no seam where reads meet: a
        // first read of 1024 samples ends on 1023 % 1000 = 23 steps and the next begins with 24.
        for (uint32_t i = 0; i < data->GetLength(); ++i, ++s_Next)
            samples[i] = float(s_Next % 1000) / 32768.0f;
    }
    static void OnSetPosition(int32_t position)
    {
        s_Positions.push_back(position);
        // Makes a sample's value depend on its position in the clip and not on how much was read
        // before. After a seek to 30000 the next sample is 30000 % 1000 = 0 steps.
        s_Next = position;
    }
};
int PCMScript::s_Next = 0;
std::vector<uint32_t> PCMScript::s_Reads;
std::vector<int32_t> PCMScript::s_Positions;

XentraClass* PCMScriptClass()
{
    // A function-local static runs the lambda on the first call only, so the assembly is declared
    // once however many clips the tests make.
    static XentraClass* klass = [] {
        xentra_declare_assembly("AudioPCMScripts.dll", [](XentraImage* image) {
            XentraClassBuilder<PCMScript, XentraObject>(image, "AudioTests", "PCMScript")
                .Method("OnRead", &PCMScript::OnRead)
                .Method("OnSetPosition", &PCMScript::OnSetPosition);
        });
        // The assembly is opened by the name declared just above, so the declaration has to come
        // first.
        XentraImage* image = xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "AudioPCMScripts.dll"));
        return xentra_class_from_name(image, "AudioTests", "PCMScript");
    }();
    return klass;
}

VelmoEngine::AudioClip* CreateScriptClip(int32_t frames, int32_t channels, bool stream)
{
    // The reset must come before Create: a clip that is not streamed is read in full during that
    // call, and clearing afterwards would throw those reads away.
    PCMScript::s_Next = 0;
    PCMScript::s_Reads.clear();
    PCMScript::s_Positions.clear();
    // The target is null because OnRead is static. FindMethod matches by name and parameter count,
    // so both must agree with what PCMScriptClass registers.
    auto* reader = static_cast<VelmoEngine::AudioClip::PCMReaderCallback*>(xentra_delegate_new(
        XentraClassOf<VelmoEngine::AudioClip::PCMReaderCallback>::Get(), nullptr, PCMScriptClass()->FindMethod("OnRead", 1)));
    auto* position = static_cast<VelmoEngine::AudioClip::PCMSetPositionCallback*>(
        xentra_delegate_new(XentraClassOf<VelmoEngine::AudioClip::PCMSetPositionCallback>::Get(), nullptr,
                            PCMScriptClass()->FindMethod("OnSetPosition", 1)));
    // The clip's result is not judged here. A refused length or channel count still gives a
    // managed object, which answers load state 0, so callers have to look at the state and not
    // just at the pointer.
    return VelmoEngine::AudioClip::Create(xentra_string_new("Made"), frames, channels, kRate, stream, reader, position);
}
} // namespace

class AudioScriptingTest : public AudioTest
{
public:
    // Set in the constructor because gtest builds the fixture before SetUp and the test body, so
    // the flag is in place before StartAudio runs.
    AudioScriptingTest() { scripting = true; }

    AudioClip* RampClip(size_t frames)
    {
        std::vector<uint8_t> bytes = WavBytes(Ramp(frames), 1, kRate);
        std::string path = WriteResource("ramp.resource", bytes, 0);
        // The clip spans all the WAV bytes from offset 0. Its length is given in seconds, so 8000
        // frames become 8000 / kRate.
        return MakeClip(path, 0, bytes.size(), 1, kRate, float(frames) / kRate);
    }
    template<class T>
    T* Wrapper(Object* object)
    {
        // The cast is unchecked: T has to be the managed class that matches the native object.
        // Asking again for the same object gives the same wrapper, which lets tests compare clips
        // by pointer.
        return static_cast<T*>(GetOrCreateManagedWrapper(object));
    }
    // The first tap frame that carries sound, or -1.
    long FirstSound() const
    {
        // Compares with exact zero on the left channel, so even one step of noise counts as sound.
        // The index counts from the last tap.clear(), not from the start of the test.
        for (size_t i = 0; i < Frames(); ++i)
            if (Left(i) != 0.0f)
                return long(i);
        return -1;
    }
};

TEST_F(AudioScriptingTest, AScriptPlaysPositionsAndStopsASource)
{
    StartAudio();
    AudioClip* clip = RampClip(8000);
    AudioSource* native = MakeSource("Source", nullptr);
    // Without spatial blend the source's place doesn't matter, and the expected level is just
    // sample times volume times kCentre.
    native->SetSpatialBlend(0.0f);
    VelmoEngine::AudioSource* source = Wrapper<VelmoEngine::AudioSource>(native);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(xentra_object_get_class(source)->GetFullName(), "VelmoEngine.AudioSource");

    source->set_clip(Wrapper<VelmoEngine::AudioClip>(clip));
    EXPECT_EQ(source->get_clip(), Wrapper<VelmoEngine::AudioClip>(clip));
    source->set_volume(0.5f);
    // Set before playing, so the voice starts there: 1000 / kRate seconds is clip frame 1000,
    // which holds 1001 steps.
    source->set_time(1000.0f / kRate);
    source->PlayNow();
    Frame();
    Render(2);
    EXPECT_TRUE(source->get_isPlaying());
    // The voice enters at clip frame 1000 (gliding in across the first
    // block), at half volume, centred.
    EXPECT_LT(Left(0), 0.5f * kCentre * 1001.0f * kStep);
    // The second block is past the glide. Tap frame kBlock plays clip frame 1000 + kBlock, which
    // holds 1001 + kBlock steps.
    EXPECT_NEAR(Left(kBlock), 0.5f * kCentre * float(1001 + kBlock) * kStep, 2e-6f);
    // The play position includes the starting offset: 1000 frames skipped plus two rendered
    // blocks.
    EXPECT_EQ(source->get_timeSamples(), int32_t(1000 + 2 * kBlock));
    EXPECT_FLOAT_EQ(source->get_volume(), 0.5f);
    // State 2 is what a clip with its sound made answers; the refused clips in the last test
    // answer 0.
    EXPECT_EQ(Wrapper<VelmoEngine::AudioClip>(clip)->get_loadState(), 2);
    EXPECT_NEAR(Wrapper<VelmoEngine::AudioClip>(clip)->get_length(), 8000.0f / kRate, 1e-6f);

    source->Stop();
    Frame();
    // Drops what was heard before the stop, so that the tail is counted from the first block
    // rendered after it.
    tap.clear();
    Render(1);
    EXPECT_FALSE(source->get_isPlaying());
    for (size_t i = kVoiceTail; i < Frames(); ++i)
        ASSERT_EQ(Left(i), 0.0f) << i << ", after the stopped voice's tail";
    // PlayNow must not count as a delayed play. The next test checks the same message for a call
    // that does pass a delay.
    EXPECT_EQ(LogCapture::Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"), 0);
}

// The delay counts samples at 44100 Hz whatever the output rate is, so 44100 means one second and
// the sound is expected at output frame 48000.
TEST_F(AudioScriptingTest, APlayDelayInSamplesOf44100StartsOneSecondLateWithTheDeprecationWarning)
{
    StartAudio();
    AudioSource* native = MakeSource("Source", RampClip(48000 * 2));
    native->SetSpatialBlend(0.0f);
    VelmoEngine::AudioSource* source = Wrapper<VelmoEngine::AudioSource>(native);
    source->Play(44100);
    Frame();
    // The division rounds down, so the two extra blocks make sure frame 48000 lies inside the tap.
    // With blocks of 1024, for example, 48000 / 1024 gives 46, and 48 blocks hold 49152 frames.
    Render(48000 / kBlock + 2);
    // Checked before the second delayed Play further down, so exactly one warning is expected
    // here.
    EXPECT_EQ(LogCapture::Count("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"), 1);
    EXPECT_EQ(FirstSound(), 48000);
    // The ramp's first frame, one step high, arrives at its full level: a scheduled start from the
    // clip's beginning has no glide, unlike the start at an offset in the test above.
    EXPECT_NEAR(Left(48000), kCentre * kStep, 1e-6f);
    // A delay past the DSP clock's range waits for ever, never wrapping
    // into an early start.
    source->Stop();
    Frame();
    // Lets the stopped voice's tail run out before the tap is cleared; otherwise FirstSound would
    // find the tail and not the new play.
    Render(2);
    tap.clear();
    source->Play(std::numeric_limits<uint64_t>::max());
    Frame();
    Render(4);
    EXPECT_EQ(FirstSound(), -1);
}

TEST_F(AudioScriptingTest, InfiniteAndNaNPitchesAreRefusedWithTheirWarnings)
{
    StartAudio();
    AudioSource* native = MakeSource("Source", nullptr);
    VelmoEngine::AudioSource* source = Wrapper<VelmoEngine::AudioSource>(native);
    // A value other than the usual 1, so that a refused pitch which reset the source would be told
    // apart from one that left it alone.
    source->set_pitch(0.75f);
    const float refused[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    for (float pitch : refused)
        source->set_pitch(pitch);
    EXPECT_FLOAT_EQ(native->GetPitch(), 0.75f);
    // Both infinities share one message, hence two, while NaN has a message of its own.
    EXPECT_EQ(LogCapture::Count("Attempt to set pitch to infinite value from script ignored!"), 2);
    EXPECT_EQ(LogCapture::Count("Attempt to set pitch to NaN value from script ignored!"), 1);
}

TEST_F(AudioScriptingTest, ListenerVolumeHalvesTheMixButKeepsTheProjectVolume)
{
    AudioManager* m = StartAudio();
    MakeListener("Ears");
    AudioSource* native = MakeSource("Source", RampClip(4000));
    native->SetSpatialBlend(0.0f);
    // Static: the volume belongs to the listener class as a whole and not to the listener made
    // above.
    VelmoEngine::AudioListener::set_volume(0.5f);
    Wrapper<VelmoEngine::AudioSource>(native)->PlayNow();
    Frame();
    Render(1);
    // Ramp frame 100 holds 101 steps. Dividing by its level at full volume leaves the listener's
    // gain alone, and 20 * log10(0.5) is -6.0206 dB.
    EXPECT_NEAR(20.0 * std::log10(Left(100) / (kCentre * 101.0f * kStep)), -6.0206, 0.01);
    EXPECT_FLOAT_EQ(m->GetVolume(), 1.0f);
}

// Clearing an extension's entries moves the last entry into each freed
// place, from the last entry down; reads outside the entries answer 0; a
// reset listener keeps none.
TEST_F(AudioScriptingTest, AScriptClearsAnExtensionsPropertiesFromTheLastEntryDown)
{
    StartAudio();
    AudioListener* native = MakeListener("Ears");
    const int32_t a = NameId("A"), b = NameId("B"), c = NameId("C");
    AudioExtensionProperties& properties = native->GetExtensionProperties();
    // The name "A" is stored twice under different property ids, so both entries stay and the
    // clearing has two places to fill. The order from here is a, b, a, c.
    properties.Set(a, 1, 1.0f);
    properties.Set(b, 2, 2.0f);
    properties.Set(a, 3, 3.0f);
    properties.Set(c, 4, 4.0f);
    VelmoEngine::AudioListener* listener = Wrapper<VelmoEngine::AudioListener>(native);
    listener->ClearExtensionProperties({a});
    // From the last entry down: c stays, the a at index 2 is replaced by c, b stays, and the a at
    // index 0 is replaced by c again. That leaves c, b, and not the original order b, c.
    ASSERT_EQ(listener->GetNumExtensionProperties(), 2);
    EXPECT_EQ(listener->ReadExtensionName(0).id, c);
    EXPECT_EQ(listener->ReadExtensionPropertyValue(0), 4.0f);
    EXPECT_EQ(listener->ReadExtensionName(1).id, b);
    EXPECT_EQ(listener->ReadExtensionPropertyName(1).id, 2);
    // The nearest indices on either side of the two remaining entries, 0 and 1.
    for (int outside : {-1, 2})
    {
        EXPECT_EQ(listener->ReadExtensionName(outside).id, 0) << outside;
        EXPECT_EQ(listener->ReadExtensionPropertyValue(outside), 0.0f) << outside;
    }
    native->Reset();
    EXPECT_EQ(listener->GetNumExtensionProperties(), 0);
}

TEST_F(AudioScriptingTest, CallsOnAGoneNativeObjectRaiseNullReference)
{
    StartAudio();
    AudioSource* native = MakeSource("Source", nullptr);
    // The wrapper has to be made while the source still exists. Destroying the game object takes
    // its components with it, but the managed object lives on without a native one.
    VelmoEngine::AudioSource* source = Wrapper<VelmoEngine::AudioSource>(native);
    GameObject* go = native->GetGameObjectPtr();
    DestroyObjectImmediate(go);
    EXPECT_EQ(Raised(source, "get_volume"), "NullReferenceException");
    EXPECT_EQ(Raised(source, "Stop"), "NullReferenceException");
    EXPECT_EQ(Raised(source, "get_isPlaying"), "NullReferenceException");
}

TEST_F(AudioScriptingTest, TheConfigurationChangeHandlerTypeCarriesItsOwnName)
{
    StartAudio();
    // The type is taken from the field's own declaration, so the check follows the field. The
    // slash in the expected name marks a class nested in AudioSettings.
    XentraClass* handler = XentraClassOf<std::remove_pointer_t<decltype(VelmoEngine::AudioSettings::OnAudioConfigurationChanged)>>::Get();
    ASSERT_NE(nullptr, handler);
    EXPECT_STREQ("VelmoEngine.AudioSettings/ConfigurationChangedHandler", handler->GetFullName().c_str());
    // The extension manager's state goes by its own names.
    XentraClass* manager = XentraClassOf<VelmoEngine::AudioExtensionManager>::Get();
    ASSERT_NE(nullptr, manager);
    for (const char* field : {"listenerEntries", "activeSourceExtensions", "nextStopCheckIndex", "currentSpatializerName"})
        EXPECT_NE(nullptr, manager->GetFieldByName(field)) << field;
    EXPECT_NE(nullptr, manager->FindMethod("GetListenerSecondExtensionType", 0));
    // Without a handler the engine's call does nothing.
    VelmoEngine::AudioSettings::InvokeOnAudioConfigurationChanged(true);
}

TEST_F(AudioScriptingTest, WithoutExtensionTypesPlayingMakesNoExtension)
{
    StartAudio();
    AudioSource* native = MakeSource("Source", RampClip(4000));
    // Spatialization is asked for, yet no extension entry has been added, so playing has nothing
    // to create and the wrapper's extension stays null.
    native->SetSpatialize(true);
    VelmoEngine::AudioSource* source = Wrapper<VelmoEngine::AudioSource>(native);
    source->PlayNow();
    Frame();
    EXPECT_EQ(source->m_SpatializerExtension, nullptr);
    EXPECT_EQ(VelmoEngine::AudioExtensionManager::s_ActiveSourceExtensions.Count(), 0);
}

TEST_F(AudioScriptingTest, ASpatializerExtensionJoinsGetsItsPropertiesAndLeavesWhenItsSourceStops)
{
    xentra_declare_assembly("AudioTestExtensions.dll", &RegisterTestExtensions);
    RegisterNativeEffectPlugin(&OfferSpatializer);
    s_Events.clear();
    AudioManager* m = StartAudio();
    m->SetSpatializerPlugin("TestSpatializer");
    // Reading the name back shows that the plugin offered by OfferSpatializer was accepted. The
    // entry below is keyed by the same name, so without this the later checks would fail for an
    // unclear reason.
    ASSERT_EQ(std::string(xentra_string_to_utf8(VelmoEngine::AudioSettings::GetSpatializerPluginName()).c_str()), "TestSpatializer");

    VelmoEngine::ExtensionTypeRef* type = static_cast<VelmoEngine::ExtensionTypeRef*>(
        xentra_object_new(XentraClassOf<VelmoEngine::ExtensionTypeRef>::Get()));
    type->m_Namespace = Text("AudioTests");
    type->m_ClassName = Text("TestSpatializerExtension");
    type->m_AssemblyName = Text("AudioTestExtensions.dll");
    VelmoEngine::ExtensionEntry* entry =
        static_cast<VelmoEngine::ExtensionEntry*>(xentra_object_new(XentraClassOf<VelmoEngine::ExtensionEntry>::Get()));
    // Ties the extension type to a plugin: the entry holds the hash of the plugin's name, which
    // must match the spatializer selected above.
    entry->m_PluginName.id = NameId("TestSpatializer");
    entry->m_ExtensionType = type;
    VelmoEngine::AudioExtensionManager::AddEntry(1, entry);

    AudioSource* first = MakeSource("First", RampClip(4000));
    AudioSource* second = MakeSource("Second", RampClip(4000));
    first->SetSpatialize(true);
    second->SetSpatialize(true);
    // Properties are stored under the hash of the extension's class name, without its namespace.
    const int32_t extensionName = NameId("TestSpatializerExtension");
    first->GetExtensionProperties().Set(extensionName, 7, 3.0f);
    first->GetExtensionProperties().Set(NameId("Other"), 8, 4.0f);

    VelmoEngine::AudioSource* a = Wrapper<VelmoEngine::AudioSource>(first);
    VelmoEngine::AudioSource* b = Wrapper<VelmoEngine::AudioSource>(second);
    a->PlayNow();
    b->PlayNow();
    // No Frame() has run yet: the extension is created and attached within PlayNow itself.
    ASSERT_NE(a->m_SpatializerExtension, nullptr);
    ASSERT_NE(b->m_SpatializerExtension, nullptr);
    // Only the property stored under the extension's name is handed over and cleared.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"property 7=3", "play", "play"}));
    // What is left is the entry stored under "Other", which belongs to no extension in use here.
    EXPECT_EQ(first->GetExtensionProperties().GetCount(), 1);
    // The extension's place in the manager's array of active extensions. Each one carries its own
    // index, so it must be kept right whenever entries move.
    EXPECT_EQ(a->m_SpatializerExtension->m_ExtManagerIndex, 0);
    EXPECT_EQ(b->m_SpatializerExtension->m_ExtManagerIndex, 1);

    // The first source stops: the stop check retires its extension and the
    // second one moves into its place.
    s_Events.clear();
    a->Stop();
    Frame();
    // Stopping the source does not call OnStop by itself; the next frame does. Both extensions are
    // updated first, the stopped source's included, and then the stop check retires it.
    EXPECT_EQ(s_Events, (std::vector<std::string>{"update", "update", "stop"}));
    // -1 marks an extension that is not in the active array. The object itself stays attached to
    // its source, ready for the next play.
    EXPECT_EQ(a->m_SpatializerExtension->m_ExtManagerIndex, -1);
    EXPECT_EQ(b->m_SpatializerExtension->m_ExtManagerIndex, 0);
    EXPECT_EQ(VelmoEngine::AudioExtensionManager::s_ActiveSourceExtensions.Count(), 1);

    // Playing again reuses the extension and appends it.
    a->PlayNow();
    // It rejoins at the end, behind the second source's extension at 0, and within the PlayNow
    // call, before any frame has run.
    EXPECT_EQ(a->m_SpatializerExtension->m_ExtManagerIndex, 1);
    UnregisterNativeEffectPlugin(&OfferSpatializer);
    VelmoEngine::AudioExtensionManager::Cctor(); // no entry outlives the test
}

TEST_F(AudioScriptingTest, AClipMadeByAScriptPlaysWhatItsReaderWritesWholeOrStreamed)
{
    StartAudio();
    for (bool stream : {false, true})
    {
        SCOPED_TRACE(stream ? "streamed" : "whole");
        VelmoEngine::AudioClip* made = CreateScriptClip(48000, 1, stream);
        ASSERT_NE(made, nullptr);
        // The managed clip is traced to its native one by instance id. The cast gives null if the
        // id names no object or one of another type, which the next check catches.
        AudioClip* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(made->GetInstanceID()));
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(clip->IsScriptCreated());
        EXPECT_EQ(made->get_loadState(), 2);
        EXPECT_NEAR(made->get_length(), 1.0f, 1e-3f);
        if (!stream)
        {
            // Nothing has been played or rendered for this clip yet, so these samples can only
            // have been asked for while it was created.
            EXPECT_GE(PCMScript::s_Next, 48000) << "a whole clip is read at once";
        }
        AudioSource* native = MakeSource("Source", clip);
        native->SetSpatialBlend(0.0f);
        VelmoEngine::AudioSource* source = Wrapper<VelmoEngine::AudioSource>(native);
        source->PlayNow();
        Frame();
        Render(8);
        // Sample i of the clip is the ramp's i % 1000, centred at full volume.
        for (size_t i : {size_t(0), size_t(1), size_t(500), size_t(999), size_t(1000), size_t(1500)})
            EXPECT_NEAR(Left(i), kCentre * float(i % 1000) * kStep, 2e-6f) << i;
        EXPECT_FALSE(PCMScript::s_Reads.empty());
        if (stream)
        {
            // A seek past what was read reaches the script's set-position
            // callback, and the ramp goes on from there.
            source->set_time(30000.0f / kRate);
            Frame();
            // Drops what was rendered before the seek, so tap frame 0 is the first one after it.
            tap.clear();
            Render(2);
            ASSERT_FALSE(PCMScript::s_Positions.empty());
            EXPECT_EQ(PCMScript::s_Positions.back(), 30000);
            EXPECT_NEAR(Left(kBlock), kCentre * float(30000 % 1000 + kBlock) * kStep, float(kBlock) * 2.0f * kStep);
        }
        source->Stop();
        Frame();
    }
}

// A script's clip has no file to be read from: after the audio system is
// rebuilt its reader is asked again and the clip plays as before.
TEST_F(AudioScriptingTest, AClipMadeByAScriptPlaysAgainAfterTheAudioSystemIsRebuilt)
{
    StartAudio();
    VelmoEngine::AudioClip* made = CreateScriptClip(4800, 1, false);
    ASSERT_NE(made, nullptr);
    AudioClip* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(made->GetInstanceID()));
    ASSERT_NE(clip, nullptr);
    // Starts the ramp at sample 0 again for the second reading, and clearing the records means
    // that reads found later come from the rebuild and not from the clip's creation.
    PCMScript::s_Next = 0;
    PCMScript::s_Reads.clear();
    // A changed buffer size is what makes the manager rebuild the audio system on its next awake.
    // The size read back below shows that the change really took hold.
    manager->GetSettingsForWriting().dspBufferSize = int(kBlock * 2);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(manager->GetDSPBufferSize(), int(kBlock * 2));
    // The same native clip has to own a sound again after the rebuild, without the script creating
    // it anew.
    EXPECT_FALSE(clip->GetSoundHandle().IsNull());
    EXPECT_FALSE(PCMScript::s_Reads.empty());
    EXPECT_EQ(made->get_loadState(), 2);
    AudioSource* native = MakeSource("Source", clip);
    native->SetSpatialBlend(0.0f);
    Wrapper<VelmoEngine::AudioSource>(native)->PlayNow();
    Frame();
    Render(4);
    for (size_t i : {size_t(1), size_t(500), size_t(1500)})
        EXPECT_NEAR(Left(i), kCentre * float(i % 1000) * kStep, 2e-6f) << i;
}

// The arrays lent to filters are made again whenever the script runtime
// (re)starts, at the kit's buffer length of that moment.
TEST_F(AudioScriptingTest, TheScriptBufferCacheIsRemadeWhenTheScriptRuntimeStarts)
{
    StartAudio();
    AudioScriptBufferCache& cache = manager->GetScriptBufferCache();
    const uint32_t before = cache.GetFilterLength();
    ASSERT_EQ(before % kBlock, 0u);
    // Needed beside the check above, because 0 is a multiple of any block size and 0 * 2 would
    // also satisfy the final comparison.
    ASSERT_GT(before, 0u);
    manager->GetSettingsForWriting().dspBufferSize = int(kBlock * 2);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(manager->GetDSPBufferSize(), int(kBlock * 2));
    // Invoked by hand to act as a starting script runtime. The cache takes the new buffer length
    // in this callback, so it has to come after the rebuild.
    GetScriptManagerStartedCallbacks().Invoke();
    EXPECT_EQ(cache.GetFilterLength(), before * 2);
}

TEST_F(AudioScriptingTest, TheReaderCallbackCopiesWholeFloatsAndBadLayoutsAreRefused)
{
    StartAudio();
    VelmoEngine::AudioClip* made = CreateScriptClip(64, 1, true);
    AudioClip* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(made->GetInstanceID()));
    ASSERT_NE(clip, nullptr);
    ASSERT_FALSE(clip->GetSoundHandle().IsNull());
    // Ten bytes: two whole floats from the script, the last two bytes silent.
    PCMScript::s_Next = 3;
    uint8_t bytes[10];
    // Filled with a value other than zero, so that the zeros expected in the last two bytes prove
    // that the callback wrote them.
    std::memset(bytes, 0xAB, sizeof(bytes));
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(clip->GetSoundHandle()->GetKitSound(), bytes, sizeof(bytes)), AudioKit::kOK);
    float two[2];
    // Copied out because a byte array need not be aligned for floats.
    std::memcpy(two, bytes, 8);
    EXPECT_EQ(PCMScript::s_Reads.back(), 2u);
    // The script's position was set to 3, so the two floats are the ramp's samples 3 and 4.
    EXPECT_FLOAT_EQ(two[0], 3.0f * kStep);
    EXPECT_FLOAT_EQ(two[1], 4.0f * kStep);
    EXPECT_EQ(bytes[8], 0);
    EXPECT_EQ(bytes[9], 0);
    // A kit sound that belongs to no clip is refused with the reader's code.
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(nullptr, bytes, sizeof(bytes)), AudioKit::kErrFileEOF);

    // No length, no channels, no frequency: logged, and no sound is made.
    for (int32_t bad : {0, -1})
    {
        VelmoEngine::AudioClip* refused = CreateScriptClip(bad, 1, false);
        ASSERT_NE(refused, nullptr);
        // The managed object exists but has no sound behind it, which shows as load state 0.
        EXPECT_EQ(refused->get_loadState(), 0);
        refused = CreateScriptClip(100, bad, false);
        EXPECT_EQ(refused->get_loadState(), 0);
    }
    // Two bad values, each tried once as the length and once as the channel count. A bad channel
    // count logs this same message, so there are four in all.
    EXPECT_EQ(LogCapture::Count("An AudioClip made by a script needs a length"), 4);
    // A clip read from a file has no run-time feed to take queued bytes from.
    AudioClip* stored = RampClip(100);
    void* out = bytes;
    // The call is refused with false and logged.
    EXPECT_FALSE(stored->GetQueuedAudioData(&out, 4));
    EXPECT_EQ(LogCapture::Count("Trying to call bool AudioClip::GetQueuedAudioData(void **, unsigned int) on non-legacy AudioClip!"), 1);
}

}  // namespace scripting_tests
