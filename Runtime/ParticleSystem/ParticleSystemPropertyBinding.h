#pragma once
// The animation binding of the ParticleSystem class (binding kind 27): an
// attribute name ("InitialModule.startSize.scalar") binds to its entry of
// the property table by the CRC-32 of the name, and reads and writes go to
// the module bindings the entry names.

#include "Runtime/ParticleSystem/ParticlePropertyTable.h"
#include "Runtime/Transform/RectTransformServices.h"

enum { kParticleSystemBindingKind = 27 };

class ParticleSystemPropertyBinding : public IAnimationPropertyBinding
{
public:
    // Every module's properties registered and sorted.
    ParticleSystemPropertyBinding();

    float GetFloatValue(const AnimationBoundCurve& bind) const override;
    void SetFloatValue(const AnimationBoundCurve& bind, float value) const override;
    void SetReferenceValue(const AnimationBoundCurve&, int32_t) const override {}
    int32_t GetReferenceValue(const AnimationBoundCurve&) const override { return 0; }
    // The key is stored whatever the outcome; true when an entry has it.
    bool GenerateBinding(const char* attributePath, int referenceCurveFlags, AnimationGenericBinding& outBinding) const override;
    const TypeRecord* GetValueType(const AnimationGenericBinding& binding) const override;
    const char* PropertyPathToCurveAttribute(Object*, const char*) const override { return ""; }
    const char* CurveAttributeToPropertyPath(const AnimationGenericBinding&) const override { return ""; }

    const ParticlePropertyTable& GetTable() const { return m_Table; }

private:
    ParticlePropertyTable m_Table;
};

// Made and registered with the animation module when it is there (the
// system class's start-up), freed at its shut-down.
void RegisterParticleSystemPropertyBinding();
void CleanupParticleSystemPropertyBinding();
ParticleSystemPropertyBinding* GetParticleSystemPropertyBinding();
