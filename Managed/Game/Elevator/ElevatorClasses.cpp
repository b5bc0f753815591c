/*
 * Registers the elevator room's classes on one image by calling each module's own registration in
 * turn: first the shared audio-set and entrance helpers, then handle, car and room.
 */
#include "Managed/Game/Elevator/ElevatorClasses.h"

#include "Managed/Game/Elevator/DragHandle.h"
#include "Managed/Game/Elevator/ElevatorCar.h"
#include "Managed/Game/Elevator/ElevatorRoom.h"
#include "Managed/Game/Helpers/LevelEntrance.h"
#include "Managed/Game/Helpers/RoomAudioSets.h"

namespace Game
{
void RegisterElevatorClasses(XentraImage* image)
{
    RegisterRoomAudioSetClasses(image);
    RegisterLevelEntranceClasses(image);
    RegisterDragHandleClasses(image);
    RegisterElevatorCarClasses(image);
    RegisterElevatorRoomClasses(image);
}
} // namespace Game
