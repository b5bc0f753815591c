#include "Managed/Game/ArrivalRoom/ArrivalRoomClasses.h"

#include "Managed/Game/ArrivalRoom/ArrivalCharacter.h"
#include "Managed/Game/ArrivalRoom/ArrivalRoomContent.h"

namespace Game
{
void RegisterArrivalRoomClasses(XentraImage* image)
{
    RegisterArrivalCharacterClasses(image);
    RegisterArrivalRoomContentClasses(image);
}
} // namespace Game
