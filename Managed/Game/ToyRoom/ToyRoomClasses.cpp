#include "Managed/Game/ToyRoom/ToyRoomClasses.h"

#include "Managed/Game/ToyRoom/Recycler/ToyRecycler.h"
#include "Managed/Game/ToyRoom/Slimes/SlimeMarkers.h"
#include "Managed/Game/ToyRoom/ToyRoomAudio.h"
#include "Managed/Game/ToyRoom/ToyRoomContent.h"
#include "Managed/Game/ToyRoom/ToyRoomSmallClasses.h"
#include "Managed/Game/ToyRoom/Toys/ToyTuning.h"
#include "Managed/Game/ToyRoom/Vacuum/TargetSets.h"

namespace Game
{
void RegisterToyRoomClasses(XentraImage* image)
{
    RegisterToyTuningClasses(image);
    RegisterToyRecyclerClasses(image);
    RegisterToyRoomAudioClasses(image);
    RegisterToyRoomContentClasses(image);
    RegisterToyRoomSmallClasses(image);
    RegisterTargetSetClasses(image);
    RegisterSlimeMarkerClasses(image);
}
} // namespace Game
