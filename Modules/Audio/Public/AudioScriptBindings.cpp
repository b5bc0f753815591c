// The internal calls behind the managed audio classes. Every instance call
// takes the native object behind its managed wrapper first: a null wrapper,
// or one whose native object is gone, raises the managed null-reference
// exception and nothing else happens.

#include "Modules/Audio/Public/AudioScriptBindings.h"

#include <cmath>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingModuleCalls.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"

namespace
{
const char kAudioScriptBindingsFile[] = "Modules/Audio/Public/AudioScriptBindings";
// Byte offset of the native pointer inside a managed wrapper. It must match the layout of the
// managed base object; if that layout changes, every lookup through NativeOf reads the wrong
// field.
const int kNativePointerOffset = 16;

// Reads the native pointer straight out of the wrapper's memory, without a call into the script
// runtime. The result is null for a null wrapper and for a wrapper whose pointer field is null.
Object* NativeOf(ScriptingObjectPtr wrapper)
{
    return wrapper ? *reinterpret_cast<Object**>(reinterpret_cast<char*>(wrapper) + kNativePointerOffset) : nullptr;
}

// Resolves the wrapper and checks the native type in one step: dynamic_cast gives null both for a
// missing object and for an object of another class, so both end in the same exception. Callers
// use the result without a check and so rely on the throw not returning here.
template<class T>
T* GetNativeObjectOrThrow(ScriptingObjectPtr wrapper)
{
    T* native = dynamic_cast<T*>(NativeOf(wrapper));
    if (!native)
        ThrowNullReferenceForUnassigned();
    return native;
}

// Gives 0 when there is no native object and does not throw, so it suits log messages and optional
// arguments, where null is a legal value.
int32_t InstanceIDOf(ScriptingObjectPtr wrapper)
{
    Object* native = NativeOf(wrapper);
    return native ? native->GetInstanceID() : 0;
}

// The instance ID ties the message to an object in the log; __LINE__ expands here, so all warnings
// sent through this helper carry the same line.
void Warn(const char* text, int32_t instanceID) { LogMessage(text, 0, kAudioScriptBindingsFile, __LINE__, kLogModeWarning, instanceID, 0, nullptr); }

// No text gives the runtime's one empty string: the plugin names are read
// every frame, and mostly no plugin is set.
ScriptingStringPtr NewString(const char* text) { return text == nullptr || *text == '\0' ? xentra_string_empty() : ScriptingStringNew(text); }

// May be null, so the callers test it and fall back to an empty name, a null listener or no
// action.
AudioManager* Manager() { return GetAudioManagerPtr(); }

// ---- AudioSettings and the extension manager

ScriptingStringPtr Settings_GetSpatializerPluginName()
{
    // The manager itself answers with an empty name when no native effect matches the configured
    // one, so a script sees the same empty string for no manager, no setting and no matching
    // plugin.
    AudioManager* m = Manager();
    return NewString(m ? m->GetSpatializerPluginName() : "");
}

ScriptingStringPtr Settings_GetAmbisonicDecoderPluginName()
{
    AudioManager* m = Manager();
    return NewString(m ? m->GetAmbisonicDecoderPluginName() : "");
}

ScriptingObjectPtr ExtensionManager_GetAudioListener()
{
    AudioManager* m = Manager();
    return m ? GetOrCreateManagedWrapper(m->GetFirstListener()) : nullptr;
}

// ---- AudioClip

float Clip_get_length(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioClip>(self)->GetLength(); }
bool Clip_LoadAudioData(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioClip>(self)->LoadAudioData(); }
bool Clip_UnloadAudioData(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioClip>(self)->UnloadAudioData(); }
bool Clip_get_ambisonic(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioClip>(self)->IsAmbisonic(); }

int32_t Clip_get_loadState(ScriptingObjectPtr self)
{
    // Unloaded, loading, loaded, failed; a clip fed at run time is loaded
    // once it can play.
    return GetNativeObjectOrThrow<AudioClip>(self)->GetScriptLoadState();
}

// A clip made by a script: a new native clip behind a new managed one.
ScriptingObjectPtr Clip_Construct_Internal()
{
    // The native clip is reset and awakened before its wrapper is made, so script code does not
    // see a half-built object. At this point the clip has no name or format from the script;
    // Clip_Init_Internal supplies them in a second call.
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    clip->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return GetOrCreateManagedWrapper(clip);
}

bool Clip_Init_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t lengthSamples, int32_t channels, int32_t frequency,
                        bool stream)
{
    AudioClip* clip = GetNativeObjectOrThrow<AudioClip>(self);
    // The name is set before the setup and stays set even if the setup returns false; that result
    // goes back to the script unchanged.
    clip->SetName(ScriptingStringToCoreDirect(name).c_str());
    return clip->SetupScriptCreated(lengthSamples, channels, frequency, stream);
}

// ---- extension properties, the same for sources and listeners

template<class T>
int32_t Ext_GetNum(ScriptingObjectPtr self)
{
    return GetNativeObjectOrThrow<T>(self)->GetExtensionProperties().GetCount();
}
template<class T>
void Ext_ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* out)
{
    // The value is read into a local first: if the wrapper is dead the exception leaves `out`
    // untouched, and a null `out` still performs the read.
    const int32_t value = GetNativeObjectOrThrow<T>(self)->GetExtensionProperties().ReadExtensionName(index);
    if (out)
        *out = value;
}
template<class T>
void Ext_ReadPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* out)
{
    const int32_t value = GetNativeObjectOrThrow<T>(self)->GetExtensionProperties().ReadPropertyName(index);
    if (out)
        *out = value;
}
template<class T>
float Ext_ReadValue(ScriptingObjectPtr self, int32_t index)
{
    return GetNativeObjectOrThrow<T>(self)->GetExtensionProperties().ReadValue(index);
}
template<class T>
void Ext_Clear(ScriptingObjectPtr self, const int32_t* extensionName)
{
    // The name arrives by pointer, as the managed side passes it by reference; a null pointer is
    // treated as name 0.
    GetNativeObjectOrThrow<T>(self)->GetExtensionProperties().Clear(extensionName ? *extensionName : 0);
}

// ---- AudioListener

void Listener_set_volume(float volume)
{
    // The listener's volume is a static property for scripts: it takes no wrapper and sets the
    // volume of the whole manager. Without a manager the value is dropped, not kept for later.
    if (AudioManager* m = Manager())
        m->SetVolume(volume);
}

// ---- AudioSource

float Source_get_volume(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioSource>(self)->GetVolume(); }
void Source_set_volume(ScriptingObjectPtr self, float v) { GetNativeObjectOrThrow<AudioSource>(self)->SetVolume(v); }

void Source_set_pitch(ScriptingObjectPtr self, float pitch)
{
    // Infinity and NaN are turned away before they can reach the source, each with its own
    // warning, and the source keeps its previous pitch. Finite values, negative and zero included,
    // pass on unchanged to SetPitch.
    if (std::isinf(pitch))
    {
        Warn("Attempt to set pitch to infinite value from script ignored!", InstanceIDOf(self));
        return;
    }
    if (std::isnan(pitch))
    {
        Warn("Attempt to set pitch to NaN value from script ignored!", InstanceIDOf(self));
        return;
    }
    GetNativeObjectOrThrow<AudioSource>(self)->SetPitch(pitch);
}

float Source_get_time(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioSource>(self)->GetSecPosition(); }
void Source_set_time(ScriptingObjectPtr self, float t) { GetNativeObjectOrThrow<AudioSource>(self)->SetSecPosition(t); }
uint32_t Source_get_timeSamples(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioSource>(self)->GetSamplePosition(); }
ScriptingObjectPtr Source_get_clip(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(GetNativeObjectOrThrow<AudioSource>(self)->GetAudioClip());
}

void Source_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    AudioSource* source = GetNativeObjectOrThrow<AudioSource>(self);
    // Only the source must exist. A null clip, or a wrapper around something other than an
    // AudioClip, becomes a null clip and raises no exception, which lets a script clear the clip
    // by assigning null.
    source->SetAudioClip(dynamic_cast<AudioClip*>(NativeOf(clip)));
}

void Source_set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    AudioSource* source = GetNativeObjectOrThrow<AudioSource>(self);
    // The group is handed over by instance ID and not by pointer, and its class is not checked
    // here. A null group becomes ID 0.
    source->SetOutputAudioMixerGroup(InstanceIDOf(group));
}

void Source_Play(ScriptingObjectPtr self, uint64_t delay)
{
    AudioSource* source = GetNativeObjectOrThrow<AudioSource>(self);
    // Only a non-zero delay draws the deprecation warning; it is still honoured below. The source
    // is resolved first, so a dead wrapper throws without logging.
    if (delay != 0)
        Warn("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", InstanceIDOf(self));
    // The delay counts samples at 44100 Hz; a negative time is a delay from now.
    source->Play(-double(delay) / 44100.0);
}

void Source_Stop(ScriptingObjectPtr self) { GetNativeObjectOrThrow<AudioSource>(self)->Stop(true); }
bool Source_get_isPlaying(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioSource>(self)->IsPlaying(); }
bool Source_get_loop(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioSource>(self)->GetLoop(); }
// The managed bool arrives in an int32_t of which only the low byte counts, so the upper bits are
// masked off: 0x100 reads as false and 0x101 as true. Testing the whole int could turn a false
// into true. Source_set_playOnAwake does the same.
void Source_set_loop(ScriptingObjectPtr self, int32_t loop) { GetNativeObjectOrThrow<AudioSource>(self)->SetLoop((loop & 0xff) != 0); }
void Source_set_playOnAwake(ScriptingObjectPtr self, int32_t play) { GetNativeObjectOrThrow<AudioSource>(self)->SetPlayOnAwake((play & 0xff) != 0); }
float Source_get_panStereo(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioSource>(self)->GetPanStereo(); }
void Source_set_panStereo(ScriptingObjectPtr self, float pan) { GetNativeObjectOrThrow<AudioSource>(self)->SetPanStereo(pan); }
void Source_set_spatialBlend(ScriptingObjectPtr self, float blend) { GetNativeObjectOrThrow<AudioSource>(self)->SetSpatialBlend(blend); }
bool Source_get_spatializeInternal(ScriptingObjectPtr self) { return GetNativeObjectOrThrow<AudioSource>(self)->GetSpatialize(); }
void Source_set_dopplerLevel(ScriptingObjectPtr self, float level) { GetNativeObjectOrThrow<AudioSource>(self)->SetDopplerLevel(level); }
void Source_set_spread(ScriptingObjectPtr self, float spread) { GetNativeObjectOrThrow<AudioSource>(self)->SetSpread(spread); }
void Source_set_priority(ScriptingObjectPtr self, int32_t priority) { GetNativeObjectOrThrow<AudioSource>(self)->SetPriority(priority); }
void Source_set_minDistance(ScriptingObjectPtr self, float d) { GetNativeObjectOrThrow<AudioSource>(self)->SetMinDistance(d); }
void Source_set_maxDistance(ScriptingObjectPtr self, float d) { GetNativeObjectOrThrow<AudioSource>(self)->SetMaxDistance(d); }

void Source_set_rolloffMode(ScriptingObjectPtr self, int32_t mode)
{
    AudioSource* source = GetNativeObjectOrThrow<AudioSource>(self);
    // Assigning the mode the source already has stops here, so whatever work SetRolloffMode does
    // is spent only on a real change.
    if (source->GetRolloffMode() != mode)
        source->SetRolloffMode(mode);
}

// ---- AudioMixer and AudioMixerGroup

bool Mixer_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    AudioMixer* mixer = GetNativeObjectOrThrow<AudioMixer>(self);
    return mixer->SetFloat(ScriptingStringToCoreDirect(name).c_str(), value);
}

bool Mixer_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value)
{
    AudioMixer* mixer = GetNativeObjectOrThrow<AudioMixer>(self);
    // Starts at zero so that a lookup which writes nothing hands the script 0.0 and not an
    // undefined number. The script must use the returned bool to tell a missing parameter from one
    // whose value is 0.
    float result = 0.0f;
    const bool found = mixer->GetFloat(ScriptingStringToCoreDirect(name).c_str(), result);
    if (value)
        *value = result;
    return found;
}

ScriptingObjectPtr MixerGroup_get_audioMixer(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(GetNativeObjectOrThrow<AudioMixerGroup>(self)->GetAudioMixer());
}

// Moves the snapshot's mixer to it over `seconds` of the mixer's time.
void MixerSnapshot_TransitionTo(ScriptingObjectPtr self, float seconds)
{
    AudioMixerSnapshot* snapshot = GetNativeObjectOrThrow<AudioMixerSnapshot>(self);
    // A snapshot that belongs to no mixer is ignored silently; only a dead snapshot wrapper raises
    // an exception.
    if (AudioMixer* mixer = snapshot->GetAudioMixer())
        mixer->TransitionToSnapshot(snapshot, seconds);
}

typedef InternalCallBinding Binding;
// The cast to const void* erases the function's signature, so the compiler cannot compare it with
// the managed declaration. Parameter types, their order and the return type must be kept in step
// by hand on both sides.
#define VELMO_AUDIO_BINDING(name, fn) {name, reinterpret_cast<const void*>(&fn)}
// Pairs the full managed method name, namespace, class and method, with its native function.
// Registration, the exported table, the count and the name lookup all read this one array, so
// adding a row here is enough to publish a call. A misspelt name still compiles, as it is only a
// string.
const Binding kAudioScriptBindings[] = {
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSettings::GetSpatializerPluginName", Settings_GetSpatializerPluginName),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSettings::GetAmbisonicDecoderPluginName", Settings_GetAmbisonicDecoderPluginName),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioExtensionManager::GetAudioListener", ExtensionManager_GetAudioListener),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioClip::get_length", Clip_get_length),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioClip::LoadAudioData", Clip_LoadAudioData),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioClip::UnloadAudioData", Clip_UnloadAudioData),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioClip::get_ambisonic", Clip_get_ambisonic),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioClip::get_loadState", Clip_get_loadState),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioClip::Construct_Internal", Clip_Construct_Internal),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioClip::Init_Internal", Clip_Init_Internal),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioListener::set_volume", Listener_set_volume),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioListener::GetNumExtensionProperties", Ext_GetNum<AudioListener>),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioListener::INTERNAL_CALL_ReadExtensionName", Ext_ReadExtensionName<AudioListener>),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName", Ext_ReadPropertyName<AudioListener>),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioListener::ReadExtensionPropertyValue", Ext_ReadValue<AudioListener>),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties", Ext_Clear<AudioListener>),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::get_volume", Source_get_volume),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_volume", Source_set_volume),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_pitch", Source_set_pitch),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::get_time", Source_get_time),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_time", Source_set_time),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::get_timeSamples", Source_get_timeSamples),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::get_clip", Source_get_clip),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_clip", Source_set_clip),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_outputAudioMixerGroup", Source_set_outputAudioMixerGroup),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::Play", Source_Play),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::Stop", Source_Stop),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::get_isPlaying", Source_get_isPlaying),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::get_loop", Source_get_loop),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_loop", Source_set_loop),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_playOnAwake", Source_set_playOnAwake),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::get_panStereo", Source_get_panStereo),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_panStereo", Source_set_panStereo),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_spatialBlend", Source_set_spatialBlend),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::get_spatializeInternal", Source_get_spatializeInternal),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_dopplerLevel", Source_set_dopplerLevel),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_spread", Source_set_spread),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_priority", Source_set_priority),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_minDistance", Source_set_minDistance),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_maxDistance", Source_set_maxDistance),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::set_rolloffMode", Source_set_rolloffMode),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::GetNumExtensionProperties", Ext_GetNum<AudioSource>),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::INTERNAL_CALL_ReadExtensionName", Ext_ReadExtensionName<AudioSource>),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName", Ext_ReadPropertyName<AudioSource>),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::ReadExtensionPropertyValue", Ext_ReadValue<AudioSource>),
    VELMO_AUDIO_BINDING("VelmoEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties", Ext_Clear<AudioSource>),
    VELMO_AUDIO_BINDING("VelmoEngine.Audio.AudioMixer::SetFloat", Mixer_SetFloat),
    VELMO_AUDIO_BINDING("VelmoEngine.Audio.AudioMixer::GetFloat", Mixer_GetFloat),
    VELMO_AUDIO_BINDING("VelmoEngine.Audio.AudioMixerGroup::get_audioMixer", MixerGroup_get_audioMixer),
    VELMO_AUDIO_BINDING("VelmoEngine.Audio.AudioMixerSnapshot::TransitionTo", MixerSnapshot_TransitionTo),
};
#undef VELMO_AUDIO_BINDING

// The module's managed classes, only while a script manager has the audio
// module's assembly loaded (asking otherwise would log every class missing).
const AudioModuleScriptingClasses* ManagedAudio()
{
    // Both conditions are tested on each call and nothing is cached here, so the answer follows
    // the script manager and the assembly as they come and go. Callers must accept null and skip
    // their notification.
    if (!GetMonoManager() || !FindScriptingAssemblyImage("VelmoEngine.AudioModule.dll"))
        return nullptr;
    return GetAudioModuleScriptingClasses();
}
} // namespace

// Hands each row to the script runtime. Managed code that calls one of these methods depends on
// its row having been registered first.
void RegisterAudioInternalCalls()
{
    for (const Binding& b : kAudioScriptBindings)
        xentra_register_internal_call(b.name, b.function);
}

InternalCallTable GetAudioInternalCallTable() { return MakeInternalCallTable(kAudioScriptBindings); }

// Derived from the array's size, so it follows the table when rows are added or removed.
int GetAudioInternalCallCount() { return static_cast<int>(sizeof(kAudioScriptBindings) / sizeof(kAudioScriptBindings[0])); }

const char* GetAudioInternalCallName(int index)
{
    // Valid indices run from 0 to the count minus 1; a negative index or one equal to the count
    // gives null, which lets a caller walk the names until null.
    return index >= 0 && index < GetAudioInternalCallCount() ? kAudioScriptBindings[index].name : nullptr;
}

// Tells the managed AudioSettings class that the audio manager has updated. The method itself is
// checked as well as the class table, so an assembly that lacks it makes this a quiet no-op.
void InvokeManagedAudioManagerUpdate()
{
    const AudioModuleScriptingClasses* classes = ManagedAudio();
    if (classes && classes->audioSettings_InvokeOnAudioManagerUpdate)
        CallInvokeOnAudioManagerUpdate();
}

void InvokeManagedAudioSourcePlay(AudioSource* source)
{
    const AudioModuleScriptingClasses* classes = ManagedAudio();
    // These checks come before the wrapper is requested, so a source gets no managed wrapper
    // merely because it was played while nothing managed could be told about it.
    if (!source || !classes || !classes->audioSettings_InvokeOnAudioSourcePlay)
        return;
    if (ScriptingObjectPtr wrapper = GetOrCreateManagedWrapper(source))
        CallInvokeOnAudioSourcePlay(wrapper);
}

void InvokeManagedAudioConfigurationChanged(bool deviceWasChanged)
{
    const AudioModuleScriptingClasses* classes = ManagedAudio();
    if (!classes || !classes->audioSettings_InvokeOnAudioConfigurationChanged)
        return;
    // This notification builds its call by hand, since it passes a bool argument: the argument is
    // added before Invoke runs. The exception pointer is not read afterwards and the function
    // returns nothing, so the caller cannot learn whether the managed handler succeeded.
    ScriptingInvocation invocation(classes->audioSettings_InvokeOnAudioConfigurationChanged);
    invocation.AddBoolean(deviceWasChanged);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception, false);
}
