#pragma once
// The object model started with the camera and light classes, helpers that
// make lights, cameras and render settings, and a fixture with a headless
// OpenGL ES 3 device for the tests that read the device's built-in values.

#include <gtest/gtest.h>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"

class GfxDeviceGLES;

class LightingTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual bool WantsDevice() const { return false; }

    // An active game object with a transform and a light, placed and turned
    // (Euler angles in degrees).
    Light* MakeLight(int type, const Vector3f& position = Vector3f(0, 0, 0), const Vector3f& euler = Vector3f(0, 0, 0));
    Camera* MakeCamera(const Vector3f& position = Vector3f(0, 0, 0), const Vector3f& euler = Vector3f(0, 0, 0));
    // A new render settings object in the scene's manager slot.
    RenderSettings* MakeRenderSettings();
    bool HasDevice() const { return m_Device != nullptr; }
    Vector4f DeviceVector(const char* name) const;
    // Player settings in the manager table with this colour space (0 gamma,
    // 1 linear).
    void SetColorSpace(int space);

    GfxDeviceGLES* m_Device = nullptr;
};

class LightingDeviceTest : public LightingTest
{
protected:
    bool WantsDevice() const override { return true; }
};

template<class T>
T* NewTestObject()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}
