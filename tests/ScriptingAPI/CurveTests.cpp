// AnimationCurve and Gradient handles over the engine's curves and gradients,
// and the small handles and records beside them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Managed/VelmoEngine/Curves.h"
#include "Managed/VelmoEngine/Display.h"
#include "Managed/VelmoEngine/Resources.h"
#include "Managed/VelmoEngine/ScriptableObject.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace
{
namespace VE = VelmoEngine;
using VE::CurveMembers;

// Every test here shares this fixture, the display, keyboard and tracked reference ones too. It
// keeps no state of its own, so whatever a test leaves in the engine's statics is still there for
// the next one.
class CurveTest : public ::testing::Test
{
protected:
    void SetUp() override { StartBindingsRuntime(); }

    // xentra_new only allocates: the handle's native pointer stays null until
    // xentra_runtime_object_init has run the parameterless constructor. Tests that want a handle
    // with nothing native behind it call xentra_new alone. The check is an EXPECT because an
    // ASSERT returns without a value, which a function returning T* can't do.
    template<class T>
    static T* NewHandle()
    {
        T* handle = xentra_new<T>();
        EXPECT_EQ(xentra_runtime_object_init(handle), nullptr);
        return handle;
    }
};

TEST_F(CurveTest, CurvesHoldTheirKeysAndEvaluateBetweenThem)
{
    VE::AnimationCurve* empty = NewHandle<VE::AnimationCurve>();
    EXPECT_EQ(CurveMembers::get_length(empty), 0);
    XentraArrayRef<VE::Keyframe> none = CurveMembers::get_keys(empty);
    // An empty curve answers with an array of length 0, not with null, so a caller may read the
    // length without a check.
    ASSERT_TRUE(none.Get() != nullptr);
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_EQ(Raise([&] { CurveMembers::GetKey(empty, 0); }).klass, "System.IndexOutOfRangeException");

    // Ctor takes the time first, then the value, and leaves both tangents at 0. The midpoint check
    // below depends on those flat slopes.
    VE::Keyframe a = {}, b = {};
    a.Ctor(0.0f, 0.0f);
    b.Ctor(1.0f, 2.0f);
    EXPECT_EQ(b.m_InTangent, 0.0f);
    EXPECT_EQ(b.m_OutTangent, 0.0f);
    XentraArrayRef<VE::Keyframe> keys{xentra_array_new(XentraClassOf<VE::Keyframe>::Get(), 2)};
    keys.Data()[0] = a;
    keys.Data()[1] = b;
    // No xentra_runtime_object_init here: CtorWithKeys is itself the constructor, and it makes the
    // native curve from the array.
    VE::AnimationCurve* curve = xentra_new<VE::AnimationCurve>();
    CurveMembers::CtorWithKeys(curve, keys);
    EXPECT_EQ(CurveMembers::get_length(curve), 2);
    EXPECT_FLOAT_EQ(CurveMembers::Evaluate(curve, 0.0f), 0.0f);
    // The curve passes through its keys exactly: time 1 is the second key, so the answer is that
    // key's value, 2.
    EXPECT_FLOAT_EQ(CurveMembers::Evaluate(curve, 1.0f), 2.0f);
    // Flat slopes at both ends: the Hermite midpoint is half way.
    EXPECT_FLOAT_EQ(CurveMembers::Evaluate(curve, 0.5f), 1.0f);
    VE::Keyframe second = CurveMembers::GetKey(curve, 1);
    EXPECT_EQ(second.m_Time, 1.0f);
    EXPECT_EQ(second.m_Value, 2.0f);
    // Valid indices run from 0 to length - 1. With two keys, index 2 is the first one past the
    // end, and a negative index is refused the same way.
    EXPECT_EQ(Raise([&] { CurveMembers::GetKey(curve, 2); }).klass, "System.IndexOutOfRangeException");
    EXPECT_EQ(Raise([&] { CurveMembers::GetKey(curve, -1); }).klass, "System.IndexOutOfRangeException");
    XentraArrayRef<VE::Keyframe> copy = CurveMembers::get_keys(curve);
    ASSERT_EQ(copy.Length(), 2u);
    EXPECT_EQ(copy.Data()[1].m_Value, 2.0f);
    // The getter builds an array of its own instead of handing back the one the curve was made
    // from, so its contents are compared by value and its address must differ.
    EXPECT_NE(copy.Get(), keys.Get());

    // A handle whose native curve is gone.
    VE::AnimationCurve* released = xentra_new<VE::AnimationCurve>();
    // Allocated but never constructed, this handle has a null native pointer. Its members must
    // raise a managed exception and not follow that pointer.
    EXPECT_EQ(Raise([&] { CurveMembers::Evaluate(released, 0.0f); }).klass, "System.NullReferenceException");
    EXPECT_EQ(Raise([&] { CurveMembers::get_length(released); }).klass, "System.NullReferenceException");
}

TEST_F(CurveTest, GradientsClampTimeAndKeepAlphaKeys)
{
    VE::Gradient* gradient = NewHandle<VE::Gradient>();
    XentraArrayRef<VE::GradientAlphaKey> keys{xentra_array_new(XentraClassOf<VE::GradientAlphaKey>::Get(), 2)};
    // The alpha comes first and the time second: these keys are alpha 0.25 at time 0 and alpha
    // 0.75 at time 0.3.
    keys.Data()[0].Ctor(0.25f, 0.0f);
    keys.Data()[1].Ctor(0.75f, 0.3f);
    CurveMembers::set_alphaKeys(gradient, keys);
    XentraArrayRef<VE::GradientAlphaKey> back = CurveMembers::get_alphaKeys(gradient);
    ASSERT_EQ(back.Length(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FLOAT_EQ(back.Data()[i].alpha, keys.Data()[i].alpha);
        // A time may come back rounded, by no more than one step of a 16-bit fraction (1/65535),
        // so 0.3 isn't expected to return exactly. The alpha has to match as a float.
        EXPECT_NEAR(back.Data()[i].time, keys.Data()[i].time, 1.0f / 65535.0f);
    }
    // Each pair is a time outside the range and the edge it has to clamp to: -1 must give the
    // colour at 0, and 2 the colour at 1.
    const float times[][2] = {{-1.0f, 0.0f}, {2.0f, 1.0f}};
    for (const auto& t : times)
    {
        VE::Color outside = CurveMembers::GradientEvaluate(gradient, t[0]);
        VE::Color edge = CurveMembers::GradientEvaluate(gradient, t[1]);
        EXPECT_EQ(outside.r, edge.r);
        EXPECT_EQ(outside.a, edge.a) << t[0];
    }
    // The last key sits at time 0.3, and past it the gradient holds that key's alpha, so time 1
    // still gives 0.75.
    EXPECT_FLOAT_EQ(CurveMembers::GradientEvaluate(gradient, 1.0f).a, 0.75f);

    // Nine keys is one more than the limit of 8, the smallest array that is refused.
    XentraArrayRef<VE::GradientAlphaKey> tooMany{xentra_array_new(XentraClassOf<VE::GradientAlphaKey>::Get(), 9)};
    // More keys than a gradient holds: an error is logged and the keys stay.
    ClearCapturedLogs();
    // Raise gives an empty class name when nothing was thrown. The refusal is a logged error only,
    // and a script that assigns too many keys keeps running.
    EXPECT_EQ(Raise([&] { CurveMembers::set_alphaKeys(gradient, tooMany); }).klass, "");
    ASSERT_EQ(CapturedLogs().size(), 1u);
    EXPECT_EQ(CapturedLogs()[0].message, "Max number of alpha keys is 8 (given 9)");
    // The refused array changes nothing, not even in part: the two keys set earlier are still
    // there.
    EXPECT_EQ(CurveMembers::get_alphaKeys(gradient).Length(), 2u);
    EXPECT_EQ(Raise([&] { CurveMembers::GradientEvaluate(xentra_new<VE::Gradient>(), 0.5f); }).klass,
              "System.NullReferenceException");
}

// The same members, this time found by name and called through xentra_runtime_invoke as the
// runtime calls them. This covers the registration and the argument passing, which the direct C++
// calls above go around.
TEST_F(CurveTest, MembersRunThroughTheRuntime)
{
    XentraClass* curveClass = XentraClassOf<VE::AnimationCurve>::Get();
    ASSERT_NE(curveClass, nullptr);
    XentraObject* curve = xentra_object_new(curveClass);
    ASSERT_EQ(xentra_runtime_object_init(curve), nullptr);
    XentraException* e = nullptr;
    XentraObject* length = xentra_runtime_invoke(curveClass->FindMethod("get_length", 0), curve, nullptr, &e);
    ASSERT_EQ(e, nullptr);
    // An int result comes back boxed as an object, so it has to be unboxed before it can be
    // compared.
    EXPECT_EQ(*static_cast<int32_t*>(xentra_object_unbox(length)), 0);
    int32_t index = 0;
    // A value type argument is passed by address, so the array holds a pointer to the index and
    // not the index itself.
    void* args[] = {&index};
    // An invoked method's exception comes out through the last argument. The ASSERT above left e
    // null, so a value found in it now can only come from this call.
    xentra_runtime_invoke(curveClass->FindMethod("GetKey", 1), curve, args, &e);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ExceptionClassName(e), "System.IndexOutOfRangeException");
}

// Handed to native code a curve or a gradient is its native pointer alone;
// coming back the pointer goes into the handle given.
TEST_F(CurveTest, CurveAndGradientHandlesTravelToNativeCodeAsTheirPointer)
{
    for (XentraClass* klass : {XentraClassOf<VE::AnimationCurve>::Get(), XentraClassOf<VE::Gradient>::Get()})
    {
        ASSERT_NE(klass, nullptr);
        SCOPED_TRACE(klass->GetName());
        // FindMethod takes the name and the number of parameters: the two conversions take a
        // source and a destination, the clean-up only the native side.
        const XentraMethod* toNative = klass->FindMethod("MarshalToNative", 2);
        const XentraMethod* fromNative = klass->FindMethod("MarshalFromNative", 2);
        const XentraMethod* cleanUp = klass->FindMethod("CleanUpNative", 1);
        ASSERT_NE(toNative, nullptr);
        ASSERT_NE(fromNative, nullptr);
        ASSERT_NE(cleanUp, nullptr);
        // Both handles keep their native value at byte 16. The record is
        // the test's: the handles let go of it before they are finalised.
        XentraObject* handle = xentra_object_new(klass);
        XentraObject* back = xentra_object_new(klass);
        // Reads the native pointer straight from the object's memory, so one lambda serves both
        // classes without naming their fields. It holds only while that field stays at byte 16 in
        // both.
        auto slot = [](XentraObject* o) { return reinterpret_cast<void**>(reinterpret_cast<char*>(o) + 16); };
        // The slots point at a local int, which no finaliser may take for a real curve or
        // gradient. Clearing them in a destructor covers every way out of the loop body, including
        // the early return of a failed ASSERT.
        struct LetGo
        {
            void** a;
            void** b;
            ~LetGo() { *a = *b = nullptr; }
        } letGo{slot(handle), slot(back)};
        // Only the address of this int matters: it stands for a native object and is compared, not
        // read.
        int record = 0;
        *slot(handle) = &record;
        void* native = nullptr;
        void* nativeAddress = &native;
        // The handle is a reference and goes in as it is. The destination is a pointer value, so
        // the array holds the address of the variable that contains it: &nativeAddress, which
        // leads to nativeAddress, which leads to native.
        void* toArgs[] = {handle, &nativeAddress};
        XentraException* e = nullptr;
        xentra_runtime_invoke(toNative, nullptr, toArgs, &e);
        ASSERT_EQ(e, nullptr);
        EXPECT_EQ(native, &record);
        // The order turns round on the way back: the native side is the source and comes first,
        // the handle to fill comes second.
        void* fromArgs[] = {&nativeAddress, back};
        xentra_runtime_invoke(fromNative, nullptr, fromArgs, &e);
        ASSERT_EQ(e, nullptr);
        EXPECT_EQ(*slot(back), &record);
        void* cleanArgs[] = {&nativeAddress};
        xentra_runtime_invoke(cleanUp, nullptr, cleanArgs, &e);
        EXPECT_EQ(e, nullptr);
        // Cleaning up leaves the pointer alone. It is the object itself and not a temporary copy
        // made for the call, so there is nothing to release.
        EXPECT_EQ(native, &record);
    }
}
} // namespace

// Tracked references, screen-mode records, resources' argument checks and
// the on-screen keyboard handle.
namespace
{
TEST_F(CurveTest, TrackedReferencesCompareByPointer)
{
    VE::TrackedReference* a = xentra_new<VE::TrackedReference>();
    VE::TrackedReference* b = xentra_new<VE::TrackedReference>();
    // Two separate objects with the same pointer value count as equal, hash to that value and
    // convert to true.
    a->nativePointer = b->nativePointer = 0x1234;
    EXPECT_TRUE(VE::TrackedReference::op_Equality(a, b));
    EXPECT_TRUE(a->Equals(b));
    EXPECT_EQ(a->GetHashCode(), 0x1234);
    EXPECT_TRUE(VE::TrackedReference::op_Implicit(a));
    b->nativePointer = 0;
    // A reference whose pointer is 0 equals null on either side of the operator, even though the
    // object itself exists. This is why both argument orders are tried.
    EXPECT_TRUE(VE::TrackedReference::op_Equality(b, nullptr));
    EXPECT_TRUE(VE::TrackedReference::op_Equality(nullptr, b));
    EXPECT_FALSE(VE::TrackedReference::op_Implicit(b));
    EXPECT_TRUE(VE::TrackedReference::op_Inequality(a, b));
    // An object of another class is unequal and raises nothing.
    EXPECT_FALSE(a->Equals(xentra_string_new("x")));

    VE::Resolution mode = {1920, 1080, 60};
    EXPECT_EQ(xentra_string_to_utf8(mode.ToString()), "1920 x 1080 @ 60Hz");

    // With no type given, the load raises before it can return anything.
    Raised noType = Raise([] { VE::Resources::Load(xentra_string_new("a/b"), nullptr); });
    EXPECT_EQ(noType.klass, "System.NullReferenceException");
}

// Tracked references and data objects reach native code as their one
// pointer, and take it back; the records that hold references have no
// native form at all.
TEST_F(CurveTest, TrackedReferencesAndScriptableObjectsTravelToNativeCodeAsTheirPointer)
{
    // The binding's klass is the class the runtime registered for the C++ type. The methods are
    // looked up on it by name and parameter count, so a missing registration shows here and not in
    // the direct calls below.
    XentraClass* tracked = XentraClassBinding<VE::TrackedReference>::klass;
    XentraClass* data = XentraClassBinding<VE::ScriptableObject>::klass;
    for (XentraClass* klass : {tracked, data})
        for (const auto& [name, count] : {std::pair{"MarshalToNative", 2}, {"MarshalFromNative", 2}, {"CleanUpNative", 1}})
            EXPECT_NE(klass->FindMethod(name, count), nullptr) << klass->GetName() << "." << name;

    VE::TrackedReference* reference = xentra_new<VE::TrackedReference>();
    reference->nativePointer = 0x5678;
    VE::ScriptableObject* object = xentra_new<VE::ScriptableObject>();
    int record = 0;
    // As above, a local's address serves as the native object. The conversion back further down
    // writes null over it, so the object doesn't keep an address that ends with the test.
    object->m_NativeObject = &record;
    intptr_t pointer = 0;
    void* objectPointer = nullptr;
    // RunAsInternalCall returns the exception raised inside it, or null, so one check covers both
    // conversions.
    ASSERT_EQ(RunAsInternalCall([&] {
                  VE::TrackedReference::MarshalToNative(reference, &pointer);
                  VE::ScriptableObject::MarshalToNative(object, &objectPointer);
              }),
              nullptr);
    EXPECT_EQ(pointer, 0x5678);
    EXPECT_EQ(objectPointer, &record);
    // Both native values are emptied so that the way back has something to change: the handles
    // still hold 0x5678 and &record and must end up holding nothing.
    pointer = 0;
    objectPointer = nullptr;
    ASSERT_EQ(RunAsInternalCall([&] {
                  VE::TrackedReference::MarshalFromNative(&pointer, reference);
                  VE::ScriptableObject::MarshalFromNative(&objectPointer, object);
              }),
              nullptr);
    EXPECT_FALSE(VE::TrackedReference::op_Implicit(reference));
    EXPECT_EQ(object->m_NativeObject, nullptr);
    // A null handle raises in both directions, whichever side of the copy it is on.
    EXPECT_EQ(Raise([&] { VE::TrackedReference::MarshalToNative(nullptr, &pointer); }).klass, "System.NullReferenceException");
    EXPECT_EQ(Raise([&] { VE::ScriptableObject::MarshalFromNative(&objectPointer, nullptr); }).klass, "System.NullReferenceException");

    // Both arguments are null, yet the message is about the field: the refusal comes from the type
    // alone and before either argument is looked at.
    const Raised request = Raise([] { VE::ResourceRequest::MarshalToNative(nullptr, nullptr); });
    EXPECT_EQ(request.message, "Cannot marshal field 'm_Type' of type 'ResourceRequest': Reference type field marshaling is not supported.");
}

// Destroy clears the native pointer, and that null is what makes later calls harmless: the getters
// answer an empty text and false without raising, and a second Destroy finds nothing left to
// release.
TEST_F(CurveTest, KeyboardHandleOpensAndIsDestroyedOnce)
{
    EXPECT_TRUE(VE::TouchScreenKeyboard::get_isSupported());
    VE::TouchScreenKeyboard* keyboard = nullptr;
    ASSERT_EQ(Raise([&] { keyboard = VE::TouchScreenKeyboard::OpenPlain(xentra_string_new("abc"), 0, true, false); }).klass, "");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_NE(keyboard->nativeKeyboard, nullptr);
    keyboard->Destroy();
    EXPECT_EQ(keyboard->nativeKeyboard, nullptr);
    EXPECT_EQ(xentra_string_to_utf8(keyboard->get_text()), "");
    EXPECT_FALSE(keyboard->get_active());
    EXPECT_FALSE(keyboard->get_done());
    keyboard->Destroy();
    EXPECT_EQ(keyboard->nativeKeyboard, nullptr);
}
} // namespace

namespace
{
// Counts the calls made to the listener below. It starts at 0 and is never reset, so the expected
// values in the display test are totals for the whole process.
int g_DisplaysUpdated = 0;
// Exists so that a managed class has a method to bind to the event. The method is static, so the
// delegate made from it has no target object.
struct DisplayListener : public XentraObject
{
    static void Updated() { ++g_DisplaysUpdated; }
};

TEST_F(CurveTest, RelativeMouseAtTakesAnyPosition)
{
    // This platform has one display and no relative positions: every
    // position, whatever its size, answers zeros.
    const float inf = std::numeric_limits<float>::infinity();
    // An ordinary position, one far beyond the range of an int32, and one with a NaN and an
    // infinity. None of the last four numbers could be converted to an integer, and none may
    // disturb the answer.
    const VE::Vector3 positions[] = {{12.7f, 3.2f, 0}, {1e20f, -1e20f, 0}, {std::nanf(""), inf, 0}};
    for (const VE::Vector3& p : positions)
    {
        const VE::Vector3 r = VE::Display::RelativeMouseAt(p);
        EXPECT_EQ(r.x, 0.0f);
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_EQ(r.z, 0.0f);
    }
}

// Needs the display list as the engine starts it, with the placeholder alone in it, and brings it
// back to a single placeholder before the events are tried.
TEST_F(CurveTest, DisplayListKeepsAMainDisplay)
{
    ASSERT_EQ(VE::Display::displays.Length(), 1u);
    VE::Display* placeholder = VE::Display::mainDisplay;
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(VE::Display::displays.Data()[0], placeholder);
    // The placeholder has no native display behind it, and its sizes are then 0 instead of an
    // error.
    EXPECT_EQ(placeholder->nativeDisplay, nullptr);
    EXPECT_EQ(placeholder->get_systemWidth(), 0);
    EXPECT_EQ(placeholder->get_renderingHeight(), 0);

    // The two ints only lend their addresses as native displays. They are static, so the addresses
    // stay valid for as long as the list may hold them.
    static int first = 0, second = 0;
    XentraArray* two = xentra_array_new(xentra_core_classes().intPtr, 2);
    static_cast<void**>(two->GetElements())[0] = &first;
    static_cast<void**>(two->GetElements())[1] = &second;
    VE::Display::RecreateDisplayList(two);
    ASSERT_EQ(VE::Display::displays.Length(), 2u);
    // The main display is the first entry of the list just built, so it changes together with the
    // list.
    EXPECT_EQ(VE::Display::mainDisplay, VE::Display::displays.Data()[0]);
    EXPECT_EQ(VE::Display::displays.Data()[1]->nativeDisplay, &second);

    // No display reported: the placeholder comes back instead of an empty list.
    VE::Display::RecreateDisplayList(xentra_array_new(xentra_core_classes().intPtr, 0));
    ASSERT_EQ(VE::Display::displays.Length(), 1u);
    EXPECT_EQ(VE::Display::mainDisplay, VE::Display::displays.Data()[0]);
    EXPECT_EQ(VE::Display::mainDisplay->nativeDisplay, nullptr);
    // A null array raises, unlike an empty one, and the list built before it stays in place.
    EXPECT_EQ(Raise([] { VE::Display::RecreateDisplayList(nullptr); }).klass, "System.NullReferenceException");
    EXPECT_EQ(VE::Display::displays.Length(), 1u);

    // A static initialiser runs once per process, so the assembly is declared a single time even
    // when the test is repeated.
    static bool registered = [] {
        xentra_declare_assembly("DisplayTests.dll", [](XentraImage* image) {
            XentraClassBuilder<DisplayListener, XentraObject>(image, "DisplayTests", "Listener").Method("Updated", &DisplayListener::Updated);
        });
        return xentra_domain_assembly_open(xentra_domain_get(), "DisplayTests") != nullptr;
    }();
    ASSERT_TRUE(registered);
    // Firing with no handler added is allowed and calls nothing.
    VE::Display::FireDisplaysUpdated();
    EXPECT_EQ(g_DisplaysUpdated, 0);
    auto* handler = static_cast<VE::Display::DisplaysUpdatedHandler*>(xentra_delegate_new(
        XentraClassOf<VE::Display::DisplaysUpdatedHandler>::Get(), nullptr, XentraClassOf<DisplayListener>::Get()->FindMethod("Updated", 0)));
    // The same handler added twice is kept twice, so one firing brings the count from 0 to 2. Each
    // removal takes away one of them, and after the second the event is null again and not an
    // empty list.
    VE::Display::add_onDisplaysUpdated(handler);
    VE::Display::add_onDisplaysUpdated(handler);
    VE::Display::FireDisplaysUpdated();
    EXPECT_EQ(g_DisplaysUpdated, 2);
    VE::Display::remove_onDisplaysUpdated(handler);
    VE::Display::remove_onDisplaysUpdated(handler);
    EXPECT_EQ(VE::Display::onDisplaysUpdated, nullptr);

    VE::Vector3 at = VE::Display::RelativeMouseAt({10.7f, 20.2f, 0});
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.z, 0);
    EXPECT_EQ(VE::Cursor::get_lockState(), VE::CursorLockMode::None);
}
} // namespace
