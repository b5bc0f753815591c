#include <gtest/gtest.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/MutualLinkList.h"

#include <functional>
#include <vector>

namespace
{
// Owners are opaque to the links; distinct addresses stand in for objects.
int s_Owners[8];
Object* OwnerAt(int i) { return reinterpret_cast<Object*>(&s_Owners[i]); }

// Every link is mirrored: a node sees its list and position, a peer list's
// back link points here with this position.
void ExpectSymmetric(const MutualLinkList& list)
{
    for (uint64_t i = 0; i < list.size(); ++i)
    {
        const MutualLink& link = list.GetLink(i);
        if (link.backIndex == -1)
        {
            const MutualLinkNode* node = static_cast<const MutualLinkNode*>(link.peer);
            EXPECT_EQ(node->list, &list) << "link " << i;
            EXPECT_EQ(node->index, static_cast<int32_t>(i)) << "link " << i;
        }
        else
        {
            const MutualLinkList* peer = static_cast<const MutualLinkList*>(link.peer);
            ASSERT_LT(static_cast<uint64_t>(link.backIndex), peer->size()) << "link " << i;
            const MutualLink& back = peer->GetLink(static_cast<uint64_t>(link.backIndex));
            EXPECT_EQ(back.peer, &list) << "link " << i;
            EXPECT_EQ(back.backIndex, static_cast<int32_t>(i)) << "link " << i;
        }
    }
}

std::vector<void*> Peers(const MutualLinkList& list)
{
    std::vector<void*> peers;
    for (uint64_t i = 0; i < list.size(); ++i)
        peers.push_back(list.GetLink(i).peer);
    return peers;
}

// Records the receivers and lets a test act from inside a delivery.
std::vector<Object*> s_Received;
std::vector<MessageData*> s_ReceivedData;
std::function<void(Object&)> s_OnReceive;
void RecordMessage(Object& receiver, const MessageIdentifier&, MessageData* data)
{
    s_Received.push_back(&receiver);
    s_ReceivedData.push_back(data);
    if (s_OnReceive)
        s_OnReceive(receiver);
}

class MutualLinkListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Previous = GetMutualLinkMessageFunction();
        SetMutualLinkMessageFunction(&RecordMessage);
        s_Received.clear();
        s_OnReceive = nullptr;
    }
    void TearDown() override
    {
        SetMutualLinkMessageFunction(m_Previous);
        s_OnReceive = nullptr;
    }
    MutualLinkMessageFunction m_Previous = nullptr;
};
// The walk only passes the identifier on; it needs no registration.
alignas(MessageIdentifier) unsigned char s_Message[sizeof(MessageIdentifier)];
const MessageIdentifier& AnyMessage() { return *reinterpret_cast<const MessageIdentifier*>(s_Message); }
} // namespace

TEST_F(MutualLinkListTest, RemovalMovesTheLastLinkInAndRepairsItsPeer)
{
    MutualLinkList list(OwnerAt(0), kMemDefault), other(OwnerAt(1), kMemDefault);
    MutualLinkNode a(OwnerAt(2)), b(OwnerAt(3));
    list.LinkNode(a);
    LinkObjectsMutually(list, other);
    list.LinkNode(b);
    ExpectSymmetric(list);
    ExpectSymmetric(other);

    // The last link only shrinks the array.
    b.Unlink();
    EXPECT_EQ(Peers(list), (std::vector<void*>{&a, &other}));
    EXPECT_EQ(b.list, nullptr);
    EXPECT_EQ(b.index, -1);

    // The first link: the list link moves to 0 and the peer's back link follows.
    list.LinkNode(b);
    a.Unlink();
    EXPECT_EQ(Peers(list), (std::vector<void*>{&b, &other}));
    EXPECT_EQ(b.index, 0);
    ExpectSymmetric(list);
    ExpectSymmetric(other);
    list.RemoveLink(0);
    EXPECT_EQ(Peers(list), (std::vector<void*>{&other}));
    EXPECT_EQ(other.GetLink(0).backIndex, 0);
    ExpectSymmetric(other);
    b.list = nullptr; // removed by position: the node is the caller's to reset
    b.index = -1;
}

TEST_F(MutualLinkListTest, LinkingALinkedNodeMovesIt)
{
    MutualLinkList first(OwnerAt(0), kMemDefault), second(OwnerAt(1), kMemDefault);
    MutualLinkNode n(OwnerAt(2)), m(OwnerAt(3));
    first.LinkNode(n);
    first.LinkNode(m);
    second.LinkNode(n);
    EXPECT_EQ(Peers(first), (std::vector<void*>{&m}));
    EXPECT_EQ(Peers(second), (std::vector<void*>{&n}));
    ExpectSymmetric(first);
    ExpectSymmetric(second);
    // Linking into the same list again moves it to the end.
    first.LinkNode(n);
    first.LinkNode(m);
    EXPECT_EQ(Peers(first), (std::vector<void*>{&n, &m}));
    EXPECT_TRUE(second.empty());
    ExpectSymmetric(first);
}

TEST_F(MutualLinkListTest, ClearRemovesEveryBackReferenceAndTheStorage)
{
    MutualLinkList list(OwnerAt(0), kMemDefault), p(OwnerAt(1), kMemDefault), q(OwnerAt(2), kMemDefault);
    MutualLinkNode n(OwnerAt(3));
    // q's links to list sit behind a link of its own to p, so clearing list
    // moves q's last link while list is being walked.
    LinkObjectsMutually(q, p);
    LinkObjectsMutually(list, q);
    list.LinkNode(n);
    LinkObjectsMutually(list, p);
    LinkObjectsMutually(q, list);
    LinkObjectsMutually(list, q); // the same pair twice: two pairs of links
    ExpectSymmetric(list);
    ExpectSymmetric(p);
    ExpectSymmetric(q);

    list.Clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.GetLinks().capacity(), 0u);
    EXPECT_EQ(list.GetLinks().data(), nullptr);
    EXPECT_EQ(n.list, nullptr);
    EXPECT_EQ(n.index, -1);
    EXPECT_EQ(Peers(p), (std::vector<void*>{&q}));
    EXPECT_EQ(Peers(q), (std::vector<void*>{&p}));
    ExpectSymmetric(p);
    ExpectSymmetric(q);
}

TEST_F(MutualLinkListTest, ListsAndNodesThatGoAwayLetGo)
{
    MutualLinkList list(OwnerAt(0), kMemDefault);
    {
        MutualLinkList peer(OwnerAt(1), kMemDefault);
        MutualLinkNode node(OwnerAt(2));
        LinkObjectsMutually(list, peer);
        list.LinkNode(node);
    }
    EXPECT_TRUE(list.empty());
    MutualLinkNode survivor(OwnerAt(3));
    {
        MutualLinkList gone(OwnerAt(1), kMemDefault);
        gone.LinkNode(survivor);
    }
    EXPECT_FALSE(survivor.IsLinked());
}

TEST_F(MutualLinkListTest, CapacitiesDoubleFromOne)
{
    MutualLinkList list(OwnerAt(0), kMemDefault);
    std::vector<MutualLinkNode> nodes(9);
    std::vector<uint64_t> capacities;
    for (MutualLinkNode& n : nodes)
    {
        list.LinkNode(n);
        capacities.push_back(list.GetLinks().capacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint64_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    list.Reserve(4);
    EXPECT_EQ(list.GetLinks().capacity(), 16u);
    list.Reserve(40);
    EXPECT_EQ(list.GetLinks().capacity(), 40u);
    ExpectSymmetric(list);
}

TEST_F(MutualLinkListTest, BorrowedStorageIsCopiedOnGrowthAndNeverFreed)
{
    MutualLink borrowed[2] = {};
    MutualLinkList list(OwnerAt(0), kMemDefault);
    list.GetLinks().Borrow(borrowed, 2);
    EXPECT_TRUE(list.GetLinks().IsBorrowed());
    MutualLinkNode a(OwnerAt(1)), b(OwnerAt(2)), c(OwnerAt(3));
    list.LinkNode(a);
    list.LinkNode(b);
    EXPECT_EQ(list.GetLinks().data(), borrowed);
    EXPECT_EQ(borrowed[1].peer, &b);

    list.LinkNode(c);
    EXPECT_NE(list.GetLinks().data(), borrowed);
    EXPECT_FALSE(list.GetLinks().IsBorrowed());
    EXPECT_EQ(list.GetLinks().capacity(), 4u);
    EXPECT_EQ(Peers(list), (std::vector<void*>{&a, &b, &c}));
    ExpectSymmetric(list);

    // Cleared while still borrowed: the storage is forgotten, not freed (a
    // free of stack memory would be caught by the sanitizer).
    MutualLink other[4] = {};
    MutualLinkList small(OwnerAt(4), kMemDefault);
    small.GetLinks().Borrow(other, 4);
    small.LinkNode(a);
    small.Clear();
    EXPECT_EQ(small.GetLinks().data(), nullptr);
    EXPECT_EQ(small.GetLinks().capacity(), 0u);
    EXPECT_FALSE(small.GetLinks().IsBorrowed());
    EXPECT_FALSE(a.IsLinked());
}

TEST_F(MutualLinkListTest, MessagesWalkFromTheLastLinkAndSurviveUnlinking)
{
    MutualLinkList list(OwnerAt(0), kMemDefault);
    list.SendMessage(AnyMessage());
    EXPECT_TRUE(s_Received.empty());

    MutualLinkList peer(OwnerAt(1), kMemDefault);
    MutualLinkNode a(OwnerAt(2)), b(OwnerAt(3)), c(OwnerAt(4));
    list.LinkNode(a);
    LinkObjectsMutually(list, peer);
    list.LinkNode(b);
    list.LinkNode(c);
    list.SendMessage(AnyMessage());
    EXPECT_EQ(s_Received, (std::vector<Object*>{OwnerAt(4), OwnerAt(3), OwnerAt(1), OwnerAt(2)}));
    EXPECT_EQ(s_ReceivedData, (std::vector<MessageData*>(4, nullptr)));

    // A receiver that unlinks itself: the walk goes on with the next lower
    // position. One that drops others as well: the walk stays in the array,
    // and a link moved below it into a freed place hears the message again.
    struct Case
    {
        const char* what;
        std::function<void(Object&)> onReceive;
        std::vector<Object*> expected;
    };
    const Case cases[] = {
        {"c unlinks itself", [&](Object& r) { if (&r == OwnerAt(4)) c.Unlink(); },
         {OwnerAt(4), OwnerAt(3), OwnerAt(1), OwnerAt(2)}},
        {"b unlinks itself and a", [&](Object& r) { if (&r == OwnerAt(3)) { b.Unlink(); a.Unlink(); } },
         {OwnerAt(4), OwnerAt(3), OwnerAt(1), OwnerAt(4)}},
        {"the first receiver clears the list", [&](Object&) { list.Clear(); }, {OwnerAt(4)}},
    };
    for (const Case& k : cases)
    {
        list.Clear();
        list.LinkNode(a);
        LinkObjectsMutually(list, peer);
        list.LinkNode(b);
        list.LinkNode(c);
        s_Received.clear();
        s_OnReceive = k.onReceive;
        s_ReceivedData.clear();
        MessageData data(nullptr, 42);
        list.SendMessageWithData(AnyMessage(), data);
        EXPECT_EQ(s_Received, k.expected) << k.what;
        EXPECT_EQ(s_ReceivedData, std::vector<MessageData*>(k.expected.size(), &data)) << k.what;
        ExpectSymmetric(list);
        ExpectSymmetric(peer);
    }
}
