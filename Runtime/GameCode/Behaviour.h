#pragma once
// Behaviours: components that can be switched on and off, and the behaviour
// managers, the ordered update lists through which the player loop calls the
// per-frame, per-fixed-step and late per-frame updates. A behaviour belongs
// in its managers exactly while it is enabled and its game object is active
// in the hierarchy.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/BehaviourCallGeneration.h"
#include "Runtime/BaseClasses/GameObject.h"

class Behaviour;
class BehaviourUpdateQueue;

// A behaviour's membership in some other list of behaviours (the camera
// registry's); owned by the behaviour. A node in no list has both links
// null; a list head is a node without a behaviour whose links form a circle.
struct BehaviourListNode
{
    BehaviourListNode* previous = nullptr;
    BehaviourListNode* next = nullptr;
    Behaviour* behaviour = nullptr;

    explicit BehaviourListNode(Behaviour* owner = nullptr) : behaviour(owner) {}
    ~BehaviourListNode() { RemoveFromList(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList();
};

// A behaviour's membership in one manager's queue; owned by the behaviour.
// The queue keeps its members in an array (the node knows its place), so
// that a pass reads one entry after another instead of chasing links.
struct BehaviourUpdateNode
{
    explicit BehaviourUpdateNode(Behaviour* owner = nullptr) : behaviour(owner) {}
    ~BehaviourUpdateNode() { RemoveFromList(); }
    BehaviourUpdateNode(const BehaviourUpdateNode&) = delete;
    BehaviourUpdateNode& operator=(const BehaviourUpdateNode&) = delete;

    bool IsInList() const { return queue != nullptr; }
    void RemoveFromList();
    // Lets the manager make this member's next calls itself, through the
    // direct run installed with SetBehaviourDirectRun, for as long as the
    // behaviour call generation stays where it is now. The behaviour gives
    // what its own update would call, having checked everything else the
    // call depends on; any change to that steps the generation, and the
    // manager then calls the behaviour's update again.
    void SetDirectCall(void* target, const void* method, int32_t logContext);

    Behaviour* behaviour;
    BehaviourUpdateQueue* queue = nullptr;
    uint32_t index = 0;
    bool waiting = false;
};

struct BehaviourDirectRun;
// The manager's own calls of members: from the walk's place on, each member
// whose entry still holds a direct call gets it (see RunBehaviourDirectCalls).
typedef void (*BehaviourDirectRunCall)(BehaviourDirectRun& run);
void SetBehaviourDirectRun(BehaviourDirectRunCall run);

class Behaviour : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(Behaviour, Velmo::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(MemLabelId label, ObjectCreationMode mode);
    ~Behaviour() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateOperation) override;
    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enable) override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Each derived class joins and leaves its own managers here.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    // The membership rule: joins when active and enabled, leaves otherwise;
    // never joins twice.
    void UpdateEnabledState(bool active);
    bool IsAddedToManager() const { return m_AddedToManager; }
    // Grows each time any behaviour joins or leaves its managers (so each
    // time one's active-and-enabled answer changes).
    static uint64_t GetMembershipChangedCount();

private:
    uint8_t m_Enabled;
    bool m_AddedToManager;
};

// One execution order's members. The entries hold, in order, the members
// visited by the passes in progress followed by those each pass has still
// to visit (the innermost pass's first): a visit only moves the boundary.
// Members that leave leave a hole, closed when no pass walks the queue;
// those that join wait in a list of their own until the next pass.
class BehaviourUpdateQueue
{
public:
    struct Entry
    {
        BehaviourUpdateNode* node;
        void* target;
        const void* method;
        int32_t logContext;
        uint32_t generation;
    };

    ~BehaviourUpdateQueue();
    void Add(BehaviourUpdateNode& node);
    void Remove(BehaviourUpdateNode& node);
    // The waiting members join, in their order, at the end of the visited
    // ones.
    void Integrate();
    template<void (Behaviour::*Operation)()>
    void Walk();
    Entry* FindEntry(const BehaviourUpdateNode& node);

private:
    void CloseHoles();
    void CloseWaitingHoles();

    std::vector<Entry> m_Entries;
    std::vector<BehaviourUpdateNode*> m_Waiting;
    size_t m_Visited = 0;
    size_t m_Holes = 0;
    size_t m_WaitingHoles = 0;
    int m_Walks = 0;
    // Steps whenever waiting members join (the entries move).
    uint32_t m_Joins = 0;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    // Takes the node out of wherever it is, then appends it to the waiting
    // members of the queue of that key; smaller keys update first.
    void AddBehaviour(BehaviourUpdateNode& node, int queueKey);

    // Queues in use.
    int GetQueueCount() const { return static_cast<int>(m_Lists.size()); }

protected:
    // One pass: waiting members join their queues, then every queue in
    // ascending key order calls the operation on each member, in the order
    // they joined. One instance per operation (defined for Update,
    // FixedUpdate and LateUpdate), so the walk calls the member's virtual
    // function directly.
    template<void (Behaviour::*Operation)()>
    void CommonUpdate();

private:
    std::map<int, BehaviourUpdateQueue> m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::Update>(); }
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::FixedUpdate>(); }
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate<&Behaviour::LateUpdate>(); }
};

// A walk's place handed to the direct run: the queue's entries up to end,
// and its count of visited members (the place, stored before each call for
// a pass started inside it).
struct BehaviourDirectRun
{
    BehaviourUpdateQueue::Entry* entries;
    size_t* visited;
    size_t end;
};

// The loop of every direct run: makes call(entry) for one member after
// another while their entries hold a direct call of the behaviour call
// generation the run started in. Returns at the end, at a member that must
// be updated through its behaviour or a member that left (not visited yet),
// or after a call that stepped the generation. Every change a member's call
// can make to the run steps it: a member leaving clears its entry's
// generation (a hole), waiting members joining while a pass walks the queue
// (the entries move) step it, and so does anything that changes what a
// later member's call reaches. So the run tests one count after each call
// and nothing else per member. The entry is handed as a copy: a call may
// move the entries.
template<class Call>
inline void RunBehaviourDirectCalls(BehaviourDirectRun& run, Call&& call)
{
    // Kept in registers across the calls, which cannot change them.
    const BehaviourUpdateQueue::Entry* const entries = run.entries;
    size_t* const visited = run.visited;
    const size_t end = run.end;
    const uint32_t generation = GetBehaviourCallGeneration();
    for (size_t place = *visited; place < end;)
    {
        const BehaviourUpdateQueue::Entry entry = entries[place];
        if (entry.generation != generation)
            return;
        *visited = ++place;
        call(entry);
        if (__builtin_expect(GetBehaviourCallGeneration() != generation, 0))
            return;
    }
}

extern template void BaseBehaviourManager::CommonUpdate<&Behaviour::Update>();
extern template void BaseBehaviourManager::CommonUpdate<&Behaviour::FixedUpdate>();
extern template void BaseBehaviourManager::CommonUpdate<&Behaviour::LateUpdate>();

// The three managers exist from InitializeBehaviourManagers (the Behaviour
// class's init callback) to CleanupBehaviourManagers.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
BehaviourManager* GetBehaviourManagerPtr();
FixedBehaviourManager* GetFixedBehaviourManagerPtr();
LateBehaviourManager* GetLateBehaviourManagerPtr();
void InitializeBehaviourManagers();
void CleanupBehaviourManagers();
