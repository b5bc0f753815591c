/*
 * Carries the script-side audio classes over to the engine and declares them to the runtime. The
 * getters and setters forward to native functions identified by their full managed signature.
 * Control also runs the other way: the engine enters through the Invoke methods of AudioClip and
 * AudioSettings, which pass sample requests, configuration changes, ticks and source starts on to
 * script delegates or to AudioExtensionManager. RegisterAudioModuleClasses ties the names scripts
 * use to the C++ members, and creates classes ahead of the members that refer to them.
 */
#include "Managed/VelmoEngine/AudioModule.h"

#include "Managed/VelmoEngine/DelegateUtility.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// Declares a static call object inside the calling function, so it is set up on the first pass and
// kept for later ones. The name s_Call is fixed, which allows one use per scope. Commas inside the
// parentheses of a function type do not split the macro argument, but a bare comma, as between
// template arguments, would.
#define VELMO_AUDIO_CALL(Type, Signature) static InternalCall<Type> s_Call(Signature)

// Runs the delegate with the given arguments. An exception thrown by script code comes back
// through the pointer, so it has to be raised again here or the caller would never learn of it. In
// args a reference is passed as itself and a value as its address.
void InvokeAudioChain(XentraDelegate* chain, void** args)
{
    XentraException* exception = nullptr;
    xentra_delegate_invoke(chain, args, &exception);
    if (exception)
        xentra_raise_exception(exception);
}

// These shapes have to match what the native functions expect: the call goes through a plain
// function pointer, and the C++ compiler cannot check it against the signature string.
typedef float (*FloatCall)(XentraObject*);
typedef bool (*BoolCall)(XentraObject*);
typedef void (*SetFloatCall)(XentraObject*, float);
typedef void (*SetBoolCall)(XentraObject*, bool);
// Bool and enum setters use this shape too, after converting their value to int32_t.
typedef void (*SetIntCall)(XentraObject*, int32_t);
} // namespace

// ---- mixers -----------------------------------------------------------------------------------------

namespace Audio
{
// The engine's bool goes back unchanged and nothing is raised here when it is false, so a caller
// who depends on the change has to test the result.
bool AudioMixer::SetFloat(XentraString* name, float value)
{
    VELMO_AUDIO_CALL(bool (*)(XentraObject*, XentraString*, float), "VelmoEngine.Audio.AudioMixer::SetFloat(System.String,System.Single)");
    return s_Call(this, name, value);
}

// value stands for the by-reference parameter, the ampersand in the signature, so it must point at
// a float that the engine may write.
bool AudioMixer::GetFloat(XentraString* name, float* value)
{
    VELMO_AUDIO_CALL(bool (*)(XentraObject*, XentraString*, float*), "VelmoEngine.Audio.AudioMixer::GetFloat(System.String,System.Single&)");
    return s_Call(this, name, value);
}

AudioMixer* AudioMixerGroup::get_audioMixer()
{
    VELMO_AUDIO_CALL(XentraObject* (*)(XentraObject*), "VelmoEngine.Audio.AudioMixerGroup::get_audioMixer()");
    // The engine returns a plain object pointer, and the cast relies on this call yielding a mixer
    // or null, as nothing here tests the class.
    return static_cast<AudioMixer*>(s_Call(this));
}

void AudioMixerSnapshot::TransitionTo(float timeToReach)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, float), "VelmoEngine.Audio.AudioMixerSnapshot::TransitionTo(System.Single)");
    s_Call(this, timeToReach);
}
} // namespace Audio

// ---- AudioClip ----------------------------------------------------------------------------------------

void AudioClip::PCMReaderCallback::Invoke(XentraArray* data)
{
    // An array is a reference, so its pointer goes into args as it stands, and what the script
    // writes lands in the caller's own array.
    void* args[] = {data};
    InvokeAudioChain(this, args);
}

void AudioClip::PCMSetPositionCallback::Invoke(int32_t position)
{
    // An integer is a value, so args holds its address. The parameter lives until Invoke returns,
    // which covers the whole call.
    void* args[] = {&position};
    InvokeAudioChain(this, args);
}

void AudioClip::Ctor()
{
    // A clip starts with neither callback, a state the two Internal methods below take as nothing
    // to do. Create fills them in once the object exists.
    m_PCMReaderCallback = nullptr;
    m_PCMSetPositionCallback = nullptr;
}

float AudioClip::get_length()
{
    VELMO_AUDIO_CALL(FloatCall, "VelmoEngine.AudioClip::get_length()");
    return s_Call(this);
}

bool AudioClip::LoadAudioData()
{
    VELMO_AUDIO_CALL(BoolCall, "VelmoEngine.AudioClip::LoadAudioData()");
    return s_Call(this);
}

bool AudioClip::UnloadAudioData()
{
    VELMO_AUDIO_CALL(BoolCall, "VelmoEngine.AudioClip::UnloadAudioData()");
    return s_Call(this);
}

// AudioSettings::InvokeOnAudioSourcePlay reads this to decide whether a starting source needs an
// ambisonic decoder extension.
bool AudioClip::get_ambisonic()
{
    VELMO_AUDIO_CALL(BoolCall, "VelmoEngine.AudioClip::get_ambisonic()");
    return s_Call(this);
}

int32_t AudioClip::get_loadState()
{
    VELMO_AUDIO_CALL(int32_t (*)(XentraObject*), "VelmoEngine.AudioClip::get_loadState()");
    return s_Call(this);
}

// Works in three steps: the engine makes a bare clip object, the callbacks are stored on it, and
// Init_Internal receives the name, length, channels, frequency and stream flag. Either callback
// may be null, since the Internal methods test for that.
AudioClip* AudioClip::Create(XentraString* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream,
                             PCMReaderCallback* pcmreadercallback, PCMSetPositionCallback* pcmsetpositioncallback)
{
    VELMO_AUDIO_CALL(XentraObject* (*)(), "VelmoEngine.AudioClip::Construct_Internal()");
    AudioClip* clip = static_cast<AudioClip*>(s_Call());
    // Without a clip object there is nowhere to store the callbacks, so null goes back to the
    // caller before the fields are touched.
    if (!clip)
        return nullptr;
    // The callbacks are in place before the engine makes the sound, which
    // may read the whole clip through them at once.
    clip->m_PCMReaderCallback = pcmreadercallback;
    clip->m_PCMSetPositionCallback = pcmsetpositioncallback;
    // Written out in full because VELMO_AUDIO_CALL would declare a second s_Call in this scope.
    static InternalCall<bool (*)(XentraObject*, XentraString*, int32_t, int32_t, int32_t, bool)> s_Init(
        "VelmoEngine.AudioClip::Init_Internal(System.String,System.Int32,System.Int32,System.Int32,System.Boolean)");
    s_Init(clip, name, lengthSamples, channels, frequency, stream);
    return clip;
}

// The way in for the engine when it wants samples, under the name registered below. For a clip
// without a reader the array stays as it came.
void AudioClip::InvokePCMReaderCallback_Internal(XentraArray* data)
{
    if (m_PCMReaderCallback)
        m_PCMReaderCallback->Invoke(data);
}

// The companion of the reader callback: the position is passed on as received, and a clip without
// this callback is simply not told of it.
void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
{
    if (m_PCMSetPositionCallback)
        m_PCMSetPositionCallback->Invoke(position);
}

// ---- AudioSettings ------------------------------------------------------------------------------------

AudioSettings::ConfigurationChangedHandler* AudioSettings::OnAudioConfigurationChanged = nullptr;

void AudioSettings::ConfigurationChangedHandler::Invoke(bool deviceWasChanged)
{
    // The flag goes in by address, but it is the address of this method's own copy, so a handler
    // cannot alter the caller's value.
    void* args[] = {&deviceWasChanged};
    InvokeAudioChain(this, args);
}

void AudioSettings::add_OnAudioConfigurationChanged(ConfigurationChangedHandler* handler)
{
    // Combining delegates yields a new chain and leaves the old one as it was, so the result must
    // be stored back. While no handler is registered the chain is null, and the new handler then
    // becomes the whole chain.
    OnAudioConfigurationChanged = static_cast<ConfigurationChangedHandler*>(xentra_delegate_combine(OnAudioConfigurationChanged, handler));
}

void AudioSettings::remove_OnAudioConfigurationChanged(ConfigurationChangedHandler* handler)
{
    // As with adding, the chain that comes back replaces the stored one; dropping the result would
    // leave the handler registered.
    OnAudioConfigurationChanged = static_cast<ConfigurationChangedHandler*>(VelmoEngineInternal::RemoveLastOccurrence(OnAudioConfigurationChanged, handler));
}

// The manager turns this string into a PropertyName and looks for extension entries carrying the
// same one. Its Update asks again on each tick, which is how a changed plug-in is noticed.
XentraString* AudioSettings::GetSpatializerPluginName()
{
    VELMO_AUDIO_CALL(XentraString* (*)(), "VelmoEngine.AudioSettings::GetSpatializerPluginName()");
    return s_Call();
}

// Compared with the source's ambisonic entries, and with the listener's entries beside the
// spatializer name.
XentraString* AudioSettings::GetAmbisonicDecoderPluginName()
{
    VELMO_AUDIO_CALL(XentraString* (*)(), "VelmoEngine.AudioSettings::GetAmbisonicDecoderPluginName()");
    return s_Call();
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    // The chain is null while no handler is registered, so there is nothing to invoke then.
    if (OnAudioConfigurationChanged)
        OnAudioConfigurationChanged->Invoke(deviceWasChanged);
}

// The tick of the extension manager enters here; listener and source extensions get their OnUpdate
// from it, and stopped ones are retired.
void AudioSettings::InvokeOnAudioManagerUpdate() { AudioExtensionManager::Update(); }

// Readies the extensions of a source that starts playing. The spatializer half comes first and
// also serves as the null test: AddSpatializerExtension raises for a source that fails the object
// test, before get_clip is called on it. One source can end up with two active extensions, one
// from each half.
void AudioSettings::InvokeOnAudioSourcePlay(AudioSource* source)
{
    SourceAudioExtension* spatializer = AudioExtensionManager::AddSpatializerExtension(source);
    // The extension is null when the source is not spatialized or no entry fits, and
    // GetReadyToPlay then does nothing.
    AudioExtensionManager::GetReadyToPlay(spatializer);
    AudioClip* clip = source->get_clip();
    // A source may have no clip, so the object test has to come before get_ambisonic is called on
    // it.
    if (Object::op_Implicit(clip) && clip->get_ambisonic())
    {
        SourceAudioExtension* decoder = AudioExtensionManager::AddAmbisonicDecoderExtension(source);
        AudioExtensionManager::GetReadyToPlay(decoder);
    }
}

// ---- AudioListener ------------------------------------------------------------------------------------

void AudioListener::set_volume(float volume)
{
    // The signature names no object and none is passed, so this volume is not tied to one
    // particular listener.
    VELMO_AUDIO_CALL(void (*)(float), "VelmoEngine.AudioListener::set_volume(System.Single)");
    s_Call(volume);
}

// This method and the four below it are what HandOverProperties calls on a component. AudioSource
// has the same five with the same parameters, because one template serves both classes; a change
// to one set needs the same change in the other.
int32_t AudioListener::GetNumExtensionProperties()
{
    VELMO_AUDIO_CALL(int32_t (*)(XentraObject*), "VelmoEngine.AudioListener::GetNumExtensionProperties()");
    return s_Call(this);
}

// The engine writes the struct through a pointer instead of returning it. An INTERNAL_CALL_
// signature lists the object itself as its first parameter, where the other signatures here leave
// it out, though the C++ call passes it first in both cases. index counts from 0 to one below
// GetNumExtensionProperties.
PropertyName AudioListener::ReadExtensionName(int32_t index)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, int32_t, PropertyName*),
                     "VelmoEngine.AudioListener::INTERNAL_CALL_ReadExtensionName(VelmoEngine.AudioListener,System.Int32,VelmoEngine.PropertyName&)");
    PropertyName name{};
    s_Call(this, index, &name);
    return name;
}

// Gives the name of the property itself, while ReadExtensionName gives the extension it is stored
// for. Both names and the value of one property share the same index.
PropertyName AudioListener::ReadExtensionPropertyName(int32_t index)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, int32_t, PropertyName*),
                     "VelmoEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName(VelmoEngine.AudioListener,System.Int32,VelmoEngine.PropertyName&)");
    PropertyName name{};
    s_Call(this, index, &name);
    return name;
}

// A float can be returned directly, so this call needs no pointer for its result.
float AudioListener::ReadExtensionPropertyValue(int32_t index)
{
    VELMO_AUDIO_CALL(float (*)(XentraObject*, int32_t), "VelmoEngine.AudioListener::ReadExtensionPropertyValue(System.Int32)");
    return s_Call(this, index);
}

// The name arrives by value and goes on by address, as the managed signature takes it by
// reference. HandOverProperties calls this after its reading loop, since cleared properties can no
// longer be handed over.
void AudioListener::ClearExtensionProperties(PropertyName extensionName)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, PropertyName*),
                     "VelmoEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties(VelmoEngine.AudioListener,VelmoEngine.PropertyName&)");
    s_Call(this, &extensionName);
}

// ---- AudioSource --------------------------------------------------------------------------------------

float AudioSource::get_volume()
{
    VELMO_AUDIO_CALL(FloatCall, "VelmoEngine.AudioSource::get_volume()");
    return s_Call(this);
}

void AudioSource::set_volume(float value)
{
    VELMO_AUDIO_CALL(SetFloatCall, "VelmoEngine.AudioSource::set_volume(System.Single)");
    s_Call(this, value);
}

void AudioSource::set_pitch(float value)
{
    VELMO_AUDIO_CALL(SetFloatCall, "VelmoEngine.AudioSource::set_pitch(System.Single)");
    s_Call(this, value);
}

float AudioSource::get_time()
{
    VELMO_AUDIO_CALL(FloatCall, "VelmoEngine.AudioSource::get_time()");
    return s_Call(this);
}

void AudioSource::set_time(float value)
{
    VELMO_AUDIO_CALL(SetFloatCall, "VelmoEngine.AudioSource::set_time(System.Single)");
    s_Call(this, value);
}

// An integer keeps neighbouring positions distinct even far into a clip, where the float of
// get_time grows coarser.
int32_t AudioSource::get_timeSamples()
{
    VELMO_AUDIO_CALL(int32_t (*)(XentraObject*), "VelmoEngine.AudioSource::get_timeSamples()");
    return s_Call(this);
}

// The result may be null, so InvokeOnAudioSourcePlay tests it before use.
AudioClip* AudioSource::get_clip()
{
    VELMO_AUDIO_CALL(XentraObject* (*)(XentraObject*), "VelmoEngine.AudioSource::get_clip()");
    return static_cast<AudioClip*>(s_Call(this));
}

void AudioSource::set_clip(AudioClip* clip)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, XentraObject*), "VelmoEngine.AudioSource::set_clip(VelmoEngine.AudioClip)");
    s_Call(this, clip);
}

void AudioSource::set_outputAudioMixerGroup(Audio::AudioMixerGroup* group)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, XentraObject*),
                     "VelmoEngine.AudioSource::set_outputAudioMixerGroup(VelmoEngine.Audio.AudioMixerGroup)");
    s_Call(this, group);
}

// The delay is unsigned and 64 bits wide, matching System.UInt64 in the signature. PlayNow is
// registered under the same script name as a second overload.
void AudioSource::Play(uint64_t delay)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, uint64_t), "VelmoEngine.AudioSource::Play(System.UInt64)");
    s_Call(this, delay);
}

// Leaves the source's extensions alone. The manager's Update finds out through get_isPlaying that
// the source has stopped, then calls OnStop and drops the extension when its stop check reaches
// it.
void AudioSource::Stop()
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*), "VelmoEngine.AudioSource::Stop()");
    s_Call(this);
}

// Polled by AudioExtensionManager::Update, together with get_enabled, to tell active extensions
// from those to retire.
bool AudioSource::get_isPlaying()
{
    VELMO_AUDIO_CALL(BoolCall, "VelmoEngine.AudioSource::get_isPlaying()");
    return s_Call(this);
}

bool AudioSource::get_loop()
{
    VELMO_AUDIO_CALL(BoolCall, "VelmoEngine.AudioSource::get_loop()");
    return s_Call(this);
}

// The bool becomes exactly 0 or 1, because SetIntCall takes an int32_t; set_playOnAwake does the
// same.
void AudioSource::set_loop(bool value)
{
    VELMO_AUDIO_CALL(SetIntCall, "VelmoEngine.AudioSource::set_loop(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

void AudioSource::set_playOnAwake(bool value)
{
    VELMO_AUDIO_CALL(SetIntCall, "VelmoEngine.AudioSource::set_playOnAwake(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

float AudioSource::get_panStereo()
{
    VELMO_AUDIO_CALL(FloatCall, "VelmoEngine.AudioSource::get_panStereo()");
    return s_Call(this);
}

void AudioSource::set_panStereo(float value)
{
    VELMO_AUDIO_CALL(SetFloatCall, "VelmoEngine.AudioSource::set_panStereo(System.Single)");
    s_Call(this, value);
}

void AudioSource::set_spatialBlend(float value)
{
    VELMO_AUDIO_CALL(SetFloatCall, "VelmoEngine.AudioSource::set_spatialBlend(System.Single)");
    s_Call(this, value);
}

// AddSpatializerExtension asks this each time a source starts and returns no extension when it is
// false, so a change of the setting counts from the next start.
bool AudioSource::get_spatializeInternal()
{
    VELMO_AUDIO_CALL(BoolCall, "VelmoEngine.AudioSource::get_spatializeInternal()");
    return s_Call(this);
}

void AudioSource::set_dopplerLevel(float value)
{
    VELMO_AUDIO_CALL(SetFloatCall, "VelmoEngine.AudioSource::set_dopplerLevel(System.Single)");
    s_Call(this, value);
}

void AudioSource::set_spread(float value)
{
    VELMO_AUDIO_CALL(SetFloatCall, "VelmoEngine.AudioSource::set_spread(System.Single)");
    s_Call(this, value);
}

void AudioSource::set_priority(int32_t value)
{
    VELMO_AUDIO_CALL(SetIntCall, "VelmoEngine.AudioSource::set_priority(System.Int32)");
    s_Call(this, value);
}

void AudioSource::set_minDistance(float value)
{
    VELMO_AUDIO_CALL(SetFloatCall, "VelmoEngine.AudioSource::set_minDistance(System.Single)");
    s_Call(this, value);
}

void AudioSource::set_maxDistance(float value)
{
    VELMO_AUDIO_CALL(SetFloatCall, "VelmoEngine.AudioSource::set_maxDistance(System.Single)");
    s_Call(this, value);
}

// The enum travels as its plain number, so the values of AudioRolloffMode have to agree with those
// the engine uses.
void AudioSource::set_rolloffMode(AudioRolloffMode value)
{
    VELMO_AUDIO_CALL(SetIntCall, "VelmoEngine.AudioSource::set_rolloffMode(VelmoEngine.AudioRolloffMode)");
    s_Call(this, static_cast<int32_t>(value));
}

// Begins the source's half of the five methods HandOverProperties needs. The rules are those of
// the listener's half: indices stay below this count, and reading comes before clearing.
int32_t AudioSource::GetNumExtensionProperties()
{
    VELMO_AUDIO_CALL(int32_t (*)(XentraObject*), "VelmoEngine.AudioSource::GetNumExtensionProperties()");
    return s_Call(this);
}

PropertyName AudioSource::ReadExtensionName(int32_t index)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, int32_t, PropertyName*),
                     "VelmoEngine.AudioSource::INTERNAL_CALL_ReadExtensionName(VelmoEngine.AudioSource,System.Int32,VelmoEngine.PropertyName&)");
    PropertyName name{};
    s_Call(this, index, &name);
    return name;
}

PropertyName AudioSource::ReadExtensionPropertyName(int32_t index)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, int32_t, PropertyName*),
                     "VelmoEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName(VelmoEngine.AudioSource,System.Int32,VelmoEngine.PropertyName&)");
    // Starting from a zeroed struct means the caller gets id 0, not leftover stack contents, if
    // the engine writes nothing.
    PropertyName name{};
    s_Call(this, index, &name);
    return name;
}

float AudioSource::ReadExtensionPropertyValue(int32_t index)
{
    VELMO_AUDIO_CALL(float (*)(XentraObject*, int32_t), "VelmoEngine.AudioSource::ReadExtensionPropertyValue(System.Int32)");
    return s_Call(this, index);
}

void AudioSource::ClearExtensionProperties(PropertyName extensionName)
{
    VELMO_AUDIO_CALL(void (*)(XentraObject*, PropertyName*),
                     "VelmoEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties(VelmoEngine.AudioSource,VelmoEngine.PropertyName&)");
    s_Call(this, &extensionName);
}

// ---- registration ---------------------------------------------------------------------------------------

void RegisterAudioModuleClasses(XentraImage* image)
{
    // The playable structs hold the playable handle of the animation module.
    xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.AnimationModule.dll");

    const char* ns = "VelmoEngine";
    const char* audioNs = "VelmoEngine.Audio";
    // In .NET metadata constructors carry a special-name flag that sets them apart from ordinary
    // methods; the static constructor below gets it too.
    const uint16_t ctor = kXentraMethodPublic | kXentraMethodSpecialName;
    const uint16_t cctor = kXentraMethodPrivate | kXentraMethodSpecialName;
    const uint16_t virt = kXentraMethodPublic | kXentraMethodVirtual;
    const uint16_t internalStatic = 0x3;
    // Abstract and sealed together are how .NET metadata expresses a static class: no instance can
    // be made and nothing can derive from it.
    const uint32_t staticClass = kXentraTypeAttrPublic | kXentraTypeAttrSealed | kXentraTypeAttrAbstract;
    const uint32_t sealed = kXentraTypeAttrPublic | kXentraTypeAttrSealed;

    // Scripts see the names given here, while the numbers are taken from the C++ enum, so the two
    // declarations cannot drift apart.
    XentraClassBuilder<AudioRolloffMode>(image, ns, "AudioRolloffMode")
        .Value("Logarithmic", AudioRolloffMode::Logarithmic)
        .Value("Linear", AudioRolloffMode::Linear)
        .Value("Custom", AudioRolloffMode::Custom);

    // The strings are the names on the script side. A C++ method can be renamed freely as long as
    // its string stays the same, but changing the string breaks scripts that use it.
    XentraClassBuilder<Audio::AudioMixer, Object>(image, audioNs, "AudioMixer", sealed)
        .Method("SetFloat", &Audio::AudioMixer::SetFloat)
        .Method("GetFloat", &Audio::AudioMixer::GetFloat);
    XentraClassBuilder<Audio::AudioMixerGroup, Object>(image, audioNs, "AudioMixerGroup").Method("get_audioMixer", &Audio::AudioMixerGroup::get_audioMixer);
    XentraClassBuilder<Audio::AudioMixerSnapshot, Object>(image, audioNs, "AudioMixerSnapshot")
        .Method("TransitionTo", &Audio::AudioMixerSnapshot::TransitionTo);
    // The playable types name no base class, unlike the mixer classes above, and keep their handle
    // in a private field.
    XentraClassBuilder<Audio::AudioClipPlayable>(image, audioNs, "AudioClipPlayable")
        .Field("m_Handle", &Audio::AudioClipPlayable::m_Handle, kXentraFieldPrivate)
        .Method("GetHandle", &Audio::AudioClipPlayable::GetHandle)
        .Method("Equals", &Audio::AudioClipPlayable::Equals);
    XentraClassBuilder<Audio::AudioMixerPlayable>(image, audioNs, "AudioMixerPlayable")
        .Field("m_Handle", &Audio::AudioMixerPlayable::m_Handle, kXentraFieldPrivate)
        .Method("GetHandle", &Audio::AudioMixerPlayable::GetHandle)
        .Method("Equals", &Audio::AudioMixerPlayable::Equals);
    XentraClassBuilder<Audio::AudioPlayableOutput>(image, audioNs, "AudioPlayableOutput")
        .Field("m_Handle", &Audio::AudioPlayableOutput::m_Handle, kXentraFieldPrivate)
        .Field("m_Version", &Audio::AudioPlayableOutput::m_Version, kXentraFieldPrivate);

    // The class is created before its two delegates because NestedIn needs it. Its own members
    // wait until the delegates exist, because the callback fields have those types.
    XentraClass* clip = XentraClassBuilder<AudioClip, Object>(image, ns, "AudioClip", sealed);
    // A failed creation ends the registration here, which leaves the classes further down
    // unregistered.
    if (!clip)
        return;
    XentraClassBuilder<AudioClip::PCMReaderCallback, XentraMulticastDelegate>(image, "", "PCMReaderCallback", sealed)
        .Method("Invoke", &AudioClip::PCMReaderCallback::Invoke, virt)
        .NestedIn(clip);
    XentraClassBuilder<AudioClip::PCMSetPositionCallback, XentraMulticastDelegate>(image, "", "PCMSetPositionCallback", sealed)
        .Method("Invoke", &AudioClip::PCMSetPositionCallback::Invoke, virt)
        .NestedIn(clip);
    // This form of the builder takes a class that already exists and adds members to it, where the
    // form with an image and a name makes a new one.
    XentraClassBuilder<AudioClip>(clip)
        .Field("m_PCMReaderCallback", &AudioClip::m_PCMReaderCallback, kXentraFieldPrivate)
        .Field("m_PCMSetPositionCallback", &AudioClip::m_PCMSetPositionCallback, kXentraFieldPrivate)
        .Method(".ctor", &AudioClip::Ctor, ctor)
        .Method("get_length", &AudioClip::get_length)
        .Method("LoadAudioData", &AudioClip::LoadAudioData)
        .Method("UnloadAudioData", &AudioClip::UnloadAudioData)
        .Method("get_ambisonic", &AudioClip::get_ambisonic)
        .Method("get_loadState", &AudioClip::get_loadState)
        .Method("Create", &AudioClip::Create)
        .Method("InvokePCMReaderCallback_Internal", &AudioClip::InvokePCMReaderCallback_Internal, kXentraMethodPrivate)
        .Method("InvokePCMSetPositionCallback_Internal", &AudioClip::InvokePCMSetPositionCallback_Internal, kXentraMethodPrivate);

    // The extensions and the components refer to each other: the classes
    // first, the extensions' fields once the components are known.
    XentraClass* sourceExtension =
        XentraClassBuilder<SourceAudioExtension, Object>(image, ns, "SourceAudioExtension", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
            .Method(".ctor", &SourceAudioExtension::Ctor, ctor);
    XentraClass* listenerExtension =
        XentraClassBuilder<ListenerAudioExtension, Object>(image, ns, "ListenerAudioExtension", kXentraTypeAttrPublic | kXentraTypeAttrAbstract)
            .Method(".ctor", &ListenerAudioExtension::Ctor, ctor);
    // Both classes are needed further down, as field types of the components and as the classes
    // reopened for their own fields.
    if (!sourceExtension || !listenerExtension)
        return;

    // Has to come before the listener and the source, which name it as their base class.
    XentraClassBuilder<AudioBehaviour, Behaviour>(image, ns, "AudioBehaviour");
    // The script field is called spatializerExtension while the C++ member is
    // m_SpatializerExtension. The five property methods are private to scripts, and the manager
    // calls them directly from C++.
    XentraClassBuilder<AudioListener, AudioBehaviour>(image, ns, "AudioListener", sealed)
        .Field("spatializerExtension", &AudioListener::m_SpatializerExtension, kXentraFieldPrivate)
        .Method("set_volume", &AudioListener::set_volume)
        .Method("GetNumExtensionProperties", &AudioListener::GetNumExtensionProperties, kXentraMethodPrivate)
        .Method("ReadExtensionName", &AudioListener::ReadExtensionName, kXentraMethodPrivate)
        .Method("ReadExtensionPropertyName", &AudioListener::ReadExtensionPropertyName, kXentraMethodPrivate)
        .Method("ReadExtensionPropertyValue", &AudioListener::ReadExtensionPropertyValue, kXentraMethodPrivate)
        .Method("ClearExtensionProperties", &AudioListener::ClearExtensionProperties, kXentraMethodPrivate)
        .Method("AddSpatializerExtension", &AudioListener::AddSpatializerExtension, kXentraMethodPrivate);
    // Play is registered twice, once for the method with a delay and once for PlayNow, so scripts
    // see two overloads of one name. The two extension fields are separate slots, which lets a
    // source hold a spatializer and a decoder side by side.
    XentraClassBuilder<AudioSource, AudioBehaviour>(image, ns, "AudioSource", sealed)
        .Field("spatializerExtension", &AudioSource::m_SpatializerExtension, kXentraFieldPrivate)
        .Field("ambisonicExtension", &AudioSource::m_AmbisonicExtension, kXentraFieldPrivate)
        .Method("get_volume", &AudioSource::get_volume)
        .Method("set_volume", &AudioSource::set_volume)
        .Method("set_pitch", &AudioSource::set_pitch)
        .Method("get_time", &AudioSource::get_time)
        .Method("set_time", &AudioSource::set_time)
        .Method("get_timeSamples", &AudioSource::get_timeSamples)
        .Method("get_clip", &AudioSource::get_clip)
        .Method("set_clip", &AudioSource::set_clip)
        .Method("set_outputAudioMixerGroup", &AudioSource::set_outputAudioMixerGroup)
        .Method("Play", &AudioSource::Play)
        .Method("Play", &AudioSource::PlayNow)
        .Method("Stop", &AudioSource::Stop)
        .Method("get_isPlaying", &AudioSource::get_isPlaying)
        .Method("get_loop", &AudioSource::get_loop)
        .Method("set_loop", &AudioSource::set_loop)
        .Method("set_playOnAwake", &AudioSource::set_playOnAwake)
        .Method("get_panStereo", &AudioSource::get_panStereo)
        .Method("set_panStereo", &AudioSource::set_panStereo)
        .Method("set_spatialBlend", &AudioSource::set_spatialBlend)
        .Method("get_spatialize", &AudioSource::get_spatialize)
        .Method("get_spatializeInternal", &AudioSource::get_spatializeInternal, kXentraMethodPrivate)
        .Method("set_dopplerLevel", &AudioSource::set_dopplerLevel)
        .Method("set_spread", &AudioSource::set_spread)
        .Method("set_priority", &AudioSource::set_priority)
        .Method("set_minDistance", &AudioSource::set_minDistance)
        .Method("set_maxDistance", &AudioSource::set_maxDistance)
        .Method("set_rolloffMode", &AudioSource::set_rolloffMode)
        .Method("GetNumExtensionProperties", &AudioSource::GetNumExtensionProperties, kXentraMethodPrivate)
        .Method("ReadExtensionName", &AudioSource::ReadExtensionName, kXentraMethodPrivate)
        .Method("ReadExtensionPropertyName", &AudioSource::ReadExtensionPropertyName, kXentraMethodPrivate)
        .Method("ReadExtensionPropertyValue", &AudioSource::ReadExtensionPropertyValue, kXentraMethodPrivate)
        .Method("ClearExtensionProperties", &AudioSource::ClearExtensionProperties, kXentraMethodPrivate)
        .Method("AddSpatializerExtension", &AudioSource::AddSpatializerExtension, kXentraMethodPrivate)
        .Method("AddAmbisonicExtension", &AudioSource::AddAmbisonicExtension, kXentraMethodPrivate);

    // The order is the same as for AudioClip: the outer class, then its nested delegate, then the
    // members that use the delegate type.
    XentraClass* settings = XentraClassBuilder<AudioSettings, XentraObject>(image, ns, "AudioSettings", staticClass);
    if (!settings)
        return;
    XentraClassBuilder<AudioSettings::ConfigurationChangedHandler, XentraMulticastDelegate>(image, "", "ConfigurationChangedHandler", sealed)
        .Method("Invoke", &AudioSettings::ConfigurationChangedHandler::Invoke, virt)
        .NestedIn(settings);
    // The field is bound to the C++ static, so script code and the add and remove methods here
    // work on one and the same chain.
    XentraClassBuilder<AudioSettings>(settings)
        .StaticField("OnAudioConfigurationChanged", &AudioSettings::OnAudioConfigurationChanged, kXentraFieldPrivate)
        .Method("add_OnAudioConfigurationChanged", &AudioSettings::add_OnAudioConfigurationChanged)
        .Method("remove_OnAudioConfigurationChanged", &AudioSettings::remove_OnAudioConfigurationChanged)
        .Method("GetSpatializerPluginName", &AudioSettings::GetSpatializerPluginName)
        .Method("GetAmbisonicDecoderPluginName", &AudioSettings::GetAmbisonicDecoderPluginName)
        .Method("InvokeOnAudioConfigurationChanged", &AudioSettings::InvokeOnAudioConfigurationChanged, internalStatic)
        .Method("InvokeOnAudioManagerUpdate", &AudioSettings::InvokeOnAudioManagerUpdate, internalStatic)
        .Method("InvokeOnAudioSourcePlay", &AudioSettings::InvokeOnAudioSourcePlay, internalStatic);

    // AudioSource and AudioListener are registered by now, so the references from the extensions
    // back to them can be given their types. managerIndex is the script-side name of
    // m_ExtManagerIndex.
    XentraClassBuilder<SourceAudioExtension>(sourceExtension)
        .Field("audioSource", &SourceAudioExtension::m_AudioSource, kXentraFieldPrivate)
        .Field("managerIndex", &SourceAudioExtension::m_ExtManagerIndex, kXentraFieldPrivate);
    XentraClassBuilder<ListenerAudioExtension>(listenerExtension).Field("audioListener", &ListenerAudioExtension::m_AudioListener, kXentraFieldPrivate);

    // Registered before ExtensionEntry, which has two fields of this type. The entry in turn comes
    // before the manager, whose three entry lists hold it.
    XentraClassBuilder<ExtensionTypeRef, XentraObject>(image, ns, "ExtensionTypeRef", kXentraTypeAttrSealed)
        .Field("m_Namespace", &ExtensionTypeRef::m_Namespace, kXentraFieldPrivate)
        .Field("m_ClassName", &ExtensionTypeRef::m_ClassName, kXentraFieldPrivate)
        .Field("m_AssemblyName", &ExtensionTypeRef::m_AssemblyName, kXentraFieldPrivate)
        .Field("m_CachedType", &ExtensionTypeRef::m_CachedType, kXentraFieldPrivate)
        .Field("m_Resolved", &ExtensionTypeRef::m_Resolved, kXentraFieldPrivate)
        .Method("GetExtensionType", &ExtensionTypeRef::GetExtensionType);
    XentraClassBuilder<ExtensionEntry, XentraObject>(image, ns, "ExtensionEntry", kXentraTypeAttrSealed)
        .Field("pluginName", &ExtensionEntry::m_PluginName, kXentraFieldPrivate)
        .Field("extensionType", &ExtensionEntry::m_ExtensionType, kXentraFieldPrivate)
        .Field("m_SecondExtensionType", &ExtensionEntry::m_SecondExtensionType, kXentraFieldPrivate);

    // AddSpatializerExtension has one overload for sources and one for listeners. Taking its
    // address without a cast would be ambiguous, so each overload is picked through one of these
    // types.
    typedef SourceAudioExtension* (*SourceAdd)(AudioSource*);
    typedef ListenerAudioExtension* (*ListenerAdd)(AudioListener*);
    // The static fields are bound to the variables in AudioExtensionManager.cpp, so the runtime
    // and the native code share one state. The two AddSpatializerExtension entries have the same
    // name and differ in their parameter type.
    XentraClassBuilder<AudioExtensionManager, XentraObject>(image, ns, "AudioExtensionManager", kXentraTypeAttrSealed | kXentraTypeAttrAbstract)
        .StaticField("listenerEntries", &AudioExtensionManager::s_ListenerEntries, kXentraFieldPrivate)
        .StaticField("sourceSpatializerEntries", &AudioExtensionManager::s_SourceSpatializerEntries, kXentraFieldPrivate)
        .StaticField("sourceAmbisonicEntries", &AudioExtensionManager::s_SourceAmbisonicEntries, kXentraFieldPrivate)
        .StaticField("activeSourceExtensions", &AudioExtensionManager::s_ActiveSourceExtensions, kXentraFieldPrivate)
        .StaticField("nextStopCheckIndex", &AudioExtensionManager::s_NextStopCheckIndex, kXentraFieldPrivate)
        .StaticField("builtinsRegistered", &AudioExtensionManager::s_BuiltinsRegistered, kXentraFieldPrivate)
        .StaticField("currentSpatializerName", &AudioExtensionManager::s_CurrentSpatializerName, kXentraFieldPrivate)
        .StaticField("sourceExtensionName", &AudioExtensionManager::s_SourceExtensionName, kXentraFieldPrivate)
        .StaticField("listenerExtensionName", &AudioExtensionManager::s_ListenerExtensionName, kXentraFieldPrivate)
        .Method(".cctor", &AudioExtensionManager::Cctor, cctor)
        .Method("GetAudioListener", &AudioExtensionManager::GetAudioListener, internalStatic)
        .Method("AddSpatializerExtension", static_cast<SourceAdd>(&AudioExtensionManager::AddSpatializerExtension), internalStatic)
        .Method("AddAmbisonicDecoderExtension", &AudioExtensionManager::AddAmbisonicDecoderExtension, internalStatic)
        .Method("AddSpatializerExtension", static_cast<ListenerAdd>(&AudioExtensionManager::AddSpatializerExtension), internalStatic)
        .Method("GetSourceSpatializerExtensionType", &AudioExtensionManager::GetSourceSpatializerExtensionType, internalStatic)
        .Method("GetListenerSpatializerExtensionType", &AudioExtensionManager::GetListenerSpatializerExtensionType, internalStatic)
        .Method("GetListenerSecondExtensionType", &AudioExtensionManager::GetListenerSecondExtensionType, internalStatic)
        .Method("AddExtensionToManager", &AudioExtensionManager::AddExtensionToManager, internalStatic)
        .Method("RemoveExtensionFromManager", &AudioExtensionManager::RemoveExtensionFromManager, internalStatic)
        .Method("GetReadyToPlay", &AudioExtensionManager::GetReadyToPlay, internalStatic)
        .Method("Update", &AudioExtensionManager::Update, internalStatic)
        .Method("RegisterBuiltinDefinitions", &AudioExtensionManager::RegisterBuiltinDefinitions, internalStatic);
}

// Gives the runtime the assembly name together with the function that registers its classes.
// kAudioModuleAssembly in AudioExtensionManager.cpp repeats this name, so a change here needs the
// same change there.
void DeclareAudioModuleAssembly() { xentra_declare_assembly("VelmoEngine.AudioModule.dll", &RegisterAudioModuleClasses); }
} // namespace VelmoEngine
