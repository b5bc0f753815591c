// Colliders that take their shape from a sprite renderer beside them: the
// polygon outline from the sprite (its physics shape, else its pixels), the
// box from the renderer's bounds, and the tiled outline of a tiled renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/MeshRenderer/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderer.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Solver/SolverBody.h"
#include "Runtime/Physics2D/Solver/SolverShapes.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Support/FlareOcclusion.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/Runtime/TestRuntime.h"
#include "tests/Support/TestObjects.h"

using namespace physics2d;

namespace
{
class SpriteCollider2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogCapture::Begin();
        TestRuntimeSetup setup;
        setup.persistence = true;
        setup.registerClasses = [] {
            Behaviour::RegisterClass();
            RegisterCameraModuleClasses();
            Mesh::RegisterClass();
            RegisterTextureClasses();
            Shader::RegisterClass();
            ScriptMapper::RegisterClass();
            Material::RegisterClass();
            RegisterSpriteClasses();
            RegisterMeshRendererClasses();
            PlayerSettings::RegisterClass();
            RegisterPhysics2DClasses();
        };
        setup.afterTypesIndexed = [] { GetMessageHandler().SetBaseType(TypeOf<Object>()); };
        StartTestRuntime(setup);
        GetMessageHandler().Initialize();
        m_Settings = MakeGameManager<Physics2DSettings>(kPhysics2DSettings);
        m_Settings->AwakeAfterLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        DestroyAllObjects();
        SetGameManager(kPhysics2DSettings, nullptr);
        StopTestRuntime();
        GetMeshVertexFormatManager().Clear();
        LogCapture::End();
    }

    // A readable texture; pixels row by row from the bottom, opaque where 'opaque' says.
    Texture2D* MakeTexture(int width, int height, bool (*opaque)(int x, int y))
    {
        Texture2D* texture =
            static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1, 1, 0));
        std::vector<ColorRGBA32> colors;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                colors.push_back(opaque(x, y) ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(0, 0, 0, 0));
        texture->SetPixels32(0, colors.data(), static_cast<int>(colors.size()));
        texture->SetFilterMode(0);
        return texture;
    }
    Sprite* MakeSprite(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, const Vector4f& border = Vector4f(0, 0, 0, 0))
    {
        Sprite* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
        sprite->Initialize(texture, rect, pivot, 100.0f, border, 0);
        sprite->AwakeAfterLoad(kDefaultAwakeFromLoad);
        return sprite;
    }
    // A game object with a renderer of the sprite, then the collider added as an author adds it.
    GameObject* MakeWithCollider(Sprite* sprite, const char* collider, int drawMode = kSpriteDrawModeSimple,
                                 const Vector2f& size = Vector2f(1, 1))
    {
        GameObject* go = CreateGameObjectWithComponents("Sprite", {"Transform", "SpriteRenderer"});
        SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>();
        renderer->SetSprite(sprite->GetInstanceID());
        renderer->SetDrawMode(drawMode);
        renderer->SetSize(size);
        EXPECT_NE(nullptr, AddComponentByName(*go, collider, nullptr));
        return go;
    }

    Physics2DSettings* m_Settings = nullptr;
};

float TotalArea(const Collider2D& collider)
{
    float area = 0.0f;
    for (SolverFixture* f : collider.GetFixtures())
    {
        MassProperties mass;
        f->GetShape()->ComputeMassProperties(mass, 1.0f);
        area += mass.area;
    }
    return area;
}

bool All(int, int) { return true; }
// The lower left quarter of a 100 x 100 texture.
bool LowerLeftQuarter(int x, int y) { return x < 50 && y < 50; }
} // namespace

TEST_F(SpriteCollider2DTest, PolygonOutlineComesFromTheSpritesPhysicsShapeOrItsPixels)
{
    // A stored physics shape wins: the collider's outline is that path.
    Sprite* shaped = MakeSprite(MakeTexture(100, 100, &All), Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f));
    dynamic_array<dynamic_array<Vector2f>> shape(kMemTempAlloc);
    shape.resize(1);
    for (const Vector2f& p : {Vector2f(-0.5f, -0.5f), Vector2f(0.5f, -0.5f), Vector2f(0, 0.5f)})
        shape[0].push_back(p);
    shaped->SetPhysicsShape(shape);
    PolygonCollider2D* fromShape = MakeWithCollider(shaped, "PolygonCollider2D")->QueryComponent<PolygonCollider2D>();
    ASSERT_EQ(1u, fromShape->GetPathCount());
    ASSERT_EQ(3u, fromShape->GetPaths()[0].size());
    EXPECT_EQ(0.5f, fromShape->GetPaths()[0][1].x);
    EXPECT_NEAR(0.5f, TotalArea(*fromShape), 1e-4f);

    // Without one, the outline traced round the opaque pixels: the lower
    // left quarter of a centred 1 x 1 sprite.
    Sprite* traced = MakeSprite(MakeTexture(100, 100, &LowerLeftQuarter), Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f));
    PolygonCollider2D* fromPixels = MakeWithCollider(traced, "PolygonCollider2D")->QueryComponent<PolygonCollider2D>();
    ASSERT_GE(fromPixels->GetPathCount(), 1u);
    for (const Vector2f& p : fromPixels->GetPaths()[0])
    {
        EXPECT_LE(p.x, 0.02f);
        EXPECT_LE(p.y, 0.02f);
        EXPECT_GE(p.x, -0.52f);
        EXPECT_GE(p.y, -0.52f);
    }
    EXPECT_NEAR(0.25f, TotalArea(*fromPixels), 0.03f);
    EXPECT_EQ(0, fromPixels->GetShapeErrorState());
}

TEST_F(SpriteCollider2DTest, BoxTakesTheRenderersBounds)
{
    // 100 x 50 pixels at 100 a unit with the pivot a quarter in: x -0.25..0.75, y -0.25..0.25.
    Sprite* sprite = MakeSprite(MakeTexture(100, 50, &All), Rectf(0, 0, 100, 50), Vector2f(0.25f, 0.5f));
    BoxCollider2D* simple = MakeWithCollider(sprite, "BoxCollider2D")->QueryComponent<BoxCollider2D>();
    EXPECT_NEAR(1.0f, simple->GetSize().x, 1e-5f);
    EXPECT_NEAR(0.5f, simple->GetSize().y, 1e-5f);
    EXPECT_NEAR(0.25f, simple->GetOffset().x, 1e-5f);
    EXPECT_NEAR(0.0f, simple->GetOffset().y, 1e-5f);

    // A sliced renderer draws at its own size about the same pivot.
    BoxCollider2D* sliced = MakeWithCollider(sprite, "BoxCollider2D", kSpriteDrawModeSliced, Vector2f(4, 2))->QueryComponent<BoxCollider2D>();
    EXPECT_NEAR(4.0f, sliced->GetSize().x, 1e-5f);
    EXPECT_NEAR(2.0f, sliced->GetSize().y, 1e-5f);
    EXPECT_NEAR(1.0f, sliced->GetOffset().x, 1e-5f);
}

// A capsule or circle added beside a renderer is fitted to the renderer's
// local box: the capsule to its size, the circle to its larger half extent,
// both centred on it.
TEST_F(SpriteCollider2DTest, CapsuleAndCircleTakeTheRenderersBounds)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetLocalAABB(AABB(Vector3f(1, -1, 0), Vector3f(0.5f, 2, 0)));
    GameObject* meshObject = CreateGameObjectWithComponents("Mesh", {"Transform", "MeshFilter", "MeshRenderer"});
    meshObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    // 100 x 50 pixels at 100 a unit with the pivot a quarter in: x -0.25..0.75, y -0.25..0.25.
    Sprite* sprite = MakeSprite(MakeTexture(100, 50, &All), Rectf(0, 0, 100, 50), Vector2f(0.25f, 0.5f));
    GameObject* spriteObject = CreateGameObjectWithComponents("Sprite", {"Transform", "SpriteRenderer"});
    spriteObject->QueryComponent<SpriteRenderer>()->SetSprite(sprite->GetInstanceID());

    struct Case
    {
        GameObject* go;
        Vector2f size, offset;
        float radius;
    };
    for (const Case& c : {Case{meshObject, Vector2f(1, 4), Vector2f(1, -1), 2.0f}, Case{spriteObject, Vector2f(1, 0.5f), Vector2f(0.25f, 0), 0.5f}})
    {
        SCOPED_TRACE(c.go->GetName());
        ASSERT_NE(nullptr, AddComponentByName(*c.go, "CapsuleCollider2D", nullptr));
        ASSERT_NE(nullptr, AddComponentByName(*c.go, "CircleCollider2D", nullptr));
        const CapsuleCollider2D* capsule = c.go->QueryComponent<CapsuleCollider2D>();
        EXPECT_NEAR(c.size.x, capsule->GetSize().x, 1e-5f);
        EXPECT_NEAR(c.size.y, capsule->GetSize().y, 1e-5f);
        EXPECT_NEAR(c.offset.x, capsule->GetOffset().x, 1e-5f);
        EXPECT_NEAR(c.offset.y, capsule->GetOffset().y, 1e-5f);
        const CircleCollider2D* circle = c.go->QueryComponent<CircleCollider2D>();
        EXPECT_NEAR(c.radius, circle->GetRadius(), 1e-5f);
        EXPECT_NEAR(c.offset.x, circle->GetOffset().x, 1e-5f);
        EXPECT_NEAR(c.offset.y, circle->GetOffset().y, 1e-5f);
        // The shape is built from the fitted values.
        ASSERT_EQ(1u, circle->GetFixtures().size());
        EXPECT_NEAR(c.radius, circle->GetFixtures()[0]->GetShape()->m_Radius, 1e-5f);
    }
}

TEST_F(SpriteCollider2DTest, TiledRendererTilesTheCollidersOutlineAndResizesIt)
{
    // A 4 x 4 unit sprite with a one-unit border, drawn tiled at 8 x 8.
    Sprite* sprite = MakeSprite(MakeTexture(400, 400, &All), Rectf(0, 0, 400, 400), Vector2f(0.5f, 0.5f), Vector4f(100, 100, 100, 100));
    GameObject* go = MakeWithCollider(sprite, "PolygonCollider2D", kSpriteDrawModeTiled, Vector2f(8, 8));
    PolygonCollider2D* collider = go->QueryComponent<PolygonCollider2D>();
    EXPECT_EQ(kSpriteDrawModeTiled, collider->GetSpriteTilingProperty().drawMode);
    EXPECT_NEAR(16.0f, TotalArea(*collider), 1e-2f);
    collider->SetAutoTiling(true);
    collider->Recreate();
    EXPECT_NEAR(64.0f, TotalArea(*collider), 5e-2f);

    // The renderer tells its collider when it is resized.
    go->QueryComponent<SpriteRenderer>()->SetSize(Vector2f(12, 8));
    EXPECT_NEAR(96.0f, TotalArea(*collider), 5e-2f);
    // A box beside a tiled renderer starts at the drawn size; with auto-tiling
    // a box of the sprite's own size maps through the tiling onto the drawn size.
    BoxCollider2D* box = MakeWithCollider(sprite, "BoxCollider2D", kSpriteDrawModeTiled, Vector2f(8, 4))->QueryComponent<BoxCollider2D>();
    EXPECT_NEAR(8.0f, box->GetSize().x, 1e-5f);
    EXPECT_NEAR(4.0f, box->GetSize().y, 1e-5f);
    box->SetAutoTiling(true);
    box->SetSize(Vector2f(4, 4));
    ASSERT_TRUE(box->IsTilingActive());
    EXPECT_NEAR(32.0f, TotalArea(*box), 5e-2f);
}

TEST_F(SpriteCollider2DTest, PolygonWithoutASpriteIsAPentagonOnTheRenderersBounds)
{
    struct Case
    {
        Vector3f centre, extent;
        float radius;
    };
    // Bounds with no size still place the pentagon; only its radius falls back to 1.
    for (const Case& c : {Case{Vector3f(3, 2, 0), Vector3f(0, 0, 0), 1.0f}, Case{Vector3f(1, -1, 0), Vector3f(0.5f, 2, 0), 2.0f}})
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetLocalAABB(AABB(c.centre, c.extent));
        GameObject* go = CreateGameObjectWithComponents("Mesh", {"Transform", "MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        ASSERT_NE(nullptr, AddComponentByName(*go, "PolygonCollider2D", nullptr));
        const PolygonCollider2D* collider = go->QueryComponent<PolygonCollider2D>();
        ASSERT_EQ(1u, collider->GetPathCount());
        ASSERT_EQ(5u, collider->GetPaths()[0].size());
        for (int i = 0; i < 5; ++i)
        {
            const float a = static_cast<float>(i) * 6.2831855f / 5.0f;
            EXPECT_NEAR(c.centre.x - c.radius * std::sin(a), collider->GetPaths()[0][i].x, 1e-5f) << i;
            EXPECT_NEAR(c.centre.y + c.radius * std::cos(a), collider->GetPaths()[0][i].y, 1e-5f) << i;
        }
    }
}

// Flares test for occlusion through the 2D physics module's ray test too.
TEST_F(SpriteCollider2DTest, AFlareBehindA2DColliderFadesOut)
{
    GetScreenManager().SetScreenSize(1024, 768);
    GameObject* eye = CreateGameObjectWithComponents("Eye", {"Transform", "Camera", "FlareLayer"});
    eye->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
    ASSERT_NE(nullptr, CreateGameObjectWithComponents("Wall", {"Transform", "BoxCollider2D"}));
    ExpectOnlyTheFlareBehindTheWallHidden(*eye->QueryComponent<Camera>());
}
