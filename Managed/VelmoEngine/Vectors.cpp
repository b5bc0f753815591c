/*
 * Implements constants, arithmetic, indexing, equality and text output for the vector and colour
 * value types. The static operations take their operands by value and return new values, while
 * Normalize and the set_Item methods change the object they are called on. Text output boxes
 * consecutive fields and hands them to FormatComposite, so it depends on the order of the fields
 * in the structs. Slerp and RotateTowards go to the engine through internal calls; the other
 * operations are computed directly. A bad index raises an exception, whereas a failed format comes
 * back as text.
 */
#include <cmath>

#include "Managed/VelmoEngine/Formatting.h"
#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ValueTypeText.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
namespace
{
const float kInf = __builtin_inff();
// A vector whose magnitude is not above this normalizes to zero.
const float kNormalizeThreshold = 9.99999975e-06f;
}

// ---- shared helpers ----------------------------------------------------------

namespace
{
// A format failure does not raise: the caller receives the error text as its string, so a bad
// pattern shows up in the output.
XentraString* FormatBoxed(const char* pattern, XentraObject* const* boxed, int32_t count)
{
    core::string text, error;
    if (!FormatComposite(pattern, boxed, count, text, error))
        return xentra_string_new(error.c_str());
    return xentra_string_new(text.c_str());
}
}

// The pointer must lead to count consecutive floats. The boxes sit in a fixed array of 16, so
// values past the sixteenth are dropped and the count passed on is cut to match.
XentraString* FormatFloats(const char* pattern, const float* values, int32_t count)
{
    XentraObject* boxed[16];
    for (int32_t i = 0; i < count && i < 16; ++i)
        boxed[i] = xentra_value_box(xentra_core_classes().single, &values[i]);
    return FormatBoxed(pattern, boxed, count < 16 ? count : 16);
}

XentraString* FormatInts(const char* pattern, const int32_t* values, int32_t count)
{
    XentraObject* boxed[16];
    for (int32_t i = 0; i < count && i < 16; ++i)
        boxed[i] = xentra_value_box(xentra_core_classes().int32, &values[i]);
    return FormatBoxed(pattern, boxed, count < 16 ? count : 16);
}

// Strings are already runtime objects, so they enter the argument array without boxing and a null
// entry stays null. The limit of 16 holds here too.
XentraString* FormatStrings(const char* pattern, XentraString* const* values, int32_t count)
{
    XentraObject* boxed[16];
    for (int32_t i = 0; i < count && i < 16; ++i)
        boxed[i] = values[i];
    return FormatBoxed(pattern, boxed, count < 16 ? count : 16);
}

// The get_Item methods have no return value after calling this, so it must not come back to them.
void RaiseIndexOutOfRange(const char* message)
{
    xentra_raise_exception(xentra_exception_from_class_msg(xentra_core_classes().indexOutOfRangeException, message));
}

// ---- Vector2 -----------------------------------------------------------------

const Vector2 Vector2::zeroVector = {0.0f, 0.0f};
const Vector2 Vector2::oneVector = {1.0f, 1.0f};
const Vector2 Vector2::upVector = {0.0f, 1.0f};
const Vector2 Vector2::downVector = {0.0f, -1.0f};
const Vector2 Vector2::leftVector = {-1.0f, 0.0f};
const Vector2 Vector2::rightVector = {1.0f, 0.0f};
const Vector2 Vector2::positiveInfinityVector = {kInf, kInf};
const Vector2 Vector2::negativeInfinityVector = {-kInf, -kInf};

void Vector2::RaiseVector2IndexOutOfRange() { RaiseIndexOutOfRange("Invalid Vector2 index!"); }

// Works in place. For (3, 4) the magnitude is 5 and the result (0.6, 0.8). A magnitude that is not
// a number fails the comparison as well and gives the zero vector.
void Vector2::Normalize()
{
    float m = get_magnitude();
    if (m > kNormalizeThreshold)
        *this = op_Division(*this, m);
    else
        *this = zeroVector;
}

// The result is in degrees, from 0 to 180, and has no direction. Rounding can push the dot product
// of two unit vectors slightly past 1, where acos would give NaN, hence the clamp.
float Vector2::Angle(Vector2 from, Vector2 to)
{
    return std::acos(Mathf::Clamp(Dot(from.get_normalized(), to.get_normalized()), -1.0f, 1.0f)) * 57.29578f;
}

// The sign comes from the 2D cross product of the two directions. From (1, 0) to (0, 1) it is 1 *
// 1 - 0 * 0 = 1, giving +90; swapping the arguments gives -90. For parallel or opposite vectors
// the cross product is 0, so the sign is whatever Mathf::Sign gives for 0.
float Vector2::SignedAngle(Vector2 from, Vector2 to)
{
    Vector2 f = from.get_normalized(), t = to.get_normalized();
    float angle = std::acos(Mathf::Clamp(Dot(f, t), -1.0f, 1.0f)) * 57.29578f;
    return angle * Mathf::Sign(f.x * t.y - f.y * t.x);
}

// Comparing squares avoids a square root for vectors that are already short enough, and those come
// back unchanged. Pass a maxLength of 0 or more, since squaring hides its sign from the test.
Vector2 Vector2::ClampMagnitude(Vector2 v, float maxLength)
{
    if (v.get_sqrMagnitude() > maxLength * maxLength)
        return op_Multiply(v.get_normalized(), maxLength);
    return v;
}

Vector2 Vector2::op_ImplicitFromVector3(Vector3 v) { return {v.x, v.y}; }
Vector3 Vector2::op_ImplicitToVector3(Vector2 v) { return {v.x, v.y, 0.0f}; }

// When UnboxedAs yields null there is nothing to compare and the answer is false, without an
// exception.
bool Vector2::Equals(XentraObject* other)
{
    const Vector2* o = UnboxedAs<Vector2>(other);
    return o && EqualsValue(*o);
}

// Passes the address of x and a count of 2, so y must directly follow x in the struct. The other
// vector ToString methods rely on the same layout.
XentraString* Vector2::ToString() { return FormatFloats("({0:F1}, {1:F1})", &x, 2); }

// ---- Vector2Int --------------------------------------------------------------

const Vector2Int Vector2Int::zeroVector = {0, 0};
const Vector2Int Vector2Int::oneVector = {1, 1};
const Vector2Int Vector2Int::upVector = {0, 1};
const Vector2Int Vector2Int::downVector = {0, -1};
const Vector2Int Vector2Int::leftVector = {-1, 0};
const Vector2Int Vector2Int::rightVector = {1, 0};

// Integer components are compared exactly, so no helper such as EqualsValue is needed.
bool Vector2Int::Equals(XentraObject* other)
{
    const Vector2Int* o = UnboxedAs<Vector2Int>(other);
    return o && o->x == x && o->y == y;
}

XentraString* Vector2Int::ToString() { return FormatInts("({0}, {1})", &x, 2); }

// ---- Vector3 -----------------------------------------------------------------

const Vector3 Vector3::zeroVector = {0.0f, 0.0f, 0.0f};
const Vector3 Vector3::oneVector = {1.0f, 1.0f, 1.0f};
const Vector3 Vector3::upVector = {0.0f, 1.0f, 0.0f};
const Vector3 Vector3::downVector = {0.0f, -1.0f, 0.0f};
const Vector3 Vector3::leftVector = {-1.0f, 0.0f, 0.0f};
const Vector3 Vector3::rightVector = {1.0f, 0.0f, 0.0f};
const Vector3 Vector3::forwardVector = {0.0f, 0.0f, 1.0f};
const Vector3 Vector3::backVector = {0.0f, 0.0f, -1.0f};
const Vector3 Vector3::positiveInfinityVector = {kInf, kInf, kInf};
const Vector3 Vector3::negativeInfinityVector = {-kInf, -kInf, -kInf};

// Indices 0 to 2 map to x, y and z. Any other value, negative ones included, raises.
float Vector3::get_Item(int32_t index)
{
    switch (index)
    {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: RaiseIndexOutOfRange("Invalid Vector3 index!");
    }
}

void Vector3::set_Item(int32_t index, float value)
{
    switch (index)
    {
        case 0: x = value; break;
        case 1: y = value; break;
        case 2: z = value; break;
        default: RaiseIndexOutOfRange("Invalid Vector3 index!");
    }
}

// Steps along the straight line without overshooting. From (0, 0, 0) to (10, 0, 0) with a delta of
// 3 the result is (3, 0, 0); with a delta of 10 or more it is exactly the target. A negative delta
// moves away from the target.
Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta)
{
    Vector3 d = op_Subtraction(target, current);
    float m = Magnitude(d);
    // The constant is the smallest positive float, so the second test catches a distance of 0. A
    // negative delta would let that distance past the first test, and the division below would
    // then produce NaN.
    if (m <= maxDistanceDelta || m < 1.40129846e-45f)
        return target;
    return op_Addition(current, op_Multiply(op_Division(d, m), maxDistanceDelta));
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
{
    // The static wrapper is built on the first call and reused. The signature text has to agree
    // with the function pointer type: structs travel by address, and the last pointer receives the
    // result.
    static InternalCall<void (*)(Vector3*, Vector3*, float, Vector3*)> s_Call(
        "VelmoEngine.Vector3::INTERNAL_CALL_Slerp(VelmoEngine.Vector3&,VelmoEngine.Vector3&,System.Single,VelmoEngine.Vector3&)");
    Vector3 result = {};
    s_Call(&a, &b, t, &result);
    return result;
}

Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    static InternalCall<void (*)(Vector3*, Vector3*, float, float, Vector3*)> s_Call(
        "VelmoEngine.Vector3::INTERNAL_CALL_RotateTowards(VelmoEngine.Vector3&,VelmoEngine.Vector3&,System.Single,System.Single,"
        "VelmoEngine.Vector3&)");
    Vector3 result = {};
    s_Call(&current, &target, maxRadiansDelta, maxMagnitudeDelta, &result);
    return result;
}

// Dividing by the squared length means onNormal need not be a unit vector. For (2, 3, 0) on (0, 2,
// 0), s is 4 and d is 6, so y becomes 2 * 6 / 4 = 3 and the result is (0, 3, 0).
Vector3 Vector3::Project(Vector3 vector, Vector3 onNormal)
{
    float s = Dot(onNormal, onNormal);
    // A near-zero onNormal has no usable direction, and dividing by s would give infinities or
    // NaN.
    if (s < Mathf::Epsilon)
        return zeroVector;
    float d = Dot(vector, onNormal);
    return {onNormal.x * d / s, onNormal.y * d / s, onNormal.z * d / s};
}

float Vector3::Angle(Vector3 from, Vector3 to)
{
    return std::acos(Mathf::Clamp(Dot(from.get_normalized(), to.get_normalized()), -1.0f, 1.0f)) * 57.29578f;
}

// For (6, 8, 0) and a limit of 5, 100 exceeds 25, so the vector is shortened to (3, 4, 0).
Vector3 Vector3::ClampMagnitude(Vector3 vector, float maxLength)
{
    if (SqrMagnitude(vector) > maxLength * maxLength)
        return op_Multiply(vector.get_normalized(), maxLength);
    return vector;
}

// Works per component, so the result may equal neither input: the minimum of (1, 5, 2) and (3, 4,
// 2) is (1, 4, 2).
Vector3 Vector3::Min(Vector3 a, Vector3 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)}; }
Vector3 Vector3::Max(Vector3 a, Vector3 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)}; }

bool Vector3::Equals(XentraObject* other)
{
    const Vector3* o = UnboxedAs<Vector3>(other);
    return o && EqualsValue(*o);
}

XentraString* Vector3::ToString() { return FormatFloats("({0:F1}, {1:F1}, {2:F1})", &x, 3); }

// ---- Vector4 -----------------------------------------------------------------

const Vector4 Vector4::zeroVector = {0.0f, 0.0f, 0.0f, 0.0f};
const Vector4 Vector4::oneVector = {1.0f, 1.0f, 1.0f, 1.0f};
const Vector4 Vector4::positiveInfinityVector = {kInf, kInf, kInf, kInf};
const Vector4 Vector4::negativeInfinityVector = {-kInf, -kInf, -kInf, -kInf};

float Vector4::get_Item(int32_t index)
{
    switch (index)
    {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        case 3: return w;
        default: RaiseIndexOutOfRange("Invalid Vector4 index!");
    }
}

void Vector4::set_Item(int32_t index, float value)
{
    switch (index)
    {
        case 0: x = value; break;
        case 1: y = value; break;
        case 2: z = value; break;
        case 3: w = value; break;
        default: RaiseIndexOutOfRange("Invalid Vector4 index!");
    }
}

Vector4 Vector4::Lerp(Vector4 a, Vector4 b, float t)
{
    // Clamping keeps the result between the end points: from 2 to 6, a t of 0.25 gives 3, and a t
    // of 2 counts as 1 and gives 6.
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

bool Vector4::Equals(XentraObject* other)
{
    const Vector4* o = UnboxedAs<Vector4>(other);
    return o && EqualsValue(*o);
}

XentraString* Vector4::ToString() { return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", &x, 4); }

// ---- Color and Color32 ---------------------------------------------------------

Color Color::Lerp(Color x, Color y, float t)
{
    // Alpha is interpolated independently, just like the other channels; the colours are not
    // weighted by it.
    t = Mathf::Clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

bool Color::Equals(XentraObject* other)
{
    const Color* o = UnboxedAs<Color>(other);
    return o && FloatEquals(r, o->r) && FloatEquals(g, o->g) && FloatEquals(b, o->b) && FloatEquals(a, o->a);
}

XentraString* Color::ToString() { return FormatFloats("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", &r, 4); }

namespace
{
// 0 below 0 (and for NaN), else trunc(min(x, 1) * 255).
uint8_t ChannelByte(float x)
{
    if (!(x >= 0.0f))
        return 0;
    // The upper limit is applied before scaling so that the product never exceeds 255 and fits a
    // byte. The cast cuts off the fraction: 0.5 becomes 127.5 and then 127.
    float scaled = (x < 1.0f ? x : 1.0f) * 255.0f;
    return static_cast<uint8_t>(scaled);
}

// A t that is not a number (Clamp01 keeps it) gives 0, as a colour channel
// that is not a number does: it must not reach the integer conversion.
uint8_t LerpByte(uint8_t a, uint8_t b, float t)
{
    // The difference is taken in signed integers because b may be below a. From 200 to 100 with t
    // 0.25, d is -100 and v is 175.
    int32_t d = static_cast<int32_t>(b) - static_cast<int32_t>(a);
    float v = static_cast<float>(a) + static_cast<float>(d) * t;
    if (!(v == v))
        return 0;
    // Converting a float outside the byte range is undefined in C++, so v is limited first.
    return static_cast<uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
}
}

Color32 Color32::op_ImplicitFromColor(Color c) { return {ChannelByte(c.r), ChannelByte(c.g), ChannelByte(c.b), ChannelByte(c.a)}; }

// Maps 0 to 255 onto 0 to 1. A Color that goes to bytes and back loses precision: 0.5 turns into
// 127 and returns as about 0.498.
Color Color32::op_ImplicitToColor(Color32 c)
{
    return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
            static_cast<float>(c.a) / 255.0f};
}

Color32 Color32::Lerp(Color32 x, Color32 y, float t)
{
    t = Mathf::Clamp01(t);
    return {LerpByte(x.r, y.r, t), LerpByte(x.g, y.g, t), LerpByte(x.b, y.b, t), LerpByte(x.a, y.a, t)};
}

XentraString* Color32::ToString()
{
    // FormatInts reads 32-bit integers, so the byte channels are widened into an array first.
    int32_t v[4] = {r, g, b, a};
    return FormatInts("RGBA({0}, {1}, {2}, {3})", v, 4);
}
} // namespace VelmoEngine
