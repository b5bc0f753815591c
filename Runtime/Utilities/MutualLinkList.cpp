/*
 * Keeps two-way links in arrays, where each link stores its peer and its place on the peer's side,
 * so either end can be cut without a search. A backIndex of -1 marks a node, which holds its own
 * index; other values are positions in the peer list's array. Removal fills the gap with the last
 * link, so order is not kept and the moved link's peer must learn its new position. Messages go
 * out through one process-wide function.
 */
#include "Runtime/Utilities/MutualLinkList.h"

#include <algorithm>
#include <cstring>

namespace
{
MutualLinkMessageFunction s_MessageFunction = nullptr;
}

void SetMutualLinkMessageFunction(MutualLinkMessageFunction function) { s_MessageFunction = function; }
MutualLinkMessageFunction GetMutualLinkMessageFunction() { return s_MessageFunction; }

// ---- MutualLinkArray ----------------------------------------------------------------

void MutualLinkArray::Reserve(uint64_t count)
{
    if (capacity() >= count)
        return;
    const size_t bytes = static_cast<size_t>(count) * sizeof(MutualLink);
    if (IsBorrowed())
    {
        // Borrowed storage is not this array's to reallocate, so the links are copied into a block
        // of its own.
        MutualLink* own = static_cast<MutualLink*>(AllocateWithLabel(bytes, 8, GetLabel(), kAllocateOptionNone, "", __LINE__));
        if (m_Size)
            std::memcpy(own, m_Storage, static_cast<size_t>(m_Size) * sizeof(MutualLink));
        m_Storage = own;
    }
    else
        m_Storage = static_cast<MutualLink*>(ReallocateWithLabel(m_Storage, bytes, 8, GetLabel(), kAllocateOptionNone, "", __LINE__));
    // A plain count also drops the borrowed bit, so FreeStorage will release the new block.
    m_Capacity = count;
}

MutualLink& MutualLinkArray::Append()
{
    const uint64_t c = capacity();
    // Capacity grows 1, 2, 4, 8. Growth can move the storage, so a reference from an earlier
    // Append must not be used after the next one.
    if (c < m_Size + 1)
        Reserve(c == 0 ? 1 : c * 2);
    return m_Storage[m_Size++];
}

void MutualLinkArray::FreeStorage()
{
    if (m_Storage && !IsBorrowed())
        FreeWithLabel(m_Storage, GetLabel());
    m_Storage = nullptr;
    m_Size = 0;
    m_Capacity = 0;
}

void MutualLinkArray::Borrow(MutualLink* storage, uint64_t count)
{
    // Also sets the size to 0: the lent storage is room to fill, not existing links.
    FreeStorage();
    m_Storage = storage;
    m_Capacity = (count & ~kBorrowedBit) | kBorrowedBit;
}

// ---- MutualLinkNode / MutualLinkList ---------------------------------------------------

void MutualLinkNode::Unlink()
{
    if (!list)
        return;
    list->RemoveLink(static_cast<uint64_t>(index));
    list = nullptr;
    index = -1;
}

void MutualLinkList::LinkNode(MutualLinkNode& node)
{
    // A node holds one list and one index, so it must leave its old list before these are
    // overwritten.
    node.Unlink();
    node.list = this;
    node.index = static_cast<int32_t>(m_Links.size());
    MutualLink& link = m_Links.Append();
    link.peer = &node;
    link.backIndex = -1;
}

void LinkObjectsMutually(MutualLinkList& first, MutualLinkList& second)
{
    // Taken before second grows, so it is the slot the back link will fill. With 2 links in first
    // and 5 in second, the forward link sits at 2 with backIndex 5 and the back link at 5 with
    // backIndex 2.
    const int32_t atSecond = static_cast<int32_t>(second.m_Links.size());
    MutualLink& forward = first.m_Links.Append();
    forward.peer = &second;
    forward.backIndex = atSecond;
    const int32_t atFirst = static_cast<int32_t>(first.m_Links.size() - 1);
    MutualLink& back = second.m_Links.Append();
    back.peer = &first;
    back.backIndex = atFirst;
}

// Removing position 1 of 4 copies link 3 into slot 1 and tells that link's peer its place is now
// 1. The removed link's own peer is not told; callers see to that. The list must not be empty.
void MutualLinkList::RemoveLink(uint64_t position)
{
    const uint64_t last = m_Links.size() - 1;
    if (position != last)
    {
        MutualLink& moved = m_Links[position];
        moved = m_Links[last];
        if (moved.backIndex == -1)
            static_cast<MutualLinkNode*>(moved.peer)->index = static_cast<int32_t>(position);
        else
            static_cast<MutualLinkList*>(moved.peer)->m_Links[static_cast<uint64_t>(moved.backIndex)].backIndex = static_cast<int32_t>(position);
    }
    m_Links.SetSize(last);
}

void MutualLinkList::Clear()
{
    // Removing a back link from a peer list may move that list's last link,
    // which can point here: the repair lands in this array before it is read.
    for (uint64_t i = 0; i < m_Links.size(); ++i)
    {
        const MutualLink& link = m_Links[i];
        if (link.backIndex == -1)
        {
            MutualLinkNode* node = static_cast<MutualLinkNode*>(link.peer);
            node->list = nullptr;
            node->index = -1;
        }
        else
            static_cast<MutualLinkList*>(link.peer)->RemoveLink(static_cast<uint64_t>(link.backIndex));
    }
    m_Links.FreeStorage();
}

void MutualLinkList::SendMessage(const MessageIdentifier& message) { Deliver(message, nullptr); }

void MutualLinkList::SendMessageWithData(const MessageIdentifier& message, MessageData& data) { Deliver(message, &data); }

void MutualLinkList::Deliver(const MessageIdentifier& message, MessageData* data)
{
    // Runs from the back, so a receiver that unlinks itself is replaced by a link already served.
    // If a receiver cuts the list from 5 links to 2, the next count is min(2, 4) = 2, which stays
    // inside the array.
    uint64_t c = m_Links.size();
    while (c > 0)
    {
        Object* receiver = GetPeerOwner(c - 1);
        if (s_MessageFunction && receiver)
            s_MessageFunction(*receiver, message, data);
        c = std::min(m_Links.size(), c - 1);
    }
}
