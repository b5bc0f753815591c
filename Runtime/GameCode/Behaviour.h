#pragma once
// Behaviours: components that can be switched on and off, and the behaviour
// managers, the ordered update lists through which the player loop calls the
// per-frame, per-fixed-step and late per-frame updates. A behaviour belongs
// in its managers exactly while it is enabled and its game object is active
// in the hierarchy.

#include <cstdint>
#include <map>

#include "Runtime/BaseClasses/GameObject.h"

class Behaviour;

// A behaviour's membership in one manager's list; owned by the behaviour.
// A node in no list has both links null; a list head is a node without a
// behaviour whose links form a circle.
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

private:
    uint8_t m_Enabled;
    bool m_AddedToManager;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    virtual void Update() = 0;

    // Appends the node (unlinked first) to the pending list of the queue of
    // that key; smaller keys update first.
    void AddBehaviour(BehaviourListNode& node, int queueKey);

    // Members of a queue (pending ones included) and queues in use.
    int GetQueueCount() const { return static_cast<int>(m_Lists.size()); }

protected:
    // One pass: pending members join their active lists, then every queue in
    // ascending key order calls the operation on each member. One instance
    // per operation (defined for Update, FixedUpdate and LateUpdate), so the
    // walk calls the member's virtual function directly.
    template<void (Behaviour::*Operation)()>
    void CommonUpdate();

private:
    struct Queue
    {
        BehaviourListNode* active;
        BehaviourListNode* pending;
    };
    void IntegrateLists();
    template<void (Behaviour::*Operation)()>
    static void UpdateQueue(BehaviourListNode& active);

    std::map<int, Queue> m_Lists;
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
