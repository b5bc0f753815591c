// Real-time GI from data the data tool wrote: a floor beside a wall that a
// sideways sun lights while the floor faces away from it. The floor gets no
// direct light and no ambient, so everything it shows is light the wall
// bounced onto it through the solved atlas.

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>
#include <cmath>
#include "tests/Support/ChildSanitizer.h"
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Platform/GIKit/GIKitUpdateManager.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeTextureJob.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/GIPreview.h"
#include "Runtime/GI/Enlighten/GIPreviewDrawing.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Persistent/PersistentManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/VelmoPropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Files/FileUtilities.h"
#include "tests/Camera/TestShaders.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace fs = std::filesystem;

namespace
{
const int kSize = 32;
const float kFloorAlbedo = 0.8f;
const char kScenePath[] = "Assets/Scenes/Bounce.velmo";

// The floor spans x, z in -4..4 at height 0; the wall stands at x = 4
// facing -x. Both carry their real-time lightmap coordinates in uv2.
const char kSceneObjects[] = R"([
  {"class": "GameObject", "pathID": 1, "fields": {"m_Name": "Floor", "m_IsActive": true,
    "m_Component": [{"component": {"pathID": 2}}, {"component": {"pathID": 3}}, {"component": {"pathID": 4}}]}},
  {"class": "Transform", "pathID": 2, "fields": {"m_GameObject": {"pathID": 1}}},
  {"class": "MeshFilter", "pathID": 3, "fields": {"m_GameObject": {"pathID": 1}, "m_Mesh": {"pathID": 5}}},
  {"class": "MeshRenderer", "pathID": 4, "fields": {"m_GameObject": {"pathID": 1}, "m_Enabled": 1,
    "m_Materials": [{"pathID": 20}]}},
  {"class": "Mesh", "pathID": 5, "mesh": {"name": "FloorQuad",
    "vertices": [-4,0,-4, 4,0,-4, 4,0,4, -4,0,4], "normals": [0,1,0, 0,1,0, 0,1,0, 0,1,0],
    "uv0": [0,0, 1,0, 1,1, 0,1], "uv2": [0,0, 1,0, 1,1, 0,1],
    "subMeshes": [{"topology": "triangles", "indices": [0,2,1, 0,3,2]}]}},
  {"class": "GameObject", "pathID": 10, "fields": {"m_Name": "Wall", "m_IsActive": true,
    "m_Component": [{"component": {"pathID": 11}}, {"component": {"pathID": 12}}, {"component": {"pathID": 13}}]}},
  {"class": "Transform", "pathID": 11, "fields": {"m_GameObject": {"pathID": 10}}},
  {"class": "MeshFilter", "pathID": 12, "fields": {"m_GameObject": {"pathID": 10}, "m_Mesh": {"pathID": 14}}},
  {"class": "MeshRenderer", "pathID": 13, "fields": {"m_GameObject": {"pathID": 10}, "m_Enabled": 1,
    "m_Materials": [{"pathID": 20}]}},
  {"class": "Mesh", "pathID": 14, "mesh": {"name": "WallQuad",
    "vertices": [4,0,-4, 4,0,4, 4,8,4, 4,8,-4], "normals": [-1,0,0, -1,0,0, -1,0,0, -1,0,0],
    "uv0": [0,0, 1,0, 1,1, 0,1], "uv2": [0,0, 1,0, 1,1, 0,1],
    "subMeshes": [{"topology": "triangles", "indices": [0,2,1, 0,3,2]}]}},
  {"class": "Material", "pathID": 20, "fields": {"m_Name": "Grey",
    "m_Shader": {"file": "Resources/velmo_builtin_extra", "pathID": 250},
    "m_SavedProperties": {"m_Colors": [{"first": "_Color", "second": {"r": 0.8, "g": 0.8, "b": 0.8, "a": 1}}]}}},
  {"class": "LightmapSettings", "pathID": 30, "fields": {"m_LightmapsMode": 0}}
])";

template<class T>
T* NewObject()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

class GIRuntimePixelTest : public MeshRendererDrawTest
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
        MeshRendererDrawTest::SetUp();
        if (device == nullptr)
            return;
        InitializeBuiltinTextures();
        ShaderKeywords::Initialize();
        if (GetGlobalPassContextPtr() == nullptr)
            CreateGlobalPassContext();
        CreateTemporaryRenderTexturePool();
        SetGameManager(kBuildSettings, NewObject<BuildSettings>());
        SetGameManager(kQualitySettings, NewObject<QualitySettings>());
        GraphicsSettings* graphics = NewObject<GraphicsSettings>();
        for (int tier = 0; tier < 3; ++tier)
            graphics->GetTierSettings(tier).renderingPath = 1;
        SetGameManager(kGraphicsSettings, graphics);
        RenderSettings* settings = NewObject<RenderSettings>();
        settings->m_AmbientMode = 3;
        settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
        SetGameManager(kRenderSettings, settings);
        UpdateRealtimeGIOutputFormat();

        m_Target = NewObject<RenderTexture>();
        m_Target->SetWidth(kSize);
        m_Target->SetHeight(kSize);
        m_Target->AwakeAfterLoad(kDefaultAwakeFromLoad);
        ASSERT_TRUE(m_Target->Create());
        MakeCamera();

        char pattern[] = "/tmp/velmo-gi-runtime-XXXXXX";
        m_Dir = mkdtemp(pattern);
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            DestroyEnlightenRuntime();
            // The sky captures' meshes belong to this test's device.
            ReleaseSkyboxMeshes();
            SetGameManager(kLightmapSettings, nullptr);
            SetGameManager(kRenderSettings, nullptr);
            SetGameManager(kQualitySettings, nullptr);
            SetGameManager(kGraphicsSettings, nullptr);
            SetGameManager(kBuildSettings, nullptr);
            DestroyTemporaryRenderTexturePool();
            ClearBuiltinTextures();
        }
        MeshRendererDrawTest::TearDown();
        std::error_code ignored;
        if (!m_Dir.empty())
            fs::remove_all(m_Dir, ignored);
    }

    // Looking straight down at the floor: +x to the right of the image.
    void MakeCamera()
    {
        GameObject* eye = MakeObject("Camera", {"Camera"});
        eye->QueryComponent<Transform>()->SetPosition(Vector3f(0, 10, 0));
        eye->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(90, 0, 0) * (3.1415927f / 180.0f)));
        m_Camera = eye->QueryComponent<Camera>();
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        m_Camera->SetRenderingPathSetting(1);
        m_Camera->SetTargetBuffersFromTexture(m_Target->GetInstanceID());
    }

    // Builds the scene (with the GI precompute when withGI) and loads it;
    // the tool's output on failure.
    std::string BuildAndLoad(bool withGI)
    {
        const std::string built = Build(withGI);
        if (!built.empty())
            return built;
        return Load(m_Dir);
    }
    // Loads the level built in dir and makes its lightmap settings current.
    std::string Load(const std::string& dir)
    {
        if (!GetPersistentManager()->LoadWholeFile(core::string((dir + "/Data/level0").c_str())))
            return "the built file does not load";
        dynamic_array<Object*> found(kMemTempAlloc);
        FindObjectsOfType(TypeOf<LightmapSettings>(), found);
        if (found.size() != 1)
            return "no lightmap settings";
        m_Settings = static_cast<LightmapSettings*>(found[0]);
        // The file's objects come in inactive, as before a scene's activation.
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(TypeOf<GameObject>(), objects);
        for (Object* o : objects)
        {
            GetPersistentManager()->DetachObjectFromFile(o->GetInstanceID(), false);
            static_cast<GameObject*>(o)->Activate();
        }
        SetGameManager(kLightmapSettings, m_Settings);
        WhiteMaterials();
        return std::string();
    }

    // The Standard material samples white without a texture of its own.
    static void WhiteMaterials()
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        FindObjectsOfType(TypeOf<Material>(), materials);
        for (Object* m : materials)
            static_cast<Material*>(m)->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
    }

    // The data tool's build of the scene into <dir>/Data; its output on failure.
    std::string Build(bool withGI, const char* extraObject = nullptr)
    {
        return BuildInto(m_Dir, withGI, extraObject, kScenePath, 16);
    }
    std::string BuildInto(const std::string& dir, bool withGI, const char* extraObject, const char* scenePath, int atlasSize)
    {
        nlohmann::ordered_json doc;
        doc["file"] = "level0";
        doc["objects"] = nlohmann::ordered_json::parse(kSceneObjects);
        if (extraObject != nullptr)
            doc["objects"].push_back(nlohmann::ordered_json::parse(extraObject));
        if (withGI)
            doc["gi"] = {{"scenePath", scenePath}, {"atlasSize", atlasSize}, {"clusterTexels", 2},
                         {"renderers", {4, 13}}, {"probes", {{0, 1, 0}, {3, 1, 0}}}};
        fs::create_directories(dir + "/desc");
        std::ofstream(dir + "/desc/level0.json") << doc.dump();
        const std::string command = VelmoTest::ChildAsanPrefix() + "'" VELMO_DATA_TOOL "' build '" + dir + "/desc' '" + dir +
                                    "/Data' > '" + dir + "/tool.txt' 2>&1";
        if (std::system(command.c_str()) != 0)
        {
            std::ifstream in(dir + "/tool.txt");
            return "tool: " + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return std::string();
    }

    // A white sun pointing along +x: it lights the wall, not the floor.
    void MakeSun(float intensity)
    {
        GameObject* go = MakeObject("Sun", {"Light"});
        go->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(0, 90, 0) * (3.1415927f / 180.0f)));
        Light* light = go->QueryComponent<Light>();
        light->SetType(kLightDirectional);
        light->SetColor(ColorRGBAf(1, 1, 1, 1));
        light->SetIntensity(intensity);
        light->UpdateTransformData();
    }

    // One frame: the GI update (its solve finished before the next frame,
    // so runs repeat), then the camera.
    void Frame()
    {
        if (EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager())
        {
            gi->Update();
            if (gi->GetUpdateManager())
                gi->GetUpdateManager()->Flush();
        }
        device->BeginFrame();
        GetCameraRegistry().RenderOffscreenCameras();
        ASSERT_TRUE(RenderTexture::SetActive(m_Target));
        m_Pixels.assign(kSize * kSize * 4, 0);
        ASSERT_TRUE(device->ReadPixels(0, 0, kSize, kSize, m_Pixels.data()));
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
    }

    // A script mapper that finds the built-in shaders of these names.
    void MapBuiltinShaders(std::initializer_list<const char*> names)
    {
        ScriptMapper* mapper = NewObject<ScriptMapper>();
        SetGameManager(kScriptMapper, mapper);
        for (const char* name : names)
        {
            Shader* shader = BuiltinShader(name);
            ASSERT_NE(nullptr, shader) << name;
            mapper->AddShader(shader, core::string(name));
        }
    }

    // The draw into the cleared target, read back into m_Pixels.
    template<class Draw>
    void DrawIntoTarget(Draw draw)
    {
        device->BeginFrame();
        ASSERT_TRUE(RenderTexture::SetActive(m_Target));
        device->SetViewport(RectInt(0, 0, kSize, kSize));
        const float black[4] = {0, 0, 0, 1};
        device->Clear(kGfxClearAll, black, 1.0f, 0);
        draw();
        m_Pixels.assign(kSize * kSize * 4, 0);
        ASSERT_TRUE(device->ReadPixels(0, 0, kSize, kSize, m_Pixels.data()));
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
    }

    void Sync() { SyncFrom(m_Dir, kScenePath); }
    void SyncFrom(const std::string& dir, const char* scenePath)
    {
        const std::string folder = dir + "/Data/" + GetSceneGIDataFolder(scenePath).c_str();
        GetEnlightenRuntimeManager()->SynchronizeSceneGI(0, false, core::string(folder.c_str()), false);
    }
    std::string GIFolder() const { return m_Dir + "/Data/" + GetSceneGIDataFolder(kScenePath).c_str(); }
    // The one chunk file of the folder with the extension.
    std::string ChunkFile(const char* extension) const
    {
        for (const auto& e : fs::recursive_directory_iterator(GIFolder()))
        {
            const std::string path = e.path().string();
            if (path.size() > std::strlen(extension) && path.compare(path.size() - std::strlen(extension), std::strlen(extension), extension) == 0)
                return path;
        }
        return std::string();
    }
    // Destroys the loaded scene's objects, as a scene replacement does.
    void DestroySceneObjects()
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindObjectsOfType(TypeOf<GameObject>(), objects);
        for (Object* o : objects)
        {
            const std::string name = static_cast<GameObject*>(o)->GetName();
            if (name == "Floor" || name == "Wall")
                DestroyObjectImmediate(o);
        }
        SetGameManager(kLightmapSettings, nullptr);
        DestroyObjectImmediate(m_Settings);
        m_Settings = nullptr;
    }

    // The data tool's dump of the one chunk file with the extension; the
    // exit status in status.
    nlohmann::json DumpChunk(const char* extension, int& status)
    {
        const std::string folder = m_Dir + "/Data/" + GetSceneGIDataFolder(kScenePath).c_str();
        std::string file;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().string().size() > std::strlen(extension) &&
                e.path().string().compare(e.path().string().size() - std::strlen(extension), std::strlen(extension), extension) == 0)
                file = e.path().string();
        const std::string out = m_Dir + "/dump.json";
        const std::string command = VelmoTest::ChildAsanPrefix() + "'" VELMO_DATA_TOOL "' dump '" + file + "' > '" + out + "' 2>/dev/null";
        status = std::system(command.c_str());
        std::ifstream in(out);
        return nlohmann::json::parse(in, nullptr, false);
    }

    int Red(int x, int y) const { return m_Pixels[(static_cast<size_t>(y) * kSize + x) * 4]; }
    // The red of the floor pixel under a world point.
    int FloorRed(float x, float z) const
    {
        const Vector3f v = m_Camera->WorldToViewportPoint(Vector3f(x, 0, z));
        const int px = std::clamp(static_cast<int>(v.x * kSize), 0, kSize - 1);
        const int py = std::clamp(static_cast<int>(v.y * kSize), 0, kSize - 1);
        return Red(px, py);
    }
    // The floor beside the wall, and across the room from it.
    int NearWall() const { return FloorRed(3.5f, 0); }
    int FarFromWall() const { return FloorRed(-3.0f, 0); }

    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
    LightmapSettings* m_Settings = nullptr;
    std::vector<uint8_t> m_Pixels;
    std::string m_Dir;
};

bool AnyNonZero(const std::vector<uint32_t>& texels)
{
    for (uint32_t t : texels)
        if (t != 0)
            return true;
    return false;
}
}

TEST_F(GIRuntimePixelTest, TheWallBouncesLightOntoTheFloorAndRunsRepeat)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    // The data tool shows what it wrote: one system of 8 x 8 clusters in
    // each renderer's half of the 16 x 16 output, and the two probes.
    int status = -1;
    const nlohmann::json core = DumpChunk(".rsc.neo", status);
    ASSERT_EQ(0, status);
    EXPECT_EQ(16, core.value("outputWidth", 0));
    EXPECT_EQ(64, core.value("clusters", 0));
    EXPECT_EQ(2u, DumpChunk(".pos", status)["positions"].size());
    EXPECT_EQ(64, DumpChunk(".vis", status).value("clusters", 0));

    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();

    // GI off: the floor sees neither the sun nor ambient.
    m_Settings->GetGISettingsMutable().m_EnableRealtimeLightmaps = false;
    LogCapture::Clear();
    Sync();
    ASSERT_EQ(1, gi.GetSystemCount());
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_LE(NearWall(), 2);
    EXPECT_LE(FarFromWall(), 2);
    EXPECT_FALSE(AnyNonZero(gi.ReadAtlasTexels(0, 0))) << "nothing solved while real-time GI is off";

    // GI on: the atlas and the probes fill, and the floor brightens, most
    // beside the wall. A scene load suspends the updates until the scene's
    // GI is integrated; a budget used up leaves it suspended.
    m_Settings->GetGISettingsMutable().m_EnableRealtimeLightmaps = true;
    gi.SuspendUpdates();
    Frame();
    EXPECT_FALSE(AnyNonZero(gi.ReadAtlasTexels(0, 0))) << "no solve while suspended";
    EXPECT_FALSE(gi.IntegrateSceneGI(0, 0, m_Settings, 1));
    EXPECT_TRUE(gi.AreUpdatesSuspended());
    EXPECT_TRUE(gi.IntegrateSceneGI(1000, 0, m_Settings, 1));
    EXPECT_FALSE(gi.AreUpdatesSuspended());
    for (int i = 0; i < 8; ++i)
        Frame();
    const std::vector<uint32_t> atlas = gi.ReadAtlasTexels(0, 0);
    EXPECT_TRUE(AnyNonZero(atlas));
    const dynamic_array<float>& sh = gi.GetProbeCoefficients();
    ASSERT_EQ(2u * 27u, sh.size());
    for (int probe = 0; probe < 2; ++probe)
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_GT(sh[probe * 27 + channel * 9], 0.0f) << "probe " << probe << " channel " << channel;
    EXPECT_GT(sh[27], sh[0]) << "the probe beside the wall sees more of it";
    const int nearWall = NearWall(), farFromWall = FarFromWall();
    EXPECT_GT(nearWall, farFromWall + 20);
    // The floor's albedo in the kit is what the meta pass rendered.
    // Beside the wall the floor reads albedo times the decoded atlas texel:
    // (3.5, 0) is the centre of texel 7 of the floor's 8 x 16 rectangle, at
    // half its height where rows 7 and 8 hold the same value.
    float irradiance[3];
    Enlighten::UnpackRGB9E5(atlas[8 * 16 + 7], irradiance);
    EXPECT_EQ(atlas[7 * 16 + 7], atlas[8 * 16 + 7]);
    EXPECT_NEAR(255.0f * kFloorAlbedo * irradiance[0], nearWall, 3.0f);
    for (const CapturedLog& entry : LogCapture::Entries())
        if ((entry.mode & 1) && entry.message.find("job system") == std::string::npos)
            ADD_FAILURE() << entry.message;

    // A second run from scratch solves to the same texels and pixels.
    const std::vector<float> firstSH(sh.begin(), sh.end());
    DestroyEnlightenRuntime();
    CreateEnlightenRuntime();
    Sync();
    m_Settings->GetGISettingsMutable().m_EnableRealtimeLightmaps = false;
    for (int i = 0; i < 4; ++i)
        Frame();
    m_Settings->GetGISettingsMutable().m_EnableRealtimeLightmaps = true;
    GetEnlightenRuntimeManager()->SuspendUpdates();
    Frame();
    EXPECT_TRUE(GetEnlightenRuntimeManager()->IntegrateSceneGI(1000, 0, m_Settings, 1));
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_EQ(atlas, GetEnlightenRuntimeManager()->ReadAtlasTexels(0, 0));
    const dynamic_array<float>& again = GetEnlightenRuntimeManager()->GetProbeCoefficients();
    EXPECT_EQ(firstSH, std::vector<float>(again.begin(), again.end()));
    EXPECT_EQ(nearWall, NearWall());
    EXPECT_EQ(farFromWall, FarFromWall());

    // The kit's albedo comes from the meta pass: a wall turned red bounces
    // red once it is marked dirty, and the floor beside it turns red.
    MeshRenderer* wall = nullptr;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MeshRenderer>(), renderers);
    for (Object* o : renderers)
        if (std::strcmp(static_cast<MeshRenderer*>(o)->GetGameObject().GetName(), "Wall") == 0)
            wall = static_cast<MeshRenderer*>(o);
    ASSERT_NE(nullptr, wall);
    Material* red = Material::CreateMaterial(PPtr<Material>(wall->GetMaterial(0))->GetShader(), 0);
    red->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0.9f, 0.1f, 0.1f, 1));
    red->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
    wall->SetMaterialAt(red->GetInstanceID(), 0);
    EXPECT_TRUE(GetEnlightenRuntimeManager()->MarkRendererAlbedoDirty(wall->GetInstanceID()));
    const int32_t generation = GetEnlightenRuntimeManager()->GetAlbedoGeneration();
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_GT(GetEnlightenRuntimeManager()->GetAlbedoGeneration(), generation);
    const Vector3f v = m_Camera->WorldToViewportPoint(Vector3f(3.5f, 0, 0));
    const uint8_t* p = &m_Pixels[(static_cast<size_t>(v.y * kSize) * kSize + static_cast<size_t>(v.x * kSize)) * 4];
    EXPECT_GT(p[0], p[1] + 40) << "red " << int(p[0]) << " green " << int(p[1]);
    EXPECT_NEAR(p[1], p[2], 2);

    // Once the solve has settled its output stays the same: the textures
    // are not uploaded again, and the pixels stay as they are.
    const int32_t red0 = p[0];
    int32_t textures = -1;
    for (int i = 0; i < 64 && textures != GetEnlightenRuntimeManager()->GetTextureGeneration(); ++i)
    {
        textures = GetEnlightenRuntimeManager()->GetTextureGeneration();
        Frame();
    }
    EXPECT_EQ(textures, GetEnlightenRuntimeManager()->GetTextureGeneration()) << "the solve did not settle in 64 frames";
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(textures, GetEnlightenRuntimeManager()->GetTextureGeneration()) << "unchanged output uploaded again";
    const uint8_t* settled = &m_Pixels[(static_cast<size_t>(v.y * kSize) * kSize + static_cast<size_t>(v.x * kSize)) * 4];
    EXPECT_NEAR(red0, settled[0], 2);
}

// The worker properties go to the kit only when they change, and a new
// lightmaps mode rebuilds the kit with everything the old one held.
TEST_F(GIRuntimePixelTest, ANewLightmapsModeRebuildsTheKitAndUnchangedPropertiesAreNotResent)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    for (int i = 0; i < 4; ++i)
        Frame();
    Enlighten::MultithreadCpuUpdateManager* kit = gi.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    EXPECT_EQ(0, kit->GetProperties().m_SolveType);

    // Commands run between two flushes, beyond the flush itself.
    auto queuedBy = [&](const std::function<void()>& action) {
        const int64_t before = gi.GetUpdateManager()->GetCommandCount();
        action();
        gi.GetUpdateManager()->Flush();
        return gi.GetUpdateManager()->GetCommandCount() - before - 1;
    };
    EXPECT_EQ(0, queuedBy([&] { gi.SetWorkerProperties(false); }));
    m_Settings->GetGISettingsMutable().m_BounceScale = 0.5f;
    EXPECT_EQ(2, queuedBy([&] { gi.SetWorkerProperties(false); })) << "the properties and the update counter";
    EXPECT_EQ(0, queuedBy([&] { gi.SetWorkerProperties(false); }));
    EXPECT_EQ(0.5f, kit->GetWorkerProperties().m_BounceScale);
    EXPECT_EQ(2, kit->GetWorkerProperties().m_MaxUpdatesInFlight);
    EXPECT_EQ(2, queuedBy([&] { gi.SetWorkerProperties(true); }));

    m_Settings->SetLightmapsMode(1);
    EXPECT_TRUE(gi.NeedsUpdateManagerRebuild());
    Frame();
    EXPECT_FALSE(gi.NeedsUpdateManagerRebuild());
    kit = gi.GetUpdateManager();
    EXPECT_EQ(1, kit->GetProperties().m_SolveType);
    EXPECT_EQ(1, kit->GetSystemCount());
    EXPECT_EQ(1, kit->GetLightCount()) << "the sun is sent again";
    EXPECT_TRUE(kit->HasEnvironment());
    EXPECT_EQ(0.5f, kit->GetWorkerProperties().m_BounceScale);
}

// An animated emission reaches the kit without a re-render: with no sun and
// no sky the room is dark until the wall glows green, and the floor beside
// it then turns green through the bounce.
TEST_F(GIRuntimePixelTest, AnEmissiveWallLightsTheFloorThroughGI)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    int32_t wall = 0, floor = 0;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MeshRenderer>(), renderers);
    for (Object* o : renderers)
        (std::strcmp(static_cast<MeshRenderer*>(o)->GetGameObject().GetName(), "Wall") == 0 ? wall : floor) = o->GetInstanceID();
    const float green[4] = {0, 1, 0, 1};
    // Before the system's emission was rendered there is nothing to change.
    EXPECT_FALSE(gi.SetRendererEmissive(wall, green));
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_LE(NearWall(), 2);
    EXPECT_FALSE(gi.SetRendererEmissive(m_Target->GetInstanceID(), green)) << "not a GI renderer";

    // Two renderers of one system in a frame queue the system once.
    const float black[4] = {0, 0, 0, 1};
    ASSERT_TRUE(gi.SetRendererEmissive(wall, green));
    ASSERT_TRUE(gi.SetRendererEmissive(floor, black));
    EXPECT_EQ(1u, gi.GetAlbedoApplyQueueLength());
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_EQ(0u, gi.GetAlbedoApplyQueueLength());
    const Vector3f v = m_Camera->WorldToViewportPoint(Vector3f(3.5f, 0, 0));
    const uint8_t* p = &m_Pixels[(static_cast<size_t>(v.y * kSize) * kSize + static_cast<size_t>(v.x * kSize)) * 4];
    EXPECT_GT(p[1], p[0] + 20) << "red " << int(p[0]) << " green " << int(p[1]);
    EXPECT_LE(p[2], 2);

    // A system whose data can no longer take its albedo is reported once
    // and leaves the queue instead of failing again every frame.
    ASSERT_TRUE(gi.SetRendererEmissive(wall, black));
    const Hash128 hash = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].radiositySystemHash;
    RadiosityDataSystem& data = const_cast<RadiosityDataSystem&>(gi.GetRegistry().GetSystems().at(hash));
    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = data.material;
    data.material = nullptr;
    {
        LogCapture::Scope capture;
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_EQ(1, LogCapture::CountExactly("Failed to issue albedo update."));
    }
    EXPECT_EQ(0u, gi.GetAlbedoApplyQueueLength());
    data.material = material;

    // A damaged scale and offset of the renderer covers no texel, without
    // an undefined conversion on the way.
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    const int index = mapping.FindRendererIndex(wall);
    ASSERT_GE(index, 0);
    mapping.GetRenderersMutable()[static_cast<size_t>(index)].dynamicLightmapSTInSystem = Vector4f(1e30f, std::nanf(""), -1e30f, 1e30f);
    EXPECT_TRUE(gi.SetRendererEmissive(wall, green));
}

// The player's path: the first scene comes in through the preload queue.
// The load suspends the GI updates while it reads, integrates the scene's
// GI data before the scene activates, and the floor then brightens through
// the bounce.
TEST_F(GIRuntimePixelTest, ASceneLoadBringsItsGIInBeforeTheSceneActivates)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    // The scene's own render settings replace the fixture's when it loads.
    ASSERT_EQ("", Build(true, R"({"class": "RenderSettings", "pathID": 31, "fields": {"m_AmbientMode": 3,
        "m_AmbientSkyColor": {"r": 0, "g": 0, "b": 0, "a": 1}}})"));
    BuildSettings& build = *GetBuildSettingsPtr();
    build.scenes.push_back(core::string(kScenePath));
    build.AwakeAfterLoad(kDefaultAwakeFromLoad);
    build.levels[0] = core::string((m_Dir + "/Data/level0").c_str());
    SetCurrentDirectoryAtStartup(core::string((m_Dir + "/Data").c_str()));
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();

    LoadSceneOperation* op = nullptr;
    ASSERT_TRUE(LoadFirstScene(true, &op));
    ASSERT_NE(nullptr, op);
    bool suspendedWhileLoading = false;
    for (int i = 0; i < 2000 && !op->IsDone(); ++i)
    {
        GetPreloadManager().UpdatePreloading();
        suspendedWhileLoading |= !op->IsDone() && gi.AreUpdatesSuspended();
        usleep(1000);
    }
    ASSERT_TRUE(op->IsDone());
    op->Release();
    ClearCurrentDirectory();
    EXPECT_TRUE(suspendedWhileLoading);
    EXPECT_FALSE(gi.AreUpdatesSuspended());
    EXPECT_EQ(1, gi.GetSystemCount());
    m_Settings = GetLightmapSettings();
    ASSERT_NE(nullptr, m_Settings);

    // The load replaced the scene's objects: the camera and the sun come now.
    WhiteMaterials();
    MakeCamera();
    MakeSun(1.0f);
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_TRUE(AnyNonZero(gi.ReadAtlasTexels(0, 0)));
    EXPECT_GT(NearWall(), 20);
    EXPECT_GT(NearWall(), FarFromWall());
}

// Integrating a loading scene's GI hands its systems and probe sets to the
// kit from the scene's own mapping, before its lightmap settings take over,
// and the kit solves them once; the settings' synchronisation then finds
// them in place and publishes their atlas.
TEST_F(GIRuntimePixelTest, IntegratingASceneHandsItsSystemsToTheKitBeforeItShows)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    LightmapSettings* showing = NewObject<LightmapSettings>();
    SetGameManager(kLightmapSettings, showing);
    const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    const std::vector<Hash128> systems = {mapping.GetSystems()[0].radiositySystemHash};
    const std::vector<Hash128> probeSets = {mapping.GetProbesets()[0]};
    ASSERT_GE(gi.LoadSystemData(core::string(GIFolder().c_str()), systems, 2147483647), 0);
    ASSERT_GE(gi.LoadProbeSetData(core::string(GIFolder().c_str()), probeSets, 2147483647), 0);
    gi.SuspendUpdates();
    ASSERT_TRUE(gi.IntegrateSceneGI(1000, 0, m_Settings, 2));
    EXPECT_FALSE(gi.AreUpdatesSuspended());
    EXPECT_EQ(1, gi.GetSystemCount());
    EXPECT_EQ(1, gi.GetProbeSetCount());
    HLRTManager& kit = *gi.GetUpdateManager();
    kit.Flush();
    EXPECT_EQ(1, kit.GetSystemCount());
    EXPECT_EQ(1, kit.GetSolveCount());

    SetGameManager(kLightmapSettings, m_Settings);
    DestroyObjectImmediate(showing);
    Sync();
    EXPECT_EQ(1, gi.GetSystemCount());
    EXPECT_EQ(1, m_Settings->GetSharedData().realtimeCount);
    EXPECT_NE(nullptr, gi.GetSystemAtlasTexture(systems[0], 0));
}

// A rebuilt kit holds what the registry counts as loaded; a scene still
// integrating is handed over again when its settings take over.
TEST_F(GIRuntimePixelTest, ARebuiltKitHoldsTheLoadedSystemsAndTheIntegratedSceneReturnsWhenItShows)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    LightmapSettings* showing = NewObject<LightmapSettings>();
    SetGameManager(kLightmapSettings, showing);
    const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    const std::vector<Hash128> systems = {mapping.GetSystems()[0].radiositySystemHash};
    const std::vector<Hash128> probeSets = {mapping.GetProbesets()[0]};
    ASSERT_GE(gi.LoadSystemData(core::string(GIFolder().c_str()), systems, 2147483647), 0);
    ASSERT_GE(gi.LoadProbeSetData(core::string(GIFolder().c_str()), probeSets, 2147483647), 0);
    gi.SuspendUpdates();
    ASSERT_TRUE(gi.IntegrateSceneGI(1000, 0, m_Settings, 2));
    gi.GetUpdateManager()->Flush();
    ASSERT_EQ(1, gi.GetUpdateManager()->GetSystemCount());

    gi.CreateUpdateManager();
    gi.GetUpdateManager()->Flush();
    EXPECT_EQ(0, gi.GetUpdateManager()->GetSystemCount()) << "nothing is loaded yet";
    EXPECT_EQ(0, gi.GetSystemCount());

    SetGameManager(kLightmapSettings, m_Settings);
    DestroyObjectImmediate(showing);
    Sync();
    gi.GetUpdateManager()->Flush();
    EXPECT_EQ(1, gi.GetUpdateManager()->GetSystemCount());
    EXPECT_NE(nullptr, gi.GetSystemAtlasTexture(systems[0], 0));
    gi.CreateUpdateManager();
    gi.GetUpdateManager()->Flush();
    EXPECT_EQ(1, gi.GetUpdateManager()->GetSystemCount()) << "a loaded system is held again";
    EXPECT_EQ(1, gi.GetProbeSetCount());
}

TEST_F(GIRuntimePixelTest, LightProbesReadTheSolvedCoefficientsAtTheirProbeSetsOffsets)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    ASSERT_EQ(1u, m_Settings->GetEnlightenSceneMapping().GetProbesets().size());
    // Three probes; the GI probe set's two start at probe 1.
    LightProbes* probes = static_cast<LightProbes*>(
        Object::Produce(TypeOf<LightProbes>(), TypeOf<LightProbes>(), 0, kMemBaseObject, kCreateObjectDefault));
    probes->Reset();
    probes->m_Positions.push_back(Vector3f(-3, 1, 0));
    probes->m_Positions.push_back(Vector3f(0, 1, 0));
    probes->m_Positions.push_back(Vector3f(3, 1, 0));
    LightProbeSetOffset set;
    set.hash = m_Settings->GetEnlightenSceneMapping().GetProbesets()[0];
    set.offset = 1;
    probes->m_ProbeSets.push_back(set);
    probes->Rebuild();
    m_Settings->SetLightProbesID(probes->GetInstanceID());
    EXPECT_EQ(1, probes->FindProbeSetOffset(set.hash));
    EXPECT_EQ(-1, probes->FindProbeSetOffset(Hash128()));

    static int s_Changes = 0;
    s_Changes = 0;
    auto counter = []() { ++s_Changes; };
    GetEngineCallbacks().lightProbesChanged.Register(counter);
    CreateEnlightenRuntime();
    Sync();
    ASSERT_EQ(3 * 27, static_cast<int>(GetEnlightenRuntimeManager()->GetProbeCoefficients().size()));
    EXPECT_EQ(&GetEnlightenRuntimeManager()->GetProbeCoefficients(), probes->GetRealtimeCoefficients());
    EXPECT_GE(s_Changes, 1);
    for (int i = 0; i < 8; ++i)
        Frame();
    const LightProbeSetData& data = probes->GetData();
    ASSERT_EQ(3, data.realtimeCount);
    EXPECT_EQ(0.0f, data.realtimeSH[0].GetCoefficient(0, 0)) << "probe 0 belongs to no GI probe set";
    EXPECT_GT(data.realtimeSH[1].GetCoefficient(0, 0), 0.0f);
    EXPECT_GT(data.realtimeSH[2].GetCoefficient(0, 0), data.realtimeSH[1].GetCoefficient(0, 0))
        << "the probe beside the wall sees more of it";
    const int changesAfterSolve = s_Changes;
    EXPECT_GT(changesAfterSolve, 1);

    // Leaving the runtime lets go of the buffer: no coefficients dangle.
    DestroyEnlightenRuntime();
    GetEngineCallbacks().lightProbesChanged.Unregister(counter);
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    EXPECT_EQ(0, probes->GetData().realtimeCount);
    m_Settings->SetLightProbesID(0);
    DestroyObject(probes);
}

TEST_F(GIRuntimePixelTest, ASceneWithoutGIDataLogsNothingAndMatchesGIOff)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(false));
    MakeSun(2.0f);
    EXPECT_EQ(0, m_Settings->GetEnlightenSceneMapping().GetSystemAtlasCount());
    Frame();
    const std::vector<uint8_t> withoutRuntime = m_Pixels;

    CreateEnlightenRuntime();
    LogCapture::Clear();
    Sync();
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(0, GetEnlightenRuntimeManager()->GetSystemCount());
    EXPECT_TRUE(GetEnlightenRuntimeManager()->GetProbeCoefficients().empty());
    EXPECT_EQ(withoutRuntime, m_Pixels);
    EXPECT_LE(NearWall(), 2);
    for (const CapturedLog& entry : LogCapture::Entries())
        if (entry.message.find("job system") == std::string::npos)
            ADD_FAILURE() << entry.message;
}

TEST_F(GIRuntimePixelTest, TheMetaPassDrawsEachRendererAtItsPlaceInTheOutput)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(false));
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MeshRenderer>(), renderers);
    MeshRenderer* floor = nullptr;
    for (Object* o : renderers)
        if (std::strcmp(static_cast<MeshRenderer*>(o)->GetGameObject().GetName(), "Floor") == 0)
            floor = static_cast<MeshRenderer*>(o);
    ASSERT_NE(nullptr, floor);
    // The floor in the left half of a 16 x 16 output, drawn at 32 x 32.
    GIMetaPassEntry entry;
    entry.rendererInstanceID = floor->GetInstanceID();
    entry.scaleOffset = Vector4f(0.5f, 1, 0, 0);
    std::vector<uint8_t> albedo(16 * 16 * 4, 0xEE);
    const bool srgbWrite = device->GetSRGBWrite();
    ASSERT_TRUE(RenderGIAlbedo(32, 32, {entry}, albedo.data(), 1, 1, kGIMetaAlbedoInEmission, true, nullptr));
    // Albedo times the white texture, fully covered, in the floor's half;
    // nothing beside it.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint8_t* t = &albedo[(static_cast<size_t>(y) * 16 + x) * 4];
            // Column 8 holds the dilated border, halved by the reduction.
            if (x == 8)
                continue;
            const int expected = x < 8 ? 204 : 0;
            ASSERT_NEAR(expected, t[0], 1) << x << "," << y;
            ASSERT_NEAR(expected, t[2], 1) << x << "," << y;
            ASSERT_EQ(x < 8 ? 255 : 0, t[3]) << x << "," << y;
        }
    const ShaderPropertySheet& globals = GetGlobalPassContext().properties;
    float control[4] = {-1, -1, -1, -1}, boost[4] = {-1, -1, -1, -1};
    const int controlIndex = globals.FindVectorIndex(PropertyNameToID("velmo_MetaFragmentControl"));
    const int boostIndex = globals.FindVectorIndex(PropertyNameToID("velmo_OneOverOutputBoost"));
    ASSERT_GE(controlIndex, 0);
    ASSERT_GE(boostIndex, 0);
    globals.GetVector(controlIndex, control);
    globals.GetVector(boostIndex, boost);
    EXPECT_EQ(0.0f, control[0]) << "the controls are cleared after the render";
    EXPECT_EQ(1.0f, boost[0]);
    EXPECT_EQ(srgbWrite, device->GetSRGBWrite());
    EXPECT_FALSE(device->GetWireframe());
}

// A material without a meta pass draws with the render pipeline's default
// material, and when that has none either, with the Standard material.
TEST_F(GIRuntimePixelTest, AMaterialWithoutAMetaPassDrawsWithTheStandardMaterial)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(false));
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(TypeOf<MeshRenderer>(), renderers);
    MeshRenderer* floor = nullptr;
    for (Object* o : renderers)
        if (std::strcmp(static_cast<MeshRenderer*>(o)->GetGameObject().GetName(), "Floor") == 0)
            floor = static_cast<MeshRenderer*>(o);
    ASSERT_NE(nullptr, floor);
    Shader* unlit = BuiltinShader("Unlit/Color");
    ASSERT_NE(nullptr, unlit);
    Material* grey = PPtr<Material>(floor->GetMaterial(0)).Dereference();
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    mapper->AddShader(grey->GetShader(), core::string("Standard"));
    SetGameManager(kScriptMapper, mapper);
    grey->SetShader(unlit);
    static Material* s_PipelineDefault;
    s_PipelineDefault = NewObject<Material>();
    s_PipelineDefault->SetShader(unlit);
    SetBuiltinDefaultMaterialProvider([](int kind) { return kind == 0 ? s_PipelineDefault : nullptr; });
    GIMetaPassEntry entry;
    entry.rendererInstanceID = floor->GetInstanceID();
    entry.scaleOffset = Vector4f(0.5f, 1, 0, 0);
    std::vector<uint8_t> albedo(16 * 16 * 4, 0xEE);
    LogCapture::Scope capture;
    const bool rendered = RenderGIAlbedo(32, 32, {entry}, albedo.data(), 1, 1, kGIMetaAlbedoInEmission, true, nullptr);
    SetBuiltinDefaultMaterialProvider(nullptr);
    DestroyObjectImmediate(s_PipelineDefault);
    SetGameManager(kScriptMapper, nullptr);
    ASSERT_TRUE(rendered);
    for (const std::string& line : LogCapture::Console())
        EXPECT_EQ(std::string::npos, line.find("does not have Meta pass")) << line;
    EXPECT_EQ(255, albedo[(4 * 16 + 2) * 4 + 3]) << "the floor's half is covered";
    EXPECT_EQ(0, albedo[(4 * 16 + 12) * 4 + 3]) << "nothing beside it";
}

TEST_F(GIRuntimePixelTest, TheEnvironmentIsTheAmbientSkyInLinearColour)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    RenderSettings* sky = GetRenderSettingsPtr();
    ASSERT_NE(nullptr, sky);
    const int res = 8;
    std::vector<float> faces(static_cast<size_t>(res) * res * 6 * 4, -1.0f);
    EXPECT_EQ(6144u, faces.size() * sizeof(float));
    sky->m_AmbientMode = 3;
    sky->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    ASSERT_TRUE(RenderGIEnvironment(res, faces.data()));
    for (size_t i = 0; i < faces.size(); ++i)
        ASSERT_NEAR(i % 4 == 3 ? 1.0f : 0.214041f, faces[i], 1e-5f) << i;

    // Three colours: the sky above, the ground below, the equator around;
    // an HDR sky is clamped by the 8-bit face.
    sky->m_AmbientMode = 1;
    sky->m_AmbientSkyColor = ColorRGBAf(2, 2, 2, 1);
    sky->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    sky->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
    ASSERT_TRUE(RenderGIEnvironment(res, faces.data()));
    const float expected[6] = {GIGammaToLinear(128 / 255.0f), GIGammaToLinear(128 / 255.0f), 1.0f, 0.0f,
                               GIGammaToLinear(128 / 255.0f), GIGammaToLinear(128 / 255.0f)};
    for (int f = 0; f < 6; ++f)
        EXPECT_FLOAT_EQ(expected[f], faces[static_cast<size_t>(f) * res * res * 4 + 5 * 4 + 1]) << "face " << f;
    EXPECT_FALSE(RenderGIEnvironment(res, nullptr));
}

// A skybox ambient is drawn into the six faces and read back: in gamma
// space each channel is the linear form of intensity times the sky's value,
// whether the skybox draws face by face or as a sphere.
TEST_F(GIRuntimePixelTest, ASkyboxAmbientIsCapturedFaceByFace)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    RenderSettings* sky = GetRenderSettingsPtr();
    ASSERT_NE(nullptr, sky);
    const int res = 8;
    std::vector<float> faces(static_cast<size_t>(res) * res * 6 * 4, -1.0f);
    sky->m_AmbientMode = 0;
    sky->m_AmbientIntensity = 2.0f;
    sky->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    // Without a skybox material: the flat sky colour.
    ASSERT_TRUE(RenderGIEnvironment(res, faces.data()));
    EXPECT_NEAR(0.214041f, faces[0], 1e-5f);

    // In gamma space.
    PlayerSettings* player = GetPlayerSettingsPtr();
    const bool ownPlayerSettings = player == nullptr;
    if (ownPlayerSettings)
    {
        player = NewObject<PlayerSettings>();
        SetGameManager(kPlayerSettings, player);
    }
    player->m_ActiveColorSpace = 0;
    const ColorRGBAf colour(0.125f, 0.25f, 0.375f, 1);
    for (int passes : {6, 1})
    {
        Material* material = Material::CreateMaterial(MakeTestShader(passes == 6 ? "Test/SixSidedSky" : "Test/SphereSky", false, passes), 0);
        material->SetColor(PropertyNameToID("_Color"), colour);
        sky->m_SkyboxMaterial = PPtr<Material>(material->GetInstanceID());
        std::fill(faces.begin(), faces.end(), -1.0f);
        ASSERT_TRUE(RenderGIEnvironment(res, faces.data())) << passes;
        const float expected[3] = {GIGammaToLinear(2 * colour.r), GIGammaToLinear(2 * colour.g), GIGammaToLinear(2 * colour.b)};
        for (size_t t = 0; t < faces.size() / 4; ++t)
        {
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(expected[k], faces[t * 4 + k], 0.01f) << passes << " passes, texel " << t << " channel " << k;
            ASSERT_EQ(1.0f, faces[t * 4 + 3]);
        }
    }

    // In linear space the intensity scales the value as seen, in gamma.
    player->m_ActiveColorSpace = 1;
    ASSERT_TRUE(RenderGIEnvironment(res, faces.data()));
    EXPECT_NEAR(GIGammaToLinear(2 * GILinearToGamma(colour.g)), faces[1], 0.01f);
    sky->m_SkyboxMaterial = PPtr<Material>();
    if (ownPlayerSettings)
        SetGameManager(kPlayerSettings, nullptr);
}

// The textures GI data lives in, named and formatted by their kind.
TEST_F(GIRuntimePixelTest, SystemTexturesAreNamedAndFormattedByTheirKind)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    Texture2D* albedo = BuildSystemTexture(64, 32, kGITextureAlbedo);
    ASSERT_NE(nullptr, albedo);
    EXPECT_STREQ("Velmo GI (64x32) Albedo", albedo->GetName());
    EXPECT_EQ(kTexFormatRGBA32, albedo->GetTextureFormat());
    EXPECT_EQ(0, albedo->GetSettings().m_FilterMode);
    std::vector<ColorRGBA32> pixels(64 * 32, ColorRGBA32(1, 1, 1, 1));
    ASSERT_TRUE(albedo->GetPixels32(0, pixels.data(), static_cast<int>(pixels.size())));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](const ColorRGBA32& c) { return c.r == 0 && c.a == 0; }));
    DestroyObject(albedo);

    Texture2D* baked = BuildSystemTexture(4, 4, kGITextureBakedAlbedo);
    ASSERT_NE(nullptr, baked);
    EXPECT_EQ(kTexFormatARGB32, baked->GetTextureFormat());
    DestroyObject(baked);
    Texture2D* irradiance = BuildSystemTexture(4, 4, kGITextureIrradiance);
    ASSERT_NE(nullptr, irradiance);
    EXPECT_EQ(IsRealtimeGIOutputRGB9e5() ? kTexFormatRGB9e5Float : kTexFormatRGBA32, irradiance->GetTextureFormat());
    EXPECT_STREQ(IsRealtimeGIOutputRGB9e5() ? "Velmo GI (4x4) Irradiance RGB9e5" : "Velmo GI (4x4) Irradiance RGBM",
                 irradiance->GetName());
    EXPECT_EQ(1, irradiance->GetSettings().m_FilterMode) << "the output is filtered";
    DestroyObject(irradiance);

    LogCapture::Clear();
    Texture2D* unknown = BuildSystemTexture(4, 4, 13);
    ASSERT_NE(nullptr, unknown);
    EXPECT_STREQ("Velmo GI (4x4)", unknown->GetName());
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_EQ("Explicitly handle all the GI texture types in BuildSystemTexture.", LogCapture::Entries()[0].message);
    DestroyObject(unknown);
}

// The texture job shows one system's input and output as textures, made
// again only when what they show may have changed.
TEST_F(GIRuntimePixelTest, TheTextureJobShowsASystemsInputAndOutput)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    const Hash128 system = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].inputSystemHash;
    Frame();
    const Hash128 irradianceKey = gi.GetTextureJobKey(system, kGITextureIrradiance);
    const Hash128 albedoKey = gi.GetTextureJobKey(system, kGITextureAlbedo);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_NE(irradianceKey, gi.GetTextureJobKey(system, kGITextureIrradiance)) << "the atlas was refreshed";
    EXPECT_EQ(albedoKey, gi.GetTextureJobKey(system, kGITextureAlbedo)) << "no albedo was applied since";
    EXPECT_NE(gi.GetTextureJobKey(system, kGITextureAlbedo), gi.GetTextureJobKey(system, kGITextureEmissive));

    // Albedo: the floor's 0.8 grey in the floor's half of the output.
    Texture2D* albedo = dynamic_pptr_cast<Texture2D>(DereferenceInstanceID(CreateEnlightenRuntimeTextureJob(system, kGITextureAlbedo)));
    ASSERT_NE(nullptr, albedo);
    ASSERT_EQ(16, albedo->GetWidth());
    std::vector<ColorRGBA32> pixels(16 * 16);
    ASSERT_TRUE(albedo->GetPixels32(0, pixels.data(), 256));
    EXPECT_NEAR(204, pixels[4 * 16 + 4].r, 3);
    DestroyObject(albedo);

    // Irradiance: the system's texels of the atlas, as they are.
    Texture2D* irradiance = dynamic_pptr_cast<Texture2D>(DereferenceInstanceID(CreateEnlightenRuntimeTextureJob(system, kGITextureIrradiance)));
    ASSERT_NE(nullptr, irradiance);
    const std::vector<uint32_t> atlas = gi.ReadAtlasTexels(0, 0);
    ASSERT_EQ(static_cast<size_t>(irradiance->GetCompleteImageSize()), atlas.size() * 4);
    EXPECT_EQ(0, std::memcmp(irradiance->GetTextureData()->data.data(), atlas.data(), atlas.size() * 4));
    DestroyObject(irradiance);

    // Input points: 64 clusters on an 8 x 9 texture, the last row black.
    Texture2D* input = dynamic_pptr_cast<Texture2D>(DereferenceInstanceID(CreateEnlightenRuntimeTextureJob(system, kGITextureInputWorkspace)));
    ASSERT_NE(nullptr, input);
    EXPECT_EQ(8, input->GetWidth());
    EXPECT_EQ(9, input->GetHeight());
    std::vector<ColorRGBA32> points(72);
    ASSERT_TRUE(input->GetPixels32(0, points.data(), 72));
    EXPECT_EQ(255, points[0].a);
    EXPECT_TRUE(std::any_of(points.begin(), points.begin() + 64, [](const ColorRGBA32& c) { return c.r > 0; })) << "the sunlit wall";
    EXPECT_TRUE(std::all_of(points.begin() + 64, points.end(), [](const ColorRGBA32& c) { return c.a == 0; }));
    DestroyObject(input);

    // Nothing for a system the mapping does not hold, or for type 0.
    for (int type : {0, 1, 2, 3, 4, 7})
        EXPECT_EQ(0, CreateEnlightenRuntimeTextureJob(Hash128(1, 2), type)) << type;
    EXPECT_EQ(0, CreateEnlightenRuntimeTextureJob(system, kGITextureCharting));
    EXPECT_EQ(0, CreateEnlightenRuntimeTextureJob(system, 5));
}

// A terrain's chunk systems follow its first system; the texture job shows
// them side by side, each in the cell its renderer's tile names.
TEST_F(GIRuntimePixelTest, TheTextureJobLaysATerrainsChunksOutInTheirCells)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    CreateEnlightenRuntime();
    Sync();
    for (int i = 0; i < 3; ++i)
        Frame();
    EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    const Hash128 system = mapping.GetSystems()[0].inputSystemHash;
    // A second chunk with the first one's data, on the right half.
    EnlightenSystemInformation chunk = mapping.GetSystems()[0];
    EnlightenRendererInformation tile = mapping.GetRenderers()[chunk.rendererIndex];
    mapping.GetRenderersMutable()[chunk.rendererIndex].dynamicLightmapSTInSystem = Vector4f(0.5f, 1, 0, 0);
    tile.dynamicLightmapSTInSystem = Vector4f(0.5f, 1, 0.5f, 0);
    chunk.rendererIndex = static_cast<uint32_t>(mapping.GetRenderers().size());
    chunk.rendererSize = 1;
    mapping.GetRenderersMutable().push_back(tile);
    mapping.GetSystemsMutable().push_back(chunk);
    EnlightenTerrainChunksInformation grid;
    grid.firstSystemId = 0;
    grid.numChunksInX = 2;
    grid.numChunksInY = 1;
    mapping.GetTerrainChunksMutable().push_back(grid);

    Texture2D* albedo = dynamic_pptr_cast<Texture2D>(DereferenceInstanceID(CreateEnlightenRuntimeTextureJob(system, kGITextureAlbedo)));
    ASSERT_NE(nullptr, albedo);
    ASSERT_EQ(32, albedo->GetWidth());
    ASSERT_EQ(16, albedo->GetHeight());
    std::vector<ColorRGBA32> pixels(32 * 16);
    ASSERT_TRUE(albedo->GetPixels32(0, pixels.data(), 32 * 16));
    EXPECT_NEAR(204, pixels[4 * 32 + 4].r, 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(pixels[y * 32 + x].r, pixels[y * 32 + 16 + x].r) << x << "," << y;
    DestroyObject(albedo);

    Texture2D* emission = dynamic_pptr_cast<Texture2D>(DereferenceInstanceID(CreateEnlightenRuntimeTextureJob(system, kGITextureEmissive)));
    ASSERT_NE(nullptr, emission);
    EXPECT_EQ(32, emission->GetWidth());
    DestroyObject(emission);

    // A chunk whose tile lies outside the grid shows nothing.
    mapping.GetRenderersMutable().back().dynamicLightmapSTInSystem = Vector4f(0.5f, 1, 1.5f, 0);
    EXPECT_EQ(0, CreateEnlightenRuntimeTextureJob(system, kGITextureAlbedo));
    mapping.GetTerrainChunksMutable().clear();
    mapping.GetSystemsMutable().pop_back();
    mapping.GetRenderersMutable().pop_back();
}

TEST(GIPreviewDrawing, APreviewFitsTheScreenAtItsScale)
{
    struct Case
    {
        int w, h, screenW, screenH;
        float scale;
        int expectedW, expectedH;
    } const cases[] = {
        {256, 128, 1024, 768, 1.0f, 1014, 507}, // limited by the width
        {512, 512, 1024, 768, 1.0f, 758, 758},  // limited by the height
        {256, 128, 1024, 768, 0.5f, 506, 253},  // the width follows the rounded height
    };
    for (const Case& c : cases)
    {
        int w = 0, h = 0;
        FitGIPreviewSize(c.w, c.h, c.screenW, c.screenH, c.scale, w, h);
        EXPECT_EQ(c.expectedW, w) << c.w << "x" << c.h << " at " << c.scale;
        EXPECT_EQ(c.expectedH, h) << c.w << "x" << c.h << " at " << c.scale;
    }
}

// A preview at the texture's own size: the texture at (5, 5) inside a one
// texel frame of the native-size colour, the rest of the frame untouched.
TEST_F(GIRuntimePixelTest, APreviewDrawsTheTextureInsideItsFrame)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    MapBuiltinShaders({"Unlit/Color", "Hidden/GIDebug/TextureUV", "Hidden/GIDebug/UV1sAsPositions"});
    Texture2D* texture = BuildSystemTexture(8, 8, kGITextureAlbedo);
    ASSERT_NE(nullptr, texture);
    std::vector<uint8_t> texels(8 * 8 * 4);
    for (size_t i = 0; i < texels.size(); i += 4)
        texels[i] = 200, texels[i + 1] = 100, texels[i + 2] = 50, texels[i + 3] = 255;
    ASSERT_TRUE(texture->AssignImageData(texels.data(), texels.size()));
    texture->UpdateImageDataKeepMips();

    RectInt viewport, after;
    DrawIntoTarget([&] {
        viewport = device->GetViewport();
        DrawGITexturePreview(texture, -1, nullptr, kGITextureAlbedo, 0.0f);
        after = device->GetViewport();
    });
    EXPECT_TRUE(viewport.x == after.x && viewport.width == after.width && viewport.height == after.height) << "the viewport is put back";

    auto pixel = [&](int x, int y) { return &m_Pixels[(static_cast<size_t>(y) * kSize + x) * 4]; };
    for (const auto& at : {std::pair<int, int>{4, 4}, {13, 4}, {4, 13}, {13, 13}})
    {
        const uint8_t* p = pixel(at.first, at.second);
        EXPECT_TRUE(std::abs(p[0] - 242) <= 1 && std::abs(p[1] - 184) <= 1 && std::abs(p[2] - 68) <= 1)
            << "frame at " << at.first << ", " << at.second << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
    for (const auto& at : {std::pair<int, int>{5, 5}, {12, 12}, {8, 9}})
    {
        const uint8_t* p = pixel(at.first, at.second);
        EXPECT_TRUE(std::abs(p[0] - 200) <= 2 && std::abs(p[1] - 100) <= 2 && std::abs(p[2] - 50) <= 2)
            << "texture at " << at.first << ", " << at.second << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
    for (const auto& at : {std::pair<int, int>{3, 3}, {14, 14}, {20, 8}})
        EXPECT_EQ(0, pixel(at.first, at.second)[0]) << at.first << ", " << at.second;
    DestroyObject(texture);
    SetGameManager(kScriptMapper, nullptr);
}

// The UV overlay draws the renderer's mesh with its baked or real-time
// lightmap UVs; mode -1 asks for no overlay and draws nothing.
TEST_F(GIRuntimePixelTest, TheUVOverlayDrawsOnlyInItsTwoModes)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetGameManager(kScriptMapper, mapper);
    Shader* shader = BuiltinShader("Hidden/GIDebug/UV1sAsPositions");
    ASSERT_NE(nullptr, shader);
    mapper->AddShader(shader, core::string("Hidden/GIDebug/UV1sAsPositions"));
    const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    ASSERT_FALSE(mapping.GetRenderers().empty());
    Renderer* renderer = dynamic_cast<Renderer*>(mapping.GetRenderers()[0].renderer.Dereference());
    ASSERT_NE(nullptr, renderer);

    device->BeginFrame();
    ASSERT_TRUE(RenderTexture::SetActive(m_Target));
    const struct
    {
        int32_t mode;
        bool draws;
    } cases[] = {{0, true}, {1, true}, {-1, false}};
    for (const auto& c : cases)
    {
        const int32_t before = device->GetFrameStats().drawCalls;
        DrawRendererUVLayout(c.mode, *renderer);
        EXPECT_EQ(c.draws, device->GetFrameStats().drawCalls > before) << "uv mode " << c.mode;
    }
    RenderTexture::SetActive(nullptr);
    device->EndFrame();
    SetGameManager(kScriptMapper, nullptr);
}

// The preview state: nothing without a target; stepping walks the scene's
// GI renderers both ways; the texture is made again only when its key moves.
TEST_F(GIRuntimePixelTest, ThePreviewStepsThroughTheRenderersAndKeepsAnUnchangedTexture)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    CreateEnlightenRuntime();
    ASSERT_TRUE(HasGIPreview());
    GIPreviewState& preview = GetGIPreview();
    EXPECT_EQ(0, preview.target);
    EXPECT_EQ(kGITextureIrradiance, preview.textureKind);
    Sync();
    GIPreview::Render(preview);
    EXPECT_EQ(nullptr, preview.texture) << "no target: nothing";

    const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    ASSERT_EQ(2u, mapping.GetRenderers().size());
    GIPreview::Step(preview, 1);
    EXPECT_EQ(1, preview.currentIndex);
    EXPECT_EQ(mapping.GetRenderers()[1].renderer.GetInstanceID(), preview.target);
    EXPECT_EQ(mapping.GetSystems()[0].inputSystemHash, preview.systemKey);
    GIPreview::Step(preview, 1);
    EXPECT_EQ(0, preview.currentIndex) << "wraps to the start";
    GIPreview::Step(preview, -1);
    EXPECT_EQ(1, preview.currentIndex) << "wraps to the end";

    for (int i = 0; i < 4; ++i)
        Frame();
    GIPreview::RefreshTexture(preview);
    Texture2D* first = preview.texture;
    ASSERT_NE(nullptr, first);
    const int32_t firstID = first->GetInstanceID();
    GIPreview::RefreshTexture(preview);
    EXPECT_EQ(first, preview.texture) << "an unchanged key keeps the texture";
    Frame(); // refreshes the atlas
    GIPreview::RefreshTexture(preview);
    EXPECT_NE(nullptr, preview.texture);
    EXPECT_EQ(nullptr, Object::IDToPointer(firstID)) << "the old texture is destroyed";

    // A job that fails after flushing the kit (the system lies outside its
    // atlas) is not tried again while the key stays.
    DestroyObject(preview.texture);
    preview.texture = nullptr;
    preview.cachedTextureHash = Hash128();
    m_Settings->GetEnlightenSceneMapping().GetSystemsMutable()[0].atlasOffsetX = 1 << 20;
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    const int64_t before = gi.GetUpdateManager()->GetCommandCount();
    GIPreview::RefreshTexture(preview);
    EXPECT_EQ(nullptr, preview.texture);
    EXPECT_EQ(1, gi.GetUpdateManager()->GetCommandCount() - before) << "the failed job's flush";
    GIPreview::RefreshTexture(preview);
    EXPECT_EQ(1, gi.GetUpdateManager()->GetCommandCount() - before) << "no second try";
}

// The preview draws its texture with the preview's filter mode (point by
// default, so each texel shows as it is) and gives the texture its own mode
// back afterwards.
TEST_F(GIRuntimePixelTest, ThePreviewDrawsItsTextureWithThePreviewsFilterMode)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    CreateEnlightenRuntime();
    Sync();
    // The frame and the texture; the UV overlay draws only when an earlier
    // draw made its material.
    MapBuiltinShaders({"Unlit/Color", "Hidden/GIDebug/TextureUV"});
    GIPreviewState& preview = GetGIPreview();
    preview.textureKind = kGITextureDirectionality;
    GIPreview::Step(preview, 0);
    ASSERT_NE(0, preview.target);
    GIPreview::RefreshTexture(preview);
    ASSERT_NE(nullptr, preview.texture);

    // One row of alternating red and blue texels, each a few pixels wide on
    // screen: filtered, the pixels between two texel centres blend.
    ScreenManagerIPhone& screen = GetScreenManager();
    const int screenW = screen.GetWidth(), screenH = screen.GetHeight();
    screen.SetScreenSize(210, 210);
    int fitW = 0, fitH = 0;
    FitGIPreviewSize(1, 1, screen.GetWidth(), screen.GetHeight(), 1.0f, fitW, fitH);
    const int texels = std::max(1, std::min(fitW, fitH) / 4);
    Texture2D* stripes = BuildSystemTexture(texels, 1, kGITextureDirectionality);
    ASSERT_NE(nullptr, stripes);
    ASSERT_NE(0, stripes->GetSettings().m_FilterMode) << "a filtered texture to start with";
    std::vector<uint8_t> row(static_cast<size_t>(texels) * 4);
    for (int i = 0; i < texels; ++i)
        row[i * 4] = i % 2 ? 0 : 255, row[i * 4 + 2] = i % 2 ? 255 : 0, row[i * 4 + 3] = 255;
    ASSERT_TRUE(stripes->AssignImageData(row.data(), row.size()));
    stripes->UpdateImageDataKeepMips();
    DestroyObject(preview.texture);
    preview.texture = stripes;

    DrawIntoTarget([&] { GIPreview::Render(preview); });
    screen.SetScreenSize(screenW, screenH);
    ASSERT_EQ(stripes, preview.texture) << "the key did not move";

    // Point sampled, the row holds the two texel colours and nothing
    // between them (an overlay may tint both alike).
    std::set<uint32_t> colours;
    for (int x = 5; x < kSize; ++x)
    {
        const uint8_t* p = &m_Pixels[(static_cast<size_t>(6) * kSize + x) * 4];
        colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    EXPECT_EQ(2u, colours.size()) << "colours across the stripes";
    EXPECT_NE(0, stripes->GetSettings().m_FilterMode) << "the texture's own mode is back";
    SetGameManager(kScriptMapper, nullptr);
}

// Each camera's render ends with the preview drawn over its image: nothing
// while the preview has no target, the framed texture once it has one.
TEST_F(GIRuntimePixelTest, TheCameraDrawsThePreviewOverItsImage)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    CreateEnlightenRuntime();
    Sync();
    MapBuiltinShaders({"Unlit/Color", "Hidden/GIDebug/TextureUV"});
    ScreenManagerIPhone& screen = GetScreenManager();
    const int screenW = screen.GetWidth(), screenH = screen.GetHeight();
    screen.SetScreenSize(kSize, kSize);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &m_Pixels[(static_cast<size_t>(y) * kSize + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> background{0, 0, 255}, frame{255, 255, 255};

    Frame();
    EXPECT_EQ(background, pixel(4, 4)) << "no target: the camera's image alone";
    GIPreviewState& preview = GetGIPreview();
    GIPreview::Step(preview, 0);
    ASSERT_NE(0, preview.target);
    Frame();
    EXPECT_NE(nullptr, preview.texture) << "the camera's render made the preview's texture";
    EXPECT_EQ(frame, pixel(4, 4)) << "the preview's frame";
    EXPECT_EQ(background, pixel(2, 2)) << "outside the frame";
    screen.SetScreenSize(screenW, screenH);
    SetGameManager(kScriptMapper, nullptr);
}

// The hashes that tell the GI runtime its sky or a light changed.
TEST_F(GIRuntimePixelTest, InputHashesFollowWhatTheKitSees)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    // Quantised to thousandths: +-0.0004 is 0, 0.0006 is 1.
    const float a[3] = {0.0004f, -0.0004f, 1}, b[3] = {0, 0, 1}, c[3] = {0.0006f, 0, 1};
    EXPECT_EQ(QuantisedVectorHash(a), QuantisedVectorHash(b));
    EXPECT_NE(QuantisedVectorHash(c), QuantisedVectorHash(b));

    // Materials: null is empty; the order of stored properties does not
    // matter, their values and the colour space do.
    EXPECT_EQ(Hash128(), MaterialInputHash(nullptr));
    Shader* shader = BuiltinShader("Unlit/Color");
    Material* first = Material::CreateMaterial(shader, 0);
    Material* second = Material::CreateMaterial(shader, 0);
    first->GetSavedProperties().m_Floats[PropertyNameToID("_A")] = 1.0f;
    first->GetSavedProperties().m_Floats[PropertyNameToID("_B")] = 2.0f;
    second->GetSavedProperties().m_Floats[PropertyNameToID("_B")] = 2.0f;
    second->GetSavedProperties().m_Floats[PropertyNameToID("_A")] = 1.0f;
    first->GetSavedProperties().m_Colors.clear();
    second->GetSavedProperties().m_Colors.clear();
    first->GetSavedProperties().m_TexEnvs.clear();
    second->GetSavedProperties().m_TexEnvs.clear();
    EXPECT_EQ(MaterialInputHash(first), MaterialInputHash(second));
    second->GetSavedProperties().m_Floats[PropertyNameToID("_A")] = 1.5f;
    EXPECT_NE(MaterialInputHash(first), MaterialInputHash(second));
    // No saved property at all: the empty list starts the chain all the same.
    second->GetSavedProperties().m_Floats.clear();
    Hash128 none;
    SpookyHash128("", 0, none);
    const uint32_t flags = second->GetLightmapFlags();
    SpookyHash128(&flags, 4, none);
    SpookyHash128(second->GetShaderKeywords().c_str(), second->GetShaderKeywords().size(), none);
    const int32_t colorSpace = static_cast<int32_t>(GetActiveColorSpace());
    SpookyHash128(&colorSpace, 4, none);
    const float boost = GetGISettings() ? GetGISettings()->m_AlbedoBoost : 1.0f;
    SpookyHash128(&boost, 4, none);
    EXPECT_EQ(none, MaterialInputHash(second));
    EXPECT_NE(Hash128(), SkyboxInputHash(nullptr)) << "the sun direction counts";

    // The sky: with ambient mode 2 and a black sky only the mode counts.
    RenderSettings* sky = GetRenderSettingsPtr();
    sky->m_AmbientMode = 2;
    sky->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
    const Hash128 flat = EnvironmentInputHash();
    sky->m_AmbientEquatorColor = ColorRGBAf(1, 0, 0, 1);
    EXPECT_EQ(flat, EnvironmentInputHash());
    sky->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    EXPECT_NE(flat, EnvironmentInputHash());
    sky->m_AmbientMode = 1;
    const Hash128 trilight = EnvironmentInputHash();
    sky->m_AmbientGroundColor = ColorRGBAf(0, 1, 0, 1);
    EXPECT_NE(trilight, EnvironmentInputHash());
    EXPECT_NEAR(0.214041f, GammaToLinearColor(ColorRGBAf(0.5f, 0, 0, 1)).r, 1e-5f);

    // A directional light: moving it changes nothing, turning it does.
    GameObject* go = MakeObject("Sun", {"Light"});
    Light* light = go->QueryComponent<Light>();
    light->SetType(kLightDirectional);
    const Hash128 before = LightGIStateHash(*light);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(5, 3, 1));
    EXPECT_EQ(before, LightGIStateHash(*light));
    go->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(0.5f, 0, 0)));
    const Hash128 turned = LightGIStateHash(*light);
    EXPECT_NE(before, turned);
    light->SetIntensity(3.0f);
    EXPECT_NE(turned, LightGIStateHash(*light));

    // Values past the int32 range of thousandths saturate (NaN counts as
    // 0): a light far out hashes like any other.
    const float far1[3] = {3e7f, -3e7f, 0}, far2[3] = {5e9f, -5e9f, std::nanf("")};
    EXPECT_EQ(QuantisedVectorHash(far1), QuantisedVectorHash(far2));
    light->SetType(kLightPoint);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(3e6f, 0, 0));
    const Hash128 away = LightGIStateHash(*light);
    go->QueryComponent<Transform>()->SetPosition(Vector3f(5e6f, 0, 0));
    EXPECT_EQ(away, LightGIStateHash(*light));
}

// A scene replaced by one whose GI atlas is larger: its atlas gets a record
// of its own size (the old scene's record goes with its systems), and the
// new floor is lit through it.
TEST_F(GIRuntimePixelTest, ASceneReplacedByOneWithALargerAtlasIsLitThroughItsOwnAtlas)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    for (int i = 0; i < 8; ++i)
        Frame();
    ASSERT_GT(NearWall(), 20);

    const std::string bigger = m_Dir + "/bigger";
    const char kBiggerScene[] = "Assets/Scenes/Bigger.velmo";
    ASSERT_EQ("", BuildInto(bigger, true, nullptr, kBiggerScene, 32));
    DestroySceneObjects();
    ASSERT_EQ("", Load(bigger));
    LogCapture::Clear();
    SyncFrom(bigger, kBiggerScene);
    EXPECT_EQ(0, LogCapture::Count("is missing")) << "the new system fits its atlas";
    EXPECT_EQ(0, LogCapture::Count("Failed to allocate system solution space"));
    ASSERT_EQ(1, gi.GetSystemCount());
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_EQ(1, gi.GetAtlasCount()) << "the old scene's record was released";
    EXPECT_EQ(32u * 32u, gi.ReadAtlasTexels(0, 0).size());
    EXPECT_GT(NearWall(), 20);
    EXPECT_GT(NearWall(), FarFromWall());
}

// A failed read leaves no partial record: damaged positions take their probe
// set with them, and a damaged albedo texture its whole system.
TEST_F(GIRuntimePixelTest, ADamagedChunkAfterAGoodCoreLeavesNoPartialRecord)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    const core::string folder(GIFolder().c_str());
    const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    ASSERT_EQ(1u, mapping.GetProbesets().size());
    ASSERT_EQ(1u, mapping.GetSystems().size());
    const Hash128 probeSet = mapping.GetProbesets()[0];
    const Hash128 system = mapping.GetSystems()[0].radiositySystemHash;
    LogCapture::Scope capture;
    for (const char* extension : {".pos", ".rgb"})
    {
        const std::string file = ChunkFile(extension);
        ASSERT_FALSE(file.empty()) << extension;
        fs::resize_file(file, 6);
    }
    RadiosityDataRegistry registry;
    EXPECT_FALSE(registry.LoadProbeSet(folder, probeSet));
    EXPECT_EQ(0u, registry.GetProbeSets().count(probeSet));
    EXPECT_FALSE(registry.LoadSystem(folder, system));
    EXPECT_EQ(0u, registry.GetSystems().count(system));
}

// Each system sees the sky it is told of: a grey ambient sky, no light,
// lights the atlas and the floor through GI alone; and the input points
// read back from the worker's copy show the sky's light.
TEST_F(GIRuntimePixelTest, TheSkyReachesEverySystemThroughItsEnvironment)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    RenderSettings* sky = GetRenderSettingsPtr();
    sky->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_TRUE(AnyNonZero(gi.ReadAtlasTexels(0, 0)));
    EXPECT_GT(FarFromWall(), 20);
    const Hash128 system = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].inputSystemHash;
    EnlightenRuntimeManager::SystemTexels points;
    ASSERT_EQ(0, gi.ReadSystemTexels(system, kGITextureInputWorkspace, points));
    EXPECT_TRUE(std::all_of(points.bytes.begin(), points.bytes.begin() + 64 * 4, [](uint8_t b) { return b > 0; }))
        << "every point sees some sky";
}

// The third texture of a real-time lightmap is its atlas's albedo: each
// system's precomputed albedo at the system's place in the atlas, published
// beside the irradiance and directionality.
TEST_F(GIRuntimePixelTest, TheAtlasCarriesItsSystemsPrecomputedAlbedo)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    const EnlightenSystemInformation& info = m_Settings->GetEnlightenSceneMapping().GetSystems()[0];
    const RadiosityDataSystem* data = gi.GetRegistry().FindSystem(info.radiositySystemHash);
    ASSERT_NE(nullptr, data);
    ASSERT_NE(nullptr, data->albedoTexture);
    const Geo::GeoRGBXTexture& rgbx = *data->albedoTexture;
    const std::vector<uint32_t> atlas = gi.ReadAtlasTexels(0, 2);
    ASSERT_EQ(16u * 16u, atlas.size());
    int differing = 0;
    for (int32_t y = 0; y < rgbx.GetHeight(); ++y)
        for (int32_t x = 0; x < rgbx.GetWidth(); ++x)
            differing += atlas[static_cast<size_t>(info.atlasOffsetY + y) * 16 + info.atlasOffsetX + x] != rgbx.GetTexels()[y * rgbx.GetWidth() + x];
    EXPECT_EQ(0, differing);
    EXPECT_TRUE(AnyNonZero(atlas));
    const SharedLightmapSettingsData& shared = m_Settings->GetSharedData();
    ASSERT_EQ(1, shared.realtimeCount);
    const LightmapEntry& published = shared.realtimeTextures[0];
    EXPECT_NE(GetTextureIdOrBlack(nullptr), published.shadowMask) << "the albedo, not the black default";
    EXPECT_NE(published.lightmap, published.shadowMask);
    EXPECT_NE(published.directional, published.shadowMask);
}

// A system's radiosity buffers are made with its record on first use: none
// without material data; the albedo buffer then takes, per cluster, the mean
// of the covered texels of the output-sized albedo, and keeps the material's
// value for a cluster no covered texel falls in.
TEST_F(GIRuntimePixelTest, RadiosityBuffersComeWithTheirRecord)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    const Hash128 hash = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].radiositySystemHash;
    RadiosityDataRegistry registry;
    ASSERT_TRUE(registry.LoadSystem(core::string(GIFolder().c_str()), hash));
    RadiosityDataSystem* data = registry.FindSystem(hash);
    ASSERT_NE(nullptr, data);

    RadiosityDataSystem partial;
    partial.inputWorkspace = data->inputWorkspace;
    partial.core = data->core;
    EXPECT_FALSE(partial.EnsureBuffers());
    EXPECT_EQ(nullptr, partial.GetAlbedoBuffer());
    EXPECT_EQ(nullptr, partial.GetEmissiveBuffer());
    EXPECT_EQ(nullptr, partial.GetDynamicMaterialWorkspace());
    EXPECT_EQ(nullptr, partial.GetAlbedoTextureData());
    EXPECT_EQ(nullptr, partial.GetEmissiveTextureData());

    Enlighten::AlbedoBuffer* albedo = data->GetAlbedoBuffer();
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    uint8_t* texels = data->GetAlbedoTextureData();
    ASSERT_TRUE(albedo && workspace && texels && data->GetEmissiveBuffer() && data->GetEmissiveTextureData());
    int32_t w = 0, h = 0;
    ASSERT_TRUE(data->GetOutputSize(w, h));
    ASSERT_EQ(16, w);
    ASSERT_EQ(64, albedo->clusterCount);
    const float* stored = static_cast<const float*>(data->material->albedo.data);
    // The texels of cluster 0 white and covered, every other texel uncovered.
    const int32_t* clusters = static_cast<const int32_t*>(data->core->texelClusters.data);
    int covered = 0;
    for (int32_t t = 0; t < w * h; ++t)
        if (clusters[t] == 0)
        {
            std::memset(texels + t * 4, 255, 4);
            ++covered;
        }
    ASSERT_GT(covered, 0);
    Enlighten::TextureView view;
    view.texels = texels;
    view.width = w;
    view.height = h;
    view.rowStride = w * 4;
    ASSERT_TRUE(Enlighten::InitialiseAlbedoBufferFromTexture(workspace, data->core, view, false, albedo));
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ(1.0f, albedo->Values()[k]);
        EXPECT_FLOAT_EQ(stored[3 + k], albedo->Values()[3 + k]) << "cluster 1 keeps the material's albedo";
    }
    view.width = w - 1;
    EXPECT_FALSE(Enlighten::InitialiseAlbedoBufferFromTexture(workspace, data->core, view, false, albedo)) << "not the output size";
}

// Data counts as loaded once the scene's sync commits it; a replacing scene
// removes what it does not want, and so does the manager for what it no
// longer uses.
TEST_F(GIRuntimePixelTest, LoadedDataCountsOnlyOnceCommitted)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    const core::string folder(GIFolder().c_str());
    const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    ASSERT_EQ(1u, mapping.GetSystems().size());
    const Hash128 system = mapping.GetSystems()[0].radiositySystemHash;
    const Hash128 probeSet = mapping.GetProbesets()[0];
    {
        RadiosityDataRegistry registry;
        ASSERT_TRUE(registry.LoadSystem(folder, system));
        ASSERT_TRUE(registry.LoadProbeSet(folder, probeSet));
        EXPECT_TRUE(registry.GetNewlyLoadedSystems().find(system));
        EXPECT_FALSE(registry.GetLoadedSystems().find(system));
        EXPECT_TRUE(registry.GetNewlyLoadedProbeSets().find(probeSet));
        registry.CommitLoaded();
        EXPECT_TRUE(registry.GetLoadedSystems().find(system));
        EXPECT_TRUE(registry.GetLoadedProbeSets().find(probeSet));
        EXPECT_TRUE(registry.GetNewlyLoadedSystems().empty());
        EXPECT_TRUE(registry.GetNewlyLoadedProbeSets().empty());
        // An unknown hash changes nothing.
        registry.RemoveSystem(Hash128(1, 2));
        EXPECT_EQ(1u, registry.GetLoadedSystems().size());
        // A scene that wants only the system lets the probe set go.
        SortedHashSet onlySystem;
        onlySystem.push(system);
        registry.RemoveProbeSetsNotIn(SortedHashSet());
        registry.RemoveSystemsNotIn(onlySystem);
        EXPECT_EQ(0u, registry.GetProbeSets().size());
        EXPECT_TRUE(registry.GetLoadedProbeSets().empty());
        EXPECT_EQ(1u, registry.GetSystems().count(system));
        registry.RemoveUnusedSystems([](const Hash128&) { return false; });
        EXPECT_EQ(0u, registry.GetSystems().size());
        EXPECT_TRUE(registry.GetLoadedSystems().empty());
    }
    CreateEnlightenRuntime();
    Sync();
    EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager();
    EXPECT_TRUE(gi->GetRegistry().GetLoadedSystems().find(system));
    EXPECT_TRUE(gi->GetRegistry().GetLoadedProbeSets().find(probeSet));
    EXPECT_TRUE(gi->GetRegistry().GetNewlyLoadedSystems().empty());
    EXPECT_TRUE(gi->IsSystemInUse(system));
    EXPECT_FALSE(gi->IsSystemInUse(probeSet));
}

// The light probes hear of new coefficients only when a solve changed them:
// a room without light solves to zeros again and again, silently.
TEST_F(GIRuntimePixelTest, LightProbesChangeOnlyWhenTheirSolveChangesThem)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    CreateEnlightenRuntime();
    Sync();
    static int s_Changes;
    s_Changes = 0;
    void (*count)() = [] { ++s_Changes; };
    GetEngineCallbacks().lightProbesChanged.Register(count);
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_EQ(0, s_Changes) << "dark: nothing changed";
    MakeSun(1.0f);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_GT(s_Changes, 0) << "lit: the probes changed";
    GetEngineCallbacks().lightProbesChanged.Unregister(count);
}

// The atlas record lives while a system writes into it: a release then
// keeps it whole. When the scene is replaced by one without GI its system
// leaves, and the next update frees the record with its textures.
TEST_F(GIRuntimePixelTest, AtlasRecordsLiveWhileTheirSystemsDoAndGoWithTheScene)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    MakeSun(1.0f);
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    Frame();
    const Hash128 system = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].radiositySystemHash;
    ASSERT_EQ(1, gi.GetAtlasCount());
    int32_t textures[3] = {};
    for (int k = 0; k < 3; ++k)
    {
        ASSERT_NE(nullptr, gi.GetSystemAtlasTexture(system, k)) << k;
        textures[k] = gi.GetSystemAtlasTexture(system, k)->GetInstanceID();
    }
    {
        LogCapture::Scope capture;
        gi.ReleaseAtlasRecords();
        EXPECT_EQ(1, LogCapture::CountExactly("Attempting to release atlas texture that is in use. Cannot release texture."));
    }
    EXPECT_EQ(1, gi.GetAtlasCount());
    EXPECT_EQ(textures[0], gi.GetSystemAtlasTexture(system, 0)->GetInstanceID());
    Frame();
    EXPECT_TRUE(AnyNonZero(gi.ReadAtlasTexels(0, 0)));

    DestroySceneObjects();
    m_Settings = NewObject<LightmapSettings>();
    SetGameManager(kLightmapSettings, m_Settings);
    gi.SynchronizeSceneGI(0, false, core::string(), false);
    EXPECT_EQ(0, gi.GetSystemCount());
    EXPECT_EQ(1, gi.GetAtlasCount()) << "the update frees it, not the synchronisation";
    Frame();
    EXPECT_EQ(0, gi.GetAtlasCount());
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(nullptr, Object::IDToPointer(textures[k])) << "texture " << k << " outlived its record";
}

// A system whose mapping names no atlas still takes part in the solve (its
// bounce reaches the probes), with nowhere to write its outputs.
TEST_F(GIRuntimePixelTest, ASystemWithoutAnAtlasSolvesWithNowhereToWrite)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    m_Settings->GetEnlightenSceneMapping().GetSystemsMutable()[0].atlasIndex = -1;
    const Hash128 system = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].radiositySystemHash;
    MakeSun(1.0f);
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    {
        LogCapture::Scope capture;
        Sync();
        EXPECT_EQ(0, LogCapture::Count("Error adding Enlighten system"));
    }
    ASSERT_EQ(1, gi.GetSystemCount());
    EXPECT_EQ(0, gi.GetAtlasCount());
    EXPECT_EQ(nullptr, gi.GetSystemAtlasTexture(system, 0));
    for (int i = 0; i < 3; ++i)
        Frame();
    const dynamic_array<float>& sh = gi.GetProbeCoefficients();
    EXPECT_TRUE(std::any_of(sh.begin(), sh.end(), [](float c) { return c != 0.0f; })) << "the lit wall reaches the probes";
    EXPECT_EQ(0, gi.GetTextureGeneration()) << "no texture to refresh";
}

// The atlas textures are the GI textures of their kinds (the albedo made
// as a directionality texture). They are uploaded in the update after they
// were marked: made, written by the kit or given a system's albedo.
TEST_F(GIRuntimePixelTest, AtlasTexturesAreOfTheirKindsAndUploadWhenMarked)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    const Hash128 system = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].radiositySystemHash;
    Texture2D* textures[3];
    for (int k = 0; k < 3; ++k)
    {
        textures[k] = gi.GetSystemAtlasTexture(system, k);
        ASSERT_NE(nullptr, textures[k]) << k;
    }
    const bool rgb9e5 = IsRealtimeGIOutputRGB9e5();
    EXPECT_STREQ(rgb9e5 ? "Velmo GI (16x16) Irradiance RGB9e5" : "Velmo GI (16x16) Irradiance RGBM", textures[0]->GetName());
    EXPECT_EQ(rgb9e5 ? 0 : 9, textures[0]->GetUsageMode());
    EXPECT_STREQ("Velmo GI (16x16) Realtime Directionality", textures[1]->GetName());
    EXPECT_STREQ("Velmo GI (16x16) Realtime Directionality", textures[2]->GetName());
    EXPECT_EQ(0, textures[1]->GetStoredColorSpace());

    // Made and given the albedo, all three go to the device with the first
    // update; the kit's first output (black) with the next; then nothing.
    EXPECT_EQ(0, gi.GetTextureGeneration());
    Frame();
    EXPECT_EQ(1, gi.GetTextureGeneration());
    Frame();
    EXPECT_EQ(2, gi.GetTextureGeneration());
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(2, gi.GetTextureGeneration()) << "a dark scene's solve changes no texel";
}

// A light takes part under a key made of its GI state and baking values, so
// a change the kit sees replaces it; in gamma space the bounce scales the
// colour before it is made linear.
TEST_F(GIRuntimePixelTest, LightsReachTheKitUnderTheirKeyWithTheBounceInTheirColour)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    MakeSun(1.0f);
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(TypeOf<Light>(), found);
    ASSERT_EQ(1u, found.size());
    Light& sun = *static_cast<Light*>(found[0]);
    sun.SetColor(ColorRGBAf(0.5f, 0.25f, 0.125f, 1));
    sun.GetWritableLightData().m_BounceIntensity = 2.0f;
    sun.RefreshDerivedData();
    auto kitLights = [&] {
        gi.GetUpdateManager()->Flush();
        return gi.GetUpdateManager()->GetLights();
    };
    Frame();
    std::vector<Enlighten::InputLight> lights = kitLights();
    ASSERT_EQ(1u, lights.size());
    const Hash128 key = GetRealtimeGILightKey(sun);
    EXPECT_EQ(Geo::GeoGuid::Create(key.hashData.u64[0], key.hashData.u64[1]), lights[0].key);
    const float channels[3] = {0.5f, 0.25f, 0.125f};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(GIGammaToLinear(channels[k] * 2.0f), lights[0].colour[k], 1e-5f) << k;

    // Without bounce the light takes part but sends nothing.
    sun.GetWritableLightData().m_BounceIntensity = 0.0f;
    sun.RefreshDerivedData();
    Frame();
    EXPECT_TRUE(kitLights().empty());
    EXPECT_EQ(1u, gi.GetLightCount());
    EXPECT_NE(key, GetRealtimeGILightKey(sun));

    // With linear intensities the light's linear colour takes the bounce.
    GetGraphicsSettingsPtr()->m_LightsUseLinearIntensity = true;
    sun.GetWritableLightData().m_BounceIntensity = 3.0f;
    sun.RefreshDerivedData();
    Frame();
    lights = kitLights();
    ASSERT_EQ(1u, lights.size());
    EXPECT_NEAR(sun.GetLightData().m_FinalColor.g * 3.0f, lights[0].colour[1], 1e-5f);
    GetGraphicsSettingsPtr()->m_LightsUseLinearIntensity = false;

    sun.GetGameObject().SetActive(false);
    Frame();
    EXPECT_TRUE(kitLights().empty());
    EXPECT_EQ(0u, gi.GetLightCount());
}

namespace
{
// The one file of the GI folder whose name holds the text.
std::string FileWith(const std::string& folder, const char* text)
{
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().find(text) != std::string::npos)
            return e.path().string();
    return std::string();
}
}

// What cannot enter the kit is logged by its hash, and an atlas whose
// system is missing is logged (not as an error) when the lightmaps are
// handed over; a probe-set change starts every output over.
TEST_F(GIRuntimePixelTest, SystemsAndProbeSetsThatCannotEnterTheKitAreLogged)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    const EnlightenSceneMapping& mapping = m_Settings->GetEnlightenSceneMapping();
    const std::string system = Hash128ToString(mapping.GetSystems()[0].radiositySystemHash).c_str();
    const std::string input = Hash128ToString(mapping.GetSystems()[0].inputSystemHash).c_str();
    const std::string probeSet = Hash128ToString(mapping.GetProbesets()[0]).c_str();
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    ASSERT_EQ(1, gi.GetSystemCount());
    ASSERT_EQ(1, gi.GetProbeSetCount());

    // Unloading the scene takes the probe sets: every output starts over.
    HLRTManager& kit = *gi.GetUpdateManager();
    kit.EnqueueSetUpdateCounter(5);
    kit.Flush();
    gi.SynchronizeSceneGI(0, false, core::string(), true);
    kit.Flush();
    EXPECT_EQ(0, gi.GetProbeSetCount());
    EXPECT_EQ(-1, kit.GetUpdateCounter());

    // A stopped update manager takes nothing more.
    kit.Stop();
    gi.RemoveAll(false);
    {
        LogCapture::Scope capture;
        Sync();
        // (The synchronisation offers the registry's systems a second time.)
        EXPECT_LE(1, LogCapture::CountExactly(("Error adding Enlighten system " + system + ": Failed to add system to manager.").c_str()));
        EXPECT_LE(1, LogCapture::CountExactly(
                         ("Error adding Enlighten probe set: Failed to add probe set " + probeSet + " to update manager.").c_str()));
        const std::string missing = "GI output for inputsystem: " + input + " (" + system + ") is missing.";
        ASSERT_EQ(1, LogCapture::CountExactly(missing.c_str()));
        for (const CapturedLog& entry : LogCapture::Entries())
            if (entry.message == missing)
                EXPECT_EQ(0, entry.mode & 1) << "a plain log entry";
    }
    EXPECT_EQ(0, gi.GetSystemCount());
    EXPECT_EQ(0, gi.GetProbeSetCount());
    DestroyEnlightenRuntime();

    // A probe set whose data is missing.
    ASSERT_TRUE(fs::remove(FileWith(GIFolder(), ".rpc")));
    CreateEnlightenRuntime();
    LogCapture::Scope capture;
    Sync();
    EXPECT_EQ(1, LogCapture::CountExactly(("Error adding Enlighten probeset " + probeSet + ": Data not available.").c_str()));
    EXPECT_EQ(1, GetEnlightenRuntimeManager()->GetSystemCount());
}

// A system core whose output size no atlas could hold (negative, or past
// the largest atlas) is damaged data: it gets no solution space and no
// output textures, and the kit never sees it.
TEST_F(GIRuntimePixelTest, ASystemCoreWithAnOutputNoAtlasHoldsIsRefused)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    const Hash128 hash = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].radiositySystemHash;
    const std::string refused =
        "Error adding Enlighten system " + std::string(Hash128ToString(hash).c_str()) + ": Failed to allocate system solution space.";
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    Sync();
    ASSERT_EQ(1, gi.GetSystemCount());
    RadiosityDataSystem& data = const_cast<RadiosityDataSystem&>(gi.GetRegistry().GetSystems().at(hash));
    const int32_t width = data.core->outputWidth;
    for (int32_t bad : {-3, 5000})
    {
        gi.RemoveAll(false);
        data.core->outputWidth = bad;
        LogCapture::Scope capture;
        Sync();
        // (The synchronisation offers the registry's systems a second time.)
        EXPECT_LE(1, LogCapture::CountExactly(refused.c_str())) << "width " << bad;
        EXPECT_EQ(0, gi.GetSystemCount()) << "width " << bad;
    }
    data.core->outputWidth = width;
    gi.RemoveAll(false);
    Sync();
    EXPECT_EQ(1, gi.GetSystemCount());
    DestroyEnlightenRuntime();
}

// Each synchronisation that cannot load a system says so once, naming the
// system's data hash byte by byte; the data found later loads silently.
TEST_F(GIRuntimePixelTest, ASystemWithoutDataLogsItsHashOncePerSynchronisation)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    const Hash128 hash = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].radiositySystemHash;
    std::string digits;
    for (int i = 0; i < 16; ++i)
    {
        char byte[3];
        std::snprintf(byte, sizeof(byte), "%02x", hash.hashData.bytes[i]);
        digits += byte;
    }
    const std::string message = "Failed loading Enlighten system data for hash: 0x" + digits;
    CreateEnlightenRuntime();
    EnlightenRuntimeManager& gi = *GetEnlightenRuntimeManager();
    {
        LogCapture::Scope capture;
        SyncFrom(m_Dir + "/nowhere", kScenePath);
        SyncFrom(m_Dir + "/nowhere", kScenePath);
        EXPECT_EQ(2, LogCapture::CountExactly(message.c_str()));
        for (const CapturedLog& entry : LogCapture::Entries())
            if (entry.message == message)
                EXPECT_NE(0, entry.mode & 1) << "an error";
        EXPECT_EQ(0, gi.GetSystemCount());
    }
    LogCapture::Scope capture;
    Sync();
    EXPECT_EQ(0, LogCapture::CountExactly(message.c_str()));
    EXPECT_EQ(1, gi.GetSystemCount());
    DestroyEnlightenRuntime();
}

// A system whose every chunk fails leaves no record behind; the input
// workspace of a system that loaded is found by its hash.
TEST_F(GIRuntimePixelTest, TheRegistryKeepsOnlyWhatLoaded)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    ASSERT_EQ("", BuildAndLoad(true));
    const Hash128 system = m_Settings->GetEnlightenSceneMapping().GetSystems()[0].radiositySystemHash;
    LogCapture::Scope capture;
    RadiosityDataRegistry registry;
    EXPECT_FALSE(registry.LoadSystem(core::string((m_Dir + "/nowhere").c_str()), system));
    EXPECT_TRUE(registry.GetSystems().empty());
    EXPECT_EQ(nullptr, registry.FindInputWorkspace(system));
    ASSERT_TRUE(registry.LoadSystem(core::string(GIFolder().c_str()), system));
    Enlighten::InputWorkspace* const* workspace = registry.FindInputWorkspace(system);
    ASSERT_NE(nullptr, workspace);
    EXPECT_EQ(registry.FindSystem(system)->inputWorkspace, *workspace);
    EXPECT_EQ(nullptr, registry.FindInputWorkspace(Hash128(1, 2)));
}

namespace
{
// Red in the lower half of the target, green in the upper.
const char kHalvesSkySource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform highp mat4 velmo_ObjectToWorld;\n"
    "uniform highp mat4 velmo_MatrixVP;\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 fragColor;\n"
    "void main() { fragColor = gl_FragCoord.y < 4.0 ? vec4(_Color.r, 0.0, 0.0, 1.0) : vec4(0.0, _Color.g, 0.0, 1.0); }\n"
    "#endif\n";
}

// The captured sky keeps values above 1 through a half-float target, comes
// out top row first whichever way the device reads back, and without a
// device there is no sky to capture.
TEST_F(GIRuntimePixelTest, ASkyboxCaptureKeepsItsRangeAndOrientation)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless device";
    RenderSettings* sky = GetRenderSettingsPtr();
    PlayerSettings* player = GetPlayerSettingsPtr();
    const bool ownPlayerSettings = player == nullptr;
    if (ownPlayerSettings)
    {
        player = NewObject<PlayerSettings>();
        SetGameManager(kPlayerSettings, player);
    }
    player->m_ActiveColorSpace = 0;
    const int res = 8;
    std::vector<float> faces(static_cast<size_t>(res) * res * 6 * 4, -1.0f);
    sky->m_AmbientMode = 0;
    sky->m_AmbientIntensity = 1.0f;
    Material* material = Material::CreateMaterial(MakeTestShader("Test/HalvesSky", false, 6, kHalvesSkySource), 0);
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(1.5f, 0.5f, 0, 1));
    sky->m_SkyboxMaterial = PPtr<Material>(material->GetInstanceID());
    GraphicsCaps& caps = *GetGraphicsCaps();
    const uint8_t halfBefore = caps.supportsRenderTextureFormat[2];
    const float top = GIGammaToLinear(0.5f);
    struct Case
    {
        uint8_t half;
        uint8_t topFirst;
        float red;       // the lower half's red as captured
        bool redOnTop;   // the first rows of each face
    };
    const Case cases[] = {
        {0, 0, 1.0f, false},
        {1, 0, GIGammaToLinear(1.5f), false},
        {0, 1, 1.0f, true},
    };
    for (const Case& c : cases)
    {
        caps.supportsRenderTextureFormat[2] = c.half;
        caps.readbackRowsTopFirst = c.topFirst;
        std::fill(faces.begin(), faces.end(), -1.0f);
        ASSERT_TRUE(RenderGIEnvironment(res, faces.data()));
        for (int f = 0; f < 6; ++f)
        {
            const float* face = &faces[static_cast<size_t>(f) * res * res * 4];
            const float* first = face;                                    // row 0
            const float* last = face + static_cast<size_t>(res - 1) * res * 4;  // row res - 1
            const float* red = c.redOnTop ? first : last;
            const float* green = c.redOnTop ? last : first;
            EXPECT_NEAR(c.red, red[0], 0.02f) << "half " << int(c.half) << " face " << f;
            EXPECT_NEAR(0.0f, red[1], 1e-3f);
            EXPECT_NEAR(top, green[1], 0.01f) << "half " << int(c.half) << " face " << f;
            EXPECT_NEAR(0.0f, green[0], 1e-3f);
        }
    }
    caps.supportsRenderTextureFormat[2] = halfBefore;
    caps.readbackRowsTopFirst = 0;

    GfxDevice* current = &GetGfxDevice();
    SetGfxDevice(nullptr);
    const bool withoutDevice = RenderGIEnvironment(res, faces.data());
    SetGfxDevice(current);
    EXPECT_FALSE(withoutDevice);
    sky->m_SkyboxMaterial = PPtr<Material>();
    if (ownPlayerSettings)
        SetGameManager(kPlayerSettings, nullptr);
}
