/*
 * Connects engine messages, modules and audio playback to code that content plugs in. Trigger and
 * collision messages go through one-argument delegates, and a message with no subscriber is
 * dropped. The audio part passes playback positions, counted in samples, to a marker track and
 * does nothing while no track is set. The other two types host a single module and carry six
 * numbers.
 */
#include "Managed/Game/ActivityRoom/RelayBehaviours.h"

#include "Managed/Game/Core/RequiredObject.h"
#include "Managed/Game/Framework/ManagedCalls.h"
#include "Managed/Game/Framework/MusicManager.h"
#include "Managed/VelmoEngine/AudioModule.h"
#include "Managed/VelmoEngine/PhysicsApi.h"

namespace Game
{
using VelmoEngine::Object;

void RelayDelegate::Invoke(XentraObject* argument)
{
    // The delegate call takes its arguments as an array of pointers, here with a single entry.
    void* args[1] = {argument};
    InvokeDelegateOrRaise(this, args);
}

RelayDelegate* RelayDelegate::Create(XentraObject* target, const char* methodName)
{
    // The final 1 is the parameter count, so the named method must take exactly one argument. The
    // class binding is read here, which means the class has to be registered before the first
    // Create.
    return static_cast<RelayDelegate*>(NewDelegate(XentraClassBinding<RelayDelegate>::klass, target, methodName, 1));
}

void MessageRelay::OnTriggerEnter(VelmoEngine::Collider* other)
{
    // The delegate field is null until something subscribes, hence the test here and in the two
    // handlers below.
    if (triggerEntered)
        triggerEntered->Invoke(other);
}

void MessageRelay::OnTriggerExit(VelmoEngine::Collider* other)
{
    if (triggerExited)
        triggerExited->Invoke(other);
}

void MessageRelay::OnCollisionEnter(VelmoEngine::Collision* collision)
{
    if (collisionEntered)
        collisionEntered->Invoke(collision);
}

void ModuleHostBehaviour::OnInitHook()
{
    // The base hook runs first, so the module is attached to a behaviour whose own setup is done.
    ModularBehaviour::OnInitHook();
    GetOrAddModule(hosted);
}

void AudioMarkerSync::Seek(int32_t samples)
{
    if (Object::op_Equality(track, nullptr))
        return;
    track->Seek(samples);
}

void AudioMarkerSync::Sync()
{
    if (Object::op_Equality(track, nullptr))
        return;
    // The player is needed only past the track test, so an asset with neither of them set is left
    // alone. Sync has to be called repeatedly to keep the markers in step with the playback
    // position.
    track->Advance(Required(player)->get_timeSamples());
}

void AudioMarkerSync::ResetMarkers()
{
    if (Object::op_Equality(track, nullptr))
        return;
    track->ResetFired();
}

void SixFloatRecord::Ctor(float va, float vb, float vc, float vd, float ve, float vf)
{
    a = va;
    b = vb;
    c = vc;
    d = vd;
    e = ve;
    f = vf;
}

void RegisterRelayBehaviourClasses(XentraImage* image)
{
    const uint16_t slot = kXentraMethodPublic | kXentraMethodVirtual;
    XentraClassBuilder<RelayDelegate, XentraMulticastDelegate>(image, "", "RelayDelegate", kXentraTypeAttrPublic | kXentraTypeAttrSealed)
        .Method("Invoke", &RelayDelegate::Invoke, slot);
    // The engine finds the three handlers by these message names, so renaming a string silently
    // stops that message.
    XentraClassBuilder<MessageRelay, VelmoEngine::MonoBehaviour>(image, "", "MessageRelay")
        .Field("triggerEntered", &MessageRelay::triggerEntered)
        .Field("triggerExited", &MessageRelay::triggerExited)
        .Field("collisionEntered", &MessageRelay::collisionEntered)
        .Method("OnTriggerEnter", &MessageRelay::OnTriggerEnter, kXentraMethodPrivate)
        .Method("OnTriggerExit", &MessageRelay::OnTriggerExit, kXentraMethodPrivate)
        .Method("OnCollisionEnter", &MessageRelay::OnCollisionEnter, kXentraMethodPrivate);
    XentraClassBuilder<HostedModule, BehaviourModule>(image, "", "HostedModule", kXentraTypeAttrPublic | kXentraTypeAttrSerializable);
    XentraClassBuilder<ModuleHostBehaviour, ModularBehaviour>(image, "", "ModuleHostBehaviour")
        .Field("hosted", &ModuleHostBehaviour::hosted)
        .Method("OnInitHook", &ModuleHostBehaviour::OnInitHook, slot)
        .Method("OnBeginHook", &ModuleHostBehaviour::OnBeginHook, slot)
        .Method("OnUpdateHook", &ModuleHostBehaviour::OnUpdateHook, slot);
    XentraClassBuilder<AudioMarkerSync, VelmoEngine::ScriptableObject>(image, "", "AudioMarkerSync")
        .Field("track", &AudioMarkerSync::track)
        .Field("player", &AudioMarkerSync::player)
        .Method("Seek", &AudioMarkerSync::Seek)
        .Method("Sync", &AudioMarkerSync::Sync)
        .Method("ResetMarkers", &AudioMarkerSync::ResetMarkers);
    // Registered as .ctor so that managed code can build the record from six arguments.
    XentraClassBuilder<SixFloatRecord, XentraObject>(image, "", "SixFloatRecord", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("a", &SixFloatRecord::a)
        .Field("b", &SixFloatRecord::b)
        .Field("c", &SixFloatRecord::c)
        .Field("d", &SixFloatRecord::d)
        .Field("e", &SixFloatRecord::e)
        .Field("f", &SixFloatRecord::f)
        .Method(".ctor", &SixFloatRecord::Ctor, kXentraMethodPublic | kXentraMethodSpecialName);
}
} // namespace Game
