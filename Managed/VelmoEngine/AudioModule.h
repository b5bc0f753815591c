#pragma once
// The managed audio module ("VelmoEngine.AudioModule.dll"): AudioSource,
// AudioListener, AudioClip and AudioSettings as scripts see them, the mixer
// classes of VelmoEngine.Audio, the audio playable structs, and the
// extension manager that gives sources and listeners the script-side
// extensions of the active spatializer and ambisonic decoder. Members
// forward to the audio module's internal calls.

#include <cstdint>

#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Object.h"
#include "Managed/VelmoEngine/PlayableAnimationStructs.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraObject.h"
#include "Platform/Xentra/XentraRegistration.h"

class XentraImage;

namespace VelmoEngine
{
enum class AudioRolloffMode : int32_t
{
    Logarithmic = 0,
    Linear = 1,
    Custom = 2
};

class AudioSource;
class AudioListener;

namespace Audio
{
class AudioMixer : public Object
{
public:
    bool SetFloat(XentraString* name, float value);
    bool GetFloat(XentraString* name, float* value);
};

class AudioMixerGroup : public Object
{
public:
    AudioMixer* get_audioMixer();
};

class AudioMixerSnapshot : public Object
{
public:
    void TransitionTo(float timeToReach);
};

struct AudioClipPlayable
{
    PlayableHandle m_Handle;
    PlayableHandle GetHandle() { return m_Handle; }
    bool Equals(AudioClipPlayable other) { return m_Handle.Equals(other.m_Handle); }
};

struct AudioMixerPlayable
{
    PlayableHandle m_Handle;
    PlayableHandle GetHandle() { return m_Handle; }
    bool Equals(AudioMixerPlayable other) { return m_Handle.Equals(other.m_Handle); }
};

// The output of a playable graph into an audio source.
struct AudioPlayableOutput
{
    void* m_Handle = nullptr;
    int32_t m_Version = 0;
};
} // namespace Audio

class AudioClip : public Object
{
public:
    // The delegates scripts give a clip that makes its own samples.
    class PCMReaderCallback : public XentraMulticastDelegate
    {
    public:
        void Invoke(XentraArray* data);
    };
    class PCMSetPositionCallback : public XentraMulticastDelegate
    {
    public:
        void Invoke(int32_t position);
    };

    PCMReaderCallback* m_PCMReaderCallback = nullptr;
    PCMSetPositionCallback* m_PCMSetPositionCallback = nullptr;

    void Ctor();
    // A clip whose samples the reader callback makes (all at once, or while
    // it plays when `stream`), told of position changes by the other.
    static AudioClip* Create(XentraString* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream,
                             PCMReaderCallback* pcmreadercallback, PCMSetPositionCallback* pcmsetpositioncallback);
    float get_length();
    bool LoadAudioData();
    bool UnloadAudioData();
    bool get_ambisonic();
    int32_t get_loadState();
    // Called by name from the engine.
    void InvokePCMReaderCallback_Internal(XentraArray* data);
    void InvokePCMSetPositionCallback_Internal(int32_t position);
};

class AudioSettings : public XentraObject
{
public:
    class ConfigurationChangedHandler : public XentraMulticastDelegate
    {
    public:
        void Invoke(bool deviceWasChanged);
    };

    static ConfigurationChangedHandler* OnAudioConfigurationChanged;

    static void add_OnAudioConfigurationChanged(ConfigurationChangedHandler* handler);
    static void remove_OnAudioConfigurationChanged(ConfigurationChangedHandler* handler);
    static XentraString* GetSpatializerPluginName();
    static XentraString* GetAmbisonicDecoderPluginName();
    // Called by name from the engine.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);
    static void InvokeOnAudioManagerUpdate();
    static void InvokeOnAudioSourcePlay(AudioSource* source);
};

// The script-side extension of a playing source, made for the active
// spatializer or ambisonic decoder; the base class does nothing.
class SourceAudioExtension : public Object
{
public:
    AudioSource* m_AudioSource = nullptr;
    // The place in the extension manager's update list; -1 while not in it.
    int32_t m_ExtManagerIndex = -1;

    void Ctor() { m_ExtManagerIndex = -1; }
    virtual void SetExtensionProperty(PropertyName, float) {}
    virtual void OnPlay() {}
    virtual void OnStop() {}
    virtual void OnUpdate() {}
};

class ListenerAudioExtension : public Object
{
public:
    AudioListener* m_AudioListener = nullptr;

    void Ctor() {}
    virtual void SetExtensionProperty(PropertyName, float) {}
    virtual void OnUpdate() {}
};

class AudioBehaviour : public Behaviour
{
};

class AudioListener : public AudioBehaviour
{
public:
    ListenerAudioExtension* m_SpatializerExtension = nullptr;

    static void set_volume(float volume);
    int32_t GetNumExtensionProperties();
    PropertyName ReadExtensionName(int32_t index);
    PropertyName ReadExtensionPropertyName(int32_t index);
    float ReadExtensionPropertyValue(int32_t index);
    void ClearExtensionProperties(PropertyName extensionName);
    ListenerAudioExtension* AddSpatializerExtension(XentraReflectionType* extensionType);
};

class AudioSource : public AudioBehaviour
{
public:
    SourceAudioExtension* m_SpatializerExtension = nullptr;
    SourceAudioExtension* m_AmbisonicExtension = nullptr;

    float get_volume();
    void set_volume(float value);
    void set_pitch(float value);
    float get_time();
    void set_time(float value);
    int32_t get_timeSamples();
    AudioClip* get_clip();
    void set_clip(AudioClip* clip);
    void set_outputAudioMixerGroup(Audio::AudioMixerGroup* group);
    void Play(uint64_t delay);
    void PlayNow() { Play(0); }
    void Stop();
    bool get_isPlaying();
    bool get_loop();
    void set_loop(bool value);
    void set_playOnAwake(bool value);
    float get_panStereo();
    void set_panStereo(float value);
    void set_spatialBlend(float value);
    bool get_spatialize() { return get_spatializeInternal(); }
    bool get_spatializeInternal();
    void set_dopplerLevel(float value);
    void set_spread(float value);
    void set_priority(int32_t value);
    void set_minDistance(float value);
    void set_maxDistance(float value);
    void set_rolloffMode(AudioRolloffMode value);
    int32_t GetNumExtensionProperties();
    PropertyName ReadExtensionName(int32_t index);
    PropertyName ReadExtensionPropertyName(int32_t index);
    float ReadExtensionPropertyValue(int32_t index);
    void ClearExtensionProperties(PropertyName extensionName);
    SourceAudioExtension* AddSpatializerExtension(XentraReflectionType* extensionType);
    SourceAudioExtension* AddAmbisonicExtension(XentraReflectionType* extensionType);
};

// A type named by three parts (namespace, class, assembly), resolved once.
class ExtensionTypeRef : public XentraObject
{
public:
    XentraString* m_Namespace = nullptr;
    XentraString* m_ClassName = nullptr;
    XentraString* m_AssemblyName = nullptr;
    XentraReflectionType* m_CachedType = nullptr;
    bool m_Resolved = false;

    XentraReflectionType* GetExtensionType();
};

class ExtensionEntry : public XentraObject
{
public:
    PropertyName m_PluginName{};
    ExtensionTypeRef* m_ExtensionType = nullptr;
    ExtensionTypeRef* m_SecondExtensionType = nullptr; // listener entries only
};

// Chooses, creates and ticks the extensions of playing sources and of the
// listener. The engine reaches it through AudioSettings' entry points.
class AudioExtensionManager : public XentraObject
{
public:
    static XentraListRef<ExtensionEntry*> s_ListenerEntries;
    static XentraListRef<ExtensionEntry*> s_SourceSpatializerEntries;
    static XentraListRef<ExtensionEntry*> s_SourceAmbisonicEntries;
    static XentraListRef<SourceAudioExtension*> s_ActiveSourceExtensions;
    static int32_t s_NextStopCheckIndex;
    static bool s_BuiltinsRegistered;
    static PropertyName s_CurrentSpatializerName;
    static PropertyName s_SourceExtensionName;
    static PropertyName s_ListenerExtensionName;

    static void Cctor();
    static AudioListener* GetAudioListener();
    static SourceAudioExtension* AddSpatializerExtension(AudioSource* source);
    static SourceAudioExtension* AddAmbisonicDecoderExtension(AudioSource* source);
    static ListenerAudioExtension* AddSpatializerExtension(AudioListener* listener);
    static XentraReflectionType* GetSourceSpatializerExtensionType();
    static XentraReflectionType* GetListenerSpatializerExtensionType();
    static XentraReflectionType* GetListenerSecondExtensionType();
    static void AddExtensionToManager(SourceAudioExtension* extension);
    static void RemoveExtensionFromManager(SourceAudioExtension* extension);
    static void GetReadyToPlay(SourceAudioExtension* extension);
    static void Update();
    static void RegisterBuiltinDefinitions();
    // Adds an entry to one of the three lists (0 listener, 1 source
    // spatializer, 2 source ambisonic); the engine registers none.
    static void AddEntry(int32_t list, ExtensionEntry* entry);
};

void RegisterAudioModuleClasses(XentraImage* image);
void DeclareAudioModuleAssembly();
} // namespace VelmoEngine
