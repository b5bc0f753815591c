/*
 * Holds an animator controller's blob, clips, names and behaviour ranges, and tells its users and
 * playables when it changes. On reading, Transfer rebuilds the blob in the controller's own
 * allocator and ValidateController drops it if it is damaged; AwakeAfterLoad then links the clips
 * and builds their binding set in the same allocator. A message from a linked clip reaches
 * OnClipChanged and goes on through NotifyUsers, which also releases playables built on a blob
 * that is no longer current. ResetController must drop the blob and the binding set together,
 * since they share that memory.
 */
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"

#include <algorithm>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorBindingNames.h"
#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/ClipSetBindings.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Utilities/Word.h"

namespace
{
MessageIdentifier s_DidModifyAnimatorController("OnDidModifyAnimatorController", MessageIdentifier::kNoOptions);
MessageIdentifier s_DidModifyOverrideClip("OnDidModifyOverrideClip", MessageIdentifier::kNoOptions);

// The most a stored blob size may reserve: what the rest of the stream can
// describe (a blob in memory is at most a few times its stored form), and
// never more than a fixed bound.
template<class TransferFunction>
uint64_t ControllerReserveLimit(TransferFunction& transfer)
{
    const uint64_t bound = 64u << 20;
    // Transfers with a cached reader are limited by the bytes left: 1000 bytes allow a reservation
    // of 8000. The others have just the fixed bound of 64 MiB.
    if constexpr (requires { transfer.GetCachedReader().GetBytesLeft(); })
        return std::min<uint64_t>(bound, static_cast<uint64_t>(transfer.GetCachedReader().GetBytesLeft()) * 8);
    else
        return bound;
}

// Lets the array of pairs travel as a "map". The entries keep the order of the stream, which
// FindRange depends on.
struct RangesRef
{
    dynamic_array<StateMachineBehaviourRangeEntry>* ranges;
    static const char* GetTypeString() { return "map"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferSTLStyleArray(*ranges); }
};

void SendToUser(int32_t id, const MessageIdentifier& message)
{
    // Users are kept as instance ids, not pointers, so one that has been destroyed is simply not
    // found and gets no message.
    Object* user = FindLiveObjectNoLock(id);
    if (!user)
        return;
    MessageData data;
    GetMessageHandler().HandleMessage(user, user->GetRuntimeTypeIndex(), message.messageIndex, data);
}

// The cast holds because InitializeClass registers this callback for the AnimatorController type.
void OnClipChanged(void* receiver, int, MessageData&)
{
    static_cast<AnimatorController*>(receiver)->NotifyUsers(s_DidModifyAnimatorController);
}
} // namespace

const MessageIdentifier& GetDidModifyAnimatorControllerMessage() { return s_DidModifyAnimatorController; }
const MessageIdentifier& GetDidModifyOverrideClipMessage() { return s_DidModifyOverrideClip; }

// ---- behaviour description ---------------------------------------------------------

template<class TransferFunction>
void StateKey::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateID, "m_StateID");
    transfer.Transfer(m_LayerIndex, "m_LayerIndex");
}

template<class TransferFunction>
void StateRange::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StartIndex, "m_StartIndex");
    transfer.Transfer(m_Count, "m_Count");
}

template<class TransferFunction>
void StateMachineBehaviourRangeEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

template<class TransferFunction>
void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    RangesRef ranges{&m_StateMachineBehaviourRanges};
    transfer.Transfer(ranges, "m_StateMachineBehaviourRanges");
    transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    transfer.Align();
}

// A binary search, so the ranges must be in ascending key order. When it returns false, range is
// left as it was.
bool StateMachineBehaviourVectorDescription::FindRange(const StateKey& key, StateRange& range) const
{
    const auto* begin = m_StateMachineBehaviourRanges.begin();
    const auto* end = m_StateMachineBehaviourRanges.end();
    const auto* found = std::lower_bound(begin, end, key, [](const StateMachineBehaviourRangeEntry& e, const StateKey& k) { return e.first < k; });
    // The search gives the first entry not below the key, which may be a different one: in one
    // layer with states 5 and 9, looking for 7 stops at 9 and must count as not found.
    if (found == end || !(found->first == key))
        return false;
    range = found->second;
    return true;
}

// ---- RuntimeAnimatorController --------------------------------------------------------

TypeRecord RuntimeAnimatorController::s_TypeRecord;

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

RuntimeAnimatorController::~RuntimeAnimatorController() {}

void RuntimeAnimatorController::CleanupBeforeDestroy()
{
    // The message goes out while the lists are still filled; clearing them first would leave
    // nobody to tell. NotifyUsers releases just the playables with an outdated blob, hence the
    // full release after it.
    NotifyUsers(s_DidModifyAnimatorController);
    // The playables that still run this controller (a user may have dropped
    // its own meanwhile) let go of its blob.
    ReleasePlayables(true);
    m_Playables.clear_dealloc();
    ClearClipLinks();
    m_OverrideLinks.Clear();
    m_Users.clear_dealloc();
    Super::CleanupBeforeDestroy();
}

void RuntimeAnimatorController::AddUser(Object& user)
{
    // Duplicates are kept: a user added twice is sent the message twice and needs two calls of
    // RemoveUser, which erases one entry at a time.
    m_Users.push_back(user.GetInstanceID());
}

void RuntimeAnimatorController::RemoveUser(Object& user)
{
    const int32_t id = user.GetInstanceID();
    for (size_t i = 0; i < m_Users.size(); ++i)
        if (m_Users[i] == id)
        {
            m_Users.erase(m_Users.begin() + i);
            return;
        }
}

void RuntimeAnimatorController::AddPlayable(AnimatorControllerPlayable& playable)
{
    // Unlike users, a playable is listed once, so a single RemovePlayable is enough. The list
    // holds plain pointers, so a playable has to be removed before it is destroyed.
    if (std::find(m_Playables.begin(), m_Playables.end(), &playable) == m_Playables.end())
        m_Playables.push_back(&playable);
}

void RuntimeAnimatorController::RemovePlayable(AnimatorControllerPlayable& playable)
{
    auto found = std::find(m_Playables.begin(), m_Playables.end(), &playable);
    if (found != m_Playables.end())
        m_Playables.erase(found);
}

void RuntimeAnimatorController::ReleasePlayables(bool all)
{
    // A copy: a release may run scripts (behaviours destroyed) that change
    // the list.
    dynamic_array<AnimatorControllerPlayable*> playables(m_Playables, kMemTempAlloc);
    // Each pointer of the copy is looked up in the live list before it is used, because an earlier
    // release may have removed that playable. Without "all", a playable whose built constant is
    // still the current one is kept.
    for (AnimatorControllerPlayable* p : playables)
        if (std::find(m_Playables.begin(), m_Playables.end(), p) != m_Playables.end())
            if (all || p->GetBuiltConstant() != GetControllerConstant(false))
                p->ReleaseController();
}

void RuntimeAnimatorController::NotifyUsers(const MessageIdentifier& message)
{
    // Walks from the end, so a user that removes itself while handling the message does not shift
    // those still to come. Users added meanwhile go to the end and are not visited.
    int i = static_cast<int>(m_Users.size()) - 1;
    while (i >= 0)
    {
        SendToUser(m_Users[i], message);
        // Brings the index back into range if the handler shortened the list. With five users and
        // i = 4, a handler that removes three leaves two, and the walk goes on at min(2, 4) - 1 =
        // 1.
        i = std::min(static_cast<int>(m_Users.size()), i) - 1;
    }
    m_OverrideLinks.SendMessage(message);
    // Playables built on a blob this controller no longer gives (its base
    // went, or the blob was made again) let it go.
    ReleasePlayables(false);
    // The others drop a clip of it that was destroyed.
    dynamic_array<AnimatorControllerPlayable*> playables(m_Playables, kMemTempAlloc);
    // The same lookup in the live list as in ReleasePlayables, so a playable that left during the
    // loop is not touched.
    for (AnimatorControllerPlayable* p : playables)
        if (std::find(m_Playables.begin(), m_Playables.end(), p) != m_Playables.end())
            p->ForgetDestroyedClips();
}

void RuntimeAnimatorController::ClearClipLinks()
{
    m_ClipLinks.Clear();
}

// Rebuilds the links from nothing, so repeated calls do not pile them up. References that resolve
// to no clip get no link.
void RuntimeAnimatorController::UpdateClipLinks()
{
    dynamic_array<PPtr<AnimationClip>> clips = GetLinkedClips();
    ClearClipLinks();
    m_ClipLinks.Reserve(clips.size());
    // One link per entry of the list: a clip listed twice is linked twice.
    for (const PPtr<AnimationClip>& ref : clips)
        if (AnimationClip* clip = ref.Dereference())
            LinkObjectsMutually(m_ClipLinks, clip->GetUserLinks());
}

void RuntimeAnimatorController::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<RuntimeAnimatorController>("RuntimeAnimatorController", "", 93, kTypeIsAbstract);
    desc.init.module = "Animation";
    GetTypeRegistry().RegisterType(desc);
}

// ---- AnimatorController ----------------------------------------------------------------

TypeRecord AnimatorController::s_TypeRecord;

AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_BlobAllocator(4096, label)
{
}

AnimatorController::~AnimatorController()
{
    m_BlobAllocator.Reset();
}

// Both pointers lead into the allocator's memory, so they are cleared before it is reset.
// m_ControllerSize is kept, and BuildController uses it as its reservation.
void AnimatorController::ResetController()
{
    m_ClipBindingSet = nullptr;
    m_Controller = nullptr;
    m_BlobAllocator.Reset();
}

void AnimatorController::CleanupBeforeDestroy()
{
    // The blob is gone before the base class cleans up, so m_Controller is already null while the
    // users receive their last message.
    ResetController();
    m_TOS.clear();
    m_AnimationClips.clear_dealloc();
    m_StateMachineBehaviours.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourRanges.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.m_StateMachineBehaviourIndices.clear_dealloc();
    m_MultiThreadedStateMachine = true;
    Super::CleanupBeforeDestroy();
}

void AnimatorController::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Does nothing if the binding set exists, or if there is no blob, as after failed validation;
    // the clips are not linked then either. A new set is built only after ResetController has
    // cleared the old one.
    if (m_ClipBindingSet || !m_Controller)
        return;
    UpdateClipLinks();
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    // A missing clip is pushed as null rather than left out, so that positions in this list stay
    // equal to positions in GetAnimationClips().
    for (const PPtr<AnimationClip>& reference : GetAnimationClips())
        clips.push_back(reference.Dereference());
    // Built in the blob allocator, so the set lives exactly until the next ResetController.
    m_ClipBindingSet = kinetra::BuildClipSetBindings(clips, m_BlobAllocator);
}

// Gives an empty string for an unknown id.
core::string AnimatorController::GetNameFromID(uint32_t id) const
{
    auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : core::string();
}

dynamic_array<PPtr<AnimationClip>> AnimatorController::GetLinkedClips()
{
    dynamic_array<PPtr<AnimationClip>> copy(kMemDynamicArray);
    copy.assign(GetAnimationClips().begin(), GetAnimationClips().end());
    return copy;
}

bool AnimatorController::BuildController(BuildFunction build, void* userData)
{
    ResetController();
    if (m_ControllerSize)
        m_BlobAllocator.Reserve(m_ControllerSize);
    // The scope must be open before the first record is made: AllocateBlobMemory takes its
    // allocator from the current scope and returns null when there is none.
    kinetra::BlobTransferScope scope(m_BlobAllocator);
    m_Controller = kinetra::NewBlobRecord<kinetra::ControllerConstant>();
    if (!m_Controller)
        return false;
    build(*m_Controller, userData);
    // A failed allocation inside build marks the scope, so one test afterwards covers them all,
    // and the half-built blob is thrown away. A true result means the memory sufficed; the
    // contents are checked separately by ValidateController.
    if (scope.Failed())
    {
        ResetController();
        return false;
    }
    return true;
}

// The blob is checked against the number of clips, so m_AnimationClips must be filled first. On
// failure the blob is dropped, which makes AwakeAfterLoad return early.
bool AnimatorController::ValidateController()
{
    if (!m_Controller)
        return false;
    core::string reason;
    if (kinetra::ValidateControllerConstant(*m_Controller, static_cast<uint32_t>(m_AnimationClips.size()), reason))
        return true;
    ErrorStringWithInstanceID(FormatString("The AnimatorController '%s' has damaged data (%s); it will not play.", GetName(), reason.c_str()).c_str(), GetInstanceID());
    ResetController();
    return false;
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    // A remap pass deals with object references, so it visits the two arrays that hold them and
    // leaves the blob and its allocator alone.
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        return;
    }
    transfer.Align();
    // Stored ahead of the blob so that a reader can reserve the memory before the first record is
    // allocated.
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    bool blobFailed = false;
    {
        // The inner block ends the scope right after the blob, so allocations are directed to the
        // blob allocator for the blob alone.
        kinetra::BlobTransferScope scope(m_BlobAllocator);
        kinetra::ControllerConstant fallback;
        if (transfer.IsReading())
        {
            ResetController();
            // A size above the limit is ignored, not cut down: with 1000 bytes left, a stored 9000
            // exceeds 8000 and nothing is reserved. The blob is still read, without the advance
            // reservation.
            if (m_ControllerSize <= ControllerReserveLimit(transfer))
                m_BlobAllocator.Reserve(m_ControllerSize);
            m_Controller = kinetra::NewBlobRecord<kinetra::ControllerConstant>();
        }
        // A controller without a blob writes an empty root and stays without
        // one: writing leaves the asset as it was.
        transfer.Transfer(m_Controller ? *m_Controller : fallback, "m_Controller");
        // If the root record could not be allocated, the reader has filled the fallback instead.
        // That keeps the stream at the right place for the fields that follow, and the failure is
        // remembered here.
        blobFailed = scope.Failed() || (transfer.IsReading() && !m_Controller);
    }
    kinetra::TOSRef tos{&m_TOS};
    transfer.Transfer(tos, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Align();
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Align();
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", static_cast<TransferMetaFlags>(1));
    transfer.Align();

    if (!transfer.IsReading())
        return;
    // Judged after the last field, so a stream that ran out anywhere in the object is noticed. The
    // early return leaves the object without a blob and with one error logged.
    bool damaged = blobFailed;
    if constexpr (requires { transfer.GetCachedReader().IsOutOfBounds(); })
        damaged = damaged || transfer.GetCachedReader().IsOutOfBounds();
    if (damaged)
    {
        ErrorStringWithInstanceID(FormatString("The AnimatorController '%s' has damaged data; it will not play.", GetName()).c_str(), GetInstanceID());
        ResetController();
        return;
    }
    // Comes last because it needs the clip array, which is read after the blob.
    ValidateController();
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorController);

void AnimatorController::InitializeClass()
{
    kinetra::BuildAnimatorBindingNames();
    MessageHandler& messages = GetMessageHandler();
    // A changed clip and a deleted one take the same path: users are notified, and playables then
    // drop clips that were destroyed.
    messages.SetMessageCallback(TypeOf<AnimatorController>(), GetDidModifyMotionMessage(), &OnClipChanged, nullptr);
    messages.SetMessageCallback(TypeOf<AnimatorController>(), GetDidDeleteMotionMessage(), &OnClipChanged, nullptr);
}

void AnimatorController::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<AnimatorController>("AnimatorController", "", 91, 0);
    desc.init.module = "Core";
    desc.initCallback = &AnimatorController::InitializeClass;
    GetTypeRegistry().RegisterType(desc);
    // Pairs two names of one field, so that a type tree with the first name can be matched to the
    // second.
    TypeTreeReader::RegisterRenamedField("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    TypeTreeReader::RegisterRenamedField("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    TypeTreeReader::RegisterRenamedField("StateConstant", "m_ID", "m_PathID");
}

void RegisterAnimatorControllerClasses()
{
    // The base class is registered before AnimatorController, which derives from it.
    RuntimeAnimatorController::RegisterClass();
    AnimatorController::RegisterClass();
    RegisterAnimatorOverrideControllerClass();
}
