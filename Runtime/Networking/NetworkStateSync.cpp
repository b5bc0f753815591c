// State synchronisation of network views: each synchronised view sends the
// state of the component it observes at the manager's send rate, a full
// initial state the first time a player receives it, updates after that
// (delta-compressed in reliable mode: an update that changes nothing is not
// sent at all).

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsModule.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Mono/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

using NetworkKit::BitStream;

namespace
{
// These are passed along with each value to Serialize. The position figure is also used for
// velocities and scale; remote call arguments pass 0 instead.
const float kPositionPrecision = 0.00001f;
const float kRotationPrecision = 0.0001f;
const float kAnimationPrecision = 0.01f;

// Has the same 24-byte layout as the message info struct of the remote calls: time, player index,
// three words of view id. Scripts receive it as raw memory, so the two must change together.
struct SyncMessageInfo
{
    double timeStamp;
    int32_t sender;
    int32_t viewID[3];
};

// The managed stream object a script packs its state through: its first
// field points at the packer while the call runs.
struct ManagedBitStream
{
    void* vtable;
    void* klass;
    // Set by PackScript just before the script runs and cleared straight after, so it is valid
    // only during the call.
    BitstreamPacker* packer;
};

enum ObservedKind
{
    kObservedNone,
    kObservedRigidbody,
    kObservedTransform,
    kObservedAnimation,
    kObservedScript,
    kObservedUnsupported
};

// Sorts the observed object into the kinds PackObserved can handle. Null has a value of its own,
// apart from an object of an unsupported type; WriteViewState refuses both.
ObservedKind KindOf(Object* observed)
{
    if (!observed)
        return kObservedNone;
    if (observed->Is<Rigidbody>())
        return kObservedRigidbody;
    if (observed->Is<Transform>())
        return kObservedTransform;
    if (observed->Is<Animation>())
        return kObservedAnimation;
    if (observed->Is<MonoBehaviour>())
        return kObservedScript;
    return kObservedUnsupported;
}

// One function serves both directions: the packer either writes the fields or fills them in. The
// order of the Serialize calls is therefore the wire format, and sender and receiver stay in step
// by sharing it.
void PackRigidbody(BitstreamPacker& packer, Rigidbody& body)
{
    PhysicsModule* physics = GetIPhysics();
    RigidbodyState state;
    if (physics && !packer.IsReading())
        physics->GetRigidbodyState(body, state);
    packer.Serialize(state.position, kPositionPrecision);
    packer.Serialize(state.rotation, kRotationPrecision);
    packer.Serialize(state.velocity, kPositionPrecision);
    packer.Serialize(state.angularVelocity, kPositionPrecision);
    // The state is applied only after all four fields were read without error, so a truncated
    // message does not move the body halfway.
    if (physics && packer.IsReading() && packer.IsOk())
        physics->SetRigidbodyState(body, state);
}

// Sends position, rotation and scale relative to the parent. The parent itself is not sent, so the
// object lands in the same place only if its parents match on both sides.
void PackTransform(BitstreamPacker& packer, Transform& transform)
{
    Vector3f position = transform.GetLocalPosition(), scale = transform.GetLocalScale();
    Quaternionf rotation = transform.GetLocalRotation();
    packer.Serialize(position, kPositionPrecision);
    packer.Serialize(rotation, kRotationPrecision);
    packer.Serialize(scale, kPositionPrecision);
    // As with the rigidbody, the three values are set together and only after a complete read.
    if (packer.IsReading() && packer.IsOk())
        transform.SetLocalTRS(position, rotation, scale);
}

// The number of states is not part of the message: each side uses its own count. The animation
// must therefore have the same states in the same order on sender and receiver, or the values are
// read into the wrong ones.
void PackAnimation(BitstreamPacker& packer, Animation& animation)
{
    IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    if (!provider)
        return;
    const int count = provider->GetStateCount(animation);
    if (count <= 0)
        return;
    std::vector<AnimationStateNetworkRecord> states(static_cast<size_t>(count));
    if (!packer.IsReading())
        provider->ReadStates(animation, states.data(), count);
    for (AnimationStateNetworkRecord& s : states)
    {
        packer.Serialize(s.enabled);
        packer.Serialize(s.weight, kAnimationPrecision);
        packer.Serialize(s.time, kAnimationPrecision);
    }
    if (packer.IsReading() && packer.IsOk())
        provider->WriteStates(animation, states.data(), count);
}

// Calls the script's own serialisation method for sending and receiving alike; the stream object
// tells it which packer to use. If the object is inactive or the method is missing, nothing is
// packed, and PackObserved still reports the kind as supported.
void PackScript(BitstreamPacker& packer, MonoBehaviour& behaviour, const SyncMessageInfo& info)
{
    GameObject* go = behaviour.GetGameObjectPtr();
    ScriptingMethodPtr method = behaviour.GetMethod(kSerializeNetView);
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    if (!go || !go->IsActive() || !behaviour.GetInstance() || !method || !core || !core->bitStream)
        return;
    ScriptingObjectPtr stream = ScriptingObjectNew(core->bitStream);
    if (!stream)
        return;
    reinterpret_cast<ManagedBitStream*>(stream)->packer = &packer;
    ScriptingInvocation invocation(behaviour.GetInstance(), method);
    invocation.logContext = behaviour.GetInstanceID();
    invocation.AddObject(stream);
    SyncMessageInfo copy = info;
    // The message info is optional: a method declared with two parameters gets it, one with only
    // the stream is called without it.
    if (ScriptingMethodGetParameterCount(method) == 2)
        invocation.AddStruct(&copy);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    // The packer lives on the caller's stack, while the managed stream object may be kept by the
    // script. Clearing the pointer keeps such a reference from reaching a packer that is gone.
    reinterpret_cast<ManagedBitStream*>(stream)->packer = nullptr;
}

// Packs the observed component's state; false for a kind that cannot be.
bool PackObserved(BitstreamPacker& packer, NetworkView& view, const SyncMessageInfo& info)
{
    Object* observed = view.GetObserved();
    switch (KindOf(observed))
    {
        case kObservedRigidbody: PackRigidbody(packer, *static_cast<Rigidbody*>(observed)); return true;
        case kObservedTransform: PackTransform(packer, *static_cast<Transform*>(observed)); return true;
        case kObservedAnimation: PackAnimation(packer, *static_cast<Animation*>(observed)); return true;
        case kObservedScript: PackScript(packer, *static_cast<MonoBehaviour*>(observed), info); return true;
        default: return false;
    }
}

SyncMessageInfo MessageInfo(double timestamp, int32_t sender, const NetworkViewID& id)
{
    return SyncMessageInfo{timestamp, sender, {int32_t(id.levelPrefix), int32_t(id.id), int32_t(id.type)}};
}

const char* ClassNameOf(Object* object)
{
    return object && object->GetType() && object->GetType()->className ? object->GetType()->className : "unknown";
}
} // namespace

// Builds a complete message for the view in m_Stream and returns the packed state in newState.
// False means the observed object cannot be synchronised; changed tells the caller whether an
// update is worth sending.
bool NetworkManager::WriteViewState(NetworkView& view, bool initial, std::vector<uint8_t>& newState, bool& changed)
{
    changed = false;
    Object* observed = view.GetObserved();
    const ObservedKind kind = KindOf(observed);
    if (kind == kObservedNone || kind == kObservedUnsupported)
    {
        NetworkError(FormatString("Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                                  ClassNameOf(observed))
                         .c_str(),
                     view.GetGameObjectInstanceID());
        return false;
    }
    m_Stream.Reset();
    // A client that works through a proxy puts one extra byte ahead of everything else. The rest
    // is the same for all: timestamp id, time, message id, view id, state.
    if (m_PeerType == kClient && m_UseProxy)
        m_Stream.Write(uint8_t(kNetworkProxyStatePrefix));
    m_Stream.Write(uint8_t(NetworkKit::kIdTimestamp));
    m_Stream.Write(uint64_t(NetworkKit::GetTime()));
    m_Stream.Write(uint8_t(initial ? kNetworkInitialState : kNetworkStateUpdate));
    WriteCompactViewID(m_Stream, view.GetViewID());
    // An initial state is packed against an empty previous state, so it depends on nothing the
    // receiver might lack. The receiver clears its last state to match.
    static const std::vector<uint8_t> kNoState;
    newState.clear();
    BitstreamPacker packer(m_Stream, false, view.IsDeltaCompressed(), initial ? &kNoState : &view.GetLastState(), &newState);
    // While sending there is no arrival time and no sending player, so the script's message info
    // carries -1 for both.
    PackObserved(packer, view, MessageInfo(-1.0, -1, view.GetViewID()));
    changed = packer.HasChanged();
    return true;
}

bool NetworkManager::SendToPlayer(const PlayerRecord& player, const BitStream& message, NetworkKit::SendReliability reliability)
{
    // A player reached directly gets the message as it is. For a relayed one it is wrapped behind
    // a relay id and the player's address and goes to the proxy, which needs that address to pass
    // it on.
    if (!player.relayed)
        return m_Peer->Send(message, NetworkKit::kHighPriority, reliability, 0, player.address, false) != 0;
    BitStream wrapped;
    wrapped.Write(uint8_t(kNetworkRelay));
    WritePeerAddress(wrapped, player.address);
    wrapped.WriteStream(message);
    return m_Peer->Send(wrapped, NetworkKit::kHighPriority, reliability, 0, m_ProxyAddress, false) != 0;
}

// With broadcast on, target is the one player left out; with it off, target is the only one
// served. Players who already have the initial state get an update, the others a full state.
void NetworkManager::SendViewState(NetworkView& view, const PeerAddress& target, bool broadcast)
{
    const uint32_t groupBit = view.GetGroup() >= 0 && view.GetGroup() < 32 ? 1u << view.GetGroup() : 0u;
    std::vector<const PlayerRecord*> updates, initials;
    for (const PlayerRecord& player : m_Players)
    {
        if (broadcast ? player.address == target : player.address != target)
            continue;
        // Group filtering applies on the server, where each record tells which groups that player
        // receives. A client sends only to its server and skips the test.
        if (m_PeerType != kClient && !(player.receivedGroups & groupBit))
            continue;
        if (!view.IsInScope(player.scopeIndex))
            continue;
        if (view.WasInitialStateSent(player.scopeIndex))
            updates.push_back(&player);
        else
        {
            initials.push_back(&player);
            view.SetInitialStateSent(player.scopeIndex, true);
        }
    }
    const char* broadcastText = broadcast ? "on" : "off";
    const core::string idText = view.GetViewID().ToString();
    std::vector<uint8_t> newState;
    bool changed = false;
    // The updates must be written and sent before the initial state is built, because both use
    // m_Stream. If no player needs an update, or nothing has changed, no update goes out.
    if (!updates.empty() && WriteViewState(view, false, newState, changed) && changed)
    {
        // Each delta builds on the one before it, so a lost or reordered one would spoil all that
        // follow and they go reliably. A full state replaces the previous one, so a lost one is
        // made good by the next.
        const NetworkKit::SendReliability reliability =
            view.IsDeltaCompressed() ? NetworkKit::kReliableOrdered : NetworkKit::kUnreliableSequenced;
        for (const PlayerRecord* player : updates)
        {
            if (player->relayed)
                NetworkFull(FormatString("Sending state update relay message through proxy, destination is %s", AddressText(player->address).c_str()).c_str());
            if (!SendToPlayer(*player, m_Stream, reliability))
                NetworkError(player->relayed ? "Failed to send relayed state update" : "Failed to send state update");
        }
        NetworkFull(FormatString("Sending generic state update, broadcast %s, view ID '%s'\n", broadcastText, idText.c_str()).c_str());
        // What was just sent becomes the base for the next delta. This happens only after a change
        // was sent; an unchanged state leaves the base as it was.
        if (view.IsDeltaCompressed())
            view.GetLastState() = newState;
    }
    if (initials.empty())
        return;
    // The changed flag is ignored here: a player without any state needs the full one even if
    // nothing has moved. It is also sent reliably in both modes, because later deltas rest on it.
    if (!WriteViewState(view, true, newState, changed))
        return;
    for (const PlayerRecord* player : initials)
    {
        if (player->relayed)
            NetworkFull(FormatString("Sending initial state relay message through proxy, destination is %s", AddressText(player->address).c_str()).c_str());
        if (!SendToPlayer(*player, m_Stream, NetworkKit::kReliableOrdered))
            NetworkError(player->relayed ? "Failed to send relayed initial update" : "Failed to send initial update");
    }
    NetworkFull(FormatString("Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcastText, idText.c_str()).c_str());
    if (view.IsDeltaCompressed())
        view.GetLastState() = newState;
}

void NetworkManager::SendStates()
{
    // Works on a copy of the list, since packing can run script code that adds or removes views
    // and so alters m_SyncViews during the loop.
    const std::vector<NetworkView*> views = m_SyncViews;
    for (NetworkView* view : views)
    {
        const int32_t group = view->GetGroup();
        // A view is sent only if its group's bit is set in m_SendToAll; group 2 tests the value 4.
        // Groups outside 0 to 31 are skipped before the shift.
        if (group < 0 || group >= 32 || !(m_SendToAll & (1u << group)))
            continue;
        if (m_PeerType == kClient)
        {
            // A client reports only the views it owns, and only to the server. The server sends
            // each view to everyone but its owner, which is how one client's state reaches the
            // others.
            if (view->GetOwnerAddress() == m_Peer->GetAddress())
                SendViewState(*view, m_ServerAddress, false);
        }
        else if (m_PeerType == kServer)
            SendViewState(*view, view->GetOwnerAddress(), true);
    }
}

void NetworkManager::ReceiveViewState(const PeerAddress& sender, bool relayed)
{
    // The incoming message is read straight from m_Stream, the same stream WriteViewState resets,
    // so no state may be sent from here until the reading is done.
    BitStream& in = m_Stream;
    uint8_t id = 0;
    double timestamp = -1.0;
    if (!in.Read(id))
        return;
    // The timestamp is optional. When present it is followed by the real message id, which is read
    // into the same variable; 1500 milliseconds become 1.5 seconds, and without one the time stays
    // -1.
    if (id == NetworkKit::kIdTimestamp)
    {
        uint64_t time = 0;
        if (!in.Read(time) || !in.Read(id))
            return;
        timestamp = double(time) / 1000.0;
    }
    NetworkViewID viewID;
    if (!ReadCompactViewID(in, viewID))
    {
        NetworkError(FormatString("Received a malformed state update from %s", AddressText(sender).c_str()).c_str());
        return;
    }
    NetworkView* view = FindView(viewID);
    if (!view)
    {
        NetworkError(FormatString("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str()).c_str());
        return;
    }
    const PlayerRecord* player = GetPlayerByAddress(sender);
    const int32_t group = view->GetGroup();
    // The sender must be a known player who may send in this view's group. The check comes before
    // any change to the view, so an ignored message leaves no trace in its state.
    if (!player || group < 0 || group >= 32 || !(player->acceptedGroups & (1u << group)))
    {
        NetworkInfo(FormatString("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                                 viewID.ToString().c_str(), group)
                        .c_str());
        return;
    }
    // A view's state is its owner's to tell: the server takes it from no one
    // else (its own views from no player at all).
    if (m_PeerType == kServer && view->GetOwnerAddress() != sender)
    {
        NetworkError(FormatString("State update for view '%s' from %s, which does not own it. Packet was ignored.",
                                  viewID.ToString().c_str(), AddressText(sender).c_str())
                         .c_str());
        return;
    }
    if (m_PeerType == kClient)
    {
        // On a client AssignViewID leaves the owner address at zero for views of other players, so
        // any other address marks a view this client owns and whose state it must not take from
        // outside.
        if (view->GetOwnerAddress().ipv4 != 0 || view->GetOwnerAddress().port != 0)
        {
            NetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // Through a proxy, messages arrive from the proxy's address and not from the server's.
        // Messages flagged as relayed are exempt from the comparison.
        const PeerAddress expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != expected && !relayed)
        {
            NetworkError(FormatString("State update was received from someone else than the server. Packet was ignored. Sender was %s",
                                      AddressText(sender).c_str())
                             .c_str());
            return;
        }
    }
    // An initial state was packed against an empty base, so the old base is cleared before
    // decoding. Keeping it would make the receiver decode against a state the sender did not use.
    if (id == kNetworkInitialState)
    {
        view->SetReceivedInitialState(true);
        view->GetLastState().clear();
    }
    else if (view->IsDeltaCompressed() && !view->HasReceivedInitialState())
    {
        NetworkError(FormatString("Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                                  viewID.ToString().c_str())
                         .c_str());
        return;
    }
    std::vector<uint8_t> newState;
    BitstreamPacker packer(in, true, view->IsDeltaCompressed(), &view->GetLastState(), &newState);
    Object* observed = view->GetObserved();
    if (!observed)
    {
        NetworkLog("Receiving state for an object whose network view exists but the observed object no longer exists");
        return;
    }
    if (!PackObserved(packer, *view, MessageInfo(timestamp, player->playerID, viewID)))
    {
        NetworkError("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type",
                     view->GetInstanceID());
        return;
    }
    NetworkFull(FormatString("Received state update for view ID %s\n", viewID.ToString().c_str()).c_str());
    // The decoded state becomes the base for the next delta, mirroring what SendViewState stores
    // after sending. Both ends must take this step for each message, or their bases drift apart.
    if (view->IsDeltaCompressed())
        view->GetLastState() = newState;
}
