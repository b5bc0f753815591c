#pragma once
// Links kept from both ends, so that an object that changes or goes away can
// reach every object linked to it and each of those can let go in constant
// time. A list holds any number of links; a node sits in at most one list.
// Each link records where its mirror is (the node's index, or the position of
// the back link in the peer list), so that removal swaps the last link in
// and repairs one back reference.

#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"

class Object;
class MessageIdentifier;
struct MessageData;
class MutualLinkList;

struct MutualLink
{
    void* peer;        // a MutualLinkList or a MutualLinkNode
    int32_t backIndex; // the mirror's position in the peer list; -1 for a node
};

// The single end. Its owner pointer comes first, as in MutualLinkList, so
// that a peer's owner can be read without knowing the peer's kind.
class MutualLinkNode
{
public:
    explicit MutualLinkNode(Object* owner = nullptr) : owner(owner) {}
    ~MutualLinkNode() { Unlink(); }
    MutualLinkNode(const MutualLinkNode&) = delete;
    MutualLinkNode& operator=(const MutualLinkNode&) = delete;

    void Unlink();
    bool IsLinked() const { return list != nullptr; }

    Object* owner;
    MutualLinkList* list = nullptr;
    int32_t index = -1;
};

// Storage, size and capacity of a list's links. The capacity's top bit marks
// storage that belongs to someone else: it is copied away before it grows
// and never freed.
class MutualLinkArray
{
public:
    static constexpr uint64_t kBorrowedBit = uint64_t(1) << 63;

    explicit MutualLinkArray(MemLabelId label) : m_Label(label.identifier) {}
    ~MutualLinkArray() { FreeStorage(); }
    MutualLinkArray(const MutualLinkArray&) = delete;
    MutualLinkArray& operator=(const MutualLinkArray&) = delete;

    void Reserve(uint64_t count);
    // The new last slot, for the caller to fill.
    MutualLink& Append();
    void FreeStorage();
    // Uses the caller's storage (count links of room, none in use) until the
    // array outgrows it; the caller keeps it alive while the array uses it.
    void Borrow(MutualLink* storage, uint64_t count);

    MutualLink& operator[](uint64_t i) { return m_Storage[i]; }
    const MutualLink& operator[](uint64_t i) const { return m_Storage[i]; }
    uint64_t size() const { return m_Size; }
    uint64_t capacity() const { return m_Capacity & ~kBorrowedBit; }
    bool IsBorrowed() const { return (m_Capacity & kBorrowedBit) != 0; }
    const MutualLink* data() const { return m_Storage; }
    void SetSize(uint64_t size) { m_Size = size; }
    MemLabelId GetLabel() const { return MemLabelId{m_Label}; }

private:
    MutualLink* m_Storage = nullptr;
    int32_t m_Label;
    uint64_t m_Size = 0;
    uint64_t m_Capacity = 0;
};

// The many end.
class MutualLinkList
{
public:
    MutualLinkList(Object* owner, MemLabelId label) : owner(owner), m_Links(label) {}
    // A list that goes away takes its back links with it.
    ~MutualLinkList() { Clear(); }
    MutualLinkList(const MutualLinkList&) = delete;
    MutualLinkList& operator=(const MutualLinkList&) = delete;

    // Moves the node here from whatever list held it.
    void LinkNode(MutualLinkNode& node);
    // Removes the link at a position the links themselves recorded; its peer
    // is left as it is.
    void RemoveLink(uint64_t position);
    // Removes every link from both sides and releases the storage.
    void Clear();
    void Reserve(uint64_t count) { m_Links.Reserve(count); }
    // Tells the owner of every linked peer, from the last link to the first.
    // Receivers may unlink themselves or others while they handle it.
    void SendMessage(const MessageIdentifier& message);
    void SendMessageWithData(const MessageIdentifier& message, MessageData& data);

    uint64_t size() const { return m_Links.size(); }
    bool empty() const { return m_Links.size() == 0; }
    const MutualLink& GetLink(uint64_t i) const { return m_Links[i]; }
    Object* GetPeerOwner(uint64_t i) const { return *static_cast<Object* const*>(m_Links[i].peer); }
    MutualLinkArray& GetLinks() { return m_Links; }
    const MutualLinkArray& GetLinks() const { return m_Links; }

    Object* owner;

private:
    friend void LinkObjectsMutually(MutualLinkList& first, MutualLinkList& second);
    void Deliver(const MessageIdentifier& message, MessageData* data);
    MutualLinkArray m_Links;
};

// Links two lists to each other. The same pair may be linked more than once;
// each pair of links is removed on its own.
void LinkObjectsMutually(MutualLinkList& first, MutualLinkList& second);

// Delivery of a message to one object, installed by the object model when its
// message handler starts (data is null for a message without data). Without
// it, messages go nowhere.
typedef void (*MutualLinkMessageFunction)(Object& receiver, const MessageIdentifier& message, MessageData* data);
void SetMutualLinkMessageFunction(MutualLinkMessageFunction function);
MutualLinkMessageFunction GetMutualLinkMessageFunction();
