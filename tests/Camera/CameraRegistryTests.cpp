#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Camera/CameraTestSupport.h"

namespace
{
std::vector<int32_t> Ids(const CameraRegistry::IdList& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}
}

TEST_F(CameraTest, RegistryOrdersByDepthThenEnableOrder)
{
    Camera* a = MakeCamera("A");
    Camera* b = MakeCamera("B");
    Camera* c = MakeCamera("C");
    CameraRegistry& registry = GetCameraRegistry();
    EXPECT_EQ(std::vector<int32_t>({a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}), Ids(registry.GetOnscreenCameras()));

    // Re-enabling the first of equal depth moves it behind.
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ(std::vector<int32_t>({b->GetInstanceID(), c->GetInstanceID(), a->GetInstanceID()}), Ids(registry.GetOnscreenCameras()));

    // A depth change takes effect when the camera registers again.
    c->SetEnabled(false);
    c->SetDepth(-1);
    c->SetEnabled(true);
    EXPECT_EQ(std::vector<int32_t>({c->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID()}), Ids(registry.GetOnscreenCameras()));

    // A target texture moves the camera to the other list.
    b->SetTargetBuffersFromTexture(777);
    EXPECT_EQ(std::vector<int32_t>({b->GetInstanceID()}), Ids(registry.GetOffscreenCameras()));
    EXPECT_EQ(3, registry.GetAllCamerasCount());
}

TEST_F(CameraTest, RemovingTheCurrentCameraMakesTheFirstOnscreenCurrent)
{
    Camera* a = MakeCamera("A");
    Camera* b = MakeCamera("B");
    CameraRegistry& registry = GetCameraRegistry();
    registry.SetCurrentCamera(b);
    b->SetEnabled(false);
    EXPECT_EQ(a, GetCurrentCamera());
    registry.SetCurrentCamera(a);
    a->SetEnabled(false);
    EXPECT_EQ(nullptr, GetCurrentCamera());
}

TEST_F(CameraTest, AllCamerasListSwapsTheLastIntoARemovedPlace)
{
    Camera* a = MakeCamera("A");
    MakeCamera("B");
    Camera* c = MakeCamera("C");
    ASSERT_EQ(3, GetAllCamerasCount());
    DestroyObjectImmediate(&a->GetGameObject());
    ASSERT_EQ(2, GetAllCamerasCount());
    EXPECT_EQ(c, GetAllCamerasAt(0));
}

// A new screen size reaches the cameras that take their aspect from the
// screen, through their viewport; a camera given its aspect keeps it.
TEST_F(CameraTest, AScreenResizeGivesTheAutomaticCamerasTheNewAspect)
{
    Camera* whole = MakeCamera("Whole");
    Camera* half = MakeCamera("Half");
    half->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    Camera* fixed = MakeCamera("Fixed");
    fixed->SetAspect(1.5f);
    EXPECT_FLOAT_EQ(1024.0f / 768.0f, whole->GetAspect());
    GetScreenManager().SetScreenSize(1280, 640);
    EXPECT_FLOAT_EQ(2.0f, whole->GetAspect());
    EXPECT_FLOAT_EQ(1.0f, half->GetAspect());
    EXPECT_FLOAT_EQ(1.5f, fixed->GetAspect());
    // The projection follows the new aspect.
    EXPECT_NEAR(whole->GetProjectionMatrix().Get(1, 1) / 2.0f, whole->GetProjectionMatrix().Get(0, 0), 1e-5f);
}

TEST(RegisteredGlobalArray, NamesKeepAtMost31Characters)
{
    // The cleanup registration keeps the record's address.
    static RegisteredGlobalArray record;
    record.label = kMemDefault;
    RegisterGlobalArray(record, "CategoryNameThatIsFarLongerThanThirtyOne", "Short", 0, 0);
    EXPECT_EQ(std::string("CategoryNameThatIsFarLongerThan"), record.category);
    EXPECT_EQ(std::string("Short"), record.name);
    EXPECT_NE(nullptr, record.array);
    VELMO_DELETE(record.array, kMemDefault);
    record.array = nullptr;
}
