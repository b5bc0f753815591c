/*
 * Builds and resets the module block by passing the call on to the modules one after another, with
 * no state of its own besides them.
 */
#include "Runtime/ParticleSystem/ParticleModuleSet.h"

// The one label reaches all 22 modules. The initializers follow the declaration order in the
// header, which is the order C++ constructs members in whatever is written here.
ParticleModuleSet::ParticleModuleSet(MemLabelId label)
    : initial(label), shape(label), emission(label), size(label), rotation(label), color(label), uv(label), velocity(label),
      inheritVelocity(label), force(label), externalForces(label), clampVelocity(label), noise(label), sizeBySpeed(label),
      rotationBySpeed(label), colorBySpeed(label), collision(label), trail(label), trigger(label), sub(label), lights(label),
      customData(label)
{
}

void ParticleModuleSet::Reset()
{
    initial.Reset();
    shape.Reset();
    emission.Reset();
    size.Reset();
    rotation.Reset();
    color.Reset();
    uv.Reset();
    velocity.Reset();
    inheritVelocity.Reset();
    force.Reset();
    externalForces.Reset();
    clampVelocity.Reset();
    noise.Reset();
    sizeBySpeed.Reset();
    rotationBySpeed.Reset();
    colorBySpeed.Reset();
    collision.Reset();
    trail.Reset();
    trigger.Reset();
    sub.Reset();
    lights.Reset();
    customData.Reset();
}
