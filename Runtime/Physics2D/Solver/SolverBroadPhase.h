/*
 * Finds candidate pairs for collision and answers box and ray queries against a tree of proxies.
 * ContactRegistry holds a BroadPhase by value, which in turn holds the AabbTree, so a proxy id is
 * a tree node id all the way down and -1 stands for no node. Moves collect in the broad phase
 * until UpdatePairs turns them into sorted pairs and passes the two user data pointers of each
 * distinct pair to a sink. ContactRegistry::AddPair has the shape such a sink needs. Query and
 * RayCastTree walk the tree with an explicit stack instead of recursion, and their callbacks must
 * leave the tree unchanged while ids are still waiting on it.
 */
#pragma once
// Broad phase of the 2D solver: a dynamic bounding-box tree of fattened
// proxy boxes, the move buffer and the pair search, and the contact registry
// that turns new pairs into contacts and runs the per-step contact pass.

#include "Runtime/Physics2D/Solver/SolverMath.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"

namespace physics2d
{
class SolverFixture;
class b2Contact;
struct ContactManifold;
struct FixtureProxy;

class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() = default;
    virtual bool AllowCollision(SolverFixture* fixtureA, SolverFixture* fixtureB);
};

struct ContactImpulse
{
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
    int32_t count = 0;
};

class b2ContactListener
{
public:
    virtual ~b2ContactListener() = default;
    virtual void ContactBegan(b2Contact*) {}
    virtual void ContactEnded(b2Contact*) {}
    virtual void BeforeSolve(b2Contact*, const ContactManifold*) {}
    virtual void AfterSolve(b2Contact*, const ContactImpulse*) {}
};

// A stack of node indices: 256 inline, doubling into solver memory beyond.
class IndexStack
{
public:
    // m_Stack points into the object itself until the stack outgrows the inline array, which is
    // why the destructor compares the two before freeing.
    IndexStack() : m_Stack(m_Inline), m_Count(0), m_Capacity(256) {}
    ~IndexStack()
    {
        if (m_Stack != m_Inline)
            SolverFree(m_Stack);
    }
    void Push(int32_t v);
    // There is no check for an empty stack, so callers test Count() first, as both tree walks do.
    int32_t Pop() { return m_Stack[--m_Count]; }
    int32_t Count() const { return m_Count; }

private:
    int32_t m_Inline[256];
    int32_t* m_Stack;
    int32_t m_Count;
    int32_t m_Capacity;
};

struct TreeNode
{
    BoundingRect2D box;
    void* userData;
    int32_t parentOrNext;
    int32_t child1, child2;
    int32_t height;
    bool IsLeaf() const { return child1 == -1; }
};

class AabbTree
{
public:
    AabbTree();
    ~AabbTree();
    AabbTree(const AabbTree&) = delete;
    AabbTree& operator=(const AabbTree&) = delete;

    int32_t TreeCreateProxy(const BoundingRect2D& box, void* userData);
    void TreeDestroyProxy(int32_t id);
    bool TreeMoveProxy(int32_t id, const BoundingRect2D& box, const Vec2& displacement);
    void* GetUserData(int32_t id) const { return m_Nodes[id].userData; }
    const BoundingRect2D& GetFatBox(int32_t id) const { return m_Nodes[id].box; }
    int32_t GetHeight() const { return m_Root == -1 ? 0 : m_Nodes[m_Root].height; }
    int32_t GetNodeCount() const { return m_NodeCount; }
    int32_t GetRoot() const { return m_Root; }
    // Largest height difference of any node's children (0 or 1 when balanced).
    int32_t ComputeMaxBalance() const;

    // Visitor: bool (int32_t id); false stops the query.
    template<class Visitor>
    void Query(Visitor& visitor, const BoundingRect2D& box) const
    {
        IndexStack stack;
        // The root is -1 for an empty tree. It is pushed anyway, and the -1 test after Pop turns
        // the query into a no-op.
        stack.Push(m_Root);
        while (stack.Count() > 0)
        {
            int32_t id = stack.Pop();
            if (id == -1)
                continue;
            const TreeNode& node = m_Nodes[id];
            if (!Overlaps(node.box, box))
                continue;
            if (node.IsLeaf())
            {
                if (!visitor(id))
                    return;
            }
            else
            {
                // An inner node is expanded only after its own box overlaps, so a miss prunes the
                // whole subtree. child2 is pushed last and therefore visited first.
                stack.Push(node.child1);
                stack.Push(node.child2);
            }
        }
    }

    struct RayInput
    {
        Vec2 p1, p2;
        float maxFraction;
    };
    // Callback: float (const RayInput&, int32_t id) -> 0 ends, >0 clips, <0 ignores.
    template<class Callback>
    void RayCastTree(Callback& callback, const RayInput& input) const
    {
        Vec2 p1 = input.p1, p2 = input.p2;
        Vec2 r = p2 - p1;
        r.Normalize();
        Vec2 v = Cross(1.0f, r);
        Vec2 absV = Abs(v);
        float maxFraction = input.maxFraction;
        BoundingRect2D segment;
        {
            // maxFraction scales the full p2 - p1, not the normalized r. The box around the
            // clipped segment gives a cheap first rejection.
            Vec2 t = p1 + maxFraction * (p2 - p1);
            segment.lower = Min(p1, t);
            segment.upper = Max(p1, t);
        }
        IndexStack stack;
        stack.Push(m_Root);
        while (stack.Count() > 0)
        {
            int32_t id = stack.Pop();
            if (id == -1)
                continue;
            const TreeNode& node = m_Nodes[id];
            if (!Overlaps(node.box, segment))
                continue;
            Vec2 c = node.box.Center();
            Vec2 h = node.box.Extents();
            // Separating-axis test along v, the perpendicular of the ray. For a ray from (0,0)
            // along x and a box centred at (5,3) with extents (1,1), the centre is 3 off the line
            // and the box reaches 1 along v, so separation is 2 and the node is skipped. This
            // rejects boxes that overlap the segment's bounding box but lie beside a slanted ray.
            float separation = std::fabs(Dot(v, p1 - c)) - Dot(absV, h);
            if (separation > 0.0f)
                continue;
            if (node.IsLeaf())
            {
                RayInput sub{input.p1, input.p2, maxFraction};
                float value = callback(sub, id);
                if (value == 0.0f)
                    return;
                // A positive result becomes the new maxFraction and shrinks the segment box, so
                // later nodes beyond the hit are pruned. Returning sub.maxFraction leaves the ray
                // as it was, and a negative value skips this step.
                if (value > 0.0f)
                {
                    maxFraction = value;
                    Vec2 t = p1 + maxFraction * (p2 - p1);
                    segment.lower = Min(p1, t);
                    segment.upper = Max(p1, t);
                }
            }
            else
            {
                stack.Push(node.child1);
                stack.Push(node.child2);
            }
        }
    }

private:
    int32_t AllocateNode();
    void FreeNode(int32_t id);
    void InsertLeaf(int32_t leaf);
    void RemoveLeaf(int32_t leaf);
    int32_t Rebalance(int32_t a);

    int32_t m_Root;
    TreeNode* m_Nodes;
    int32_t m_NodeCount;
    int32_t m_NodeCapacity;
    int32_t m_FreeList;
    int32_t m_InsertionCount;
};

struct ProxyPair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

class BroadPhase
{
public:
    BroadPhase();
    ~BroadPhase();
    BroadPhase(const BroadPhase&) = delete;
    BroadPhase& operator=(const BroadPhase&) = delete;

    int32_t CreateProxy(const BoundingRect2D& box, void* userData);
    void DestroyProxy(int32_t id);
    void MoveProxy(int32_t id, const BoundingRect2D& box, const Vec2& displacement);
    void TouchProxy(int32_t id) { BufferMove(id); }
    const BoundingRect2D& GetFatBox(int32_t id) const { return m_Tree.GetFatBox(id); }
    void* GetUserData(int32_t id) const { return m_Tree.GetUserData(id); }
    // Compares the fattened boxes, so true means the shapes may touch, not that they do.
    bool TestOverlap(int32_t a, int32_t b) const { return Overlaps(m_Tree.GetFatBox(a), m_Tree.GetFatBox(b)); }
    int32_t GetProxyCount() const { return m_ProxyCount; }
    int32_t GetMoveCount() const { return m_MoveCount; }
    const AabbTree& GetTree() const { return m_Tree; }
    void ClearMoves() { m_MoveCount = 0; }

    // Gathers, sorts and de-duplicates the pairs of moved proxies; calls
    // sink.AddPair(userDataA, userDataB) once per distinct pair.
    template<class Sink>
    void UpdatePairs(Sink& sink);

private:
    void BufferMove(int32_t id);
    void AppendPair(int32_t a, int32_t b);
    void CollectPairs();

    AabbTree m_Tree;
    int32_t m_ProxyCount;
    int32_t* m_MoveBuffer;
    int32_t m_MoveCapacity;
    int32_t m_MoveCount;
    ProxyPair* m_PairBuffer;
    int32_t m_PairCapacity;
    int32_t m_PairCount;
    int32_t m_QueryProxyId;
};

template<class Sink>
void BroadPhase::UpdatePairs(Sink& sink)
{
    CollectPairs();
    int32_t i = 0;
    while (i < m_PairCount)
    {
        // This reference points into the pair buffer and is read again after AddPair, so the sink
        // must not modify that buffer.
        const ProxyPair& primary = m_PairBuffer[i];
        sink.AddPair(m_Tree.GetUserData(primary.proxyIdA), m_Tree.GetUserData(primary.proxyIdB));
        ++i;
        // Skipping equal neighbours removes duplicates only because the pairs are sorted. For
        // (1,4), (1,4), (2,3) the sink is called twice, once for each distinct pair.
        while (i < m_PairCount && m_PairBuffer[i].proxyIdA == primary.proxyIdA && m_PairBuffer[i].proxyIdB == primary.proxyIdB)
            ++i;
    }
}

class ContactRegistry
{
public:
    explicit ContactRegistry(SmallBlockAllocator* allocator);

    void AddProxyPair(FixtureProxy* proxyA, FixtureProxy* proxyB);
    // Sink entry for BroadPhase::UpdatePairs. The casts are unchecked, so the user data given to
    // CreateProxy on this broad phase must be a FixtureProxy pointer.
    void AddPair(void* a, void* b) { AddProxyPair((FixtureProxy*)a, (FixtureProxy*)b); }
    void UpdateContacts();
    void FindNewContacts();
    void RemoveContact(b2Contact* contact);
    void DestroyAllContacts();

    BroadPhase m_BroadPhase;
    b2Contact* m_ContactList;
    int32_t m_ContactCount;
    b2ContactFilter* m_ContactFilter;
    b2ContactListener* m_ContactListener;
    SmallBlockAllocator* m_Allocator;
};

b2ContactFilter* GetDefaultContactFilter();
b2ContactListener* GetDefaultContactListener();
} // namespace physics2d
