#include "Runtime/GameCode/Behaviour.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"

TypeRecord Behaviour::s_TypeRecord;

namespace
{
BehaviourManager* s_BehaviourManager = nullptr;
FixedBehaviourManager* s_FixedBehaviourManager = nullptr;
LateBehaviourManager* s_LateBehaviourManager = nullptr;

void MakeEmptyHead(BehaviourListNode& head)
{
    head.previous = &head;
    head.next = &head;
}

void AppendToList(BehaviourListNode& head, BehaviourListNode& node)
{
    node.previous = head.previous;
    node.next = &head;
    head.previous->next = &node;
    head.previous = &node;
}

bool IsListEmpty(const BehaviourListNode& head)
{
    return head.next == &head;
}

// Exchanges the contents of two circular lists.
void SwapLists(BehaviourListNode& a, BehaviourListNode& b)
{
    const bool aEmpty = IsListEmpty(a);
    const bool bEmpty = IsListEmpty(b);
    BehaviourListNode* aFirst = a.next;
    BehaviourListNode* aLast = a.previous;
    BehaviourListNode* bFirst = b.next;
    BehaviourListNode* bLast = b.previous;
    MakeEmptyHead(a);
    MakeEmptyHead(b);
    if (!bEmpty)
    {
        a.next = bFirst;
        a.previous = bLast;
        bFirst->previous = &a;
        bLast->next = &a;
    }
    if (!aEmpty)
    {
        b.next = aFirst;
        b.previous = aLast;
        aFirst->previous = &b;
        aLast->next = &b;
    }
}

void DetachAll(BehaviourListNode& head)
{
    BehaviourListNode* node = head.next;
    while (node && node != &head)
    {
        BehaviourListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    MakeEmptyHead(head);
}

// Moves every node of from, in order, to the end of to.
void SpliceToEnd(BehaviourListNode& to, BehaviourListNode& from)
{
    if (IsListEmpty(from))
        return;
    BehaviourListNode* first = from.next;
    BehaviourListNode* last = from.previous;
    first->previous = to.previous;
    to.previous->next = first;
    last->next = &to;
    to.previous = last;
    MakeEmptyHead(from);
}
}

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
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool enable)
{
    if ((m_Enabled != 0) == enable)
        return;
    m_Enabled = enable ? 1 : 0;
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
        AddToManager();
    }
    else if (!shouldBeAdded && m_AddedToManager)
    {
        m_AddedToManager = false;
        RemoveFromManager();
    }
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kTreatIntegerValueAsBoolean);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Behaviour);

// ---------------------------------------------------------------------------
// Managers

namespace
{
// Moves the first node of the walk's iterator list, followed by the given
// node, to the end of the active list. Being the first, its previous link
// is the iterator itself and need not be read.
inline void MoveFirstToEnd(BehaviourListNode& iterator, BehaviourListNode& active, BehaviourListNode& node, BehaviourListNode* following)
{
    iterator.next = following;
    following->previous = &iterator;
    BehaviourListNode* last = active.previous;
    node.previous = last;
    node.next = &active;
    last->next = &node;
    active.previous = &node;
}
}

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& entry : m_Lists)
    {
        // Members still linked are detached, so that no node keeps a link
        // into a freed head.
        DetachAll(*entry.second.active);
        DetachAll(*entry.second.pending);
        delete entry.second.active;
        delete entry.second.pending;
    }
    m_Lists.clear();
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int queueKey)
{
    auto it = m_Lists.find(queueKey);
    if (it == m_Lists.end())
    {
        Queue queue;
        queue.active = new BehaviourListNode();
        queue.pending = new BehaviourListNode();
        MakeEmptyHead(*queue.active);
        MakeEmptyHead(*queue.pending);
        it = m_Lists.emplace(queueKey, queue).first;
    }
    node.RemoveFromList();
    AppendToList(*it->second.pending, node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
        SpliceToEnd(*entry.second.active, *entry.second.pending);
}

template<void (Behaviour::*Operation)()>
void BaseBehaviourManager::UpdateQueue(BehaviourListNode& active)
{
    // The safe iterator holds the members not yet visited; each visited
    // node goes back to the end of the active list before its call, so
    // members may remove themselves or others during the pass.
    BehaviourListNode iterator;
    MakeEmptyHead(iterator);
    SwapLists(iterator, active);
    BehaviourListNode* node = iterator.next;
    while (node != &iterator)
    {
        // The node after this one, taken before the call. The list decides
        // after the call (which may have unlinked that node), but the next
        // member can be started on without waiting for that answer: the
        // check only steers a branch.
        BehaviourListNode* following = node->next;
        MoveFirstToEnd(iterator, active, *node, following);
        // The operation is a constant of this instance: a plain virtual call.
        (node->behaviour->*Operation)();
        BehaviourListNode* const first = iterator.next;
        if (__builtin_expect(first != following, 0))
        {
            following = first;
            // Keeps the two paths apart, so that the compiler does not fold
            // them into a plain reload of the list.
            asm volatile("" : "+r"(following));
        }
        node = following;
    }
    // Keep the stack head out of any list it might still be linked into.
    iterator.previous = nullptr;
    iterator.next = nullptr;
}

template<void (Behaviour::*Operation)()>
void BaseBehaviourManager::CommonUpdate()
{
    IntegrateLists();
    // Ordinary map successors: a queue made during the pass with a larger
    // key is visited too (its active list still empty).
    for (auto it = m_Lists.begin(); it != m_Lists.end(); ++it)
        UpdateQueue<Operation>(*it->second.active);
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
