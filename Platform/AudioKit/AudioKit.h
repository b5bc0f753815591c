#pragma once
// The audio kit: the sound system the engine's audio module runs on. It owns
// the output (SDL2 audio in a window, a null output headless), a float mixer
// running on its own thread, sounds decoded from WAV, Ogg Vorbis and MPEG
// bytes or filled by user PCM callbacks, channels that play them, a tree of
// channel groups and a network of DSP units between them.
//
// Every call answers a result code (0 = success); ErrorText turns it into
// text. All calls are made from the main thread except the DSP read
// callbacks and user PCM stream callbacks, which run on the mixer thread, and
// file callbacks, which may run on either.
#include <cstddef>
#include <cstdint>

namespace AudioKit
{
typedef int Result;
enum : int
{
    kOK = 0,
    kErrCallRefused = 1,
    kErrChannelAlloc = 10,
    kErrChannelReused = 11,
    kErrFileBad = 19,
    kErrFileCouldNotSeek = 20,
    kErrMediumGone = 21,
    kErrFileEOF = 22,
    kErrFileNotFound = 23,
    kErrFileNotExpected = 24,
    kErrFormat = 25,
    kErrInitialization = 31,
    kErrInitialized = 32,
    kErrInternal = 33,
    kErrInvalidFloat = 35,
    kErrInvalidHandle = 36,
    kErrInvalidParam = 37,
    kErrInvalidPosition = 38,
    kErrInvalidSpeaker = 39,
    kErrMemory = 43,
    kErrNot3D = 46,
    kErrNotReady = 54,
    kErrOutputBuffer = 58,
    kErrOutputDriver = 59,
    kErrOutputInit = 60,
    kErrSubSoundMismatch = 75,
    kErrUninitialized = 78,
    kErrUnsupported = 80,
    kErrVersion = 83,
    kResultCount = 96
};
const char* ErrorText(Result code);

// Mode bits of sounds and channels.
enum : unsigned
{
    kModeDefault = 0x0,
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kModeLoopBidi = 0x4,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeHardware = 0x20,
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeCreateCompressedSample = 0x200,
    kModeOpenUser = 0x400,
    kModeOpenMemory = 0x800,
    kModeOpenRaw = 0x1000,
    kModeOpenOnly = 0x2000,
    kModeAccurateTime = 0x4000,
    kModeMpegSearch = 0x8000,
    kModeNonBlocking = 0x10000,
    kModeUnique = 0x20000,
    kMode3DHeadRelative = 0x40000,
    kMode3DWorldRelative = 0x80000,
    kMode3DLogRolloff = 0x100000,
    kMode3DLinearRolloff = 0x200000,
    kMode3DCustomRolloff = 0x4000000,
    kModeOpenMemoryPoint = 0x10000000
};

// Sound file types (what a sound was decoded from).
enum SoundType : int
{
    kSoundTypeUnknown = 0,
    kSoundTypeIT = 10,
    kSoundTypeMOD = 12,
    kSoundTypeMPEG = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeS3M = 17,
    kSoundTypeUser = 19,
    kSoundTypeWAV = 20,
    kSoundTypeXM = 21,
    kSoundTypeAudioQueue = 8
};

// Sample formats.
enum SoundFormat : int
{
    kFormatNone = 0,
    kFormatPCM8 = 1,
    kFormatPCM16 = 2,
    kFormatPCM24 = 3,
    kFormatPCM32 = 4,
    kFormatPCMFloat = 5
};

enum OpenState : int
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2
};

enum TimeUnit : unsigned
{
    kTimeUnitMS = 1,
    kTimeUnitPCM = 2,
    kTimeUnitPCMBytes = 4
};

enum DelayType : int
{
    kDelayEndMS = 0,
    kDelayDSPClockStart = 1,
    kDelayDSPClockEnd = 2,
    kDelayDSPClockPause = 3,
    kDelayTypeCount = 4
};

enum OutputType : int
{
    kOutputAutoDetect = 0,
    kOutputUnknown = 1,
    kOutputNoSound = 2,    // mixes in real time on a kit thread and drops the result
    kOutputNoSoundNRT = 4, // mixes only when the caller advances the clock
    kOutputSDL = 16,       // SDL2 audio, one driver per playback device
    kOutputTest = 17       // drivers described by the caller (SetTestDrivers)
};

enum SpeakerMode : int
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    kSpeakerModeSRS5_1Matrix = 7,
    kSpeakerModeCount = 8
};
// Output channels of a speaker mode.
int SpeakerModeChannels(int mode);

enum ChannelIndex : int
{
    kChannelFree = -1,
    kChannelReuse = -2
};

enum ChannelCallbackType : int
{
    kChannelCallbackEnd = 0
};

enum SystemCallbackType : int
{
    kSystemCallbackDeviceListChanged = 0,
    // Raised for the platform's own hook; nothing of this platform hooks it.
    kSystemCallbackPlatformHook = 7
};

enum DSPType : int
{
    kDSPTypeUnknown = 0,
    kDSPTypeLowPass = 1
};
// Parameters of the built-in low-pass: cut-off (Hz) and resonance (Q).
enum : int
{
    kLowPassCutoff = 0,
    kLowPassResonance = 1
};

struct Vector
{
    float x, y, z;
};

// What a channel sends to the system's reverbs: the direct and room levels
// in millibels (0 full, -10000 silent), flags, the reverb instance it
// feeds and the unit its send would enter at. The channel keeps it for its
// play; this kit makes no reverb units, so no send is mixed from it.
struct ChannelReverbRecord
{
    int32_t direct = 0;
    int32_t room = 0;
    uint32_t flags = 0;
    int32_t instance = 0;
    int32_t sendUnit = 0;
};
static_assert(sizeof(ChannelReverbRecord) == 20, "the channel's reverb record is 20 bytes");

struct Guid
{
    uint8_t data[16];
};

class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPLink;
class OutputVoice;

// Memory callbacks: the type word's low 16 bits say what the block is for
// (1/2 stream buffers, 4 sample data, 8 DSP buffers, else general).
enum : unsigned
{
    kMemoryNormal = 0x0,
    kMemoryStreamFile = 0x1,
    kMemoryStreamDecode = 0x2,
    kMemorySampleData = 0x4,
    kMemoryDSPBuffer = 0x8
};
typedef void* (*MemoryAllocCallback)(unsigned size, unsigned type);
typedef void* (*MemoryReallocCallback)(void* ptr, unsigned size, unsigned type);
typedef void (*MemoryFreeCallback)(void* ptr, unsigned type);
Result MemoryInitialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free);

// Debug level: this kit has no debug output and answers unsupported.
Result DebugGetLevel(unsigned* level);
Result DebugSetLevel(unsigned level);

// File callbacks: open answers the size and a handle; read answers the
// count read (kErrFileEOF when fewer than asked).
typedef Result (*FileOpenCallback)(const char* name, int unicode, unsigned* fileSize, void** handle, void** userData);
typedef Result (*FileCloseCallback)(void* handle, void* userData);
typedef Result (*FileReadCallback)(void* handle, void* buffer, unsigned sizeBytes, unsigned* bytesRead, void* userData);
typedef Result (*FileSeekCallback)(void* handle, unsigned position, void* userData);

typedef Result (*SystemCallback)(System* system, int type, void* data1, void* data2);
typedef Result (*ChannelCallback)(Channel* channel, int type, void* data1, void* data2);
typedef float (*RolloffCallback)(Channel* channel, float distance);

typedef Result (*SoundPCMReadCallback)(Sound* sound, void* data, unsigned dataLength);
typedef Result (*SoundPCMSeekCallback)(Sound* sound, int subsound, unsigned position, unsigned posType);
typedef Result (*SoundOpenedCallback)(Sound* sound, Result result);

// What CreateSound may be told beside the name and mode: where the bytes
// are, the sample layout of user and raw sounds, the sound's callbacks and
// its own byte source.
struct SoundOpenInfo
{
    int recordSize;             // sizeof(SoundOpenInfo), set by the caller
    // The bytes.
    unsigned length;            // bytes to read (0 = to the end); for OpenUser the length in bytes
    unsigned startOffset;       // where the sound's bytes start inside the file
    int typeHint;               // SoundType hint; the bytes' signature decides
    // The samples of OpenUser and OpenRaw sounds.
    int channelCount;
    int sampleRate;
    int sampleFormat;           // SoundFormat
    unsigned decodeBlockFrames; // stream decode block in PCM frames
    int firstSubsound;
    int subsoundCount;
    // The sound's callbacks and what they are handed.
    SoundPCMReadCallback readPCM;
    SoundPCMSeekCallback seekPCM;
    SoundOpenedCallback onOpened;
    void* userData;
    // This sound's own byte source, in place of the system's file callbacks:
    // the name is handed to the open callback as it stands.
    FileOpenCallback openFile;
    FileCloseCallback closeFile;
    FileReadCallback readFile;
    FileSeekCallback seekFile;
};

// A DSP unit's state as its callbacks see it.
struct DSPState
{
    DSP* dsp;
    void* unitData; // the definition's user data
};
typedef Result (*DSPCreateCallback)(DSPState* state);
typedef Result (*DSPReleaseCallback)(DSPState* state);
typedef Result (*DSPResetCallback)(DSPState* state);
typedef Result (*DSPReadCallback)(DSPState* state, float* inBuffer, float* outBuffer, unsigned length, int inChannels, int outChannels);
// A channel playing the unit was moved to this position (PCM samples).
typedef Result (*DSPSetPositionCallback)(DSPState* state, unsigned position);
typedef Result (*DSPSetParamCallback)(DSPState* state, int index, float value);
typedef Result (*DSPGetParamCallback)(DSPState* state, int index, float* value, char* valueString);

// One parameter of a DSP unit: its range, the value it starts at, its name
// and the unit its values are in.
struct DSPParameterInfo
{
    char name[16];
    char label[16];
    float min, max, defaultValue;
};

// A DSP unit the caller defines: its name, channel count, callbacks and
// parameters.
struct DSPUnitDefinition
{
    char name[32];
    unsigned version;
    int channels; // 0 = as many as its input
    void* userData;
    DSPCreateCallback create;
    DSPReleaseCallback release;
    DSPResetCallback reset;
    DSPReadCallback read;
    DSPSetPositionCallback setPosition;
    DSPSetParamCallback setParameter;
    DSPGetParamCallback getParameter;
    int parameterCount;
    const DSPParameterInfo* parameters;
};

// An output plug-in. Registering one does not select it: the system keeps its
// own output and opens a recorder on the plug-in, which the system
// initialises with its output's rate and channel count whenever it starts
// (and at once when it runs); the plug-in answers the sample format it takes
// its blocks in.
struct OutputState
{
    void* recorderData; // the definition's user data
};
typedef Result (*OutputDriverCountCallback)(OutputState* state, int* count);
typedef Result (*OutputDriverNameCallback)(OutputState* state, int id, char* name, int nameLength);
typedef Result (*OutputInitCallback)(OutputState* state, int selectedDriver, int sampleRate, int channels, int* format);

struct OutputPluginDefinition
{
    char name[32];
    unsigned version;
    OutputDriverCountCallback driverCount;
    OutputDriverNameCallback driverName;
    OutputInitCallback init;
    void* userData; // the state's recorder data
};

// A playback device of a test output: what it reports and what it refuses.
struct TestDriver
{
    char name[64];
    Guid guid;
    int speakerMode;               // the control-panel mode it reports
    unsigned refusedSpeakerModes;  // bit per mode that SetSpeakerMode refuses
    int nativeRate;                // the rate the kit falls back to
    unsigned acceptedRateCount;    // 0: every rate is accepted
    int acceptedRates[8];
    bool failsInit;                // Init answers kErrOutputInit
};

// Called on the mixer thread with every mixed block (interleaved floats).
typedef void (*OutputTapCallback)(const float* samples, unsigned frames, int channels, void* userData);

// The audio session an output asks the platform for: Init's extra driver
// data. The desktop outputs share the device with every other application
// and have no session to switch, so the system only keeps the request, for
// GetSessionDriverData.
struct SessionDriverData
{
    int32_t sessionCategory = 1; // 1 plays beside other audio, 2 alone, 4 plays and records
    bool forceSpeakerOutput = false;
    bool mixWithOthers = true;
};

Result SystemCreate(System** system);

class System
{
public:
    Result Release();
    // extraDriverData: null, or a SessionDriverData.
    Result Init(int maxChannels, unsigned flags, void* extraDriverData);
    // The session of the last Init that named one; false when none did.
    bool GetSessionDriverData(SessionDriverData& out);
    Result Close();
    Result Update();

    Result GetVersion(unsigned* version);
    Result SetOutput(int output);
    Result GetOutput(int* output);
    Result GetNumDrivers(int* count);
    Result GetDriverInfo(int id, char* name, int nameLength, Guid* guid);
    Result GetDriverCaps(int id, unsigned* caps, int* minFrequency, int* maxFrequency, int* controlPanelSpeakerMode);
    Result SetDriver(int driver);
    Result GetDriver(int* driver);
    Result SetSoftwareChannels(int count);
    Result GetSoftwareChannels(int* count);
    Result SetSoftwareFormat(int sampleRate, int format, int numOutputChannels, int maxInputChannels, int resampleMethod);
    Result GetSoftwareFormat(int* sampleRate, int* format, int* numOutputChannels, int* maxInputChannels, int* resampleMethod, int* bits);
    Result SetDSPBufferSize(unsigned bufferLength, int numBuffers);
    Result GetDSPBufferSize(unsigned* bufferLength, int* numBuffers);
    Result SetSpeakerMode(int mode);
    Result GetSpeakerMode(int* mode);
    Result SetFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek, int blockAlign);
    Result SetCallback(SystemCallback callback);
    Result SetStreamBufferSize(unsigned size, unsigned sizeType);
    Result Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result Get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale);
    Result Set3DListenerAttributes(int listener, const Vector* pos, const Vector* vel, const Vector* forward, const Vector* up);
    Result Get3DListenerAttributes(int listener, Vector* pos, Vector* vel, Vector* forward, Vector* up);
    Result Set3DRolloffCallback(RolloffCallback callback);
    Result GetDSPClock(unsigned* hi, unsigned* lo);
    Result CreateSound(const char* nameOrData, unsigned mode, SoundOpenInfo* openInfo, Sound** sound);
    Result CreateStream(const char* nameOrData, unsigned mode, SoundOpenInfo* openInfo, Sound** sound);
    Result CreateDSP(const DSPUnitDefinition* description, DSP** dsp);
    Result CreateDSPByType(int type, DSP** dsp);
    Result CreateChannelGroup(const char* name, ChannelGroup** group);
    Result GetMasterChannelGroup(ChannelGroup** group);
    Result PlaySound(int channelIndex, Sound* sound, bool paused, Channel** channel);
    Result PlayDSP(int channelIndex, DSP* dsp, bool paused, Channel** channel);
    Result GetChannelsPlaying(int* channels);
    Result SetUserData(void* userData);
    Result GetUserData(void** userData);

    // Linux-side extensions of the kit: test drivers, the virtual clock,
    // a tap on the master output and recording the mix to a WAV file.
    Result SetTestDrivers(const TestDriver* drivers, int count);
    // Test conditions: non-blocking opens wait while held (an open that
    // never completes), and the next `count` plays answer kErrNotReady as an
    // overloaded stream system does.
    Result HoldNonBlockingOpens(bool hold);
    Result DeferNextPlays(unsigned count);
    Result SimulateDeviceListChange(const TestDriver* drivers, int count);
    Result SetVirtualClock(bool enabled);
    Result AdvanceVirtualClock(double seconds);
    Result RenderBlocks(unsigned blocks);
    Result SetOutputTap(OutputTapCallback callback, void* userData);
    // Handles count from 1; a description of a registered name answers that
    // registration's handle. Every callback is needed.
    Result RegisterOutput(const OutputPluginDefinition* description, unsigned* handle);
    // The recorder of a registered output (one per registration: asking
    // again answers it). info: the handle and the plug-in's driver count,
    // which must be at least 1.
    Result CreateOutputRecorder(unsigned handle, OutputState** recorder, uint32_t info[2]);
    // The output stops mixing (and, on the virtual clock, lets no time pass)
    // until resumed: the platform's audio session made inactive.
    Result MixerSuspend();
    Result MixerResume();
    Result IsMixerSuspended(bool* suspended);
    Result StartRecording(const char* wavPath);
    Result StopRecording();
    // Called on each kit thread (mixer, streams) once when it starts, so the
    // caller may attach it to a managed runtime.
    typedef void (*ThreadCallback)(bool starting, void* userData);
    Result SetThreadCallback(ThreadCallback callback, void* userData);
    // Counters for tests and benchmarks.
    Result GetMixStats(uint64_t* blocksMixed, uint64_t* allocationsInMixer);
    // A voice of the output stage that plays timed blocks of samples handed
    // to it from any thread (a movie's own sound); see OutputVoice.
    Result CreateOutputVoice(OutputVoice** voice);

protected:
    System() = default;
    ~System() = default;
};

class Sound
{
public:
    Result Release();
    Result GetSystemObject(System** system);
    Result SetUserData(void* userData);
    Result GetUserData(void** userData);
    Result GetNumSubSounds(int* count);
    Result GetSubSound(int index, Sound** subsound);
    Result GetOpenState(int* state, unsigned* percentBuffered, bool* starving);
    Result GetLength(unsigned* length, unsigned timeUnit);
    Result GetDefaults(float* frequency, float* volume, float* pan, int* priority);
    Result SetDefaults(float frequency, float volume, float pan, int priority);
    Result GetFormat(int* type, int* format, int* channels, int* bits);
    Result SetLoopPoints(unsigned loopStart, unsigned loopStartType, unsigned loopEnd, unsigned loopEndType);
    Result GetLoopPoints(unsigned* loopStart, unsigned loopStartType, unsigned* loopEnd, unsigned loopEndType);
    Result SetMode(unsigned mode);
    Result GetMode(unsigned* mode);
    Result SetLoopCount(int count);
    // Reads decoded samples (as float) from a sample sound.
    Result ReadData(float* buffer, unsigned frames, unsigned* framesRead);
    Result SeekData(unsigned pcm);

protected:
    Sound() = default;
    ~Sound() = default;
};

class Channel
{
public:
    Result GetSystemObject(System** system);
    Result Stop();
    Result SetPaused(bool paused);
    Result GetPaused(bool* paused);
    Result SetVolume(float volume);
    Result GetVolume(float* volume);
    Result SetFrequency(float frequency);
    Result GetFrequency(float* frequency);
    Result SetPan(float pan);
    Result GetPan(float* pan);
    Result SetMute(bool mute);
    Result GetMute(bool* mute);
    Result SetPriority(int priority);
    Result GetPriority(int* priority);
    Result SetReverbProperties(const ChannelReverbRecord* properties);
    Result GetReverbProperties(ChannelReverbRecord* properties);
    Result SetDelay(int delayType, unsigned hi, unsigned lo);
    Result GetDelay(int delayType, unsigned* hi, unsigned* lo);
    Result SetPosition(unsigned position, unsigned timeUnit);
    Result GetPosition(unsigned* position, unsigned timeUnit);
    Result SetMode(unsigned mode);
    Result GetMode(unsigned* mode);
    Result SetLoopCount(int count);
    Result SetLoopPoints(unsigned loopStart, unsigned loopStartType, unsigned loopEnd, unsigned loopEndType);
    Result SetChannelGroup(ChannelGroup* group);
    Result GetChannelGroup(ChannelGroup** group);
    Result SetCallback(ChannelCallback callback);
    Result SetUserData(void* userData);
    Result GetUserData(void** userData);
    Result Set3DAttributes(const Vector* pos, const Vector* vel);
    Result Get3DAttributes(Vector* pos, Vector* vel);
    Result Set3DMinMaxDistance(float minDistance, float maxDistance);
    Result Get3DMinMaxDistance(float* minDistance, float* maxDistance);
    Result Set3DPanLevel(float level);
    Result Get3DPanLevel(float* level);
    Result Set3DSpread(float angle);
    Result Get3DSpread(float* angle);
    Result Set3DConeOrientation(const Vector* orientation);
    Result Get3DConeOrientation(Vector* orientation);
    Result IsPlaying(bool* playing);
    Result IsVirtual(bool* isVirtual);
    Result GetAudibility(float* audibility);
    Result GetCurrentSound(Sound** sound);
    Result GetIndex(int* index);
    Result AddDSP(DSP* dsp, DSPLink** connection);

protected:
    Channel() = default;
    ~Channel() = default;
};

class ChannelGroup
{
public:
    Result Release();
    Result GetSystemObject(System** system);
    Result SetVolume(float volume);
    Result GetVolume(float* volume);
    Result SetPitch(float pitch);
    Result GetPitch(float* pitch);
    Result SetMute(bool mute);
    Result GetMute(bool* mute);
    Result SetPaused(bool paused);
    Result GetPaused(bool* paused);
    Result Stop();
    Result AddGroup(ChannelGroup* group);
    Result GetNumGroups(int* count);
    Result GetGroup(int index, ChannelGroup** group);
    Result GetParentGroup(ChannelGroup** group);
    Result GetNumChannels(int* count);
    Result GetChannel(int index, Channel** channel);
    Result GetDSPHead(DSP** dsp);
    Result AddDSP(DSP* dsp, DSPLink** connection);
    Result GetName(char* name, int nameLength);
    Result SetAudibilityFactor(float factor);
    Result GetAudibilityFactor(float* factor);
    Result SetUserData(void* userData);
    Result GetUserData(void** userData);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    Result Release();
    Result GetSystemObject(System** system);
    Result AddInput(DSP* input, DSPLink** connection);
    Result DisconnectFrom(DSP* target);
    Result DisconnectAll(bool inputs, bool outputs);
    Result Remove();
    Result GetNumInputs(int* count);
    Result GetNumOutputs(int* count);
    Result GetInput(int index, DSP** input, DSPLink** connection);
    Result GetOutput(int index, DSP** output, DSPLink** connection);
    Result SetActive(bool active);
    Result GetActive(bool* active);
    Result SetBypass(bool bypass);
    Result GetBypass(bool* bypass);
    Result SetParameter(int index, float value);
    Result GetParameter(int index, float* value, char* valueString, int valueStringLength);
    Result GetNumParameters(int* count);
    Result GetInfo(char* name, unsigned* version, int* channels, int* configWidth, int* configHeight);
    Result GetType(int* type);
    Result SetUserData(void* userData);
    Result GetUserData(void** userData);
    Result Reset();

protected:
    DSP() = default;
    ~DSP() = default;
};

class DSPLink
{
public:
    Result GetInput(DSP** input);
    Result GetOutput(DSP** output);
    Result SetMix(float volume);
    Result GetMix(float* volume);
    Result SetUserData(void* userData);
    Result GetUserData(void** userData);

protected:
    DSPLink() = default;
    ~DSPLink() = default;
};

// A voice mixed straight into the output stage, after the channel groups
// and before the tap, the recorder and the limiter: the sound of a clip that
// keeps its own clock. Blocks of planar float samples carry the media time of
// their first frame and their own rate; the voice plays the media time it
// stands at, advancing it by the mixed frames times its speed, and resamples
// each block to the output rate. Times with no block are silence. Submit
// may be called from any thread, the rest from the main thread. A voice
// outlives a Close of its system (it plays again after Init); after the
// system's Release it is silent and only Release does anything.
class OutputVoice
{
public:
    Result Release();
    // Queues a block; blocks are expected in time order (a block that starts
    // at or before a queued block's start replaces it and those after it).
    Result Submit(double time, int rate, int channels, unsigned frames, const float* const* planes);
    // Drops every queued block.
    Result Flush();
    // The media time the next mixed frame plays; GetTime answers it.
    Result SetTime(double seconds);
    Result GetTime(double* seconds);
    // Media seconds per output second (1: as recorded).
    Result SetSpeed(double speed);
    Result SetPaused(bool paused);
    Result SetVolume(float volume);
    Result SetMute(bool mute);
    // Seconds of sound queued ahead of the voice's time.
    Result GetQueuedSeconds(double* seconds);

protected:
    OutputVoice() = default;
    ~OutputVoice() = default;
};

// The system the process hears: the one initialised last and not closed
// since; null when none. Players that keep their own clock put their sound
// on its output (main thread).
System* GetOutputSystem();

} // namespace AudioKit
