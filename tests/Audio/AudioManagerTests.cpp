// The audio manager: settings and their clamps, start-up with its fallbacks,
// the fixed group tree, volume, pause, configuration-change notifications.
#include "tests/Audio/AudioTestSupport.h"
#include "Runtime/Animation/Director/DirectorManager.h"

#include <cstring>

#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/Callbacks/ModuleCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/Support/TestObjects.h"
#include "tests/Support/LogCapture.h"

using namespace audio_test;

namespace
{
// Describes one fake output device. Fields not set here keep what d{} gives them, so a test adds
// only the refusals or failures it is about.
AudioKit::TestDriver Driver(const char* name, uint8_t id, int speakerMode)
{
    AudioKit::TestDriver d{};
    std::snprintf(d.name, sizeof(d.name), "%s", name);
    // Each guid byte equals id, so a test can rebuild the guid of driver 2 with memset(b.data, 2,
    // 16) and select it by that.
    std::memset(d.guid.data, id, sizeof(d.guid.data));
    d.speakerMode = speakerMode;
    d.nativeRate = 44100;
    return d;
}
} // namespace

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class AudioManagerTest : public AudioTest
{
};

TEST_F(AudioManagerTest, ConsistencyClampsTheSettings)
{
    // With start false the manager exists but has not been awakened, so CheckConsistency works on
    // plain settings with no kit system behind them.
    AudioManager* m = StartAudio(AudioKit::kOutputNoSoundNRT, nullptr, 0, false);
    m->SetStoredVolume(2.5f);
    m->GetSettingsForWriting().sampleRate = 200000;
    m->GetSettingsForWriting().realVoiceCount = 0;
    m->GetSettingsForWriting().speakerMode = 9;
    m->GetSettingsForWriting().virtualVoiceCount = 5000;
    m->SetRolloffScale(-1.0f);
    // Each value above lies outside its range on one side: 2.5 drops to 1, 200000 to 96000, 9 to 7
    // and 5000 to 4095, while 0 real voices rise to 1 and a rolloff of -1 rises to 0.
    m->CheckConsistency();
    EXPECT_EQ(m->GetVolume(), 1.0f);
    EXPECT_EQ(m->GetSettings().sampleRate, 96000);
    EXPECT_EQ(m->GetSettings().realVoiceCount, 1);
    EXPECT_EQ(m->GetSettings().speakerMode, 7);
    EXPECT_EQ(m->GetSettings().virtualVoiceCount, 4095);
    EXPECT_EQ(m->GetRolloffScale(), 0.0f);
}

TEST_F(AudioManagerTest, StartUpBuildsTheGroupTreeAndTheSoundManager)
{
    AudioManager* m = StartAudio();
    ASSERT_NE(m->GetKitSystem(), nullptr);
    ASSERT_NE(m->GetSoundManager(), nullptr);
    EXPECT_EQ(m->GetOutputSampleRate(), kRate);
    EXPECT_EQ(m->GetDSPBufferSize(), int(kBlock));
    EXPECT_EQ(m->GetSpeakerModeChannelCount(), 2);
    // Both branches have the same shape: a UseVolume group inside an IgnoreVolume group. A volume
    // set on the inner group therefore leaves sounds attached directly to the outer one untouched.
    AudioKit::ChannelGroup* parent = nullptr;
    m->GetChannelGroup_FX_UseVolume()->GetParentGroup(&parent);
    EXPECT_EQ(parent, m->GetChannelGroup_FX_IgnoreVolume());
    m->GetChannelGroup_NoFX_UseVolume()->GetParentGroup(&parent);
    EXPECT_EQ(parent, m->GetChannelGroup_NoFX_IgnoreVolume());
    m->GetChannelGroup_FX_IgnoreVolume()->GetParentGroup(&parent);
    EXPECT_EQ(parent, m->GetMasterGroup());
    char name[32];
    m->GetChannelGroup_NoFX_IgnoreVolume()->GetName(name, sizeof(name));
    EXPECT_STREQ(name, "NoFX_IgnoreVol");
    // The master DSP counts the processed frames into the clock record.
    const uint64_t before = GetDSPClockState().dspTick;
    Render(3);
    // The clock record is compared by difference, since it lives outside the manager and may hold
    // an earlier count. The manager's own clock is compared as a total, because these three blocks
    // are the first ones rendered.
    EXPECT_EQ(GetDSPClockState().dspTick - before, 3 * kBlock);
    EXPECT_EQ(m->GetDSPClock(), 3 * kBlock);
}

namespace
{
// A steady 0.25 on every channel: a stand-in for the kit's global reverb.
AudioKit::Result SteadyQuarter(AudioKit::DSPState*, float*, float* out, unsigned length, int, int outChannels)
{
    // The buffer is interleaved, so length frames hold length * outChannels floats. For 2 channels
    // and 4 frames the loop writes 8 values.
    for (unsigned i = 0; i < length * unsigned(outChannels); ++i)
        out[i] = 0.25f;
    return AudioKit::kOK;
}
} // namespace

// A global reverb unit hanging off the output moves into the master group's
// mix, below the master DSP, so the master volume scales it from then on;
// units of other names stay where they are.
TEST_F(AudioManagerTest, GlobalReverbIsRoutedThroughTheMasterGroup)
{
    AudioManager* m = StartAudio();
    AudioKit::System* kit = m->GetKitSystem();
    AudioKit::DSP* head = nullptr;
    AudioKit::DSP* output = nullptr;
    ASSERT_EQ(AudioKit::kOK, m->GetMasterGroup()->GetDSPHead(&head));
    // The master group's head feeds this unit, so anything attached to it as a further input plays
    // beside the master group and not through it.
    ASSERT_EQ(AudioKit::kOK, head->GetOutput(0, &output, nullptr));
    AudioKit::DSP* units[2] = {};
    // The second name starts with the whole of the first, so a comparison by prefix would wrongly
    // move both units.
    const char* names[2] = {"SFX Reverb", "SFX Reverb 2"};
    for (int i = 0; i < 2; ++i)
    {
        AudioKit::DSPUnitDefinition d{};
        std::snprintf(d.name, sizeof(d.name), "%s", names[i]);
        d.channels = 2;
        d.read = &SteadyQuarter;
        ASSERT_EQ(AudioKit::kOK, kit->CreateDSP(&d, &units[i]));
    }
    ASSERT_EQ(AudioKit::kOK, output->AddInput(units[0], nullptr));
    m->GetMasterGroup()->SetVolume(0.5f);
    Render(2);
    // Nothing but the reverb is sounding, and it arrives at its full 0.25 although the master
    // group stands at 0.5. This proves it bypasses the group before the move.
    EXPECT_NEAR(0.25f, Left(Frames() - 1), 1e-6f);

    m->RouteReverbThroughMaster();
    AudioKit::DSP* after = nullptr;
    ASSERT_EQ(AudioKit::kOK, units[0]->GetOutput(0, &after, nullptr));
    AudioKit::DSP* target = nullptr;
    // Two steps down along input 0 from the group's head lead to the unit that must now be fed by
    // the reverb. Each call reads the old pointer before it stores the new one.
    head->GetInput(0, &target, nullptr);
    target->GetInput(0, &target, nullptr);
    EXPECT_EQ(target, after);
    // The tap appends from one Render to the next; clearing it leaves just the blocks mixed after
    // the move.
    tap.clear();
    Render(2);
    // The same steady signal now passes the group's volume: 0.25 * 0.5 = 0.125 on both sides.
    EXPECT_NEAR(0.125f, Left(Frames() - 1), 1e-6f);
    EXPECT_NEAR(0.125f, Right(Frames() - 1), 1e-6f);

    // Only the exact name moves.
    output->AddInput(units[1], nullptr);
    // This second call also meets a reverb that has already been moved, while the unit with the
    // longer name must still feed the output.
    m->RouteReverbThroughMaster();
    units[1]->GetOutput(0, &after, nullptr);
    EXPECT_EQ(output, after);
    // The test made both units with CreateDSP, so it gives them back itself.
    for (AudioKit::DSP* unit : units)
        unit->Release();
}

TEST_F(AudioManagerTest, DisabledAudioCreatesNothing)
{
    AudioManager* m = StartAudio(AudioKit::kOutputNoSoundNRT, nullptr, 0, false);
    // The flag has to be set before AwakeAfterLoad, because that call is what builds the audio
    // system.
    m->SetDisableAudio(true);
    m->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m->GetKitSystem(), nullptr);
    EXPECT_TRUE(m->IsAudioDisabled());
    // Without a kit system the getters answer with zero, so callers may ask for the clock or the
    // rate even when audio is off.
    EXPECT_EQ(m->GetDSPClock(), 0u);
    EXPECT_EQ(m->GetOutputSampleRate(), 0);
    AudioModule module;
    EXPECT_TRUE(module.IsAudioDisabled());
    // The extension check does not depend on a running audio system. It ignores case, so OGG
    // passes, and it compares the whole extension, so ogg2 fails.
    EXPECT_TRUE(module.IsSupportedAudioExtension("OGG"));
    EXPECT_FALSE(module.IsSupportedAudioExtension("mp3"));
    EXPECT_FALSE(module.IsSupportedAudioExtension("ogg2"));
}

TEST_F(AudioManagerTest, NoDriverFallsBackToTheNullOutput)
{
    // The test output with an empty driver list stands for a machine without a sound device.
    // Start-up must still end with a working system on the null output.
    AudioManager* m = StartAudio(AudioKit::kOutputTest, nullptr, 0);
    ASSERT_NE(m->GetKitSystem(), nullptr);
    int output = -1;
    m->GetKitSystem()->GetOutput(&output);
    EXPECT_EQ(output, AudioKit::kOutputNoSound);
    EXPECT_NE(m->GetSoundManager(), nullptr);
}

// The output asks for the session the player settings name: recording over
// silencing other applications over playing beside them.
TEST_F(AudioManagerTest, TheOutputAsksForTheSessionThePlayerSettingsName)
{
    // One combination of player settings, followed by the session category and mixing flag the
    // output should then request.
    struct Case
    {
        bool record, mute, speakers;
        int category;
        bool mix;
    };
    // Recording decides the category first (4), then muting (2), and 1 is left when neither is
    // set. Mixing follows the mute flag alone: row three records and mutes, so it has category 4
    // with mixing off.
    const Case cases[] = {
        {false, false, false, 1, true},
        {false, true, false, 2, false},
        {true, true, true, 4, false},
        {true, false, false, 4, true},
    };
    PlayerSettings* settings = MakeGameManager<PlayerSettings>(kPlayerSettings);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.category);
        settings->prepareIOSForRecording = c.record;
        settings->muteOtherAudioSources = c.mute;
        settings->forceIOSSpeakersWhenRecording = c.speakers;
        // The first case has no manager yet and starts one. Later cases reuse it, and the reload
        // below makes it read the settings just changed.
        AudioManager* m = manager ? manager : StartAudio();
        m->ReloadAudioSystem();
        AudioKit::SessionDriverData session;
        ASSERT_TRUE(m->GetKitSystem()->GetSessionDriverData(session));
        EXPECT_EQ(session.sessionCategory, c.category);
        EXPECT_EQ(session.mixWithOthers, c.mix);
        EXPECT_EQ(session.forceSpeakerOutput, c.speakers);
    }
    // TearDown destroys all objects, so the slot is emptied here and does not go on pointing at
    // the settings.
    SetGameManager(kPlayerSettings, nullptr);
}

TEST_F(AudioManagerTest, RefusedSpeakerModeFallsBackToStereoWithAWarning)
{
    AudioKit::TestDriver d = Driver("Speakers", 1, AudioKit::kSpeakerMode5Point1);
    // The refused modes form a bit mask indexed by the speaker mode's value. The driver itself
    // reports 5.1, so the configured mode is not lowered to the driver's before the kit refuses
    // it.
    d.refusedSpeakerModes = 1u << AudioKit::kSpeakerMode5Point1;
    AudioManager* m = StartAudio(AudioKit::kOutputTest, &d, 1, false);
    m->GetSettingsForWriting().speakerMode = AudioKit::kSpeakerMode5Point1;
    m->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(LogCapture::Count("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo."), 1);
    int mode = 0;
    m->GetKitSystem()->GetSpeakerMode(&mode);
    EXPECT_EQ(mode, AudioKit::kSpeakerModeStereo);
}

TEST_F(AudioManagerTest, DriverModeReplacesAHigherConfiguredModeExceptSeven)
{
    struct Case
    {
        int configured, expected;
    };
    // On a stereo driver a configured 6 is higher than the driver's 2 and is replaced by it. 7 is
    // the exception and stays, and 1 is already lower, so it stays too.
    for (Case c : {Case{6, 2}, Case{7, 7}, Case{1, 1}})
    {
        AudioKit::TestDriver d = Driver("Stereo", 1, AudioKit::kSpeakerModeStereo);
        AudioManager* m = StartAudio(AudioKit::kOutputTest, &d, 1, false);
        m->GetSettingsForWriting().speakerMode = c.configured;
        m->AwakeAfterLoad(kDefaultAwakeFromLoad);
        int mode = 0;
        m->GetKitSystem()->GetSpeakerMode(&mode);
        EXPECT_EQ(mode, c.expected) << c.configured;
        // The internal output recorder is started on the output as it is.
        EXPECT_EQ(GetOutputRecorderState().channels, AudioKit::SpeakerModeChannels(mode)) << c.configured;
        // StartAudio makes a new manager only while this pointer is null. Without the reset the
        // next round would use the destroyed one.
        DestroyObject(m);
        manager = nullptr;
    }
    // Taking over the driver's mode is a normal choice and not a refusal, so it must not log the
    // stereo warning.
    EXPECT_EQ(LogCapture::Count("Falling back to stereo"), 0);
}

TEST_F(AudioManagerTest, RefusedRateUsesTheKitsAndAFailingDeviceTheNullOutput)
{
    // The driver takes 44100 and no other rate, whereas StartAudio configures kRate. The manager
    // must report the rate it really got, and the output recorder must run at the same one.
    AudioKit::TestDriver d = Driver("Picky", 1, AudioKit::kSpeakerModeStereo);
    d.acceptedRateCount = 1;
    d.acceptedRates[0] = 44100;
    AudioManager* m = StartAudio(AudioKit::kOutputTest, &d, 1);
    EXPECT_EQ(m->GetOutputSampleRate(), 44100);
    EXPECT_EQ(GetOutputRecorderState().sampleRate, 44100);
    // A refused rate is settled quietly; the failure messages are kept for a device that cannot be
    // opened.
    EXPECT_EQ(LogCapture::Count("FMOD failed"), 0);
    DestroyObject(m);
    manager = nullptr;

    AudioKit::TestDriver broken = Driver("Broken", 2, AudioKit::kSpeakerModeStereo);
    // Here the device itself fails to open, so a different rate cannot help. One message is logged
    // and the null output takes over.
    broken.failsInit = true;
    m = StartAudio(AudioKit::kOutputTest, &broken, 1);
    EXPECT_EQ(LogCapture::Count("FMOD failed to initialize the output device, attempting to initialize the null output."), 1);
    ASSERT_NE(m->GetKitSystem(), nullptr);
    int output = -1;
    m->GetKitSystem()->GetOutput(&output);
    EXPECT_EQ(output, AudioKit::kOutputNoSound);
    EXPECT_NE(m->GetSoundManager(), nullptr);
}

TEST_F(AudioManagerTest, ChangingTheBufferSizeRebuildsTheSystem)
{
    AudioManager* m = StartAudio();
    AudioKit::System* system = m->GetKitSystem();
    m->SetStoredVolume(0.5f);
    m->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m->GetDSPBufferSize(), int(kBlock));
    // The awake before this one finds the buffer size unchanged. This value differs from the
    // running size, so the next awake has to rebuild.
    m->GetSettingsForWriting().dspBufferSize = 512;
    m->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(m->GetKitSystem(), system); // the system object is kept
    EXPECT_EQ(m->GetDSPBufferSize(), 512);
    float volume = 0;
    // The rebuild sets up the groups again, so the stored volume must be applied to them once
    // more, or sound would come back at another level.
    m->GetChannelGroup_FX_UseVolume()->GetVolume(&volume);
    EXPECT_EQ(volume, 0.5f);
}

TEST_F(AudioManagerTest, ThirdNestedConfigurationChangeIsNotDelivered)
{
    AudioManager* m = StartAudio();
    // The callback captures nothing, so its counter has to be static. It is reset by hand because
    // a static keeps its value when the test is repeated in one process.
    static int delivered = 0;
    delivered = 0;
    // The handler marks a new change and invokes the notification again from inside itself, so
    // without a limit on the depth it would recurse without end.
    m->SetConfigurationChangedCallback([](bool) {
        ++delivered;
        AudioManager* inner = GetAudioManagerPtr();
        inner->SetConfigurationChanged(false);
        inner->InvokeConfigurationChanged();
    });
    m->SetConfigurationChanged(true);
    m->InvokeConfigurationChanged();
    // The outer call delivers once and the nested call a second time. The third is turned down
    // with one log line, and the depth counts back to 0 as the calls return.
    EXPECT_EQ(delivered, 2);
    EXPECT_EQ(LogCapture::Count("It appears that OnAudioConfigurationChanged is being called recursively"), 1);
    EXPECT_EQ(m->GetConfigurationChangedDepth(), 0);
}

TEST_F(AudioManagerTest, DeviceChangeReselectsTheCurrentDevice)
{
    AudioKit::TestDriver drivers[2] = {Driver("A", 1, 2), Driver("B", 2, 2)};
    AudioManager* m = StartAudio(AudioKit::kOutputTest, drivers, 2);
    AudioKit::Guid b{};
    std::memset(b.data, 2, 16);
    EXPECT_TRUE(m->SetOutputDriverByGUID(&b));
    int driver = -1;
    m->GetKitSystem()->GetDriver(&driver);
    EXPECT_EQ(driver, 1);
    AudioKit::Guid unknown{};
    std::memset(unknown.data, 9, 16);
    // An unknown guid is reported as a failure and leaves the earlier choice, driver 1, in place.
    EXPECT_FALSE(m->SetOutputDriverByGUID(&unknown));
    m->GetKitSystem()->GetDriver(&driver);
    EXPECT_EQ(driver, 1);
    // A null guid means the default device, which is driver 0.
    EXPECT_TRUE(m->SetOutputDriverByGUID(nullptr));
    m->GetKitSystem()->GetDriver(&driver);
    EXPECT_EQ(driver, 0);
    // The list changes: the kit's callback runs in the next update.
    static int changes = 0;
    changes = 0;
    // Counts only notifications that say the device changed, so one sent for another reason would
    // not satisfy the check below.
    m->SetConfigurationChangedCallback([](bool deviceWasChanged) { changes += deviceWasChanged ? 1 : 0; });
    m->GetKitSystem()->SimulateDeviceListChange(drivers, 2);
    Frame();
    EXPECT_EQ(changes, 1);
    // The platform hook refuses what it is handed and takes nothing else.
    int handed = 0;
    EXPECT_EQ(AudioManager::SystemCallback(m->GetKitSystem(), AudioKit::kSystemCallbackPlatformHook, nullptr, &handed), AudioKit::kErrInvalidParam);
    EXPECT_EQ(AudioManager::SystemCallback(m->GetKitSystem(), AudioKit::kSystemCallbackPlatformHook, nullptr, nullptr), AudioKit::kOK);
}

// The chosen device is unplugged: it cannot be selected again, so the next
// update rebuilds the audio system, which goes on at the volume it had (a
// script's listener volume included), not at full volume.
TEST_F(AudioManagerTest, AResetAfterTheChosenDeviceIsGoneKeepsSoundAtItsVolume)
{
    AudioKit::TestDriver drivers[2] = {Driver("A", 1, 2), Driver("B", 2, 2)};
    AudioManager* m = StartAudio(AudioKit::kOutputTest, drivers, 2);
    AudioKit::Guid b{};
    std::memset(b.data, 2, 16);
    ASSERT_TRUE(m->SetOutputDriverByGUID(&b));
    m->SetVolume(0.25f);
    // The new list holds one driver, so B, which was selected at index 1, no longer exists.
    m->GetKitSystem()->SimulateDeviceListChange(drivers, 1);
    Frame();
    // The log line shows that the rebuild path was really taken; without it the volume checks
    // could pass on a system that was never reset.
    EXPECT_EQ(LogCapture::Count("Default audio device was changed, but the audio system failed to initialize it."), 1);
    ASSERT_FALSE(m->IsAudioDisabled());
    ASSERT_NE(m->GetSoundManager(), nullptr);
    float volume = 0.0f;
    m->GetChannelGroup_FX_UseVolume()->GetVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    // Both UseVolume groups are checked, since each carries the volume for its own branch of the
    // tree.
    m->GetChannelGroup_NoFX_UseVolume()->GetVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
}

TEST_F(AudioManagerTest, PausesAddUpInPausedTicks)
{
    AudioManager* m = StartAudio();
    Render(2);
    m->SetPaused(true);
    Render(3);
    m->SetPlayerPaused(true); // a second pause keeps the first start
    Render(1);
    m->SetPaused(false);
    // Lifting one pause while the other still holds adds nothing yet; the paused time is booked
    // when the last one ends.
    EXPECT_EQ(m->GetPausedDSPTicks(), 0u);
    m->SetPlayerPaused(false);
    // The pause began after block 2 and ended after block 6, so 6 - 2 = 4 blocks were paused.
    // Restarting the count at the player's pause would have given 1.
    EXPECT_EQ(m->GetPausedDSPTicks(), 4 * kBlock);
    EXPECT_TRUE(!m->ShouldPause(false));
    m->SetPaused(true);
    EXPECT_TRUE(m->ShouldPause(false));
    // Passing true exempts the caller, so it keeps running while the manager is paused.
    EXPECT_FALSE(m->ShouldPause(true));
}

TEST_F(AudioManagerTest, ModuleFillsItsSlotsAndPublishesTheInterface)
{
    RegisterAudioModule();
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // Registering only hooks the module into the callbacks. The interface and the player loop
    // slots appear when initialize is invoked.
    callbacks.initialize.Invoke();
    ASSERT_NE(GetIAudio(), nullptr);
    EXPECT_NE(GetPlayerLoopCallbacks().slots[kAudioUpdateSlot], nullptr);
    EXPECT_NE(GetPlayerLoopCallbacks().slots[kAudioFixedUpdateSlot], nullptr);
    AudioManager* m = StartAudio();
    EXPECT_EQ(GetIAudio()->GetOutputSampleRate(), kRate);
    EXPECT_FALSE(GetIAudio()->IsAudioDisabled());
    // The director's audio clock follows the kit's DSP clock: after 4 blocks
    // an audio-clock frame of 1/60 s stands at the device's clock.
    Render(4);
    DirectorManager director;
    DirectorFrameTime frame;
    frame.realDelta = 1.0f / 60.0f;
    director.UpdateAudioClock(frame);
    EXPECT_EQ(frame.sampleRate, uint32_t(kRate));
    EXPECT_EQ(frame.bufferSize, kBlock);
    // The audio time is read from the device clock and not summed up from realDelta, so it is
    // exactly the 4 rendered blocks.
    EXPECT_EQ(frame.audioTime, GetIAudio()->GetDSPClock());
    EXPECT_EQ(frame.audioTime, uint64_t(4 * kBlock));
    // Undoes initialize, so neither the interface nor the update slot is left behind for a later
    // test.
    callbacks.cleanup.Invoke();
    EXPECT_EQ(GetIAudio(), nullptr);
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kAudioUpdateSlot], nullptr);
    (void)m;
}

// ---------------------------------------------------------------- native effect types
namespace
{
// Lets a test withdraw the second effect while the plug-in stays registered. The tests share it,
// so whoever clears it must set it again.
bool s_OfferSecond = true;
// Starts at -1, so a process callback that has not run can be told from one that saw a cleared
// buffer.
float s_SideChainSeen = -1;

// Passes the sound through and notes the first side-chain sample as it stands during the block,
// before any clearing that follows. It reads the buffer without a null check, so an effect using
// it must be given one before it is processed.
int ProcessSideChainTarget(EffectInstanceState* state, float* in, float* out, unsigned frames, int inChannels, int)
{
    s_SideChainSeen = state->sideChainBuffer[0];
    // Copies frames * inChannels floats, which relies on the output being at least as wide as the
    // input.
    std::memcpy(out, in, sizeof(float) * frames * unsigned(inChannels));
    return 0;
}

NativeEffectDescription NamedEffect(const char* name, uint64_t flags)
{
    NativeEffectDescription d;
    std::snprintf(d.name, sizeof(d.name), "%s", name);
    d.flags = flags;
    d.process = &ProcessSideChainTarget;
    return d;
}

// Writes at most capacity pointers and returns how many it wrote. The descriptions are static
// because only their addresses are handed out, and these stay the same from one offer to the next.
int OfferTwoEffects(const NativeEffectDescription** out, int capacity)
{
    static const NativeEffectDescription first = NamedEffect("Ducker", kNativeEffectSideChainTarget);
    static const NativeEffectDescription second = NamedEffect("Widener", 0);
    int n = 0;
    if (n < capacity)
        out[n++] = &first;
    if (s_OfferSecond && n < capacity)
        out[n++] = &second;
    return n;
}
} // namespace

// A type offered again keeps its record; one no longer offered leaves the
// list at the next refresh.
TEST_F(AudioManagerTest, NativeEffectTypesLiveAsLongAsTheirPluginOffersThem)
{
    s_OfferSecond = true;
    RegisterNativeEffectPlugin(&OfferTwoEffects);
    StartAudio();
    EffectPluginType* const* types = nullptr;
    // Asking for the types also refreshes them from the plug-ins, which is why the same call gives
    // 1 after the flag below changes.
    ASSERT_EQ(GetEffectPluginTypes(&types), 2);
    EffectPluginType* ducker = FindPluginEffectDefinition("Ducker");
    ASSERT_NE(ducker, nullptr);
    // The lookup by name is case-sensitive.
    EXPECT_EQ(FindPluginEffectDefinition("ducker"), nullptr);
    s_OfferSecond = false;
    ASSERT_EQ(GetEffectPluginTypes(&types), 1);
    // The pointer itself is compared: a refresh must keep the existing record, since others may
    // hold it.
    EXPECT_EQ(types[0], ducker);
    EXPECT_EQ(FindPluginEffectDefinition("Widener"), nullptr);
    UnregisterNativeEffectPlugin(&OfferTwoEffects);
    EXPECT_EQ(GetEffectPluginTypes(&types), 0);
    s_OfferSecond = true;
}

// A side-chain target's buffer is cleared after a block that follows the
// previous one, so what senders wrote reaches it; after a gap of more than
// a block it is cleared before, so nothing stale does.
TEST_F(AudioManagerTest, ASideChainTargetsBufferIsClearedAfterAStepAndBeforeAfterAGap)
{
    RegisterNativeEffectPlugin(&OfferTwoEffects);
    AudioManager* m = StartAudio();
    EffectPluginType* ducker = FindPluginEffectDefinition("Ducker");
    ASSERT_NE(ducker, nullptr);
    // One block of stereo samples. The effect works on this memory directly, so it must stay alive
    // and must not be resized until the effect is released.
    std::vector<float> sideChain(kBlock * 2, 0.0f);
    AudioKit::DSP* dsp = CreateEffectDSP(ducker, m->GetKitSystem(), nullptr, sideChain.data(), sideChain.size(), nullptr);
    ASSERT_NE(dsp, nullptr);
    AudioKit::ChannelGroup* master = nullptr;
    ASSERT_EQ(m->GetKitSystem()->GetMasterChannelGroup(&master), AudioKit::kOK);
    ASSERT_EQ(master->AddDSP(dsp, nullptr), AudioKit::kOK);
    // Two blocks in a row put the effect into steady running, so the next one counts as following
    // directly.
    Render(2);
    // Plays the part of a sender that writes between two blocks.
    sideChain[0] = 5;
    Render(1);
    EXPECT_EQ(s_SideChainSeen, 5.0f);
    EXPECT_EQ(sideChain[0], 0.0f);

    // While bypassed the effect is not processed, so three blocks pass and its next block no
    // longer follows its last.
    dsp->SetBypass(true);
    Render(3);
    dsp->SetBypass(false);
    sideChain[0] = 5;
    Render(1);
    // The 5 was written before the gap was noticed, so it counts as stale and is wiped before the
    // effect looks.
    EXPECT_EQ(s_SideChainSeen, 0.0f);
    dsp->Release();
    UnregisterNativeEffectPlugin(&OfferTwoEffects);
}

namespace
{
unsigned s_PositionSeen = 0;

// Notes the position first and then decides, so a refused one is recorded as well. A nonzero
// result means refusal, here for anything above 100000.
int SeekTo(EffectInstanceState*, unsigned position)
{
    s_PositionSeen = position;
    return position > 100000 ? 1 : 0;
}
} // namespace

// A channel playing a native effect moved to a position tells the effect's
// own set-position callback, in samples; a refusal of the effect's is the
// kit's "unsupported".
TEST_F(AudioManagerTest, ANativeEffectPlayedOnAChannelIsToldWhereTheChannelMoves)
{
    AudioManager* m = StartAudio();
    NativeEffectDescription description = NamedEffect("Seeker", 0);
    description.setPosition = &SeekTo;
    // This type is created directly and not offered by a plug-in, so no refresh will remove it and
    // the test has to release it.
    EffectPluginType* type = CreateEffectPluginType(description);
    ASSERT_NE(type, nullptr);
    AudioKit::DSP* dsp = CreateEffectDSP(type, m->GetKitSystem(), nullptr, nullptr, 0, nullptr);
    ASSERT_NE(dsp, nullptr);
    AudioKit::Channel* channel = nullptr;
    // The channel starts paused and no block is rendered. That matters, because this effect has no
    // side-chain buffer and its process callback would read one.
    ASSERT_EQ(m->GetKitSystem()->PlayDSP(AudioKit::kChannelFree, dsp, true, &channel), AudioKit::kOK);
    int rate = 0;
    ASSERT_EQ(m->GetKitSystem()->GetSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr), AudioKit::kOK);
    EXPECT_EQ(channel->SetPosition(1234, AudioKit::kTimeUnitPCM), AudioKit::kOK);
    EXPECT_EQ(s_PositionSeen, 1234u);
    EXPECT_EQ(channel->SetPosition(500, AudioKit::kTimeUnitMS), AudioKit::kOK);
    // Milliseconds are turned into samples at the mixer's rate: 500 ms is half a second, so at
    // 48000 Hz the effect would be told 24000.
    EXPECT_EQ(s_PositionSeen, unsigned(rate / 2));
    // 200000 is above the limit in SeekTo, whose nonzero result comes back to the caller as
    // kErrUnsupported.
    EXPECT_EQ(channel->SetPosition(200000, AudioKit::kTimeUnitPCM), AudioKit::kErrUnsupported);
    // The order runs from user to used: the channel plays the unit, and the unit was made from the
    // type, so the type goes last.
    channel->Stop();
    dsp->Release();
    ReleaseEffectPluginType(type);
}

// The master DSP is a native effect of the host's own: its state carries the
// DSP clock as owner data, and each block it passes advances the clock.
TEST_F(AudioManagerTest, TheMasterDSPIsANativeEffectThatCountsTheClock)
{
    AudioManager* m = StartAudio();
    AudioKit::ChannelGroup* master = nullptr;
    ASSERT_EQ(m->GetKitSystem()->GetMasterChannelGroup(&master), AudioKit::kOK);
    AudioKit::DSP* head = nullptr;
    ASSERT_EQ(master->GetDSPHead(&head), AudioKit::kOK);
    // The master DSP sits in the master group's chain, named as its description.
    AudioKit::DSP* found = nullptr;
    // Follows input 0 downwards from the head. The loop has no step of its own: the body either
    // finds the name, moves on to the next input, or ends the walk by setting dsp to null when
    // there is none.
    for (AudioKit::DSP* dsp = head; dsp && !found;)
    {
        char name[32] = {};
        dsp->GetInfo(name, nullptr, nullptr, nullptr, nullptr);
        if (std::strcmp(name, "MasterDSP") == 0)
            found = dsp;
        else if (dsp->GetInput(0, &dsp, nullptr) != AudioKit::kOK)
            dsp = nullptr;
    }
    ASSERT_NE(found, nullptr);
    void* userData = nullptr;
    ASSERT_EQ(found->GetUserData(&userData), AudioKit::kOK);
    // A unit made from a native effect keeps its instance state as the kit's user data, which is
    // how the test gets at it.
    const EffectInstanceState* state = static_cast<const EffectInstanceState*>(userData);
    ASSERT_NE(state, nullptr);
    // Size and version are compared with literals, so a change to the state's layout or to the
    // version number shows up here.
    EXPECT_EQ(state->structSize, 80u);
    EXPECT_EQ(state->hostApiVersion, 0x10400u);
    // The addresses are compared: the effect must count into the shared record itself and not into
    // a copy.
    EXPECT_EQ(state->ownerData, &GetDSPClockState());
    const uint64_t before = GetDSPClockState().dspTick;
    Render(3);
    EXPECT_EQ(GetDSPClockState().dspTick, before + 3 * kBlock);
    EXPECT_EQ(state->sampleRate, uint32_t(kRate));
}
