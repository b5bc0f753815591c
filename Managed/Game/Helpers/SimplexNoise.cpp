/*
 * Computes simplex noise by skewing the point onto a lattice of unit cubes, finding which simplex
 * of its cube holds it, and summing one contribution from each corner of that simplex. A corner's
 * lattice coordinates are hashed through a shared permutation to choose a gradient, which the
 * Corner helpers weight by distance. The gradient, permutation and ordering tables sit in one
 * Tables object that T() builds on first use and then hands out as const. The last function
 * registers the class and its methods by name.
 */
#include "Managed/Game/Helpers/SimplexNoise.h"

#include <algorithm>

#include "Managed/VelmoEngine/Mathf.h"

namespace Game
{
namespace
{
// Each row has one 0 and two entries of +-1, the twelve edge directions of a cube. Noise3 reduces
// a hash with % 12, so the row count and that divisor must change together.
const int32_t kGrad3[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                               {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};

struct Tables
{
    int32_t grad4[32][4];
    // The largest index used is 255 + 1 + 255 = 511: a masked coordinate, a corner step of 1 and a
    // value from this table.
    int32_t perm[512];
    int32_t simplexLookup[64][4];

    Tables()
    {
        BuildGrad4();
        BuildPermutation();
        BuildLookup();
    }

    // Every vector with one component 0 and +-1 in the other three, the zero
    // moving from w to x, signs counted down from (+, +, +).
    void BuildGrad4()
    {
        int n = 0;
        for (int zero = 3; zero >= 0; --zero)
            for (int signs = 0; signs < 8; ++signs)
            {
                // The highest of the three sign bits goes to the first non-zero component, and a
                // set bit means -1. With zero = 3 and signs = 5 (binary 101), row 5 is (-1, 1, -1,
                // 0).
                int bit = 2;
                for (int c = 0; c < 4; ++c)
                {
                    if (c == zero)
                        grad4[n][c] = 0;
                    else
                        grad4[n][c] = (signs >> bit--) & 1 ? -1 : 1;
                }
                ++n;
            }
    }

    // A fixed shuffle of 0..255 (Fisher-Yates over a 32-bit linear
    // congruential sequence), stored twice so lattice sums need no wrap.
    void BuildPermutation()
    {
        int32_t source[256];
        for (int i = 0; i < 256; ++i)
            source[i] = i;
        uint32_t state = 0x2545f491u;
        for (int i = 255; i > 0; --i)
        {
            state = state * 1664525u + 1013904223u;
            // The lowest 8 bits are dropped because the low bits of a generator modulo 2^32 repeat
            // with short periods. j can equal i, which leaves the entry in place.
            const int j = static_cast<int>((state >> 8) % static_cast<uint32_t>(i + 1));
            std::swap(source[i], source[j]);
        }
        for (int i = 0; i < 512; ++i)
            perm[i] = source[i & 255];
    }

    // For each consistent ordering of (x0, y0, z0, w0): at the index its six
    // comparisons give, each component's rank (3 for the largest), so corner
    // n steps along the components ranked at least 4 - n. The rest are 0.
    void BuildLookup()
    {
        for (auto& row : simplexLookup)
            row[0] = row[1] = row[2] = row[3] = 0;
        // std::next_permutation reaches all 24 orders only when it starts from the sorted one.
        int order[4] = {0, 1, 2, 3};
        do
        {
            // order[k] is the rank of component k; compare ranks as values.
            const int* r = order;
            // Ranks (2, 0, 3, 1) make x > y, x > w and z > w true, so c = 32 + 4 + 1 = 37. Noise4
            // builds its index with the same weights, and the two expressions must stay alike.
            const int c = 32 * (r[0] > r[1]) + 16 * (r[0] > r[2]) + 8 * (r[1] > r[2]) + 4 * (r[0] > r[3]) + 2 * (r[1] > r[3]) + (r[2] > r[3]);
            for (int k = 0; k < 4; ++k)
                simplexLookup[c][k] = r[k];
        } while (std::next_permutation(order, order + 4));
    }
};

// Lattice sums wrap as the runtime's int32 arithmetic does.
int32_t Wrapped(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

const Tables& T()
{
    static const Tables tables;
    return tables;
}

double Corner3(double falloff, double x, double y, double z, int g)
{
    // r is the falloff less the squared distance to the corner, and the weight is r to the fourth
    // power. Without the test below, that even power would turn a negative r into a positive
    // weight for a distant corner.
    double r = falloff - x * x - y * y - z * z;
    if (r < 0.0)
        return 0.0;
    r *= r;
    return r * r * SimplexNoise::Dot3(kGrad3[g], x, y, z);
}

double Corner4(double falloff, double x, double y, double z, double w, int g)
{
    double r = falloff - x * x - y * y - z * z - w * w;
    if (r < 0.0)
        return 0.0;
    r *= r;
    return r * r * SimplexNoise::Dot4(T().grad4[g], x, y, z, w);
}
} // namespace

int32_t SimplexNoise::FastFloor(double x)
{
    const int32_t whole = VelmoEngine::SaturatingToInt32(x);
    // 2.7 gives 2, -0.3 gives -1 and -2.0 gives -3.
    return x > 0.0 ? whole : Wrapped(static_cast<int64_t>(whole) - 1);
}

double SimplexNoise::Noise3(double x, double y, double z)
{
    const int32_t* perm = T().perm;
    const double F3 = 1.0 / 3.0;
    const double G3 = 1.0 / 6.0;
    const double s = (x + y + z) * F3;
    const int32_t i = FastFloor(x + s), j = FastFloor(y + s), k = FastFloor(z + s);
    const double t = Wrapped(static_cast<int64_t>(i) + j + k) * G3;
    // These are the offsets from the cell's unskewed first corner. At (0, 0, 0) the floors are -1,
    // t is -0.5 and the offsets are 0.5, so the point is the cell's last corner, where x3 = 0, and
    // the result is 0.
    const double x0 = x - (i - t), y0 = y - (j - t), z0 = z - (k - t);
    int i1, j1, k1, i2, j2, k2;
    // The path to the last corner steps along the largest offset first, then the next largest.
    // Offsets 0.5, 0.2, 0.1 give (1, 0, 0) and then (1, 1, 0).
    if (x0 >= y0)
    {
        if (y0 >= z0)
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        else if (x0 >= z0)
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
        else
            i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
    }
    else
    {
        if (y0 < z0)
            i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
        else if (x0 < z0)
            i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
        else
            i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
    }
    // A lattice step unskews to 1 less G3 along its own axis and -G3 along the others, so the
    // corner after n steps adds n * G3; for the last one 3 * G3 = 0.5.
    const double x1 = x0 - i1 + G3, y1 = y0 - j1 + G3, z1 = z0 - k1 + G3;
    const double x2 = x0 - i2 + 2.0 * G3, y2 = y0 - j2 + 2.0 * G3, z2 = z0 - k2 + 2.0 * G3;
    const double x3 = x0 - 1.0 + 0.5, y3 = y0 - 1.0 + 0.5, z3 = z0 - 1.0 + 0.5;
    const int ii = i & 255, jj = j & 255, kk = k & 255;
    // 256 is not a multiple of 12, so gradients 0 to 3 each answer to 22 hash values and the rest
    // to 21.
    const int g0 = perm[ii + perm[jj + perm[kk]]] % 12;
    const int g1 = perm[ii + i1 + perm[jj + j1 + perm[kk + k1]]] % 12;
    const int g2 = perm[ii + i2 + perm[jj + j2 + perm[kk + k2]]] % 12;
    const int g3 = perm[ii + 1 + perm[jj + 1 + perm[kk + 1]]] % 12;
    const double n = Corner3(0.5, x0, y0, z0, g0) + Corner3(0.6, x1, y1, z1, g1) + Corner3(0.6, x2, y2, z2, g2) + Corner3(0.6, x3, y3, z3, g3);
    return 32.0 * n;
}

double SimplexNoise::Noise4(double x, double y, double z, double w)
{
    const Tables& tables = T();
    const int32_t* perm = tables.perm;
    const double F4 = 0.30901700258255005;
    const double G4 = 0.13819659948349;
    const double s = (x + y + z + w) * F4;
    const int32_t i = FastFloor(x + s), j = FastFloor(y + s), k = FastFloor(z + s), l = FastFloor(w + s);
    const double t = Wrapped(static_cast<int64_t>(i) + j + k + l) * G4;
    const double x0 = x - (i - t), y0 = y - (j - t), z0 = z - (k - t), w0 = w - (l - t);
    // Equal offsets compare as not greater, which ranks the later component higher, so ties still
    // reach a filled row; four equal offsets give row 0.
    const int c = 32 * (x0 > y0) + 16 * (x0 > z0) + 8 * (y0 > z0) + 4 * (x0 > w0) + 2 * (y0 > w0) + (z0 > w0);
    const int32_t* q = tables.simplexLookup[c];
    // Ranks (2, 0, 3, 1) step z first, then x, then w, and y only at the last corner.
    const int i1 = q[0] >= 3, j1 = q[1] >= 3, k1 = q[2] >= 3, l1 = q[3] >= 3;
    const int i2 = q[0] >= 2, j2 = q[1] >= 2, k2 = q[2] >= 2, l2 = q[3] >= 2;
    const int i3 = q[0] >= 1, j3 = q[1] >= 1, k3 = q[2] >= 1, l3 = q[3] >= 1;
    const double x1 = x0 - i1 + 0.13819659948349, y1 = y0 - j1 + 0.13819659948349, z1 = z0 - k1 + 0.13819659948349,
                 w1 = w0 - l1 + 0.13819659948349;
    const double x2 = x0 - i2 + 0.27639319896698, y2 = y0 - j2 + 0.27639319896698, z2 = z0 - k2 + 0.27639319896698,
                 w2 = w0 - l2 + 0.27639319896698;
    const double x3 = x0 - i3 + 0.41458979845047, y3 = y0 - j3 + 0.41458979845047, z3 = z0 - k3 + 0.41458979845047,
                 w3 = w0 - l3 + 0.41458979845047;
    const double x4 = x0 - 1.0 + 0.55278639793396, y4 = y0 - 1.0 + 0.55278639793396, z4 = z0 - 1.0 + 0.55278639793396,
                 w4 = w0 - 1.0 + 0.55278639793396;
    // Masking also brings negative cells into range: -1 & 255 is 255.
    const int ii = i & 255, jj = j & 255, kk = k & 255, ll = l & 255;
    const int g0 = perm[ii + perm[jj + perm[kk + perm[ll]]]] % 32;
    const int g1 = perm[ii + i1 + perm[jj + j1 + perm[kk + k1 + perm[ll + l1]]]] % 32;
    const int g2 = perm[ii + i2 + perm[jj + j2 + perm[kk + k2 + perm[ll + l2]]]] % 32;
    const int g3 = perm[ii + i3 + perm[jj + j3 + perm[kk + k3 + perm[ll + l3]]]] % 32;
    const int g4 = perm[ii + 1 + perm[jj + 1 + perm[kk + 1 + perm[ll + 1]]]] % 32;
    const double n = Corner4(0.5, x0, y0, z0, w0, g0) + Corner4(0.6, x1, y1, z1, w1, g1) + Corner4(0.6, x2, y2, z2, w2, g2) +
                     Corner4(0.6, x3, y3, z3, w3, g3) + Corner4(0.6, x4, y4, z4, w4, g4);
    return 27.0 * n;
}

void RegisterSimplexNoiseClasses(XentraImage* image)
{
    XentraClassBuilder<SimplexNoise, XentraObject>(image, "", "SimplexNoise")
        .Constructor(&SimplexNoise::Ctor)
        .Method("Noise3", &SimplexNoise::Noise3)
        .Method("Noise4", &SimplexNoise::Noise4)
        .Method("FastFloor", &SimplexNoise::FastFloor);
}
} // namespace Game
