#pragma once
// The particle module's interface object, published through
// SetIParticleSystem: other subsystems finish every particle job through it
// before they touch particle data.

class IParticleSystem
{
public:
    virtual ~IParticleSystem() = default;
    virtual void SyncAllParticleJobs();
};

// Adds the module's callbacks to the engine's module callback arrays: the
// interface is made at module initialisation and freed at module clean-up.
void RegisterParticleSystemModule();

// The particle module's systems of the transform and hierarchy change
// dispatches (registered when the class initialises).
void RegisterParticleTransformSystems();
void UnregisterParticleTransformSystems();
