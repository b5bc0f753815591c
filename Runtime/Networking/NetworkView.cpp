/*
 * Keeps one networked component's place in the manager and its per-player flags. Two bitsets are
 * indexed by player: scope, where an unknown index counts as in scope, and initial state, where an
 * unknown index counts as not sent. Both grow on demand, and negative indices are ignored or
 * answered with false.
 */
#include "Runtime/Networking/NetworkView.h"

#include "Runtime/Networking/NetworkManager.h"
#include "Runtime/Utilities/Word.h"

TypeRecord NetworkView::s_TypeRecord;

NetworkView::NetworkView(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_InitialStateSent(kMemNetwork), m_Scope(kMemNetwork)
{
    m_OwnerAddress.ipv4 = 0;
    m_OwnerAddress.port = 0;
}

NetworkView::~NetworkView()
{
}

void NetworkView::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<NetworkView>("NetworkView", "", 1054, kTypeIsSealed));
}

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddNetworkView(*this);
}

void NetworkView::RemoveFromManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RemoveNetworkView(*this);
}

Object* NetworkView::GetObserved() const
{
    // The observed object is held by instance id and looked up on each call; id 0 means none.
    return m_Observed ? Object::IDToPointer(m_Observed) : nullptr;
}

void NetworkView::SetStateSynchronization(int32_t mode)
{
    const bool wasAdded = IsAddedToManager();
    // The removal runs while the old mode is still set, and the add below sees the new one.
    if (wasAdded)
        RemoveFromManager();
    m_StateSynchronization = mode;
    if (wasAdded)
        AddToManager();
}

bool NetworkView::IsInScope(int index)
{
    if (index < 0)
        return false;
    if (size_t(index) >= m_Scope.Size())
    {
        // Asking about an unknown index grows the set, so this query changes state: with size 3,
        // index 5 brings in 3, 4 and 5.
        SetScope(index, true);
        return true;
    }
    return m_Scope.Test(size_t(index));
}

void NetworkView::SetScope(int index, bool inScope)
{
    if (index < 0)
        return;
    const bool grown = size_t(index) >= m_Scope.Size();
    if (grown)
        m_Scope.Resize(size_t(index) + 1, true);
    m_Scope.Set(size_t(index), inScope);
    NetworkInfo(FormatString(grown ? "New scope index %d is now %s scope for %s" : "Scope index %d is now %s scope for %s",
                             index, inScope ? "in" : "out of", GetViewID().ToString().c_str())
                    .c_str());
}

void NetworkView::GrowScope(int count)
{
    // The set never shrinks here, and the test for a positive count keeps a negative one from
    // becoming a huge size.
    if (count > 0 && size_t(count) > m_Scope.Size())
        m_Scope.Resize(size_t(count), true);
}

bool NetworkView::WasInitialStateSent(int index) const
{
    return index >= 0 && size_t(index) < m_InitialStateSent.Size() && m_InitialStateSent.Test(size_t(index));
}

void NetworkView::SetInitialStateSent(int index, bool sent)
{
    if (index < 0)
        return;
    if (size_t(index) >= m_InitialStateSent.Size())
    {
        // An index past the end already reads as not sent, so there is nothing to store.
        if (!sent)
            return;
        m_InitialStateSent.Resize(size_t(index) + 1, false);
    }
    else
        NetworkInfo(FormatString("Initial state being sent to index %d", index).c_str());
    m_InitialStateSent.Set(size_t(index), sent);
}
