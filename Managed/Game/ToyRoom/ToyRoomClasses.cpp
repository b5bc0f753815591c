#include "Managed/Game/ToyRoom/ToyRoomClasses.h"

#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMarkers.h"
#include "Managed/Game/ToyRoom/Slimes/TouchPlanePoints.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/ToyRoomSmallClasses.h"
#include "Managed/Game/ToyRoom/Toys/DragHandler2D.h"
#include "Managed/Game/ToyRoom/Toys/RocketToy.h"
#include "Managed/Game/ToyRoom/Toys/Toy.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/Game/ToyRoom/Vacuum/TargetSets.h"

namespace Game
{
void RegisterToyRoomClasses(XentraImage* image)
{
    RegisterToyTuningClasses(image);
    RegisterToyClasses(image);
    RegisterRocketToyClasses(image);
    RegisterDragHandler2DClasses(image);
    RegisterToyRecyclerClasses(image);
    RegisterToyRoomAudioClasses(image);
    RegisterToyRoomContentClasses(image);
    RegisterToyRoomSmallClasses(image);
    RegisterTargetSetClasses(image);
    RegisterSlimeMarkerClasses(image);
    RegisterTouchPlanePointsClasses(image);
}
} // namespace Game
