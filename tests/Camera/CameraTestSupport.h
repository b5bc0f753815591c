#pragma once
// The object model started with the camera classes and a probe component
// that journals the camera messages it receives, a 1024x768 screen, and
// helpers that make cameras on game objects.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer.h"

class CameraProbe : public Velmo::Component
{
    DECLARE_OBJECT_CLASS(CameraProbe, Velmo::Component)
public:
    CameraProbe(MemLabelId label, ObjectCreationMode mode) : Velmo::Component(label, mode) {}
    // Runs after a message is journaled (message name, receiver).
    static std::function<void(const std::string&, CameraProbe&)> onMessage;
};

// A renderer kind of the tests' own.
class TestRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(TestRenderer, Renderer)
public:
    TestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
};

// A kind that registers no node extractors.
class OtherTestRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(OtherTestRenderer, Renderer)
public:
    OtherTestRenderer(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererSkinnedMesh, label, mode) {}
};

// A GUI element of the tests' own (GUILayerTests.cpp).
void RegisterTestGUIElementClass();

// "<message>:<game object name>" entries in order.
std::vector<std::string>& CameraJournal();

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Fixtures that need worker threads and the main-thread callbacks.
    virtual bool WantsJobSystem() const { return false; }

    // An active game object with a transform, a camera and a probe.
    Camera* MakeCamera(const char* name);
    int CountLogs(const char* text) const;
};

void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float epsilon = 1e-4f);
