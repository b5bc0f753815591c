#include "Runtime/GameCode/Behaviour.h"

#include <atomic>

#include "Runtime/BaseClasses/BehaviourCallGeneration.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

TypeRecord Behaviour::s_TypeRecord;

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;
std::atomic<uint64_t> s_MembershipChanges{0};

void CountMembershipChange() { s_MembershipChanges.fetch_add(1, std::memory_order_relaxed); }
}

uint64_t Behaviour::GetMembershipChangedCount() { return s_MembershipChanges.load(std::memory_order_relaxed); }

void BehaviourListNode::RemoveFromList()
{
    if (!next)
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

// ---------------------------------------------------------------------------
// Behaviour

void Behaviour::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<Behaviour>("Behaviour", "", 8, kTypeIsAbstract);
    desc.initCallback = &InitializeBehaviourManagers;
    desc.cleanupCallback = &CleanupBehaviourManagers;
    GetTypeRegistry().RegisterType(desc);
}

Behaviour::Behaviour(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode), m_Enabled(1), m_AddedToManager(false)
{
}

Behaviour::~Behaviour()
{
}

void Behaviour::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObjectPtr();
    UpdateEnabledState(gameObject && gameObject->IsActive());
}

void Behaviour::Deactivate(int deactivateOperation)
{
    if (!m_AddedToManager)
        return;
    m_AddedToManager = false;
    CountMembershipChange();
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool enable)
{
    if ((m_Enabled != 0) == enable)
        return;
    m_Enabled = enable ? 1 : 0;
    StepBehaviourCallGeneration();
    GameObject* gameObject = GetGameObjectPtr();
    UpdateEnabledState(gameObject && gameObject->IsActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    const bool shouldBeAdded = active && m_Enabled != 0;
    // The flag changes before the call, so that a re-entrant call sees it.
    if (shouldBeAdded && !m_AddedToManager)
    {
        m_AddedToManager = true;
        CountMembershipChange();
        AddToManager();
    }
    else if (!shouldBeAdded && m_AddedToManager)
    {
        m_AddedToManager = false;
        CountMembershipChange();
        RemoveFromManager();
    }
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kTreatIntegerValueAsBoolean);
    if (transfer.IsReading())
        StepBehaviourCallGeneration();
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Behaviour);

// ---------------------------------------------------------------------------
// Managers

namespace
{
// Without a direct run installed, members given a direct call get none.
void NoDirectRun(BehaviourDirectRun& run)
{
    RunBehaviourDirectCalls(run, [](const BehaviourUpdateQueue::Entry&) {});
}
BehaviourDirectRunCall s_DirectRun = &NoDirectRun;

// Waiting members leave holes too; past this many, and more than half the
// list, they are closed at once, so that members leaving and joining again
// before a pass do not make the list grow.
const size_t kWaitingHolesKept = 32;
}

void SetBehaviourDirectRun(BehaviourDirectRunCall run)
{
    s_DirectRun = run ? run : &NoDirectRun;
    // Entries given for the calls it replaced make them no more.
    StepBehaviourCallGeneration();
}

void BehaviourUpdateNode::RemoveFromList()
{
    if (queue)
        queue->Remove(*this);
}

void BehaviourUpdateNode::SetDirectCall(void* target, const void* method, int32_t logContext)
{
    BehaviourUpdateQueue::Entry* entry = queue ? queue->FindEntry(*this) : nullptr;
    if (!entry)
        return;
    entry->target = target;
    entry->method = method;
    entry->logContext = logContext;
    entry->generation = GetBehaviourCallGeneration();
}

BehaviourUpdateQueue::~BehaviourUpdateQueue()
{
    // Members still in the queue are let go, so that no node points into a
    // freed queue.
    for (Entry& entry : m_Entries)
        if (entry.node)
            entry.node->queue = nullptr;
    for (BehaviourUpdateNode* node : m_Waiting)
        if (node)
            node->queue = nullptr;
}

BehaviourUpdateQueue::Entry* BehaviourUpdateQueue::FindEntry(const BehaviourUpdateNode& node)
{
    return node.waiting ? nullptr : &m_Entries[node.index];
}

void BehaviourUpdateQueue::Add(BehaviourUpdateNode& node)
{
    node.queue = this;
    node.waiting = true;
    node.index = static_cast<uint32_t>(m_Waiting.size());
    m_Waiting.push_back(&node);
}

void BehaviourUpdateQueue::Remove(BehaviourUpdateNode& node)
{
    node.queue = nullptr;
    if (node.waiting)
    {
        m_Waiting[node.index] = nullptr;
        if (++m_WaitingHoles > kWaitingHolesKept && m_WaitingHoles * 2 > m_Waiting.size())
            CloseWaitingHoles();
        return;
    }
    // Generation 0 is no direct call: a direct run stops at the hole.
    m_Entries[node.index].node = nullptr;
    m_Entries[node.index].generation = 0;
    ++m_Holes;
}

void BehaviourUpdateQueue::CloseWaitingHoles()
{
    size_t kept = 0;
    for (BehaviourUpdateNode* node : m_Waiting)
        if (node)
        {
            node->index = static_cast<uint32_t>(kept);
            m_Waiting[kept++] = node;
        }
    m_Waiting.resize(kept);
    m_WaitingHoles = 0;
}

// Only while no pass walks the queue: the passes' places are indices.
void BehaviourUpdateQueue::CloseHoles()
{
    if (m_Holes == 0)
        return;
    size_t kept = 0;
    for (Entry& entry : m_Entries)
        if (entry.node)
        {
            entry.node->index = static_cast<uint32_t>(kept);
            m_Entries[kept++] = entry;
        }
    m_Entries.resize(kept);
    m_Visited = kept;
    m_Holes = 0;
}

void BehaviourUpdateQueue::Integrate()
{
    if (m_Walks == 0)
    {
        CloseHoles();
        m_Visited = m_Entries.size();
    }
    if (m_Waiting.empty())
        return;
    // Between the visited members and those the passes in progress have
    // still to visit; outside a pass, that is the end.
    std::vector<Entry> joining;
    joining.reserve(m_Waiting.size() - m_WaitingHoles);
    for (BehaviourUpdateNode* node : m_Waiting)
        if (node)
        {
            node->waiting = false;
            joining.push_back(Entry{node, nullptr, nullptr, 0, 0});
        }
    m_Waiting.clear();
    m_WaitingHoles = 0;
    m_Entries.insert(m_Entries.begin() + static_cast<std::ptrdiff_t>(m_Visited), joining.begin(), joining.end());
    for (size_t i = m_Visited; i < m_Entries.size(); ++i)
        if (BehaviourUpdateNode* node = m_Entries[i].node)
            node->index = static_cast<uint32_t>(i);
    m_Visited += joining.size();
    ++m_Joins;
    // A direct run in progress holds the old entries: the step ends it
    // after the call it is in.
    if (m_Walks > 0)
        StepBehaviourCallGeneration();
}

template<void (Behaviour::*Operation)()>
void BehaviourUpdateQueue::Walk()
{
    // This pass visits the members visited so far; those after them belong
    // to the passes it runs inside, which go on with them afterwards. Joins
    // during the pass only insert before them, and holes are closed after
    // every pass has ended, so their count from the end holds.
    const size_t othersAfter = m_Entries.size() - m_Visited;
    ++m_Walks;
    // The walk keeps its place in registers: only a join moves the entries
    // (and the place), which the count of joins tells after each call. The
    // place is stored before each call, for a pass started inside it.
    uint32_t joins = m_Joins;
    Entry* entries = m_Entries.data();
    size_t end = m_Entries.size() - othersAfter;
    for (size_t place = 0; place < end;)
    {
        Entry& entry = entries[place];
        // Holes have no generation.
        if (entry.generation == GetBehaviourCallGeneration())
        {
            // The steady case: the direct run goes on from this member
            // while its members' calls hold, with no call per member here.
            m_Visited = place;
            BehaviourDirectRun run{entries, &m_Visited, end};
            s_DirectRun(run);
        }
        else
        {
            m_Visited = place + 1;
            if (entry.node)
            {
                entry.generation = 0;
                (entry.node->behaviour->*Operation)();
            }
        }
        // The entry is not used after the calls.
        place = m_Visited;
        if (__builtin_expect(m_Joins != joins, 0))
        {
            joins = m_Joins;
            entries = m_Entries.data();
            end = m_Entries.size() - othersAfter;
        }
    }
    m_Visited = end;
    --m_Walks;
}

BaseBehaviourManager::~BaseBehaviourManager()
{
    m_Lists.clear();
}

void BaseBehaviourManager::AddBehaviour(BehaviourUpdateNode& node, int queueKey)
{
    node.RemoveFromList();
    m_Lists[queueKey].Add(node);
}

template<void (Behaviour::*Operation)()>
void BaseBehaviourManager::CommonUpdate()
{
    for (auto& entry : m_Lists)
        entry.second.Integrate();
    // Ordinary map successors: a queue made during the pass with a larger
    // key is visited too (with no member yet: its members wait).
    for (auto it = m_Lists.begin(); it != m_Lists.end(); ++it)
        it->second.Walk<Operation>();
}

template void BaseBehaviourManager::CommonUpdate<&Behaviour::Update>();
template void BaseBehaviourManager::CommonUpdate<&Behaviour::FixedUpdate>();
template void BaseBehaviourManager::CommonUpdate<&Behaviour::LateUpdate>();

BehaviourManager& GetBehaviourManager() { return *s_BehaviourManager; }
FixedBehaviourManager& GetFixedBehaviourManager() { return *s_FixedBehaviourManager; }
LateBehaviourManager& GetLateBehaviourManager() { return *s_LateBehaviourManager; }
BehaviourManager* GetBehaviourManagerPtr() { return s_BehaviourManager; }
FixedBehaviourManager* GetFixedBehaviourManagerPtr() { return s_FixedBehaviourManager; }
LateBehaviourManager* GetLateBehaviourManagerPtr() { return s_LateBehaviourManager; }

void InitializeBehaviourManagers()
{
    if (!s_BehaviourManager)
        s_BehaviourManager = new BehaviourManager();
    if (!s_FixedBehaviourManager)
        s_FixedBehaviourManager = new FixedBehaviourManager();
    if (!s_LateBehaviourManager)
        s_LateBehaviourManager = new LateBehaviourManager();
}

void CleanupBehaviourManagers()
{
    delete s_BehaviourManager;
    s_BehaviourManager = nullptr;
    delete s_FixedBehaviourManager;
    s_FixedBehaviourManager = nullptr;
    delete s_LateBehaviourManager;
    s_LateBehaviourManager = nullptr;
}
