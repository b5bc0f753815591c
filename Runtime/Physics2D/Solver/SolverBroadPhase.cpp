/*
 * Finds fixtures that may touch and keeps the list of contacts between them. A balanced tree of
 * enlarged boxes answers overlap queries, and the broad phase buffers proxies that were created or
 * left their box. FindNewContacts turns those into pairs, and AddProxyPair filters them and links
 * new contacts into the registry and both bodies. UpdateContacts later drops contacts that are
 * filtered out or no longer overlap and refreshes those with an awake, non-static body. Tree nodes
 * are named by index because the node array moves when it grows.
 */
#include "Runtime/Physics2D/Solver/SolverBroadPhase.h"

#include "Runtime/Physics2D/Solver/SolverBody.h"
#include "Runtime/Physics2D/Solver/SolverContact.h"

#include <algorithm>
#include <cstring>

namespace physics2d
{
void IndexStack::Push(int32_t v)
{
    if (m_Count == m_Capacity)
    {
        int32_t* old = m_Stack;
        m_Capacity *= 2;
        m_Stack = (int32_t*)SolverAlloc(m_Capacity * (int32_t)sizeof(int32_t));
        std::memcpy(m_Stack, old, m_Count * sizeof(int32_t));
        // The first buffer is part of the object itself, so only later ones may be freed.
        if (old != m_Inline)
            SolverFree(old);
    }
    m_Stack[m_Count++] = v;
}

// ---- tree -----------------------------------------------------------------

AabbTree::AabbTree()
{
    m_Root = -1;
    m_NodeCapacity = 16;
    m_NodeCount = 0;
    m_Nodes = (TreeNode*)SolverAlloc(m_NodeCapacity * (int32_t)sizeof(TreeNode));
    std::memset((void*)m_Nodes, 0, m_NodeCapacity * sizeof(TreeNode));
    // Unused nodes form a list threaded through parentOrNext that ends at -1, and a height of -1
    // marks a node as free. The same field holds the parent once a node is in use.
    for (int32_t i = 0; i < m_NodeCapacity - 1; ++i)
    {
        m_Nodes[i].parentOrNext = i + 1;
        m_Nodes[i].height = -1;
    }
    m_Nodes[m_NodeCapacity - 1].parentOrNext = -1;
    m_Nodes[m_NodeCapacity - 1].height = -1;
    m_FreeList = 0;
    m_InsertionCount = 0;
}

AabbTree::~AabbTree() { SolverFree(m_Nodes); }

// Takes a node from the free list and doubles the array when that list is empty. Growing moves the
// array, so a pointer or reference to a node must not be kept across this call.
int32_t AabbTree::AllocateNode()
{
    if (m_FreeList == -1)
    {
        TreeNode* old = m_Nodes;
        m_NodeCapacity *= 2;
        m_Nodes = (TreeNode*)SolverAlloc(m_NodeCapacity * (int32_t)sizeof(TreeNode));
        // An empty free list means that m_NodeCount equals the old capacity, so this copies each
        // old node. Growing from 16 to 32 then links nodes 16 to 31 and makes 16 the next one
        // handed out.
        std::memcpy(m_Nodes, old, m_NodeCount * sizeof(TreeNode));
        SolverFree(old);
        for (int32_t i = m_NodeCount; i < m_NodeCapacity - 1; ++i)
        {
            m_Nodes[i].parentOrNext = i + 1;
            m_Nodes[i].height = -1;
        }
        m_Nodes[m_NodeCapacity - 1].parentOrNext = -1;
        m_Nodes[m_NodeCapacity - 1].height = -1;
        m_FreeList = m_NodeCount;
    }
    int32_t id = m_FreeList;
    m_FreeList = m_Nodes[id].parentOrNext;
    TreeNode& node = m_Nodes[id];
    node.parentOrNext = -1;
    node.child1 = -1;
    node.child2 = -1;
    node.height = 0;
    node.userData = nullptr;
    ++m_NodeCount;
    return id;
}

void AabbTree::FreeNode(int32_t id)
{
    m_Nodes[id].parentOrNext = m_FreeList;
    m_Nodes[id].height = -1;
    m_FreeList = id;
    --m_NodeCount;
}

int32_t AabbTree::TreeCreateProxy(const BoundingRect2D& box, void* userData)
{
    int32_t id = AllocateNode();
    Vec2 r(kAabbExtension, kAabbExtension);
    // The stored box is larger than the given one by a margin, so small movements stay inside it
    // and need no change to the tree.
    m_Nodes[id].box.lower = box.lower - r;
    m_Nodes[id].box.upper = box.upper + r;
    m_Nodes[id].userData = userData;
    m_Nodes[id].height = 0;
    InsertLeaf(id);
    return id;
}

void AabbTree::TreeDestroyProxy(int32_t id)
{
    RemoveLeaf(id);
    FreeNode(id);
}

// Returns false, and changes nothing, while the box still fits in the stored enlarged one.
// Otherwise the leaf is taken out and inserted again under the same id, so ids held by fixtures
// stay valid.
bool AabbTree::TreeMoveProxy(int32_t id, const BoundingRect2D& box, const Vec2& displacement)
{
    if (m_Nodes[id].box.Contains(box))
        return false;
    RemoveLeaf(id);
    BoundingRect2D b = box;
    Vec2 r(kAabbExtension, kAabbExtension);
    b.lower = b.lower - r;
    b.upper = b.upper + r;
    // The new box is also stretched in the direction of motion, on the leading side only. A
    // displacement of (-1, 0) lowers lower.x and leaves both y limits as the margin set them, so
    // continued motion causes fewer reinsertions.
    Vec2 d = kAabbMultiplier * displacement;
    if (d.x < 0.0f)
        b.lower.x += d.x;
    else
        b.upper.x += d.x;
    if (d.y < 0.0f)
        b.lower.y += d.y;
    else
        b.upper.y += d.y;
    m_Nodes[id].box = b;
    InsertLeaf(id);
    return true;
}

// Walks down to the sibling that makes the tree's boxes grow least, joins leaf and sibling under a
// new parent, and then repairs boxes and heights up to the root. The leaf's box must be set before
// the call.
void AabbTree::InsertLeaf(int32_t leaf)
{
    ++m_InsertionCount;
    if (m_Root == -1)
    {
        m_Root = leaf;
        m_Nodes[leaf].parentOrNext = -1;
        return;
    }

    BoundingRect2D leafBox = m_Nodes[leaf].box;
    int32_t index = m_Root;
    while (!m_Nodes[index].IsLeaf())
    {
        int32_t child1 = m_Nodes[index].child1;
        int32_t child2 = m_Nodes[index].child2;
        float area = m_Nodes[index].box.Perimeter();
        float combinedArea = Combine(m_Nodes[index].box, leafBox).Perimeter();
        // Compares pairing with this node against descending, with perimeter as the measure. If
        // the node has 20 and grows to 24 with the leaf, pairing costs 48 and descending adds 8. A
        // leaf child whose combined perimeter is 14 costs 22, while an inner child growing from 12
        // to 24 costs 12 + 8 = 20, so the walk goes to the inner child.
        float cost = 2.0f * combinedArea;
        float inheritance = 2.0f * (combinedArea - area);

        auto childCost = [&](int32_t child) {
            BoundingRect2D combined = Combine(leafBox, m_Nodes[child].box);
            // Pairing with a leaf creates a new node with the full combined perimeter, while an
            // inner child only grows by the difference.
            if (m_Nodes[child].IsLeaf())
                return combined.Perimeter() + inheritance;
            return combined.Perimeter() - m_Nodes[child].box.Perimeter() + inheritance;
        };
        float cost1 = childCost(child1);
        float cost2 = childCost(child2);
        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? child1 : child2;
    }
    int32_t sibling = index;

    int32_t oldParent = m_Nodes[sibling].parentOrNext;
    // This may move the node array, which is why the code around it uses indices and looks nodes
    // up again.
    int32_t newParent = AllocateNode();
    m_Nodes[newParent].parentOrNext = oldParent;
    m_Nodes[newParent].userData = nullptr;
    m_Nodes[newParent].box = Combine(leafBox, m_Nodes[sibling].box);
    m_Nodes[newParent].height = m_Nodes[sibling].height + 1;
    m_Nodes[newParent].child1 = sibling;
    m_Nodes[newParent].child2 = leaf;
    m_Nodes[sibling].parentOrNext = newParent;
    m_Nodes[leaf].parentOrNext = newParent;
    if (oldParent != -1)
    {
        if (m_Nodes[oldParent].child1 == sibling)
            m_Nodes[oldParent].child1 = newParent;
        else
            m_Nodes[oldParent].child2 = newParent;
    }
    else
    {
        // A sibling without a parent was the root, so the new parent takes its place.
        m_Root = newParent;
    }

    index = m_Nodes[leaf].parentOrNext;
    while (index != -1)
    {
        // Rebalancing can put another node in this position, so the height and box are recomputed
        // for the returned index, and the climb continues from there.
        index = Rebalance(index);
        int32_t child1 = m_Nodes[index].child1;
        int32_t child2 = m_Nodes[index].child2;
        m_Nodes[index].height = 1 + std::max(m_Nodes[child1].height, m_Nodes[child2].height);
        m_Nodes[index].box = Combine(m_Nodes[child1].box, m_Nodes[child2].box);
        index = m_Nodes[index].parentOrNext;
    }
}

// Takes the leaf and its parent out of the tree and lets the sibling move up. Only the parent is
// freed: TreeMoveProxy reuses the leaf, and TreeDestroyProxy frees it afterwards.
void AabbTree::RemoveLeaf(int32_t leaf)
{
    if (leaf == m_Root)
    {
        // A leaf that is also the root is the only one, so the tree becomes empty.
        m_Root = -1;
        return;
    }
    int32_t parent = m_Nodes[leaf].parentOrNext;
    int32_t grandParent = m_Nodes[parent].parentOrNext;
    int32_t sibling = m_Nodes[parent].child1 == leaf ? m_Nodes[parent].child2 : m_Nodes[parent].child1;
    if (grandParent != -1)
    {
        if (m_Nodes[grandParent].child1 == parent)
            m_Nodes[grandParent].child1 = sibling;
        else
            m_Nodes[grandParent].child2 = sibling;
        m_Nodes[sibling].parentOrNext = grandParent;
        FreeNode(parent);
        // The ancestors may have shrunk or lost their balance, so they are repaired from the
        // grandparent up to the root.
        int32_t index = grandParent;
        while (index != -1)
        {
            index = Rebalance(index);
            int32_t child1 = m_Nodes[index].child1;
            int32_t child2 = m_Nodes[index].child2;
            m_Nodes[index].box = Combine(m_Nodes[child1].box, m_Nodes[child2].box);
            m_Nodes[index].height = 1 + std::max(m_Nodes[child1].height, m_Nodes[child2].height);
            index = m_Nodes[index].parentOrNext;
        }
    }
    else
    {
        m_Root = sibling;
        m_Nodes[sibling].parentOrNext = -1;
        FreeNode(parent);
    }
}

// Rotates the taller child above iA if the heights of the two children differ by more than 1, and
// returns the index now on top. The higher child keeps its taller subtree and hands the other to
// iA. No nodes are allocated here, so the pointers stay valid throughout.
int32_t AabbTree::Rebalance(int32_t iA)
{
    TreeNode* A = m_Nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;
    int32_t iB = A->child1;
    int32_t iC = A->child2;
    TreeNode* B = m_Nodes + iB;
    TreeNode* C = m_Nodes + iC;
    int32_t balance = C->height - B->height;

    // If B has height 0 and C height 2 with subtrees F of 1 and G of 0, C keeps F and A takes G. A
    // then has height 1 and C height 2, where the subtree had height 3 before.
    if (balance > 1)
    {
        int32_t iF = C->child1;
        int32_t iG = C->child2;
        TreeNode* F = m_Nodes + iF;
        TreeNode* G = m_Nodes + iG;
        C->child1 = iA;
        C->parentOrNext = A->parentOrNext;
        A->parentOrNext = iC;
        // The old parent has to point to the node that moved up, or the root index has to change
        // if there was no parent.
        if (C->parentOrNext != -1)
        {
            if (m_Nodes[C->parentOrNext].child1 == iA)
                m_Nodes[C->parentOrNext].child1 = iC;
            else
                m_Nodes[C->parentOrNext].child2 = iC;
        }
        else
        {
            m_Root = iC;
        }
        if (F->height > G->height)
        {
            C->child2 = iF;
            A->child2 = iG;
            G->parentOrNext = iA;
            // A now lies below C, so its box and height must be computed before those of C, which
            // depend on them.
            A->box = Combine(B->box, G->box);
            C->box = Combine(A->box, F->box);
            A->height = 1 + std::max(B->height, G->height);
            C->height = 1 + std::max(A->height, F->height);
        }
        else
        {
            C->child2 = iG;
            A->child2 = iF;
            F->parentOrNext = iA;
            A->box = Combine(B->box, F->box);
            C->box = Combine(A->box, G->box);
            A->height = 1 + std::max(B->height, F->height);
            C->height = 1 + std::max(A->height, G->height);
        }
        return iC;
    }

    // The mirror case, in which B rises and A takes one of its subtrees as first child.
    if (balance < -1)
    {
        int32_t iD = B->child1;
        int32_t iE = B->child2;
        TreeNode* D = m_Nodes + iD;
        TreeNode* E = m_Nodes + iE;
        B->child1 = iA;
        B->parentOrNext = A->parentOrNext;
        A->parentOrNext = iB;
        if (B->parentOrNext != -1)
        {
            if (m_Nodes[B->parentOrNext].child1 == iA)
                m_Nodes[B->parentOrNext].child1 = iB;
            else
                m_Nodes[B->parentOrNext].child2 = iB;
        }
        else
        {
            m_Root = iB;
        }
        if (D->height > E->height)
        {
            B->child2 = iD;
            A->child1 = iE;
            E->parentOrNext = iA;
            A->box = Combine(C->box, E->box);
            B->box = Combine(A->box, D->box);
            A->height = 1 + std::max(C->height, E->height);
            B->height = 1 + std::max(A->height, D->height);
        }
        else
        {
            B->child2 = iE;
            A->child1 = iD;
            D->parentOrNext = iA;
            A->box = Combine(C->box, D->box);
            B->box = Combine(A->box, E->box);
            A->height = 1 + std::max(C->height, D->height);
            B->height = 1 + std::max(A->height, E->height);
        }
        return iB;
    }
    return iA;
}

int32_t AabbTree::ComputeMaxBalance() const
{
    int32_t maxBalance = 0;
    for (int32_t i = 0; i < m_NodeCapacity; ++i)
    {
        const TreeNode& node = m_Nodes[i];
        // Skips free nodes at -1, leaves at 0 and nodes at 1, whose two children are both leaves
        // and so cannot differ in height.
        if (node.height <= 1)
            continue;
        int32_t balance = std::abs(m_Nodes[node.child2].height - m_Nodes[node.child1].height);
        maxBalance = std::max(maxBalance, balance);
    }
    return maxBalance;
}

// ---- broad phase ------------------------------------------------------------

BroadPhase::BroadPhase()
{
    m_ProxyCount = 0;
    m_MoveCapacity = 16;
    m_MoveCount = 0;
    m_MoveBuffer = (int32_t*)SolverAlloc(m_MoveCapacity * (int32_t)sizeof(int32_t));
    m_PairCapacity = 16;
    m_PairCount = 0;
    m_PairBuffer = (ProxyPair*)SolverAlloc(m_PairCapacity * (int32_t)sizeof(ProxyPair));
    m_QueryProxyId = -1;
}

BroadPhase::~BroadPhase()
{
    SolverFree(m_MoveBuffer);
    SolverFree(m_PairBuffer);
}

int32_t BroadPhase::CreateProxy(const BoundingRect2D& box, void* userData)
{
    int32_t id = m_Tree.TreeCreateProxy(box, userData);
    ++m_ProxyCount;
    // A new proxy counts as moved, so the next pair search looks for its overlaps.
    BufferMove(id);
    return id;
}

// The id goes back to the tree's free list and may be given to another proxy, so pending moves
// under it are replaced by -1. The loop runs to the end because an id can be buffered more than
// once.
void BroadPhase::DestroyProxy(int32_t id)
{
    for (int32_t i = 0; i < m_MoveCount; ++i)
        if (m_MoveBuffer[i] == id)
            m_MoveBuffer[i] = -1;
    --m_ProxyCount;
    m_Tree.TreeDestroyProxy(id);
}

void BroadPhase::MoveProxy(int32_t id, const BoundingRect2D& box, const Vec2& displacement)
{
    // A proxy still inside its enlarged box is not buffered, since that box, which the pair search
    // uses, has not changed.
    if (m_Tree.TreeMoveProxy(id, box, displacement))
        BufferMove(id);
}

void BroadPhase::BufferMove(int32_t id)
{
    if (m_MoveCount == m_MoveCapacity)
    {
        int32_t* old = m_MoveBuffer;
        m_MoveCapacity *= 2;
        m_MoveBuffer = (int32_t*)SolverAlloc(m_MoveCapacity * (int32_t)sizeof(int32_t));
        std::memcpy(m_MoveBuffer, old, m_MoveCount * sizeof(int32_t));
        SolverFree(old);
    }
    m_MoveBuffer[m_MoveCount++] = id;
}

void BroadPhase::AppendPair(int32_t a, int32_t b)
{
    if (m_PairCount == m_PairCapacity)
    {
        ProxyPair* old = m_PairBuffer;
        m_PairCapacity *= 2;
        m_PairBuffer = (ProxyPair*)SolverAlloc(m_PairCapacity * (int32_t)sizeof(ProxyPair));
        std::memcpy(m_PairBuffer, old, m_PairCount * sizeof(ProxyPair));
        SolverFree(old);
    }
    // Storing the smaller id first gives a pair the same form whichever proxy found it.
    m_PairBuffer[m_PairCount].proxyIdA = std::min(a, b);
    m_PairBuffer[m_PairCount].proxyIdB = std::max(a, b);
    ++m_PairCount;
}

// Queries the tree with the enlarged box of each buffered proxy and leaves a sorted list of pairs,
// emptying the move buffer. If proxies 3 and 7 both moved and overlap, (3, 7) is recorded twice,
// and sorting puts the two entries side by side.
void BroadPhase::CollectPairs()
{
    m_PairCount = 0;
    for (int32_t i = 0; i < m_MoveCount; ++i)
    {
        m_QueryProxyId = m_MoveBuffer[i];
        // Entries of -1 belong to proxies destroyed after they were buffered.
        if (m_QueryProxyId == -1)
            continue;
        const BoundingRect2D box = m_Tree.GetFatBox(m_QueryProxyId);
        auto visitor = [this](int32_t id) {
            // The stored box overlaps itself, so the proxy finds its own id in the query and has
            // to leave it out.
            if (id != m_QueryProxyId)
                AppendPair(id, m_QueryProxyId);
            return true;
        };
        m_Tree.Query(visitor, box);
    }
    m_MoveCount = 0;
    std::sort(m_PairBuffer, m_PairBuffer + m_PairCount, [](const ProxyPair& a, const ProxyPair& b) {
        if (a.proxyIdA != b.proxyIdA)
            return a.proxyIdA < b.proxyIdA;
        return a.proxyIdB < b.proxyIdB;
    });
}

// ---- contact registry -------------------------------------------------------

bool b2ContactFilter::AllowCollision(SolverFixture* fixtureA, SolverFixture* fixtureB)
{
    const CollisionFilter& a = fixtureA->GetFilter();
    const CollisionFilter& b = fixtureB->GetFilter();
    // A shared nonzero group decides alone, without looking at the masks: two fixtures in group -3
    // never collide, and two in group 3 do.
    if (a.groupIndex == b.groupIndex && a.groupIndex != 0)
        return a.groupIndex > 0;
    // Both sides must agree. With category 1 and mask 0xFFFF against category 2 and mask 2, the
    // first accepts the second, but 1 & 2 is 0, so the pair is refused.
    return (a.maskBits & b.categoryBits) != 0 && (a.categoryBits & b.maskBits) != 0;
}

b2ContactFilter* GetDefaultContactFilter()
{
    // One shared instance, made on the first call and kept until the program ends, so callers must
    // not delete it.
    static b2ContactFilter filter;
    return &filter;
}

b2ContactListener* GetDefaultContactListener()
{
    static b2ContactListener listener;
    return &listener;
}

ContactRegistry::ContactRegistry(SmallBlockAllocator* allocator)
    : m_ContactList(nullptr), m_ContactCount(0), m_ContactFilter(GetDefaultContactFilter()),
      m_ContactListener(GetDefaultContactListener()), m_Allocator(allocator)
{
}

// Creates the contact for an overlapping pair unless both fixtures share a body, the contact
// exists already, or the joints, body kinds or filter forbid it. The new contact goes to the head
// of the registry's list and of both bodies' lists.
void ContactRegistry::AddProxyPair(FixtureProxy* proxyA, FixtureProxy* proxyB)
{
    SolverFixture* fixtureA = proxyA->fixture;
    SolverFixture* fixtureB = proxyB->fixture;
    int32_t indexA = proxyA->childIndex;
    int32_t indexB = proxyB->childIndex;
    SolverBody* bodyA = fixtureA->GetBody();
    SolverBody* bodyB = fixtureB->GetBody();
    if (bodyA == bodyB)
        return;

    for (ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        b2Contact* c = edge->contact;
        SolverFixture* fA = c->GetFixtureA();
        SolverFixture* fB = c->GetFixtureB();
        int32_t iA = c->GetChildIndexA();
        int32_t iB = c->GetChildIndexB();
        // The match includes child indices, because two fixtures can have one contact for each
        // pair of children. Both orders are tested, since a contact may hold its fixtures the
        // other way round.
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return;
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return;
    }

    if (!bodyB->MayCollideWith(bodyA))
        return;
    if (m_ContactFilter && !m_ContactFilter->AllowCollision(fixtureA, fixtureB))
        return;

    b2Contact* c = CreateContactForPair(fixtureA, indexA, fixtureB, indexB, m_Allocator);
    if (!c)
        return;

    // The contact may have stored the fixtures in swapped order, so they are read back before its
    // edges are linked to bodies.
    fixtureA = c->GetFixtureA();
    fixtureB = c->GetFixtureB();
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();

    c->m_Prev = nullptr;
    c->m_Next = m_ContactList;
    if (m_ContactList)
        m_ContactList->m_Prev = c;
    m_ContactList = c;

    c->m_NodeA.contact = c;
    // The edge in one body's list names the other body, so the two assignments are crossed.
    c->m_NodeA.other = bodyB;
    c->m_NodeA.prev = nullptr;
    c->m_NodeA.next = bodyA->m_ContactList;
    if (bodyA->m_ContactList)
        bodyA->m_ContactList->prev = &c->m_NodeA;
    bodyA->m_ContactList = &c->m_NodeA;

    c->m_NodeB.contact = c;
    c->m_NodeB.other = bodyA;
    c->m_NodeB.prev = nullptr;
    c->m_NodeB.next = bodyB->m_ContactList;
    if (bodyB->m_ContactList)
        bodyB->m_ContactList->prev = &c->m_NodeB;
    bodyB->m_ContactList = &c->m_NodeB;

    bool sensorA = fixtureA->IsSensor();
    bool sensorB = fixtureB->IsSensor();
    // Bodies are woken if neither fixture is a sensor, or if a sensor belongs to a static body. A
    // sensor on a moving body that meets a solid fixture wakes neither.
    if ((!sensorA && !sensorB) || (sensorA && bodyA->GetKind() == kStaticBody) || (sensorB && bodyB->GetKind() == kStaticBody))
    {
        // A body marked to start asleep is left alone, so placing it in contact with others does
        // not wake it.
        if (!(bodyA->m_Flags & kBodyStartAsleep))
            bodyA->WakeBody();
        if (!(bodyB->m_Flags & kBodyStartAsleep))
            bodyB->WakeBody();
    }
    ++m_ContactCount;
}

void ContactRegistry::FindNewContacts() { m_BroadPhase.UpdatePairs(*this); }

// Reports the end of a touching contact, unlinks it from three lists and destroys it. Both
// fixtures must still point to their bodies. The caller has to fetch any following contact or edge
// beforehand.
void ContactRegistry::RemoveContact(b2Contact* c)
{
    SolverFixture* fixtureA = c->GetFixtureA();
    SolverFixture* fixtureB = c->GetFixtureB();
    SolverBody* bodyA = fixtureA->GetBody();
    SolverBody* bodyB = fixtureB->GetBody();

    // The listener is called while the contact is still intact and linked, so it can read the
    // contact's data.
    if (m_ContactListener && c->IsTouching())
        m_ContactListener->ContactEnded(c);

    if (c->m_Prev)
        c->m_Prev->m_Next = c->m_Next;
    if (c->m_Next)
        c->m_Next->m_Prev = c->m_Prev;
    if (c == m_ContactList)
        m_ContactList = c->m_Next;

    // Each edge is unlinked from its own body's list, and the list head moves on if the edge was
    // first.
    if (c->m_NodeA.prev)
        c->m_NodeA.prev->next = c->m_NodeA.next;
    if (c->m_NodeA.next)
        c->m_NodeA.next->prev = c->m_NodeA.prev;
    if (&c->m_NodeA == bodyA->m_ContactList)
        bodyA->m_ContactList = c->m_NodeA.next;

    if (c->m_NodeB.prev)
        c->m_NodeB.prev->next = c->m_NodeB.next;
    if (c->m_NodeB.next)
        c->m_NodeB.next->prev = c->m_NodeB.prev;
    if (&c->m_NodeB == bodyB->m_ContactList)
        bodyB->m_ContactList = c->m_NodeB.next;

    DestroyContact(c, m_Allocator);
    --m_ContactCount;
}

void ContactRegistry::DestroyAllContacts()
{
    // Pending moves are dropped, so they do not lead to new pairs afterwards. The loop ends
    // because each removal advances the list head.
    m_BroadPhase.ClearMoves();
    while (m_ContactList)
        RemoveContact(m_ContactList);
}

void ContactRegistry::UpdateContacts()
{
    b2Contact* c = m_ContactList;
    while (c)
    {
        SolverFixture* fixtureA = c->GetFixtureA();
        SolverFixture* fixtureB = c->GetFixtureB();
        int32_t indexA = c->GetChildIndexA();
        int32_t indexB = c->GetChildIndexB();
        SolverBody* bodyA = fixtureA->GetBody();
        SolverBody* bodyB = fixtureB->GetBody();

        // Runs before the sleep test, so a changed filter or joint also removes contacts between
        // sleeping bodies.
        if (c->m_Flags & kContactFilter)
        {
            if (!bodyB->MayCollideWith(bodyA) || (m_ContactFilter && !m_ContactFilter->AllowCollision(fixtureA, fixtureB)))
            {
                // The successor must be read before the removal destroys this contact.
                b2Contact* next = c->GetNext();
                RemoveContact(c);
                c = next;
                continue;
            }
            c->m_Flags &= ~kContactFilter;
        }

        // The kind is tested as well because InitializeBody can give a static body the awake flag.
        // A contact without an awake, moving kind of body is kept as it is.
        bool activeA = bodyA->IsAwake() && bodyA->GetKind() != kStaticBody;
        bool activeB = bodyB->IsAwake() && bodyB->GetKind() != kStaticBody;
        if (!activeA && !activeB)
        {
            c = c->GetNext();
            continue;
        }

        // The ids are valid here, because deactivating a body or destroying a fixture removes its
        // contacts along with its proxies.
        int32_t proxyIdA = fixtureA->GetProxy(indexA).proxyId;
        int32_t proxyIdB = fixtureB->GetProxy(indexB).proxyId;
        // A contact lives as long as the proxies overlap in the broad phase, even if the shapes do
        // not touch; RefreshContact handles those that remain.
        if (!m_BroadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            b2Contact* next = c->GetNext();
            RemoveContact(c);
            c = next;
            continue;
        }
        RefreshContact(c, m_ContactListener);
        c = c->GetNext();
    }
}
} // namespace physics2d
