/*
 * Gathers the effect class registrations into one call, so a caller passes the image once; the
 * rope classes go in first, then motion, flash, lid and spring.
 */
#include "Managed/Game/Effects/EffectClasses.h"

#include "Managed/Game/Effects/Lids.h"
#include "Managed/Game/Effects/Motion.h"
#include "Managed/Game/Effects/Springs.h"
#include "Managed/Game/Effects/TimedFlash.h"
#include "Managed/Game/Helpers/Verlet.h"

namespace Game
{
void RegisterEffectClasses(XentraImage* image)
{
    RegisterVerletClasses(image);
    RegisterMotionEffectClasses(image);
    RegisterTimedFlashClasses(image);
    RegisterLidEffectClasses(image);
    RegisterSpringEffectClasses(image);
}
} // namespace Game
