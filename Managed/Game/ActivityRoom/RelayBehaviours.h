#pragma once
// Small behaviours content combines freely.
//
// MessageRelay: forwards the engine's trigger-enter, trigger-exit and
// collision-enter messages (each with its one object) to whoever subscribed
// to them. ModuleHostBehaviour: only attaches its one module. AudioMarkerSync:
// an asset tying a music marker track to an audio source's playback place.
// SixFloatRecord: six floats, filled by its constructor.

#include <cstdint>

#include "Managed/Game/Framework/ModularBehaviour.h"
#include "Managed/VelmoEngine/MonoBehaviour.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
class AudioSource;
class Collider;
class Collision;
} // namespace VelmoEngine

namespace Game
{
class MusicEventTrack;

class RelayDelegate : public XentraMulticastDelegate
{
public:
    void Invoke(XentraObject* argument);
    static RelayDelegate* Create(XentraObject* target, const char* methodName);
};

class MessageRelay : public VelmoEngine::MonoBehaviour
{
public:
    RelayDelegate* triggerEntered = nullptr;
    RelayDelegate* triggerExited = nullptr;
    RelayDelegate* collisionEntered = nullptr;

    void OnTriggerEnter(VelmoEngine::Collider* other);
    void OnTriggerExit(VelmoEngine::Collider* other);
    void OnCollisionEnter(VelmoEngine::Collision* collision);
};

// The module ModuleHostBehaviour attaches: it has no state or hooks of its own.
class HostedModule : public BehaviourModule
{
};

class ModuleHostBehaviour : public ModularBehaviour
{
public:
    HostedModule* hosted = nullptr;

    void OnInitHook() override;
    void OnBeginHook() override {}
    void OnUpdateHook() override {}
};

class AudioMarkerSync : public VelmoEngine::ScriptableObject
{
public:
    MusicEventTrack* track = nullptr;
    VelmoEngine::AudioSource* player = nullptr;

    void Seek(int32_t samples);
    void Sync();
    void ResetMarkers();
};

class SixFloatRecord : public XentraObject
{
public:
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f, e = 0.0f, f = 0.0f;

    void Ctor(float va, float vb, float vc, float vd, float ve, float vf);
};

void RegisterRelayBehaviourClasses(XentraImage* image);
} // namespace Game
