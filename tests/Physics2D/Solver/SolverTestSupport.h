/*
 * Gives each test a fresh world with gravity of 9.81 along negative y, and helpers that fill in
 * body and fixture definitions. A test makes a body, hangs a fixture on it and then steps the
 * world; bodies are also destroyed through that world.
 */
#pragma once
// A small world builder for the solver tests: bodies with one box, circle or
// capsule fixture each, stepped at a fixed 0.02 s with 8/3 iterations.

#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Physics2D/Solver/SolverWorld.h"

#include <gtest/gtest.h>

namespace physics2d::test
{
struct SolverFixtureTest : ::testing::Test
{
    SolverWorld world{Vec2(0.0f, -9.81f)};

    // The settings are not tied to one world, so a change made by one test would reach the next
    // without a reset on both sides.
    void SetUp() override { ResetSolverSettings2D(); }
    void TearDown() override { ResetSolverSettings2D(); }

    SolverBody* MakeBody(int32_t kind, Vec2 position, float angle = 0.0f)
    {
        BodyDefinition def;
        def.kind = kind;
        def.position = position;
        def.angle = angle;
        return world.CreateBody(def);
    }

    SolverFixture* AddBox(SolverBody* body, float hx, float hy, float density = 1.0f, float friction = 0.4f, float restitution = 0.0f)
    {
        b2PolygonShape box;
        box.SetAsBox(hx, hy);
        FixtureDefinition def;
        def.shape = &box;
        def.density = density;
        def.friction = friction;
        def.restitution = restitution;
        return body->CreateFixture(def, true);
    }

    SolverFixture* AddCircle(SolverBody* body, float radius, float density = 1.0f, bool sensor = false)
    {
        b2CircleShape circle;
        circle.m_Radius = radius;
        FixtureDefinition def;
        def.shape = &circle;
        def.density = density;
        def.friction = 0.4f;
        def.sensor = sensor;
        return body->CreateFixture(def, true);
    }

    // y is the centre of the ground, not its surface: the top lies at y + 0.5, so a unit box rests
    // with its centre near 1.0.
    SolverBody* MakeGround(float y = 0.0f, float halfWidth = 20.0f)
    {
        SolverBody* ground = MakeBody(kStaticBody, Vec2(0.0f, y));
        AddBox(ground, halfWidth, 0.5f, 0.0f);
        return ground;
    }

    void Step(int n, float dt = 0.02f)
    {
        for (int i = 0; i < n; ++i)
            world.Step(8, 3, dt);
    }
};
} // namespace physics2d::test
