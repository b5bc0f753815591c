// Paths and what reads them, without a scene: the path is taken as prepared
// at the origin (identity matrix, no bound points), so the worked values are
// the path's own arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Paths/BezierPath.h"
#include "Managed/Game/Paths/PathKeyTable.h"
#include "Managed/Game/Paths/PathRanges.h"
#include "Managed/Game/Paths/PathRowSpawner.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Paths/Rails.h"
#include "Managed/Game/Paths/SplineMeshBender.h"
#include "Managed/Game/Touch/TouchCatcher.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"
#include "tests/Support/LogCapture.h"

namespace
{
using VelmoEngine::Vector3;

// Builds a path that can be queried without its own preparation step. The point count must be 3n +
// 1, because neighbouring curves share an anchor: 4 points make one curve, 7 make two. The loop
// flag is written straight to the field, which leaves the change count alone, unlike set_Loop.
Game::BezierPath* MakePath(std::initializer_list<Vector3> points, bool loop = false)
{
    Game::BezierPath* path = xentra_new<Game::BezierPath>();
    path->points = Game::NewList<Vector3>();
    path->bindings = Game::NewList<Game::ControlPointBinding*>();
    path->modes = Game::NewList<int32_t>();
    // Points and bindings are parallel lists, one binding for each point, so both grow together
    // here; the new bindings stay unbound unless a test binds one.
    for (const Vector3& p : points)
    {
        Game::ListAdd(path->points, p);
        Game::ListAdd(path->bindings, Game::ControlPointBinding::New());
    }
    // The curve count comes from the points, so this loop has to follow the one that adds them.
    // The bound is inclusive because modes belong to anchors, one more than there are curves: 7
    // points give 2 curves and 3 modes.
    for (int32_t i = 0; i <= path->get_CurveCount(); ++i)
        Game::ListAdd(path->modes, static_cast<int32_t>(Game::kTangentFree));
    path->loop = loop;
    path->pathMatrix = VelmoEngine::Matrix4x4::identityMatrix;
    // Marks the identity matrix above as final, so the expected values in the tests are plain
    // local coordinates.
    path->isPrepared = true;
    return path;
}

// With its handles at exact thirds the cubic becomes linear, so parameter t lies at x = 3t. Many
// expected values below are read off this rule, for example 0.5 at x = 1.5.
Game::BezierPath* StraightPath() { return MakePath({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}); }

// Compares component by component, so a failure names the axis that is off; the label tells apart
// the several calls within one test.
void ExpectNear(Vector3 expected, Vector3 actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

TEST(BezierPath, ParameterMapping)
{
    // The body runs inside RaisedBy, which answers with the name of a runtime exception raised in
    // it, as the null key test further down shows. An exception in the code under test thus
    // becomes a named failure.
    ASSERT_EQ("", RaisedBy([] {
                  Game::BezierPath* path = StraightPath();
                  // A parameter of 1 or more stays at the end. A negative one first gains 1 and is
                  // then clamped: -0.25 becomes 0.75, so x = 2.25, while -1.5 becomes -0.5, which
                  // clamps to the start. It is a single added 1, not a full wrap.
                  const struct
                  {
                      float t;
                      Vector3 expected;
                  } open[] = {{0.5f, {1.5f, 0, 0}}, {1.0f, {3, 0, 0}}, {7.0f, {3, 0, 0}}, {-0.25f, {2.25f, 0, 0}}, {-1.5f, {0, 0, 0}}};
                  for (const auto& c : open)
                      ExpectNear(c.expected, path->SplineGetPoint(c.t), 1e-6f, "open path");

                  // Reversing reads 1 - t and leaves the stored points where they are.
                  path->reverse = true;
                  ExpectNear({3, 0, 0}, path->SplineGetPoint(0.0f), 1e-6f, "reverse start");
                  ExpectNear({0, 0, 0}, path->SplineGetPoint(1.0f), 1e-6f, "reverse end");

                  // Two curves of different lengths share the parameter equally.
                  Game::BezierPath* two = MakePath({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}});
                  // Parameter 0.5 times two curves is 1.0: curve 1 at local 0, which is the shared
                  // anchor itself. That is why exact equality holds, although the second curve is
                  // nine times as long.
                  EXPECT_EQ((Vector3{3, 0, 0}), two->SplineGetPoint(0.5f));
                  ExpectNear({1.5f, 0, 0}, two->SplineGetPoint(0.25f), 1e-6f, "middle of the first curve");

                  // The offset: forward 0.9 reads 0.15, reversed 0.9 reads 0.85.
                  Game::BezierPath* shifted = StraightPath();
                  // Forward, the offset is added and the remainder kept: 0.25 + 0.9 = 1.15 gives
                  // 0.15. Reversed, t is flipped first and the offset then subtracted: 1 - 0.9 -
                  // 0.25 = -0.15, which gains 1 and gives 0.85. Swapping the flip and the shift
                  // would give another point.
                  shifted->useParameterOffset = true;
                  shifted->parameterOffset = 0.25f;
                  ExpectNear(StraightPath()->SplineGetPoint(0.15f), shifted->SplineGetPoint(0.9f), 1e-5f, "offset forward");
                  shifted->reverse = true;
                  ExpectNear(StraightPath()->SplineGetPoint(0.85f), shifted->SplineGetPoint(0.9f), 1e-5f, "offset reversed");
              }));
}

TEST(BezierPath, DirectionsAndNearestPoints)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::BezierPath* path = StraightPath();
                  // On an open path, passing true still yields a unit direction at the very end,
                  // while false yields the zero vector. A caller that needs a usable heading at t
                  // = 1 must pass true or handle zero.
                  ExpectNear({1, 0, 0}, path->GetDirection(true, 1.0f), 1e-5f, "clamped end");
                  EXPECT_EQ((Vector3{0, 0, 0}), path->GetDirection(false, 1.0f));
                  // This fixes the sign of the side vector: a path running along +x has its side
                  // at +z, the cross product of forward and up.
                  ExpectNear({0, 0, 1}, path->GetSideDirection(true, 0.5f), 1e-5f, "side");

                  // A looped path samples the end twice at t = 1; an offset of 0 wraps to the start.
                  Game::BezierPath* loop = MakePath({{0, 0, 0}, {1, 0, 1}, {1, 0, -1}, {0, 0, 0}}, true);
                  EXPECT_EQ((Vector3{0, 0, 0}), loop->GetDirection(true, 1.0f));
                  // Switching the offset on with value 0 is not neutral: the remainder turns 1
                  // into 0, so the reading leaves the clamped end and moves to the start, where
                  // the curve has a direction again.
                  loop->useParameterOffset = true;
                  EXPECT_GT(loop->GetDirection(true, 1.0f).get_magnitude(), 0.99f);

                  // 10 + 4 x 16 samples find the parameter of the closest point.
                  EXPECT_NEAR(0.75f, path->GetNearestParameter(16, Vector3{2.25f, 1, 0}), 1e-4f);
                  // The x of 0.6 on a path 3 long gives parameter 0.2; the distance in y does not
                  // shift it. The result carries the parameter and the position together, so they
                  // can be checked against each other.
                  const Game::PathPoint p = path->GetNearestPoint(10, Vector3{0.6f, -2, 0});
                  EXPECT_NEAR(0.2f, p.parameter, 5e-4f);
                  ExpectNear({0.6f, 0, 0}, p.position, 1e-3f, "nearest point");
                  // No samples: the search answers 0.
                  EXPECT_EQ(0.0f, path->SearchNearestParameter(0, Vector3{}, 0, 1));
              }));
}

// The point queries evaluate on plain floats and keep the curve last read:
// every sample must still be the same float as the vector formula (curve
// points, the cubic, the offset, then the path matrix), and a search the
// same as sampling each parameter through it, on a bent three-curve path
// under a turned, scaled and moved matrix with a bound point, read forward,
// reversed and shifted.
TEST(BezierPath, QueriesAreTheVectorFormulaToTheLastBit)
{
    ASSERT_EQ("", RaisedBy([] {
                  // Ten points make three curves, bent in all three axes so that no component can
                  // drop out of the arithmetic unnoticed.
                  Game::BezierPath* path = MakePath({{0, 0, 0}, {1.3f, 0.7f, -0.2f}, {2.1f, -0.4f, 0.9f}, {3, 0.25f, 1}, {3.9f, 0.9f, 1.1f},
                                                     {4.4f, 1.7f, 0.3f}, {5.2f, 1.1f, -0.6f}, {6.1f, 0.5f, -1.4f}, {7.3f, -0.8f, -0.9f},
                                                     {8, 0.1f, 0.2f}});
                  path->pathMatrix = VelmoEngine::Matrix4x4::TRS({0.3f, -1.7f, 2.9f}, VelmoEngine::Quaternion::Euler(17.0f, -41.0f, 5.0f),
                                                                 {1.1f, 0.9f, 1.3f});
                  // The offset is in local space: it is added to the point on the curve before the
                  // matrix turns, scales and moves it.
                  path->pointOffset = {0.05f, -0.11f, 0.2f};
                  // Point 5 is a handle of the middle curve. Its bound position differs from the
                  // stored (4.4, 1.7, 0.3), so the query and the reference part ways if only one
                  // of them honours the binding.
                  Game::ControlPointBinding* bound = path->bindings.At(5);
                  bound->useTransform = bound->isBound = true;
                  bound->localPosition = {4.6f, 2.2f, 0.8f};
                  // The slow but plain formula the queries are held to. It reads the path's flags
                  // at the time of each call, so the same lambda serves the four settings looped
                  // over below.
                  auto reference = [&](float t) {
                      float s = path->reverse ? 1.0f - t : t;
                      if (path->useParameterOffset)
                          s = path->reverse ? std::fmod(s - path->parameterOffset, 1.0f) : std::fmod(path->parameterOffset + t, 1.0f);
                      // fmod keeps the sign of its first argument, so a reversed and shifted
                      // parameter can be negative here: t = 0.9 with offset 0.37 gives 0.1 - 0.37
                      // = -0.27, read as 0.73.
                      if (s < 0.0f)
                          s = s + 1.0f;
                      // The starting values describe the end of the path: the last four points at
                      // local parameter 1. They stand for s of 1 or more, where the curve index
                      // worked out below would run one curve past the end.
                      int32_t i = path->points.Count() - 4;
                      float u = 1.0f;
                      if (s < 1.0f)
                      {
                          // The whole part selects the curve and the fraction is the place on it.
                          // With three curves, s = 0.5 gives 1.5: curve 1 at 0.5, whose first
                          // point is index 3.
                          const float x = VelmoEngine::Mathf::Clamp01(s) * static_cast<float>(path->get_CurveCount());
                          const int32_t k = static_cast<int32_t>(x);
                          u = x - static_cast<float>(k);
                          i = 3 * k;
                      }
                      const Vector3 p = Game::BezierMath::GetCubicPoint(path->GetLocalControlPoint(i), path->GetLocalControlPoint(i + 1),
                                                                        path->GetLocalControlPoint(i + 2), path->GetLocalControlPoint(i + 3), u);
                      return path->pathMatrix.MultiplyPoint3x4(p + path->pointOffset);
                  };
                  const Vector3 target{4.1f, 3.3f, 1.2f};
                  // Offset 0 here means the offset switch is off, not an offset of zero switched
                  // on; the two differ at t = 1, where the latter wraps to the start.
                  for (const auto& [reverse, offset] : {std::pair{false, 0.0f}, {true, 0.0f}, {false, 0.37f}, {true, 0.37f}})
                  {
                      SCOPED_TRACE(std::string(reverse ? "reversed" : "forward") + (offset != 0.0f ? ", shifted" : ""));
                      path->reverse = reverse;
                      path->useParameterOffset = offset != 0.0f;
                      path->parameterOffset = offset;
                      // The range runs past both ends, so negative parameters that gain 1 and
                      // those clamped at the end are compared too, and the sweep passes from curve
                      // to curve.
                      for (float t = -0.5f; t <= 1.5f; t += 0.0173f)
                          EXPECT_EQ(reference(t), path->SplineGetPoint(t)) << "t " << t;
                      // The uneven step above can miss the joints, so they are read on purpose:
                      // thirds are where the curve index changes, and 1 is where the last curve is
                      // taken at its end.
                      for (float t : {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f})
                          EXPECT_EQ(reference(t), path->SplineGetPoint(t)) << "t " << t;

                      // The search: 10 samples over the path, then four passes of n
                      // around the best, each a ninth as wide.
                      auto search = [&](int32_t n, float a, float b) {
                          const float step = (b - a) / static_cast<float>(n);
                          float best = 3.4028235e38f, result = 0.0f;
                          for (int32_t i = 0; i < n; ++i)
                          {
                              const float t = step * static_cast<float>(i) + a;
                              const float d = Vector3::SqrMagnitude(reference(t) - target);
                              // The strict comparison keeps the first of equally near samples;
                              // changing it to "at most" would move the answer on ties. Squared
                              // distances suffice, as only their order counts.
                              if (d < best)
                              {
                                  best = d;
                                  result = t;
                              }
                          }
                          return result;
                      };
                      // The first window reaches one coarse step to either side of the best
                      // sample. The half widths run 0.1, 0.0111, 0.00123 and 0.000137, so the last
                      // pass steps by about 0.000017. A window starting below 0 is read through
                      // the same rule for negative parameters.
                      float t = search(10, 0.0f, 1.0f), h = 0.1f;
                      for (int pass = 0; pass < 4; ++pass, h /= 9.0f)
                          t = search(16, t - h, t + h);
                      EXPECT_EQ(t, path->GetNearestParameter(16, target));
                      // The position must be the path evaluated at the parameter just found, so
                      // the two queries can be mixed without a mismatch.
                      EXPECT_EQ(reference(t), path->GetNearestPosition(16, target));
                  }
              }));
}

TEST(BezierPath, EditingKeepsTheTangentModes)
{
    ASSERT_EQ("", RaisedBy([] {
                  // Middle anchor at (1, 0, 0), its handles on either side.
                  auto twoCurves = [] {
                      return MakePath({{-2, 0, 0}, {-1, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, {1, 0, 3}, {2, 0, 0}, {3, 0, 0}});
                  };
                  Game::BezierPath* mirrored = twoCurves();
                  // Writing the list entry does not move a handle by itself; the rule is applied
                  // by the SetControlPoint call that follows.
                  mirrored->modes.At(1) = Game::kTangentMirrored;
                  // Mirrored copies both direction and length: the moved handle is 1 to the left
                  // of the anchor at x = 1, so its partner lands 1 to the right, at x = 2.
                  mirrored->SetControlPoint(2, Vector3{0, 0, 0});
                  EXPECT_EQ((Vector3{2, 0, 0}), mirrored->points.At(4));

                  Game::BezierPath* aligned = twoCurves();
                  aligned->modes.At(1) = Game::kTangentAligned;
                  // Aligned copies only the direction. The partner turns from +z to +x but stays 3
                  // from the anchor, so it lands at x = 1 + 3 = 4.
                  aligned->SetControlPoint(2, Vector3{0, 0, 0});
                  ExpectNear({4, 0, 0}, aligned->points.At(4), 1e-5f, "aligned keeps its length 3");

                  // Moving an anchor carries its handles.
                  Game::BezierPath* open = twoCurves();
                  // The anchor moves up by 1, and both handles take the same shift even though the
                  // mode is free. The curve keeps its shape around the anchor.
                  open->SetControlPoint(3, Vector3{1, 1, 0});
                  EXPECT_EQ((Vector3{0.5f, 1, 0}), open->points.At(2));
                  EXPECT_EQ((Vector3{1, 1, 3}), open->points.At(4));

                  // A path keeps at least one curve.
                  Game::BezierPath* single = StraightPath();
                  // The request is ignored rather than raising an exception, so a caller that
                  // needs to know must compare the point count.
                  single->RemoveCurve(0);
                  EXPECT_EQ(4, single->get_ControlPointCount());

                  // A new curve is straight, its first new point two steps out.
                  single->AddCurve();
                  // A failed ASSERT leaves only this lambda, but that is enough to keep the reads
                  // of points 4 to 6 from running on a list that is too short.
                  ASSERT_EQ(7, single->get_ControlPointCount());
                  EXPECT_EQ(3, single->modes.Count());
                  // From the last anchor at x = 3 with steps of 0.5, the three new points lie 2, 1
                  // and 3 steps out: 4, 3.5 and 4.5.
                  ExpectNear({4, 0, 0}, single->points.At(4), 1e-5f, "first new point");
                  ExpectNear({3.5f, 0, 0}, single->points.At(5), 1e-5f, "second new point");
                  ExpectNear({4.5f, 0, 0}, single->points.At(6), 1e-5f, "new anchor");
                  // Removal takes the mode of the dropped anchor along with its three points,
                  // which keeps modes at one more than curves.
                  single->RemoveLastCurve();
                  EXPECT_EQ(4, single->get_ControlPointCount());
                  EXPECT_EQ(2, single->modes.Count());

                  // This is one below the largest 32-bit integer. The next change starts again at
                  // 0, so the counter never meets signed overflow; readers should therefore test
                  // for a different count, not a larger one.
                  single->changeCount = 2147483646;
                  single->MarkChanged();
                  EXPECT_EQ(0, single->changeCount);
              }));
}

// Every edit of a path's points, modes or loop moves its change count on,
// so that a mesh bent along it is rebuilt.
TEST(BezierPath, EveryEditMovesTheChangeCountOn)
{
    ASSERT_EQ("", RaisedBy([] {
                  using Edit = void (*)(Game::BezierPath*);
                  // Plain function pointers are enough because the lambdas capture nothing. The
                  // "set points" row hands the path points read from itself, so a count is
                  // expected even for an edit that need not change the shape.
                  const struct
                  {
                      const char* name;
                      Edit edit;
                  } edits[] = {
                      {"set point", [](Game::BezierPath* p) { p->SetControlPoint(1, Vector3{1, 1, 0}); }},
                      {"move point", [](Game::BezierPath* p) { p->MoveControlPoint(2, Vector3{0, 1, 0}); }},
                      {"set points", [](Game::BezierPath* p) { p->SetControlPoints(p->GetOffsetControlPoints()); }},
                      {"translate", [](Game::BezierPath* p) { p->TranslateControlPoints(Vector3{0, 0, 1}); }},
                      {"mode", [](Game::BezierPath* p) { p->SetControlPointMode(3, Game::kTangentMirrored); }},
                      {"loop", [](Game::BezierPath* p) { p->set_Loop(true); }},
                      {"add curve", [](Game::BezierPath* p) { p->AddCurve(); }},
                      {"remove curve", [](Game::BezierPath* p) { p->RemoveCurve(1); }},
                      {"clear", [](Game::BezierPath* p) { p->ClearControlPoints(); }},
                      {"reset", [](Game::BezierPath* p) { p->ResetPath(); }},
                  };
                  for (const auto& e : edits)
                  {
                      // Two curves are needed: on a single one RemoveCurve would do nothing. A new
                      // path for each row keeps clear and reset from affecting the rows after
                      // them.
                      Game::BezierPath* path = MakePath({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}});
                      const int32_t before = path->changeCount;
                      e.edit(path);
                      // Only a difference is required, so an edit built from several smaller ones
                      // may count more than once.
                      EXPECT_NE(before, path->changeCount) << e.name;
                  }
              }));
}

// Covers how keys are chosen by time, what bad indices do, and how a key bound to the path is
// refreshed. The parts build on one another: the table left by one is the start of the next.
TEST(PathKeyTable, BlendsTheKeysAroundTheParameter)
{
    ASSERT_EQ("", RaisedBy([] {
                  const Vector3 a{1, 0, 0}, b{0, 0, 1};
                  Game::PathKeyTable* table = xentra_new<Game::PathKeyTable>();
                  // Ctor must run first: it creates the two keys, at times 0 and 1, whose
                  // directions are filled in below.
                  table->Ctor();
                  table->path = StraightPath();
                  table->keys.At(0)->direction = a;
                  table->keys.At(1)->direction = b;
                  ExpectNear(Vector3::Lerp(a, b, 0.25f), table->Evaluate(0.25f), 1e-6f, "(0, A) (1, B) at 0.25");
                  EXPECT_EQ(b, table->Evaluate(1.0f));

                  // Out of list order; looped and open.
                  Game::ListClear(table->keys);
                  // The later key goes in first, so list index 0 holds time 0.8. Evaluate has to
                  // go by time, while the index-based calls further down go by place in the list.
                  table->AddKey(0.8f, b);
                  table->AddKey(0.2f, a);
                  table->path->loop = true;
                  // On a loop the gap from 0.8 over the seam to 0.2 is 0.4 long. Parameter 0.9 is
                  // 0.1 into it, a quarter; 0.1 is 0.3 into it, three quarters.
                  ExpectNear(Vector3::Lerp(b, a, 0.25f), table->Evaluate(0.9f), 1e-5f, "looped 0.9");
                  ExpectNear(Vector3::Lerp(b, a, 0.75f), table->Evaluate(0.1f), 1e-5f, "looped 0.1");
                  table->path->loop = false;
                  // Without the loop there is no blending over the seam: beyond the last key its
                  // direction is held, and before the first key that one's, hence exact equality.
                  EXPECT_EQ(b, table->Evaluate(0.9f));
                  EXPECT_EQ(a, table->Evaluate(0.1f));

                  // Index 0 is the key at 0.8, the first one added, not the earliest in time. The
                  // single key left then answers for both ends of the path.
                  table->RemoveKey(0);
                  EXPECT_EQ(a, table->Evaluate(0.95f));
                  EXPECT_EQ(a, table->Evaluate(0.0f));

                  // Bad indices change nothing and each setter logs one line
                  // naming the index; GetKey answers null.
                  {
                      LogCapture::Scope log;
                      // One key is left, so 1 is the first index past the end. The messages must
                      // be read before the capture scope closes.
                      table->SetKeyDirection(5, 0.5f, b);
                      table->SetKeyMode(-1, 1);
                      table->SetKeyAxis(1, 2, 0.5f);
                      table->SetKeyTarget(-7, nullptr, 0.5f);
                      EXPECT_EQ((std::vector<std::string>{"PathKeyTable: no key at index 5", "PathKeyTable: no key at index -1",
                                                          "PathKeyTable: no key at index 1", "PathKeyTable: no key at index -7"}),
                                LogCapture::Messages());
                  }
                  EXPECT_EQ(nullptr, table->GetKey(1));
                  EXPECT_EQ(1, table->KeyCount());
                  // The rejected setters also carried a time of 0.5; the remaining key still has
                  // 0.2, so they did not fall back to a neighbouring entry.
                  EXPECT_EQ(0.2f, table->GetKey(0)->time);
                  EXPECT_EQ(a, table->GetKey(0)->direction);

                  // A target key keeps the offset it was given.
                  Game::PathKey* key = table->GetKey(0);
                  // In this mode the base direction comes from the path at the key's own time,
                  // which is +x anywhere on the straight path.
                  key->mode = Game::PathKey::kPathAxis;
                  EXPECT_TRUE(key->Refresh(table->path));
                  ExpectNear({1, 0, 0}, key->baseDirection, 1e-4f, "forward axis");
                  // The direction is kept relative to the base. When the refresh works out the
                  // base from the path again, the offset is applied to it and gives +z back
                  // instead of resetting the key to +x.
                  table->SetKeyDirection(0, 0.2f, Vector3{0, 0, 1});
                  EXPECT_TRUE(key->Refresh(table->path));
                  ExpectNear(Vector3{0, 0, 1}, key->direction, 1e-4f, "refreshed with its offset");
              }));
    // An empty key (InsertKey takes any record) is the null reference at a
    // refresh, not a read through it.
    EXPECT_EQ("NullReferenceException", RaisedBy([] {
                  Game::PathKeyTable* table = xentra_new<Game::PathKeyTable>();
                  table->Ctor();
                  table->path = StraightPath();
                  // The null goes between the two keys Ctor made. Inserting it succeeds, and the
                  // exception comes from the refresh that walks the list.
                  table->InsertKey(1, nullptr);
                  table->RefreshKeys();
              }));
}
// The fields must be set before Prepare, which derives the speed vector and the unusable flag from
// them. Axis 1 puts the speed in the x component and axis 0 in y. Anchors are not set here, so a
// test that needs them sorted must call Prepare again.
Game::Rail* MakeRail(Game::BezierPath* path, int32_t speedAxis)
{
    Game::Rail* rail = xentra_new<Game::Rail>();
    rail->path = path;
    rail->speedAxis = speedAxis;
    rail->speed = 1.0f;
    rail->junctionTolerance = 1.0f;
    rail->Prepare();
    return rail;
}

// The position and parameter are taken as given, so the caller has to pass a matching pair. A
// transition of -1 stands for a rider that is not changing rails, and a plain move leaves it so.
Game::RailMovementInfo RiderAt(Game::Rail* rail, Vector3 position, float parameter)
{
    Game::RailMovementInfo info{};
    info.position = position;
    info.rotation = VelmoEngine::Quaternion::identityQuaternion;
    info.rail = rail;
    info.parameter = parameter;
    info.transition = -1.0f;
    return info;
}

TEST(Rail, TravelIsEvenInWorldUnitsAndStaysOnTheRail)
{
    ASSERT_EQ("", RaisedBy([] {
                  // Curves of length 3 and 27: each curve's factor is total / its length.
                  Game::Rail* rail =
                      MakeRail(MakePath({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {12, 0, 0}, {21, 0, 0}, {30, 0, 0}}), 1);
                  // The total length is 30: 30 / 3 = 10 for the first curve and 30 / 27 = 1.11 for
                  // the second. Both own half of the parameter, so the short one needs larger
                  // steps to cover the same distance.
                  EXPECT_NEAR(10.0f, rail->CurveFactor(0.2f), 0.05f);
                  EXPECT_NEAR(10.0f / 9.0f, rail->CurveFactor(0.7f), 0.01f);
                  EXPECT_NEAR(1.0f / 30.0f, rail->speedVector.x, 2e-4f);
                  EXPECT_EQ(0.0f, rail->speedVector.y);

                  // Open: clamped to [0, 0.999]. Looped: 1.05 wraps to 0.05, -0.1 to 0.9.
                  EXPECT_EQ(0.999f, rail->Advance(0.9f, 1.0f, 1.0f, VelmoEngine::Vector2{30, 0}));
                  // One full unit of parameter is 30 in length, so the two open calls aim at 1.9
                  // and -0.9 before they are held at the limits.
                  EXPECT_EQ(0.0f, rail->Advance(0.1f, 1.0f, 1.0f, VelmoEngine::Vector2{-30, 0}));
                  // The flag takes effect without another Prepare, because Advance reads it from
                  // the path on each call.
                  rail->path->loop = true;
                  // The input that moves the parameter by exactly 1, so the factors 0.55 and -0.3
                  // below are parameter steps: 0.5 + 0.55 = 1.05 and 0.2 - 0.3 = -0.1.
                  const float perUnit = 1.0f / rail->speedVector.x;
                  EXPECT_NEAR(0.05f, rail->Advance(0.5f, 1.0f, 1.0f, VelmoEngine::Vector2{0.55f * perUnit, 0}), 1e-5f);
                  EXPECT_NEAR(0.9f, rail->Advance(0.2f, 1.0f, 1.0f, VelmoEngine::Vector2{-0.3f * perUnit, 0}), 1e-5f);

                  // A plain move: the rider ends at the path point nearest its offset position.
                  Game::Rail* straight = MakeRail(StraightPath(), 1);
                  // The 0.3 is a distance, not scaled by the last argument: x goes from 1.5 to
                  // 1.8, and 1.8 / 3 is parameter 0.6.
                  const Game::RailMovementInfo moved =
                      straight->MoveBy(RiderAt(straight, {1.5f, 0, 0}, 0.5f), VelmoEngine::Vector2{0.3f, 0}, Vector3{0, 0, 1}, 0.1f);
                  EXPECT_NEAR(0.6f, moved.parameter, 1e-3f);
                  ExpectNear({1.8f, 0, 0}, moved.position, 1e-3f, "moved rider");
                  EXPECT_EQ(-1.0f, moved.transition);
              }));
}

TEST(Rail, ZeroLengthsMoveNothingInsteadOfBecomingNaN)
{
    ASSERT_EQ("", RaisedBy([] {
                  // A rail whose path is one point: its rider stays put.
                  Game::Rail* point = MakeRail(MakePath({{2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}}), 1);
                  EXPECT_TRUE(point->unusable);
                  const Game::RailMovementInfo still =
                      point->MoveBy(RiderAt(point, {2, 0, 0}, 0.3f), VelmoEngine::Vector2{5, 0}, Vector3{0, 0, 1}, 0.1f);
                  EXPECT_EQ(0.3f, still.parameter);
                  EXPECT_EQ((Vector3{2, 0, 0}), still.position);

                  // A curve of no length between two real ones takes factor 1.
                  Game::Rail* kinked = MakeRail(MakePath({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 0, 0}, {3, 0, 0}, {3, 0, 0}}), 0);
                  EXPECT_FALSE(kinked->unusable);
                  EXPECT_EQ(1.0f, kinked->CurveFactor(0.7f));
                  EXPECT_TRUE(std::isfinite(kinked->CurveFactor(0.2f)));
                  EXPECT_NEAR(1.0f / 3.0f, kinked->speedVector.y, 1e-3f);

                  // A junction end whose rail is gone answers the safe point.
                  Game::RailJunctionEnd* end = xentra_new<Game::RailJunctionEnd>();
                  // Only the parameter is set; there is no rail to evaluate it on, and the call
                  // must return a fixed point instead of raising an exception.
                  end->parameter = 0.5f;
                  EXPECT_EQ((Vector3{0, 666, 0}), end->GetPointSafe());
              }));
}

TEST(Rail, AnchorBlends)
{
    const float anchors[] = {0.2f, 0.8f};
    // The weight is the distance from the previous anchor over the gap. On a loop the gap from 0.8
    // to 0.2 is 0.4, so 0.1 gives 0.3 / 0.4 = 0.75; between the two open anchors 0.5 gives 0.3 /
    // 0.6 = 0.5. The anchors must be ascending.
    const struct
    {
        bool loop;
        float t;
        int32_t previous, next;
        float u;
    } cases[] = {
        {true, 0.1f, 1, 0, 0.75f},  // looped: from the 0.8 anchor towards the 0.2 one
        {true, 0.9f, 1, 0, 0.25f},  // past the last anchor on a loop
        {false, 0.1f, 0, 0, 0.0f},  // open: before the first anchor, its rotation
        {false, 0.9f, 1, 1, 0.0f},  // open: after the last anchor, its rotation
        {false, 0.5f, 0, 1, 0.5f},
    };
    for (const auto& c : cases)
    {
        const Game::AnchorBlend b = Game::FindAnchorBlend(anchors, 2, c.loop, c.t);
        EXPECT_EQ(c.previous, b.previous) << c.t << " loop " << c.loop;
        EXPECT_EQ(c.next, b.next) << c.t << " loop " << c.loop;
        // When both indices are the same, an anchor is blended with itself and the weight has no
        // effect, so it is not checked.
        if (b.previous != b.next)
        {
            EXPECT_NEAR(c.u, b.u, 1e-5f) << c.t << " loop " << c.loop;
        }
    }
}

TEST(Rail, EveryAnchorOfALongRailTakesPartInTheBlend)
{
    ASSERT_EQ("", RaisedBy([] {
                  // More anchors than a small fixed table would hold: the
                  // stretch past the 64th is blended from its own anchors.
                  const int32_t count = 70;
                  Game::Rail* rail = MakeRail(StraightPath(), 1);
                  // The anchors arrive after MakeRail has prepared the rail. That is fine here
                  // because they are created in ascending order and need no sorting.
                  rail->anchors = Game::NewArray<Game::RailAnchor*>(count);
                  for (int32_t i = 0; i < count; ++i)
                  {
                      Game::RailAnchor* a = xentra_new<Game::RailAnchor>();
                      a->parameter = static_cast<float>(i) / static_cast<float>(count);
                      rail->anchors.At(i) = a;
                  }
                  // With anchors at i / 70, 0.95 x 70 = 66.5 lies halfway between anchors 66 and
                  // 67. 0.995 x 70 = 69.65 is past the last one, and on an open path that holds
                  // anchor 69.
                  const Game::AnchorBlend late = rail->AnchorBlendAt(0.95f);
                  EXPECT_EQ(66, late.previous);
                  EXPECT_EQ(67, late.next);
                  EXPECT_NEAR(0.5f, late.u, 1e-3f);
                  const Game::AnchorBlend end = rail->AnchorBlendAt(0.995f);
                  EXPECT_EQ(69, end.previous);
                  EXPECT_EQ(69, end.next);
              }));
}

TEST(Rail, DamagedAnchorParametersStillSortAsAnOrdering)
{
    ASSERT_EQ("", RaisedBy([] {
                  const float nan = std::numeric_limits<float>::quiet_NaN();
                  // Six of the 17 values are NaN and 0.2 occurs twice. A plain "less than" is
                  // false for NaN in both directions, which is no valid ordering for a sort, so
                  // the comparison has to give NaN a fixed place.
                  const float given[] = {0.8f, nan, 0.2f, nan, 0.5f, 0.2f, nan, 0.9f, 0.1f, nan, 0.3f, 0.7f, nan, 0.4f, 0.6f, nan, 0.05f};
                  const int32_t count = static_cast<int32_t>(std::size(given));
                  Game::Rail* rail = MakeRail(StraightPath(), 1);
                  rail->anchors = Game::NewArray<Game::RailAnchor*>(count);
                  for (int32_t i = 0; i < count; ++i)
                  {
                      Game::RailAnchor* a = xentra_new<Game::RailAnchor>();
                      a->parameter = given[i];
                      rail->anchors.At(i) = a;
                  }
                  // This second call does the sorting; the one inside MakeRail ran before the rail
                  // had anchors.
                  rail->Prepare();
                  // NaN first, as the runtime orders floats, then the numbers ascending.
                  int32_t nans = 0;
                  while (nans < count && std::isnan(rail->anchors.At(nans)->parameter))
                      ++nans;
                  EXPECT_EQ(6, nans);
                  // Starts at the second number, since a comparison with NaN on either side would
                  // fail. "At most" rather than "less" allows for the repeated 0.2.
                  for (int32_t i = nans + 1; i < count; ++i)
                      EXPECT_LE(rail->anchors.At(i - 1)->parameter, rail->anchors.At(i)->parameter) << i;
              }));
}

// Not a path, but as lean: the catcher over a hand-made touch list.
TEST(TouchCatcher, ClaimsEveryNewTouchAndRemembersTheLast)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::TouchCatcher* catcher = xentra_new<Game::TouchCatcher>();
                  // The list is reused for three calls with only the phases changed, as if three
                  // frames passed. The catcher compares touch objects, so the same records must
                  // stay in it.
                  XentraListRef<Game::TouchRecord*> touches = Game::NewList<Game::TouchRecord*>();
                  Game::TouchRecord* first = Game::TouchRecord::New();
                  Game::TouchRecord* second = Game::TouchRecord::New();
                  Game::TouchRecord* taken = Game::TouchRecord::New();
                  for (Game::TouchRecord* t : {first, taken, second})
                  {
                      t->phase = Game::TouchRecord::kBegan;
                      Game::ListAdd(touches, t);
                  }
                  // Stands for a touch another handler took before the catcher ran.
                  taken->claimed = true;
                  catcher->HandleTouches(touches.Get());
                  EXPECT_TRUE(first->claimed);
                  EXPECT_TRUE(second->claimed);
                  // There is one slot for the caught touch, so of two new touches in a single call
                  // the later one in the list replaces the earlier.
                  EXPECT_EQ(second, catcher->caughtTouch);

                  // The earlier one ends: still claimed, nothing forgotten; the caught one ends: forgotten.
                  first->phase = Game::TouchRecord::kEnded;
                  second->phase = Game::TouchRecord::kHeld;
                  catcher->HandleTouches(touches.Get());
                  EXPECT_TRUE(first->claimed);
                  EXPECT_EQ(second, catcher->caughtTouch);
                  // Only the end of the touch held in the slot empties it; the end of the first
                  // one, above, left the slot alone.
                  second->phase = Game::TouchRecord::kEnded;
                  catcher->HandleTouches(touches.Get());
                  EXPECT_EQ(nullptr, catcher->caughtTouch);
              }));
}

TEST(PathRange, InsideWithinItsDistanceAndProgressAlongTheStretch)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::PathRange* range = xentra_new<Game::PathRange>();
                  // The distance limit is not set in this test: Ctor leaves it switched on with a
                  // maximum of 1, which the values 1.0 and 1.01 below bracket.
                  range->Ctor();
                  range->path = StraightPath();
                  // On the straight path the stretch from 0.25 to 0.75 runs from x = 0.75 to x =
                  // 2.25.
                  range->start = 0.25f;
                  range->end = 0.75f;
                  // Exactly maxDistance away still counts.
                  EXPECT_TRUE(range->IsInside(Vector3{1.5f, 1.0f, 0}));
                  EXPECT_FALSE(range->IsInside(Vector3{1.5f, 1.01f, 0}));
                  // This point lies on the path, but at parameter 0.1, before the stretch. Being
                  // near is not enough to be inside.
                  EXPECT_FALSE(range->IsInside(Vector3{0.3f, 0, 0}));
                  // Progress is measured within the stretch: (0.5 - 0.25) / (0.75 - 0.25) = 0.5.
                  // Points before or after it are clamped to 0 or 1.
                  EXPECT_NEAR(0.5f, range->GetRangeParameter(Vector3{1.5f, 0.5f, 0}), 1e-3f);
                  EXPECT_EQ(0.0f, range->GetRangeParameter(Vector3{0.1f, 0, 0}));
                  EXPECT_EQ(1.0f, range->GetRangeParameter(Vector3{2.9f, 0, 0}));
                  // Too far away also answers 0, although x lies in the middle. A result of 0
                  // alone therefore does not tell a caller whether the point is at the start or
                  // out of reach; IsInside does.
                  EXPECT_EQ(0.0f, range->GetRangeParameter(Vector3{1.5f, 5, 0}));
                  range->limitDistance = false;
                  EXPECT_TRUE(range->IsInside(Vector3{1.5f, 50, 0}));
              }));
    using T = Game::PathRangeTrigger;
    // The last flag marks the first evaluation. Being inside then still fires enter, but being
    // outside fires nothing even if the old state said inside, so no exit comes without an enter
    // before it.
    const struct
    {
        bool was, now, initial;
        T::Fired fired;
    } cases[] = {{false, true, true, T::kEnter}, {true, true, false, T::kStay}, {true, false, false, T::kExit},
                 {true, false, true, T::kNone},  {false, false, false, T::kNone}};
    for (const auto& c : cases)
        EXPECT_EQ(c.fired, T::EventFor(c.was, c.now, c.initial)) << c.was << c.now << c.initial;
}

TEST(RotationCurves, InfiniteTimesReadTwiceTheDurationAndEmptyCurvesGiveZero)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::RotationCurves* curves = xentra_new<Game::RotationCurves>();
                  curves->Ctor();
                  // The times read in this test fall on or beyond the end keys, so the expected
                  // angles do not depend on the shape between keys.
                  const float ramp[3][2] = {{0.0f, 0.0f}, {1.5f, 30.0f}, {3.0f, 60.0f}};
                  const float shortRamp[2][2] = {{0.0f, 0.0f}, {1.5f, 30.0f}};
                  curves->curveX = Game::NewFlatCurve(shortRamp, 2);
                  curves->curveY = Game::NewFlatCurve(ramp, 3);
                  // A count of 0 makes a curve without keys, even though an array is passed.
                  curves->curveZ = Game::NewFlatCurve(ramp, 0);
                  curves->scaleY = true;
                  // The longest curve ends at 3: infinity reads 6 and -6.
                  EXPECT_EQ(3.0f, curves->GetDuration());
                  const Vector3 late = curves->Angles(INFINITY, 2.0f);
                  // The x curve ends at 1.5 and holds its last value, 30, at time 6. It is not
                  // doubled by the scale of 2, because only scaleY is set.
                  EXPECT_FLOAT_EQ(30.0f, late.x);
                  EXPECT_FLOAT_EQ(120.0f, late.y); // scaled by 2
                  EXPECT_EQ(0.0f, late.z);         // no keys
                  const Vector3 early = curves->Angles(-INFINITY, 1.0f);
                  EXPECT_FLOAT_EQ(0.0f, early.x);
                  // Normalised past 1 reads the full duration.
                  const VelmoEngine::Quaternion a = curves->EvaluateNormalized(1.3f, 1.0f), b = curves->Evaluate(3.0f, 1.0f);
                  // A quaternion and its negative are the same rotation, so the absolute dot
                  // product is compared with 1.
                  EXPECT_GT(std::fabs(VelmoEngine::Quaternion::Dot(a, b)), 0.99999f);
              }));
}
} // namespace

// The mesh bender's spacing, frames and cross-section: a 1-unit path in
// quarters of its length ends after four pieces (the last just past the
// end); a parameter step of 0 is the clamped 0.001; each cross-section
// anchor maps its edge's span of the piece.
TEST(SplineMeshBender, PiecesFramesAndCrossSection)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::SplineMeshBender* bender = xentra_new<Game::SplineMeshBender>();
                  xentra_runtime_object_init(bender);
                  // The path is straight and 1 unit long, so parameter and distance are the same
                  // number and steps can be checked directly against segmentLength.
                  bender->path = MakePath({{0, 0, 0}, {1.0f / 3, 0, 0}, {2.0f / 3, 0, 0}, {1, 0, 0}});
                  bender->segmentLength = 0.25f;
                  float t = 0.0f;
                  int pieces = 0;
                  // The limit of 10 ends the loop if NextParameter stops advancing. The bound of
                  // 0.9999 instead of 1 keeps rounding just short of the end from adding a sliver
                  // piece.
                  for (; pieces < 10 && t < 0.9999f; ++pieces)
                  {
                      const float next = bender->NextParameter(t);
                      EXPECT_NEAR(0.25f, next - t, 0.0015f) << pieces;
                      t = next;
                  }
                  EXPECT_EQ(4, pieces);
                  EXPECT_GE(t, 1.0f);
                  EXPECT_LT(t, 1.0021f);
                  bender->segmentLength = 50.0f; // clamped to 10: runs to the end and one step past
                  const float whole = bender->NextParameter(0.0f);
                  EXPECT_GT(whole, 1.0f);
                  EXPECT_LT(whole, 1.0021f);
                  // From here the step is in parameter units and segmentLength, still 50, has no
                  // influence. The step is clamped to between 0.001 and 1, but the sum is not: 0.5
                  // + 1 = 1.5 is returned as it is.
                  bender->useParameterStep = true;
                  bender->parameterStep = 0.0f;
                  EXPECT_FLOAT_EQ(0.501f, bender->NextParameter(0.5f));
                  bender->parameterStep = 3.0f;
                  EXPECT_FLOAT_EQ(1.5f, bender->NextParameter(0.5f));

                  // Frames: on the path, along it, z scaled; past the end held at 0.9999.
                  VelmoEngine::Matrix4x4 frame = bender->FrameAt(0.5f, 2.0f);
                  ExpectNear({0.5f, 0, 0}, frame.MultiplyPoint3x4({0, 0, 0}), 1e-4f, "origin");
                  // The frame's local z axis runs along the path, so with a scale of 2 one local
                  // unit covers 2 along x.
                  ExpectNear({0.5f + 2.0f, 0, 0}, frame.MultiplyPoint3x4({0, 0, 1}), 1e-3f, "along");
                  ExpectNear({0.9999f, 0, 0}, bender->FrameAt(3.0f, 1.0f).MultiplyPoint3x4({0, 0, 0}), 1e-4f, "held");

                  VelmoEngine::Bounds box{};
                  box.Ctor({0, 1, 0}, {2, 2, 1}); // x -1..1, y 0..2
                  // The uv picks a quarter of v and the place in the box sets the point within it.
                  // At (0, 0.5) heights 0 to 2 run from 0.25 down to 0; at (0.5, 1) x from -1 to 1
                  // runs from 0.75 to 1; at (1, 0.5) half height gives 0.5 + 0.125. The last uv is
                  // equally far from (0, 0.5), (0.5, 1) and (0.5, 0.5) and answers as the first.
                  const struct
                  {
                      Vector3 p;
                      VelmoEngine::Vector2 uv;
                      float v;
                  } rows[] = {{{0, 0, 0}, {0, 0.5f}, 0.25f},    {{0, 2, 0}, {0.1f, 0.4f}, 0.0f},  {{-1, 0, 0}, {0.5f, 1}, 0.75f},
                              {{1, 0, 0}, {0.5f, 0.9f}, 1.0f},  {{0, 1, 0}, {1, 0.5f}, 0.625f}, {{0, 0, 0}, {0.5f, 0.5f}, 0.375f},
                              {{0, 0, 0}, {0.25f, 0.75f}, 0.25f}};
                  for (const auto& row : rows)
                      EXPECT_FLOAT_EQ(row.v, Game::SplineMeshBender::CrossSectionV(box, row.p, row.uv)) << row.uv.x << " " << row.uv.y;

                  // A flat piece (no height): its edge vertices take the span's start, not 0/0.
                  VelmoEngine::Bounds flat{};
                  flat.Ctor({0, 0, 0}, {2, 0, 1});
                  EXPECT_FLOAT_EQ(0.25f, Game::SplineMeshBender::CrossSectionV(flat, {-1, 0, 0}, {0, 0}));
                  EXPECT_FLOAT_EQ(0.5f, Game::SplineMeshBender::CrossSectionV(flat, {1, 0, 0}, {1, 0.5f}));
              }));
}
