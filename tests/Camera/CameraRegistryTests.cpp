#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/GameCode/GameObjectUtility.h"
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
    b->SetTargetTextureID(777);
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
