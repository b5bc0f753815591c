// Remote calls, view ids and network views of the network manager: the
// view lists and scope indices, the internal calls (view-id batches,
// instantiation, destruction), the buffer of calls replayed to late
// joiners, and the decoding of a call's arguments into a script method.

#include <algorithm>
#include <deque>
#include <memory>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Networking/BitstreamPacker.h"
#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Networking/NetworkView.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"
#include "Platform/Xentra/XentraTypes.h"

using NetworkKit::BitStream;

namespace
{
// These names go over the wire: a caller and a receiver must use the same text, and
// RegisterInternalRPCs binds each one to its handler.
const char kInstantiateRPC[] = "__RPCNetworkInstantiate";
const char kReceiveBatchRPC[] = "__RPCReceiveViewIDBatch";
const char kRequestBatchRPC[] = "__RPCRequestViewIDBatch";
const char kDestroyRPC[] = "__RPCNetworkDestroy";
// Upper limit passed to ReadCompressedString for a string argument, so that a length taken from
// the network cannot ask for an arbitrarily large text.
const uint32_t kMaxRPCString = 4096;

// The context is the manager that RegisterInternalRPCs passes as the last argument of RegisterRPC.
// The cast is unchecked, so no other type may be registered with these handlers.
NetworkManager& Manager(NetworkKit::RemoteCall* p) { return *static_cast<NetworkManager*>(p->context); }

BitStream InputOf(NetworkKit::RemoteCall* p)
{
    // The byte count is rounded up so that a partly filled last byte is kept: 13 bits give (13 +
    // 7) / 8 = 2 bytes. The exact bit count goes along with it, so the padding bits are not taken
    // for data.
    return BitStream(p->data, (p->bitCount + 7) / 8, p->bitCount);
}

// The managed forms of the networking values.
struct ManagedNetworkPlayer
{
    // Player index as scripts see it; GetPlayerIDByAddress supplies it for message infos and gives
    // -1 for an address that is not in the player list.
    int32_t index;
};
struct ManagedNetworkViewID
{
    // Filled in the order levelPrefix, id, type. InvokeRPCMethod also reads arrays of view ids as
    // raw bytes of the managed element, so the order of these fields matters there too.
    int32_t a, b, c;
};
// Handed to scripts as a raw struct: 8 bytes of time, 4 of player index and 12 of view id, 24 in
// all. Its layout must stay equal to the managed struct and to SyncMessageInfo in the state
// synchronisation code.
struct ManagedMessageInfo
{
    double timeStamp;
    ManagedNetworkPlayer sender;
    ManagedNetworkViewID viewID;
};

// Decoded values live here until the call returns.
class ScratchArena
{
public:
    // Gives out zeroed blocks from the last page. Blocks are not freed one by one; all pages go
    // together when the arena is destroyed, so a pointer must not outlive it.
    void* Allocate(size_t size)
    {
        // Rounds up to a multiple of 16, which keeps the following block aligned: 12 becomes 16,
        // 24 becomes 32, and 16 stays 16.
        size = (size + 15) & ~size_t(15);
        // When the block does not fit, a new page is started and the rest of the old one is left
        // unused. Earlier blocks stay where they are, because pages are never resized.
        if (m_Pages.empty() || m_Used + size > m_PageSize)
        {
            // A request above 1024 bytes gets a page of exactly its own size, so the next request
            // of any non-zero size starts another page.
            m_PageSize = size > 1024 ? size : 1024;
            // The trailing parentheses zero the page, so a struct whose fields are only partly
            // read holds zeros and not stray memory.
            m_Pages.emplace_back(new uint8_t[m_PageSize]());
            m_Used = 0;
        }
        void* p = m_Pages.back().get() + m_Used;
        m_Used += size;
        return p;
    }

private:
    std::deque<std::unique_ptr<uint8_t[]>> m_Pages;
    size_t m_PageSize = 0;
    size_t m_Used = 0;
};

// Appends the object's own views in component order and then each child's subtree in child order.
// View ids are matched to views purely by this order, so changing it would give the copies of one
// object different ids on different machines.
void CollectViews(GameObject& go, std::vector<NetworkView*>& out)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (NetworkView* view = dynamic_pptr_cast<NetworkView>(go.GetComponentPtrAtIndex(i)))
            out.push_back(view);
    if (Transform* t = go.QueryComponent<Transform>())
        for (size_t c = 0; c < t->GetChildrenCount(); ++c)
            if (Transform* child = t->GetChild(int(c)))
                CollectViews(child->GetGameObject(), out);
}

// Same walk as CollectViews, so scripts on a parent are called before those on its children.
void CollectBehaviours(GameObject& go, std::vector<MonoBehaviour*>& out)
{
    for (int i = 0; i < go.GetComponentCount(); ++i)
        if (MonoBehaviour* b = dynamic_pptr_cast<MonoBehaviour>(go.GetComponentPtrAtIndex(i)))
            out.push_back(b);
    if (Transform* t = go.QueryComponent<Transform>())
        for (size_t c = 0; c < t->GetChildrenCount(); ++c)
            if (Transform* child = t->GetChild(int(c)))
                CollectBehaviours(child->GetGameObject(), out);
}

// An instantiated source may be a game object or one of its components; this brings both back to
// the game object. Anything else, null included if the cast lets it through, ends as nullptr.
GameObject* GameObjectOf(Object* object)
{
    if (GameObject* go = dynamic_pptr_cast<GameObject>(object))
        return go;
    if (Velmo::Component* c = dynamic_pptr_cast<Velmo::Component>(object))
        return c->GetGameObjectPtr();
    return nullptr;
}

// Passed to InstantiateObjectAt as an untyped pointer and read back in AssignCloneViewIDs. It only
// points at the id list, so that list must live until the instantiation returns.
struct CloneViewIDs
{
    NetworkManager* manager;
    const std::vector<NetworkViewID>* ids;
};

// The copy's views, depth first, take the record's ids in order.
void AssignCloneViewIDs(Object& copy, void* userData)
{
    const CloneViewIDs& assignment = *static_cast<const CloneViewIDs*>(userData);
    GameObject* root = GameObjectOf(&copy);
    if (!root)
        return;
    std::vector<NetworkView*> views;
    CollectViews(*root, views);
    const std::vector<NetworkViewID>& ids = *assignment.ids;
    // A mismatch is reported but does not stop the copy. With three views and two ids, the first
    // two views take the ids and the third keeps what it had.
    if (views.size() != ids.size())
        NetworkError("Network.Instantiate received non-matching number of view id's as contained in prefab");
    for (size_t i = 0; i < views.size() && i < ids.size(); ++i)
        assignment.manager->AssignViewID(*views[i], ids[i]);
}
} // namespace

// ---------------------------------------------------------------------------
// The internal calls

void NetworkManager::RegisterInternalRPCs()
{
    // The handlers capture nothing and reach the manager through the call's context. Each one
    // builds its own stream over the call's data, so reading in one stream does not move another.
    m_Peer->RegisterRPC(kInstantiateRPC, [](NetworkKit::RemoteCall* p) {
        BitStream data = InputOf(p);
        // A call without a timestamp is passed on with 0, which scripts then see as time 0.0 in
        // their message info.
        Manager(p).InstantiateFromStream(data, p->sender, p->hasTimestamp ? p->timestamp : 0);
    }, this);
    m_Peer->RegisterRPC(kReceiveBatchRPC, [](NetworkKit::RemoteCall* p) {
        NetworkManager& m = Manager(p);
        BitStream data = InputOf(p);
        int32_t batch = 0;
        // A batch is accepted only from the server, since it alone hands out view ids. A short
        // message or another sender leaves both the allocator and the count of pending requests
        // unchanged.
        if (data.Read(batch) && p->sender == m.GetServerAddress())
        {
            m.GetViewIDAllocator().AddBatch(uint32_t(batch));
            // One answered request is taken off the count, after the batch has been added.
            m.GetViewIDAllocator().SetPendingBatchRequests(m.GetViewIDAllocator().GetPendingBatchRequests() - 1);
        }
        else
            NetworkError("Failed receiving RPC batch index");
    }, this);
    m_Peer->RegisterRPC(kRequestBatchRPC, [](NetworkKit::RemoteCall* p) {
        NetworkManager& m = Manager(p);
        const int32_t player = m.GetPlayerIDByAddress(p->sender);
        // A batch is recorded under a player id, so a sender without one is turned away before
        // anything is allocated. FindOwner can later trace an id back to that player.
        if (player == -1)
        {
            NetworkError("Failed to send RPC batch to because he is not in the player list!");
            return;
        }
        const uint32_t batch = m.GetViewIDAllocator().AllocateBatch(player);
        BitStream reply;
        reply.Write(int32_t(batch));
        if (m.GetPeer().RPC(kReceiveBatchRPC, &reply, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, p->sender, false, nullptr))
            NetworkFull(FormatString("Sent batch %d of size %d to %d\n", int(batch), m.GetViewIDAllocator().GetBatchSize(), player).c_str());
        else
            NetworkError("Failed to send RPC batch to client!");
    }, this);
    m_Peer->RegisterRPC(kDestroyRPC, [](NetworkKit::RemoteCall* p) {
        NetworkManager& m = Manager(p);
        BitStream data = InputOf(p);
        NetworkViewID viewID;
        if (!ReadCompactViewID(data, viewID))
        {
            NetworkError("Couldn't perform remote Network.Destroy because the network view id could not be read.");
            return;
        }
        NetworkFull(FormatString("Network destroying view ID '%s'", viewID.ToString().c_str()).c_str());
        // Only a view that is found and may be destroyed replaces this group; it selects who
        // receives the forwarded call below.
        int32_t group = 0;
        NetworkView* view = m.FindView(viewID);
        // Only a view's owner may have the server destroy its object and
        // pass the destruction on; a client destroys only on its server's word.
        const bool server = m.GetPeerType() == kServer;
        const bool fromServer = p->sender == m.GetServerAddress();
        // The rule depends on the role: a server asks whether the sender owns the view, any other
        // peer asks whether the sender is the server. The server test also works with a null view,
        // by way of the id's owner.
        const bool refused = server ? !m.SentByViewOwner(view, viewID, p->sender) : !fromServer;
        if (view && !refused)
        {
            group = view->GetGroup();
            // The game object is named by its instance id and the delay is zero. The group was
            // read just before, while the view was certainly still there.
            DestroyWithDelay(view->GetGameObjectInstanceID(), 0.0f);
        }
        else if (!view)
            NetworkError(FormatString("Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                                      viewID.ToString().c_str())
                             .c_str());
        // This test is separate from the one for a missing view, so an unknown view id from a
        // player who does not own it logs both messages and is not passed on.
        if (refused)
            NetworkError(FormatString("Network.Destroy of view '%s' from %s, which %s, was ignored.", viewID.ToString().c_str(),
                                      AddressText(p->sender).c_str(), server ? "does not own it" : "is not the server")
                             .c_str());
        else if (server)
        {
            // The view id has already been read out of the first stream, so a fresh one is made to
            // forward the call from its beginning. The sender is left out, as it issued the call
            // itself.
            BitStream all = InputOf(p);
            m.SendRPCToAllBut(kDestroyRPC, all, NetworkKit::kHighPriority, p->sender, nullptr, group);
        }
    }, this);
}

// ---------------------------------------------------------------------------
// Views and scope

bool NetworkManager::SentByViewOwner(const NetworkView* view, const NetworkViewID& viewID, const PeerAddress& sender) const
{
    // A view held here carries its owner's address, set by AssignViewID, so comparing addresses is
    // enough.
    if (view)
        return view->GetOwnerAddress() == sender;
    // A view this server does not hold (its group may be off here) still
    // belongs to the player its id was handed to.
    const int32_t owner = m_Allocator.FindOwner(viewID);
    // All three tests are needed. Without the first, an id with no owner (-1) would match a sender
    // who is not in the player list (also -1); the second keeps ids of the local player from being
    // claimed by a remote sender.
    return owner != -1 && owner != m_PlayerID && owner == GetPlayerIDByAddress(sender);
}

// Puts a view in the full list and in exactly one of the two others, chosen by its synchronisation
// mode at this moment.
void NetworkManager::AddNetworkView(NetworkView& view)
{
    // Removing first makes a repeated call harmless: the view does not appear twice, and one whose
    // synchronisation mode has changed moves to the right list.
    RemoveNetworkView(view);
    m_AllViews.push_back(&view);
    (view.GetStateSynchronization() != kNetworkSyncOff ? m_SyncViews : m_NonSyncViews).push_back(&view);
}

void NetworkManager::RemoveNetworkView(NetworkView& view)
{
    // Takes the pointer out of all three lists whatever the current mode, because the mode may
    // have changed since the view was added. A view that is in none of them is simply not found.
    for (std::vector<NetworkView*>* list : {&m_AllViews, &m_SyncViews, &m_NonSyncViews})
        list->erase(std::remove(list->begin(), list->end(), &view), list->end());
}

NetworkView* NetworkManager::FindView(const NetworkViewID& viewID)
{
    // Between them these two lists hold every registered view, as AddNetworkView puts each in one
    // of them. Synchronised views come first, and the first match wins.
    for (std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == viewID)
                return view;
    NetworkError(FormatString("View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str()).c_str());
    return nullptr;
}

void NetworkManager::AssignViewID(NetworkView& view, const NetworkViewID& viewID)
{
    NetworkFull(FormatString("Assigning a view ID: old view ID '%s', new view ID '%s'\n", view.GetViewID().ToString().c_str(),
                             viewID.ToString().c_str())
                    .c_str());
    const int32_t owner = m_Allocator.FindOwner(viewID);
    // The zero address means that this peer does not own the view. On a client it stays zero for
    // every view of another player, and ReceiveViewState relies on that to tell its own views from
    // those the server describes.
    PeerAddress address;
    address.ipv4 = 0;
    address.port = 0;
    if (owner == m_PlayerID)
        address = m_Peer->GetAddress();
    else if (m_PeerType == kServer)
    {
        const PlayerRecord* player = GetPlayerByID(owner);
        // Only the server resolves other players' addresses. An owner who is not in the player
        // list gives the unassigned address.
        address = player ? player->address : NetworkKit::kUnassignedAddress;
    }
    view.SetOwnerAddress(address);
    // A view created after players have joined needs a scope entry for each index already handed
    // out, since sending asks it about those indices.
    view.GrowScope(int(m_UsedScopes.Size()));
    view.SetViewIDInternal(viewID);
}

// Gives a joining player the lowest free scope index, or a new one at the end. With indices 0 and
// 2 in use out of three it returns 1; with all three in use it returns 3.
int NetworkManager::AllocateScopeIndex()
{
    for (size_t i = 0; i < m_UsedScopes.Size(); ++i)
        if (!m_UsedScopes.Test(i))
        {
            m_UsedScopes.Set(i, true);
            for (NetworkView* view : m_AllViews)
            {
                // A reused index still carries the flags of the player who had it before. Without
                // this reset the newcomer would count as having the initial state and would be
                // sent updates only.
                view->SetInitialStateSent(int(i), false);
                view->SetScope(int(i), true);
            }
            return int(i);
        }
    const size_t index = m_UsedScopes.Size();
    // The new slot is created already in use, and every view is then put in scope for it, just as
    // for a reused index.
    m_UsedScopes.Resize(index + 1, true);
    for (NetworkView* view : m_AllViews)
        view->SetScope(int(index), true);
    return int(index);
}

// ---------------------------------------------------------------------------
// Sending, relaying and buffering calls

void NetworkManager::SendRPCToAllBut(const char* name, const BitStream& stream, NetworkKit::SendPriority priority,
                                     const PeerAddress& except, const uint64_t* timestamp, int32_t group)
{
    // Group 3 gives the mask 8. A group outside 0 to 31 gives 0, which matches no player's mask,
    // so nothing is sent; the range test also avoids an undefined shift.
    const uint32_t bit = group >= 0 && group < 32 ? 1u << group : 0u;
    for (const PlayerRecord& player : m_Players)
    {
        if (player.address == except || !(player.receivedGroups & bit) || player.disconnected)
            continue;
        // A relayed player cannot be addressed directly: the call goes to the proxy with the
        // player's address as its final destination. One failed send is logged and the loop goes
        // on with the others.
        if (player.relayed)
        {
            if (!m_Peer->RPCRelayed(name, &stream, priority, NetworkKit::kReliableOrdered, 0, m_ProxyAddress, player.address, timestamp))
                NetworkError(FormatString("Couldn't send RPC function '%s' through proxy\n", name).c_str());
        }
        else if (!m_Peer->RPC(name, &stream, priority, NetworkKit::kReliableOrdered, 0, player.address, false, timestamp))
            NetworkError(FormatString("Couldn't send RPC function '%s'\n", name).c_str());
    }
}

void NetworkManager::BufferRPC(const char* name, const NetworkViewID& viewID, int32_t playerID, int32_t group,
                               const BitStream& stream)
{
    RPCBufferEntry entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.playerID = playerID;
    entry.group = group;
    // The entry has a stream of its own, since the caller's stream lasts only for the current call
    // while the entry waits for players who join later.
    entry.stream.WriteStream(stream);
    m_RPCBuffer.push_back(std::move(entry));
    NetworkInfo(FormatString("Added RPC '%s' to buffer.", name).c_str());
}

void NetworkManager::RelayRPC(const char* name, int32_t mode, const NetworkViewID& viewID, int32_t group,
                              const uint64_t* timestamp, const PeerAddress& sender, const BitStream& stream)
{
    NetworkFull(FormatString("Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, AddressText(sender).c_str()).c_str());
    // Only the server passes calls on or buffers them; on a client this ends here, so callers need
    // not check the role.
    if (m_PeerType != kServer)
        return;
    // The low two bits of the mode choose the targets and kRPCBuffered is tested separately, so
    // one value can carry both. The sender is left out for both target kinds below.
    const int32_t targets = mode & 3;
    if (targets == kRPCOthers || targets == kRPCAll)
        SendRPCToAllBut(name, stream, NetworkKit::kHighPriority, sender, timestamp, group);
    // The entry is filed under the player who sent the call, which lets RemoveRPCs take out one
    // player's calls later.
    if (mode & kRPCBuffered)
        BufferRPC(name, viewID, GetPlayerIDByAddress(sender), group, stream);
}

// Replays the buffer in the order the calls were added, on one reliable ordered channel. That
// order matters: an instantiation has to arrive before later calls that use the views it creates.
void NetworkManager::SendBufferedRPCs(const PlayerRecord& player)
{
    // All replayed calls carry the time of the replay, not the time at which they were first made.
    const uint64_t now = NetworkKit::GetTime();
    for (const RPCBufferEntry& entry : m_RPCBuffer)
    {
        if (player.relayed)
        {
            if (!m_Peer->RPCRelayed(entry.name.c_str(), &entry.stream, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                                    m_ProxyAddress, player.address, &now))
                NetworkError("Couldn't send buffered RPCs to proxied client");
        }
        else if (!m_Peer->RPC(entry.name.c_str(), &entry.stream, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0,
                              player.address, false, &now))
            NetworkError("Couldn't send buffered RPCs to client");
    }
}

// Removes buffered calls that pass all three filters. An empty view id matches every view and a
// player id of -1 every player, but the group mask has no such wildcard: a mask of 5 covers groups
// 0 and 2, a mask of 0 removes nothing.
void NetworkManager::RemoveRPCs(int32_t playerID, const NetworkViewID& viewID, uint32_t groupMask)
{
    if (m_PeerType == kClient)
    {
        // A client does not edit a buffer itself but sends its filters to the server. The fields
        // must be read back in this order: message id, player, view id, mask.
        BitStream message;
        message.Write(uint8_t(kNetworkRemoveRPCs));
        message.Write(playerID);
        WriteCompactViewID(message, viewID);
        message.Write(groupMask);
        if (m_Peer->Send(message, NetworkKit::kHighPriority, NetworkKit::kReliableOrdered, 0, m_ServerAddress, false))
            NetworkInfo("Sent remove RPCs player command to server");
        else
            NetworkError("Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        const bool inMask = it->group >= 0 && it->group < 32 && (groupMask & (1u << it->group)) != 0;
        if (inMask && (viewID.IsEmpty() || it->viewID == viewID) && (playerID == -1 || it->playerID == playerID))
        {
            NetworkInfo(FormatString("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                                     it->viewID.ToString().c_str(), it->playerID, it->group)
                            .c_str());
            // erase returns the entry after the removed one, so the iterator is advanced only in
            // the other branch; doing both would skip an entry.
            it = m_RPCBuffer.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    NetworkInfo(FormatString("%d RPC function were removed with RemoveRPC", removed).c_str());
}

// ---------------------------------------------------------------------------
// Instantiation

void NetworkManager::InstantiateFromStream(BitStream& data, const PeerAddress& sender, uint64_t timestamp)
{
    // The record is read through separate streams over the same data: this one for the group, one
    // for the decoding and one for the relay. Each starts at the beginning, so the forwarded
    // record is complete.
    BitStream peek(data.GetData(), data.GetByteCount(), data.GetBitCount());
    int32_t group = 0;
    peek.Read(group);
    const PlayerRecord* player = GetPlayerByAddress(sender);
    // The range test comes before the shift, and an unknown sender is refused as well. A refused
    // record is neither instantiated nor relayed nor buffered.
    if (!player || group < 0 || group >= 32 || !(player->acceptedGroups & (1u << group)))
    {
        NetworkInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    BitStream record(data.GetData(), data.GetByteCount(), data.GetBitCount());
    BitstreamPacker packer(record, true, false, nullptr, nullptr);
    // The record is laid out as group, four words of asset GUID, component index, position,
    // rotation, id count and ids. The group is read again only to move past it.
    int32_t recordGroup = 0, words[4] = {0, 0, 0, 0}, count = 0;
    uint8_t componentIndex = 0;
    Vector3f position;
    Quaternionf rotation;
    packer.Serialize(recordGroup);
    for (int32_t& w : words)
        packer.Serialize(w);
    packer.Serialize(componentIndex);
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    packer.Serialize(count);
    // Every view id takes at least 16 bits: a larger count cannot be in the record.
    if (!packer.IsOk() || count < 0 || uint64_t(count) * 16 > record.GetUnreadBitCount())
    {
        NetworkError("Network.Instantiate received a malformed instantiation record");
        return;
    }
    // The count was checked against the unread bits before this allocation: with 100 bits left, 6
    // ids (96 bits) pass and 7 (112 bits) do not. The ids may still run out while being read,
    // hence the second check.
    std::vector<NetworkViewID> viewIDs(static_cast<size_t>(count));
    for (NetworkViewID& id : viewIDs)
        packer.Serialize(id);
    if (!packer.IsOk())
    {
        NetworkError("Network.Instantiate received a malformed instantiation record");
        return;
    }
    const GUID guid{static_cast<uint32_t>(words[0]), static_cast<uint32_t>(words[1]), static_cast<uint32_t>(words[2]), static_cast<uint32_t>(words[3])};
    const AssetToPrefabEntry* entry = nullptr;
    // The search does not stop at a match, so if a GUID were listed twice the last entry would be
    // used.
    for (const AssetToPrefabEntry& e : m_AssetToPrefab)
        if (e.first == guid)
            entry = &e;
    if (!entry)
    {
        NetworkError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return;
    }
    GameObject* prefab = entry->second.Dereference();
    if (!prefab)
    {
        NetworkError("Network.Instantiate sent component but found asset is not a prefab.");
        return;
    }
    Object* source = prefab;
    // The value 255 stands for the game object itself; anything lower is an index into the
    // prefab's components and is checked against their number before use.
    if (componentIndex != 255)
    {
        if (componentIndex >= prefab->GetComponentCount())
        {
            NetworkError("Network.Instantiate component index is out of bounds.");
            return;
        }
        source = prefab->GetComponentPtrAtIndex(componentIndex);
    }
    // The views take their ids before the copy wakes: its Awake and OnEnable
    // already see the network ids.
    CloneViewIDs assignment{this, &viewIDs};
    Object* clone = InstantiateObjectAt(*source, position, rotation, &AssignCloneViewIDs, &assignment);
    GameObject* root = GameObjectOf(clone);
    if (!root)
        return;
    // The scripts are gathered before any is called, so components added by a script during its
    // callback do not disturb the walk through the hierarchy.
    std::vector<MonoBehaviour*> behaviours;
    CollectBehaviours(*root, behaviours);
    for (MonoBehaviour* behaviour : behaviours)
    {
        if (!behaviour->GetInstance())
        {
            NetworkLog(FormatString("Network instantiated object, %s, has a missing script component attached", root->GetName()).c_str());
            continue;
        }
        if (ScriptingMethodPtr method = behaviour->GetMethod(kNetworkInstantiate))
        {
            // The callback gets no data, so it can take no parameters or a message info, which is
            // filled in without reading the stream. Any other parameter would have to come from
            // this empty stream.
            BitStream empty;
            InvokeRPCMethod(*behaviour, method, empty, sender, NetworkViewID(), timestamp);
        }
    }
    BitStream all(data.GetData(), data.GetByteCount(), data.GetBitCount());
    const uint64_t stamp = timestamp;
    // On the server this forwards the record to the other players and buffers it for late joiners;
    // on a client RelayRPC returns at once. It comes last, so a record that failed to decode or to
    // instantiate is not spread further.
    RelayRPC(kInstantiateRPC, kRPCAll | kRPCBuffered, NetworkViewID(), group, &stamp, sender, all);
}

// ---------------------------------------------------------------------------
// A call's arguments into a script method

bool NetworkManager::InvokeRPCMethod(MonoBehaviour& behaviour, ScriptingMethodPtr method, BitStream& stream,
                                     const PeerAddress& sender, const NetworkViewID& viewID, uint64_t timestamp)
{
    // Decodes one argument per declared parameter, in order, and invokes the method only if all of
    // them fit. The types are not in the stream: the method's own signature decides how the bits
    // are read, so the sender must have written matching types.
    if (!method || !behaviour.GetInstance())
        return false;
    CoreModuleScriptingClasses* core = GetCoreModuleScriptingClasses();
    ScriptingInvocation invocation(behaviour.GetInstance(), method);
    invocation.logContext = behaviour.GetInstanceID();
    ScratchArena arena;
    BitstreamPacker packer(stream, true, false, nullptr, nullptr);
    bool matched = true;
    const int count = ScriptingMethodGetParameterCount(method);
    for (int i = 0; i < count && matched; ++i)
    {
        // A parameter without type information gets code -1, falls into the default case and makes
        // the call a mismatch.
        ScriptingTypePtr type = ScriptingMethodGetParameterType(method, i);
        const int code = type ? ScriptingTypeGetTypeCode(type) : -1;
        ScriptingClassPtr klass = type ? ScriptingTypeGetClassOrElementClass(type) : nullptr;
        switch (code)
        {
            case kXentraTypeBoolean:
            {
                bool v = false;
                packer.Serialize(v);
                matched = invocation.AddBoolean(v);
                break;
            }
            case kXentraTypeI4:
            {
                int32_t v = 0;
                packer.Serialize(v);
                matched = invocation.AddInt(v);
                break;
            }
            case kXentraTypeR4:
            {
                float v = 0.0f;
                packer.Serialize(v, 0.0f);
                matched = invocation.AddFloat(v);
                break;
            }
            case kXentraTypeString:
            {
                std::string text;
                // The order matters: text is added as an argument only if the read succeeded
                // within the length limit.
                matched = stream.ReadCompressedString(text, kMaxRPCString) && invocation.AddString(text.c_str());
                break;
            }
            case kXentraTypeValueType:
            {
                if (core && klass == core->networkPlayer)
                {
                    auto* v = static_cast<ManagedNetworkPlayer*>(arena.Allocate(sizeof(ManagedNetworkPlayer)));
                    packer.Serialize(v->index);
                    matched = invocation.AddStruct(v);
                }
                else if (core && klass == core->networkViewID)
                {
                    NetworkViewID id;
                    packer.Serialize(id);
                    auto* v = static_cast<ManagedNetworkViewID*>(arena.Allocate(sizeof(ManagedNetworkViewID)));
                    *v = ManagedNetworkViewID{int32_t(id.levelPrefix), int32_t(id.id), int32_t(id.type)};
                    matched = invocation.AddStruct(v);
                }
                else if (core && klass == core->vector3)
                {
                    auto* v = static_cast<Vector3f*>(arena.Allocate(sizeof(Vector3f)));
                    packer.Serialize(*v, 0.0f);
                    matched = invocation.AddStruct(v);
                }
                else if (core && klass == core->quaternion)
                {
                    auto* v = static_cast<Quaternionf*>(arena.Allocate(sizeof(Quaternionf)));
                    packer.Serialize(*v, 0.0f);
                    matched = invocation.AddStruct(v);
                }
                else if (core && klass == core->networkMessageInfo)
                {
                    auto* v = static_cast<ManagedMessageInfo*>(arena.Allocate(sizeof(ManagedMessageInfo)));
                    // A message info takes nothing from the stream; it is built from the call
                    // itself. The timestamp is in milliseconds and scripts get seconds, so 2500
                    // becomes 2.5.
                    v->timeStamp = double(timestamp) / 1000.0;
                    v->sender.index = GetPlayerIDByAddress(sender);
                    v->viewID = ManagedNetworkViewID{int32_t(viewID.levelPrefix), int32_t(viewID.id), int32_t(viewID.type)};
                    matched = invocation.AddStruct(v);
                }
                else
                    matched = false;
                break;
            }
            case kXentraTypeSzArray:
            {
                ScriptingTypePtr elementType = klass ? ScriptingClassGetType(klass) : nullptr;
                const int elementCode = elementType ? ScriptingTypeGetTypeCode(elementType) : -1;
                // Only element types on this list are accepted, because the elements are copied in
                // as raw bytes. An array of strings or other references would otherwise be filled
                // with meaningless pointers.
                const bool known = klass && (elementCode == kXentraTypeBoolean || elementCode == kXentraTypeU1 ||
                                             elementCode == kXentraTypeI4 || elementCode == kXentraTypeR4 ||
                                             (core && (klass == core->networkPlayer || klass == core->networkViewID ||
                                                       klass == core->vector3 || klass == core->quaternion)));
                // An unknown element type gets size -1, which the test below refuses. For a
                // 12-byte element, a count of 10 needs 10 * 12 * 8 = 960 unread bits.
                const int size = known ? ScriptingClassGetValueSize(klass) : -1;
                int32_t n = 0;
                packer.Serialize(n);
                // The count comes from the network: it must fit the bits left.
                if (!known || size <= 0 || n < 0 || uint64_t(n) * uint64_t(size) * 8 > stream.GetUnreadBitCount())
                {
                    matched = false;
                    break;
                }
                ScriptingArrayPtr array = CreateScriptingArray(klass, size, n);
                if (!array)
                {
                    matched = false;
                    break;
                }
                // An empty array has no element 0 whose address could be taken, so the read is
                // skipped and the empty array is passed on.
                if (n > 0)
                    stream.ReadBytes(ScriptingArrayElementPtr(array, 0, size), size_t(n) * size_t(size));
                matched = invocation.AddArray(array);
                break;
            }
            default: matched = false; break;
        }
        // Adding an argument can succeed even though the stream ran out while it was being read,
        // so the packer's state is checked after each parameter. The loop stops at the first
        // failure.
        matched = matched && packer.IsOk();
    }
    // Nothing has been invoked yet, so on a mismatch the script never runs with only part of its
    // arguments.
    if (!matched)
    {
        NetworkError(FormatString("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.",
                                  ScriptingMethodGetName(method), behaviour.GetScriptClassNameForMessages().c_str())
                         .c_str(),
                     behaviour.GetInstanceID());
        return false;
    }
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // A returned object is offered to StartCoroutineFromResult, which lets a remote call be
    // written as a coroutine. After an exception the result is not used.
    if (!exception && result)
        StartCoroutineFromResult(behaviour, method, result);
    return exception == nullptr;
}
