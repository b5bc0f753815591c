// The rotation of a 3x3 matrix with its scale and shear removed: the
// orthogonal factor of its polar decomposition, U * V^T from a singular
// value decomposition. V diagonalises M^T M by Jacobi sweeps whose Givens
// rotations come from the approximate (quarter-angle) formula, which needs
// no trigonometry and stays well behaved for tiny off-diagonal entries.

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"

namespace
{
struct Sym3
{
    // The upper triangle of a symmetric matrix.
    float s11, s21, s22, s31, s32, s33;
};

// cos and sin of the rotation that annihilates the off-diagonal entry
// (a12) of the 2x2 block [a11 a12; a12 a22].
void ApproximateGivens(float a11, float a12, float a22, float& c, float& s)
{
    const float kGamma = 5.828427124f; // 3 + 2 sqrt(2)
    const float kCStar = 0.923879532f; // cos(pi/8)
    const float kSStar = 0.3826834323f; // sin(pi/8)
    float ch = 2.0f * (a11 - a22);
    float sh = a12;
    const bool b = kGamma * sh * sh < ch * ch;
    const float w = 1.0f / std::sqrt(ch * ch + sh * sh);
    ch = b ? w * ch : kCStar;
    sh = b ? w * sh : kSStar;
    c = ch;
    s = sh;
}

// One conjugation of S and accumulation into V for the pair (p, q).
void JacobiConjugation(int p, int q, float S[3][3], float V[3][3])
{
    float ch, sh;
    ApproximateGivens(S[p][p], S[p][q], S[q][q], ch, sh);
    const float scale = ch * ch + sh * sh;
    const float a = (ch * ch - sh * sh) / scale;
    const float b = 2.0f * sh * ch / scale;
    // G rotates the (p, q) plane: S = G^T S G, V = V G.
    float G[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    G[p][p] = a;
    G[q][q] = a;
    G[p][q] = -b;
    G[q][p] = b;
    float T[3][3], R[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            T[i][j] = S[i][0] * G[0][j] + S[i][1] * G[1][j] + S[i][2] * G[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R[i][j] = G[0][i] * T[0][j] + G[1][i] * T[1][j] + G[2][i] * T[2][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            S[i][j] = R[i][j];
    for (int i = 0; i < 3; ++i)
    {
        const float vp = V[i][p], vq = V[i][q];
        V[i][p] = vp * a + vq * b;
        V[i][q] = -vp * b + vq * a;
    }
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
} // namespace

Matrix3x3f Matrix3x3f::ExtractRotation(const Matrix3x3f& m)
{
    float M[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M[i][j] = m.Get(i, j);
    // S = M^T M, then five sweeps over the three pairs.
    float S[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            S[i][j] = M[0][i] * M[0][j] + M[1][i] * M[1][j] + M[2][i] * M[2][j];
    float V[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int sweep = 0; sweep < 5; ++sweep)
    {
        JacobiConjugation(0, 1, S, V);
        JacobiConjugation(0, 2, S, V);
        JacobiConjugation(1, 2, S, V);
    }
    // B = M V has orthogonal columns (U scaled by the singular values):
    // normalising them gives U, except where a singular value vanishes.
    float B[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            B[i][j] = M[i][0] * V[0][j] + M[i][1] * V[1][j] + M[i][2] * V[2][j];
    float U[3][3];
    float col[3][3];
    float len[3];
    for (int j = 0; j < 3; ++j)
    {
        for (int i = 0; i < 3; ++i)
            col[j][i] = B[i][j];
        len[j] = Length(col[j]);
    }
    // Complete degenerate columns from the others so that U stays a
    // rotation (a flat or empty matrix still yields one).
    int order[3] = {0, 1, 2};
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (len[order[b]] > len[order[a]])
            {
                const int t = order[a];
                order[a] = order[b];
                order[b] = t;
            }
    const float kTiny = 1e-12f;
    float u[3][3];
    for (int k = 0; k < 3; ++k)
    {
        const int j = order[k];
        if (len[j] > kTiny)
        {
            for (int i = 0; i < 3; ++i)
                u[j][i] = col[j][i] / len[j];
            continue;
        }
        if (k == 0)
        {
            u[j][0] = 1.0f, u[j][1] = 0.0f, u[j][2] = 0.0f;
        }
        else if (k == 1)
        {
            const float* a = u[order[0]];
            // Any unit vector perpendicular to the first.
            float p[3] = {std::fabs(a[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(a[0]) < 0.9f ? 0.0f : 1.0f, 0.0f};
            const float d = p[0] * a[0] + p[1] * a[1] + p[2] * a[2];
            for (int i = 0; i < 3; ++i)
                p[i] -= d * a[i];
            const float l = Length(p);
            for (int i = 0; i < 3; ++i)
                u[j][i] = p[i] / l;
        }
        else
        {
            const float* a = u[order[0]];
            const float* b = u[order[1]];
            u[j][0] = a[1] * b[2] - a[2] * b[1];
            u[j][1] = a[2] * b[0] - a[0] * b[2];
            u[j][2] = a[0] * b[1] - a[1] * b[0];
        }
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            U[i][j] = u[j][i];
    // R = U V^T; a reflection (negative determinant) turns into the nearest
    // rotation by flipping the axis of the smallest singular value.
    float R[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R[i][j] = U[i][0] * V[j][0] + U[i][1] * V[j][1] + U[i][2] * V[j][2];
    const float det = R[0][0] * (R[1][1] * R[2][2] - R[1][2] * R[2][1]) - R[0][1] * (R[1][0] * R[2][2] - R[1][2] * R[2][0]) +
                      R[0][2] * (R[1][0] * R[2][1] - R[1][1] * R[2][0]);
    if (det < 0.0f)
    {
        const int j = order[2];
        for (int i = 0; i < 3; ++i)
            U[i][j] = -U[i][j];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                R[i][k] = U[i][0] * V[k][0] + U[i][1] * V[k][1] + U[i][2] * V[k][2];
    }
    Matrix3x3f out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.Get(i, j) = R[i][j];
    return out;
}
