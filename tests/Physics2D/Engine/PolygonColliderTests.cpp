/*
 * Checks how outlines of 2D points become convex physics shapes, first through the free functions
 * that build, validate and merge polygons, then through colliders on game objects. Most checks
 * compare areas, because the way an outline is cut into pieces may vary while the pieces' total
 * area may not. The collider tests change an outline, a setting or a tiling property, the last by
 * message, and then measure the fixtures that result. The last tests cover the stored form and the
 * integer paths a collider hands to a composite.
 */
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Physics2D/PolygonClipping2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "tests/Physics2D/Engine/Physics2DTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

using namespace physics2d;

namespace
{
// An initializer_list only refers to its points and does not own them, so Paths() copies them into
// real arrays.
typedef std::initializer_list<std::initializer_list<Vector2f>> PathList;

Polygon2D::Paths Paths(PathList list)
{
    Polygon2D::Paths paths(kMemTempAlloc);
    for (const auto& points : list)
    {
        Polygon2D::Path path(kMemTempAlloc);
        for (const Vector2f& p : points)
            path.push_back(p);
        paths.push_back(path);
    }
    return paths;
}

// Takes the area that the shape itself reports along with its mass at density 1, so the tests need
// no polygon formula of their own.
float Area(const b2Shape& shape)
{
    MassProperties mass;
    shape.ComputeMassProperties(mass, 1.0f);
    return mass.area;
}

// Convex, counter-clockwise or clockwise, 3 to 8 vertices.
void ExpectConvexPiece(const b2PolygonShape& shape)
{
    // A failed ASSERT leaves only this helper and the calling test goes on. It also keeps the loop
    // from reading beyond the vertices a shape can hold.
    ASSERT_GE(shape.m_Count, 3);
    ASSERT_LE(shape.m_Count, kMaxPolygonVertices);
    int positive = 0, negative = 0;
    for (int i = 0; i < shape.m_Count; ++i)
    {
        // The modulo closes the outline: with 4 vertices, i = 3 looks at vertices 3, 0 and 1.
        const Vec2 a = shape.m_Vertices[i], b = shape.m_Vertices[(i + 1) % shape.m_Count], c = shape.m_Vertices[(i + 2) % shape.m_Count];
        const float cross = Cross(b - a, c - b);
        // Left and right turns are counted apart. A turn within 1e-6 of straight counts as
        // neither, so nearly collinear vertices are accepted.
        positive += cross > 1e-6f;
        negative += cross < -1e-6f;
    }
    EXPECT_TRUE(positive == 0 || negative == 0);
}

struct BuildResult
{
    std::vector<b2PolygonShape> shapes;
    int error = 0;
    float area = 0.0f;
};

// Builds with an identity matrix, checks each piece and sums the areas. The sum matches the
// outline's area only if the pieces neither overlap nor leave gaps. The builder's return value is
// ignored, since some cases expect no shapes.
BuildResult Build(PathList list, const Vector2f& offset = Vector2f(0, 0))
{
    BuildResult r;
    BuildPolygonShapesFromPaths(r.shapes, Paths(list), ColliderShapeMatrix2D(), offset, r.error, 0.0025f);
    for (const b2PolygonShape& s : r.shapes)
    {
        ExpectConvexPiece(s);
        r.area += Area(s);
    }
    return r;
}

// Adds up the shapes of all fixtures, so overlapping shapes would count twice and a collider
// without fixtures gives 0.
float TotalArea(const Collider2D& collider)
{
    float area = 0.0f;
    for (SolverFixture* f : collider.GetFixtures())
        area += Area(*f->GetShape());
    return area;
}

// Area 2 x 1 + 1 x 1 = 3. The corner at (1, 1) points inwards, so no single convex shape can cover
// it.
const Vector2f kLShape[] = {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 1), Vector2f(1, 1), Vector2f(1, 2), Vector2f(0, 2)};
} // namespace

TEST(PolygonShapes, TessellationGivesValidConvexPieces)
{
    struct Case
    {
        const char* name;
        PathList paths;
        // A range, because the tests do not fix how a concave outline is cut; the area is what
        // must match.
        size_t minShapes, maxShapes;
        float area;
        int error;
    };
    // For the overlapping squares the hole is taken out of both: 4 + 4 - 2 x 1 = 6. Rows that
    // yield no shapes still expect error 0, so the builder does not report an empty result as an
    // error.
    const Case cases[] = {
        {"square", {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, 1, 1, 1.0f, 0},
        {"clockwise square", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, 1, 1, 1.0f, 0},
        {"L shape", {{kLShape[0], kLShape[1], kLShape[2], kLShape[3], kLShape[4], kLShape[5]}}, 2, 4, 3.0f, 0},
        // Odd winding: where the two squares overlap is a hole.
        {"overlap is a hole", {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, 2, 8, 6.0f, 0},
        {"points within the weld distance", {{{0, 0}, {0.001f, 0}, {0.001f, 0.001f}}}, 0, 0, 0.0f, 0},
        {"a far point drops its path", {{{0, 0}, {1e7f, 0}, {0, 1}}, {{5, 5}, {6, 5}, {6, 6}, {5, 6}}}, 1, 1, 1.0f, 0},
        {"a NaN point drops its path", {{{0, 0}, {std::nanf(""), 0}, {0, 1}}}, 0, 0, 0.0f, 0},
        {"two-point path is ignored", {{{0, 0}, {1, 0}}, {{0, 0}, {1, 0}, {0, 1}}}, 1, 1, 0.5f, 0},
    };
    for (const Case& c : cases)
    {
        // Adds the row's name to failures, including those raised inside Build().
        SCOPED_TRACE(c.name);
        BuildResult r = Build(c.paths);
        EXPECT_GE(r.shapes.size(), c.minShapes);
        EXPECT_LE(r.shapes.size(), c.maxShapes);
        EXPECT_NEAR(r.area, c.area, 1e-4f);
        EXPECT_EQ(r.error, c.error);
    }
}

TEST(PolygonShapes, ManySidedOutlineIsSplitIntoPiecesOfAtMostEight)
{
    Polygon2D::Paths paths(kMemTempAlloc);
    Polygon2D::Path circle(kMemTempAlloc);
    // 40 steps of 2 pi / 40 = 0.15707963 go once round the unit circle without repeating the first
    // point.
    for (int i = 0; i < 40; ++i)
        circle.push_back(Vector2f(std::cos(i * 0.15707963f), std::sin(i * 0.15707963f)));
    paths.push_back(circle);
    std::vector<b2PolygonShape> shapes;
    int error = 0;
    // The offset of 0.5 moves the leftmost point from x = -1 to -0.5, which is the lower bound
    // each vertex is tested against below.
    ASSERT_TRUE(BuildPolygonShapesFromPaths(shapes, paths, ColliderShapeMatrix2D(), Vector2f(0.5f, 0), error, 0.0025f));
    EXPECT_GE(shapes.size(), 6u); // 38 triangles cannot fit in fewer 8-gons
    float area = 0.0f;
    for (const b2PolygonShape& s : shapes)
    {
        ExpectConvexPiece(s);
        area += Area(s);
        // The offset moved every piece.
        for (int i = 0; i < s.m_Count; ++i)
            EXPECT_GT(s.m_Vertices[i].x, -0.5f - 1e-4f);
    }
    // A regular polygon with n corners on the unit circle has area n/2 x sin(2 pi / n); for 40
    // that is about 3.129, a little under pi.
    EXPECT_NEAR(area, 20.0f * std::sin(0.15707963f), 1e-3f);
}

TEST(PolygonShapes, ConvexValidityTest)
{
    const Vec2 triangle[] = {{0, 0}, {1, 0}, {0, 1}};
    const Vec2 collinear[] = {{0, 0}, {1, 0}, {2, 0}};
    // Points 0 and 1 are 0.001 apart, a squared distance of 1e-6, and the last point is at 5e-7
    // from the first. Both are below the 6.25e-6 passed in, so only two distinct points remain.
    const Vec2 welded[] = {{0, 0}, {0.001f, 0}, {1, 0}, {0.0005f, 0.0005f}};
    // Three corners on paper, but the first and last are only 1e-7 apart and count as one.
    const Vec2 sliver[] = {{0, 0}, {1, 0}, {0, 1e-7f}};
    Vec2 nine[9];
    // Steps of 2 pi / 9, so all nine points are convex and well apart. Only the count can make the
    // call with 9 fail, and the call with the first 8 succeeds.
    for (int i = 0; i < 9; ++i)
        nine[i] = Vec2(std::cos(i * 0.6981317f), std::sin(i * 0.6981317f));
    // The tolerance is a squared distance: 6.25e-6 is 0.0025 squared, the value the shape builds
    // in these tests pass unsquared.
    EXPECT_TRUE(IsValidConvexPolygon(triangle, 3, 6.25e-6f));
    EXPECT_FALSE(IsValidConvexPolygon(triangle, 2, 6.25e-6f));
    EXPECT_FALSE(IsValidConvexPolygon(collinear, 3, 6.25e-6f));
    EXPECT_FALSE(IsValidConvexPolygon(welded, 4, 6.25e-6f));
    EXPECT_FALSE(IsValidConvexPolygon(sliver, 3, 6.25e-6f));
    EXPECT_FALSE(IsValidConvexPolygon(nine, 9, 6.25e-6f));
    EXPECT_TRUE(IsValidConvexPolygon(nine, 8, 6.25e-6f));
}

TEST(PolygonClipping, BadPointsDropTheirPathAndTheUnionMerges)
{
    // This is a plain TEST without the physics fixture, so it has to start and end the log capture
    // itself.
    LogCapture::Begin();
    const float inf = std::numeric_limits<float>::infinity();
    // Two good squares and three paths with one bad point each. The 1e12 is finite, but scaled by
    // 10,000,000 it would be 1e19, beyond a signed 64-bit integer.
    Polygon2D::Paths paths = Paths({{{0, 0}, {2, 0}, {2, 2}, {0, 2}},
                                    {{1, 1}, {3, 1}, {3, 3}, {1, 3}},
                                    {{0, 0}, {inf, 0}, {0, 1}},
                                    {{0, 0}, {1e12f, 0}, {0, 1}},
                                    {{0, 0}, {std::nanf(""), 0}, {0, 1}}});
    IntegerPaths2D integers, united;
    PathsToIntegerPaths(paths, integers, ColliderShapeMatrix2D(), Vector2f(0, 0));
    ASSERT_EQ(integers.size(), 2u);
    // Integer space has 10,000,000 steps per unit, so x = 2 becomes 20,000,000.
    EXPECT_EQ(integers[0][1].x, 20000000);
    ASSERT_TRUE(UnionIntegerPaths(integers, united));
    ASSERT_EQ(united.size(), 1u); // non-zero fill: the overlap is filled
    Polygon2D::Paths back(kMemTempAlloc);
    // The factor 1e-7 undoes the scale of 10,000,000 and brings the points back to world units.
    IntegerPathsToPaths(united, back, 1e-7);
    BuildResult r;
    BuildPolygonShapesFromPaths(r.shapes, back, ColliderShapeMatrix2D(), Vector2f(0, 0), r.error, 0.0025f);
    float area = 0.0f;
    for (const b2PolygonShape& s : r.shapes)
        area += Area(s);
    // The union counts the shared unit square once: 4 + 4 - 1 = 7. Building shapes straight from
    // the same two squares gives 6, because there the overlap is a hole.
    EXPECT_NEAR(area, 7.0f, 1e-4f);
    LogCapture::End();
}

// ---- the component in a world --------------------------------------------------

TEST_F(Physics2DTest, PolygonBodyFallsAndRestsOnTheFloor)
{
    MakeFloor();
    GameObject* go = Make("L", {"Rigidbody2D", "PolygonCollider2D"}, Vector2f(0, 3));
    PolygonCollider2D* collider = go->QueryComponent<PolygonCollider2D>();
    collider->SetPoints(kLShape, 6);
    EXPECT_GE(collider->GetFixtures().size(), 2u);
    EXPECT_NEAR(TotalArea(*collider), 3.0f, 1e-4f);
    Rigidbody2D* body = go->QueryComponent<Rigidbody2D>();
    // 250 steps of 0.02 s are 5 s, time to fall 3 units, settle and go to sleep.
    Step(250);
    // The L's bottom edge (local y 0) rests on the floor's top, upright.
    EXPECT_NEAR(body->GetPosition().y, 0.0f, 0.03f);
    EXPECT_NEAR(body->GetRotation(), 0.0f, 0.5f);
    EXPECT_TRUE(body->IsSleeping());
}

TEST_F(Physics2DTest, PolygonOutlineErrorsAndPointAccess)
{
    GameObject* go = Make("P", {"PolygonCollider2D"}, Vector2f(0, 0));
    PolygonCollider2D* collider = go->QueryComponent<PolygonCollider2D>();
    // No paths: no shapes, error 1; the getter has no points.
    collider->Reset();
    // Starts at a value other than 0, so the check below proves that the getter writes the count
    // even when it returns null.
    size_t count = 7;
    EXPECT_EQ(collider->GetFirstPathPoints(count), nullptr);
    EXPECT_EQ(count, 0u);
    // The second path is a whole square, yet the collider makes no shape when the first path is
    // too short. The shape builder on its own just skips such a path.
    collider->SetPaths(Paths({{{0, 0}, {1, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}}));
    collider->Recreate();
    EXPECT_TRUE(collider->GetFixtures().empty());
    EXPECT_EQ(collider->GetShapeErrorState(), kPolygonShapeNoOutline);

    // Setting points replaces every path by one; non-finite points become 0.
    const Vector2f points[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(std::nanf(""), 1)};
    // With its NaN replaced by 0 the last point is (0, 1), which completes the unit square: one
    // fixture, and (0.5, 0.5) lies inside.
    collider->SetPoints(points, 4);
    ASSERT_EQ(collider->GetPathCount(), 1u);
    const Vector2f* first = collider->GetFirstPathPoints(count);
    ASSERT_EQ(count, 4u);
    EXPECT_EQ(first[3].x, 0.0f);
    EXPECT_EQ(collider->GetFixtures().size(), 1u);
    EXPECT_EQ(collider->GetShapeErrorState(), 0);
    EXPECT_TRUE(collider->OverlapPoint(Vector2f(0.5f, 0.5f)));

    collider->Reset();
    EXPECT_EQ(collider->GetPathCount(), 0u);
}

TEST_F(Physics2DTest, PolygonWithoutRendererDefaultsToAPentagon)
{
    GameObject* go = Make("P", {"PolygonCollider2D"}, Vector2f(0, 0));
    PolygonCollider2D* collider = go->QueryComponent<PolygonCollider2D>();
    collider->ResetFromSiblings();
    ASSERT_EQ(collider->GetPathCount(), 1u);
    // Five points on the unit circle, counter-clockwise from the top in steps of 72 degrees; the
    // second is at 162 degrees, (-0.951, 0.309).
    const Vector2f expected[] = {Vector2f(0, 1), Vector2f(-0.951057f, 0.309017f), Vector2f(-0.587785f, -0.809017f),
                                 Vector2f(0.587785f, -0.809017f), Vector2f(0.951057f, 0.309017f)};
    ASSERT_EQ(collider->GetPaths()[0].size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(collider->GetPaths()[0][i].x, expected[i].x, 1e-5f);
        EXPECT_NEAR(collider->GetPaths()[0][i].y, expected[i].y, 1e-5f);
    }
}

// ---- tiling -----------------------------------------------------------------------

namespace
{
// A 4 x 4 unit sprite with a one-unit border, pivot in the middle, drawn tiled at 8 x 8.
SpriteTilingProperty TiledProperty()
{
    SpriteTilingProperty p;
    p.border = Vector4f(1, 1, 1, 1);
    p.pivot = Vector2f(0.5f, 0.5f);
    p.oldSize = Vector2f(4, 4);
    p.newSize = Vector2f(8, 8);
    p.drawMode = 2;
    p.adaptiveTilingThreshold = 0.5f;
    return p;
}

// The message carries just the property's address and no type, so the property must stay alive
// during the call and the receiver has to know what it points to.
void SendTiling(GameObject& go, const SpriteTilingProperty* property)
{
    MessageData data(nullptr, reinterpret_cast<intptr_t>(property));
    go.SendMessageAny(GetSpriteTilingPropertyChangeMessage(), data);
}
} // namespace

TEST_F(Physics2DTest, TilingFollowsTheRendererMessage)
{
    GameObject* go = Make("Tiled", {"PolygonCollider2D"}, Vector2f(0, 0));
    PolygonCollider2D* collider = go->QueryComponent<PolygonCollider2D>();
    // Covers the sprite's old size exactly, 4 x 4 = 16. Tiled over the new size it should cover 8
    // x 8 = 64, so the area alone tells which outline is in use.
    const Vector2f square[] = {Vector2f(-2, -2), Vector2f(2, -2), Vector2f(2, 2), Vector2f(-2, 2)};
    collider->SetPoints(square, 4);
    EXPECT_NEAR(TotalArea(*collider), 16.0f, 1e-3f);

    // Tracked but not in effect without auto-tiling.
    SpriteTilingProperty tiled = TiledProperty();
    SendTiling(*go, &tiled);
    EXPECT_EQ(collider->GetSpriteTilingProperty().drawMode, 2);
    EXPECT_FALSE(collider->IsTilingActive());
    EXPECT_NEAR(TotalArea(*collider), 16.0f, 1e-3f);

    // The collider already holds the tiled property from the earlier message, so turning
    // auto-tiling on and rebuilding is enough; no second message is sent.
    collider->SetAutoTiling(true);
    collider->Recreate();
    EXPECT_TRUE(collider->IsTilingActive());
    EXPECT_NEAR(TotalArea(*collider), 64.0f, 1e-2f);

    // A threshold within a millionth is the same property: the shapes are
    // not rebuilt (they would lose the tiling turned off here).
    collider->SetAutoTiling(false);
    SpriteTilingProperty near = tiled;
    near.adaptiveTilingThreshold += 5e-7f;
    // Auto-tiling is off by now, so any rebuild would bring the area back to 16. An area still at
    // 64 shows that the message was taken as no change.
    SendTiling(*go, &near);
    EXPECT_NEAR(TotalArea(*collider), 64.0f, 1e-2f);
    // 1e-5 is above the tolerance of a millionth, so this message does rebuild the shapes, now
    // without tiling.
    near.adaptiveTilingThreshold = tiled.adaptiveTilingThreshold + 1e-5f;
    SendTiling(*go, &near);
    EXPECT_NEAR(TotalArea(*collider), 16.0f, 1e-3f);

    // Back to simple drawing: the stored outline again.
    collider->SetAutoTiling(true);
    collider->Recreate();
    EXPECT_NEAR(TotalArea(*collider), 64.0f, 1e-2f);
    // A default-constructed property does not ask for tiling, so it ends the tiling even with
    // auto-tiling on.
    SpriteTilingProperty simple;
    SendTiling(*go, &simple);
    EXPECT_FALSE(collider->IsTilingActive());
    EXPECT_NEAR(TotalArea(*collider), 16.0f, 1e-3f);
}

TEST_F(Physics2DTest, TiledBoxColliderCoversTheRendererSize)
{
    GameObject* go = Make("Box", {"BoxCollider2D"}, Vector2f(0, 0));
    BoxCollider2D* box = go->QueryComponent<BoxCollider2D>();
    box->SetSize(Vector2f(4, 4));
    box->SetAutoTiling(true);
    SpriteTilingProperty tiled = TiledProperty();
    // Unlike the polygon test above, no Recreate() follows: with auto-tiling already on, the
    // message itself rebuilds the shapes.
    SendTiling(*go, &tiled);
    ASSERT_TRUE(box->IsTilingActive());
    EXPECT_GE(box->GetFixtures().size(), 1u);
    EXPECT_NEAR(TotalArea(*box), 64.0f, 0.05f);
    // Without a renderer the box keeps its size.
    box->ResetFromSiblings();
    EXPECT_EQ(box->GetSize().x, 4.0f);
}

// A polygon handed to the game object fits a box collider around all its
// points; a polygon collider beside it ignores the message.
TEST_F(Physics2DTest, ABoxFitsItselfToAPolygonHandedToItsGameObject)
{
    GameObject* go = Make("Fitted", {"BoxCollider2D", "PolygonCollider2D"}, Vector2f(0, 0));
    BoxCollider2D* box = go->QueryComponent<BoxCollider2D>();
    PolygonCollider2D* outline = go->QueryComponent<PolygonCollider2D>();
    outline->SetPoints(kLShape, 6);
    Polygon2D polygon;
    polygon.SetPathCount(2);
    polygon.SetPath(0, Polygon2D::Path({Vector2f(1, 1), Vector2f(3, 1), Vector2f(2, 2)}));
    // Only this path reaches y = 4, so the fit is right only if both paths are counted. Together
    // they span x 1 to 3 and y 1 to 4, which gives the centre (2, 2.5) and the size (2, 3).
    polygon.SetPath(1, Polygon2D::Path({Vector2f(2, 4), Vector2f(1.5f, 3)}));
    // The message names its data's type, the collider's row the same one.
    ASSERT_EQ(GetSetPolygon2DMessage().parameterType, GetPseudoType(kPseudoTypePolygon2D));
    MessageData data(GetPseudoType(kPseudoTypePolygon2D), reinterpret_cast<intptr_t>(&polygon));
    go->SendMessageAny(GetSetPolygon2DMessage(), data);
    EXPECT_EQ(box->GetOffset(), Vector2f(2, 2.5f));
    EXPECT_EQ(box->GetSize(), Vector2f(2, 3));
    EXPECT_NEAR(TotalArea(*box), 6.0f, 0.1f) << "the shape follows";
    EXPECT_NEAR(TotalArea(*outline), 3.0f, 1e-4f);

    // A polygon without points leaves the box as it is.
    Polygon2D empty;
    MessageData none(nullptr, reinterpret_cast<intptr_t>(&empty));
    go->SendMessageAny(GetSetPolygon2DMessage(), none);
    EXPECT_EQ(box->GetSize(), Vector2f(2, 3));
}

// ---- the stored form ----------------------------------------------------------------

namespace
{
// The collider as older files store it: the outline under "m_Poly".
struct OldPolygonCollider2D
{
    // TRANSFER is given only the member, so its name is the stored field name; renaming it would
    // defeat the test.
    PolygonColliderPoints m_Poly;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Poly);
    }
};
} // namespace

TEST_F(Physics2DTest, PolygonPathsSurviveTheStoredFormAndTheOldFieldName)
{
    GameObject* go = Make("P", {"PolygonCollider2D"}, Vector2f(0, 0));
    PolygonCollider2D* source = go->QueryComponent<PolygonCollider2D>();
    source->SetPaths(Paths({{kLShape[0], kLShape[1], kLShape[2], kLShape[3], kLShape[4], kLShape[5]}, {{5, 5}, {6, 5}, {6, 6}}}));
    source->SetAutoTiling(true);
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(*source, "PolygonCollider2D", tree, bytes);

    // Reads into a second collider, so the values checked below can only have come from the stored
    // bytes.
    PolygonCollider2D* copy = Make("Q", {"PolygonCollider2D"}, Vector2f(0, 0))->QueryComponent<PolygonCollider2D>();
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    ASSERT_EQ(copy->GetPathCount(), 2u);
    EXPECT_EQ(copy->GetPaths()[0].size(), 6u);
    EXPECT_EQ(copy->GetPaths()[1][2].y, 6.0f);
    EXPECT_TRUE(copy->GetAutoTiling());

    OldPolygonCollider2D old;
    Polygon2D::Path triangle(kMemTempAlloc);
    triangle.push_back(Vector2f(0, 0));
    triangle.push_back(Vector2f(2, 0));
    triangle.push_back(Vector2f(0, 2));
    old.m_Poly.m_Paths.push_back(triangle);
    TypeTree oldTree;
    dynamic_array<UInt8> oldBytes(kMemTempAlloc);
    // Written under the current class name, so the old data differs from a present-day collider
    // only in its fields.
    WriteWithTypeTree(old, "PolygonCollider2D", oldTree, oldBytes);
    ASSERT_TRUE(ReadThroughTypeTree(oldTree, oldBytes, *copy));
    // The target held two paths before this read; a count of 1 shows that reading replaces the
    // paths and does not append to them.
    ASSERT_EQ(copy->GetPathCount(), 1u);
    EXPECT_EQ(copy->GetPaths()[0][1].x, 2.0f);
}

TEST_F(Physics2DTest, CompositePathsAreTheOutlinesInIntegerSpace)
{
    GameObject* go = Make("P", {"PolygonCollider2D"}, Vector2f(0, 0));
    PolygonCollider2D* collider = go->QueryComponent<PolygonCollider2D>();
    collider->SetPaths(Paths({{{0, 0}, {1, 0}, {1, 1}}, {{2, 2}, {3, 2}, {3, 3}}}));
    // The offset is built into the integer points, so a composite needs no separate offset for
    // this collider.
    collider->SetOffset(Vector2f(0.5f, 0));
    IntegerPaths2D out;
    ASSERT_TRUE(collider->GetCompositePaths(out, ColliderShapeMatrix2D()));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0][1].x, 15000000); // (1 + 0.5) x 10,000,000
    EXPECT_EQ(out[1][2].y, 30000000);
    // A lone two-point path leaves no usable outline: the call returns false and also sets the
    // collider's error state.
    collider->SetPaths(Paths({{{0, 0}, {1, 0}}}));
    EXPECT_FALSE(collider->GetCompositePaths(out, ColliderShapeMatrix2D()));
    EXPECT_EQ(collider->GetShapeErrorState(), kPolygonShapeNoOutline);
}
