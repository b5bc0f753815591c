/*
 * Turns the component's clip list into animation states on first demand and plays, fades, queues
 * and advances them. Play requests go by name or state into CrossFadeState or BlendState, which
 * only change enabled flags, weights and fades; the visible result comes later, when
 * UpdateAnimation or Sample calls SampleAndApply. Queued plays work on cloned states that wait in
 * m_Queue until the running ones are nearly done. AddToManager decides whether the component sits
 * in a list of playing components, based on its enabled state, visibility and states. States are
 * owned by m_States as raw pointers, so code that frees one must also drop it from the queue and
 * reset the active count.
 */
#include "Runtime/Animation/Animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialize/SerializedStateCopy.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

TypeRecord Animation::s_TypeRecord;

namespace
{
// Falls back to 0 when there is no time manager, so states can still be built then.
double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetCurTime() : 0.0;
}

void LogNotFound(const core::string& name, const Object& context)
{
    core::string message = FormatString(
        "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the name '%s' or call "
        "this function only for existing animations.",
        name.c_str(), name.c_str());
    LogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, context.GetInstanceID(), 0, nullptr);
}

void LogNotAttached(const AnimationState& state, const Object& context)
{
    core::string message = FormatString(
        "The animation state %s could not be played because it is not attached to the animation component!\nYou have to provide an "
        "animation state that is attached to the same animation component.",
        state.GetName().c_str());
    LogMessage(message.c_str(), 0, "", __LINE__, kLogModeError, context.GetInstanceID(), 0, nullptr);
}
}

Animation::Animation(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false), m_Visible(false), m_CullingType(0),
      m_AnimatedTransforms(kMemAnimation), m_Renderers(kMemAnimation), m_BoundCurves(label), m_ActiveStateCount(0), m_DirtyFlags(0),
      m_SyncedLayers(kMemAnimation), m_OwnedClips(kMemAnimation)
{
    // The list holds bare nodes, so this back pointer is how a walker gets from a node to its
    // component.
    m_ListNode.owner = this;
    for (AnimationState*& slot : m_ActiveStates)
        slot = nullptr;
}

// Renderers hold this object's address as callback data, so they must be released before it goes
// away. When CleanupBeforeDestroy has already run, m_States is empty and the loop does nothing.
Animation::~Animation()
{
    ReleaseRenderers();
    ClearBoundCurves();
    for (AnimationState* state : m_States)
        VELMO_DELETE(state, kMemAnimation);
    m_States.clear();
    m_ListNode.Unlink();
}

void Animation::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    for (AnimationState* state : m_States)
        VELMO_DELETE(state, kMemAnimation);
    m_States.clear();
    // Queue entries point at states that were just deleted, so they are dropped together with the
    // active count.
    m_Queue.clear();
    m_ActiveStateCount = 0;
    m_ListNode.Unlink();
    // The ids are moved to a local array first, so destroying a clip cannot disturb the array
    // being walked. Ids are kept rather than pointers because a clip may already be gone; the
    // lookup then gives null and the id is skipped.
    dynamic_array<int32_t> owned(kMemTempAlloc);
    owned.swap(m_OwnedClips);
    for (int32_t id : owned)
        if (Object* clip = FindLiveObjectNoLock(id))
            DestroyObjectImmediate(clip);
}

void Animation::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading may have changed the culling type or the hierarchy, so callbacks are dropped and
    // renderers gathered afresh. With no states yet, gathering is left to BuildAnimationStates.
    ReleaseRenderers();
    if (m_CullingType == kAnimationBasedOnRenderers && !m_States.empty())
        CollectRenderers();
    GameObject* go = GetGameObjectPtr();
    // Automatic play needs at least one of the mode bits 1, 4 or 8 and an active game object; a
    // mode of just 2 does not start it.
    if ((mode & 0xd) != 0 && m_PlayAutomatically && go && go->IsActive())
        PlayDefault(kStopAll);
}

void Animation::Deactivate(int deactivateOperation)
{
    Super::Deactivate(deactivateOperation);
    // Stops the states and empties the queue, but keeps the states themselves for a later
    // activation.
    Stop();
    if (!m_BoundCurves.empty())
    {
        ClearBoundCurves();
        // The bindings are gone while the states remain, so the flag records that they have to be
        // rebuilt before values can be written again.
        m_DirtyFlags |= kRebindDirty;
    }
}

// Re-evaluates list membership from scratch, so it can be called after any change to the
// conditions: it also removes a component that no longer qualifies. A component culled by
// renderers with m_Visible false, for example, ends up unlinked even if it was linked before.
void Animation::AddToManager()
{
    m_ListNode.Unlink();
    AnimationLists* lists = GetAnimationLists();
    if (!lists)
        return;
    GameObject* go = GetGameObjectPtr();
    if (!GetEnabled() || !(m_Visible || m_CullingType == kAnimationAlwaysAnimate) || !go || !go->IsActive() || m_States.empty())
        return;
    m_ListNode.InsertBefore(m_AnimatePhysics ? lists->physics : lists->normal);
}

void Animation::RemoveFromManager() { m_ListNode.Unlink(); }

void Animation::SetAnimatePhysics(bool physics)
{
    m_AnimatePhysics = physics;
    // Only a linked component has to move between the normal and physics lists; an unlinked one
    // picks its list when it is next added.
    if (m_ListNode.IsLinked())
        AddToManager();
}

void Animation::SetCullingType(int32_t type)
{
    m_CullingType = type;
    if (type == kAnimationBasedOnRenderers)
        CollectRenderers();
    else
        ReleaseRenderers();
    // Needed for the always-animate case, where no visibility pass has run. CollectRenderers has
    // already reached AddToManager through SetVisible, and a second call merely relinks the node.
    AddToManager();
}

// ---- states ----------------------------------------------------------------

AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    // A null clip is rejected silently, a non-legacy one with a warning; callers treat both as
    // nothing to play.
    if (!clip)
        return nullptr;
    if (clip->GetLegacy())
        return clip;
    core::string message = FormatString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(),
                                        GetName());
    LogMessage(message.c_str(), 0, "", __LINE__, kLogModeWarning, clip->GetInstanceID(), 0, nullptr);
    return nullptr;
}

// Hands ownership of the state to m_States; it is freed by DestroyState or when the component is
// torn down.
void Animation::AppendState(AnimationState* state) { m_States.push_back(state); }

// Builds the states lazily. It returns at once while states exist, so lookups can call it freely,
// and clips added after that get their state directly from AddClip.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    const double now = CurrentTime();
    for (const PPtr<AnimationClip>& ref : m_Animations)
    {
        AnimationClip* clip = CheckLegacyClip(ref);
        if (!clip)
            continue;
        AnimationState* state = VELMO_NEW(AnimationState, kMemAnimation);
        AppendState(state);
        // A clip's own wrap mode wins, and 0 means use the component's. The value is copied into
        // the state, so a later SetWrapMode does not reach states already built.
        state->Init(clip->GetName(), clip, clip->GetWrapMode() != 0 ? clip->GetWrapMode() : m_WrapMode, false, now);
    }
    if (m_CullingType == kAnimationBasedOnRenderers)
        CollectRenderers();
    m_DirtyFlags |= kRebindDirty;
    // AddToManager refuses a component without states, so it has to be asked again now that some
    // may exist.
    AddToManager();
}

// Returns the first match, so of two states with the same name only the earlier one can be reached
// by name.
AnimationState* Animation::GetState(const core::string& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

AnimationState* Animation::GetStateByClip(AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    if (index < 0 || index >= static_cast<int>(m_States.size()))
        return nullptr;
    return m_States[index];
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return static_cast<int>(m_States.size());
}

// Removes queue entries for the state before freeing it, or UpdateQueuedAnimations would follow a
// dangling pointer. It does not touch m_States: the caller erases the state there first.
void Animation::DestroyState(AnimationState* state)
{
    for (size_t i = 0; i < m_Queue.size();)
        if (m_Queue[i].state == state)
            m_Queue.erase(m_Queue.begin() + i);
        else
            ++i;
    VELMO_DELETE(state, kMemAnimation);
}

void Animation::AddClip(AnimationClip* source, const core::string& name, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame)
{
    AnimationClip* clip = CheckLegacyClip(source);
    if (!clip)
        return;
    // The extreme int values are the defaults and mean the whole clip. Any other bound, or a loop
    // frame, asks for a cut copy.
    const bool range = firstFrame != -2147483647 - 1 || lastFrame != 2147483647 || addLoopFrame;
    AnimationClip* used = clip;
    // The source clip is never renamed or cut in place. It is used directly only when the full
    // range is wanted under its own name.
    if (range || name != clip->GetName())
    {
        AnimationClip* copy = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        CopySerializedState(*clip, *copy);
        copy->SetName(name.c_str());
        if (range)
        {
            // The serialized copy brought all curves along; they are cleared so that only the
            // requested range remains. Frames become seconds through the sample rate: frames 30 to
            // 60 at a rate of 30 give 1.0 to 2.0.
            copy->ClearCurves();
            const float rate = clip->GetSampleRate();
            CopyAnimationClipRange(*clip, *copy, addLoopFrame, static_cast<float>(firstFrame) / rate, static_cast<float>(lastFrame) / rate);
        }
        copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
        const int32_t id = copy->GetInstanceID();
        // m_OwnedClips stays sorted and free of duplicates, which the binary search relies on.
        // CleanupBeforeDestroy destroys the clips listed here, so only copies made by this
        // component may enter it.
        auto at = std::lower_bound(m_OwnedClips.begin(), m_OwnedClips.end(), id);
        if (at == m_OwnedClips.end() || *at != id)
            m_OwnedClips.insert(at, id);
        used = copy;
    }
    // The first list entry with the same name is replaced, so adding a clip under a used name
    // swaps it rather than adding a second one.
    bool replaced = false;
    for (PPtr<AnimationClip>& ref : m_Animations)
    {
        AnimationClip* existing = ref;
        if (existing && name == existing->GetName())
        {
            ref = PPtr<AnimationClip>(used);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(used));
    // With no states built yet the clip list is enough: BuildAnimationStates will pick up the new
    // entry.
    if (m_States.empty())
        return;
    m_DirtyFlags |= kRebindDirty;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* state = m_States[i];
        if (state->GetName() != name || state->IsMarkedForDestroy())
            continue;
        if (m_WalkingStates)
        {
            // The state may be the one whose event called this: it is only
            // marked here, and the update walk frees it.
            state->Stop();
            // The old state stays in the list until the walk reaches it, and GetState returns the
            // first match, so it gives up its name to let lookups find the replacement.
            state->SetName(core::string());
            state->MarkForDestroy();
        }
        else
        {
            m_States.erase(m_States.begin() + i);
            DestroyState(state);
        }
        break;
    }
    AnimationState* state = VELMO_NEW(AnimationState, kMemAnimation);
    state->Init(name, used, used->GetWrapMode() != 0 ? used->GetWrapMode() : m_WrapMode, false, CurrentTime());
    AppendState(state);
    // m_ActiveStates may still point at the replaced state; a count of zero keeps those entries
    // from being used.
    m_ActiveStateCount = 0;
}

// ---- playback ----------------------------------------------------------------

bool Animation::IsPlaying()
{
    for (AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

bool Animation::IsPlaying(const core::string& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled())
            continue;
        if (state->GetName() == name)
            return true;
        // A queued clone carries its own name but remembers its source's, so playing a clone of
        // "Walk" counts as playing "Walk".
        if (state->IsClone() && state->GetParentName() == name)
            return true;
    }
    return false;
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

// Also stops clones of the named state, but leaves m_Queue as it is, unlike the overload without a
// name.
void Animation::Stop(const core::string& name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (state->GetName() == name || (state->IsClone() && state->GetParentName() == name))
            state->Stop();
}

void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0);
}

void Animation::Rewind(const core::string& name)
{
    if (m_States.empty())
        return;
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
        {
            state->SetTime(0);
            return;
        }
}

bool Animation::Play(int32_t mode) { return PlayDefault(mode); }

bool Animation::Play(const core::string& name, int32_t mode)
{
    // The deprecated mode becomes a queued play with no fade, which waits for the others on the
    // same layer to finish. Other modes use a fade of 0, which CrossFadeState treats as an
    // immediate switch.
    if (mode == kPlayQueuedDeprecated)
        QueueCrossFade(name, kCompleteOthers, kStopSameLayer, 0);
    else
        CrossFade(name, 0, mode);
    return true;
}

void Animation::CrossFade(const core::string& name, float fadeLength, int32_t mode)
{
    AnimationState* state = GetState(name);
    if (!state)
    {
        LogNotFound(name, *this);
        return;
    }
    CrossFadeState(*state, mode, true, fadeLength);
}

void Animation::Blend(const core::string& name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (!state)
    {
        LogNotFound(name, *this);
        return;
    }
    BlendState(*state, targetWeight, fadeLength);
}

AnimationState* Animation::QueueCrossFade(const core::string& name, int32_t queueMode, int32_t playMode, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (!state)
    {
        LogNotFound(name, *this);
        return nullptr;
    }
    return QueueCrossFadeState(*state, queueMode, playMode, fadeLength);
}

void Animation::PlayState(AnimationState& state, int32_t mode)
{
    if (mode == kPlayQueuedDeprecated)
        QueueCrossFadeState(state, kCompleteOthers, kStopSameLayer, 0);
    else
        CrossFadeState(state, mode, true, 0);
}

// Brings the target to weight 1 and takes the others to 0, on the target's layer or on all layers
// with kStopAll. Fades of 0.001 or less are applied at once: the target gets full weight and the
// rest are stopped.
void Animation::CrossFadeState(AnimationState& target, int32_t playMode, bool clearQueue, float fadeLength)
{
    bool found = false;
    const bool all = (playMode & kStopAll) != 0;
    for (AnimationState* q : m_States)
    {
        if (!all && q->GetLayer() != target.GetLayer())
            continue;
        if (q == &target)
        {
            q->SetEnabled(true);
            if (fadeLength > 0.001f)
                q->FadeTo(false, 1, fadeLength);
            else
                q->SetWeightImmediate(false, 1);
            q->SetFadeOutLength(fadeLength);
            found = true;
        }
        else if (fadeLength > 0.001f)
            q->FadeTo(true, 0, fadeLength);
        else
        {
            q->Stop();
            q->SetWeight(0);
        }
    }
    // UpdateQueuedAnimations passes false because it is walking m_Queue by index itself, and
    // removing entries here would upset that walk.
    if (clearQueue)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].state;
            if (all || clone->GetLayer() == target.GetLayer())
            {
                clone->Stop();
                // The clone is still in m_States, so it is only marked; UpdateAnimation erases and
                // frees it on its next walk. Leaving the queue now keeps it from being started in
                // the meantime.
                clone->MarkForDestroy();
                clone->SetAutoCleanup();
                m_Queue.erase(m_Queue.begin() + i);
            }
            else
                ++i;
        }
    }
    // The target is only found if this component owns it, so a state taken from another component
    // ends up here.
    if (!found)
        LogNotAttached(target, *this);
}

// Changes only the given state and leaves the others' weights alone, so several states can be
// blended on one layer.
void Animation::BlendState(AnimationState& state, float targetWeight, float fadeLength)
{
    if (std::find(m_States.begin(), m_States.end(), &state) == m_States.end())
    {
        LogNotAttached(state, *this);
        return;
    }
    state.SetEnabled(true);
    state.FadeTo(false, targetWeight, fadeLength);
    state.SetFadeOutLength(fadeLength);
}

// Queueing works on a copy, so the same animation can be queued while its source is still playing,
// with separate time and weight. Returns null for a state this component does not own.
AnimationState* Animation::CloneState(AnimationState& source)
{
    BuildAnimationStates();
    if (std::find(m_States.begin(), m_States.end(), &source) == m_States.end())
        return nullptr;
    AnimationState* clone = VELMO_NEW(AnimationState, kMemAnimation);
    clone->Init(source.GetName() + " - Queued Clone", source.GetClip(), source.GetWrapMode(), true, CurrentTime());
    clone->SetParentName(source.GetName());
    clone->SetLayer(source.GetLayer());
    clone->CopyCurvesFrom(source);
    // UpdateAnimation merges each state's dirty mask into the component's flags. The clone takes
    // its curves from the source, so its mask is cleared and only a re-sort is requested.
    clone->SetDirtyMask(0);
    AppendState(clone);
    m_DirtyFlags |= kResortDirty;
    return clone;
}

AnimationState* Animation::QueueCrossFadeState(AnimationState& state, int32_t queueMode, int32_t playMode, float fadeLength)
{
    AnimationState* clone = CloneState(state);
    if (!clone)
    {
        LogNotAttached(state, *this);
        return nullptr;
    }
    // A clone serves a single playback, so it is flagged for automatic cleanup whether it starts
    // now or waits in the queue.
    clone->SetAutoCleanup();
    if (queueMode != kCompleteOthers)
        CrossFadeState(*clone, playMode, true, fadeLength);
    else
        m_Queue.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

bool Animation::PlayDefault(int32_t mode)
{
    AnimationClip* clip = m_Animation;
    if (!clip)
        return false;
    AnimationState* state = GetStateByClip(clip);
    // The default clip is stored apart from the clip list, so it can be set without having a
    // state.
    if (!state)
    {
        LogMessage("Default clip could not be found in attached animations list.", 0, "", __LINE__, kLogModeLog, GetInstanceID(), 0, nullptr);
        return false;
    }
    PlayState(*state, mode);
    return true;
}

// Reports how long the longest enabled state still runs, on the given layer and overall. Modes
// other than default and once count as infinite, so an enabled looping state holds back the queue
// entries that wait for it. With nothing enabled both results are 0, never negative.
void Animation::ComputeRemainingTimes(int layer, float& layerTime, float& allTime)
{
    layerTime = 0;
    allTime = 0;
    const float inf = std::numeric_limits<float>::infinity();
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled())
            continue;
        float remaining = inf;
        if (state->GetWrapMode() == kWrapModeDefault || state->GetWrapMode() == kWrapModeOnce)
            remaining = state->GetRangeEnd() - static_cast<float>(state->GetTime());
        allTime = std::max(allTime, remaining);
        if (state->GetLayer() == layer)
            layerTime = std::max(layerTime, remaining);
    }
}

// Starts each entry once its fade would cover the time the running states have left. With a range
// end of 2.0 and a time of 1.75, 0.25 remains: a fade of 0.3 starts now, a fade of 0.1 waits.
bool Animation::UpdateQueuedAnimations()
{
    bool started = false;
    // Computed times are at least 0, so -1 marks them as not yet known. They are reused between
    // entries for as long as the layer fits.
    float layerTime = -1, allTime = -1;
    int cachedLayer = -1;
    for (size_t i = 0; i < m_Queue.size();)
    {
        QueuedAnimation& entry = m_Queue[i];
        const int layer = entry.state->GetLayer();
        if (entry.playMode == kStopAll)
        {
            if (allTime < 0)
            {
                ComputeRemainingTimes(layer, layerTime, allTime);
                cachedLayer = layer;
            }
        }
        else if (layer != cachedLayer || layerTime < 0)
        {
            ComputeRemainingTimes(layer, layerTime, allTime);
            cachedLayer = layer;
        }
        const float relevant = entry.playMode == kStopAll ? allTime : layerTime;
        if (entry.fadeLength >= relevant)
        {
            // Erasing invalidates the reference to the entry, so it is copied first.
            const QueuedAnimation start = entry;
            m_Queue.erase(m_Queue.begin() + i);
            CrossFadeState(*start.state, start.playMode, false, start.fadeLength);
            started = true;
            // The state just started now counts as running. Forcing a new computation makes the
            // next entry wait for it instead of starting in the same pass.
            layerTime = allTime = -1;
        }
        else
            ++i;
    }
    return started;
}

void Animation::SyncLayer(int layer, bool sync)
{
    auto at = std::find(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (sync && at == m_SyncedLayers.end())
        m_SyncedLayers.push_back(layer);
    else if (!sync && at != m_SyncedLayers.end())
        m_SyncedLayers.erase(at);
}

// Gives the layer's enabled states one common normalized speed and time, averaged by weight. Two
// states of equal weight and speed 1, with lengths 1 and 2, have normalized speeds 1 and 0.5,
// averaging 0.75; their effective speeds become 0.75 and 1.5, so both complete a cycle in the same
// time.
void Animation::SyncLayerTime(int layer)
{
    float speedSum = 0, timeSum = 0, weightSum = 0;
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        const float w = std::max(state->GetWeight(), 0.0f);
        const float L = state->GetLength();
        speedSum += w * (state->GetSpeed() / L);
        timeSum += static_cast<float>(w * (state->GetTime() / L));
        weightSum += w;
    }
    // Written as a negated comparison so that a NaN sum is rejected along with a weight too small
    // to divide by.
    if (!(weightSum > 0.0001f))
        return;
    const float speed = speedSum / weightSum, time = timeSum / weightSum;
    for (AnimationState* state : m_States)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        const float L = state->GetLength();
        state->SetEffectiveSpeed(speed * L);
        state->SetTime(time * L);
    }
}

// ---- per frame -------------------------------------------------------------------

namespace
{
// Marks a component's states as walked for the guard's lifetime (walks may
// nest: a renderer coming into view updates its component at once).
struct StateWalkGuard
{
    bool& flag;
    // Keeps the outer value so that a nested walk ending does not clear the flag under the outer
    // one: the inner guard saves true and restores true, and only the outermost goes back to
    // false.
    const bool previous;
    explicit StateWalkGuard(bool& walking) : flag(walking), previous(walking) { flag = true; }
    ~StateWalkGuard() { flag = previous; }
};
}

void Animation::UpdateAnimation(double time)
{
    StateWalkGuard walk(m_WalkingStates);
    // Layers are synchronized before any state advances, so this step already runs with the shared
    // speed and time.
    for (size_t i = 0; i < m_SyncedLayers.size(); ++i)
        SyncLayerTime(m_SyncedLayers[i]);
    dynamic_array<AnimationState*> stopped(kMemTempAlloc);
    bool needsSampling = false;
    // Walks by index because the update may run events that append states, which can reallocate
    // the vector and break iterators.
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (state->GetEnabled())
        {
            if (state->UpdateAnimationState(time, *this) && !state->IsMarkedForDestroy())
                stopped.push_back(state);
        }
        // An event may have removed states from the list.
        if (i >= m_States.size() || m_States[i] != state)
            continue;
        if (state->GetClip() && state->GetEnabled() && state->GetWeight() > 0.0001f)
            needsSampling = true;
        m_DirtyFlags |= static_cast<uint32_t>(state->TakeDirtyMask());
        if (state->IsMarkedForDestroy())
        {
            // The final sample below dereferences everything in this array, so a state about to be
            // freed must leave it.
            for (size_t k = 0; k < stopped.size(); ++k)
                if (stopped[k] == state)
                    stopped.erase(stopped.begin() + k);
            m_States.erase(m_States.begin() + i);
            DestroyState(state);
            m_DirtyFlags |= kResortDirty;
            m_ActiveStateCount = 0;
        }
        else
            ++i;
    }
    // Runs after the states have advanced, so remaining times are current, and outside the loop,
    // since starting an entry changes other states.
    if (UpdateQueuedAnimations())
        needsSampling = true;
    if (!stopped.empty())
    {
        // States that ended in this update are opened for one last sample, so their end values
        // still get applied; EndFinalSample closes them again afterwards.
        for (AnimationState* state : stopped)
            state->BeginFinalSample();
        needsSampling = true;
    }
    else if (!needsSampling)
        return;
    SampleAndApply();
    for (AnimationState* state : stopped)
        state->EndFinalSample();
}

// Applies the states at their current times. Nothing advances, no queued entry starts and no
// marked state is freed.
void Animation::Sample()
{
    StateWalkGuard walk(m_WalkingStates);
    bool any = false;
    for (AnimationState* state : m_States)
    {
        if (state->GetClip() && state->GetEnabled() && state->GetWeight() > 0.0001f)
            any = true;
        m_DirtyFlags |= static_cast<uint32_t>(state->TakeDirtyMask());
    }
    if (any)
        SampleAndApply();
}

// ---- visibility ---------------------------------------------------------------------

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool wasLinked = m_ListNode.IsLinked();
    AddToManager();
    // A component that has just joined a list is updated at once, so it does not appear with the
    // pose it had when it was culled. One that was already linked waits for its regular update.
    if (!wasLinked && m_ListNode.IsLinked())
        UpdateAnimation(CurrentTime());
}

// With no renderers the result is false, so a component culled by renderers then stays out of the
// lists.
void Animation::RecomputeVisibility()
{
    bool visible = false;
    for (Renderer* renderer : m_Renderers)
        if (renderer->IsVisibleInScene())
            visible = true;
    SetVisible(visible);
}

void Animation::CollectRenderers()
{
    // Released first so that no renderer ends up with the callback registered twice.
    ReleaseRenderers();
    GameObject* go = GetGameObjectPtr();
    Transform* root = go ? go->QueryComponent<Transform>() : nullptr;
    if (root)
        CollectRenderersRecursive(*root);
    RecomputeVisibility();
}

void Animation::CollectRenderersRecursive(Transform& transform)
{
    if (Renderer* renderer = transform.GetGameObject().QueryComponent<Renderer>())
    {
        m_Renderers.push_back(renderer);
        renderer->AddEventCallback(&Animation::OnRendererEvent, this);
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderersRecursive(*transform.GetChild(static_cast<int>(i)));
}

void Animation::ReleaseRenderers()
{
    // Uses the same function and user data pair as the registration in CollectRenderersRecursive;
    // the two must stay in step.
    for (Renderer* renderer : m_Renderers)
        renderer->RemoveEventCallback(&Animation::OnRendererEvent, this);
    m_Renderers.clear();
}

void Animation::OnRendererEvent(void* userData, Object* renderer, int event)
{
    Animation& self = *static_cast<Animation*>(userData);
    // One visible renderer is enough, so no scan is needed. When one turns invisible another may
    // still be in view, so all of them are asked again.
    if (event == kRendererBecameVisibleEvent)
        self.SetVisible(true);
    else if (event == kRendererBecameInvisibleEvent)
        self.RecomputeVisibility();
    else if (event == kWillDestroyEvent)
    {
        for (size_t i = 0; i < self.m_Renderers.size(); ++i)
            if (static_cast<Object*>(self.m_Renderers[i]) == renderer)
            {
                // Order does not matter here, so the last entry fills the gap. The dying renderer
                // must be gone before the visibility scan below, which dereferences every entry.
                self.m_Renderers[i] = self.m_Renderers.back();
                self.m_Renderers.pop_back();
                break;
            }
        self.RecomputeVisibility();
    }
}

// ---- stored form ------------------------------------------------------------------

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Older data stored a bool instead of the culling type: true maps to
    // kAnimationBasedOnRenderers, false to kAnimationAlwaysAnimate.
    if (transfer.IsReading() && transfer.IsOldVersion(2))
    {
        bool onlyIfVisible = false;
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        if (transfer.DidReadLastProperty())
            m_CullingType = onlyIfVisible ? kAnimationBasedOnRenderers : kAnimationAlwaysAnimate;
    }
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Align();
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    // Stored values 2 and 3 fold into 1 on reading, because the rest of the code tests only for
    // the two enumerated types.
    if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
        m_CullingType = kAnimationBasedOnRenderers;
}

IMPLEMENT_OBJECT_SERIALIZE(Animation);
