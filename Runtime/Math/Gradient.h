#pragma once
// Colour gradient over a normalised time: up to eight colour keys and eight
// alpha keys sharing one colour array (red, green, blue from the colour
// keys, alpha from the alpha keys), times as fractions of 65535. The key
// table is the gradient prepared for fast sampling by particles.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/SwapEndianBytes.h"
#include "Runtime/Serialize/TransferFlags.h"

class Gradient
{
public:
    enum { kMaxKeys = 8 };
    enum GradientMode { kGradientModeBlend = 0, kGradientModeFixed = 1 };

    struct ColorKey
    {
        ColorRGBAf color;
        float time;
    };
    struct AlphaKey
    {
        float alpha;
        float time;
    };

    Gradient();
    void Construct();

    void SetColorKeys(const ColorKey* keys, int count);
    void SetAlphaKeys(const AlphaKey* keys, int count);
    void EnsureTwoColorKeys();
    void EnsureTwoAlphaKeys();

    // Evaluates four times in [0, 1] at once; the result holds four lanes
    // each of red, green, blue and alpha (out[0..3] red, out[4..7] green, ...).
    void EvaluateBlend4(const float times[4], float out[16]) const;
    void EvaluateFixed4(const float times[4], float out[16]) const;

    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    const ColorRGBAf& GetKey(int i) const { return m_Keys[i]; }
    uint16_t GetColorTime(int i) const { return m_ColorTimes[i]; }
    uint16_t GetAlphaTime(int i) const { return m_AlphaTimes[i]; }

    static const char* GetTypeString() { return "Gradient"; }
    static bool MightContainPPtr() { return false; }
    // The first layout's packed colour keys are the smallest form: eight
    // words of colour, the times, the mode and the two key counts.
    static constexpr size_t GetMinimumSerializedSize() { return kMaxKeys * (sizeof(uint32_t) + 2 * sizeof(uint16_t)) + sizeof(int32_t) + 2 * sizeof(uint8_t); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        // Every field of the stored form is marked hidden (meta flag 1).
        const TransferMetaFlags hidden = kHideInEditorMask;
        transfer.SetVersion(2);
        if (transfer.IsVersionSmallerOrEqual(1))
            TransferPackedKeys(transfer, kKeyNames);
        else
            for (int i = 0; i < kMaxKeys; ++i)
                transfer.Transfer(m_Keys[i], kKeyNames[i], hidden);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], hidden);
        for (int i = 0; i < kMaxKeys; ++i)
            transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], hidden);
        transfer.Transfer(m_Mode, "m_Mode", hidden);
        transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", hidden);
        transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", hidden);
        transfer.Align();
        if (transfer.IsReading())
            ValidateAfterRead();
    }

private:
    // A colour key as the first stored layout held it: four bytes packed in
    // one word, red in the lowest, kept in their stored order.
    struct PackedKey
    {
        uint32_t rgba;
        static const char* GetTypeString() { return "ColorRGBA"; }
        static bool MightContainPPtr() { return false; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { transfer.Transfer(rgba, "rgba"); }
    };

    template<class TransferFunction>
    void TransferPackedKeys(TransferFunction& transfer, const char* const* names)
    {
        for (int i = 0; i < kMaxKeys; ++i)
        {
            PackedKey key = {0};
            transfer.Transfer(key, names[i], kHideInEditorMask);
            if (!transfer.DidReadLastProperty())
                continue;
            if (transfer.ConvertEndianess())
                SwapEndianBytes(key.rgba);
            const ColorRGBA32 c = ColorRGBA32::FromUInt32(key.rgba);
            m_Keys[i] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        }
    }

    // Completes key counts below 2 in loaded data; counts above 8 are
    // corrupted data, clamped with an error.
    void ValidateAfterRead();

    ColorRGBAf m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

struct GradientKeyTable
{
    enum { kMaxEntries = 16 };
    ColorRGBA32 colors[kMaxEntries];
    float times[kMaxEntries];
    float reciprocalIntervals[kMaxEntries];
    int32_t count;
};

void BuildGradientKeyTable(const Gradient& gradient, GradientKeyTable& out);
void EvaluateGradientColor32x4(const Gradient& gradient, const float times[4], ColorRGBA32 out[4]);
