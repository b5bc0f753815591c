#pragma once
// The component the legacy networking knows by a network-wide id: it
// belongs to a game object, has a view id, a group (0-31) and an owner,
// and may observe one component whose state it synchronises. While enabled
// in an active game object it sits in the network manager's lists. This
// build registers no such class (no file can make one); the networking
// code and its tests use it directly.

#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicBitset.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/Networking/NetworkTypes.h"

enum NetworkStateSynchronization : int32_t
{
    kNetworkSyncOff = 0,
    kNetworkSyncReliableDeltaCompressed = 1,
    kNetworkSyncUnreliable = 2
};

class NetworkView : public Behaviour
{
    DECLARE_OBJECT_CLASS(NetworkView, Behaviour)
public:
    NetworkView(MemLabelId label, ObjectCreationMode mode);
    ~NetworkView() override;

    void AddToManager() override;
    void RemoveFromManager() override;

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewIDInternal(const NetworkViewID& id) { m_ViewID = id; }
    Object* GetObserved() const;
    void SetObserved(Object* observed) { m_Observed = observed ? observed->GetInstanceID() : 0; }
    int32_t GetGroup() const { return m_Group; }
    void SetGroup(int32_t group) { m_Group = group; }
    int32_t GetStateSynchronization() const { return m_StateSynchronization; }
    void SetStateSynchronization(int32_t mode);
    bool IsDeltaCompressed() const { return m_StateSynchronization == kNetworkSyncReliableDeltaCompressed; }
    const PeerAddress& GetOwnerAddress() const { return m_OwnerAddress; }
    void SetOwnerAddress(const PeerAddress& address) { m_OwnerAddress = address; }

    std::vector<uint8_t>& GetLastState() { return m_LastState; }
    bool HasReceivedInitialState() const { return m_InitialStateReceived; }
    void SetReceivedInitialState(bool received) { m_InitialStateReceived = received; }

    // Scope of a player's index: past the set's size the bit is set (a new
    // index is in scope) and the query answers true.
    bool IsInScope(int index);
    void SetScope(int index, bool inScope);
    // Grows the set to `count` indices, the new ones in scope.
    void GrowScope(int count);
    bool WasInitialStateSent(int index) const;
    void SetInitialStateSent(int index, bool sent);
    void ClearInitialStateSent() { m_InitialStateSent.Resize(0); }

private:
    NetworkViewID m_ViewID;
    int32_t m_Observed = 0; // instance id
    int32_t m_Group = 0;
    int32_t m_StateSynchronization = kNetworkSyncReliableDeltaCompressed;
    PeerAddress m_OwnerAddress;
    std::vector<uint8_t> m_LastState;
    bool m_InitialStateReceived = false;
    DynamicBitset m_InitialStateSent;
    DynamicBitset m_Scope;
};
