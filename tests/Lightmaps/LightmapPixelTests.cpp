// A baked lightmap on a floor through a whole camera render: the lightmap
// settings and the lightmap texture come from a file the data tool built,
// the floor reads albedo times the decoded texel.

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Platform/Image/PNGFile.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbeProxyVolume.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/Bundles/BundleDescription.h"
#include "tests/Support/LogCapture.h"

using json = nlohmann::json;

namespace
{
// The target is square, so the camera sees equally far along x and z, which Over() relies on.
const int kSize = 32;
// Half grey keeps the expected values below 255, so that clamping cannot hide a wrong factor.
const float kAlbedo = 0.5f;

// Makes an object in code, without a file. Reset() runs before the caller sees it, so values a
// test sets afterwards are not overwritten by defaults.
template<class T>
T* NewObject()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

class LightmapPixelTest : public MeshRendererDrawTest
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterLightingClasses();
        BuildSettings::RegisterClass();
        RegisterLightmapSettingsClasses();
    }

    void SetUp() override
    {
        // The base class provides the device. Without one nothing below is created, and TearDown()
        // makes the same check before undoing it.
        MeshRendererDrawTest::SetUp();
        if (device == nullptr)
            return;
        InitializeBuiltinTextures();
        ShaderKeywords::Initialize();
        // Made only when there is none, since the context may already exist when this fixture
        // runs.
        if (GetGlobalPassContextPtr() == nullptr)
            CreateGlobalPassContext();
        CreateTemporaryRenderTexturePool();
        SetGameManager(kBuildSettings, NewObject<BuildSettings>());
        SetGameManager(kQualitySettings, NewObject<QualitySettings>());
        GraphicsSettings* graphics = NewObject<GraphicsSettings>();
        // The tiers are all set to forward, the same path the camera is given below, so the result
        // does not depend on which tier is active.
        for (int tier = 0; tier < 3; ++tier)
            graphics->GetTierSettings(tier).renderingPath = 1;
        SetGameManager(kGraphicsSettings, graphics);
        RenderSettings* settings = NewObject<RenderSettings>();
        settings->m_AmbientMode = 3;
        // With black ambient, whatever the floor shows must come from a lightmap, the probes or a
        // light.
        settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
        SetGameManager(kRenderSettings, settings);

        m_Target = NewObject<RenderTexture>();
        // The size has to be set before Create(), which makes the surface from it.
        m_Target->SetWidth(kSize);
        m_Target->SetHeight(kSize);
        m_Target->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(m_Target->Create());
        GameObject* eye = MakeObject("Camera", {"Camera"});
        // Ten units up and turned 90 degrees about x, the camera looks straight down at the floor;
        // Over() uses this height.
        eye->QueryComponent<Transform>()->SetPosition(Vector3f(0, 10, 0));
        eye->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(90, 0, 0) * (3.1415927f / 180.0f)));
        m_Camera = eye->QueryComponent<Camera>();
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        // Blue, so that a floor which was not drawn at all differs from a black one in the channel
        // checks.
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        m_Camera->SetRenderingPathSetting(1);
        // Rendering into a texture makes this an offscreen camera, the kind that Render() draws.
        m_Camera->SetTargetBuffersFromTexture(m_Target->GetInstanceID());
        // A folder of this run's own: other runs of the test may be going on.
        char pattern[] = "/tmp/velmo-lightmaps-XXXXXX";
        // mkdtemp fills in the X characters in place, so `pattern` holds the final path
        // afterwards. On failure the folder stays empty, the assertion stops the test and
        // TearDown() deletes nothing.
        m_Folder = mkdtemp(pattern) ? pattern : "";
        ASSERT_FALSE(m_Folder.empty());
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            // SetUp() does not set this one, the tests do; clearing it here also covers a test
            // that an assertion ended early. The managers let go of the objects before the base
            // class tears down.
            SetGameManager(kLightmapSettings, nullptr);
            SetGameManager(kRenderSettings, nullptr);
            SetGameManager(kQualitySettings, nullptr);
            SetGameManager(kGraphicsSettings, nullptr);
            SetGameManager(kBuildSettings, nullptr);
            DestroyTemporaryRenderTexturePool();
            ClearBuiltinTextures();
        }
        MeshRendererDrawTest::TearDown();
        // TearDown() runs after a failed assertion too, so the folder does not stay behind.
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder);
    }

    // A floor quad across the view at height 0, facing up.
    MeshRenderer* MakeFloor()
    {
        // Both triangles run clockwise seen from above, where the camera is. The floor reaches 20
        // units to each side and the view about 5.8, so no background shows. No texture
        // coordinates are passed: the lightmaps used have the same value everywhere, so it does
        // not matter where they are sampled.
        Mesh* mesh = MakeMesh({-20, 0, -20, 20, 0, -20, 20, 0, 20, -20, 0, 20}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
        const Vector3f up[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetNormals(up, 4);
        Material* material = Material::CreateMaterial(BuiltinShader("Standard"), 0);
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(kAlbedo, kAlbedo, kAlbedo, 1));
        // A white texture leaves the colour unchanged, so the albedo is exactly kAlbedo.
        material->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
        GameObject* go = MakeObject("Floor", {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        // The slot has to exist before a material can be put into it.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        return renderer;
    }

    // The data tool writes a 4 x 4 lightmap of one texel value with the
    // lightmap format, with a shadow mask of one texel value when given, and
    // lightmap settings naming them.
    LightmapSettings* LoadLightmapFile(const uint8_t texel[4], int lightmapFormat, const uint8_t* maskTexel = nullptr)
    {
        // The tool reads the images and the description from one subfolder and leaves the built
        // file under Data, from where it is loaded below.
        const std::string bundle = m_Folder + "/bundle";
        std::filesystem::create_directories(bundle + "/description");
        auto writeImage = [&](const char* name, const uint8_t* value) {
            std::vector<uint8_t> rgba;
            // Sixteen copies of the four bytes make the 4 x 4 image; the 16 passed to the writer
            // is the length of a row, 4 texels of 4 bytes.
            for (int i = 0; i < 16; ++i)
                rgba.insert(rgba.end(), value, value + 4);
            EXPECT_TRUE(WritePNGFile((bundle + "/description/" + name).c_str(), rgba.data(), 4, 4, 16, false));
        };
        writeImage("lightmap.png", texel);
        json objects = json::array();
        objects.push_back({{"class", "PreloadData"}, {"pathID", 1}});
        objects.push_back({{"class", "Texture2D"},
                           {"pathID", 2},
                           {"fields", {{"m_Name", "Lightmap-0_comp_light"}, {"m_LightmapFormat", lightmapFormat}}},
                           {"texture", {{"png", "lightmap.png"}, {"format", "RGBA32"}, {"colorSpace", 0}}}});
        // Objects in the file refer to each other by pathID: 2 is the lightmap texture above, 4
        // the optional mask and 3 the settings.
        json entry = {{"m_Lightmap", {{"pathID", 2}}}};
        // Without a mask the entry has no m_ShadowMask field at all, and the file holds no second
        // texture.
        if (maskTexel != nullptr)
        {
            writeImage("mask.png", maskTexel);
            objects.push_back({{"class", "Texture2D"},
                               {"pathID", 4},
                               {"fields", {{"m_Name", "Lightmap-0_comp_shadowmask"}}},
                               {"texture", {{"png", "mask.png"}, {"format", "RGBA32"}, {"colorSpace", 0}}}});
            entry["m_ShadowMask"] = {{"pathID", 4}};
        }
        objects.push_back({{"class", "LightmapSettings"},
                           {"pathID", 3},
                           {"fields", {{"m_Lightmaps", json::array({entry})}, {"m_LightmapsMode", 0}}}});
        BundleDescription description;
        description["lightmaps"] = {{"file", "lightmaps.assets"}, {"objects", objects}};
        WriteBundleWithDataTool(bundle, description, VELMO_DATA_TOOL);
        if (!GetPersistentManager()->LoadWholeFile(core::string((bundle + "/Data/lightmaps.assets").c_str())))
            return nullptr;
        // Takes the first settings object found anywhere, not specifically the one from this file,
        // so a test that loads several files must unload the earlier one first.
        dynamic_array<Object*> found(kMemTempAlloc);
        FindObjectsOfType(TypeOf<LightmapSettings>(), found);
        return found.empty() ? nullptr : static_cast<LightmapSettings*>(found[0]);
    }

    // The data tool writes light probes (four corners of one tetrahedron,
    // the two at x = -10 of the first colour, the two at x = 10 of the
    // second) and lightmap settings naming them.
    LightmapSettings* LoadProbeFile(const ColorRGBAf& left, const ColorRGBAf& right, json cells, const char* name = "probes")
    {
        // `name` sets the folder alone; the built file is called probes.assets every time. A test
        // that loads more than once passes different names to keep the paths apart.
        const std::string bundle = m_Folder + "/" + name;
        std::filesystem::create_directories(bundle + "/description");
        // The left pair is spread along z and the right pair along y, so the four points do not
        // share a plane. The x axis runs through the middle of both pairs, so there the two probes
        // of a pair weigh the same.
        const Vector3f corners[4] = {Vector3f(-10, 0, -10), Vector3f(-10, 0, 10), Vector3f(10, -10, 0), Vector3f(10, 10, 0)};
        json positions = json::array(), coefficients = json::array();
        for (int p = 0; p < 4; ++p)
        {
            positions.push_back({{"x", corners[p].x}, {"y", corners[p].y}, {"z", corners[p].z}});
            SphericalHarmonicsL2 sh;
            sh.SetZero();
            // Ambient light is equal from all directions, so the result depends on the probe
            // weights and not on the surface normal.
            sh.AddAmbient(p < 2 ? left : right);
            // The coefficients go into one flat list, probe after probe, in the order of the
            // positions.
            for (float c : sh.sh)
                coefficients.push_back(c);
        }
        json objects = json::array();
        objects.push_back({{"class", "PreloadData"}, {"pathID", 1}});
        objects.push_back({{"class", "LightProbes"},
                           {"pathID", 2},
                           {"fields", {{"m_Name", "Probes"}, {"m_Positions", positions}, {"m_Cells", cells},
                                       {"m_BakedCoefficients", coefficients}}}});
        // These settings name no lightmaps, so the probes are the only baked light in the file.
        objects.push_back({{"class", "LightmapSettings"}, {"pathID", 3}, {"fields", {{"m_LightProbes", {{"pathID", 2}}}}}});
        BundleDescription description;
        description["probes"] = {{"file", "probes.assets"}, {"objects", objects}};
        WriteBundleWithDataTool(bundle, description, VELMO_DATA_TOOL);
        if (!GetPersistentManager()->LoadWholeFile(core::string((bundle + "/Data/probes.assets").c_str())))
            return nullptr;
        dynamic_array<Object*> found(kMemTempAlloc);
        FindObjectsOfType(TypeOf<LightmapSettings>(), found);
        return found.empty() ? nullptr : static_cast<LightmapSettings*>(found[0]);
    }

    // A 2 x 2 tile at height 0 around (x, 0, z), facing up.
    MeshRenderer* MakeTile(const char* name, float x)
    {
        // The mesh is centred on its origin and the Transform places it, so tiles at -4 and 4
        // cover -5 to -3 and 3 to 5: apart from each other and inside the view.
        Mesh* mesh = MakeMesh({-1, 0, -1, 1, 0, -1, 1, 0, 1, -1, 0, 1}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
        const Vector3f up[4] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
        mesh->SetNormals(up, 4);
        Material* material = Material::CreateMaterial(BuiltinShader("Standard"), 0);
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(kAlbedo, kAlbedo, kAlbedo, 1));
        material->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
        GameObject* go = MakeObject(name, {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<Transform>()->SetPosition(Vector3f(x, 0, 0));
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        return renderer;
    }

    // The pixel over world point (x, 0, 0): the camera sees 10 tan 30 to
    // each side.
    const uint8_t* Over(float x) const
    {
        // About 2.77 pixels per unit: x = 4 gives 16 + 11.08, column 27, and x = -4 gives column
        // 4. x must stay within about 5.7 of the centre, or the index leaves the row.
        const float scale = kSize / (2.0f * 10.0f * std::tan(3.1415927f / 6.0f));
        const int px = static_cast<int>(kSize / 2 + x * scale);
        return &m_Pixels[(static_cast<size_t>(kSize / 2) * kSize + px) * 4];
    }

    void Render()
    {
        // The pixels are read inside the frame, while the target is active, because ReadPixels
        // reads from the active target. The buffer is zeroed first, so a failed read cannot leave
        // the previous picture to be compared.
        device->BeginFrame();
        GetCameraRegistry().RenderOffscreenCameras();
        ASSERT_TRUE(RenderTexture::SetActive(m_Target));
        m_Pixels.assign(kSize * kSize * 4, 0);
        ASSERT_TRUE(device->ReadPixels(0, 0, kSize, kSize, m_Pixels.data()));
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
    }

    // Directly below the camera. Like Over(), this points into m_Pixels: it needs a Render()
    // before it, and the next one overwrites the bytes.
    const uint8_t* Centre() const { return &m_Pixels[(static_cast<size_t>(kSize / 2) * kSize + kSize / 2) * 4]; }

    // The camera's rendering path: 1 forward, 2 deferred lighting, 3
    // deferred shading.
    void UseRenderingPath(int path)
    {
        // The two deferred paths light the scene with a shader taken from the graphics settings.
        // It is filled in at first use and kept, so a test may switch back and forth; forward
        // needs none.
        GraphicsSettings* graphics = GetGraphicsSettingsPtr();
        if (path == 3 && graphics->m_Deferred.m_Shader.IsNull())
            graphics->m_Deferred.m_Shader.instanceID = BuiltinShader("Hidden/Internal-DeferredShading")->GetInstanceID();
        if (path == 2 && graphics->m_LegacyDeferred.m_Shader.IsNull())
            graphics->m_LegacyDeferred.m_Shader.instanceID = BuiltinShader("Hidden/Internal-PrePassLighting")->GetInstanceID();
        m_Camera->SetRenderingPathSetting(path);
    }

    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<uint8_t> m_Pixels;
    // Stays empty when SetUp() returns early, which tells TearDown() that there is nothing to
    // delete.
    std::string m_Folder;
};
}

TEST_F(LightmapPixelTest, ALightmappedFloorReadsAlbedoTimesTheDecodedTexel)
{
    MeshRenderer* floor = MakeFloor();
    // Without a lightmap the floor shows the (black) ambient.
    Render();
    EXPECT_NEAR(0, Centre()[0], 2);

    // RGBM in gamma space decodes as rgb * 5 * alpha.
    const uint8_t texel[4] = {51, 102, 26, 128};
    LightmapSettings* settings = LoadLightmapFile(texel, 5);
    ASSERT_NE(nullptr, settings);
    // One entry in the table makes 0 the valid index, and 7, used further down, one past the end.
    ASSERT_EQ(1, settings->GetSharedData().bakedCount);
    EXPECT_EQ(0, settings->GetLightmapsMode());
    SetGameManager(kLightmapSettings, settings);
    floor->SetLightmapIndex(0);
    floor->SetLightmapST(Vector4f(1, 1, 0, 0));
    // The scale is about 2.51. Red is 51 / 255 = 0.2, decodes to 0.502 and, times the albedo,
    // gives 64 of 255; green gives 128 and blue about 33.
    const float scale = 5.0f * (128.0f / 255.0f);
    // Forward comes last, so the check with the index out of range below runs on that path.
    for (int path : {3, 2, 1})
    {
        UseRenderingPath(path);
        Render();
        for (int c = 0; c < 3; ++c)
        {
            const float decoded = texel[c] / 255.0f * scale;
            EXPECT_NEAR(255.0f * kAlbedo * decoded, Centre()[c], 2.0f) << "path " << path << ", channel " << c;
        }
    }

    // An index past the table reads no lightmap texture: black, not garbage.
    floor->SetLightmapIndex(7);
    Render();
    EXPECT_NEAR(0, Centre()[0], 2);
    // Correct pixels are not enough: a logged entry with the lowest mode bit set fails the test as
    // well, unless it mentions the job system.
    for (const CapturedLog& entry : LogCapture::Entries())
        if ((entry.mode & 1) && entry.message.find("job system") == std::string::npos)
            ADD_FAILURE() << entry.message;
}

TEST_F(LightmapPixelTest, ARendererBetweenProbesReadsTheirWeightedMix)
{
    // Weights are affine in x across the tetrahedron: at x the left pair
    // weighs (10 - x) / 20.
    const ColorRGBAf red(0.8f, 0, 0, 1), blue(0, 0, 0.8f, 1);
    // The first four numbers are the probes at the corners of the single cell.
    LightmapSettings* settings = LoadProbeFile(red, blue, json::array({0, 1, 2, 3, -1, -1, -1, -1}));
    ASSERT_NE(nullptr, settings);
    EXPECT_TRUE(settings->HasLightProbePositions());
    EXPECT_TRUE(settings->HasLightProbeTetrahedra());
    SetGameManager(kLightmapSettings, settings);
    MeshRenderer* left = MakeTile("Left", -4.0f);
    MeshRenderer* mover = MakeTile("Mover", 4.0f);
    // One material for both: each still reads the probes at its own place.
    mover->SetMaterialAt(left->GetMaterial(0), 0);
    // At x = -4 the left weight is 0.7, so red is 255 * 0.5 * 0.8 * 0.7 = 71 and blue 31; at x = 4
    // the two swap. Green is in neither colour and has to stay black.
    auto expectMix = [&](float x, const char* where) {
        const float w = (10.0f - x) / 20.0f;
        EXPECT_NEAR(255.0f * kAlbedo * 0.8f * w, Over(x)[0], 2.0f) << where;
        EXPECT_NEAR(0, Over(x)[1], 2.0f) << where;
        EXPECT_NEAR(255.0f * kAlbedo * 0.8f * (1.0f - w), Over(x)[2], 2.0f) << where;
    };
    // The deferred G-buffer pass reads the probes too, each tile at its own
    // place: at -4 and 4 the mixes mirror each other. (The G-buffer keeps
    // the light of the gamma colour space, so the values are not the
    // forward pass's.)
    for (int path : {3, 2})
    {
        UseRenderingPath(path);
        Render();
        // Only the order and the symmetry are compared: the left tile is clearly redder than blue,
        // and its red equals the other tile's blue.
        EXPECT_GT(Over(-4.0f)[0], Over(-4.0f)[2] + 20) << "path " << path << ", left tile";
        EXPECT_NEAR(Over(-4.0f)[0], Over(4.0f)[2], 2) << "path " << path;
        EXPECT_NEAR(Over(-4.0f)[2], Over(4.0f)[0], 2) << "path " << path;
    }
    // expectMix holds the forward pass's numbers, so the path goes back to forward first.
    UseRenderingPath(1);
    Render();
    expectMix(-4.0f, "left tile");
    expectMix(4.0f, "mover at 4");

    // The mover's probe sample follows it.
    mover->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 0, 0));
    // At x = 1 the left weight is 0.45, which makes red 46 and blue 56; a sample kept from x = 4
    // would still give 31 and 71.
    Render();
    expectMix(1.0f, "mover at 1");

    // Without the probes the tiles read the black ambient.
    SetGameManager(kLightmapSettings, nullptr);
    // The settings are removed while the tiles stay, so a probe sample left over from the last
    // frame would show up here.
    Render();
    EXPECT_NEAR(0, Over(-4.0f)[0], 2.0f);
    for (const CapturedLog& entry : LogCapture::Entries())
        if ((entry.mode & 1) && entry.message.find("job system") == std::string::npos)
            ADD_FAILURE() << entry.message;
}

TEST_F(LightmapPixelTest, AProxyVolumeUserOnTheESDeviceSamplesTheProbesItself)
{
    // The OpenGL ES device supports no proxy volumes, even with the tier
    // allowing them: the volume follows its renderer's box and grid but
    // fills no texels, and the renderer reads the probes' mix as if it used
    // blended probes.
    const bool ownManager = GetLightProbeProxyVolumeManager() == nullptr;
    // A manager that already exists is used and left in place; the one created here is destroyed
    // at the end of the test.
    if (ownManager)
        CreateLightProbeProxyVolumeManager();
    // Allowed in the three tiers, so that the missing support checked below can come only from the
    // device.
    for (int tier = 0; tier < 3; ++tier)
        GetGraphicsSettings().GetTierSettings(tier).enableLPPV = true;
    const ColorRGBAf red(0.8f, 0, 0, 1), blue(0, 0, 0.8f, 1);
    LightmapSettings* settings = LoadProbeFile(red, blue, json::array({0, 1, 2, 3, -1, -1, -1, -1}));
    ASSERT_NE(nullptr, settings);
    SetGameManager(kLightmapSettings, settings);
    MeshRenderer* tile = MakeTile("Volume User", 4.0f);
    tile->SetLightProbeUsage(2);
    auto* component = dynamic_pptr_cast<LightProbeProxyVolumeComponent>(
        AddComponentByName(tile->GetGameObject(), "LightProbeProxyVolume", nullptr));
    ASSERT_NE(nullptr, component);
    component->m_ProbeDensity = 0.5f;
    // The density was written straight into the field, so the settings are applied afterwards,
    // before the frame is drawn.
    component->ApplySettings();

    Render();
    EXPECT_FALSE(IsLightProbeProxyVolumeSupported());
    LightProbeProxyVolumeManager& manager = *GetLightProbeProxyVolumeManager();
    ASSERT_EQ(1u, manager.GetVolumes().size());
    // The volume is registered with the manager and has its contributor, yet the manager is off
    // for this frame.
    EXPECT_FALSE(manager.IsEnabledThisFrame());
    const LightProbeProxyVolume& volume = component->GetVolume();
    EXPECT_EQ(0, volume.index);
    ASSERT_EQ(1u, volume.contributors.size());
    // The 2 x 2 tile's own box, one point across its height and density 0.5
    // giving one point along each side.
    EXPECT_NEAR(1.0f, volume.box.m_Extent.x, 1e-5f);
    EXPECT_NEAR(1.0f, volume.box.m_Extent.z, 1e-5f);
    EXPECT_EQ(1, volume.resolution[0]);
    EXPECT_EQ(1, volume.resolution[1]);
    // Box and resolution are worked out, but neither texture has received data.
    EXPECT_TRUE(volume.combined[0].texels.empty() && volume.combined[1].texels.empty());
    ASSERT_EQ(1u, manager.GetRenderData().size());
    // -1 although the volume has index 0: the renderer is not tied to the volume and falls back to
    // the probes.
    EXPECT_EQ(-1, GetProxyVolumeIndex(*tile));
    // The weight is 0.3, so red is 31 and blue 71, what a tile at x = 4 without a volume shows.
    const float w = (10.0f - 4.0f) / 20.0f;
    EXPECT_NEAR(255.0f * kAlbedo * 0.8f * w, Over(4.0f)[0], 2.0f);
    EXPECT_NEAR(255.0f * kAlbedo * 0.8f * (1.0f - w), Over(4.0f)[2], 2.0f);

    // Disabled, the component leaves the manager.
    component->SetEnabled(false);
    // No frame is drawn in between: the volume goes as soon as the component is disabled, and so
    // before the manager may be destroyed.
    EXPECT_TRUE(manager.GetVolumes().empty());
    SetGameManager(kLightmapSettings, nullptr);
    if (ownManager)
        DestroyLightProbeProxyVolumeManager();
    for (const CapturedLog& entry : LogCapture::Entries())
        if ((entry.mode & 1) && entry.message.find("job system") == std::string::npos)
            ADD_FAILURE() << entry.message;
}

TEST_F(LightmapPixelTest, ProbeDataThatDoesNotFitIsDroppedWithAnError)
{
    // A cell naming probe 9 of four, and one flat tetrahedron: no cells; the
    // probes still count.
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 1);
    // Valid indices are 0 to 3. The second cell names probe 0 twice, so its corners span no
    // volume, and the third list is too short for a cell, which takes eight numbers.
    const json cases[3] = {json::array({0, 1, 2, 9, -1, -1, -1, -1}), json::array({0, 0, 2, 3, -1, -1, -1, -1}),
                           json::array({0, 1, 2})};
    const char* names[3] = {"missing", "flat", "partial"};
    for (int i = 0; i < 3; ++i)
    {
        // Cleared for each case, so the count of 1 below belongs to this file alone.
        LogCapture::Clear();
        // Both sides are the same grey, as nothing is rendered here and only the loaded data is
        // checked.
        LightmapSettings* settings = LoadProbeFile(grey, grey, cases[i], names[i]);
        ASSERT_NE(nullptr, settings);
        SetGameManager(kLightmapSettings, settings);
        EXPECT_TRUE(settings->HasLightProbePositions()) << names[i];
        EXPECT_FALSE(settings->HasLightProbeTetrahedra()) << names[i];
        EXPECT_EQ(1, LogCapture::Count("Light probes 'Probes'")) << names[i];
        SetGameManager(kLightmapSettings, nullptr);
        // The file goes before the next case loads, or the search in LoadProbeFile() could return
        // these settings again. The manager was cleared first, so it does not keep settings of an
        // unloaded file.
        GetPersistentManager()->UnloadFileOfPath(core::string((m_Folder + "/" + names[i] + "/Data/probes.assets").c_str()), true);
    }
}

// A mixed light in shadow-mask mode lights a lightmapped floor through the
// channel of the lightmap's shadow mask that the light was baked into.
TEST_F(LightmapPixelTest, AShadowMaskLightIsMaskedByTheLightmapsShadowMask)
{
    MeshRenderer* floor = MakeFloor();
    // A black lightmap adds no light of its own, so the floor shows the sun times the mask and
    // nothing else.
    const uint8_t black[4] = {0, 0, 0, 255};
    const uint8_t mask[4] = {255, 0, 0, 255}; // lit in channel 0, shadowed in 1
    LightmapSettings* settings = LoadLightmapFile(black, 5, mask);
    ASSERT_NE(nullptr, settings);
    SetGameManager(kLightmapSettings, settings);
    floor->SetLightmapIndex(0);
    floor->SetLightmapST(Vector4f(1, 1, 0, 0));
    GameObject* sun = MakeObject("Sun", {"Light"});
    // The sun shines straight down onto a floor facing up, so the surface gets its full intensity.
    sun->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(90, 0, 0) * (3.1415927f / 180.0f)));
    Light* light = sun->QueryComponent<Light>();
    light->SetType(kLightDirectional);
    light->SetColor(ColorRGBAf(1, 1, 1, 1));
    light->SetIntensity(1.0f);
    // A reference into the light's own data: the loop below changes the channel through it without
    // fetching it again.
    LightBakingOutput& baking = light->GetWritableLightData().m_BakingOutput;
    baking.isBaked = true;
    baking.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    baking.lightmapBakeMode.mixedLightingMode = 2;
    const struct
    {
        // Channel 0 of the mask is 255 and lets the sun through, giving 0.5 * 255 = 127.5; channel
        // 1 is 0 and leaves the floor black.
        int channel;
        float expected;
    } cases[] = {{0, kAlbedo}, {1, 0.0f}};
    for (const auto& c : cases)
    {
        baking.occlusionMaskChannel = c.channel;
        // Called after each change of the channel and before the frame, so the render follows the
        // new baking data.
        light->UpdateTransformData();
        Render();
        EXPECT_NEAR(255.0f * c.expected, Centre()[0], 3.0f) << "mask channel " << c.channel;
    }
}
