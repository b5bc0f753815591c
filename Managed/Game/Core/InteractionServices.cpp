/*
 * Gives native code typed access to the services recorded on the game root, and creates that
 * record on demand. RootInteractionServices finds or makes the record, and its accessors check
 * each stored behaviour before casting it.
 */
#include "Managed/Game/Core/InteractionServices.h"

#include "Managed/Game/Core/WorldRoot.h"
#include "Managed/Game/Helpers/CharacterGrab.h"
#include "Managed/Game/Helpers/TouchDrag.h"

namespace Game
{
namespace
{
// The liveness test comes first, so a null or destroyed behaviour never reaches the type test. An
// object of another class gives null, not an error, so callers need only one null check.
template<class T>
T* Typed(VelmoEngine::MonoBehaviour* b)
{
    return VelmoEngine::Object::op_Implicit(b) && xentra_object_isinst(b, XentraClassBinding<T>::klass) ? static_cast<T*>(b) : nullptr;
}
} // namespace

TouchBehaviour* InteractionServices::GetDragHandler() { return Typed<TouchBehaviour>(dragHandler); }
CharacterGrabHandler* InteractionServices::GetGrabHandler() { return Typed<CharacterGrabHandler>(grabHandler); }
AnimatorParameterSet* InteractionServices::GetParameterSet() { return Typed<AnimatorParameterSet>(parameterSet); }

InteractionServices* RootInteractionServices()
{
    WorldRoot* root = GameRootGet<WorldRoot>();
    if (!root)
        return nullptr;
    if (!root->interactionServices)
    {
        // The new record is kept on the root, so later calls return the same one and see the
        // services already stored in it.
        root->interactionServices = xentra_new<InteractionServices>();
        if (!root->interactionServices)
            xentra_raise_out_of_memory();
    }
    return root->interactionServices;
}

void RegisterInteractionServicesClass(XentraImage* image)
{
    XentraClassBuilder<InteractionServices, XentraObject>(image, "", "InteractionServices", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .Field("dragHandler", &InteractionServices::dragHandler)
        .Field("grabHandler", &InteractionServices::grabHandler)
        .Field("parameterSet", &InteractionServices::parameterSet);
}
} // namespace Game
