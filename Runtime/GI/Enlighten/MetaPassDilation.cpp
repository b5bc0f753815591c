/*
 * Fills empty texels from their covered neighbours and then halves the image step by step, with
 * one template serving both channel formats. DilateAndReduce copies the input into one of two
 * scratch buffers, lets DilatePass go back and forth between them, runs ReduceStep in place on the
 * last result and copies what remains to the destination. Texel8 and TexelHalf supply the
 * arithmetic for each format, so the passes themselves know nothing of the channel type.
 */
#include "Runtime/GI/Enlighten/MetaPassDilation.h"

#include <cstring>
#include <vector>

#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/Graphics/Image/ImageBlit.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatToHalf.h"

namespace
{
struct Texel8
{
    using Channel = uint8_t;
    static float Coverage(const uint8_t* t) { return t[3] / 255.0f; }
    static bool Covered(const uint8_t* t) { return t[3] != 0; }
    // Colour is the coverage-weighted mean, and coverage is the plain mean over the n covered
    // neighbours, not over all nine texels. Reds 200 and 100 with coverage bytes 255 and 102 (1.0
    // and 0.4) give 240 / 1.4, cut to 171, and a coverage of 0.7, stored as 178.
    static void Fill(uint8_t* out, const float sums[3], float coverage, int n)
    {
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>(static_cast<int>(sums[k] / coverage * 255.0f));
        out[3] = static_cast<uint8_t>(static_cast<int>(coverage / n * 255.0f));
    }
    static float Value(const uint8_t* t, int k) { return t[k] / 255.0f; }
    static void Reduce(uint8_t* out, const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d)
    {
        // The sum is formed as int, so four bytes cannot overflow, and the shift rounds down: 255,
        // 255, 255 and 254 give 254. Empty texels count in full, so coverages 255, 255, 0 and 0
        // become 127.
        for (int k = 0; k < 4; ++k)
            out[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
    }
};

struct TexelHalf
{
    using Channel = uint16_t;
    static float Coverage(const uint16_t* t) { return HalfToFloat(t[3]); }
    // Masking off the sign bit makes negative zero count as empty too.
    static bool Covered(const uint16_t* t) { return (t[3] & 0x7FFF) != 0; }
    static void Fill(uint16_t* out, const float sums[3], float coverage, int n)
    {
        for (int k = 0; k < 3; ++k)
            out[k] = FloatToHalf(sums[k] / coverage);
        out[3] = FloatToHalf(coverage / n);
    }
    static float Value(const uint16_t* t, int k) { return HalfToFloat(t[k]); }
    static void Reduce(uint16_t* out, const uint16_t* a, const uint16_t* b, const uint16_t* c, const uint16_t* d)
    {
        for (int k = 0; k < 4; ++k)
            out[k] = FloatToHalf((HalfToFloat(a[k]) + HalfToFloat(b[k]) + HalfToFloat(c[k]) + HalfToFloat(d[k])) * 0.25f);
    }
};

// One pass from source into target; the neighbourhood of each texel is the
// part of its 3 x 3 block inside the image.
template<class T>
void DilatePass(const typename T::Channel* source, typename T::Channel* target, int32_t w, int32_t h, const int32_t* charts)
{
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
        {
            const size_t index = static_cast<size_t>(y) * w + x;
            const typename T::Channel* t = source + index * 4;
            typename T::Channel* out = target + index * 4;
            // Covered texels pass through unchanged, so dilation never alters original data.
            if (T::Covered(t))
            {
                std::memcpy(out, t, sizeof(typename T::Channel) * 4);
                continue;
            }
            float sums[3] = {0, 0, 0}, coverage = 0;
            int n = 0;
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const size_t ni = static_cast<size_t>(ny) * w + nx;
                    const typename T::Channel* nt = source + ni * 4;
                    // The centre texel needs no special case, since it is empty here and drops out
                    // with the other uncovered ones. Without charts, every covered neighbour
                    // counts.
                    if (!T::Covered(nt) || (charts && charts[ni] != charts[index]))
                        continue;
                    const float a = T::Coverage(nt);
                    for (int k = 0; k < 3; ++k)
                        sums[k] += T::Value(nt, k) * a;
                    coverage += a;
                    ++n;
                }
            // Half coverage can be negative, so a sum above zero is required before Fill divides
            // by it. When nothing qualifies, the target texel keeps what it already held.
            if (n > 0 && coverage > 0)
                T::Fill(out, sums, coverage, n);
        }
}

// In place at the start of the buffer; the output stride is w / 2.
template<class T>
void ReduceStep(typename T::Channel* image, int32_t w, int32_t h)
{
    const int32_t ow = w / 2, oh = h / 2;
    for (int32_t y = 0; y < oh; ++y)
        for (int32_t x = 0; x < ow; ++x)
        {
            // Working in place is possible because a write never gets ahead of the reads. With w =
            // 8, output texel (3, 1) reads indices 22, 23, 30 and 31 and writes index 7. An odd
            // last row or column is dropped.
            const typename T::Channel* a = image + (static_cast<size_t>(2 * y) * w + 2 * x) * 4;
            const typename T::Channel* c = a + static_cast<size_t>(w) * 4;
            typename T::Channel texel[4];
            T::Reduce(texel, a, a + 4, c, c + 4);
            std::memcpy(image + (static_cast<size_t>(y) * ow + x) * 4, texel, sizeof(texel));
        }
}

template<class T>
bool DilateAndReduce(const typename T::Channel* image, int32_t width, int32_t height, int32_t steps, int32_t passes,
                     typename T::Channel* destination, const TexelChartMap* chartMap)
{
    // The limit is 2^26 texels, so 8192 x 8192 is still accepted.
    if (image == nullptr || destination == nullptr || width < 1 || height < 1 || steps < 0 || passes < 0 || steps > 30 ||
        (static_cast<int64_t>(width) * height) > (int64_t(1) << 26))
    {
        ErrorString("GI: the meta pass image cannot be dilated and reduced.");
        return false;
    }
    // The chart map only counts when it describes this image.
    const int32_t* charts =
        chartMap && chartMap->values && chartMap->width == width && chartMap->height == height ? chartMap->values : nullptr;
    const size_t count = static_cast<size_t>(width) * height * 4;
    // The input is copied before anything is written, so the destination may be the same memory as
    // the image.
    std::vector<typename T::Channel> a(image, image + count), b(count, 0);
    typename T::Channel* source = a.data();
    typename T::Channel* target = b.data();
    // Passes read one buffer and write the other, so coverage grows by one texel per pass. After
    // the swap, source names the newest result, and with zero passes it is the plain copy.
    for (int32_t p = 0; p < passes; ++p)
    {
        DilatePass<T>(source, target, width, height, charts);
        std::swap(source, target);
    }
    int32_t w = width, h = height;
    for (int32_t s = 0; s < steps; ++s)
    {
        ReduceStep<T>(source, w, h);
        w /= 2;
        h /= 2;
    }
    // Too many steps bring a side down to 0 (width 4 after 3 steps); then nothing is copied and
    // the result is still true.
    std::memcpy(destination, source, static_cast<size_t>(w) * h * 4 * sizeof(typename T::Channel));
    return true;
}
}

bool DilateAndReduceRGBA8(const uint8_t* image, int32_t width, int32_t height, int32_t reductionSteps, int32_t dilationPasses,
                          uint8_t* destination, const TexelChartMap* chartMap)
{
    return DilateAndReduce<Texel8>(image, width, height, reductionSteps, dilationPasses, destination, chartMap);
}

bool DilateAndReduceRGBAHalf(const uint16_t* image, int32_t width, int32_t height, int32_t reductionSteps, int32_t dilationPasses,
                             uint16_t* destination, const TexelChartMap* chartMap)
{
    return DilateAndReduce<TexelHalf>(image, width, height, reductionSteps, dilationPasses, destination, chartMap);
}

void SwapARGBToRGBA(uint8_t* texels, int32_t width, int32_t height)
{
    if (texels == nullptr || width <= 0 || height <= 0)
        return;
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; ++i)
    {
        // The first byte is saved because the shift overwrites it: (255, 10, 20, 30) becomes (10,
        // 20, 30, 255). A second call does not undo this; it rotates once more.
        uint8_t* t = texels + i * 4;
        const uint8_t first = t[0];
        t[0] = t[1];
        t[1] = t[2];
        t[2] = t[3];
        t[3] = first;
    }
}
