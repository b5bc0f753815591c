#pragma once
// A script's "OnAudioFilterRead" as a kit DSP: the kit calls the DSP on its
// mixer thread, the DSP lends the samples to the behaviour's script method
// in a managed float array and hands back what the script wrote. Sources
// put these DSPs into their wet group, the listener into FX_IgnoreVol.
// The script buffer cache lends the managed arrays to the mixer thread.
#include <cstdint>
#include <mutex>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingTypes.h"

class AudioSource;
class GameObject;
class AudioListener;
class MonoBehaviour;

// Two managed float arrays under strong handles, each with its own
// recursive mutex: the reader array (4096 floats) for script PCM readers
// under the second mutex, the filter array for custom filters under the
// first.
class AudioScriptBufferCache
{
public:
    AudioScriptBufferCache() = default;
    ~AudioScriptBufferCache();
    AudioScriptBufferCache(const AudioScriptBufferCache&) = delete;
    AudioScriptBufferCache& operator=(const AudioScriptBufferCache&) = delete;

    // Takes both mutexes and remakes both arrays from the kit's buffer
    // length and channel counts (nothing while audio is disabled).
    void Refresh();
    // The kept array when it has exactly count elements; otherwise a new
    // one holding the first min(count, kept length) floats of the kept one.
    ScriptingArrayPtr BorrowFilterArray(uint32_t count);
    ScriptingArrayPtr BorrowReaderArray(uint32_t count);
    uint32_t GetFilterLength() const { return m_FilterLength; }

    std::recursive_mutex filterMutex;
    std::recursive_mutex readerMutex;

private:
    static ScriptingArrayPtr Borrow(ScriptingGCHandle& kept, uint32_t keptLength, uint32_t count);
    ScriptingGCHandle m_Reader;
    uint32_t m_ReaderLength = 0;
    ScriptingGCHandle m_Filter;
    uint32_t m_FilterLength = 0;
};

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();

    // Nothing while audio is disabled; otherwise creates the DSP when
    // missing (bypassed) and records the managed domain.
    void CreateDSP();
    AudioKit::DSP* GetOrCreateDSP();
    AudioKit::DSP* GetDSP() const { return m_DSP; }
    // The playing source stops using the DSP first; then it is released.
    void ReleaseDSP();

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    bool IsInCallback() const { return m_InCallback; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }
    AudioListener* GetListener() const { return m_Listener; }
    void SetListener(AudioListener* listener) { m_Listener = listener; }

    // Every filter alive (main thread).
    static const dynamic_array<AudioCustomFilter*>& GetLiveFilters();

    // The filter the DSP's user data names, or null (not a custom filter).
    static AudioCustomFilter* FromDSP(AudioKit::DSP* dsp);

    // The read callback of the filter DSPs (the kit's mixer thread).
    static AudioKit::Result ReadCallback(AudioKit::DSPState* state, float* in, float* out, unsigned frames, int inChannels,
                                         int outChannels);

    ScriptingDomainPtr m_Domain = nullptr;
    bool m_SavedBypassState = false;

private:
    AudioKit::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    bool m_InCallback = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
};

// A game object's script filter serves its audio source or its listener,
// not both.
extern const char kFilterOnSourceAndListener[];

// The filter DSPs of the script behaviours on a game object, in component
// order, created when missing (behaviours with "OnAudioFilterRead" on an
// active game object only).
void CollectCustomFilterDSPs(GameObject* gameObject, dynamic_array<AudioKit::DSP*>& out);
// Every behaviour of the game object that owns a custom filter releases
// its DSP.
void ReleaseCustomFilterDSPs(GameObject* gameObject);
