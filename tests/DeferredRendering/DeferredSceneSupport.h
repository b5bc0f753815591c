/*
 * Builds a small lit scene in SetUp and gives tests the helpers to add to it, draw it and check
 * the result. SetUp fills the global manager slots first, then makes the target, the camera and
 * the floor; a test adds boxes and lights, calls Render with a path number and gets the frame back
 * as bytes. Those bytes are compared with another path's through MaxDifference, or at one spot
 * through FloorPixel. The scene lasts through a test, so a light goes on shining in later renders
 * until it is disabled. TearDown empties the manager slots again.
 */
#pragma once
// A lit scene for whole camera renders on the OpenGL ES device: a floor and
// a block with the built-in Standard shader under a texture camera looking
// straight down, the settings the deferred paths read, and the built-in
// hidden shaders they find by name. Pixels are read back after a frame.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Lighting/LightingTestSupport.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

// Takes angles in degrees and turns them to radians for EulerToQuaternion: 90 becomes about
// 1.5708.
inline Quaternionf DeferredEuler(float x, float y, float z)
{
    return EulerToQuaternion(Vector3f(x, y, z) * (3.1415927f / 180.0f));
}

class DeferredSceneTest : public MeshRendererDrawTest
{
protected:
    // Width and height of the target in pixels; at four bytes a pixel a frame is 64 * 64 * 4 =
    // 16384 bytes.
    static constexpr int kSize = 64;
    // With kAmbient this fixes the grey levels tests expect: 255 * 0.5 * 0.2 = 25.5 for a floor in
    // ambient light only, and 255 * 0.5 * (0.2 + 1) = 153 with a white light straight down on it.
    static constexpr float kAlbedo = 0.5f;
    static constexpr float kAmbient = 0.2f;

    void RegisterExtraClasses() override
    {
        RegisterLightingClasses();
        BuildSettings::RegisterClass();
    }

    void SetUp() override
    {
        // The base comes first because it provides the device. Without one the rest is skipped and
        // the scene pointers stay null; TearDown makes the same check.
        MeshRendererDrawTest::SetUp();
        if (device == nullptr)
            return;
        // The context outlives the devices of earlier tests: its state is
        // what they left.
        device->InvalidateState();
        InitializeBuiltinTextures();
        ShaderKeywords::Initialize();
        // TearDown leaves the pass context in place, so it is made only when there is none yet.
        // The texture pool below is made and destroyed with each test.
        if (GetGlobalPassContextPtr() == nullptr)
            CreateGlobalPassContext();
        CreateTemporaryRenderTexturePool();

        m_Build = NewTestObject<BuildSettings>();
        m_Build->hasShadows = m_Build->hasSoftShadows = m_Build->hasLocalLightShadows = true;
        SetGameManager(kBuildSettings, m_Build);
        m_Quality = NewTestObject<QualitySettings>();
        QualitySetting& q = m_Quality->GetCurrentMutable();
        q.shadows = 1;
        q.shadowDistance = 40.0f;
        q.shadowCascades = 1;
        q.shadowProjection = 0;
        q.pixelLightCount = 4;
        SetGameManager(kQualitySettings, m_Quality);
        m_Graphics = NewTestObject<GraphicsSettings>();
        // The three tiers get the same values, so it does not matter which of them is in use.
        for (int tier = 0; tier < 3; ++tier)
        {
            m_Graphics->GetTierSettings(tier).renderingPath = 1;
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = false;
        }
        // The settings refer to shaders by instance ID, not by pointer.
        m_Graphics->m_Deferred.m_Shader.instanceID = BuiltinShader("Hidden/Internal-DeferredShading")->GetInstanceID();
        m_Graphics->m_LegacyDeferred.m_Shader.instanceID = BuiltinShader("Hidden/Internal-PrePassLighting")->GetInstanceID();
        m_Graphics->m_MotionVectors.m_Shader.instanceID = BuiltinShader("Hidden/Internal-MotionVectors")->GetInstanceID();
        SetGameManager(kGraphicsSettings, m_Graphics);
        ScriptMapper* mapper = NewTestObject<ScriptMapper>();
        SetGameManager(kScriptMapper, mapper);
        // Two of these shaders are also set in the graphics settings above; here they are
        // registered under their names.
        for (const char* name : {"Hidden/Internal-StencilWrite", "Hidden/Internal-DeferredShading", "Hidden/Internal-PrePassLighting",
                                 "Hidden/Internal-CombineDepthNormals", "Hidden/BlitCopy", "Hidden/Internal-MotionVectors"})
            mapper->AddShader(BuiltinShader(name), name);
        RenderSettings* settings = NewTestObject<RenderSettings>();
        settings->m_AmbientMode = 3;
        // The probe is worked out from this colour, so the mode and colour must be set before
        // UpdateAmbientProbe below. Equal channels keep lit surfaces grey.
        settings->m_AmbientSkyColor = ColorRGBAf(kAmbient, kAmbient, kAmbient, 1);
        // What loading awakes: the ambient probe the G-buffer pass reads.
        settings->UpdateAmbientProbe();
        SetGameManager(kRenderSettings, settings);

        m_Target = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->Reset();
        // The size must be set before Create, which makes the texture with it. A test that changes
        // the colour format releases the target and creates it again.
        m_Target->SetWidth(kSize);
        m_Target->SetHeight(kSize);
        m_Target->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // A failure here leaves SetUp at once, with no camera or floor made, and the test body is
        // then not run.
        ASSERT_TRUE(m_Target->Create());

        // Looking straight down from 10 above the origin: +x to the right,
        // +z up the image.
        GameObject* eye = MakeObject("Camera", {"Camera"});
        eye->QueryComponent<Transform>()->SetPosition(Vector3f(0, 10, 0));
        eye->QueryComponent<Transform>()->SetRotation(DeferredEuler(90, 0, 0));
        m_Camera = eye->QueryComponent<Camera>();
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        // Blue tells background from the grey scene. The floor reaches 5 units from the centre and
        // the view about 5.77, so a border some four pixels wide shows this colour.
        m_Camera->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        m_Camera->SetRenderingPathSetting(1);
        m_Camera->SetTargetBuffersFromTexture(m_Target->GetInstanceID());

        // Centred at -0.05 and 0.1 thick, the floor has its top at y = 0, exactly 10 below the
        // camera, as FloorPixel assumes.
        m_Floor = MakeBox("Floor", Vector3f(0, -0.05f, 0), Vector3f(10, 0.1f, 10), false);
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            SetGameManager(kRenderSettings, nullptr);
            SetGameManager(kQualitySettings, nullptr);
            SetGameManager(kGraphicsSettings, nullptr);
            SetGameManager(kBuildSettings, nullptr);
            SetGameManager(kScriptMapper, nullptr);
            DestroyTemporaryRenderTexturePool();
            ClearBuiltinTextures();
        }
        MeshRendererDrawTest::TearDown();
    }

    // A box of the size around centre, normals outward.
    MeshRenderer* MakeBox(const char* name, const Vector3f& centre, const Vector3f& size, bool casts, float albedo = kAlbedo)
    {
        // Each of the six faces gets four vertices of its own, 24 in all with 36 indices, because
        // a corner shared between faces could not hold a flat normal for each. The size goes into
        // the vertices and the centre into the transform, which stays unscaled.
        std::vector<float> positions;
        std::vector<Vector3f> normals;
        std::vector<uint32_t> indices;
        const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        for (int a = 0; a < 3; ++a)
            for (float s : {1.0f, -1.0f})
            {
                const Vector3f n = axes[a] * s;
                // Flipping u together with n keeps u cross v equal to n on both sides of an axis.
                // Without it the faces on the negative side would wind the other way from their
                // normals.
                const Vector3f u = axes[(a + 1) % 3] * s;
                const Vector3f v = axes[(a + 2) % 3];
                // Read before this face's normals are added, so it is the index of its first
                // vertex: 0, 4, 8 and so on up to 20.
                const uint32_t base = static_cast<uint32_t>(normals.size());
                for (const auto& c : {std::pair<float, float>{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
                {
                    // For the top face n is +y, u is +z and v is +x, so the first corner is (-0.5,
                    // 0.5, -0.5); a size of 2 makes it (-1, 1, -1).
                    const Vector3f p = (n + u * c.first + v * c.second) * 0.5f;
                    positions.insert(positions.end(), {p.x * size.x, p.y * size.y, p.z * size.z});
                    normals.push_back(n);
                }
                indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            }
        Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, indices}});
        mesh->SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
        // Every box has its own material, so changing one leaves the others as they are.
        Material* material = Material::CreateMaterial(BuiltinShader("Standard"), 0);
        material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(albedo, albedo, albedo, 1));
        // White leaves _Color alone to decide the albedo.
        material->SetTexture(PropertyNameToID("_MainTex"), GetBuiltinWhiteTexture());
        GameObject* go = MakeObject(name, {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<Transform>()->SetPosition(centre);
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        renderer->SetCastShadows(casts ? 1 : 0);
        return renderer;
    }

    Light* MakeSceneLight(int type, const Vector3f& position, const Quaternionf& rotation, float range = 10.0f, int shadows = 0)
    {
        GameObject* go = MakeObject("Light", {"Light"});
        go->QueryComponent<Transform>()->SetPosition(position);
        go->QueryComponent<Transform>()->SetRotation(rotation);
        Light* light = go->QueryComponent<Light>();
        light->SetType(type);
        light->SetColor(ColorRGBAf(1, 1, 1, 1));
        light->SetIntensity(1.0f);
        light->SetRange(range);
        // Set for every type, though only a spot light has a cone for it to shape.
        light->SetSpotAngle(70.0f);
        light->SetShadowType(shadows);
        // Comes after the position and rotation are set, so that the light's data follows the
        // transform it was just given.
        light->UpdateTransformData();
        return light;
    }

    // Renders a frame with the rendering path and reads the target back.
    std::vector<uint8_t> Render(int path)
    {
        // The path applies to m_Camera only and stays set after the frame. A second camera with a
        // texture target is drawn by the same registry call below, with its own path.
        m_Camera->SetRenderingPathSetting(path);
        device->BeginFrame();
        GetCameraRegistry().RenderOffscreenCameras();
        std::vector<uint8_t> pixels(kSize * kSize * 4, 0);
        RenderTexture* readable = m_Target;
        // Checked on every call, since a test may change the target's format after SetUp.
        if (m_Target->GetColorFormat() != 0)
        {
            // Float targets read back through an 8-bit copy.
            if (m_Readable == nullptr)
            {
                // Made on first need and kept for later renders, as the size does not change.
                m_Readable = static_cast<RenderTexture*>(
                    Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
                m_Readable->Reset();
                m_Readable->SetWidth(kSize);
                m_Readable->SetHeight(kSize);
                m_Readable->AwakeAfterLoad(kDefaultAwakeFromLoad);
                // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used
                // in a function that returns the pixels. A failed step is recorded and the buffer
                // is still returned.
                EXPECT_TRUE(m_Readable->Create());
            }
            BlitCopy(*GetGlobalPassContextPtr(), m_Target, m_Readable, 0, Vector2f(1, 1), Vector2f(0, 0), false);
            readable = m_Readable;
        }
        EXPECT_TRUE(RenderTexture::SetActive(readable));
        EXPECT_TRUE(device->ReadPixels(0, 0, kSize, kSize, pixels.data()));
        RenderTexture::SetActive(nullptr);
        device->EndFrame();
        if (const char* dump = std::getenv("VELMO_DUMP_FRAMES"))
        {
            // Counts over all renders of the process, so tests do not overwrite each other's
            // files: the first frame, drawn with path 3, is frame0-path3.rgba. The file is the
            // bare bytes with no header.
            static int s_Frame = 0;
            const std::string file = std::string(dump) + "/frame" + std::to_string(s_Frame++) + "-path" + std::to_string(path) + ".rgba";
            if (FILE* f = std::fopen(file.c_str(), "wb"))
            {
                std::fwrite(pixels.data(), 1, pixels.size(), f);
                std::fclose(f);
            }
        }
        return pixels;
    }

    // Any colour render texture read back through an 8-bit copy.
    std::vector<uint8_t> ReadTexture(RenderTexture& texture)
    {
        // Makes a new copy on each call, in the size of the given texture, which need not be
        // kSize.
        RenderTexture* copy = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        copy->Reset();
        copy->SetWidth(texture.GetWidth());
        copy->SetHeight(texture.GetHeight());
        copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
        std::vector<uint8_t> pixels(static_cast<size_t>(texture.GetWidth()) * texture.GetHeight() * 4, 0);
        EXPECT_TRUE(copy->Create());
        BlitCopy(*GetGlobalPassContextPtr(), &texture, copy, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        EXPECT_TRUE(RenderTexture::SetActive(copy));
        EXPECT_TRUE(device->ReadPixels(0, 0, texture.GetWidth(), texture.GetHeight(), pixels.data()));
        RenderTexture::SetActive(nullptr);
        return pixels;
    }

    // The render texture of that name (temporaries stay in the pool after
    // the frame).
    static RenderTexture* FindTexture(const char* name)
    {
        // Names are compared by content and the first match wins; with no match the result is
        // null, which callers must check.
        dynamic_array<Object*> textures(kMemTempAlloc);
        FindObjectsOfType(TypeOf<RenderTexture>(), textures);
        for (Object* o : textures)
            if (std::string(o->GetName()) == name)
                return static_cast<RenderTexture*>(o);
        return nullptr;
    }

    // The pixel of floor point (x, z): the camera sees 10 tan 30 to each
    // side at the floor.
    static size_t FloorPixel(float x, float z, float height = 0.0f)
    {
        // Pixels per world unit at that height: 64 / (2 * 10 * 0.577) is about 5.54 at the floor
        // and 6.93 at height 2, where surfaces look larger. The height must stay below the
        // camera's 10.
        const float scale = kSize / (2.0f * (10.0f - height) * std::tan(3.1415927f / 6.0f));
        const int px = static_cast<int>(kSize / 2 + x * scale);
        const int py = static_cast<int>(kSize / 2 + z * scale);
        // A byte offset to the red channel, with green and blue at +1 and +2. FloorPixel(-4, -4)
        // gives column 9 and row 9, so (9 * 64 + 9) * 4 = 2340. Nothing is clamped, so the point
        // must lie in view.
        return (static_cast<size_t>(py) * kSize + px) * 4;
    }

    // The largest difference of any channel over the image.
    static int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int& where)
    {
        int worst = 0;
        where = -1;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            // Alpha is left out, so only colour decides the result.
            if (i % 4 == 3)
                continue;
            const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
            // Strictly greater, so the first of several equal differences is kept. It is reported
            // as a pixel index, not a byte offset: byte 2341 gives 585, which is column 9 of row
            // 9. With no difference it stays -1 and must not be used as an index.
            if (d > worst)
            {
                worst = d;
                where = static_cast<int>(i / 4);
            }
        }
        return worst;
    }

    BuildSettings* m_Build = nullptr;
    QualitySettings* m_Quality = nullptr;
    // Tests change tiers and shader references through this before they render.
    GraphicsSettings* m_Graphics = nullptr;
    RenderTexture* m_Target = nullptr;
    // Null until Render first meets a target whose colour format is not 0.
    RenderTexture* m_Readable = nullptr;
    Camera* m_Camera = nullptr;
    MeshRenderer* m_Floor = nullptr;
};
