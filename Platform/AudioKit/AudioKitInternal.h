#pragma once
// The kit's own objects behind the public classes of AudioKit.h.
#include "Platform/AudioKit/AudioKit.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AudioKit
{
namespace detail
{
struct SystemImpl;
struct SoundImpl;
struct ChannelImpl;
struct ChannelGroupImpl;
struct DSPImpl;
struct ConnectionImpl;
struct OutputVoiceImpl;

// Kit memory: routed through the callbacks given to MemoryInitialize.
void* KitAlloc(size_t size, unsigned type);
void KitFree(void* ptr, unsigned type);

// Float buffer owned through the kit's memory callbacks.
struct KitBuffer
{
    float* data = nullptr;
    size_t count = 0;
    unsigned type = kMemoryNormal;
    KitBuffer() = default;
    KitBuffer(const KitBuffer&) = delete;
    KitBuffer& operator=(const KitBuffer&) = delete;
    KitBuffer(KitBuffer&& other) noexcept { Swap(other); }
    KitBuffer& operator=(KitBuffer&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            Swap(other);
        }
        return *this;
    }
    ~KitBuffer() { Reset(); }
    void Swap(KitBuffer& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(count, other.count);
        std::swap(type, other.type);
    }
    // Zero-filled unless the caller overwrites every element itself.
    bool Resize(size_t n, unsigned memoryType, bool zeroFill = true);
    void Reset();
};

// Byte source of a sound: memory, or a file read through the file callbacks
// (plain stdio when none are installed), seen through a window of
// [offset, offset + length).
class FileReader
{
public:
    ~FileReader();
    Result OpenMemory(const void* data, size_t size, size_t offset, size_t length);
    // Through the sound's own callbacks when it has them, else the system's,
    // else plain stdio.
    Result OpenFile(SystemImpl* system, const SoundOpenInfo* openInfo, const char* name, size_t offset, size_t length);
    // Reads up to size bytes; answers the count read.
    size_t Read(void* buffer, size_t size);
    bool Seek(uint64_t position); // within the window
    uint64_t Tell() const { return m_Position; }
    uint64_t Size() const { return m_Length; }

private:
    void Close();
    const uint8_t* m_Memory = nullptr;
    FileCloseCallback m_Close = nullptr;
    FileReadCallback m_Read = nullptr;
    FileSeekCallback m_Seek = nullptr;
    void* m_Handle = nullptr;
    void* m_HandleUserData = nullptr;
    FILE* m_Stdio = nullptr;
    uint64_t m_Offset = 0;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;      // within the window
    uint64_t m_FilePosition = 0;  // where the underlying file is
};

// A decoder reads interleaved float frames from a FileReader.
class Decoder
{
public:
    virtual ~Decoder() = default;
    virtual Result Open(FileReader* reader) = 0;
    // Answers frames decoded; 0 at the end.
    virtual unsigned Read(float* frames, unsigned count) = 0;
    virtual bool Seek(uint64_t frame) = 0;
    int channels = 0;
    int rate = 0;
    int bits = 16;
    int format = kFormatPCM16;
    int type = kSoundTypeUnknown;
    uint64_t frames = 0; // 0 when unknown
};
// Picks a decoder from the bytes' signature; null with kErrFormat.
Result CreateDecoder(FileReader* reader, unsigned mode, const SoundOpenInfo* openInfo, std::unique_ptr<Decoder>& out);

struct PCMData
{
    KitBuffer samples;
    uint64_t frames = 0;
    int channels = 0;
};
// Decodes a whole sound into pcm (channels set by the caller).
Result DecodeWhole(Decoder& decoder, PCMData& pcm);

struct SoundImpl : public Sound
{
    SystemImpl* system = nullptr;
    unsigned mode = 0;
    int type = kSoundTypeUnknown;
    int format = kFormatPCM16;
    int channels = 0;
    int bits = 16;
    float defaultFrequency = 44100.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    uint64_t lengthFrames = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0; // inclusive
    int loopCount = -1;
    void* userData = nullptr;
    int openState = kOpenStateReady;
    Result openResult = kOK;

    std::shared_ptr<PCMData> pcm; // sample sounds (shared by a bank and its sub-sound)

    // Streams and user-PCM streams decode on the mixer thread.
    bool isStream = false;
    std::unique_ptr<FileReader> reader;
    std::unique_ptr<Decoder> decoder;
    SoundPCMReadCallback pcmRead = nullptr;
    SoundPCMSeekCallback pcmSetPos = nullptr;
    int userFormat = kFormatPCMFloat;
    KitBuffer streamWindow;   // decoded frames [windowStart, windowStart + windowFrames)
    uint64_t windowStart = 0;
    uint64_t windowFrames = 0;
    uint64_t decoderFrame = 0; // where the decoder would read next
    std::vector<uint8_t> userScratch;

    SoundImpl* parent = nullptr;
    std::vector<SoundImpl*> subSounds;

    // Non-blocking creation, completed by the next System::Update.
    std::string pendingName;
    std::vector<uint8_t> pendingMemory;
    SoundOpenInfo pendingInfo{};
    bool pendingHasInfo = false;
    bool pendingStream = false;

    // Frame access for the mixer; streams refill their window.
    float FrameSample(uint64_t frame, int channel);
    bool EnsureWindow(uint64_t frame);
};

struct ConnectionImpl : public DSPLink
{
    DSPImpl* input = nullptr;
    DSPImpl* output = nullptr;
    float mix = 1.0f;
    void* userData = nullptr;
    // The level the last block carried through, and that block: a new
    // level glides from it across the next block, since a step under a
    // sounding input is a click.
    float lastMix = 1.0f;
    uint64_t lastMixBlock = ~0ull;
};

enum InternalDSPKind
{
    kDSPKindCustom,
    kDSPKindLowPass,
    kDSPKindGroupSum,
    kDSPKindGroupFader,
    kDSPKindChannel,
    kDSPKindSoundCard
};

struct DSPImpl : public DSP
{
    SystemImpl* system = nullptr;
    InternalDSPKind kind = kDSPKindCustom;
    DSPUnitDefinition description{};
    DSPState state{};
    std::vector<ConnectionImpl*> inputs;
    std::vector<ConnectionImpl*> outputs;
    bool active = true;
    bool bypass = false;
    std::vector<float> parameters;
    void* userData = nullptr;
    ChannelGroupImpl* group = nullptr; // group units
    ChannelImpl* channel = nullptr;    // channel units, and units added to a channel
    bool released = false;

    // Mixer-thread state.
    uint64_t processedBlock = ~0ull;
    KitBuffer buffer;
    // How many leading samples of buffer are known to be zero: a unit that
    // stays silent is neither cleared again nor mixed into its outputs.
    size_t zeroSamples = 0;
    KitBuffer scratch;
    float lowPassState[8][4] = {};
    // A group fader's gain at the end of its last block, for the glide to
    // a new volume.
    float lastGain = 1.0f;
};

// The built-in low-pass filter over one block, in place.
void RunLowPass(DSPImpl* dsp, float* buffer, unsigned frames, int channels, int rate);

// A stopped voice's last few milliseconds falling to zero: stopping a voice
// mid-wave would otherwise end it with a step the size of its level. Not a
// channel: nothing addresses it, it reports nothing and ends by itself.
// Rendered when the voice stops and added, from the next block on, into
// the group the voice fed.
struct VoiceTail
{
    DSPImpl* into = nullptr; // the group's summing unit; null when free
    KitBuffer samples;       // interleaved at the output's channel count
    unsigned frames = 0;     // frames left to play
    unsigned at = 0;         // the next frame to play
    uint64_t serial = 0;     // order of making: the oldest is dropped first
    bool dropping = false;   // cut short by a newer tail, on its own short fade
};

struct ChannelGroupImpl : public ChannelGroup
{
    SystemImpl* system = nullptr;
    std::string name;
    ChannelGroupImpl* parent = nullptr;
    std::vector<ChannelGroupImpl*> children;
    std::vector<ChannelImpl*> channels;
    DSPImpl* head = nullptr; // fader: volume and mute
    DSPImpl* sum = nullptr;  // where children and channels connect
    DSPImpl* last = nullptr; // the unit feeding the head (sum or the last added)
    float volume = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    bool paused = false;
    float audibilityFactor = 1.0f;
    void* userData = nullptr;
    bool isMaster = false;
};

struct ChannelImpl : public Channel
{
    SystemImpl* system = nullptr;
    int index = 0;
    bool inUse = false;
    bool ended = false;      // finished on the mixer thread, callback not yet delivered
    SoundImpl* sound = nullptr;
    DSPImpl* playingDSP = nullptr; // PlayDSP
    DSPImpl* unit = nullptr;       // the channel's own unit
    DSPImpl* top = nullptr;        // the unit that feeds the group (unit or last added)
    ChannelGroupImpl* group = nullptr;
    ChannelCallback callback = nullptr;
    void* userData = nullptr;

    bool paused = true;
    bool mute = false;
    float volume = 1.0f;
    float frequency = 44100.0f;
    float pan = 0.0f;
    int priority = 128;
    ChannelReverbRecord reverb;
    unsigned mode = 0;
    int loopCount = -1;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint64_t position = 0; // 32.32 fixed point in sound frames
    uint64_t delay[kDelayTypeCount] = {};
    bool delaySet[kDelayTypeCount] = {};
    Vector pos3D{0, 0, 0};
    Vector vel3D{0, 0, 0};
    Vector cone{0, 0, 1};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    bool isVirtual = false;
    float audibility = 1.0f;
    float rolloffAnswer = 1.0f; // what the roll-off callback answered at the last update
    // A played unit at another rate than the output: its blocks queue here
    // and are read back at the channel's rate.
    KitBuffer dspQueue;
    unsigned dspQueueFrames = 0;
    double dspQueuePhase = 0.0; // read position within the queue, in frames
    // The gains the last mixed block ended at: a change of volume, pan,
    // mute or 3D placement glides from them across the next block, since a
    // step in a sounding voice's level is a click. Unset until the voice
    // first sounds, which it does at its first gains.
    float lastGains[8][8] = {};
    float lastUnitGain = 0.0f; // a played unit's voice
    float lastUnitFrame[8] = {}; // the last frame a played unit's voice gave
    bool gainsSet = false;
    // The voice enters mid-sound (started or moved away from its first
    // frame): it glides in from silence across its next block, since the
    // sample it enters at is a step from whatever came before.
    bool fadeIn = false;
    // Frames the next block's glide takes; 0 takes the whole block.
    unsigned rampFrames = 0;
    uint64_t renderedBlock = ~0ull; // the last block the voice wrote into
    // A pause (the channel's own, a group's above it, or one due on the DSP
    // clock) takes a sounding voice to silence over a few milliseconds
    // before it stops advancing, and a resume brings it up from silence as
    // fast: cut or started mid-wave, a voice steps by its level. `held` is
    // the pause the mixer last acted on; the position moves on through the
    // fade, so a paused voice stands where its sound stopped.
    bool held = false;
    unsigned pauseFadeLeft = 0; // frames of the fall to silence still to play
    // Ended on the DSP clock in its last block with its fall still under
    // way: the frames of the fall left for its tail to play.
    unsigned endFallLeft = 0;

    bool Is3D() const { return (mode & kMode3D) != 0; }
    bool Looping() const { return (mode & (kModeLoopNormal | kModeLoopBidi)) != 0; }
    // Whether the last Render wrote into its block (a silent one left it as it was).
    bool wroteBlock = false;
    // Takes up a pause or resume made since the last block (mixer thread);
    // true when the voice plays in the next block, sounding or fading out.
    // Whether the voice was heard up to the last block mixed: it has a
    // level to fall from.
    bool HeardLastBlock() const;
    bool UpdateHold();
    // Renders one block into the unit's buffer; true when the channel ended in it.
    bool Render(float* out, unsigned frames, int outChannels, uint64_t blockStartTick, bool audible);
    void ComputeGains(float gains[8][8], int inChannels, int outChannels);
};

struct OutputVoiceImpl : public OutputVoice
{
    // One queued block, interleaved, at its own rate.
    struct Block
    {
        double time = 0.0;
        double end = 0.0;
        int rate = 0;
        int channels = 0;
        unsigned frames = 0;
        std::vector<float> samples;
    };
    // A ring of reused slots: the mixer only moves its head, so it neither
    // allocates nor frees; Submit refills the slots' storage.
    static constexpr size_t kSlots = 256;

    SystemImpl* system = nullptr; // main thread; null once the system is released
    std::mutex lock;              // the queue and the play state
    Block slots[kSlots];
    size_t head = 0;
    size_t count = 0;
    double time = 0.0;
    double speed = 1.0;
    bool paused = false;
    float volume = 1.0f;
    bool mute = false;
    // A voice that starts or stops sounding mid-wave would step from or to
    // silence: it rises over its first frames and, when its blocks run out
    // or break off, fades from its last frame over as many.
    static constexpr unsigned kRampFrames = 64;
    static constexpr int kRampChannels = 8;
    bool sounding = false;
    unsigned rampIn = 0;
    unsigned tailLeft = 0;
    float last[kRampChannels] = {};
    // Frames left of the fall a pause takes the voice through (0 when none).
    unsigned pauseFall = 0;
    // Released by its owner while sounding: the mixer plays the wave on for
    // a few milliseconds, fading, and then deletes it (a held last frame
    // faded over the short ramp would still tick mid-wave).
    static constexpr unsigned kReleaseFrames = 256;
    bool released = false;
    unsigned releaseLeft = 0;
    // Flushed while it sounds (its owner seeks): the wave it stood in plays
    // on from a copy made by the flush, falling to silence along a raised
    // cosine, while what follows the seek rises along the same curve; a cut
    // there, or a held frame faded over the short ramp, would click.
    static constexpr unsigned kSeekFrames = 256;
    std::vector<float> fadeSamples; // interleaved; the flush fills it, the mixer only reads it
    int fadeRate = 0;
    int fadeChannels = 0;
    unsigned fadeFrames = 0;
    double fadeStart = 0.0; // media time of its first frame
    double fadeTime = 0.0;  // media time the fade plays next
    double fadeSpeed = 1.0;
    unsigned fadeLeft = 0;  // frames left of the fall
    bool seekRise = false;  // what sounds next rises along the curve
    bool curvedRise = false;
    unsigned rampLength = kRampFrames;
    double lastSpeed = 1.0; // the last speed it moved at (a pause sets 0)
    // The gain heard: a change of volume or mute while the voice sounds
    // glides to the new gain along a raised cosine over kSeekFrames.
    float level = 0.0f;
    float levelFrom = 0.0f;
    float levelTarget = 0.0f;
    unsigned levelLeft = 0;
    bool levelSet = false;
    // The gain of the next mixed frame (mixer thread).
    float NextLevel();

    Block& At(size_t i) { return slots[(head + i) % kSlots]; }
    void PopHead()
    {
        head = (head + 1) % kSlots;
        --count;
    }
    // Adds the voice's next block into out (mixer thread); true when it wrote.
    bool Mix(float* out, unsigned frames, int outChannels, int outRate);
    // The fall to silence of a voice paused while it sounds.
    bool MixPauseFall(float* out, unsigned frames, int outChannels, int outRate, float gain);
    // One frame at media time t; false when the voice has nothing there.
    bool MixFrame(float* out, int outChannels, double t, float gain);
    // Copies the wave from the voice's time on for the fall a flush begins.
    void BeginSeekFade();
    // The fall of the wave a flush left (mixer thread); true when it wrote.
    bool MixSeekFade(float* out, unsigned frames, int outChannels, int outRate, float gain);
    // Whether Mix could write anything now.
    bool MayWrite()
    {
        std::lock_guard<std::mutex> guard(lock);
        return (!paused && (count > 0 || tailLeft > 0)) || sounding || fadeLeft > 0;
    }
    // A released voice whose fade has played out (mixer thread, system lock).
    bool FadedOut()
    {
        std::lock_guard<std::mutex> guard(lock);
        return released && !sounding && tailLeft == 0 && fadeLeft == 0;
    }
};

struct SystemImpl : public System
{
    std::recursive_mutex lock;

    bool initialized = false;
    int output = kOutputAutoDetect;
    int driver = 0;
    int sampleRate = 48000;
    bool hasSessionData = false;
    SessionDriverData sessionData;
    int softwareFormatRate = 0;  // 0 = the driver's own
    int maxInputChannels = 8;
    int speakerMode = kSpeakerModeStereo;
    unsigned bufferLength = 1024;
    int numBuffers = 4;
    int softwareChannels = 32;
    int maxChannels = 0;
    unsigned streamBufferSize = 16384;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    Vector listenerPos{0, 0, 0}, listenerVel{0, 0, 0}, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    RolloffCallback rolloffCallback = nullptr;
    SystemCallback systemCallback = nullptr;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    void* userData = nullptr;
    ThreadCallback threadCallback = nullptr;
    void* threadCallbackData = nullptr;

    std::vector<TestDriver> testDrivers;
    struct OutputPlugin
    {
        OutputPluginDefinition description;
        std::unique_ptr<OutputState> recorder;
    };
    std::vector<OutputPlugin> outputPlugins;
    void InitRecorder(OutputPlugin& plugin);
    bool deviceListChanged = false;

    std::vector<std::unique_ptr<ChannelImpl>> channelPool;
    ChannelGroupImpl* master = nullptr;
    DSPImpl* soundCard = nullptr;
    std::vector<SoundImpl*> sounds;
    std::vector<DSPImpl*> dsps;
    std::vector<ChannelGroupImpl*> groups;
    std::vector<SoundImpl*> pendingOpens;
    bool holdOpens = false;
    unsigned deferredPlays = 0;

    // Clock and mixer thread.
    std::atomic<uint64_t> dspClock{0};
    uint64_t blockIndex = 0;
    uint64_t blocksMixed = 0;
    uint64_t allocationsInMixer = 0;
    bool virtualClock = false;
    double virtualTime = 0.0;
    uint64_t virtualFramesTarget = 0;
    std::thread mixerThread;
    std::mutex mixerWaitMutex;
    std::condition_variable mixerWake;
    std::condition_variable mixerDone;
    bool mixerQuit = false;
    // Output suspended (the audio session is inactive): nothing is mixed.
    bool mixerSuspended = false;
    // On the real clock a suspend mixes one more block, the whole mix falling
    // to silence over a tail's frames, and a resume rises from silence as
    // fast: a device stopped or started mid-wave clicks. The device itself
    // stops once it has played out that block.
    std::atomic<bool> outputFall{false};
    bool outputFallen = false; // (lock) the fall was mixed, a resume rises
    bool outputRise = false;   // (lock)
    bool deviceHeld = false;   // (mixer thread) the device stopped while suspended
    void RampOutput(float* mix, unsigned frames, int channels);
    // While suspended: stops the device once its queue has played out;
    // true when it still plays.
    bool HoldDeviceWhenDrained();
    // Virtual clock: blocks asked of the mixer thread and blocks it mixed.
    // Changed under the wait mutex; read without it by the short watches
    // that spare both sides a sleep and a wake-up per block.
    std::atomic<uint64_t> blocksRequested{0};
    std::atomic<uint64_t> blocksRendered{0};
    KitBuffer outputBuffer;
    std::vector<int16_t> deviceScratch;
    // The output stage's limiter: the gain it holds the mix at (1 when the
    // mix stays under its ceiling).
    float limiterGain = 1.0f;

    // Voices mixed into the output stage; they stay across Close and Init.
    std::vector<OutputVoiceImpl*> voices;

    OutputTapCallback tap = nullptr;
    void* tapUserData = nullptr;
    FILE* wav = nullptr;
    uint64_t wavFrames = 0;
    int wavChannels = 0;

    uint32_t sdlDevice = 0;
    bool sdlAudioInit = false;
    int sdlDeviceCount = -1;

    int OutputChannels() const { return SpeakerModeChannels(speakerMode); }
    // Mixes one block (lock held): the graph, tap, recording and device.
    void MixBlock();
    void ProcessDSP(DSPImpl* dsp, unsigned frames, int channels);
    // Adds an input's block into the unit's buffer at the connection's level,
    // gliding from the last block's (skipMuted: a connection held at level 0
    // is passed over).
    void MixInput(DSPImpl* dsp, ConnectionImpl* c, unsigned frames, int channels, bool skipMuted);
    // Whether a voice may render straight into the unit it feeds (same sum,
    // no block of its own to clear and add), and that render.
    static bool RendersInPlace(const ConnectionImpl* c);
    void RenderVoiceInPlace(ChannelImpl* ch, DSPImpl* unit, DSPImpl* into, unsigned frames, int channels);
    // Pulls a channel's played unit at the channel's own rate into out.
    void PullResampled(ChannelImpl* ch, DSPImpl* unit, float* out, unsigned frames, int channels, double rate);
    void AssignVirtualVoices();
    // True when the next block can only be silence: the last one was, no
    // channel or voice plays, and no unit can sound by itself.
    bool BlockIsQuiet() const;
    void StartMixer();
    void StopMixer();
    void MixerThreadMain();
    Result OpenDevice();
    void CloseDevice();
    void FinishRecording();
    bool EnsureDSPBuffers(DSPImpl* dsp);

    // Graph helpers (lock held).
    ConnectionImpl* Connect(DSPImpl* input, DSPImpl* output);
    void Disconnect(ConnectionImpl* connection);
    DSPImpl* NewInternalDSP(InternalDSPKind kind, const char* name);
    void DestroyDSP(DSPImpl* dsp);
    void AttachChannel(ChannelImpl* channel, ChannelGroupImpl* group);
    void DetachChannel(ChannelImpl* channel);
    void AttachGroup(ChannelGroupImpl* child, ChannelGroupImpl* parent);
    void DetachGroup(ChannelGroupImpl* child);
    // Ends a channel: callback (main thread) then frees its slot. A voice
    // still sounding leaves a tail.
    void EndChannel(ChannelImpl* channel);

    // Voice tails (lock held). At most kMaxTails play their whole length;
    // past that the oldest falls to zero over kDropFrames.
    static constexpr size_t kMaxTails = 32;
    static constexpr unsigned kDropFrames = 48;
    static constexpr double kTailSeconds = 0.005;
    std::vector<VoiceTail> tails; // 2 * kMaxTails slots, sized at Init
    KitBuffer tailScratch;
    unsigned tailFrames = 0;
    uint64_t tailSerial = 0;
    void AllocateTails();
    void MakeTail(ChannelImpl* channel);
    void MakeUnitTail(ChannelImpl* channel);
    // Voices that ended on the DSP clock in the block just mixed, their
    // fall to silence begun there: the rest of each fall, from the next
    // block (made once the block is mixed, when the units on the voice
    // stand where it left them).
    bool endTailsPending = false;
    void MakeEndTails();
    void MakeEndTail(ChannelImpl* channel);
    // A sounding voice moved to another place: the place it leaves fades
    // out in a tail, the voice itself is left as it was.
    void MakeSeekTail(ChannelImpl* channel);
    VoiceTail* TakeTailSlot(DSPImpl* into);
    // Adds a rendered tail (tailFrames frames) into the group's next blocks.
    void AddTail(DSPImpl* into, const float* samples);
    // Adds the tails aimed at a summing unit into its block.
    void MixTails(DSPImpl* sum, unsigned frames, int channels);
    // Points tails at `from` to `to` (null drops them), scaled by gain.
    void RetargetTails(DSPImpl* from, DSPImpl* to, float gain = 1.0f);
    // A unit of a group's chain is going: the tails still to pass through
    // it keep the level it gave their voices' sound in its last block.
    void KeepUnitLevelOnTails(const DSPImpl* unit);
    bool TailsPending() const;
    void ReleaseSound(SoundImpl* sound);
    Result OpenSound(SoundImpl* sound, const char* nameOrData, unsigned mode, const SoundOpenInfo* openInfo, bool stream);
    Result PlayOn(int channelIndex, SoundImpl* sound, DSPImpl* dsp, bool paused, Channel** out);
    float GroupPitch(ChannelGroupImpl* group) const;
    bool GroupPaused(ChannelGroupImpl* group) const;
    float GroupAudibility(ChannelGroupImpl* group) const;
    int DriverCount();
};

inline SystemImpl* Impl(System* s) { return static_cast<SystemImpl*>(s); }
inline SoundImpl* Impl(Sound* s) { return static_cast<SoundImpl*>(s); }
inline ChannelImpl* Impl(Channel* s) { return static_cast<ChannelImpl*>(s); }
inline ChannelGroupImpl* Impl(ChannelGroup* s) { return static_cast<ChannelGroupImpl*>(s); }
inline DSPImpl* Impl(DSP* s) { return static_cast<DSPImpl*>(s); }
inline ConnectionImpl* Impl(DSPLink* s) { return static_cast<ConnectionImpl*>(s); }

} // namespace detail
} // namespace AudioKit
