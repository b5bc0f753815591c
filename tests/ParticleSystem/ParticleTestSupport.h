#pragma once
// The object model started with the particle system class, and systems made
// on game objects for the tests.

#include <gtest/gtest.h>

#include "Runtime/ParticleSystem/ParticleSystem.h"

class ParticleTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A system on a new active game object, not auto-seeded (seed 1234).
    ParticleSystem& MakeSystem(const char* name = "particles");
    // EmitParams with every value given.
    static EmitParams Params(const Vector3f& position, const Vector3f& velocity, float lifetime, float size = 1.0f);
};
