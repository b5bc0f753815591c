/*
 * Samples an animation clip at a time and carries the result between curve floats, typed value
 * arrays and skeleton poses. SampleClip fills a flat curve output in a fixed order of streamed,
 * dense and constant curves, and a ClipCurveMap then says which slot of that output feeds which
 * position, rotation, scale, float or int. Streamed curves depend on a cursor kept in the sampling
 * memory, which moves forward through the key stream and starts over when time goes back. The
 * start, stop and reference values use the same maps but read the clip's stored per-slot floats,
 * so they need no sampling first. Objects made here come from the caller's allocator and must go
 * back to the same one.
 */
#include "Runtime/Animation/ClipSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animation/ValueSet.h"

namespace kinetra
{
namespace
{
// A frame in the stream is two words, its time and its key count, followed by that many keys.
const uint32_t kFrameHeaderWords = 2;
// A key is a curve index and four cubic coefficients, highest power first. A cursor segment has
// the same size, with the frame's time in place of the curve index.
const uint32_t kKeyWords = 5;

// Copies the bits with memcpy because reading a uint32_t through a float pointer would break the
// aliasing rules.
float WordAsFloat(uint32_t word)
{
    float f;
    memcpy(&f, &word, 4);
    return f;
}

// sin(2 pi t) for t in [-0.25, 0.25].
float SinTurns(float t)
{
    // The polynomial is t times a function of t squared, so it is odd and sin(-t) comes out as
    // exactly -sin(t).
    const float t2 = t * t;
    return t * (6.283185f + t2 * (-41.34166f + t2 * (81.60182f + t2 * (-76.56862f + t2 * 39.657032f))));
}

float CosOfTurns(float h) { return SinTurns(0.25f - std::fabs(h - std::round(h))); }
float SinOfTurns(float h) { return CosOfTurns(h - 0.25f); }

void Load3(const float* s, float3& v) { v = float3{s[0], s[1], s[2]}; }
} // namespace

// Returns false only when the allocation fails, and the cursor then has no segments to free. A
// clip without streamed curves succeeds without allocating.
bool CreateStreamedClipCursor(const StreamedClip& clip, StreamedClipCursor& cursor, memory::Allocator& allocator)
{
    cursor = StreamedClipCursor();
    // Minus infinity lies before any finite time, so the first seek neither returns early nor
    // rewinds.
    cursor.time = -std::numeric_limits<float>::infinity();
    if (clip.curveCount == 0)
        return true;
    const size_t bytes = static_cast<size_t>(clip.curveCount) * kKeyWords * sizeof(float);
    cursor.segments = static_cast<float*>(allocator.Allocate(bytes, 4));
    if (!cursor.segments)
        return false;
    // With zero coefficients, a curve that has not met a key yet samples as 0.
    memset(cursor.segments, 0, bytes);
    cursor.curveCount = clip.curveCount;
    return true;
}

// Copies the curve count alone, not the position or segments. The new cursor starts before the
// stream and rebuilds its segments on its first seek, which costs a replay but shares no memory
// with the source.
bool CloneStreamedClipCursor(const StreamedClipCursor& source, StreamedClipCursor& cursor, memory::Allocator& allocator)
{
    StreamedClip shape;
    shape.curveCount = source.curveCount;
    return CreateStreamedClipCursor(shape, cursor, allocator);
}

// Clearing the pointer makes a second call harmless. The curve count stays, so the cursor must be
// created again before it is sampled.
void FreeStreamedClipCursor(StreamedClipCursor& cursor, memory::Allocator& allocator)
{
    if (cursor.segments)
        allocator.Deallocate(cursor.segments);
    cursor.segments = nullptr;
}

// Brings the segments up to date by applying the frames between the cursor's position and time,
// inclusive. Playing forward therefore reads only new frames, while a step back replays the stream
// from its first frame.
void SeekStreamedClip(const StreamedClip& clip, StreamedClipCursor& cursor, float time)
{
    if (time == cursor.time)
        return;
    if (time < cursor.time)
    {
        // A segment overwrites the one before it, so earlier ones cannot be recovered from the
        // cursor and have to be read again.
        cursor.time = -std::numeric_limits<float>::infinity();
        cursor.position = 0;
    }
    const uint32_t* data = clip.data.Begin();
    const uint32_t size = clip.data.Size();
    // The cursor stores its position in bytes, while this loop counts in words.
    uint32_t p = cursor.position / sizeof(uint32_t);
    // A stream without its closing frame ends at the end of its words.
    while (p + kFrameHeaderWords <= size)
    {
        const float frameTime = WordAsFloat(data[p]);
        // Written as a negated comparison so that a NaN frame time also ends the loop.
        if (!(frameTime <= time))
            break;
        const uint32_t keys = data[p + 1];
        // Computed in 64 bits because a large key count could wrap 32 bits and pass the size test.
        // A frame at word 0 with 2 keys ends at 0 + 2 + 2 * 5 = 12.
        const uint64_t end = static_cast<uint64_t>(p) + kFrameHeaderWords + static_cast<uint64_t>(keys) * kKeyWords;
        if (end > size)
        {
            // A frame that runs past the data is not applied in part. Parking at the end keeps
            // later forward seeks from reading it again.
            p = size;
            break;
        }
        for (uint32_t k = 0; k < keys; ++k)
        {
            const uint32_t* key = data + p + kFrameHeaderWords + k * kKeyWords;
            const uint32_t curve = key[0];
            // A key for a curve the clip does not have is skipped.
            if (curve >= cursor.curveCount)
                continue;
            float* segment = cursor.segments + curve * kKeyWords;
            // The frame's time becomes the segment's origin, and the coefficients are relative to
            // it.
            segment[0] = frameTime;
            for (int c = 0; c < 4; ++c)
                segment[1 + c] = WordAsFloat(key[1 + c]);
        }
        p = static_cast<uint32_t>(end);
    }
    cursor.position = p * sizeof(uint32_t);
    cursor.time = time;
}

// Writes one float per curve of the cursor, so output must have room for cursor.curveCount values.
void SampleStreamedClip(const StreamedClip& clip, StreamedClipCursor& cursor, float* output, float time)
{
    SeekStreamedClip(clip, cursor, time);
    for (uint32_t i = 0; i < cursor.curveCount; ++i)
    {
        const float* s = cursor.segments + i * kKeyWords;
        const float u = time - s[0];
        // Evaluates the cubic by Horner's scheme. With frame time 1, coefficients 0, 0, 2, 1 and
        // time 1.5, u is 0.5 and the value is 2 * 0.5 + 1 = 2.
        output[i] = ((s[1] * u + s[2]) * u + s[3]) * u + s[4];
    }
}

// Returns null if either allocation fails, with nothing left allocated. The caller owns the result
// and gives it to FreeClipSamplingMemory.
ClipSamplingMemory* MakeClipSamplingMemory(const Clip& clip, uint32_t usedCurveCount, memory::Allocator& allocator)
{
    void* p = allocator.Allocate(sizeof(ClipSamplingMemory), 8);
    if (!p)
        return nullptr;
    ClipSamplingMemory* memory = new (p) ClipSamplingMemory();
    const uint32_t varying = clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
    // Used curves are counted in output order, so constants get what remains after the streamed
    // and dense ones. With 10 used, 6 streamed and 1 dense, 3 constants are copied, or fewer if
    // the clip stores fewer. The test before subtracting prevents an unsigned wrap.
    const uint32_t constants = usedCurveCount > varying ? usedCurveCount - varying : 0;
    memory->constantCount = constants < clip.m_ConstantClip.data.Size() ? constants : clip.m_ConstantClip.data.Size();
    if (!CreateStreamedClipCursor(clip.m_StreamedClip, memory->cursor, allocator))
    {
        allocator.Deallocate(memory);
        return nullptr;
    }
    return memory;
}

// Keeps the constant count but gives the copy a fresh cursor, so both can then be sampled at
// different times without affecting each other.
ClipSamplingMemory* CloneClipSamplingMemory(const ClipSamplingMemory& source, memory::Allocator& allocator)
{
    void* p = allocator.Allocate(sizeof(ClipSamplingMemory), 8);
    if (!p)
        return nullptr;
    ClipSamplingMemory* memory = new (p) ClipSamplingMemory();
    memory->constantCount = source.constantCount;
    if (!CloneStreamedClipCursor(source.cursor, memory->cursor, allocator))
    {
        allocator.Deallocate(memory);
        return nullptr;
    }
    return memory;
}

void FreeClipSamplingMemory(ClipSamplingMemory* memory, memory::Allocator& allocator)
{
    if (!memory)
        return;
    // The segments go first because their pointer lives inside the block freed next.
    FreeStreamedClipCursor(memory->cursor, allocator);
    allocator.Deallocate(memory);
}

// Returns null only on failed allocation. A count of 0 still gives an object, just without a value
// array.
ClipCurveOutput* MakeCurveOutputOfSize(uint32_t count, memory::Allocator& allocator)
{
    void* p = allocator.Allocate(sizeof(ClipCurveOutput), 8);
    if (!p)
        return nullptr;
    ClipCurveOutput* output = new (p) ClipCurveOutput();
    if (count)
    {
        output->values = static_cast<float*>(allocator.Allocate(sizeof(float) * count, 4));
        if (!output->values)
        {
            allocator.Deallocate(output);
            return nullptr;
        }
        // SampleClip may leave slots unwritten, for instance constants beyond the used count, and
        // these then read 0.
        memset(output->values, 0, sizeof(float) * count);
        output->count = count;
    }
    return output;
}

// Sized for all the clip's curves, including constants that the sampling memory may leave out, so
// that slots keep their place whatever the used count.
ClipCurveOutput* MakeCurveOutput(const Clip& clip, memory::Allocator& allocator)
{
    return MakeCurveOutputOfSize(clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.data.Size(), allocator);
}

void FreeCurveOutput(ClipCurveOutput* output, memory::Allocator& allocator)
{
    if (!output)
        return;
    if (output->values)
        allocator.Deallocate(output->values);
    allocator.Deallocate(output);
}

// Finds the two frames around time and the weight of the second. With begin 0, rate 30 and 10
// frames, time 0.25 gives 7.5, hence frames 7 and 8 at 0.5. Time 1 gives 30, and both frames
// become 9. The frame count must be at least 1.
void DenseFramePair(const DenseClip& dense, float time, int32_t& a, int32_t& b, float& fraction)
{
    const float x = (time - dense.m_BeginTime) * dense.m_SampleRate;
    float whole;
    fraction = std::modf(x, &whole);
    // Clamping to one frame beyond either end is enough for the range tests below to pick the end
    // frame, and keeps the float within what an int32_t can hold.
    const int32_t last = dense.m_FrameCount - 1;
    // Frame numbers far outside the clip clamp before the conversion.
    const float clamped = std::fmax(-1.0f, std::fmin(whole, static_cast<float>(last) + 1.0f));
    const int32_t i = std::isfinite(clamped) ? static_cast<int32_t>(clamped) : 0;
    a = i < 0 ? 0 : (i > last ? last : i);
    b = i + 1 < 0 ? 0 : (i + 1 > last ? last : i + 1);
    // A NaN weight would spread to the curves even where both frames are the same.
    if (!std::isfinite(fraction))
        fraction = 0;
}

void SampleDenseClip(const DenseClip& dense, float* output, float time)
{
    const uint32_t curves = dense.m_CurveCount;
    const float* samples = dense.m_SampleArray.Begin();
    // Samples are stored frame by frame, one float per curve. The product is taken in 64 bits so
    // that it cannot wrap and slip past the size test below.
    const uint64_t needed = static_cast<uint64_t>(dense.m_FrameCount > 0 ? dense.m_FrameCount : 0) * curves;
    // No frames (or fewer samples than frames): zeros.
    if (dense.m_FrameCount <= 0 || !samples || needed > dense.m_SampleArray.Size())
    {
        for (uint32_t k = 0; k < curves; ++k)
            output[k] = 0;
        return;
    }
    int32_t a, b;
    float f;
    DenseFramePair(dense, time, a, b, f);
    const float* fa = samples + static_cast<size_t>(a) * curves;
    const float* fb = samples + static_cast<size_t>(b) * curves;
    for (uint32_t k = 0; k < curves; ++k)
        output[k] = fa[k] + f * (fb[k] - fa[k]);
}

// Moves the cursor in memory, so one sampling memory must not serve two samplings at once. The
// cursor must have been made for this clip, and the output should come from MakeCurveOutput.
void SampleClip(const Clip& clip, float time, ClipSamplingMemory& memory, ClipCurveOutput& output)
{
    float* out = output.values;
    uint32_t left = output.count;
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    if (streamed && left >= streamed && memory.cursor.curveCount == streamed)
    {
        SampleStreamedClip(clip.m_StreamedClip, memory.cursor, out, time);
        // Advancing past each written block gives the slot numbering the maps rely on. With 4
        // streamed and 2 dense curves, the first constant is slot 6.
        out += streamed;
        left -= streamed;
    }
    const uint32_t dense = clip.m_DenseClip.m_CurveCount;
    if (dense && left >= dense)
    {
        SampleDenseClip(clip.m_DenseClip, out, time);
        out += dense;
        left -= dense;
    }
    // Bounded by the room left in the output as well as the used count; the loop also checks the
    // stored data.
    const uint32_t constants = memory.constantCount < left ? memory.constantCount : left;
    for (uint32_t k = 0; k < constants && k < clip.m_ConstantClip.data.Size(); ++k)
        out[k] = clip.m_ConstantClip.data.Begin()[k];
}

// Takes degrees. Order 0 gives the product qz * qy * qx, turning about x first; an order outside 0
// to 5 is treated as 0. For (90, 0, 0) the result is about (0.7071, 0, 0, 0.7071).
float4 EulerToQuaternion(const float3& e, int order)
{
    // Rows are rotation orders and columns the x, y, z and w results. All six orders share the
    // same eight products and differ only in the signs these tables apply.
    static const float kU[6][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, -1, 1, 1}, {1, 1, 1, 1}, {1, -1, 1, 1}, {1, -1, 1, 1}};
    static const float kV[6][4] = {{-1, 1, -1, 1}, {1, 1, -1, -1}, {-1, 1, 1, 1}, {-1, 1, 1, -1}, {1, 1, -1, 1}, {1, 1, 1, -1}};
    if (order < 0 || order > 5)
        order = 0;
    // Turns degrees into half angles in turns, the unit of SinOfTurns: degrees to radians, halved,
    // over 2 pi. 90 degrees becomes 0.125, an eighth of a turn.
    const float k = 0.017453292f * 0.5f * 0.15915494f;
    const float hx = e.x * k, hy = e.y * k, hz = e.z * k;
    const float sx = SinOfTurns(hx), cx = CosOfTurns(hx);
    const float sy = SinOfTurns(hy), cy = CosOfTurns(hy);
    const float sz = SinOfTurns(hz), cz = CosOfTurns(hz);
    const float a[4] = {sx * cy * cz, sx * cy * sz, cx * cy * sz, cx * cy * cz};
    const float b[4] = {cx * sy * sz, cx * sy * cz, sx * sy * cz, sx * sy * sz};
    const float* U = kU[order];
    const float* V = kV[order];
    return float4{U[0] * a[0] + V[0] * b[0], U[1] * a[1] + V[1] * b[1], U[2] * a[2] + V[2] * b[2], U[3] * a[3] + V[3] * b[3]};
}

namespace
{
// No mask selects everything, whereas a mask that is too short leaves the slots beyond its end
// out. The member pointer picks which of the mask's arrays to test.
bool Selected(const ValueMask* mask, const BlobArray<bool> ValueMask::*array, uint32_t i)
{
    if (!mask)
        return true;
    const BlobArray<bool>& a = mask->*array;
    return i < a.Size() && a.Begin()[i];
}

void SetMask(ValueMask& mask, BlobArray<bool> ValueMask::*array, uint32_t i, bool value)
{
    BlobArray<bool>& a = mask.*array;
    if (i < a.Size())
        a.Begin()[i] = value;
}

// A slot index from a map, or -1 when the slots would leave the output.
int32_t Slot(const int16_t* map, uint32_t i, uint32_t width, const ClipCurveOutput& curves)
{
    if (!map)
        return -1;
    const int32_t s = map[i];
    // The whole value has to fit, not just its first float. With 10 curves and width 3, slot 7
    // passes and slot 8 does not.
    if (s < 0 || static_cast<uint32_t>(s) + width > curves.count)
        return -1;
    return s;
}
} // namespace

namespace
{
// Fills slot i from three neighbouring curves, or from the defaults when it is unbound. Passing
// unboundFlag as false lets a caller tell animated slots from defaulted ones. Slot i must exist in
// out, which the callers check.
void SampleVector3(const BlobArray<float3>& defaults, const int16_t* map, const ClipCurveOutput& curves, BlobArray<float3>& out, BlobArray<bool>& mask,
                   bool unboundFlag, uint32_t i)
{
    const int32_t s = Slot(map, i, 3, curves);
    if (s < 0)
    {
        if (i < defaults.Size())
            out.Begin()[i] = defaults.Begin()[i];
        if (i < mask.Size())
            mask.Begin()[i] = unboundFlag;
        return;
    }
    Load3(curves.values + s, out.Begin()[i]);
    if (i < mask.Size())
        mask.Begin()[i] = true;
}

void SampleQuaternion(const ValueArray& defaults, const ClipCurveOutput& curves, const ClipCurveMap& map, ValueArray& out, ValueMask& outMask,
                      bool unboundFlag, uint32_t i)
{
    const float* c = curves.values;
    const int32_t q = Slot(map.rotations, i, 4, curves);
    // Quaternion curves take precedence, and Euler curves are looked up only when there are none.
    const int32_t e = q < 0 ? Slot(map.eulers, i, 3, curves) : -1;
    float4& v = out.m_QuaternionValues.Begin()[i];
    // The four components are interpolated as separate curves, so between keys their length can
    // drift from 1.
    if (q >= 0)
        v = QuatNormalize(float4{c[q], c[q + 1], c[q + 2], c[q + 3]});
    else if (e >= 0)
        v = EulerToQuaternion(float3{c[e], c[e + 1], c[e + 2]}, map.rotationOrders ? map.rotationOrders[i] : 0);
    else
    {
        if (i < defaults.m_QuaternionValues.Size())
            v = defaults.m_QuaternionValues.Begin()[i];
        SetMask(outMask, &ValueMask::m_QuaternionValues, i, unboundFlag);
        return;
    }
    SetMask(outMask, &ValueMask::m_QuaternionValues, i, true);
}

bool InValues(const BlobArray<float3>& a, int32_t i) { return i >= 0 && static_cast<uint32_t>(i) < a.Size(); }
} // namespace

// Can run alone when only floats are needed, and is also the last step of SampleClipValues. A slot
// that inMask leaves out keeps both its old value and its old mask entry.
void SampleClipFloats(const ValueArray& defaults, const ClipCurveOutput& curves, const ClipCurveMap& map, ValueArray& out, ValueMask& outMask,
                      bool unboundFlag, const ValueMask* inMask)
{
    for (uint32_t i = 0; i < out.m_FloatValues.Size(); ++i)
    {
        if (!Selected(inMask, &ValueMask::m_FloatValues, i))
            continue;
        const int32_t s = Slot(map.floats, i, 1, curves);
        if (s < 0)
        {
            if (i < defaults.m_FloatValues.Size())
                out.m_FloatValues.Begin()[i] = defaults.m_FloatValues.Begin()[i];
            SetMask(outMask, &ValueMask::m_FloatValues, i, unboundFlag);
            continue;
        }
        out.m_FloatValues.Begin()[i] = curves.values[s];
        SetMask(outMask, &ValueMask::m_FloatValues, i, true);
    }
}

// Spreads the flat curve output over the typed arrays, so SampleClip must have filled curves
// first. The sizes of the out arrays drive the loops, and the maps in use need an entry for each
// of those slots.
void SampleClipValues(const ValueArray& defaults, const ClipCurveOutput& curves, const ClipCurveMap& map, const void* remapTable,
                      uint32_t remapCount, uint32_t stride, ValueArray& out, ValueMask& outMask, bool unboundFlag, const ValueMask* inMask)
{
    const float* c = curves.values;
    for (uint32_t i = 0; i < out.m_PositionValues.Size(); ++i)
        if (Selected(inMask, &ValueMask::m_PositionValues, i))
            SampleVector3(defaults.m_PositionValues, map.positions, curves, out.m_PositionValues, outMask.m_PositionValues, unboundFlag, i);
    for (uint32_t i = 0; i < out.m_QuaternionValues.Size(); ++i)
        if (Selected(inMask, &ValueMask::m_QuaternionValues, i))
            SampleQuaternion(defaults, curves, map, out, outMask, unboundFlag, i);
    for (uint32_t i = 0; i < out.m_ScaleValues.Size(); ++i)
        if (Selected(inMask, &ValueMask::m_ScaleValues, i))
            SampleVector3(defaults.m_ScaleValues, map.scales, curves, out.m_ScaleValues, outMask.m_ScaleValues, unboundFlag, i);
    // Ints are written whatever the in mask says.
    for (uint32_t i = 0; i < out.m_IntValues.Size(); ++i)
    {
        const int32_t s = Slot(map.discretes, i, 1, curves);
        int32_t& v = out.m_IntValues.Begin()[i];
        if (s < 0)
        {
            if (i < defaults.m_IntValues.Size())
                v = defaults.m_IntValues.Begin()[i];
            SetMask(outMask, &ValueMask::m_IntValues, i, unboundFlag);
            continue;
        }
        const float f = c[s];
        // For a reference the curve holds a row number rather than the value itself.
        if (map.discreteIsReference && map.discreteIsReference[i])
        {
            // Rows that are not a row of the table read 0.
            v = 0;
            if (f >= 0 && f < static_cast<float>(remapCount) && remapTable)
            {
                int32_t word;
                // The value is the first four bytes of the row, so stride must be at least 4. With
                // stride 8, f = 2 reads bytes 16 to 19. memcpy allows rows that are not aligned
                // for an int.
                memcpy(&word, static_cast<const uint8_t*>(remapTable) + static_cast<size_t>(stride) * static_cast<uint32_t>(f), 4);
                v = word;
            }
        }
        else
            v = std::isfinite(f) && std::fabs(f) < 2147483520.0f ? static_cast<int32_t>(f) : 0;
        SetMask(outMask, &ValueMask::m_IntValues, i, true);
    }
    SampleClipFloats(defaults, curves, map, out, outMask, unboundFlag, inMask);
}

// Runs the same samplers for the root's slots alone, without an in mask. An index that is negative
// or beyond its array is passed over, leaving that component untouched.
void SampleRootValues(const TransformValueIndices& root, const ValueArray& defaults, const ClipCurveOutput& curves, const ClipCurveMap& map, ValueArray& out,
                      ValueMask& outMask, bool unboundFlag)
{
    if (InValues(out.m_PositionValues, root.position))
        SampleVector3(defaults.m_PositionValues, map.positions, curves, out.m_PositionValues, outMask.m_PositionValues, unboundFlag,
                      static_cast<uint32_t>(root.position));
    if (root.rotation >= 0 && static_cast<uint32_t>(root.rotation) < out.m_QuaternionValues.Size())
        SampleQuaternion(defaults, curves, map, out, outMask, unboundFlag, static_cast<uint32_t>(root.rotation));
    if (InValues(out.m_ScaleValues, root.scale))
        SampleVector3(defaults.m_ScaleValues, map.scales, curves, out.m_ScaleValues, outMask.m_ScaleValues, unboundFlag, static_cast<uint32_t>(root.scale));
}

// ---- start, stop and reference values ------------------------------------------------------

namespace
{
// The clip's per-slot start, stop and reference floats; the reference is
// the start when the clip has no reference pose.
struct EndSlots
{
    const ClipMuscleConstant& clip;
    // Start and Stop do not check their index, so this has to succeed first. The sign test comes
    // before the cast, which would turn -1 into a huge number.
    bool Has(int32_t slot, uint32_t width) const { return slot >= 0 && static_cast<uint32_t>(slot) + width <= clip.m_ValueArrayDelta.Size(); }
    float Start(int32_t k) const { return clip.m_ValueArrayDelta.Begin()[k].m_Start; }
    float Stop(int32_t k) const { return clip.m_ValueArrayDelta.Begin()[k].m_Stop; }
    float Reference(int32_t k) const
    {
        const BlobArray<float>& pose = clip.m_ValueArrayReferencePose;
        // The fallback works slot by slot, so a pose shorter than the clip's slots still supplies
        // the ones it has.
        return pose.Size() != 0 && static_cast<uint32_t>(k) < pose.Size() ? pose.Begin()[k] : Start(k);
    }
};

bool Marked(const BlobArray<bool>& mask, uint32_t i) { return i < mask.Size() && mask.Begin()[i]; }

// Returns false without touching the outputs when the value has no curve, so callers can keep what
// they had.
bool EndVector3(const EndSlots& e, const int16_t* map, uint32_t i, float3& start, float3& stop, float3& reference)
{
    const int32_t s = map ? map[i] : -1;
    if (!e.Has(s, 3))
        return false;
    start = float3{e.Start(s), e.Start(s + 1), e.Start(s + 2)};
    stop = float3{e.Stop(s), e.Stop(s + 1), e.Stop(s + 2)};
    reference = float3{e.Reference(s), e.Reference(s + 1), e.Reference(s + 2)};
    return true;
}

bool EndQuaternion(const EndSlots& e, const ClipCurveMap& map, uint32_t i, float4& start, float4& stop, float4& reference)
{
    const int32_t q = map.rotations ? map.rotations[i] : -1;
    // A bound quaternion slot settles the matter: if its floats are out of range the call fails
    // and does not go on to the Euler curves.
    if (q >= 0)
    {
        if (!e.Has(q, 4))
            return false;
        start = float4{e.Start(q), e.Start(q + 1), e.Start(q + 2), e.Start(q + 3)};
        stop = float4{e.Stop(q), e.Stop(q + 1), e.Stop(q + 2), e.Stop(q + 3)};
        reference = float4{e.Reference(q), e.Reference(q + 1), e.Reference(q + 2), e.Reference(q + 3)};
        return true;
    }
    const int32_t s = map.eulers ? map.eulers[i] : -1;
    if (!e.Has(s, 3))
        return false;
    const int order = map.rotationOrders ? map.rotationOrders[i] : 0;
    // The three poses must use the same rotation order as sampling does, otherwise they would not
    // match the sampled rotation.
    start = EulerToQuaternion(float3{e.Start(s), e.Start(s + 1), e.Start(s + 2)}, order);
    stop = EulerToQuaternion(float3{e.Stop(s), e.Stop(s + 1), e.Stop(s + 2)}, order);
    reference = EulerToQuaternion(float3{e.Reference(s), e.Reference(s + 1), e.Reference(s + 2)}, order);
    return true;
}

// Writes start, stop and reference for a slot together or not at all, which is why the loop ends
// at the shortest array.
void EndVector3Array(const EndSlots& e, const int16_t* map, const BlobArray<bool>& mask, BlobArray<float3>& start, BlobArray<float3>& stop,
                     BlobArray<float3>& reference)
{
    const uint32_t n = std::min({start.Size(), stop.Size(), reference.Size()});
    for (uint32_t i = 0; i < n; ++i)
        if (Marked(mask, i))
        {
            float3 a, b, r;
            if (EndVector3(e, map, i, a, b, r))
                start.Begin()[i] = a, stop.Begin()[i] = b, reference.Begin()[i] = r;
        }
}
} // namespace

// Takes no defaults, unlike the sampling functions: a slot that is unmarked or unbound keeps
// whatever the three arrays held before.
void ClipEndFloats(const ClipMuscleConstant& clip, const ClipCurveMap& map, const ValueMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const EndSlots e{clip};
    const uint32_t n = std::min({start.m_FloatValues.Size(), stop.m_FloatValues.Size(), reference.m_FloatValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
    {
        const int32_t s = map.floats ? map.floats[i] : -1;
        if (!Marked(mask.m_FloatValues, i) || !e.Has(s, 1))
            continue;
        start.m_FloatValues.Begin()[i] = e.Start(s);
        stop.m_FloatValues.Begin()[i] = e.Stop(s);
        reference.m_FloatValues.Begin()[i] = e.Reference(s);
    }
}

// Covers positions, scales, rotations and floats. Int values are not touched, so callers must not
// expect end values for them.
void ClipEndValues(const ClipMuscleConstant& clip, const ClipCurveMap& map, const ValueMask& mask, ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const EndSlots e{clip};
    EndVector3Array(e, map.positions, mask.m_PositionValues, start.m_PositionValues, stop.m_PositionValues, reference.m_PositionValues);
    EndVector3Array(e, map.scales, mask.m_ScaleValues, start.m_ScaleValues, stop.m_ScaleValues, reference.m_ScaleValues);
    const uint32_t n = std::min({start.m_QuaternionValues.Size(), stop.m_QuaternionValues.Size(), reference.m_QuaternionValues.Size()});
    for (uint32_t i = 0; i < n; ++i)
        if (Marked(mask.m_QuaternionValues, i))
        {
            float4 a, b, r;
            if (EndQuaternion(e, map, i, a, b, r))
                start.m_QuaternionValues.Begin()[i] = a, stop.m_QuaternionValues.Begin()[i] = b, reference.m_QuaternionValues.Begin()[i] = r;
        }
    ClipEndFloats(clip, map, mask, start, stop, reference);
}

// Gives the root's end values as whole transforms rather than array entries. The mask test also
// bounds each index before it is used on a map.
void ClipRootEndValues(const TransformValueIndices& root, const ClipMuscleConstant& clip, const ClipCurveMap& map, const ValueMask& mask, xform& start,
                       xform& stop, xform& reference)
{
    const EndSlots e{clip};
    start = stop = reference = xform();
    // A component that is not bound or not asked for keeps the identity.
    const int32_t p = root.position, q = root.rotation, s = root.scale;
    if (p >= 0 && Marked(mask.m_PositionValues, static_cast<uint32_t>(p)))
        EndVector3(e, map.positions, static_cast<uint32_t>(p), start.t, stop.t, reference.t);
    if (q >= 0 && Marked(mask.m_QuaternionValues, static_cast<uint32_t>(q)))
        EndQuaternion(e, map, static_cast<uint32_t>(q), start.q, stop.q, reference.q);
    if (s >= 0 && Marked(mask.m_ScaleValues, static_cast<uint32_t>(s)))
        EndVector3(e, map.scales, static_cast<uint32_t>(s), start.s, stop.s, reference.s);
}

// ---- values and skeleton poses ----------------------------------------------------------------

namespace
{
template<class T>
bool ValueAt(const BlobArray<T>& a, int32_t i)
{
    return i >= 0 && static_cast<uint32_t>(i) < a.Size();
}

// Falls back per component, so a node with only a rotation curve keeps the position and scale of
// the fallback.
xform TransformFromValues(const ValueArray& values, const TransformValueIndices& m, const xform& fallback)
{
    xform x = fallback;
    if (ValueAt(values.m_PositionValues, m.position))
        x.t = values.m_PositionValues.Begin()[m.position];
    if (ValueAt(values.m_QuaternionValues, m.rotation))
        x.q = values.m_QuaternionValues.Begin()[m.rotation];
    if (ValueAt(values.m_ScaleValues, m.scale))
        x.s = values.m_ScaleValues.Begin()[m.scale];
    return x;
}

// The reverse of TransformFromValues. Components without a value slot are dropped, and no mask is
// updated.
void TransformToValues(const xform& x, const TransformValueIndices& m, ValueArray& values)
{
    if (ValueAt(values.m_PositionValues, m.position))
        values.m_PositionValues.Begin()[m.position] = x.t;
    if (ValueAt(values.m_QuaternionValues, m.rotation))
        values.m_QuaternionValues.Begin()[m.rotation] = x.q;
    if (ValueAt(values.m_ScaleValues, m.scale))
        values.m_ScaleValues.Begin()[m.scale] = x.s;
}

bool IsNode(const Skeleton& skeleton, int node) { return node >= 0 && static_cast<uint32_t>(node) < skeleton.GetNodeCount(); }

// Visits the chain from `node` up to `stop`, root-most first.
template<class F>
void VisitChain(const Skeleton& skeleton, int node, int stop, uint32_t depth, F&& f)
{
    // The stop node itself is not visited, and a stop of -1 walks up to the root. The depth limit
    // ends the recursion should parent links form a loop.
    if (!IsNode(skeleton, node) || node == stop || depth > skeleton.GetNodeCount())
        return;
    // Recursing before the call puts parents ahead of children. If node 3 has parent 1 and 1 has
    // parent 0, starting at 3 with stop 0 visits 1, then 3.
    VisitChain(skeleton, skeleton.m_Node.Begin()[node].m_ParentId, stop, depth + 1, f);
    f(node);
}
} // namespace

// Nodes before first, and nodes whose skip entry is not -1, keep their current pose. The map is
// indexed by node and must cover the nodes that get written.
void ValuesToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueIndices* map,
                          SkeletonPose& out, const int32_t* skip, int first)
{
    const uint32_t n = std::min({skeleton.GetNodeCount(), defaultPose.m_X.Size(), out.m_X.Size()});
    for (uint32_t i = first > 0 ? static_cast<uint32_t>(first) : 0; i < n; ++i)
        if (!skip || skip[i] == -1)
            out.m_X.Begin()[i] = TransformFromValues(values, map[i], defaultPose.m_X.Begin()[i]);
}

// Handles the smaller of count and the pose's size, so map needs at least that many entries.
void SkeletonPoseToValues(uint32_t count, const SkeletonPose& pose, const TransformValueIndices* map, ValueArray& values)
{
    const uint32_t n = std::min(count, pose.m_X.Size());
    for (uint32_t i = 0; i < n; ++i)
        TransformToValues(pose.m_X.Begin()[i], map[i], values);
}

// Updates only the nodes from node up to, but not including, stop. The pose is indexed by skeleton
// node, while map and the default pose are indexed through nodeMap: with nodeMap[5] = 2, out's
// node 5 is built from map[2] and default 2.
void ValuesToPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const TransformValueIndices* map,
                       const int32_t* nodeMap, SkeletonPose& out, int node, int stop)
{
    VisitChain(skeleton, node, stop, 0, [&](int a) {
        const int32_t e = nodeMap[a];
        if (static_cast<uint32_t>(a) < out.m_X.Size() && e >= 0 && static_cast<uint32_t>(e) < defaultPose.m_X.Size())
            out.m_X.Begin()[a] = TransformFromValues(values, map[e], defaultPose.m_X.Begin()[e]);
    });
}

// Writes a chain back with the same indexing as ValuesToPoseChain. A negative nodeMap entry skips
// the node; the others must lie within map, whose length is not known here.
void PoseChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const TransformValueIndices* map, const int32_t* nodeMap, ValueArray& values,
                       int node, int stop)
{
    VisitChain(skeleton, node, stop, 0, [&](int a) {
        const int32_t e = nodeMap[a];
        if (static_cast<uint32_t>(a) < pose.m_X.Size() && e >= 0)
            TransformToValues(pose.m_X.Begin()[a], map[e], values);
    });
}
// Makes the set with one constructed map per clip; filling their arrays is left to the caller.
// Returns null on failed allocation, and a set without entries for a count of 0.
ClipSetConstant* MakeClipBindingSet(uint32_t clipCount, memory::Allocator& allocator)
{
    void* header = allocator.Allocate(sizeof(ClipSetConstant), 8);
    if (!header)
        return nullptr;
    ClipSetConstant* set = new (header) ClipSetConstant();
    set->clipCount = static_cast<int32_t>(clipCount);
    if (clipCount == 0)
        return set;
    void* entries = allocator.Allocate(sizeof(ClipCurveMap) * clipCount, 8);
    if (!entries)
    {
        allocator.Deallocate(header);
        return nullptr;
    }
    set->clips = static_cast<ClipCurveMap*>(entries);
    // The maps are constructed at once because FreeClipBindingSet reads their pointers, and raw
    // memory there would be taken for arrays to free.
    for (uint32_t c = 0; c < clipCount; ++c)
        new (&set->clips[c]) ClipCurveMap();
    return set;
}

// The set owns the arrays of its maps and its values, so these must have come from this allocator
// and must not be shared between maps.
void FreeClipBindingSet(ClipSetConstant* set, memory::Allocator& allocator)
{
    if (!set)
        return;
    // Arrays that were not made are null and are passed over, so a partly filled set can be freed
    // too.
    auto release = [&](void* p) {
        if (p)
            allocator.Deallocate(p);
    };
    for (int32_t c = 0; c < set->clipCount && set->clips; ++c)
    {
        ClipCurveMap& m = set->clips[c];
        for (void* p : {static_cast<void*>(m.positions), static_cast<void*>(m.rotations), static_cast<void*>(m.eulers),
                        static_cast<void*>(m.rotationOrders), static_cast<void*>(m.scales), static_cast<void*>(m.floats),
                        static_cast<void*>(m.discretes), static_cast<void*>(m.discreteIsReference)})
            release(p);
    }
    release(set->clips);
    if (set->values)
    {
        // The data goes before its holder, since the pointer to it is read from that holder.
        release(set->values->m_ValueArray.data.Get());
        release(set->values);
    }
    allocator.Deallocate(set);
}
} // namespace kinetra
