/*
 * Creates, shares, resets and converts the settings record of a line or trail. A writer goes
 * through MakeUnique to get a record that no job is reading, and Release destroys a record with
 * its last reference. Reset and the conversion of old data both rebuild the width curve and
 * gradient from keys.
 */
#include "Runtime/Graphics/Lines/LineParameters.h"

LineParameters::LineParameters(MemLabelId label)
    : widthMultiplier(1.0f), numCornerVertices(0), numCapVertices(0), alignment(0), textureMode(0),
      generateLightingData(false), m_Label(label), m_RefCount(1)
{
    colorGradient.Construct();
    Reset();
}

// The settings are copied, but the label is the caller's and the count starts at 1 whatever the
// source's count is.
LineParameters::LineParameters(const LineParameters& source, MemLabelId label)
    : widthMultiplier(source.widthMultiplier), widthCurve(source.widthCurve), colorGradient(source.colorGradient),
      numCornerVertices(source.numCornerVertices), numCapVertices(source.numCapVertices), alignment(source.alignment),
      textureMode(source.textureMode), generateLightingData(source.generateLightingData), m_Label(label), m_RefCount(1)
{
}

LineParameters* LineParameters::MakeUnique(LineParameters* record)
{
    if (record->GetRefCount() == 1)
        return record;
    // The copy is made before the release: a job may drop its reference meanwhile, and ours could
    // then be the last one keeping the source alive.
    LineParameters* copy = VELMO_NEW(LineParameters, record->m_Label, *record, record->m_Label);
    record->Release();
    return copy;
}

void LineParameters::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        // Pairs with the release decrement, so what other holders did with the record happens
        // before its destruction.
        std::atomic_thread_fence(std::memory_order_acquire);
        // Taken to a local because the member goes away with the record.
        MemLabelId label = m_Label;
        VELMO_DELETE(this, label);
    }
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    widthCurve.RemoveKeys(0, widthCurve.GetKeyCount());
    widthCurve.AddKey(Keyframe(0.0f, 1.0f));
    const Gradient::ColorKey colors[2] = {{ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 0.0f}, {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f}};
    const Gradient::AlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    colorGradient.SetColorKeys(colors, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = kLineAlignmentFaceCamera;
    textureMode = kLineTextureModeStretch;
    generateLightingData = false;
}

namespace
{
int32_t ClampRoundVertices(int32_t n)
{
    return n < 0 ? 0 : (n > LineParameters::kMaxRoundVertices ? LineParameters::kMaxRoundVertices : n);
}
}

void LineParameters::Validate()
{
    // The negated test also catches NaN, which a plain "<= 0" comparison would let through.
    if (!(widthMultiplier > 0.0f))
        widthMultiplier = 0.0f;
    numCornerVertices = ClampRoundVertices(numCornerVertices);
    numCapVertices = ClampRoundVertices(numCapVertices);
}

void SetWidthsFromStartAndEnd(LineParameters& parameters, float startWidth, float endWidth)
{
    const float larger = startWidth > endWidth ? startWidth : endWidth;
    // At least 1, so the division is never by zero and small widths stay in the curve. Widths 4
    // and 2 give multiplier 4 with keys 1 and 0.5; widths 0.5 and 0.2 give multiplier 1 and stay
    // as they are.
    const float m = larger > 1.0f ? larger : 1.0f;
    parameters.widthMultiplier = m;
    AnimationCurve& curve = parameters.widthCurve;
    curve.RemoveKeys(0, curve.GetKeyCount());
    curve.AddKey(Keyframe(0.0f, startWidth / m));
    curve.AddKey(Keyframe(1.0f, endWidth / m));
}

void LineParameters::ConvertOldLayout(float startWidth, float endWidth, uint32_t startColor, uint32_t endColor)
{
    // Replaces width and colour only; the corner, cap, alignment and texture settings keep their
    // values.
    SetWidthsFromStartAndEnd(*this, startWidth, endWidth);
    const ColorRGBAf start = ColorRGBA32::FromUInt32(startColor).ToColorRGBAf();
    const ColorRGBAf end = ColorRGBA32::FromUInt32(endColor).ToColorRGBAf();
    const Gradient::ColorKey colors[2] = {{start, 0.0f}, {end, 1.0f}};
    const Gradient::AlphaKey alphas[2] = {{start.a, 0.0f}, {end.a, 1.0f}};
    colorGradient.SetColorKeys(colors, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
}
