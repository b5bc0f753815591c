/*
 * Registers the pressable part classes first, then the touch class whose field points to one.
 */
#include "Managed/Game/Entrances/EntranceClasses.h"

#include "Managed/Game/Entrances/EntranceParts.h"
#include "Managed/Game/Entrances/PressableParts.h"

namespace Game
{
void RegisterEntranceClasses(XentraImage* image)
{
    RegisterPressablePartClasses(image);
    RegisterEntrancePartClasses(image);
}
} // namespace Game
