#pragma once
// The game root's record of interaction services: the drag handler, the
// character grab handler and the animator parameter set that shows their
// counts. The handlers store themselves here when they wake; the parameter
// set is the scene's. The fields hold the behaviour base (the services
// register after the root); the accessors give them typed to native callers.

#include "Managed/VelmoEngine/MonoBehaviour.h"

namespace Game
{
class AnimatorParameterSet;
class CharacterGrabHandler;
class TouchBehaviour;

class InteractionServices : public XentraObject
{
public:
    VelmoEngine::MonoBehaviour* dragHandler = nullptr;
    VelmoEngine::MonoBehaviour* grabHandler = nullptr;
    VelmoEngine::MonoBehaviour* parameterSet = nullptr;

    TouchBehaviour* GetDragHandler();
    CharacterGrabHandler* GetGrabHandler();
    AnimatorParameterSet* GetParameterSet();
};

// The root's record, made on first use; null without a WorldRoot.
InteractionServices* RootInteractionServices();

void RegisterInteractionServicesClass(XentraImage* image);
} // namespace Game
