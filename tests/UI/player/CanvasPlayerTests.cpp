// Canvases of a bundle written by the data tool, played by the engine
// headless: an overlay root takes the screen's size and centre, and a camera
// canvas sits in front of its camera at its plane distance.
#include <gtest/gtest.h>
#include "tests/Support/ChildSanitizer.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/DeviceSettings.h"
#include "Classes/InfoPlist.h"
#include "Classes/RenderingAPI.h"
#include "Classes/ShellBindings.h"
#include "Classes/Velmo/VelmoAppController.h"
#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Misc/Startup/EngineEntryPoints.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "tests/Classes/TestBundle.h"

using nlohmann::json;

namespace
{
// Plays a generated bundle headless through the application's run loop and checks where two
// canvases end up. EditBundle adds a camera and both canvases to the scene data while the bundle
// is written. The runtime then starts on that bundle, the app runs until three frames are counted,
// and FindCanvas picks each canvas out of the live objects by name. The bundle and its built-in
// data must be on disk before the runtime starts, and the app is deleted while its run loop is
// still alive.
const int kWidth = 64, kHeight = 48;

// Links run both ways by pathID: a game object lists its components and each component names its
// game object, so an added component needs both entries. The camera joins the scene's first
// object; the canvases bring objects 10 and 20 of their own.
void EditBundle(BundleFiles& files)
{
    // Taken by reference so that the edits land in the bundle's own data; a copy would leave the
    // scene as it was.
    json& scene = files["level0"]["objects"];
    scene[0]["fields"]["m_Component"].push_back({{"component", {{"pathID", 3}}}});
    scene.push_back(json::parse(R"({"class": "Camera", "pathID": 3, "fields": {"m_GameObject": {"pathID": 1}, "m_Enabled": 1,
        "m_ClearFlags": 2, "m_BackGroundColor": {"r": 0, "g": 0, "b": 0, "a": 1},
        "m_NormalizedViewPortRect": {"x": 0, "y": 0, "width": 1, "height": 1}, "near clip plane": 0.3,
        "far clip plane": 100, "field of view": 60, "m_CullingMask": {"m_Bits": 4294967295}}})"));
    // An overlay root and a camera canvas 5 units in front of the camera.
    for (const char* text : {
             R"({"class": "GameObject", "pathID": 10, "fields": {"m_Name": "Overlay", "m_IsActive": true,
                 "m_Component": [{"component": {"pathID": 11}}, {"component": {"pathID": 12}}]}})",
             R"({"class": "RectTransform", "pathID": 11, "fields": {"m_GameObject": {"pathID": 10}}})",
             R"({"class": "Canvas", "pathID": 12, "fields": {"m_GameObject": {"pathID": 10}, "m_Enabled": 1, "m_RenderMode": 0}})",
             R"({"class": "GameObject", "pathID": 20, "fields": {"m_Name": "CameraCanvas", "m_IsActive": true,
                 "m_Component": [{"component": {"pathID": 21}}, {"component": {"pathID": 22}}]}})",
             R"({"class": "RectTransform", "pathID": 21, "fields": {"m_GameObject": {"pathID": 20}}})",
             R"({"class": "Canvas", "pathID": 22, "fields": {"m_GameObject": {"pathID": 20}, "m_Enabled": 1, "m_RenderMode": 1,
                 "m_Camera": {"pathID": 3}, "m_PlaneDistance": 5}})"})
        scene.push_back(json::parse(text));
}

// Returns the first live canvas whose game object has exactly this name, or null when there is
// none, so callers check the result before using it.
UI::Canvas* FindCanvas(const char* name)
{
    dynamic_array<Object*> canvases(kMemTempAlloc);
    FindObjectsOfType(TypeOf<UI::Canvas>(), canvases);
    for (Object* o : canvases)
    {
        UI::Canvas* canvas = static_cast<UI::Canvas*>(o);
        if (std::string(canvas->GetGameObject().GetName()) == name)
            return canvas;
    }
    return nullptr;
}
} // namespace

TEST(CanvasPlayer, OverlayRootsTakeTheScreenAndCameraCanvasesTheirPlaneDistance)
{
    char pattern[] = "/tmp/velmo-canvas-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string dir = pattern;
    std::string log;
    ASSERT_TRUE(WriteTestBundle(dir, &EditBundle, log)) << log;
    const std::string bundle = dir + "/bundle";
    const std::string command = (VelmoTest::ChildAsanPrefix() + "'") + VELMO_DATA_TOOL + "' build '" + VELMO_BUILTIN_DIR +
                                "' '" + bundle + "/Data' > '" + dir + "/builtin.log' 2>&1";
    ASSERT_EQ(0, system(command.c_str())) << ReadWholeFile(dir + "/builtin.log");
    Shell::SetBundlePath(bundle.c_str());
    Shell::ReloadInfoPlist();
    InstallShellInterface();
    static const char* argv[] = {"velmo-player"};
    InitRuntimeFromCommandLine(1, argv);
    // One value drives both the virtual clock and the app's fixed step, which keeps the two in
    // agreement.
    const double step = 0.05;
    SetVirtualClockStep(step);

    ShellRunLoop loop;
    VelmoAppSettings settings;
    settings.bundlePath = Shell::GetBundlePath();
    settings.headless = true;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.fixedStep = step;
    VelmoAppController* app = new VelmoAppController(loop, settings);
    ASSERT_TRUE(app->didFinishLaunching());
    int frames = 0;
    app->setFrameHooks(nullptr, [&](uint64_t) { ++frames; });
    // The limit of 60 passes makes a player that produces no frames fail the check below instead
    // of looping forever.
    for (int i = 0; i < 60 && frames < 3; ++i)
        ASSERT_TRUE(loop.RunPass());
    ASSERT_GE(frames, 3);

    UI::Canvas* overlay = FindCanvas("Overlay");
    UI::Canvas* onCamera = FindCanvas("CameraCanvas");
    ASSERT_NE(nullptr, overlay);
    ASSERT_NE(nullptr, onCamera);
    UI::RectTransform& overlayRect = static_cast<UI::RectTransform&>(*overlay->GetGameObject().QueryTransform());
    // The bundle gives the overlay no size or position, so both come from the screen: 64 by 48
    // puts the centre at (32, 24). Unequal sides would expose swapped axes.
    EXPECT_EQ(Vector2f(kWidth, kHeight), overlayRect.GetSizeDelta());
    EXPECT_EQ(Vector3f(kWidth / 2.0f, kHeight / 2.0f, 0.0f), overlayRect.GetPosition());
    Transform& cameraCanvas = static_cast<Transform&>(*onCamera->GetGameObject().QueryTransform());
    // With the camera at the origin, a plane distance of 5 puts the canvas at (0, 0, 5).
    EXPECT_NEAR(5.0f, cameraCanvas.GetPosition().z, 1e-4f);
    EXPECT_NEAR(0.0f, cameraCanvas.GetPosition().x, 1e-4f);
    EXPECT_NEAR(0.0f, cameraCanvas.GetPosition().y, 1e-4f);

    loop.RequestQuit();
    // The loop is drained until it reports its end, and only then is the app that runs on it
    // deleted.
    while (loop.RunPass())
    {
    }
    delete app;
    Shell::ReleaseRenderingAPI();
    std::filesystem::remove_all(dir);
}
