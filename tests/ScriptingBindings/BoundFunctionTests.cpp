// Bound functions called through the internal-call table, as the managed
// wrappers call them: conversions, receiver checks and argument checks.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Platform/UserDefaults/UserDefaults.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Mono/Bindings/ApplicationBindings.h"
#include "Runtime/Mono/Bindings/InputBindings.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Mono/Bindings/ObjectBindings.h"
#include "Runtime/Mono/Bindings/SceneBindings.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingClassRegistries.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PlatformBridge.h"
#include "Runtime/Utilities/Random.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace bound_function_tests
{

namespace
{
// Internal calls take managed objects as base-class pointers, so a TestWrapper can be passed
// wherever the engine expects one of its own handles or object wrappers.
typedef XentraObject* Obj;

// Registers the three manager classes without creating any manager. A test that needs one makes it
// with MakeGameManager, and others rely on its absence, such as the colour space answering -1.
class BoundFunctionTest : public BindingsObjectModelTest
{
protected:
    void RegisterClasses() override
    {
        TimeManager::RegisterClass();
        InputManager::RegisterClass();
        PlayerSettings::RegisterClass();
    }
    void SetUp() override
    {
        // The base start comes first because the resets need a running runtime. Touch state and
        // log entries outlive a single test, so they are cleared here; the log goes last, which
        // drops whatever the start itself wrote.
        BindingsObjectModelTest::SetUp();
        ResetTouches();
        ClearTouchSlots();
        ClearCapturedLogs();
    }

    // Returns the transform of a new active root node; its game object is reached with
    // GetGameObjectPtr.
    static Transform* NewTransform(const char* name) { return static_cast<Transform*>(NewNode(name)->QueryTransform()); }
};

// An absolute tolerance, meant for values around one. A NaN on either side makes the comparison
// false, so it fails the expectation.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-5f; }
// Compares component by component, so a quaternion and its negative differ here although they
// describe the same rotation. The sign is therefore part of what the tests check.
bool Near(const Quaternionf& a, const Quaternionf& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w); }
bool Near(const Vector3f& a, const Vector3f& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }

} // namespace

// These calls take their vectors by address and write the result through the last pointer, as
// managed ref and out parameters arrive. None of them raises on degenerate input, so they can be
// called directly, without Raise.
TEST_F(BoundFunctionTest, QuaternionAndVectorCallsFollowTheirRules)
{
    auto angleAxis = BoundFunction<void (*)(float, const Vector3f*, Quaternionf*)>(
        "VelmoEngine.Quaternion::INTERNAL_CALL_AngleAxis(System.Single,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)");
    auto lerp = BoundFunction<void (*)(const Quaternionf*, const Quaternionf*, float, Quaternionf*)>(
        "VelmoEngine.Quaternion::INTERNAL_CALL_Lerp(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&,System.Single,VelmoEngine.Quaternion&)");
    auto inverse = BoundFunction<void (*)(const Quaternionf*, Quaternionf*)>(
        "VelmoEngine.Quaternion::INTERNAL_CALL_Inverse(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&)");
    auto look = BoundFunction<void (*)(const Vector3f*, const Vector3f*, Quaternionf*)>(
        "VelmoEngine.Quaternion::INTERNAL_CALL_LookRotation(VelmoEngine.Vector3&,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)");
    auto toEuler = BoundFunction<void (*)(const Quaternionf*, Vector3f*)>(
        "VelmoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(VelmoEngine.Quaternion&,VelmoEngine.Vector3&)");
    Quaternionf q;
    Vector3f zero(0, 0, 0);
    // An axis of zero length has no direction to turn about, so the result is identity and not
    // NaN.
    angleAxis(90.0f, &zero, &q);
    EXPECT_TRUE(Near(q, Quaternionf::identity()));
    Vector3f up(0, 2, 0);
    // The axis has length 2, so it must be normalised first. Half of 90 degrees is 45, whose sine
    // and cosine are both about 0.7071, on y and w. Without normalising, y would come out as
    // 1.414.
    angleAxis(90.0f, &up, &q);
    EXPECT_TRUE(Near(q, Quaternionf(0, std::sqrt(0.5f), 0, std::sqrt(0.5f))));

    Quaternionf a(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    Quaternionf minusA = -a;
    // Both ends are the same rotation with opposite signs, so their dot product is -1. A plain
    // midpoint would be the zero quaternion; flipping one end first gives back `a`.
    lerp(&a, &minusA, 0.5f, &q);
    EXPECT_TRUE(Near(q, a));

    Quaternionf raw(1, 2, 3, 4);
    // The inverse is the bare conjugate, without dividing by the squared length. For (1, 2, 3, 4)
    // that length is 30, and a full inverse would give x = -1/30 and w = 4/30 in place of -1 and
    // 4.
    inverse(&raw, &q);
    EXPECT_EQ(q.x, -1.0f);
    EXPECT_EQ(q.w, 4.0f);

    Vector3f forward(0, 0, 0);
    Vector3f worldUp(0, 1, 0);
    // A zero viewing vector gives identity and a log entry, not an exception.
    look(&forward, &worldUp, &q);
    EXPECT_TRUE(Near(q, Quaternionf::identity()));
    EXPECT_TRUE(WasLogged("Look rotation viewing vector is zero"));
    Vector3f along(0, 3, 0);
    // Forward is parallel to up here, so their cross product is zero and gives no side axis. The
    // result must still turn the z axis onto the viewing direction.
    look(&along, &worldUp, &q);
    EXPECT_TRUE(Near(RotateVectorByQuat(q, Vector3f(0, 0, 1)), Vector3f(0, 1, 0)));

    Quaternionf tiny(0, 0, 0, 1e-7f);
    // Filled with nines so that a zero result proves the function wrote its output. The squared
    // length of `tiny` is about 1e-14, too small to normalise by in a meaningful way.
    Vector3f euler(9, 9, 9);
    toEuler(&tiny, &euler);
    EXPECT_TRUE(Near(euler, Vector3f(0, 0, 0)));

    auto contains = BoundFunction<bool (*)(const AABB*, const Vector3f*)>(
        "VelmoEngine.Bounds::INTERNAL_CALL_Internal_Contains(VelmoEngine.Bounds&,VelmoEngine.Vector3&)");
    auto closest = BoundFunction<void (*)(const AABB*, const Vector3f*, Vector3f*)>(
        "VelmoEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint(VelmoEngine.Bounds&,VelmoEngine.Vector3&,VelmoEngine.Vector3&)");
    // Centre and half extents: the box reaches from -1 to 1 on each axis. The point at x = 1 lies
    // on the face and counts as inside.
    AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Vector3f onFace(1, 0, 0);
    Vector3f outside(3, 0.5f, 0);
    EXPECT_TRUE(contains(&box, &onFace));
    EXPECT_FALSE(contains(&box, &outside));
    Vector3f c;
    // Each axis is clamped to the box on its own: x goes from 3 to 1, while 0.5 and 0 already lie
    // within it.
    closest(&box, &outside, &c);
    EXPECT_TRUE(Near(c, Vector3f(1, 0.5f, 0)));

    auto trs = BoundFunction<void (*)(const Vector3f*, const Quaternionf*, const Vector3f*, Matrix4x4f*)>(
        "VelmoEngine.Matrix4x4::INTERNAL_CALL_TRS(VelmoEngine.Vector3&,VelmoEngine.Quaternion&,VelmoEngine.Vector3&,VelmoEngine.Matrix4x4&)");
    auto invert = BoundFunction<void (*)(const Matrix4x4f*, Matrix4x4f*)>(
        "VelmoEngine.Matrix4x4::INTERNAL_CALL_Inverse(VelmoEngine.Matrix4x4&,VelmoEngine.Matrix4x4&)");
    Vector3f position(1, 2, 3);
    Vector3f scale(2, 2, 2);
    Matrix4x4f m;
    Matrix4x4f inv;
    // `a` turns 90 degrees about y. The point (4, 5, 6) is scaled to (8, 10, 12), turned to (12,
    // 10, -8) and moved to (13, 12, -5); the inverse has to bring it back through all three steps.
    trs(&position, &a, &scale, &m);
    invert(&m, &inv);
    EXPECT_TRUE(Near(inv.MultiplyPoint3(m.MultiplyPoint3(Vector3f(4, 5, 6))), Vector3f(4, 5, 6)));
}

// Checks the bounds of the draws and when the generator advances. No seed is set, so the drawn
// values themselves are left open.
TEST_F(BoundFunctionTest, RandomRangesDrawAsSpecified)
{
    auto rangeInt = BoundFunction<int32_t (*)(int32_t, int32_t)>("VelmoEngine.Random::RandomRangeInt(System.Int32,System.Int32)");
    auto value = BoundFunction<float (*)()>("VelmoEngine.Random::get_value()");
    RandState before = GetGlobalRandom();
    // An empty range answers its lower bound without drawing, so the state word compared on the
    // next line stays as it was. A draw here would shift every later number of a seeded sequence.
    EXPECT_EQ(rangeInt(5, 5), 5);
    EXPECT_EQ(GetGlobalRandom().w, before.w);
    for (int i = 0; i < 200; ++i)
    {
        // With the bounds reversed, the first stays inclusive and the second exclusive: (10, 0)
        // gives 10 down to 1 and never 0.
        int32_t down = rangeInt(10, 0);
        EXPECT_GE(down, 1);
        EXPECT_LE(down, 10);
        // The full range: the difference is taken unsigned, never overflowing.
        rangeInt(INT32_MIN, INT32_MAX);
        float u = value();
        EXPECT_GE(u, 0.0f);
        // Unlike the integer range, the float range includes its upper end, so 1.0 is accepted.
        EXPECT_LE(u, 1.0f);
    }
}

// Follows one gradient handle from an empty wrapper through construction, evaluation and refused
// key arrays to a repeated cleanup.
TEST_F(BoundFunctionTest, GradientsEvaluateAndGuardTheirKeys)
{
    auto init = BoundFunction<void (*)(Obj)>("VelmoEngine.Gradient::Init()");
    auto cleanup = BoundFunction<void (*)(Obj)>("VelmoEngine.Gradient::Cleanup()");
    auto evaluate = BoundFunction<void (*)(Obj, float, ColorRGBAf*)>(
        "VelmoEngine.Gradient::INTERNAL_CALL_Evaluate(VelmoEngine.Gradient,System.Single,VelmoEngine.Color&)");
    auto setAlpha = BoundFunction<void (*)(Obj, XentraArray*)>("VelmoEngine.Gradient::set_alphaKeys(VelmoEngine.GradientAlphaKey[])");
    auto getAlpha = BoundFunction<XentraArray* (*)(Obj)>("VelmoEngine.Gradient::get_alphaKeys()");
    TestWrapper* handle = NewWrapper(nullptr);
    // The native pointer is still null, so the call raises before it touches a gradient. It goes
    // through Raise because the exception needs a managed call around it.
    EXPECT_EQ(Raise([&] { ColorRGBAf c; evaluate(handle, 0.5f, &c); }).message, "GetRef");
    init(handle);
    // Init stored the new gradient in the wrapper's pointer field. The test uses it directly to
    // set keys and read counts without going through the bindings.
    Gradient* g = static_cast<Gradient*>(handle->m_NativeObject);
    Gradient::ColorKey keys[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(0, 0, 0, 1), 1.0f}};
    g->SetColorKeys(keys, 2);
    ColorRGBAf c;
    // White at 0 and black at 1 blend to 0.5 halfway. The alpha of 1 comes from the keys a new
    // gradient starts with, since the test has set none.
    evaluate(handle, 0.5f, &c);
    EXPECT_TRUE(Near(c.r, 0.5f) && Near(c.g, 0.5f) && Near(c.a, 1.0f));
    g->SetMode(Gradient::kGradientModeFixed);
    // Fixed mode does not blend: a time between two keys takes the colour of the later one, here
    // black at 1.0.
    evaluate(handle, 0.5f, &c);
    EXPECT_EQ(c.r, 0.0f);
    // Times before the first key are held at it, so -3 gives white.
    evaluate(handle, -3.0f, &c);
    EXPECT_EQ(c.r, 1.0f);

    XentraArray* alphas = getAlpha(handle);
    ASSERT_EQ(alphas->GetLength(), 2u);
    EXPECT_EQ(static_cast<Gradient::AlphaKey*>(alphas->GetElements())[1].time, 1.0f);
    // Taken from the array the getter returned, so that the new array has the element class the
    // setter works with.
    XentraClass* alphaKeyClass = xentra_object_get_class(alphas)->GetElementClass();
    XentraArray* nine = xentra_array_new(alphaKeyClass, 9);
    // One key over the limit of eight. The whole array is refused with a log entry and the two old
    // keys stay; it is not cut down to eight.
    setAlpha(handle, nine);
    EXPECT_TRUE(WasLogged("Max number of alpha keys is 8 (given 9)"));
    EXPECT_EQ(g->GetNumAlphaKeys(), 2);
    // A null array is logged as well and raises nothing.
    setAlpha(handle, nullptr);
    EXPECT_TRUE(WasLogged("SetKeys: Invalid input AlphaKey array"));
    cleanup(handle);
    EXPECT_EQ(handle->m_NativeObject, nullptr);
    // The pointer is null by now, and a second cleanup must accept that, because a finaliser may
    // follow an explicit release.
    cleanup(handle);
}

// Covers the order of the index and receiver checks, the sorting and filtering of keys at
// construction, and arrays that hold no keys.
TEST_F(BoundFunctionTest, CurvesSortTheirKeysAndCheckIndicesFirst)
{
    auto init = BoundFunction<void (*)(Obj, XentraArray*)>("VelmoEngine.AnimationCurve::Init(VelmoEngine.Keyframe[])");
    auto getKey = BoundFunction<void (*)(Obj, int32_t, KeyframeTpl<float>*)>(
        "VelmoEngine.AnimationCurve::INTERNAL_CALL_GetKey_Internal(VelmoEngine.AnimationCurve,System.Int32,VelmoEngine.Keyframe&)");
    auto length = BoundFunction<int32_t (*)(Obj)>("VelmoEngine.AnimationCurve::get_length()");
    auto getKeys = BoundFunction<XentraArray* (*)(Obj)>("VelmoEngine.AnimationCurve::GetKeys()");
    auto evaluate = BoundFunction<float (*)(Obj, float)>("VelmoEngine.AnimationCurve::Evaluate(System.Single)");
    auto cleanup = BoundFunction<void (*)(Obj)>("VelmoEngine.AnimationCurve::Cleanup()");
    TestWrapper* empty = NewWrapper(nullptr);
    KeyframeTpl<float> k;
    // A negative index is wrong for any curve, so it is refused before the handle is looked at: -1
    // on an empty handle reports GetKey. Index 0 passes that check and fails on the missing curve
    // with GetRef. Comparing with the upper bound needs the curve itself.
    EXPECT_EQ(Raise([&] { getKey(empty, -1, &k); }).klass, "System.IndexOutOfRangeException");
    EXPECT_EQ(Raise([&] { getKey(empty, -1, &k); }).message, "GetKey");
    EXPECT_EQ(Raise([&] { getKey(empty, 0, &k); }).message, "GetRef");

    XentraClass* keyframe = xentra_class_from_name(
        xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.CoreModule.dll")), "VelmoEngine", "Keyframe");
    XentraArray* keys = xentra_array_new(keyframe, 3);
    KeyframeTpl<float>* data = static_cast<KeyframeTpl<float>*>(keys->GetElements());
    // The keys are given out of order, with a NaN time between them. NaN has no place in a sorted
    // order, so that key is dropped and two remain: time 0, then time 2.
    data[0] = KeyframeTpl<float>(2.0f, 20.0f);
    data[1] = KeyframeTpl<float>(NAN, 1.0f);
    data[2] = KeyframeTpl<float>(0.0f, 0.0f);
    TestWrapper* curve = NewWrapper(nullptr);
    init(curve, keys);
    EXPECT_EQ(length(curve), 2);
    getKey(curve, 0, &k);
    EXPECT_EQ(k.time, 0.0f);
    // Index 2 equals the length, one past the last key.
    EXPECT_EQ(Raise([&] { getKey(curve, 2, &k); }).message, "GetKey");
    XentraArray* copy = getKeys(curve);
    ASSERT_EQ(copy->GetLength(), 2u);
    // The returned array follows the sorted order, so its second element is the key that was given
    // first.
    EXPECT_EQ(static_cast<KeyframeTpl<float>*>(copy->GetElements())[1].value, 20.0f);
    // Time 1 lies halfway between (0, 0) and (2, 20), where a straight line gives 10. The wide
    // tolerance leaves room for the curve's tangents.
    EXPECT_NEAR(evaluate(curve, 1.0f), 10.0f, 2.5f);
    cleanup(curve);
    // An array of other elements is refused, never read past its end.
    XentraArray* wrongElements = xentra_array_new(xentra_core_classes().single, 5);
    // Five 4-byte elements hold 20 bytes, whereas five 16-byte keys would take 80. The handle
    // still gets a curve, with no keys in it, so length answers 0 and does not raise.
    init(curve, wrongElements);
    EXPECT_EQ(length(curve), 0);
    EXPECT_TRUE(WasLogged("Array elements of 4 bytes given where 16-byte keys are expected"));
    cleanup(curve);
    // A null array is a normal way to ask for an empty curve. Its key array then has length zero
    // and is not null.
    init(curve, nullptr);
    EXPECT_EQ(length(curve), 0);
    EXPECT_EQ(getKeys(curve)->GetLength(), 0u);
    cleanup(curve);
}

// Contrasts handles whose calls raise on a missing native record with those that answer a default:
// rect offsets and operations raise, the keyboard getters do not.
TEST_F(BoundFunctionTest, RectOffsetsAndHandlesWithoutRecords)
{
    auto init = BoundFunction<void (*)(Obj)>("VelmoEngine.RectOffset::Init()");
    auto setLeft = BoundFunction<void (*)(Obj, int32_t)>("VelmoEngine.RectOffset::set_left(System.Int32)");
    auto setRight = BoundFunction<void (*)(Obj, int32_t)>("VelmoEngine.RectOffset::set_right(System.Int32)");
    auto horizontal = BoundFunction<int32_t (*)(Obj)>("VelmoEngine.RectOffset::get_horizontal()");
    auto vertical = BoundFunction<int32_t (*)(Obj)>("VelmoEngine.RectOffset::get_vertical()");
    auto cleanup = BoundFunction<void (*)(Obj)>("VelmoEngine.RectOffset::Cleanup()");
    TestWrapper* offset = NewWrapper(nullptr);
    EXPECT_EQ(Raise([&] { horizontal(offset); }).message, "GetRef");
    init(offset);
    setLeft(offset, 3);
    setRight(offset, 4);
    // Left 3 and right 4 add up to 7. The vertical sum is still 0, because a new record starts
    // with zero offsets.
    EXPECT_EQ(horizontal(offset), 7);
    EXPECT_EQ(vertical(offset), 0);
    // Sums past the int range wrap around as the scripts' own sums do.
    auto setTop = BoundFunction<void (*)(Obj, int32_t)>("VelmoEngine.RectOffset::set_top(System.Int32)");
    auto setBottom = BoundFunction<void (*)(Obj, int32_t)>("VelmoEngine.RectOffset::set_bottom(System.Int32)");
    // INT32_MAX + 1 wraps to INT32_MIN, and INT32_MAX twice makes 2^32 - 2, which reads as -2.
    // Signed overflow is undefined in C++, so the native sum cannot rest on plain int addition.
    struct SumCase
    {
        int32_t first;
        int32_t second;
        int32_t sum;
    } sums[] = {{INT32_MAX, 1, INT32_MIN}, {INT32_MIN, -1, INT32_MAX}, {INT32_MAX, INT32_MAX, -2}, {-5, 3, -2}};
    for (const SumCase& c : sums)
    {
        // The same pair goes to both axes, so one table checks the horizontal and the vertical
        // sum.
        setLeft(offset, c.first);
        setRight(offset, c.second);
        setTop(offset, c.first);
        setBottom(offset, c.second);
        EXPECT_EQ(horizontal(offset), c.sum) << c.first << " + " << c.second;
        EXPECT_EQ(vertical(offset), c.sum) << c.first << " + " << c.second;
    }
    cleanup(offset);

    auto isDone = BoundFunction<bool (*)(Obj)>("VelmoEngine.AsyncOperation::get_isDone()");
    auto destroy = BoundFunction<void (*)(Obj)>("VelmoEngine.AsyncOperation::InternalDestroy()");
    TestWrapper* operation = NewWrapper(nullptr);
    Raised r = Raise([&] { isDone(operation); });
    EXPECT_EQ(r.klass, "System.NullReferenceException");
    EXPECT_EQ(r.message, "GetRef");
    // Releasing accepts both a handle without a record and a null handle, where the getter above
    // raises. The call first passes the test support's replacement, which forwards both to the
    // engine.
    destroy(operation);
    destroy(nullptr);

    auto text = BoundFunction<XentraString* (*)(Obj)>("VelmoEngine.TouchScreenKeyboard::get_text()");
    auto active = BoundFunction<bool (*)(Obj)>("VelmoEngine.TouchScreenKeyboard::get_active()");
    TestWrapper* keyboard = NewWrapper(nullptr);
    // A keyboard handle without a record reads as closed and empty.
    EXPECT_EQ(xentra_string_to_utf8(text(keyboard)), "");
    EXPECT_FALSE(active(keyboard));
}

// Checks the index limits of the input calls from both sides, then how a short key press is
// reported.
TEST_F(BoundFunctionTest, InputChecksKeysButtonsAndTouchIndices)
{
    // The key state set further down lives in this manager, so it has to exist before the calls
    // run.
    InputManager* input = MakeGameManager<InputManager>(kInputManager);
    auto key = BoundFunction<bool (*)(int32_t)>("VelmoEngine.Input::GetKeyInt(System.Int32)");
    auto button = BoundFunction<bool (*)(int32_t)>("VelmoEngine.Input::GetMouseButton(System.Int32)");
    auto buttonDown = BoundFunction<bool (*)(int32_t)>("VelmoEngine.Input::GetMouseButtonDown(System.Int32)");
    auto touch = BoundFunction<void (*)(int32_t, Touch*)>("VelmoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,VelmoEngine.Touch&)");
    auto lockState = BoundFunction<int32_t (*)()>("VelmoEngine.Cursor::get_lockState()");
    // Each row breaks one limit: below zero, or the first value past the end. For touches that is
    // the current count itself, one past the last valid index.
    struct Case
    {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { key(670); }, "Invalid KeyCode enum."},
        {[&] { key(-4); }, "Invalid KeyCode enum."},
        {[&] { button(-1); }, "Invalid mouse button index."},
        {[&] { button(7); }, "Invalid mouse button index."},
        {[&] { buttonDown(7); }, "Invalid mouse button index."},
        {[&] { Touch t; touch(GetTouchCount(), &t); }, "Index out of bounds."},
        {[&] { Touch t; touch(-1, &t); }, "Index out of bounds."},
    };
    for (const Case& c : cases)
    {
        Raised r = Raise(c.call);
        EXPECT_EQ(r.klass, "System.ArgumentException") << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    // Button 6 is the last one accepted, next to the refused 7, and key 0 is accepted too. The
    // inner expectations check the answers, and the empty class name shows that nothing was
    // raised.
    EXPECT_EQ(Raise([&] { EXPECT_FALSE(key(0)); EXPECT_FALSE(button(6)); }).klass, "");
    // No frame step runs between press and release, so both fall into the same frame. A query that
    // looked only at the held state would miss the press.
    input->SetKeyState(97, true);
    input->SetKeyState(97, false);
    EXPECT_TRUE(key(97)) << "a key pressed and released within the frame counts";
    EXPECT_EQ(lockState(), 0);
}

// Covers the two ways a transform's receiver can be missing, the limits of the child index, and
// LookAt with directions that determine no rotation by themselves.
TEST_F(BoundFunctionTest, TransformsUnwrapTheirReceiverAndCheckChildIndices)
{
    Transform* root = NewTransform("Root");
    Transform* child = NewTransform("Child");
    child->SetParent(root);
    TestWrapper* rootWrapper = NewWrapper(root);
    TestWrapper* gone = NewWrapper(nullptr);
    auto setPosition = BoundFunction<void (*)(Obj, const Vector3f*)>("VelmoEngine.Transform::INTERNAL_set_position(VelmoEngine.Vector3&)");
    auto getPosition = BoundFunction<void (*)(Obj, Vector3f*)>("VelmoEngine.Transform::INTERNAL_get_position(VelmoEngine.Vector3&)");
    auto getChild = BoundFunction<Obj (*)(Obj, int32_t)>("VelmoEngine.Transform::GetChild(System.Int32)");
    auto childCount = BoundFunction<int32_t (*)(Obj)>("VelmoEngine.Transform::get_childCount()");
    auto sibling = BoundFunction<int32_t (*)(Obj)>("VelmoEngine.Transform::GetSiblingIndex()");
    auto isChildOf = BoundFunction<bool (*)(Obj, Obj)>("VelmoEngine.Transform::IsChildOf(VelmoEngine.Transform)");
    auto lookAt = BoundFunction<void (*)(Obj, const Vector3f*, const Vector3f*)>(
        "VelmoEngine.Transform::INTERNAL_CALL_LookAt(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)");
    auto point = BoundFunction<void (*)(Obj, const Vector3f*, Vector3f*)>(
        "VelmoEngine.Transform::INTERNAL_CALL_TransformPoint(VelmoEngine.Transform,VelmoEngine.Vector3&,VelmoEngine.Vector3&)");

    Vector3f p(1, 2, 3);
    setPosition(rootWrapper, &p);
    Vector3f out;
    // The child sits at its parent's origin, so moving the root to (1, 2, 3) puts the child at the
    // same world position.
    getPosition(NewWrapper(child), &out);
    EXPECT_TRUE(Near(out, p));
    Vector3f local(1, 0, 0);
    // The root has no rotation and unit scale, so the local point (1, 0, 0) is simply moved by (1,
    // 2, 3) to (2, 2, 3).
    point(rootWrapper, &local, &out);
    EXPECT_TRUE(Near(out, Vector3f(2, 2, 3)));
    EXPECT_EQ(childCount(rootWrapper), 1);
    EXPECT_EQ(sibling(rootWrapper), 0);
    EXPECT_TRUE(isChildOf(NewWrapper(child), rootWrapper));

    // With one child, 1 is the first index past the end and -1 lies below the start.
    for (int32_t index : {1, -1})
        EXPECT_EQ(Raise([&] { getChild(rootWrapper, index); }).message, "Transform child out of bounds") << index;
    // A child reference that did not resolve is still inside the count: it answers null.
    root->GetChildrenInternal().push_back(DirectPPtr<Transform>(nullptr));
    EXPECT_EQ(childCount(rootWrapper), 2);
    // Starts as a non-null object, so that the null seen afterwards must have come from the call.
    Obj unresolved = rootWrapper;
    EXPECT_EQ(Raise([&] { unresolved = getChild(rootWrapper, 1); }).klass, "");
    EXPECT_EQ(unresolved, nullptr);
    // Takes the empty reference out again, so that the steps below and the teardown see only the
    // real child.
    root->GetChildrenInternal().pop_back();
    // Both a null wrapper and a wrapper with a null pointer count as missing, and so does a null
    // argument of IsChildOf. The message is empty here, unlike the "GetRef" of plain handles such
    // as gradients.
    for (const std::function<void()>& call : std::initializer_list<std::function<void()> >{
             [&] { getPosition(gone, &out); }, [&] { getPosition(nullptr, &out); }, [&] { childCount(gone); },
             [&] { isChildOf(rootWrapper, nullptr); }, [&] { getChild(gone, 0); }})
    {
        Raised r = Raise(call);
        EXPECT_EQ(r.klass, "System.NullReferenceException");
        EXPECT_EQ(r.message, "");
    }

    Quaternionf before = root->GetRotation();
    Vector3f upAxis(0, 1, 0);
    // The target is the root's own position, so the direction is zero and the rotation is left
    // alone.
    lookAt(rootWrapper, &p, &upAxis);
    EXPECT_TRUE(Near(root->GetRotation(), before));
    Vector3f above(1, 7, 3);
    // From (1, 2, 3) to (1, 7, 3) the direction is (0, 5, 0), parallel to the up axis. The z axis
    // must still end up pointing along it.
    lookAt(rootWrapper, &above, &upAxis);
    EXPECT_TRUE(Near(RotateVectorByQuat(root->GetRotation(), Vector3f(0, 0, 1)), Vector3f(0, 1, 0)));
}

// Checks how the log type maps to the entry's mode, which source position an entry names, and on
// which thread the context object is read.
TEST_F(BoundFunctionTest, DebugLogEntriesCarryTheirModeAndMainThreadContext)
{
    Transform* context = NewTransform("Context");
    TestWrapper* contextWrapper = NewWrapper(context);
    auto log = BoundFunction<void (*)(int32_t, XentraString*, Obj)>(
        "VelmoEngine.DebugLogHandler::Internal_Log(VelmoEngine.LogType,System.String,VelmoEngine.Object)");
    // Types outside 0 to 4, here 7 and -1, take the same mode as type 1, so a bad value from a
    // script still produces an entry.
    struct Case
    {
        int32_t type;
        int mode;
    } cases[] = {{0, 0x4100}, {1, 0x204000}, {2, 0x4200}, {3, 0x4400}, {4, 0x24000}, {7, 0x204000}, {-1, 0x204000}};
    for (const Case& c : cases)
    {
        // Cleared for each row, so that entry 0 belongs to this row and the size check catches a
        // second entry.
        ClearCapturedLogs();
        log(c.type, xentra_string_new("hello"), contextWrapper);
        ASSERT_EQ(CapturedLogs().size(), 1u);
        EXPECT_EQ(CapturedLogs()[0].mode, c.mode) << c.type;
        EXPECT_EQ(CapturedLogs()[0].file, "artifacts/generated/common/runtime/DebugBindings.gen");
        // The file and line are the same for every type: they name the binding and not the script
        // that logged.
        EXPECT_EQ(CapturedLogs()[0].line, 51);
        EXPECT_EQ(CapturedLogs()[0].instanceID, context->GetInstanceID());
    }
    ClearCapturedLogs();
    XentraString* message = xentra_string_new("from a worker");
    // The same wrapper is passed as before, but off the main thread the entry carries no context,
    // hence ID 0. The join makes sure the entry is complete before it is read.
    std::thread([&] { log(3, message, contextWrapper); }).join();
    ASSERT_EQ(CapturedLogs().size(), 1u);
    EXPECT_EQ(CapturedLogs()[0].instanceID, 0);

    // Set twice and cleared once, the state is off: it is a flag and not a counter. Clearing it
    // again changes nothing.
    SetLogCallbackDefined(true);
    SetLogCallbackDefined(true);
    EXPECT_TRUE(IsLogCallbackDefined());
    SetLogCallbackDefined(false);
    EXPECT_FALSE(IsLogCallbackDefined());
    SetLogCallbackDefined(false);
}

// Groups short checks of bindings that need little or no setup; each block stands by itself.
TEST_F(BoundFunctionTest, SmallServicesAnswerAsSpecified)
{
    EXPECT_EQ(BoundFunction<int32_t (*)()>("VelmoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()")(), 8);
    EXPECT_EQ(xentra_string_to_utf8(BoundFunction<XentraString* (*)()>("VelmoEngine.Application::get_velmoVersion()")()), "3042.7.5k2");
    EXPECT_EQ(BoundFunction<int32_t (*)()>("VelmoEngine.Application::get_platform()")(), 8);
    auto propertyName = BoundFunction<int32_t (*)(XentraString*, int32_t*)>(
        "VelmoEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,VelmoEngine.PropertyName&)");
    // Preset to -1 so that the 0 after a null name is known to be written. The result is given
    // twice, as return value and through the out parameter, and the two must agree.
    int32_t id = -1;
    EXPECT_EQ(propertyName(nullptr, &id), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(static_cast<uint32_t>(propertyName(xentra_string_new("abc"), &id)), 0x352441C2u);
    EXPECT_EQ(static_cast<uint32_t>(id), 0x352441C2u);

    auto supports = BoundFunction<bool (*)(int32_t)>("VelmoEngine.SystemInfo::SupportsRenderTextureFormat(VelmoEngine.RenderTextureFormat)");
    // Marks format 27 as supported in the capability table, the last index the call accepts.
    // Format 28 and -1 must be refused before the table is read, since they lie outside it.
    GetGraphicsCaps()->supportsRenderTextureFormat[27] = 1;
    EXPECT_TRUE(supports(27));
    for (int32_t format : {28, -1})
    {
        Raised r = Raise([&] { supports(format); });
        EXPECT_EQ(r.klass, "System.ArgumentException");
        EXPECT_EQ(r.message, "Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    }

    auto systemExtent = BoundFunction<void (*)(void*, int32_t*, int32_t*)>(
        "VelmoEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)");
    // Distinct start values show that a null display leaves both outputs untouched and does not
    // zero them.
    int32_t w = 11;
    int32_t h = 12;
    systemExtent(nullptr, &w, &h);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 12);

    // No tag manager loaded: no layer has a name, every id is the default sorting layer's.
    ASSERT_EQ(GetTagManagerPtr(), nullptr);
    // -1 means that no layer has the name. The layer-value call below answers 0 for an ID it does
    // not know.
    EXPECT_EQ(BoundFunction<int32_t (*)(XentraString*)>("VelmoEngine.LayerMask::NameToLayer(System.String)")(xentra_string_new("Default")), -1);
    EXPECT_EQ(BoundFunction<int32_t (*)(int32_t)>("VelmoEngine.SortingLayer::GetLayerValueFromID(System.Int32)")(7), 0);

    TimeManager* time = MakeGameManager<TimeManager>(kTimeManager);
    // Restarts the time since the level was loaded, so the value read right after it is zero.
    time->OnLevelLoaded();
    EXPECT_NEAR(BoundFunction<float (*)()>("VelmoEngine.Time::get_timeSinceLevelLoad()")(), 0.0f, 1e-6f);

    // A prefix match alone is not enough: "SoundsX/Door" starts with "sounds" when case is
    // ignored, but no slash follows. The directory itself counts as inside, a trailing slash on it
    // is accepted, and the empty directory contains everything.
    struct PathCase
    {
        const char* path;
        const char* directory;
        bool inside;
    } paths[] = {{"Sounds/Door", "sounds", true}, {"SoundsX/Door", "sounds", false}, {"anything", "", true},
                 {"sounds", "Sounds", true},      {"so", "sounds", false},            {"sounds/x", "sounds/", true}};
    for (const PathCase& c : paths)
        EXPECT_EQ(PathIsInDirectoryIgnoreCase(core::string(c.path), core::string(c.directory)), c.inside) << c.path << " " << c.directory;
    EXPECT_EQ(ResourcePathWithSlashes(core::string("Folder\\Item")), "Folder/Item");

    // The item array of a list; any other object has none to give.
    auto extract = BoundFunction<Obj (*)(Obj)>("VelmoEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)");
    XentraList* list = xentra_list_new(xentra_list_class_get(xentra_core_classes().string), 4);
    ASSERT_NE(list, nullptr);
    // The same array object and not a copy: changes made through the result are seen by the list.
    EXPECT_EQ(extract(list), list->items);
    EXPECT_EQ(extract(nullptr), nullptr);
    // The class decides, not the layout. The wrapper's first field even points at a real list, and
    // it is refused all the same.
    for (Obj notAList : {static_cast<Obj>(xentra_string_new("items")), static_cast<Obj>(NewWrapper(list))})
        EXPECT_EQ(Raise([&] { extract(notAList); }).klass, "System.ArgumentException");
}

// Walks through the game-object calls in the order a script might use them; later steps depend on
// the name, layer and component count left by earlier ones.
TEST_F(BoundFunctionTest, GameObjectsAndComponentsThroughTheirWrappers)
{
    // A null name gives the default one. The new object already has its transform as its single
    // component and is active.
    GameObject* made = CreateScriptedGameObject(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "New Game Object");
    ASSERT_EQ(made->GetComponentCount(), 1);
    EXPECT_NE(made->QueryTransform(), nullptr);
    EXPECT_TRUE(made->IsSelfActive());

    TestWrapper* go = NewWrapper(made);
    TestWrapper* gone = NewWrapper(nullptr);
    auto getName = BoundFunction<XentraString* (*)(Obj)>("VelmoEngine.Object::get_name()");
    auto setName = BoundFunction<void (*)(Obj, XentraString*)>("VelmoEngine.Object::set_name(System.String)");
    auto setLayer = BoundFunction<void (*)(Obj, int32_t)>("VelmoEngine.GameObject::set_layer(System.Int32)");
    auto getLayer = BoundFunction<int32_t (*)(Obj)>("VelmoEngine.GameObject::get_layer()");
    auto setActive = BoundFunction<void (*)(Obj, bool)>("VelmoEngine.GameObject::SetActive(System.Boolean)");
    auto activeSelf = BoundFunction<bool (*)(Obj)>("VelmoEngine.GameObject::get_activeSelf()");
    auto fastPath = BoundFunction<Obj (*)(Obj, Obj, void*)>("VelmoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)");
    auto addComponent = BoundFunction<Obj (*)(Obj, Obj)>("VelmoEngine.GameObject::Internal_AddComponentWithType(System.Type)");
    auto componentTransform = BoundFunction<Obj (*)(Obj)>("VelmoEngine.Component::get_transform()");
    auto startCoroutine = BoundFunction<Obj (*)(Obj, Obj)>(
        "VelmoEngine.MonoBehaviour::StartCoroutine_Auto_Internal(System.Collections.IEnumerator)");
    auto startByName = BoundFunction<Obj (*)(Obj, XentraString*, Obj)>("VelmoEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)");

    setName(go, xentra_string_new("Renamed"));
    EXPECT_EQ(xentra_string_to_utf8(getName(go)), "Renamed");
    // Null clears the name to an empty string and does not bring back the default.
    setName(go, nullptr);
    EXPECT_EQ(xentra_string_to_utf8(getName(go)), "");
    setLayer(go, 5);
    // The first layer past the range is logged and ignored, so the 5 set before it stays.
    setLayer(go, 32);
    EXPECT_TRUE(WasLogged("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    EXPECT_EQ(getLayer(go), 5);
    setActive(go, false);
    EXPECT_FALSE(activeSelf(go));
    setActive(go, true);
    EXPECT_TRUE(activeSelf(go));

    // The fast path gets the address one past its caller's result slot.
    XentraObject* record[2] = {go, go};
    // The result belongs in record[0], the slot just before the address passed. Both slots start
    // non-null: slot 0 turning null shows that the result is cleared even though the call raises,
    // and slot 1 staying put shows that nothing is written at the address itself.
    Raised r = Raise([&] { fastPath(gone, nullptr, &record[1]); });
    EXPECT_EQ(r.klass, "System.NullReferenceException");
    EXPECT_EQ(record[0], nullptr);
    EXPECT_EQ(record[1], go);

    // The type checks of AddComponent, each logged against the game object.
    // They read the core module's class registry, which logs its misses when
    // it is built: it is built before the capture starts, whichever test
    // took it down last.
    ASSERT_NE(GetCoreModuleScriptingClasses(), nullptr);
    ClearCapturedLogs();
    // Null, the script base class and a class unknown to the engine are refused at three different
    // checks. Each answers null and writes one entry, in the order read back below.
    EXPECT_EQ(addComponent(go, nullptr), nullptr);
    XentraClass* scriptBase = xentra_class_from_name(
        xentra_assembly_get_image(xentra_domain_assembly_open(xentra_domain_get(), "VelmoEngine.dll")), "VelmoEngine", "MonoBehaviour");
    ASSERT_NE(scriptBase, nullptr);
    EXPECT_EQ(addComponent(go, xentra_class_get_type_object(scriptBase)), nullptr);
    EXPECT_EQ(addComponent(go, xentra_class_get_type_object(TestWrapperClass())), nullptr);
    // ASSERT, because the lines after it index into the three entries.
    ASSERT_EQ(CapturedLogs().size(), 3u);
    EXPECT_EQ(CapturedLogs()[0].message, "AddComponent asking for invalid type");
    EXPECT_EQ(CapturedLogs()[0].mode, 512);
    EXPECT_EQ(CapturedLogs()[1].message,
              "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it instead.");
    EXPECT_EQ(CapturedLogs()[1].mode, 1);
    EXPECT_EQ(CapturedLogs()[1].line, 61);
    EXPECT_EQ(CapturedLogs()[2].message, "AddComponent asking for \"Wrapper\" which is not a Velmo engine type.");
    // The entry points at the game object that was asked, which is where a developer would look
    // for the cause.
    EXPECT_EQ(CapturedLogs()[2].instanceID, made->GetInstanceID());
    EXPECT_EQ(made->GetComponentCount(), 1);

    Transform* detached = Make<Transform>();
    // This transform was made without a game object. Its native pointer is valid, so the receiver
    // check passes and the attachment check is the one that raises.
    EXPECT_EQ(Raise([&] { componentTransform(NewWrapper(detached)); }).message, "The component is not attached to any game object!");

    // Coroutines: the receiver check comes first, then the argument, then
    // the class of the receiver.
    TestWrapper* transformWrapper = NewWrapper(made->QueryTransform());
    // The messages tell the checks apart: empty for a missing receiver, "(null)" for a missing
    // argument, the full sentence for a receiver of the wrong class. The rows with a null argument
    // use a transform, which shows that the argument is checked before the class.
    struct Case
    {
        std::function<void()> call;
        const char* klass;
        const char* message;
    } cases[] = {
        {[&] { startByName(gone, xentra_string_new("Run"), nullptr); }, "System.NullReferenceException", ""},
        {[&] { startCoroutine(transformWrapper, nullptr); }, "System.NullReferenceException", "(null)"},
        {[&] { startByName(transformWrapper, nullptr, nullptr); }, "System.NullReferenceException", "(null)"},
        {[&] { startCoroutine(transformWrapper, go); }, "System.ArgumentException", "Coroutines can only be started from a MonoBehaviour"},
    };
    for (const Case& c : cases)
    {
        Raised raised = Raise(c.call);
        EXPECT_EQ(raised.klass, c.klass) << c.message;
        EXPECT_EQ(raised.message, c.message);
    }
}

// Follows the same order of checks as starting a coroutine, for both ways of naming the one to
// stop.
TEST_F(BoundFunctionTest, StoppingCoroutinesChecksTheArgumentThenTheReceiver)
{
    GameObject* made = NewNode("Stopper");
    TestWrapper* transformWrapper = NewWrapper(made->QueryTransform());
    TestWrapper* gone = NewWrapper(nullptr);
    TestWrapper* notAnEnumerator = NewWrapper(made);
    // The pointer leads to a game object and not to a coroutine record. It serves only as a
    // non-null value: the receiver's class must be refused before anything reads the record.
    TestWrapper* handleWithRecord = NewWrapper(made);
    auto stopByEnumerator = BoundFunction<void (*)(Obj, Obj)>(
        "VelmoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)");
    auto stopByHandle = BoundFunction<void (*)(Obj, Obj)>("VelmoEngine.MonoBehaviour::StopCoroutine_Auto(VelmoEngine.Coroutine)");
    // A handle whose record is gone counts as a null argument, as the fifth row shows by passing
    // `gone` where a handle is expected.
    struct Case
    {
        std::function<void()> call;
        const char* klass;
        const char* message;
    } cases[] = {
        {[&] { stopByEnumerator(gone, notAnEnumerator); }, "System.NullReferenceException", ""},
        {[&] { stopByEnumerator(transformWrapper, nullptr); }, "System.NullReferenceException", "(null)"},
        {[&] { stopByEnumerator(transformWrapper, notAnEnumerator); }, "System.ArgumentException", "Coroutines can only be stopped on a MonoBehaviour"},
        {[&] { stopByHandle(gone, handleWithRecord); }, "System.NullReferenceException", ""},
        {[&] { stopByHandle(transformWrapper, gone); }, "System.NullReferenceException", "(null)"},
        {[&] { stopByHandle(transformWrapper, handleWithRecord); }, "System.ArgumentException", "Coroutines can only be stopped on a MonoBehaviour"},
    };
    for (const Case& c : cases)
    {
        Raised raised = Raise(c.call);
        EXPECT_EQ(raised.klass, c.klass) << c.message;
        EXPECT_EQ(raised.message, c.message);
    }
}

TEST_F(BoundFunctionTest, AReleasedCoroutineHandleHoldsNoRecord)
{
    // A finished record kept only for its handle: the release frees it, and
    // the handle lets go of it, so that a second release (the finaliser run
    // again) and a stop through the handle find no record.
    Coroutine* record = VELMO_NEW(Coroutine, kMemDefault);
    record->refCount = 0;
    record->referencedByScript = true;
    record->done = true;
    TestWrapper* handle = NewWrapper(record);
    // The lookup finds the test support's replacement, which forwards this release to the engine
    // because the handle is not its target.
    auto release = BoundFunction<void (*)(Obj)>("VelmoEngine.Coroutine::ReleaseCoroutine()");
    auto stopByHandle = BoundFunction<void (*)(Obj, Obj)>("VelmoEngine.MonoBehaviour::StopCoroutine_Auto(VelmoEngine.Coroutine)");
    release(handle);
    // Were the pointer left in place, the release below would free the same record a second time.
    EXPECT_EQ(handle->m_NativeObject, nullptr);
    release(handle);
    TestWrapper* receiver = NewWrapper(NewNode("Receiver")->QueryTransform());
    // The emptied handle is reported just like a null one, although the receiver could not run
    // coroutines anyway: the argument check comes first.
    EXPECT_EQ(Raise([&] { stopByHandle(receiver, handle); }).message, "(null)");
}

TEST_F(BoundFunctionTest, GameObjectsWithATagAreCollectedInActiveOrder)
{
    GameObject* tagged[3];
    for (int i = 0; i < 3; ++i)
    {
        tagged[i] = NewTransform("Tagged")->GetGameObjectPtr();
        // The middle object gets another tag, so the search has to skip it and cannot merely
        // return the first matches.
        tagged[i]->SetTagInternal(i == 1 ? 7 : 5);
        // Brings the object's entry among the active objects up to date after the tag was set
        // through the internal setter.
        tagged[i]->UpdateActiveGONode();
    }
    dynamic_array<GameObject*> found(kMemTempAlloc);
    CollectGameObjectsWithTag(5, found);
    ASSERT_EQ(found.size(), 2u);
    // Accepts the two matches in forward or in reverse order of creation.
    EXPECT_TRUE((found[0] == tagged[0] && found[1] == tagged[2]) || (found[0] == tagged[2] && found[1] == tagged[0]));
    // Emptied so that the check below speaks only of the search for tag 9, which no object has.
    found.clear();
    CollectGameObjectsWithTag(9, found);
    EXPECT_TRUE(found.empty());
}

namespace
{
// The callback is a plain function without user data, so it records into a file-level list.
std::vector<std::string> s_PrefsEvents;
void RecordPrefsEvent(int stage)
{
    // Looks the preference up at the moment of the callback, so each event tells whether the
    // deletion has already happened.
    s_PrefsEvents.push_back(std::to_string(stage) + (PlayerPrefsHasKey(core::string("kept")) ? ":with" : ":without"));
}
} // namespace

// Works in a temporary folder, so that DeleteAll cannot touch the preferences of whoever runs the
// tests.
TEST_F(BoundFunctionTest, PlayerPreferencesThroughTheirBindings)
{
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/velmo-binding-prefs-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    std::string folder = pattern;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // Drops the defaults object that may already be open, so that the next access opens one under
    // the folder just set.
    ReleaseStandardUserDefaults();

    auto setInt = BoundFunction<bool (*)(XentraString*, int32_t)>("VelmoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)");
    auto getInt = BoundFunction<int32_t (*)(XentraString*, int32_t)>("VelmoEngine.PlayerPrefs::GetInt(System.String,System.Int32)");
    auto setString = BoundFunction<bool (*)(XentraString*, XentraString*)>(
        "VelmoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)");
    auto getString = BoundFunction<XentraString* (*)(XentraString*, XentraString*)>(
        "VelmoEngine.PlayerPrefs::GetString(System.String,System.String)");
    auto hasKey = BoundFunction<bool (*)(XentraString*)>("VelmoEngine.PlayerPrefs::HasKey(System.String)");
    auto deleteAll = BoundFunction<void (*)()>("VelmoEngine.PlayerPrefs::DeleteAll()");

    EXPECT_TRUE(setInt(xentra_string_new("kept"), 12));
    EXPECT_EQ(getInt(xentra_string_new("kept"), -1), 12);
    // The second argument is the answer for a missing key.
    EXPECT_EQ(getInt(xentra_string_new("absent"), -1), -1);
    EXPECT_TRUE(setString(xentra_string_new("name"), xentra_string_new("Velmo")));
    EXPECT_EQ(xentra_string_to_utf8(getString(xentra_string_new("name"), nullptr)), "Velmo");
    EXPECT_EQ(xentra_string_to_utf8(getString(xentra_string_new("absent"), xentra_string_new("fallback"))), "fallback");
    EXPECT_TRUE(hasKey(xentra_string_new("name")));

    // The callback is registered just around DeleteAll, so neither the writes above nor later
    // tests add events.
    s_PrefsEvents.clear();
    GetPlayerPrefsCallbacks().Register(&RecordPrefsEvent);
    deleteAll();
    GetPlayerPrefsCallbacks().Unregister(&RecordPrefsEvent);
    // Stage 0 runs while "kept" still exists and stage 1 after it is gone, so listeners get a last
    // chance to read the old values.
    EXPECT_EQ(s_PrefsEvents, (std::vector<std::string>{"0:with", "1:without"}));
    EXPECT_FALSE(hasKey(xentra_string_new("name")));

    // Released before the folder is deleted and the variable unset, so that later users open the
    // defaults anew and not from the removed folder.
    ReleaseStandardUserDefaults();
    std::system(("rm -rf '" + folder + "'").c_str());
    unsetenv("XDG_CONFIG_HOME");
}

namespace
{
// The shell's entries are plain function pointers, so the fake keyboard keeps its state in
// file-level variables.
std::string s_ShellKeyboardText;
std::string s_ShellPlaceholder;
int s_ShellKeyboardType = -1;
// Keeps the type and both texts; the four flags are ignored because the test does not check them.
void ShellOpen(int type, bool, bool, bool, bool, const char* text, const char* placeholder)
{
    s_ShellKeyboardType = type;
    s_ShellKeyboardText = text;
    s_ShellPlaceholder = placeholder;
}
core::string ShellGetText() { return core::string(s_ShellKeyboardText.c_str()); }
void ShellSetText(const char* text) { s_ShellKeyboardText = text; }
} // namespace

// The handle's record decides whether a call reaches the shell at all; the shell functions above
// show which calls got through.
TEST_F(BoundFunctionTest, OnScreenKeyboardRecordLivesInItsHandle)
{
    ShellInterface shell;
    shell.keyboardOpen = &ShellOpen;
    shell.keyboardGetText = &ShellGetText;
    shell.keyboardSetText = &ShellSetText;
    SetShellInterface(shell);
    auto create = BoundFunction<void (*)(Obj, const TouchScreenKeyboardArguments*, XentraString*, XentraString*)>(
        "VelmoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(VelmoEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)");
    auto destroy = BoundFunction<void (*)(Obj)>("VelmoEngine.TouchScreenKeyboard::Destroy()");
    auto getText = BoundFunction<XentraString* (*)(Obj)>("VelmoEngine.TouchScreenKeyboard::get_text()");
    auto setText = BoundFunction<void (*)(Obj, XentraString*)>("VelmoEngine.TouchScreenKeyboard::set_text(System.String)");

    TestWrapper* keyboard = NewWrapper(nullptr);
    // The first value is the keyboard type, which arrives at the shell as 4 below.
    TouchScreenKeyboardArguments args = {4, 1, 0, 0, 0};
    create(keyboard, &args, xentra_string_new("typed"), xentra_string_new("hint"));
    ASSERT_NE(keyboard->m_NativeObject, nullptr);
    EXPECT_EQ(s_ShellKeyboardType, 4);
    EXPECT_EQ(s_ShellPlaceholder, "hint");
    EXPECT_EQ(xentra_string_to_utf8(getText(keyboard)), "typed");
    setText(keyboard, xentra_string_new("changed"));
    EXPECT_EQ(s_ShellKeyboardText, "changed");
    destroy(keyboard);
    EXPECT_EQ(keyboard->m_NativeObject, nullptr);
    destroy(keyboard);
    // The shell still holds "changed", so the empty answer shows that the missing record is
    // noticed before the shell is asked. In the same way the next write never reaches it.
    EXPECT_EQ(xentra_string_to_utf8(getText(keyboard)), "");
    setText(keyboard, xentra_string_new("ignored"));
    EXPECT_EQ(s_ShellKeyboardText, "changed");
    // The shell interface is shared by the whole process, so it is set back to an empty one for
    // the tests that follow.
    SetShellInterface(ShellInterface());
}

// The first half checks that gizmo calls have no visible effect, the second that settings are read
// from the engine on each call and not cached.
TEST_F(BoundFunctionTest, GizmosDrawNothingAndGraphicsSettingsAnswerFromTheEngine)
{
    Vector3f a(1, 2, 3);
    Vector3f b(4, 5, 6);
    ColorRGBAf red(1, 0, 0, 1);
    // The player takes every gizmo call and changes nothing. The calls pass
    // the vectors and colour as the float arrays the functions are bound with.
    BoundFunction<void (*)(const float*, const float*)>(
        "VelmoEngine.Gizmos::INTERNAL_CALL_DrawLine(VelmoEngine.Vector3&,VelmoEngine.Vector3&)")(&a.x, &b.x);
    BoundFunction<void (*)(const float*, float)>("VelmoEngine.Gizmos::INTERNAL_CALL_DrawWireSphere(VelmoEngine.Vector3&,System.Single)")(&a.x, 2);
    BoundFunction<void (*)(const float*, const float*)>(
        "VelmoEngine.Gizmos::INTERNAL_CALL_DrawWireCube(VelmoEngine.Vector3&,VelmoEngine.Vector3&)")(&a.x, &b.x);
    // A null icon name is accepted along with the rest.
    BoundFunction<void (*)(const float*, XentraString*, bool)>(
        "VelmoEngine.Gizmos::INTERNAL_CALL_DrawIcon(VelmoEngine.Vector3&,System.String,System.Boolean)")(&a.x, nullptr, true);
    BoundFunction<void (*)(const float*)>("VelmoEngine.Gizmos::INTERNAL_set_color(VelmoEngine.Color&)")(&red.r);
    // The input vector is unchanged, and the log, emptied in SetUp, holds no complaint about any
    // of the calls.
    EXPECT_TRUE(Near(a, Vector3f(1, 2, 3)));
    EXPECT_TRUE(CapturedLogs().empty());

    EXPECT_EQ(BoundFunction<int32_t (*)()>("VelmoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount()")(), 1023);

    auto colorSpace = BoundFunction<int32_t (*)()>("VelmoEngine.QualitySettings::get_activeColorSpace()");
    // Without player settings there is no colour space to report, and -1 keeps that apart from the
    // valid answers 0 and 1.
    EXPECT_EQ(colorSpace(), -1);
    PlayerSettings* settings = MakeGameManager<PlayerSettings>(kPlayerSettings);
    ASSERT_NE(settings, nullptr);
    // Written straight into the manager's field; the next call must already answer the new value.
    settings->m_ActiveColorSpace = 1;
    EXPECT_EQ(colorSpace(), 1);
    settings->m_ActiveColorSpace = 0;
    EXPECT_EQ(colorSpace(), 0);
}

namespace
{
// Fixed answers that no default would give, so a match shows that the value came through the
// shell.
const char* ShellDeviceName() { return "bench-7"; }
const char* ShellDeviceModel() { return "iPad6,11"; }
int ShellDeviceGeneration() { return 34; }
} // namespace

// Each value is asked of the shell at call time, so replacing the interface between calls changes
// the answers.
TEST_F(BoundFunctionTest, DeviceNameModelAndGenerationComeFromTheShell)
{
    auto name = BoundFunction<XentraString* (*)()>("VelmoEngine.SystemInfo::get_deviceName()");
    auto model = BoundFunction<XentraString* (*)()>("VelmoEngine.SystemInfo::get_deviceModel()");
    auto generation = BoundFunction<int32_t (*)()>("VelmoEngine.iOS.Device::get_generation()");
    // A copy, put back at the end because the interface is shared by all tests of the process.
    const ShellInterface saved = GetShellInterface();

    // Without a shell: an empty managed string and the unknown generation.
    SetShellInterface(ShellInterface());
    XentraString* noName = name();
    // Scripts receive an empty string and not null, so they can use the name without a check.
    ASSERT_NE(noName, nullptr);
    EXPECT_EQ(xentra_string_to_utf8(noName), "");
    EXPECT_EQ(generation(), 0);

    ShellInterface shell;
    shell.getDeviceName = ShellDeviceName;
    shell.getDeviceModel = ShellDeviceModel;
    shell.getDeviceGeneration = ShellDeviceGeneration;
    SetShellInterface(shell);
    XentraString* first = name();
    EXPECT_EQ(xentra_string_to_utf8(first), "bench-7");
    // Compares the object pointers: equal text, but a separate managed string for each call.
    EXPECT_NE(first, name()) << "every call answers a new managed string";
    EXPECT_EQ(xentra_string_to_utf8(model()), "iPad6,11");
    EXPECT_EQ(generation(), 34);
    SetShellInterface(saved);
}

// A handle whose constructor call runs twice keeps one native record: the
// first is freed, so after the handle's own release every record made is gone.
TEST_F(BoundFunctionTest, AHandleConstructedTwiceKeepsOneRecord)
{
    auto curveInit = BoundFunction<void (*)(Obj, XentraArray*)>("VelmoEngine.AnimationCurve::Init(VelmoEngine.Keyframe[])");
    auto gradientInit = BoundFunction<void (*)(Obj)>("VelmoEngine.Gradient::Init()");
    auto offsetInit = BoundFunction<void (*)(Obj)>("VelmoEngine.RectOffset::Init()");
    auto keyboardCreate = BoundFunction<void (*)(Obj, const TouchScreenKeyboardArguments*, XentraString*, XentraString*)>(
        "VelmoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(VelmoEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)");
    TouchScreenKeyboardArguments args = {0, 0, 0, 0, 0};
    // The long text needs an allocation of its own. A keyboard record that was dropped without its
    // string would therefore show up in the count as well.
    XentraString* placeholder = xentra_string_new("a placeholder too long to be kept in the string itself");
    // Each row pairs the constructor call of one handle type with the signature of its release, so
    // one loop covers all four.
    const struct
    {
        const char* what;
        std::function<void(Obj)> init;
        const char* release;
    } cases[] = {
        {"curve", [&](Obj h) { curveInit(h, nullptr); }, "VelmoEngine.AnimationCurve::Cleanup()"},
        {"gradient", [&](Obj h) { gradientInit(h); }, "VelmoEngine.Gradient::Cleanup()"},
        {"rect offset", [&](Obj h) { offsetInit(h); }, "VelmoEngine.RectOffset::Cleanup()"},
        {"keyboard", [&](Obj h) { keyboardCreate(h, &args, nullptr, placeholder); }, "VelmoEngine.TouchScreenKeyboard::Destroy()"},
    };
    // Native records are counted through the allocator of this label, so a record left behind
    // shows up as a higher allocation count.
    BaseAllocator* records = MemoryManager::GetAllocatorForLabel(kMemDefault);
    ASSERT_NE(records, nullptr);
    for (const auto& c : cases)
    {
        auto release = BoundFunction<void (*)(Obj)>(c.release);
        TestWrapper* handle = NewWrapper(nullptr);
        // Finalisers of earlier handles run now, not while records are counted.
        xentra_gc_collect();
        // With a count of 100 here, the first init brings one record, the second has to free it
        // and make another, and the release returns to 100. Had the first been forgotten, at least
        // 101 would remain.
        const int before = records->GetAllocationCount();
        c.init(handle);
        c.init(handle);
        ASSERT_NE(handle->m_NativeObject, nullptr) << c.what;
        release(handle);
        EXPECT_EQ(records->GetAllocationCount(), before) << c.what;
    }
}

// A fast-path query without a result slot raises instead of writing below
// address zero; a receiver without object still raises first.
TEST_F(BoundFunctionTest, AComponentFastPathWithoutResultSlotRaises)
{
    // The holder's game object and its transform serve as the valid receivers of the two variants
    // of the call.
    GameObject* made = NewNode("Holder");
    TestWrapper* go = NewWrapper(made);
    TestWrapper* component = NewWrapper(made->QueryTransform());
    TestWrapper* gone = NewWrapper(nullptr);
    auto fromGameObject = BoundFunction<Obj (*)(Obj, Obj, void*)>("VelmoEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)");
    auto fromComponent = BoundFunction<Obj (*)(Obj, Obj, void*)>("VelmoEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)");
    // The slot is null in each row, so the receiver alone decides the result. The last two rows
    // are wrong in both respects and must report the missing receiver, which fixes the order of
    // the checks.
    const struct
    {
        Obj self;
        Obj (*call)(Obj, Obj, void*);
        const char* klass;
    } cases[] = {
        {go, fromGameObject, "System.ArgumentNullException"},
        {component, fromComponent, "System.ArgumentNullException"},
        {gone, fromGameObject, "System.NullReferenceException"},
        {gone, fromComponent, "System.NullReferenceException"},
    };
    // The type argument is null too, yet it does not affect the outcome: the rows with a valid
    // receiver report the missing slot.
    for (const auto& c : cases)
        EXPECT_EQ(Raise([&] { c.call(c.self, nullptr, nullptr); }).klass, c.klass);
}

}  // namespace bound_function_tests
