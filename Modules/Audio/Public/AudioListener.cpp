/*
 * Follows the listener's transform, derives a velocity from its movement and passes both to the
 * kit, and attaches the script filters of its game object to a channel group. AddToManager starts
 * the tracking; afterwards either Update or FixedUpdate drives UpdateListener3D, chosen once by
 * whether a rigid body sits in the hierarchy. Filters are applied on entering the manager and
 * again whenever a component is added.
 */
#include "Modules/Audio/Public/AudioListener.h"

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioKitReport.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const char* const kAudioListenerFile = "Modules/Audio/Public/AudioListener";
}

TypeRecord AudioBehaviour::s_TypeRecord;
TypeRecord AudioListener::s_TypeRecord;

namespace
{
// Rigid bodies are persistent type 54.
const int32_t kRigidbodyPersistentTypeID = 54;

// Vectors of length 1e-5 or less become zero, which avoids dividing by almost nothing.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    float m = Magnitude(v);
    return m > 1e-5f ? v / m : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

// The walk starts at the transform itself and climbs to the root. A null transform, or a rigid
// body type that is not registered, gives false.
bool HasRigidbodyInHierarchy(const Transform* transform)
{
    const TypeRecord* rigidbody = GetTypeRegistry().FindTypeByPersistentID(kRigidbodyPersistentTypeID);
    if (!rigidbody)
        return false;
    for (const Transform* t = transform; t; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        if (go && go->QueryComponentByType(rigidbody))
            return true;
    }
    return false;
}

AudioBehaviour::AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    SetEnabled(true);
}

AudioBehaviour::~AudioBehaviour() = default;

void AudioBehaviour::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AudioBehaviour>("AudioBehaviour", "", 180, kTypeIsAbstract);
    desc.init.module = "Audio";
    GetTypeRegistry().RegisterType(desc);
}

void AudioListener::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AudioListener>("AudioListener", "", 81, kTypeIsSealed);
    desc.init.module = "Audio";
    // Adding any component to the listener's game object re-attaches its
    // script filters.
    desc.initCallback = [] {
        GetMessageHandler().SetMessageCallback(
            TypeOf<AudioListener>(), kDidAddComponent,
            [](void* receiver, int, MessageData&) { static_cast<AudioListener*>(receiver)->ApplyFilters(); }, TypeOf<Velmo::Component>());
    };
    GetTypeRegistry().RegisterType(desc);
}

AudioListener::AudioListener(MemLabelId label, ObjectCreationMode mode) : AudioBehaviour(label, mode), m_ListenerNode(this)
{
    m_WorldToLocal.SetIdentity();
}

// The list node's own destructor unlinks it, so the manager's list keeps no pointer to a destroyed
// listener.
AudioListener::~AudioListener() = default;

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(AudioListener);

void AudioListener::Reset()
{
    AudioBehaviour::Reset();
    m_ExtensionProperties.ClearAll();
}

Transform* AudioListener::GetTransform() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

void AudioListener::AddToManager()
{
    // Seeded before UpdateListener3D runs below; otherwise the first velocity would be measured
    // from a stale position and show up as a jump.
    if (Transform* t = GetTransform())
        m_LastPosition = t->GetPosition();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->GetListeners().PushBack(m_ListenerNode);
    ApplyFilters();
    UpdateListener3D();
}

void AudioListener::RemoveFromManager()
{
    // Harmless when the node is not linked. Filters are not touched here.
    m_ListenerNode.Unlink();
}

// 0 means undecided, 1 updates in FixedUpdate and 2 in Update. The answer is kept, so a rigid body
// added after the first decision does not change it.
int AudioListener::DecideUpdateMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = HasRigidbodyInHierarchy(GetTransform()) ? 1 : 2;
    return m_VelocityUpdateMode;
}

void AudioListener::Update()
{
    if (DecideUpdateMode() == 2)
        UpdateListener3D();
}

void AudioListener::FixedUpdate()
{
    if (DecideUpdateMode() == 1)
        UpdateListener3D();
}

void AudioListener::UpdateListener3D()
{
    Transform* t = GetTransform();
    if (!t)
        return;
    const Vector3f p = t->GetPosition();
    m_WorldToLocal = t->GetWorldToLocalMatrix();
    float inverseDelta = 1.0f;
    // Units per second: moving 0.1 in a step of 0.02 gives 0.1 * 50 = 5. With a delta of 1e-5 or
    // less the factor is 1, so the velocity is just the distance moved.
    if (TimeManager* time = GetTimeManagerPtr())
        inverseDelta = time->GetDeltaTime() > 1e-5f ? 1.0f / time->GetDeltaTime() : 1.0f;
    m_Velocity = (p - m_LastPosition) * inverseDelta;
    const Vector3f forward = NormalizedOrZero(t->TransformDirection(Vector3f(0, 0, 1)));
    const Vector3f up = NormalizedOrZero(t->TransformDirection(Vector3f(0, 1, 0)));
    AudioManager* manager = GetAudioManagerPtr();
    // Without a kit system the position, velocity and matrix are still kept up to date for the
    // getters.
    if (manager && manager->GetKitSystem())
    {
        AudioKit::Vector kp{p.x, p.y, p.z}, kv{m_Velocity.x, m_Velocity.y, m_Velocity.z};
        AudioKit::Vector kf{forward.x, forward.y, forward.z}, ku{up.x, up.y, up.z};
        manager->GetKitSystem()->Set3DListenerAttributes(0, &kp, &kv, &kf, &ku);
    }
    // Must follow the velocity calculation. A second call without movement in between yields zero
    // velocity.
    m_LastPosition = p;
}

void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKit::ChannelGroup* target = manager ? manager->GetChannelGroup_FX_IgnoreVolume() : nullptr;
    GameObject* go = GetGameObjectPtr();
    if (!go || !target)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i));
        if (!behaviour)
            continue;
        // Has to be read before the next call, which creates the DSP if there is none.
        const bool existed = behaviour->GetCustomFilterDSP() != nullptr;
        AudioKit::DSP* dsp = behaviour->GetOrCreateCustomFilterDSP();
        if (!dsp)
            continue;
        // Only a new DSP takes its bypass from the script's enabled state; an existing one keeps
        // its setting.
        if (!existed)
            dsp->SetBypass(!behaviour->GetEnabled());
        if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp))
        {
            // A filter already serving a source stays there: it is warned about and skipped, not
            // moved to the listener.
            if (filter->GetPlayingSource())
            {
                LogMessage(kFilterOnSourceAndListener, 0, kAudioListenerFile, __LINE__, kLogModeWarning, GetInstanceID(), 0, nullptr);
                continue;
            }
            filter->SetListener(this);
        }
        // Detached first because this method runs repeatedly and the DSP may already be in the
        // group. A failure of either call is logged and the loop goes on.
        AUDIO_KIT_REPORT(kAudioListenerFile, dsp->Remove(), "dsp->remove()");
        AUDIO_KIT_REPORT(kAudioListenerFile, target->AddDSP(dsp, nullptr), "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilters() { ReleaseCustomFilterDSPs(GetGameObjectPtr()); }

