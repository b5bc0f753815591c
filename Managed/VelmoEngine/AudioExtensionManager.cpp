// The audio extension manager: which script-side extension type belongs to
// the spatializer and ambisonic decoder the audio settings name, making the
// extension when a source starts playing, handing it the properties scripts
// stored on the native component, and ticking and retiring playing ones.

#include <string>

#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace
{
// ExtensionTypeRef::GetExtensionType opens this assembly first. The name has to stay equal to the
// one DeclareAudioModuleAssembly gives the runtime, or extension types in this module are not
// found through it.
const char kAudioModuleAssembly[] = "VelmoEngine.AudioModule.dll";

PropertyName NameOf(XentraString* text)
{
    static InternalCall<int32_t (*)(XentraString*, PropertyName*)> s_Call(
        "VelmoEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,VelmoEngine.PropertyName&)");
    PropertyName name{};
    s_Call(text, &name);
    return name;
}

PropertyName NameOf(const char* text)
{
    return NameOf(xentra_string_new(text));
}

std::string Utf8(XentraString* s) { return s ? std::string(xentra_string_to_utf8(s).c_str()) : std::string(); }

bool SameName(PropertyName a, PropertyName b) { return a.id == b.id; }

// Makes an object of the type and runs its constructor; null when there is no type. An exception
// from the constructor is raised here, so a half-built extension does not reach a component's
// slot.
XentraObject* NewOfType(XentraReflectionType* type)
{
    if (!type || !type->klass)
        return nullptr;
    XentraObject* object = xentra_object_new(type->klass);
    if (object)
        if (XentraException* exception = xentra_runtime_object_init(object))
            xentra_raise_exception(exception);
    return object;
}

// The object when it is of the wanted class, else null.
template<class T>
T* As(XentraObject* object)
{
    // These tests guard the static_cast: an entry may name a class of another kind, and that has
    // to yield null, not a wrongly typed pointer.
    XentraClass* wanted = XentraClassOf<T>::Get();
    return object && wanted && object->GetClass()->IsSubclassOfClass(wanted) ? static_cast<T*>(object) : nullptr;
}

XentraListRef<ExtensionEntry*> NewEntryList()
{
    XentraListRef<ExtensionEntry*> list;
    list.list = xentra_list_new(XentraClassOf<XentraListRef<ExtensionEntry*> >::Get(), 0);
    return list;
}

// Callers go on to use the pointer they have just tested, so they depend on this raise not
// returning to them.
void RaiseNull()
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().nullReferenceException, ""));
}

// Hands the properties stored on the component under the extension's name
// to the new extension, then clears them on the component.
template<class Component, class Extension>
void HandOverProperties(Component* component, Extension* extension, PropertyName& extensionName, XentraReflectionType* type)
{
    // extensionName refers to one of the manager's statics, so a name worked out here on the first
    // hand-over is kept for later ones. Id 0 marks it as not yet known.
    if (extensionName.id == 0 && type && type->klass)
        extensionName = NameOf(type->klass->GetName());
    // The component keeps its properties in one indexed list, whichever extension they belong to.
    // With three stored under the names A, B and A, an extension named A gets those at 0 and 2.
    for (int32_t i = 0; i < component->GetNumExtensionProperties(); ++i)
        if (SameName(component->ReadExtensionName(i), extensionName))
            extension->SetExtensionProperty(component->ReadExtensionPropertyName(i), component->ReadExtensionPropertyValue(i));
    // Clearing waits until the loop is done, since the loop reads the component's live count and
    // indices, which a removal could shift.
    component->ClearExtensionProperties(extensionName);
}

// Removes without shifting by moving the last item into the gap, so order is not kept. With items
// a, b, c, d and index 1 the list becomes a, d, c, and the stored index of d changes from 3 to 1.
// The index must be below the size, and the removed extension's own m_ExtManagerIndex is left for
// the caller to reset.
void RemoveAt(XentraListRef<SourceAudioExtension*>& list, int32_t index)
{
    XentraList* raw = list.Get();
    SourceAudioExtension** items = static_cast<SourceAudioExtension**>(raw->items->GetElements());
    const int32_t last = raw->size - 1;
    items[index] = items[last];
    if (items[index])
        items[index]->m_ExtManagerIndex = index;
    // Emptying the vacated slot stops the array from keeping the object reachable for the garbage
    // collector.
    items[last] = nullptr;
    raw->size = last;
    ++raw->version;
}
} // namespace

// The three entry lists are filled through AddEntry and searched front to back, so an entry added
// earlier is tried before a later one for the same plug-in.
XentraListRef<ExtensionEntry*> AudioExtensionManager::s_ListenerEntries;
XentraListRef<ExtensionEntry*> AudioExtensionManager::s_SourceSpatializerEntries;
XentraListRef<ExtensionEntry*> AudioExtensionManager::s_SourceAmbisonicEntries;
// Extensions that were started and not yet retired. The m_ExtManagerIndex of an extension is its
// position here, which lets RemoveExtensionFromManager find it without a search.
XentraListRef<SourceAudioExtension*> AudioExtensionManager::s_ActiveSourceExtensions;
// Where the stop check in Update resumes; it outlives the call so that successive ticks work their
// way round the list.
int32_t AudioExtensionManager::s_NextStopCheckIndex = 0;
bool AudioExtensionManager::s_BuiltinsRegistered = false;
PropertyName AudioExtensionManager::s_CurrentSpatializerName{};
PropertyName AudioExtensionManager::s_SourceExtensionName{};
PropertyName AudioExtensionManager::s_ListenerExtensionName{};

// ---- the type references -------------------------------------------------------------------------------

XentraReflectionType* ExtensionTypeRef::GetExtensionType()
{
    // The flag, not the type, shows that the search was made, so a miss is remembered too: after
    // one, this returns null while the flag stays set, even if the class becomes available later.
    if (m_Resolved)
        return m_CachedType;
    m_Resolved = true;
    const std::string nameSpace = Utf8(m_Namespace), className = Utf8(m_ClassName), assembly = Utf8(m_AssemblyName);
    // First in the audio module, then in the assembly the reference names.
    const char* const assemblies[] = {kAudioModuleAssembly, assembly.c_str()};
    for (const char* name : assemblies)
    {
        if (!*name)
            continue;
        XentraAssembly* opened = xentra_domain_assembly_open(xentra_domain_get(), name);
        XentraImage* image = opened ? xentra_assembly_get_image(opened) : nullptr;
        XentraClass* klass = image ? xentra_class_from_name(image, nameSpace.c_str(), className.c_str()) : nullptr;
        if (klass)
        {
            m_CachedType = xentra_class_get_type_object(klass);
            break;
        }
    }
    return m_CachedType;
}

// ---- components' own extension slots -----------------------------------------------------------------

SourceAudioExtension* AudioSource::AddSpatializerExtension(XentraReflectionType* extensionType)
{
    // The slot is filled once: a later call returns the extension already there, whatever type it
    // asks for. A type that is missing or is no SourceAudioExtension leaves the slot null, so
    // another can still be tried.
    if (!m_SpatializerExtension)
        m_SpatializerExtension = As<SourceAudioExtension>(NewOfType(extensionType));
    return m_SpatializerExtension;
}

SourceAudioExtension* AudioSource::AddAmbisonicExtension(XentraReflectionType* extensionType)
{
    if (!m_AmbisonicExtension)
        m_AmbisonicExtension = As<SourceAudioExtension>(NewOfType(extensionType));
    return m_AmbisonicExtension;
}

ListenerAudioExtension* AudioListener::AddSpatializerExtension(XentraReflectionType* extensionType)
{
    if (!m_SpatializerExtension)
        m_SpatializerExtension = As<ListenerAudioExtension>(NewOfType(extensionType));
    return m_SpatializerExtension;
}

// ---- the manager ---------------------------------------------------------------------------------------

void AudioExtensionManager::Cctor()
{
    s_ListenerEntries = NewEntryList();
    s_SourceSpatializerEntries = NewEntryList();
    s_SourceAmbisonicEntries = NewEntryList();
    s_ActiveSourceExtensions.list = xentra_list_new(XentraClassOf<XentraListRef<SourceAudioExtension*> >::Get(), 0);
    s_NextStopCheckIndex = 0;
    s_BuiltinsRegistered = false;
    s_CurrentSpatializerName = PropertyName{};
    s_SourceExtensionName = PropertyName{};
    s_ListenerExtensionName = PropertyName{};
}

AudioListener* AudioExtensionManager::GetAudioListener()
{
    static InternalCall<XentraObject* (*)()> s_Call("VelmoEngine.AudioExtensionManager::GetAudioListener()");
    return static_cast<AudioListener*>(s_Call());
}

void AudioExtensionManager::RegisterBuiltinDefinitions()
{
    // Native callers can arrive before the runtime has run the static constructor.
    if (!s_ActiveSourceExtensions)
        Cctor();
    if (s_BuiltinsRegistered)
        return;
    s_BuiltinsRegistered = true;
    // The plug-in names are read; this engine ships no built-in extension types.
    (void)AudioSettings::GetSpatializerPluginName();
    (void)AudioSettings::GetAmbisonicDecoderPluginName();
}

// The list numbers are 0 for listener entries, 1 for source spatializers and 2 for source
// ambisonic decoders. Another number or a null entry is ignored without an error, and duplicates
// are kept.
void AudioExtensionManager::AddEntry(int32_t list, ExtensionEntry* entry)
{
    RegisterBuiltinDefinitions();
    XentraListRef<ExtensionEntry*>* lists[] = {&s_ListenerEntries, &s_SourceSpatializerEntries, &s_SourceAmbisonicEntries};
    if (list >= 0 && list < 3 && entry)
        lists[list]->Add(entry);
}

SourceAudioExtension* AudioExtensionManager::AddSpatializerExtension(AudioSource* source)
{
    if (!Object::op_Implicit(source))
        RaiseNull();
    RegisterBuiltinDefinitions();
    // This test comes before the one for an existing extension, so a source with spatializing
    // switched off gets null even when its slot is filled.
    if (!source->get_spatializeInternal())
        return nullptr;
    if (source->m_SpatializerExtension)
        return source->m_SpatializerExtension;
    const PropertyName plugin = NameOf(AudioSettings::GetSpatializerPluginName());
    for (int32_t i = 0; i < s_SourceSpatializerEntries.Count(); ++i)
    {
        ExtensionEntry* entry = s_SourceSpatializerEntries.At(i);
        if (!entry || !SameName(entry->m_PluginName, plugin) || !entry->m_ExtensionType)
            continue;
        XentraReflectionType* type = entry->m_ExtensionType->GetExtensionType();
        // An entry whose type cannot be resolved or made does not end the search; the next entry
        // for the same plug-in is tried.
        if (SourceAudioExtension* extension = source->AddSpatializerExtension(type))
        {
            extension->m_AudioSource = source;
            source->m_SpatializerExtension = extension;
            HandOverProperties(source, extension, s_SourceExtensionName, type);
            return extension;
        }
    }
    return nullptr;
}

SourceAudioExtension* AudioExtensionManager::AddAmbisonicDecoderExtension(AudioSource* source)
{
    if (!Object::op_Implicit(source))
        RaiseNull();
    // Unlike the spatializer path, this one asks for no setting on the source and hands over no
    // stored properties. InvokeOnAudioSourcePlay decides beforehand whether the clip calls for a
    // decoder.
    RegisterBuiltinDefinitions();
    if (source->m_AmbisonicExtension)
        return source->m_AmbisonicExtension;
    const PropertyName plugin = NameOf(AudioSettings::GetAmbisonicDecoderPluginName());
    for (int32_t i = 0; i < s_SourceAmbisonicEntries.Count(); ++i)
    {
        ExtensionEntry* entry = s_SourceAmbisonicEntries.At(i);
        if (!entry || !SameName(entry->m_PluginName, plugin) || !entry->m_ExtensionType)
            continue;
        if (SourceAudioExtension* extension = source->AddAmbisonicExtension(entry->m_ExtensionType->GetExtensionType()))
        {
            extension->m_AudioSource = source;
            source->m_AmbisonicExtension = extension;
            return extension;
        }
    }
    return nullptr;
}

ListenerAudioExtension* AudioExtensionManager::AddSpatializerExtension(AudioListener* listener)
{
    if (!Object::op_Implicit(listener))
        RaiseNull();
    RegisterBuiltinDefinitions();
    if (listener->m_SpatializerExtension)
        return listener->m_SpatializerExtension;
    const PropertyName spatializer = NameOf(AudioSettings::GetSpatializerPluginName());
    const PropertyName decoder = NameOf(AudioSettings::GetAmbisonicDecoderPluginName());
    for (int32_t i = 0; i < s_ListenerEntries.Count(); ++i)
    {
        ExtensionEntry* entry = s_ListenerEntries.At(i);
        // A listener entry may belong to either plug-in, so one made for the ambisonic decoder
        // serves even when no entry names the spatializer.
        if (!entry || !entry->m_ExtensionType || !(SameName(entry->m_PluginName, spatializer) || SameName(entry->m_PluginName, decoder)))
            continue;
        XentraReflectionType* type = entry->m_ExtensionType->GetExtensionType();
        if (ListenerAudioExtension* extension = listener->AddSpatializerExtension(type))
        {
            extension->m_AudioListener = listener;
            listener->m_SpatializerExtension = extension;
            HandOverProperties(listener, extension, s_ListenerExtensionName, type);
            return extension;
        }
    }
    return nullptr;
}

namespace
{
// The list comes by reference because the registration call below may run Cctor, which replaces
// it; a copy taken earlier would still be without a list.
XentraReflectionType* FirstMatchingType(XentraListRef<ExtensionEntry*>& entries, bool second)
{
    AudioExtensionManager::RegisterBuiltinDefinitions();
    const PropertyName plugin = NameOf(AudioSettings::GetSpatializerPluginName());
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        ExtensionEntry* entry = entries.At(i);
        if (entry && SameName(entry->m_PluginName, plugin))
        {
            // The first entry for the plug-in decides, even when its reference is null or does not
            // resolve, whereas AddSpatializerExtension goes on to later entries.
            ExtensionTypeRef* ref = second ? entry->m_SecondExtensionType : entry->m_ExtensionType;
            return ref ? ref->GetExtensionType() : nullptr;
        }
    }
    return nullptr;
}
} // namespace

XentraReflectionType* AudioExtensionManager::GetSourceSpatializerExtensionType() { return FirstMatchingType(s_SourceSpatializerEntries, false); }
XentraReflectionType* AudioExtensionManager::GetListenerSpatializerExtensionType() { return FirstMatchingType(s_ListenerEntries, false); }
XentraReflectionType* AudioExtensionManager::GetListenerSecondExtensionType() { return FirstMatchingType(s_ListenerEntries, true); }

void AudioExtensionManager::AddExtensionToManager(SourceAudioExtension* extension)
{
    RegisterBuiltinDefinitions();
    // An index of -1 means the extension is not in the list. Without this test a source played
    // twice would be listed twice and updated twice per tick.
    if (!extension || extension->m_ExtManagerIndex != -1)
        return;
    s_ActiveSourceExtensions.Add(extension);
    extension->m_ExtManagerIndex = s_ActiveSourceExtensions.Count() - 1;
}

void AudioExtensionManager::RemoveExtensionFromManager(SourceAudioExtension* extension)
{
    RegisterBuiltinDefinitions();
    if (!extension)
        return;
    const int32_t index = extension->m_ExtManagerIndex;
    if (index >= 0 && index < s_ActiveSourceExtensions.Count())
        RemoveAt(s_ActiveSourceExtensions, index);
    extension->m_ExtManagerIndex = -1;
}

// OnPlay runs at every start, also for an extension still listed from an earlier one. Null is
// accepted, so callers can pass on whatever the Add methods return.
void AudioExtensionManager::GetReadyToPlay(SourceAudioExtension* extension)
{
    if (!extension)
        return;
    extension->OnPlay();
    AddExtensionToManager(extension);
}

void AudioExtensionManager::Update()
{
    RegisterBuiltinDefinitions();
    // 1: follow a change of the spatializer plug-in.
    const PropertyName current = NameOf(AudioSettings::GetSpatializerPluginName());
    if (!SameName(current, s_CurrentSpatializerName))
    {
        s_CurrentSpatializerName = current;
        if (XentraReflectionType* type = GetSourceSpatializerExtensionType())
            s_SourceExtensionName = NameOf(type->klass->GetName());
        if (GetListenerSecondExtensionType())
            if (XentraReflectionType* type = GetListenerSpatializerExtensionType())
                s_ListenerExtensionName = NameOf(type->klass->GetName());
    }
    // 2: the listener's extension.
    AudioListener* listener = GetAudioListener();
    if (Object::op_Implicit(listener))
        if (ListenerAudioExtension* extension = AddSpatializerExtension(listener))
            extension->OnUpdate();
    // 3: every playing source's extension.
    for (int32_t i = 0; i < s_ActiveSourceExtensions.Count(); ++i)
        if (SourceAudioExtension* extension = s_ActiveSourceExtensions.At(i))
            extension->OnUpdate();
    // 4: retire a share of the stopped ones.
    const int32_t count = s_ActiveSourceExtensions.Count();
    // Removals since the last tick may have shortened the list below the saved position.
    if (s_NextStopCheckIndex >= count)
        s_NextStopCheckIndex = 0;
    // A tick checks an eighth of the list plus one, so the work is spread over several ticks and a
    // short list still gets a check: 5 extensions give 1, 20 give 3.
    const int32_t toCheck = count / 8 + 1;
    for (int32_t checked = 0; checked < toCheck && s_ActiveSourceExtensions.Count() > 0; ++checked)
    {
        SourceAudioExtension* extension = s_ActiveSourceExtensions.At(s_NextStopCheckIndex);
        AudioSource* source = extension ? extension->m_AudioSource : nullptr;
        // A source that is gone, disabled or not playing counts as stopped. The object test comes
        // first because the two getters are called on the source.
        if (Object::op_Implicit(source) && source->get_enabled() && source->get_isPlaying())
        {
            if (++s_NextStopCheckIndex >= s_ActiveSourceExtensions.Count())
                s_NextStopCheckIndex = 0;
            continue;
        }
        if (extension)
        {
            // The extension leaves the list but stays in its source's slot, so the next start can
            // reuse it. The position is not advanced: the removal puts the last item there, and
            // the next round checks that one.
            extension->OnStop();
            RemoveExtensionFromManager(extension);
        }
        else
            RemoveAt(s_ActiveSourceExtensions, s_NextStopCheckIndex);
        if (s_NextStopCheckIndex >= s_ActiveSourceExtensions.Count())
            s_NextStopCheckIndex = 0;
    }
}
} // namespace VelmoEngine
