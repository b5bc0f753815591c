#pragma once
// The script methods of state machine behaviours: the method table slots
// that find "OnStateEnter" and its kin on a behaviour's class, and the
// sends that call them on the behaviours attached to one state or state
// machine of one layer, with the animator, the state record and the layer.

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

struct AnimatorStateInfo;
class AnimatorControllerPlayable;
struct StateMachineBehaviourVectorDescription;

// What a controller playable offers the sends: its behaviour instances
// (instance ids) and the ranges that attach them to states.
class IStateMachineBehaviourSender
{
public:
    virtual bool IsValid() const = 0;
    virtual bool HasStateMachineBehaviours() const = 0;
    virtual const dynamic_array<int32_t>& GetStateMachineBehaviours() const = 0;
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const = 0;

protected:
    ~IStateMachineBehaviourSender() {}
};

// Who receives the messages and through which playable.
struct StateMachineBehaviourPlayer
{
    int32_t animator = 0; // instance id of the Animator
    AnimatorControllerPlayable* playable = nullptr;
    IStateMachineBehaviourSender* sender = nullptr;
    bool IsValid() const { return sender && sender->IsValid(); }
};

// Method table slots 22-28 with their signature checks; once, at start-up.
void RegisterStateMachineBehaviourMethodSlots();

// True when at least one behaviour method ran without raising.
bool SendStateEvent(const StateMachineBehaviourPlayer& player, const AnimatorStateInfo& info, int32_t layer, uint32_t event);
bool SendStateMachineEvent(const StateMachineBehaviourPlayer& player, uint32_t fullPathHash, int32_t layer, uint32_t event);
