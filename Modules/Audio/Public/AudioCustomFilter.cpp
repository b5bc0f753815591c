/*
 * Runs a script's audio callback as a DSP in the kit's graph, and keeps the managed arrays through
 * which samples reach the script. A filter registers itself in a shared list when constructed and
 * owns at most one DSP, made at once if the kit is up or later on demand. From then on the mixer
 * calls the read callback, which finds the filter through the DSP's user data, borrows an array
 * from the manager's cache under the filter mutex, runs the script on it and copies the result
 * out. The functions at the end gather or release the DSPs of a whole game object.
 */
#include "Modules/Audio/Public/AudioCustomFilter.h"

#include <algorithm>
#include <cstring>

#include "Modules/Audio/Public/AudioKitReport.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingSupport.h"

namespace
{
const char* const kAudioCustomFilterFile = "Modules/Audio/Public/AudioCustomFilter";

// Writes manager even when the answer is false, and it may then be null, so callers use it only
// after a true result.
bool KitReady(AudioManager*& manager)
{
    manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() && manager->GetKitSystem();
}

ScriptingArrayPtr NewFloatArray(uint32_t count)
{
    return CreateScriptingArray(GetCommonScriptingClasses().floatClass, sizeof(float), int32_t(count));
}
} // namespace

// ---------------------------------------------------------------- buffer cache
AudioScriptBufferCache::~AudioScriptBufferCache()
{
    // The handles are strong: until they are released, the collector keeps both arrays alive.
    m_Reader.Release();
    m_Filter.Release();
}

void AudioScriptBufferCache::Refresh()
{
    AudioManager* manager = nullptr;
    if (!KitReady(manager))
        return;
    // The kit's queries take the kit's lock, which the mixer holds while a
    // filter callback takes ours: asked before ours is taken, never inside it.
    unsigned bufferLength = 0;
    int buffers = 0;
    manager->GetKitSystem()->GetDSPBufferSize(&bufferLength, &buffers);
    int outputChannels = 0, maxInputChannels = 0;
    manager->GetKitSystem()->GetSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr);
    // The filter mutex comes before the reader mutex; code that needs both has to keep this order,
    // or two threads could each wait for the other.
    std::lock_guard<std::recursive_mutex> first(filterMutex);
    std::lock_guard<std::recursive_mutex> second(readerMutex);
    // Tested before anything is released, so a call made too early leaves the kept arrays and
    // their lengths as they were.
    if (!GetCommonScriptingClasses().floatClass)
        return;
    m_Reader.Release();
    m_Reader.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(NewFloatArray(4096)));
    // The length drops to 0 together with a failed allocation, so it never describes an array that
    // isn't there.
    m_ReaderLength = m_Reader.HasTarget() ? 4096 : 0;
    // Sized for the widest layout the kit reports: a buffer of 1024 frames with 2 output and 6
    // input channels gives 1024 * 6 = 6144 floats. The floor of 1 keeps room for one channel when
    // both counts are 0.
    const uint32_t filterLength = bufferLength * uint32_t(std::max(std::max(outputChannels, maxInputChannels), 1));
    m_Filter.Release();
    m_Filter.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(NewFloatArray(filterLength)));
    m_FilterLength = m_Filter.HasTarget() ? filterLength : 0;
}

// The caller holds the mutex that belongs to the handle, since Refresh swaps the array under it.
// The kept array is lent as it is, with the samples of its last use. An array of another size is
// not stored back, so each mismatched request allocates: with 6144 kept, a request for 2048 gets a
// new array holding the first 2048 floats. Returns null if that allocation fails.
ScriptingArrayPtr AudioScriptBufferCache::Borrow(ScriptingGCHandle& kept, uint32_t keptLength, uint32_t count)
{
    ScriptingArrayPtr keptArray = reinterpret_cast<ScriptingArrayPtr>(kept.object);
    if (keptArray && keptLength == count)
        return keptArray;
    ScriptingArrayPtr array = NewFloatArray(count);
    if (array && keptArray)
        memcpy(ScriptingArrayElementPtr(array, 0, sizeof(float)), ScriptingArrayElementPtr(keptArray, 0, sizeof(float)),
               sizeof(float) * std::min(count, keptLength));
    return array;
}

ScriptingArrayPtr AudioScriptBufferCache::BorrowFilterArray(uint32_t count) { return Borrow(m_Filter, m_FilterLength, count); }
ScriptingArrayPtr AudioScriptBufferCache::BorrowReaderArray(uint32_t count) { return Borrow(m_Reader, m_ReaderLength, count); }

// ---------------------------------------------------------------- filter
namespace
{
dynamic_array<AudioCustomFilter*>& LiveFilters()
{
    static dynamic_array<AudioCustomFilter*> filters(kMemAudio);
    return filters;
}
} // namespace

const dynamic_array<AudioCustomFilter*>& AudioCustomFilter::GetLiveFilters() { return LiveFilters(); }

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour)
{
    // Listed before the DSP is attempted, so the list also holds filters whose DSP is null.
    LiveFilters().push_back(this);
    CreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    ReleaseDSP();
    dynamic_array<AudioCustomFilter*>& filters = LiveFilters();
    for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i] == this)
        {
            // The last entry fills the gap, so removal doesn't preserve the order of the list.
            filters[i] = filters.back();
            filters.pop_back();
            break;
        }
}

void AudioCustomFilter::CreateDSP()
{
    AudioManager* manager = nullptr;
    if (!KitReady(manager))
        return;
    if (!m_DSP)
    {
        AudioKit::DSPUnitDefinition description{};
        description.read = &AudioCustomFilter::ReadCallback;
        description.userData = this;
        // A refused creation leaves the pointer null, which lets GetOrCreateDSP try again later.
        if (!AUDIO_KIT_REPORT(kAudioCustomFilterFile, manager->GetKitSystem()->CreateDSP(&description, &m_DSP),
                              "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)"))
            m_DSP = nullptr;
        if (m_DSP)
        {
            m_DSP->SetUserData(this);
            m_DSP->SetBypass(true);
        }
    }
    // Recorded even if the DSP already existed, so calling this again updates the domain that the
    // mixer thread enters.
    m_Domain = ScriptingGetDomain();
}

AudioKit::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (!m_DSP)
        CreateDSP();
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    if (!m_DSP)
        return;
    // The source has to let go while the DSP is still valid; after the release it would hold a
    // dead pointer.
    if (m_PlayingSource)
        m_PlayingSource->StopPlayingDSP(m_DSP);
    m_PlayingSource = nullptr;
    AUDIO_KIT_REPORT(kAudioCustomFilterFile, m_DSP->Release(), "m_DSP->release()");
    m_DSP = nullptr;
}

AudioCustomFilter* AudioCustomFilter::FromDSP(AudioKit::DSP* dsp)
{
    void* userData = nullptr;
    if (!dsp || dsp->GetUserData(&userData) != AudioKit::kOK || !userData)
        return nullptr;
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    return filter->m_DSP == dsp ? filter : nullptr;
}

AudioKit::Result AudioCustomFilter::ReadCallback(AudioKit::DSPState* state, float* in, float* out, unsigned frames, int inChannels,
                                                 int outChannels)
{
    void* userData = nullptr;
    if (state && state->dsp)
        state->dsp->GetUserData(&userData);
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    if (!filter || !filter->m_Behaviour || !filter->m_Behaviour->GetEnabled())
        return AudioKit::kOK;
    MonoBehaviour* behaviour = filter->m_Behaviour;
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return AudioKit::kOK;
    filter->m_InCallback = true;
    // The mixer thread must be attached to the domain before it touches managed objects. Nothing
    // returns between here and Leave, which keeps the pair balanced.
    ScriptingThreadAttachScope::Enter(filter->m_Domain);
    AudioScriptBufferCache& cache = manager->GetScriptBufferCache();
    {
        // Held through the script call, so Refresh can't replace the kept array while the script
        // is working on it.
        std::lock_guard<std::recursive_mutex> lock(cache.filterMutex);
        // The clamp stops a negative channel count from turning into a huge unsigned size.
        const uint32_t inCount = frames * uint32_t(std::max(inChannels, 0));
        const uint32_t outCount = frames * uint32_t(std::max(outChannels, 0));
        ScriptingArrayPtr array = cache.BorrowFilterArray(inCount);
        if (array)
        {
            // The script edits this same array in place, so the pointer also serves to read its
            // output afterwards.
            float* samples = static_cast<float*>(ScriptingArrayElementPtr(array, 0, sizeof(float)));
            memcpy(samples, in, sizeof(float) * inCount);
            ScriptingObjectPtr instance = behaviour->GetInstance();
            ScriptingMethodPtr method = behaviour->GetMethod(kAudioFilterRead);
            if (instance && method)
            {
                ScriptingInvocation invocation(instance, method);
                invocation.AddArray(array);
                invocation.AddInt(inChannels);
                invocation.logContext = behaviour->GetInstanceID();
                ScriptingExceptionPtr exception = nullptr;
                invocation.Invoke(&exception, false);
                if (!exception)
                {
                    // In and out channel counts may differ: copy the smaller
                    // of the two areas and leave no stale samples behind.
                    const uint32_t copied = std::min(inCount, outCount);
                    // Samples are copied in sequence, without remapping channels. For 512 frames
                    // with 2 channels in and 6 out, 1024 floats are copied and the remaining 2048
                    // zeroed; with 6 in and 2 out, only the first 1024 of 3072 are taken.
                    memcpy(out, samples, sizeof(float) * copied);
                    if (outCount > copied)
                        memset(out + copied, 0, sizeof(float) * (outCount - copied));
                }
            }
        }
    }
    filter->m_InCallback = false;
    ScriptingThreadAttachScope::Leave();
    return AudioKit::kOK;
}

// ---------------------------------------------------------------- components
const char kFilterOnSourceAndListener[] =
    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated "
    "separately, the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a time. "
    "In this case it was attached to the AudioListener first, so it remains connected to this.";

// Appends to out without clearing it, so a caller can gather several objects into one array.
void CollectCustomFilterDSPs(GameObject* gameObject, dynamic_array<AudioKit::DSP*>& out)
{
    if (!gameObject)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(i)))
        {
            // Has to be read before the next call, which may create the DSP and hide that it is
            // new.
            const bool existed = behaviour->GetCustomFilterDSP() != nullptr;
            AudioKit::DSP* dsp = behaviour->GetOrCreateCustomFilterDSP();
            if (!dsp)
                continue;
            // A DSP made here, after its behaviour joined the managers, would
            // otherwise stay bypassed until the behaviour is toggled.
            if (!existed)
                dsp->SetBypass(!behaviour->GetEnabled());
            out.push_back(dsp);
        }
}

// Only the DSPs go; the filter objects stay and can create new ones later. Behaviours without a
// filter are passed over, and none is created for them.
void ReleaseCustomFilterDSPs(GameObject* gameObject)
{
    if (!gameObject)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(i)))
            if (AudioCustomFilter* filter = behaviour->GetCustomFilter())
                filter->ReleaseDSP();
}
