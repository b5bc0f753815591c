#pragma once
// The output of a director graph that drives an Animator: whenever its
// source, its source port or its target changes it unbinds from the animator
// first and binds again afterwards, and it reports the animator's update and
// evaluate steps to the director in the phases of the animator's update mode.

#include "Runtime/Animation/Director/PlayableGraph.h"

class Animator;

class AnimationPlayableOutput : public PlayableOutput
{
public:
    AnimationPlayableOutput(uint32_t nameHash, PlayableGraph* graph);

    // The managed "AnimationPlayableOutput"; the type test also accepts the
    // plain output class it derives from.
    ScriptingClassPtr GetScriptClass() const override;
    bool IsScriptClass(ScriptingClassPtr klass) const override;
    int32_t GetAcceptedKind() const override { return 0; }
    void GetEvaluationCallbacks(OutputCallbackList& list) const override;
    bool SetSourcePlayable(Playable* playable) override;
    void SetSourceOutputPort(int32_t port) override;
    void OnConnectionsChanged() override;
    void OnDestroy() override;

    void SetTarget(Animator* animator);
    Animator* GetTarget() const { return m_Target; }
    // Drops the animator when it is the target.
    void ReleaseTarget(Animator* animator);

private:
    void UnbindFromTarget();
    void BindToTarget();

    Animator* m_Target = nullptr;
};

// The two passes the director runs over the animation outputs of a phase.
void AnimatorUpdatePass(const dynamic_array<PlayableOutput*>& outputs, int phase);
void AnimatorEvaluatePass(const dynamic_array<PlayableOutput*>& outputs, int phase);
// Both passes over a list; `force` admits disabled animators.
void AnimatorFramePass(const dynamic_array<PlayableOutput*>& outputs, bool update, bool evaluate, bool force);
// Runs every per-animator step between the jobs on the main thread, as
// when some animator of the pass calls scripts there: the frame's results
// are the same either way (for tests and measurements).
void SetAnimatorFrameStepsOnMainThread(bool always);
// The write-back groups (one a transform hierarchy) of the last evaluate
// pass that had records (for tests and measurements).
size_t GetAnimatorWriteGroupCount();
