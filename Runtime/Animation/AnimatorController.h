#pragma once
// What an Animator plays: RuntimeAnimatorController, the abstract base with
// its user list and clip links, and AnimatorController, the authored asset
// owning the controller blob, its table of names, its clips and its
// state-machine behaviours.

#include <map>

#include "Runtime/Animation/ChainedAllocator.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/MutualLinkList.h"

class AnimationClip;
class MessageIdentifier;
class MonoBehaviour;
namespace kinetra { struct ClipSetBindings; }

// Sent to the users of a controller when its data changes or goes away.
const MessageIdentifier& GetDidModifyAnimatorControllerMessage();
const MessageIdentifier& GetDidModifyOverrideClipMessage();

struct StateKey
{
    static const char* GetTypeString() { return "StateKey"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    bool operator<(const StateKey& other) const
    {
        return m_StateID != other.m_StateID ? m_StateID < other.m_StateID : m_LayerIndex < other.m_LayerIndex;
    }
    bool operator==(const StateKey& other) const { return m_StateID == other.m_StateID && m_LayerIndex == other.m_LayerIndex; }
};

struct StateRange
{
    static const char* GetTypeString() { return "StateRange"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
};

struct StateMachineBehaviourRangeEntry
{
    static const char* GetTypeString() { return "pair"; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 16; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    StateKey first;
    StateRange second;
};

struct StateMachineBehaviourVectorDescription
{
    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // Sorted by key; looked up by binary search.
    dynamic_array<StateMachineBehaviourRangeEntry> m_StateMachineBehaviourRanges{kMemDynamicArray};
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    // The behaviour indices of a state of a layer, or false when it has none.
    bool FindRange(const StateKey& key, StateRange& range) const;
};

class AnimatorControllerPlayable;

typedef std::map<uint32_t, core::string> TOSMap;

class RuntimeAnimatorController : public NamedObject
{
    DECLARE_OBJECT_CLASS(RuntimeAnimatorController, NamedObject)
public:
    RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~RuntimeAnimatorController() override;
    void CleanupBeforeDestroy() override;

    virtual kinetra::ControllerConstant* GetControllerConstant(bool build) = 0;
    virtual kinetra::ClipSetBindings* GetClipBindingSet() = 0;
    virtual dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() = 0;
    virtual core::string GetNameFromID(uint32_t id) const = 0;
    virtual dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() = 0;
    virtual const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const = 0;
    virtual bool GetMultiThreadedStateMachine() const = 0;
    virtual const void* GetOverrideList() const { return nullptr; }
    virtual void UpdateClipLinks();
    virtual dynamic_array<PPtr<AnimationClip>> GetLinkedClips() = 0;

    // Users hear of changes: the last first, each once even when a receiver
    // unlinks itself.
    void AddUser(Object& user);
    void RemoveUser(Object& user);
    int GetUserCount() const { return static_cast<int>(m_Users.size()); }
    void NotifyUsers(const MessageIdentifier& message);
    int GetClipLinkCount() const { return static_cast<int>(m_ClipLinks.size()); }
    // Override controllers built on this one hold a node in this list.
    MutualLinkList& GetOverrideLinks() { return m_OverrideLinks; }
    // The controller playables that run this controller (the animators' own
    // and those of script graphs) hold its blob: they let it go when the
    // controller is destroyed or gives another blob.
    void AddPlayable(AnimatorControllerPlayable& playable);
    void RemovePlayable(AnimatorControllerPlayable& playable);

protected:
    void ClearClipLinks();
    // Releases the playables running this controller: all of them, or those
    // built on a blob other than the one the controller gives now.
    void ReleasePlayables(bool all);

private:
    dynamic_array<int32_t> m_Users{kMemDynamicArray};
    // Mirrors of the links in each used clip's user list.
    MutualLinkList m_ClipLinks{this, kMemAnimation};
    MutualLinkList m_OverrideLinks{this, kMemAnimation};
    dynamic_array<AnimatorControllerPlayable*> m_Playables{kMemDynamicArray};
};

class AnimatorController : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS(AnimatorController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorController(MemLabelId label, ObjectCreationMode mode);
    ~AnimatorController() override;
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    kinetra::ControllerConstant* GetControllerConstant(bool build) override { return m_Controller; }
    kinetra::ClipSetBindings* GetClipBindingSet() override { return m_ClipBindingSet; }
    dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override { return m_AnimationClips; }
    core::string GetNameFromID(uint32_t id) const override;
    dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override { return m_StateMachineBehaviourVectorDescription; }
    bool GetMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    dynamic_array<PPtr<AnimationClip>> GetLinkedClips() override;

    uint32_t GetControllerSize() const { return m_ControllerSize; }
    const TOSMap& GetTOS() const { return m_TOS; }
    orvane::memory::ChainedAllocator& GetBlobAllocator() { return m_BlobAllocator; }

    // For builders of controllers (the data tool, tests): the blob is made
    // in this controller's allocator inside the function, which fills it.
    // False when the allocator gives no memory.
    typedef void (*BuildFunction)(kinetra::ControllerConstant& root, void* userData);
    bool BuildController(BuildFunction build, void* userData);
    void SetTOS(const TOSMap& tos) { m_TOS = tos; }
    void SetControllerSize(uint32_t size) { m_ControllerSize = size; }
    StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescriptionForWrite() { return m_StateMachineBehaviourVectorDescription; }
    void SetMultiThreadedStateMachine(bool value) { m_MultiThreadedStateMachine = value; }
    // Checks the blob against the clip list; an invalid blob is dropped with
    // an error, so the controller does not play.
    bool ValidateController();

    static void InitializeClass();

private:
    void ResetController();

    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemDynamicArray};
    orvane::memory::ChainedAllocator m_BlobAllocator;
    kinetra::ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    kinetra::ClipSetBindings* m_ClipBindingSet = nullptr;
    TOSMap m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours{kMemDynamicArray};
};

void RegisterAnimatorControllerClasses();
