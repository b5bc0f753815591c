/*
 * Turns a temperature into a colour through fitted curves, and colour texts into bytes through a
 * name table or hex digits. The two halves share no state, and the text parser writes its output
 * even when it returns false.
 */
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/HexDigit.h"

#include <cstring>

namespace
{
// The fitted curves overshoot a little: just above t = 6.57 red comes out near 1.004, and near t =
// 1.2 blue is negative.
float Saturate(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

struct NamedColor
{
    const char* name;
    uint8_t r, g, b, a;
};

// Names must be lower case, because only the input text is lowered before comparing.
const NamedColor kNamedColors[] = {
    {"red", 0xFF, 0x00, 0x00, 0xFF},       {"cyan", 0x00, 0xFF, 0xFF, 0xFF},     {"blue", 0x00, 0x00, 0xFF, 0xFF},
    {"darkblue", 0x00, 0x00, 0xA0, 0xFF},  {"lightblue", 0xAD, 0xD8, 0xE6, 0xFF}, {"purple", 0x80, 0x00, 0x80, 0xFF},
    {"yellow", 0xFF, 0xFF, 0x00, 0xFF},    {"lime", 0x00, 0xFF, 0x00, 0xFF},     {"fuchsia", 0xFF, 0x00, 0xFF, 0xFF},
    {"white", 0xFF, 0xFF, 0xFF, 0xFF},     {"silver", 0xC0, 0xC0, 0xC0, 0xFF},   {"grey", 0x80, 0x80, 0x80, 0xFF},
    {"black", 0x00, 0x00, 0x00, 0xFF},     {"orange", 0xFF, 0xA5, 0x00, 0xFF},   {"brown", 0xA5, 0x2A, 0x2A, 0xFF},
    {"maroon", 0x80, 0x00, 0x00, 0xFF},    {"green", 0x00, 0x80, 0x00, 0xFF},    {"olive", 0x80, 0x80, 0x00, 0xFF},
    {"navy", 0x00, 0x00, 0x80, 0xFF},      {"teal", 0x00, 0x80, 0x80, 0xFF},     {"aqua", 0x00, 0xFF, 0xFF, 0xFF},
    {"magenta", 0xFF, 0x00, 0xFF, 0xFF},
};

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

}

ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    // t is in thousands of kelvin, held to 1 to 40, so 6500 gives 6.5; a NaN fails both
    // comparisons and ends up as 40.
    float t = kelvin < 1000.0f ? 1.0f : (kelvin < 40000.0f ? kelvin : 40000.0f) / 1000.0f;
    float u = t * t;
    float r, g, b;
    if (t < 6.57f)
    {
        r = 1.0f;
        g = (-399.809f + 414.271f * t + 111.543f * u) / (2779.24f + 164.143f * t + 84.7356f * u);
    }
    else
    {
        r = (0.216422f * t + 1.35651f + 0.000633715f * u) / (0.918711f * t - 3.24223f);
        g = (734.616f * t + 1370.38f + 0.689955f * u) / (1699.87f * t - 4625.69f);
    }
    if (t > 6.57f)
        b = 1.0f;
    else
        b = (348.963f - 523.53f * t + 183.62f * u) / (2848.82f - 214.52f * t + 78.8614f * u);
    return ColorRGBAf(Saturate(r), Saturate(g), Saturate(b), 1.0f);
}

bool ParseHtmlColor(const char* text, size_t length, ColorRGBA32& out)
{
    // Set before any check, so every failure leaves opaque white.
    out = ColorRGBA32(0xFF, 0xFF, 0xFF, 0xFF);
    if (text == nullptr || length == 0)
        return false;

    if (text[0] != '#')
    {
        for (const NamedColor& named : kNamedColors)
        {
            size_t n = strlen(named.name);
            // Equal lengths keep the reads of text[i] below inside the text, which needs no
            // terminator.
            if (n != length)
                continue;
            size_t i = 0;
            while (i < n && ToLowerAscii(text[i]) == named.name[i])
                ++i;
            if (i == n)
            {
                out = ColorRGBA32(named.r, named.g, named.b, named.a);
                return true;
            }
        }
        return false;
    }

    if (length > 9)
        return false;
    // Rejecting bad digits here keeps negative digit values out of the byte arithmetic below.
    for (size_t i = 1; i < length; ++i)
        if (HexDigitValue(text[i]) < 0)
            return false;

    char digits[8];
    size_t digitCount;
    if (length == 4 || length == 5)
    {
        // Short forms double each digit: "#F80" becomes FF8800, and five characters fill all 8
        // digits.
        digitCount = (length - 1) * 2;
        for (size_t i = 1; i < length; ++i)
            digits[(i - 1) * 2] = digits[(i - 1) * 2 + 1] = text[i];
    }
    else if (length == 7 || length == 9)
    {
        digitCount = length - 1;
        memcpy(digits, text + 1, digitCount);
    }
    else
    {
        return false;
    }

    // Alpha keeps 0xFF when the text gives only three channels.
    uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (size_t i = 0; i < digitCount / 2; ++i)
        bytes[i] = uint8_t(HexDigitValue(digits[i * 2]) * 16 + HexDigitValue(digits[i * 2 + 1]));
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

bool ParseHtmlColor(const char* text, ColorRGBA32& out)
{
    // Null skips strlen and fails as length 0.
    return ParseHtmlColor(text, text ? strlen(text) : 0, out);
}
