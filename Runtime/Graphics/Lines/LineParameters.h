#pragma once
// Width, colour and shape settings of a line or trail. Shared by the
// renderer and its pending geometry jobs and copied on write, so a job keeps
// reading the snapshot it took while the main thread changes the renderer.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/SwapEndianBytes.h"

enum LineAlignment
{
    kLineAlignmentFaceCamera = 0,
    kLineAlignmentFaceLocalZ = 1
};

enum LineTextureMode
{
    kLineTextureModeStretch = 0,
    kLineTextureModeTile = 1,
    kLineTextureModeDistributePerSegment = 2,
    kLineTextureModeRepeatPerSegment = 3
};

// A colour as the first stored layouts of lines and trails held it: one
// packed word, red in the lowest byte. Its four bytes keep their stored
// order, so a read of data of the other byte order swaps the word back.
struct StoredColor32
{
    uint32_t rgba;
    static const char* GetTypeString() { return "ColorRGBA"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
        if (transfer.DidReadLastProperty() && transfer.ConvertEndianess())
            SwapEndianBytes(rgba);
    }
};

class LineParameters
{
public:
    enum { kMaxRoundVertices = 90 };

    // A new record with reference count 1 and the reset values.
    explicit LineParameters(MemLabelId label);
    LineParameters(const LineParameters& source, MemLabelId label);
    LineParameters(const LineParameters&) = delete;
    LineParameters& operator=(const LineParameters&) = delete;

    static LineParameters* Create(MemLabelId label) { return VELMO_NEW(LineParameters, label, label); }
    // The record itself when its holder is the only one; otherwise a copy
    // with count 1, the caller's reference on the old record dropped.
    static LineParameters* MakeUnique(LineParameters* record);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The holder that drops the last reference destroys the record.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    MemLabelId GetMemoryLabel() const { return m_Label; }

    void Reset();
    // A width multiplier not above 0 (NaN included) becomes 0; corner and
    // cap vertex counts are clamped to [0, 90].
    void Validate();

    float widthMultiplier;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices;
    int32_t numCapVertices;
    int32_t alignment;
    int32_t textureMode;
    bool generateLightingData;

    static const char* GetTypeString() { return "LineParameters"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    template<class TransferFunction>
    void TransferOldLayout(TransferFunction& transfer);
    void ConvertOldLayout(float startWidth, float endWidth, uint32_t startColor, uint32_t endColor);

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
};

// The width multiplier and two-key width curve of stored start and end
// widths (the first layouts of lines and trails).
void SetWidthsFromStartAndEnd(LineParameters& parameters, float startWidth, float endWidth);

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
        TransferOldLayout(transfer);
}

template<class TransferFunction>
void LineParameters::TransferOldLayout(TransferFunction& transfer)
{
    // Missing old fields read as a white line of width 1.
    float startWidth = 1.0f, endWidth = 1.0f;
    StoredColor32 startColor = {0xFFFFFFFFu}, endColor = {0xFFFFFFFFu};
    transfer.Transfer(startWidth, "startWidth");
    transfer.Transfer(endWidth, "endWidth");
    transfer.Transfer(startColor, "m_StartColor");
    transfer.Transfer(endColor, "m_EndColor");
    ConvertOldLayout(startWidth, endWidth, startColor.rgba, endColor.rgba);
}
