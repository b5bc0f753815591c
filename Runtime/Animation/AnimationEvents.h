#pragma once
// The dispatch of one animation event to the script behaviours of a game
// object: the method named by the event, with no argument or the one the
// method's parameter asks for.

#include "Runtime/Mono/ScriptingTypes.h"

struct AnimationEvent;
struct AnimatorStateInfo;
struct AnimatorClipInfo;
class AnimationState;
namespace Velmo { class Component; }

// False only when the receiver's game object is inactive.
bool FireAnimationEvent(AnimationEvent& event, Velmo::Component& receiver, AnimationState* state, const AnimatorStateInfo* stateInfo,
                        const AnimatorClipInfo* clipInfo);

// The managed side of the animation module: the AnimationEvent class and a
// function that makes and fills one managed event; installed by the managed
// module, null until then.
struct AnimationEventScripting
{
    ScriptingClassPtr (*getEventClass)() = nullptr;
    ScriptingObjectPtr (*newEvent)(const AnimationEvent& event) = nullptr;
};
void SetAnimationEventScripting(const AnimationEventScripting& scripting);
const AnimationEventScripting& GetAnimationEventScripting();
