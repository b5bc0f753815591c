// Audio clips from damaged bytes: a WAV, an Ogg Vorbis, an MPEG sound and a
// Protracker module are
// written once (or the input itself is the sound); every input edits the
// sound bytes and a clip's stored form, reads the stored form into a fresh
// AudioClip whose resource names the edited sound, loads it through the audio
// manager (decompressed, compressed in memory or streamed; the resource range
// may pass the file's end) and plays a few blocks of it. Then the kit opens
// the same bytes from memory through whichever decoder their signature picks,
// as a sample, a compressed sample, a stream and raw PCM, and plays each.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/GameCode/Behaviour.h"
#include "fuzz/FuzzStoredForm.h"
#include "fuzz/FuzzSupport.h"

namespace
{
using fuzzsupport::NewObject;
using fuzzsupport::ReadStoredForm;
using fuzzsupport::WriteStoredForm;

const char kSoundPath[] = "mem:/fuzz/clip.resource";
const int kRate = 8000;
const int kFrames = 1200;

std::vector<uint8_t> s_Bases[4];
AudioManager* s_Manager = nullptr;

// libsndfile's writer over a growing byte vector.
struct VirtualOut
{
    std::vector<uint8_t> bytes;
    sf_count_t at = 0;
};
sf_count_t VLength(void* u) { return sf_count_t(static_cast<VirtualOut*>(u)->bytes.size()); }
sf_count_t VSeek(sf_count_t offset, int whence, void* u)
{
    VirtualOut* v = static_cast<VirtualOut*>(u);
    v->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? v->at + offset : sf_count_t(v->bytes.size()) + offset;
    return v->at;
}
sf_count_t VRead(void* p, sf_count_t n, void* u)
{
    VirtualOut* v = static_cast<VirtualOut*>(u);
    const sf_count_t k = std::max<sf_count_t>(0, std::min<sf_count_t>(n, sf_count_t(v->bytes.size()) - v->at));
    memcpy(p, v->bytes.data() + v->at, size_t(k));
    v->at += k;
    return k;
}
sf_count_t VWrite(const void* p, sf_count_t n, void* u)
{
    VirtualOut* v = static_cast<VirtualOut*>(u);
    if (size_t(v->at + n) > v->bytes.size())
        v->bytes.resize(size_t(v->at + n));
    memcpy(v->bytes.data() + v->at, p, size_t(n));
    v->at += n;
    return n;
}
sf_count_t VTell(void* u) { return static_cast<VirtualOut*>(u)->at; }

std::vector<uint8_t> Encode(int format)
{
    SF_VIRTUAL_IO io{&VLength, &VSeek, &VRead, &VWrite, &VTell};
    VirtualOut out;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (!file)
        return {};
    std::vector<float> samples(kFrames);
    for (int i = 0; i < kFrames; ++i)
        samples[i] = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * i / kRate));
    sf_writef_float(file, samples.data(), kFrames);
    sf_close(file);
    return out.bytes;
}

void Frames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        s_Manager->Update();
        if (SoundManager* sounds = s_Manager->GetSoundManager())
            sounds->Update();
    }
}

// The kit on its own: the bytes from memory in one mode, played for a while.
void OpenInKit(const std::vector<uint8_t>& bytes, unsigned mode)
{
    AudioKit::System* system = s_Manager->GetKitSystem();
    AudioKit::SoundOpenInfo info{};
    info.recordSize = sizeof(info);
    info.length = unsigned(bytes.size());
    if (mode & AudioKit::kModeOpenRaw)
    {
        info.channelCount = 1 + (bytes.empty() ? 0 : bytes[0] & 1);
        info.sampleRate = kRate;
        info.sampleFormat = 2; // 16-bit PCM
    }
    AudioKit::Sound* sound = nullptr;
    if (system->CreateSound(reinterpret_cast<const char*>(bytes.data()), mode | AudioKit::kModeOpenMemory, &info, &sound) !=
            AudioKit::kOK ||
        !sound)
        return;
    unsigned length = 0;
    sound->GetLength(&length, AudioKit::kTimeUnitPCM);
    AudioKit::Channel* channel = nullptr;
    if (system->PlaySound(AudioKit::kChannelFree, sound, false, &channel) == AudioKit::kOK && channel)
    {
        channel->SetPosition(length / 2, AudioKit::kTimeUnitPCM);
        system->RenderBlocks(3);
        channel->Stop();
    }
    sound->Release();
}
} // namespace

// A four-channel Protracker module of one pattern with one looped square
// wave struck at its first row.
static std::vector<uint8_t> MakeModule()
{
    std::vector<uint8_t> mod(1084, 0);
    uint8_t* sample = mod.data() + 20;
    sample[23] = 16; // length in words
    sample[25] = 64; // volume
    sample[29] = 16; // loop length in words
    mod[950] = 1;    // one order, playing pattern 0
    mod[951] = 127;
    std::memcpy(mod.data() + 1080, "M.K.", 4);
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    pattern[0] = 428 >> 8, pattern[1] = 428 & 0xFF, pattern[2] = 0x10; // sample 1, period 428
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 32; ++i)
        mod.push_back(i < 16 ? 0x60 : 0xA0);
    return mod;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartRuntime(true);
    RegisterGameObjectClasses();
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

    s_Bases[0] = Encode(SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    s_Bases[1] = Encode(SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    s_Bases[2] = Encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    s_Bases[3] = MakeModule();

    s_Manager = NewObject<AudioManager>();
    SetGameManager(kAudioManager, s_Manager);
    s_Manager->GetSettingsForWriting().sampleRate = 48000;
    s_Manager->GetSettingsForWriting().dspBufferSize = 256;
    s_Manager->SetRequestedOutput(AudioKit::kOutputNoSoundNRT);
    s_Manager->SetVirtualClock(true);
    s_Manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return s_Manager->GetKitSystem() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    // Byte 0: the sound (WAV, Ogg, MPEG, module, or the bytes after the
    // header as they are); byte 1: the load type (0 to 2), bit 2 a resource range past
    // the file's end, bit 3 a resource offset; bytes 2..3: where the sound is
    // cut (at or past its end keeps it whole); bytes 4..7: an edit of the clip's stored form {offset, value}
    // twice; then {offset (2 bytes), value} edits of the sound.
    const int base = data[0] % 5;
    std::vector<uint8_t> sound = base < 4 ? s_Bases[base] : std::vector<uint8_t>(data + 8, data + size);
    if (base < 4 && !sound.empty())
    {
        size_t at = 8;
        for (; at + 2 < size; at += 3)
            sound[(size_t(data[at]) << 8 | data[at + 1]) % sound.size()] = data[at + 2];
        const size_t cut = size_t(data[2]) << 8 | data[3];
        if (cut < sound.size())
            sound.resize(cut);
    }
    const uint32_t padding = (data[1] & 8) ? 7u : 0u;
    std::vector<uint8_t> file(padding, 0x5A);
    file.insert(file.end(), sound.begin(), sound.end());
    if (!fuzzsupport::WriteMemoryFile(kSoundPath, file.data(), file.size()))
        return 0;

    // The clip's stored form, edited, read into a fresh clip.
    AudioClip* model = NewObject<AudioClip>();
    StreamedResource resource;
    resource.m_Source = kSoundPath;
    resource.m_Offset = padding;
    resource.m_Size = sound.size() + ((data[1] & 4) ? 100 : 0);
    model->SetResource(resource);
    model->SetFormat(1, kRate, 16, float(kFrames) / kRate);
    model->SetLoadType(data[1] % 3);
    dynamic_array<UInt8> stored(kMemTempAlloc);
    WriteStoredForm(*model, stored);
    DestroyObject(model);
    if (!stored.empty())
        for (int e = 0; e < 2; ++e)
            if (data[4 + 2 * e] != 0xFF)
                stored[data[4 + 2 * e] % stored.size()] = data[5 + 2 * e];
    AudioClip* clip = NewObject<AudioClip>();
    ReadStoredForm(stored, *clip);
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    clip->LoadAudioData();
    for (int i = 0; i < 50 && clip->GetLoadState() != SoundHandle::kLoaded && clip->GetLoadState() != SoundHandle::kFailed; ++i)
        Frames(1);
    if (clip->GetLoadState() == SoundHandle::kLoaded)
    {
        SoundChannel channel = clip->CreateChannel(false);
        Frames(1);
        s_Manager->GetKitSystem()->RenderBlocks(4);
        if (SoundChannelInstance* c = channel.Get())
            c->Stop();
    }
    clip->UnloadAudioData();
    DestroyObject(clip);
    Frames(1);

    // The kit's decoders on the same bytes.
    OpenInKit(sound, AudioKit::kModeCreateSample);
    OpenInKit(sound, AudioKit::kModeCreateCompressedSample);
    OpenInKit(sound, AudioKit::kModeCreateStream);
    OpenInKit(sound, AudioKit::kModeCreateSample | AudioKit::kModeOpenRaw);
    return 0;
}
