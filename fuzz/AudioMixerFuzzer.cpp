// Audio mixers from damaged stored forms: a mixer with three groups, a
// low-pass, a send into a receive, a duck volume fed by a second send, two
// snapshots and an exposed parameter is written once; every input edits those
// bytes (overwrites at offsets and a cut), reads them into a fresh mixer,
// initialises it (a constant that fails validation counts as none), routes a
// playing source into one of its groups, sets the exposed parameter, starts a
// snapshot transition and mixes blocks through the kit.

#include <cstdint>
#include <cstring>
#include <memory>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Transform/Transform.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::NewObject;
using fuzzsupport::ReadStoredForm;
using fuzzsupport::WriteStoredForm;

// Initialization writes the tone here once. No input changes it, so only the mixer's bytes differ
// between runs.
const char kSoundPath[] = "mem:/fuzz/tone.resource";
// The unedited stored form of the model mixer. Each input edits a copy of it, so one input's
// damage does not carry over to the next.
dynamic_array<UInt8>* s_Original = nullptr;
AudioManager* s_Manager = nullptr;
AudioClip* s_Clip = nullptr;
// These belong to the model mixer made during initialization, not to the mixer read for an input.
// Index 0 is Loud and 1 is Quiet, the order MakeConstant uses.
AudioMixerSnapshot* s_Snapshots[2] = {};

// Low byte first, as RIFF fields are stored: 0x1234 is appended as 0x34, 0x12.
void Put16(std::vector<uint8_t>& v, uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)}); }

// A second of a loud square wave, 16-bit mono at 48 kHz.
std::vector<uint8_t> ToneWav()
{
    const uint32_t frames = 48000;
    std::vector<uint8_t> v{'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows this field: 4 bytes of WAVE, 24 of format chunk, 8 of data
    // chunk header, then two bytes per frame, 96036 in all.
    Put32(v, 36 + frames * 2);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(v, 16);
    Put16(v, 1);
    Put16(v, 1);
    Put32(v, 48000);
    // Bytes per second: 48000 frames of 2 bytes. It has to change together with the rate, channel
    // count or sample width.
    Put32(v, 96000);
    Put16(v, 2);
    Put16(v, 16);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    Put32(v, frames * 2);
    // The sign flips every 24 frames, so a period is 48 frames, or 1000 Hz at 48 kHz. The first
    // half period is negative, and -12000 is stored as 0xD120.
    for (uint32_t i = 0; i < frames; ++i)
        Put16(v, uint16_t(int16_t((i / 24) % 2 ? 12000 : -12000)));
    return v;
}

// Appends one value slot to both snapshots, a for the first and b for the second, and returns its
// index. Adding to both at once keeps their value lists the same length, so one index works in
// either. Both snapshots must already exist.
uint32_t AddParameter(AudioMixerConstant& c, float a, float b)
{
    c.snapshots[0].values.push_back(a);
    c.snapshots[1].values.push_back(b);
    return uint32_t(c.snapshots[0].values.size() - 1);
}

// The group, its GUID and its zero-terminated name are appended together, so position i means the
// same group in all three. The GUID takes the count after the push: the first group's ends in 1.
void AddGroup(AudioMixerConstant& c, const char* name, int parent, uint32_t volume, uint32_t pitch)
{
    GroupConstant g;
    g.parentConstantIndex = parent;
    g.volumeIndex = volume;
    g.pitchIndex = pitch;
    c.groups.push_back(g);
    c.groupGUIDs.push_back(MixerGUID{GUID(1, 2, 3, uint32_t(c.groups.size()))});
    c.groupNameBuffer.insert(c.groupNameBuffer.end(), name, name + strlen(name) + 1);
}

// Returns the effect's index so that a send can later be pointed at it. The GUID ends in that
// index plus one.
int AddEffect(AudioMixerConstant& c, int type, uint32_t group, uint32_t wet, std::initializer_list<uint32_t> parameters)
{
    EffectConstant e;
    e.type = type;
    e.groupConstantIndex = group;
    e.wetMixLevelIndex = wet;
    for (uint32_t p : parameters)
        e.parameterIndices.push_back(p);
    c.effects.push_back(e);
    c.effectGUIDs.push_back(MixerGUID{GUID(5, 5, 5, uint32_t(c.effects.size()))});
    return int(c.effects.size() - 1);
}

std::unique_ptr<AudioMixerConstant> MakeConstant()
{
    std::unique_ptr<AudioMixerConstant> c(new AudioMixerConstant());
    // The snapshots come first because AddParameter writes into both of them. Here the GUID takes
    // the count before the push, so they end in 0 and 1.
    for (const char* name : {"Loud", "Quiet"})
    {
        SnapshotConstant s;
        s.nameHash = MixerNameHash(name);
        c->snapshots.push_back(s);
        c->snapshotGUIDs.push_back(MixerGUID{GUID(9, 9, 9, uint32_t(c->snapshotGUIDs.size()))});
        c->snapshotNameBuffer.insert(c->snapshotNameBuffer.end(), name, name + strlen(name) + 1);
    }
    const uint32_t zero = AddParameter(*c, 0.0f, 0.0f);
    const uint32_t one = AddParameter(*c, 1.0f, 1.0f);
    // Music has a volume slot of its own, index 2, while Master and Voice share slot 0. Exposing
    // slot 2 therefore names a value that no other group uses.
    const uint32_t music = AddParameter(*c, 0.0f, -30.0f);
    AddGroup(*c, "Master", -1, zero, one);
    AddGroup(*c, "Music", 0, music, one);
    AddGroup(*c, "Voice", 0, zero, one);
    const uint32_t wet = AddParameter(*c, 0.0f, -80.0f);
    AddEffect(*c, 1, 1, wet, {AddParameter(*c, 800.0f, 2000.0f)});
    // A receiving effect is added before its send, since the send stores the receiver's index:
    // here the receive is effect 1 and the send effect 2.
    const int receive = AddEffect(*c, kMixerEffectReceive, 0, kMixerNoIndex, {});
    const int send = AddEffect(*c, kMixerEffectSend, 2, AddParameter(*c, -6.0f, 0.0f), {});
    c->effects[size_t(send)].sendTargetEffectIndex = uint32_t(receive);
    const int duck = AddEffect(*c, kMixerEffectDuckVolume, 1, kMixerNoIndex, {AddParameter(*c, -40.0f, -20.0f)});
    const int key = AddEffect(*c, kMixerEffectSend, 2, AddParameter(*c, 0.0f, 0.0f), {});
    c->effects[size_t(key)].sendTargetEffectIndex = uint32_t(duck);
    c->numSideChainBuffers = 2;
    c->exposedParameterNames.push_back(MixerNameHash("MusicVolume"));
    c->exposedParameterIndices.push_back(music);
    // This runs after the last AddParameter call, so each of the 8 slots gets a transition entry.
    // The types cycle through 0 to 4, giving 0, 1, 2, 3, 4, 0, 1, 2.
    for (SnapshotConstant& s : c->snapshots)
        for (size_t i = 0; i < s.values.size(); ++i)
        {
            s.transitionTypes.push_back(uint32_t(i % 5));
            s.transitionIndices.push_back(uint32_t(i));
        }
    return c;
}

// Advances the managers without rendering sound; callers ask the kit for blocks separately.
void Frames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        s_Manager->Update();
        if (SoundManager* sounds = s_Manager->GetSoundManager())
            sounds->Update();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(true);
    RegisterGameObjectClasses();
    // Needed here because every input creates a game object with a Transform.
    RegisterTransformClasses();
    RegisterGameManagerClasses();
    Behaviour::RegisterClass();
    TimeManager::RegisterClass();
    RegisterAudioClasses();
    RegisterPseudoTypes();
    GetTypeRegistry().AssignTypeIndices();
    GetMessageHandler().SetBaseType(TypeOf<Object>());
    InitGameManagerTypes();
    GetTypeRegistry().CallInitCallbacks();
    GetMessageHandler().Initialize();
    CreatePathNamePersistentManager();

    s_Manager = NewObject<AudioManager>();
    SetGameManager(kAudioManager, s_Manager);
    // The settings, output and clock are put in place before AwakeAfterLoad, and the kit system is
    // checked only after it.
    s_Manager->GetSettingsForWriting().sampleRate = 48000;
    s_Manager->GetSettingsForWriting().dspBufferSize = 256;
    s_Manager->SetRequestedOutput(AudioKit::kOutputNoSoundNRT);
    s_Manager->SetVirtualClock(true);
    s_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    if (!s_Manager->GetKitSystem())
        return 1;

    const std::vector<uint8_t> tone = ToneWav();
    fuzzsupport::WriteMemoryFile(kSoundPath, tone.data(), tone.size());
    s_Clip = NewObject<AudioClip>();
    StreamedResource resource;
    resource.m_Source = kSoundPath;
    resource.m_Offset = 0;
    resource.m_Size = tone.size();
    s_Clip->SetResource(resource);
    // Must agree with ToneWav: 48000 mono 16-bit frames at 48000 Hz last 1.0 second.
    s_Clip->SetFormat(1, 48000, 16, 1.0f);
    s_Clip->AwakeAfterLoad(kDefaultAwakeFromLoad);

    // The model mixer stays: its snapshots are the ones the stored form names.
    AudioMixer* model = NewObject<AudioMixer>();
    model->SetName("Fuzzed");
    dynamic_array<PPtr<AudioMixerSnapshot>> list(kMemTempAlloc);
    for (int i = 0; i < 2; ++i)
    {
        s_Snapshots[i] = NewObject<AudioMixerSnapshot>();
        s_Snapshots[i]->SetName(i ? "Quiet" : "Loud");
        s_Snapshots[i]->SetAudioMixer(model);
        list.push_back(PPtr<AudioMixerSnapshot>(s_Snapshots[i]->GetInstanceID()));
    }
    model->SetSnapshots(list);
    model->SetStartSnapshot(s_Snapshots[0]);
    // The constant is handed over as a unique_ptr, so the caller keeps no pointer to it.
    model->SetConstant(MakeConstant());
    s_Original = new dynamic_array<UInt8>(kMemTempAlloc);
    WriteStoredForm(*model, *s_Original);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The four control bytes are read unconditionally further down.
    if (size < 4)
        return 0;
    // Bytes 0..1: where the bytes are cut (at or past the end keeps them
    // whole);
    // byte 2: the group the source plays into (0 to 3, 3 none) and the
    // snapshot to move to (bit 2); byte 3: the exposed value; then {offset
    // (2 bytes), value} edits, the offset counted modulo the length; trailing
    // bytes are appended.
    dynamic_array<UInt8> bytes(*s_Original);
    // High byte first: 0x01, 0x00 keeps at most 256 bytes, and 0x00, 0x00 leaves an empty form.
    const size_t cut = size_t(data[0]) << 8 | data[1];
    size_t at = 4;
    // Takes whole triples only. With 9 bytes of input, bytes 4 to 6 are one edit and bytes 7 and 8
    // are appended below. Edits come before appending, so their modulo uses the original length.
    for (; at + 2 < size; at += 3)
        bytes[(size_t(data[at]) << 8 | data[at + 1]) % bytes.size()] = data[at + 2];
    for (; at < size; ++at)
        bytes.push_back(data[at]);
    // The cut comes last, so it can also drop appended bytes. It only ever shrinks the array, so
    // no uninitialized bytes are exposed.
    if (cut < bytes.size())
        bytes.resize_uninitialized(cut);

    AudioMixer* mixer = NewObject<AudioMixer>();
    ReadStoredForm(bytes, *mixer);
    mixer->AwakeAfterLoad(kDefaultAwakeFromLoad);
    s_Manager->AddMixer(mixer);
    // A failure does not end the run: the source then plays without a group, and the mixer calls
    // below are still made.
    const bool initialized = mixer->EnsureInitialized();

    GameObject* go = CreateGameObjectWithComponents("Source", {"Transform"});
    core::string error;
    AudioSource* source = static_cast<AudioSource*>(AddComponentInternal(*go, TypeOf<AudioSource>(), &error));
    AudioMixerGroup* group = nullptr;
    const int which = data[2] % 4;
    if (source)
    {
        source->SetPlayOnAwake(false);
        source->SetSpatialBlend(0.0f);
        source->SetLoop(true);
        source->SetAudioClip(s_Clip);
        const AudioMixerConstant* constant = mixer->GetConstant();
        // The constant comes from edited bytes and may hold fewer groups than the model, so the
        // index is checked against its actual list.
        if (initialized && constant && which < 3 && size_t(which) < constant->groupGUIDs.size())
        {
            group = NewObject<AudioMixerGroup>();
            group->SetAudioMixer(mixer);
            group->SetGroupID(constant->groupGUIDs[size_t(which)].value);
            source->SetOutputAudioMixerGroup(group->GetInstanceID());
        }
        source->Play();
    }
    Frames(1);
    s_Manager->GetKitSystem()->RenderBlocks(2);
    // Maps the byte to -200 to 55; 200 gives 0.
    mixer->SetFloat("MusicVolume", float(int(data[3]) - 200));
    // Bit 2 picks the snapshot and the low two bits the group: a byte of 6 means group 2 and
    // Quiet. The three updates below add up to 0.6, so the third passes the end of this 0.5
    // transition.
    mixer->TransitionToSnapshot(s_Snapshots[(data[2] >> 2) & 1], 0.5f);
    for (int i = 0; i < 3; ++i)
    {
        mixer->Update(0.2f);
        s_Manager->GetKitSystem()->RenderBlocks(2);
    }
    float value = 0.0f;
    mixer->GetFloat("MusicVolume", value);
    mixer->ClearFloat("MusicVolume");

    // Users go before what they use: the source's object, then the group it plays into, then the
    // mixer the group names. The last frame and block run with all three destroyed.
    DestroyObject(go);
    if (group)
        DestroyObject(group);
    DestroyObject(mixer);
    Frames(1);
    s_Manager->GetKitSystem()->RenderBlocks(1);
    return 0;
}
