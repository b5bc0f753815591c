/*
 * Keeps the settings of a particle system together as one block and passes them through a transfer
 * object. The members' declaration order governs their lifetime, while Transfer walks them in an
 * order of its own and under fixed names. The two orders are independent, so moving a member does
 * not move its stored place.
 */
#pragma once
// The 22 modules of one particle system, held by value in their fixed
// order (construction order; destruction runs in reverse). The block lives
// as long as the system's particle arrays: whoever drops their last
// reference destroys both.

#include "Runtime/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/ColorModule.h"
#include "Runtime/ParticleSystem/Modules/CustomDataModule.h"
#include "Runtime/ParticleSystem/Modules/EmissionModule.h"
#include "Runtime/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Runtime/ParticleSystem/Modules/ForceModule.h"
#include "Runtime/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Runtime/ParticleSystem/Modules/InitialModule.h"
#include "Runtime/ParticleSystem/Modules/LightsModule.h"
#include "Runtime/ParticleSystem/Modules/NoiseModule.h"
#include "Runtime/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/RotationModule.h"
#include "Runtime/ParticleSystem/Modules/ShapeModule.h"
#include "Runtime/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Runtime/ParticleSystem/Modules/SizeModule.h"
#include "Runtime/ParticleSystem/Modules/SubModule.h"
#include "Runtime/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/ParticleSystem/Modules/TriggerModule.h"
#include "Runtime/ParticleSystem/Modules/UVModule.h"
#include "Runtime/ParticleSystem/Modules/VelocityModule.h"

// A new module needs a member here, a label in the constructor, a line in Reset and a line in
// Transfer. Without the last two the code still compiles, but the module keeps its settings
// through a reset and is left out of the transfer.
class ParticleModuleSet
{
public:
    explicit ParticleModuleSet(MemLabelId label);
    // Every module to its defaults (the component reset).
    void Reset();

    // The stored order: Trigger, Sub and Lights come before Trail.
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    // Declared before trigger, sub and lights but transferred after them, so the stored order
    // cannot be read off this list.
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;
};

// One body serves whatever transfer type it is instantiated with. The names are passed as
// literals: renaming a member leaves them unchanged, while editing a literal changes what the
// transfer sees.
template<class TransferFunction>
void ParticleModuleSet::Transfer(TransferFunction& transfer)
{
    // The main module is always enabled.
    initial.enabled = true;
    transfer.Transfer(initial, "InitialModule");
    // A transfer that reads may have overwritten the flag with a stored false, so it is set a
    // second time. The first setting is for a transfer that writes, which then sees true.
    initial.enabled = true;
    transfer.Transfer(shape, "ShapeModule");
    transfer.Transfer(emission, "EmissionModule");
    transfer.Transfer(size, "SizeModule");
    transfer.Transfer(rotation, "RotationModule");
    transfer.Transfer(color, "ColorModule");
    transfer.Transfer(uv, "UVModule");
    transfer.Transfer(velocity, "VelocityModule");
    transfer.Transfer(inheritVelocity, "InheritVelocityModule");
    transfer.Transfer(force, "ForceModule");
    transfer.Transfer(externalForces, "ExternalForcesModule");
    transfer.Transfer(clampVelocity, "ClampVelocityModule");
    transfer.Transfer(noise, "NoiseModule");
    transfer.Transfer(sizeBySpeed, "SizeBySpeedModule");
    transfer.Transfer(rotationBySpeed, "RotationBySpeedModule");
    transfer.Transfer(colorBySpeed, "ColorBySpeedModule");
    transfer.Transfer(collision, "CollisionModule");
    transfer.Transfer(trigger, "TriggerModule");
    transfer.Transfer(sub, "SubModule");
    transfer.Transfer(lights, "LightsModule");
    transfer.Transfer(trail, "TrailModule");
    transfer.Transfer(customData, "CustomDataModule");
}
