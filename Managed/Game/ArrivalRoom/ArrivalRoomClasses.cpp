#include "Managed/Game/ArrivalRoom/ArrivalRoomClasses.h"

#include "Managed/Game/ArrivalRoom/ArrivalCharacter.h"
#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"
#include "Managed/Game/Effects/GrabPicker.h"
#include "Managed/Game/Effects/ShakingLid.h"

namespace Game
{
void RegisterArrivalRoomClasses(XentraImage* image)
{
    RegisterArrivalCharacterClasses(image);
    RegisterArrivalRoomContentClasses(image);
    // The room's chest, bucket and pots (the lid extends the elevator's
    // sliding pair), the picker's balls and the weathervane.
    RegisterShakingLidClasses(image);
    RegisterGrabPickerClasses(image);
}
} // namespace Game
