/*
 * Checks inversion, projection, scale classification and multiplication of 4x4 matrices, and the
 * basic operations of 3x3 ones. Results are compared with values worked out by hand, with the
 * identity after multiplying by the inverse, or with a second route to the same answer. Outputs
 * that a failed inversion must clear are first set to identity, so that a call that writes nothing
 * is noticed. The tests share only a constant and a helper that fills a matrix.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace matrix_tests
{

namespace
{
const float kPI = 3.14159265358979323846f;

// Takes the values row by row, as they are laid out in the source: value 5 goes to row 1, column
// 1. Pass exactly sixteen, since a seventeenth would address row 4 and a shorter list leaves the
// remaining elements unassigned here.
Matrix4x4f FromRows(std::initializer_list<float> rows)
{
    Matrix4x4f m;
    int i = 0;
    for (float v : rows)
    {
        m.Get(i / 4, i % 4) = v;
        ++i;
    }
    return m;
}
}

TEST(Matrix4x4, FullInverseOfZeroFailsWithZeroOutput)
{
    Matrix4x4f zero;
    zero.SetZero();
    Matrix4x4f out;
    out.SetIdentity();
    EXPECT_FALSE(InvertMatrix4x4Full(zero, out));
    for (float v : out.m_Data)
        EXPECT_EQ(0.0f, v);
}

TEST(Matrix4x4, FullInverseOfPermutationIsItsTranspose)
{
    // The first diagonal element is zero, so elimination has to exchange rows before it can divide
    // by a pivot.
    Matrix4x4f p = FromRows({0, 1, 0, 0,
                             0, 0, 0, 1,
                             1, 0, 0, 0,
                             0, 0, 1, 0});
    Matrix4x4f inv;
    ASSERT_TRUE(InvertMatrix4x4Full(p, inv));
    Matrix4x4f t = p;
    t.Transpose();
    // A zero tolerance is fair here because the matrix holds only zeros and ones, and so does its
    // inverse.
    EXPECT_TRUE(CompareApproximately(inv, t, 0.0f));
}

TEST(Matrix4x4, FullInverseOfGeneralMatrixGivesIdentityProduct)
{
    // The last row is not 0, 0, 0, 1, so this matrix is not affine and needs the full inverse.
    Matrix4x4f m = FromRows({2, 0.5f, -1, 3,
                             0.25f, 4, 1, -2,
                             1, -3, 5, 0.5f,
                             0.1f, 0.2f, 0.3f, 1});
    Matrix4x4f inv;
    ASSERT_TRUE(InvertMatrix4x4Full(m, inv));
    EXPECT_TRUE(CompareApproximately(m * inv, Matrix4x4f::identity, 1e-5f));
}

TEST(Matrix4x4, AffineInverseRejectsTinyScaleAndInvertsSmallScale)
{
    struct Case { float scale; bool ok; };
    // The determinant is the cube of the scale: about 1e-27 for the first case and 1e-6 for the
    // second. Both are nonzero floats, so the first is refused for being too small, not for being
    // zero.
    for (Case c : {Case{1e-9f, false}, Case{0.01f, true}})
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(c.scale, c.scale, c.scale));
        m.SetPosition(Vector3f(1, 2, 3));
        Matrix4x4f inv;
        inv.SetIdentity();
        EXPECT_EQ(c.ok, InvertMatrix4x4General3D(m, inv)) << c.scale;
        if (c.ok)
        {
            EXPECT_TRUE(CompareApproximately(m * inv, Matrix4x4f::identity, 1e-4f));
        }
        else
        {
            for (float v : inv.m_Data)
                EXPECT_EQ(0.0f, v);
        }
    }
}

TEST(Matrix4x4, AffineInverseMatchesFullInverse)
{
    Matrix4x4f m;
    // The rotation is normalised first because a quaternion of another length would not describe a
    // pure rotation. The unequal scales keep the inverse from being a mere transpose of the 3x3
    // part.
    m.SetTRS(Vector3f(3, -2, 5), Normalize(Quaternionf(0.2f, 0.4f, -0.1f, 0.9f)), Vector3f(2, 0.5f, 3));
    Matrix4x4f a, b;
    ASSERT_TRUE(InvertMatrix4x4General3D(m, a));
    ASSERT_TRUE(InvertMatrix4x4Full(m, b));
    EXPECT_TRUE(CompareApproximately(a, b, 1e-5f));
}

TEST(Matrix4x4, ClassifyMatrixScale)
{
    struct Case { Vector3f scale; int expected; };
    // 0 means no scale, 1 the same scale on each axis and 2 differing scales. A flattened axis, as
    // in (1, 0, 1), counts as differing.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0},
        {Vector3f(2, 2, 2), 1},
        {Vector3f(1, 2, 1), 2},
        {Vector3f(1, 0, 1), 2},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetScale(c.scale);
        EXPECT_EQ(c.expected, ClassifyMatrixScale(m, 0.00001f)) << c.scale.x << " " << c.scale.y;
    }
}

TEST(Matrix4x4, PerspectiveAndOrtho)
{
    Matrix4x4f p;
    p.SetPerspective(60.0f, 1.0f, 0.3f, 1000.0f);
    // The vertical scale is 1 / tan(60 / 2 degrees) = 1.7320508. The -1 in the last row makes w
    // equal to -z, so the view looks along negative z.
    EXPECT_NEAR(1.7320508f, p.Get(1, 1), 1e-6f);
    EXPECT_EQ(-1.0f, p.Get(3, 2));
    EXPECT_EQ(0.0f, p.Get(3, 3));
    EXPECT_FLOAT_EQ((0.3f + 1000.0f) / (0.3f - 1000.0f), p.Get(2, 2));

    Matrix4x4f o;
    o.SetOrtho(-2, 2, -1, 1, 0.5f, 10);
    // Width 4 gives 2 / 4 = 0.5 and height 2 gives 2 / 2 = 1. The depth terms divide by 10 - 0.5 =
    // 9.5.
    EXPECT_FLOAT_EQ(0.5f, o.Get(0, 0));
    EXPECT_FLOAT_EQ(1.0f, o.Get(1, 1));
    EXPECT_FLOAT_EQ(-2.0f / 9.5f, o.Get(2, 2));
    EXPECT_FLOAT_EQ(-10.5f / 9.5f, o.Get(2, 3));

    // Changing the depth range of each recomputes only the depth terms.
    p.ChangeDepthRange(1.0f, 3.0f);
    // The call receives only the two distances, so it has to tell the kind of projection from the
    // matrix itself. Perspective gives (1 + 3) / (1 - 3) = -2 and 2 * 1 * 3 / (1 - 3) = -3;
    // orthographic gives -2 / (3 - 1) = -1 and -(3 + 1) / (3 - 1) = -2.
    EXPECT_FLOAT_EQ(-2.0f, p.Get(2, 2));
    EXPECT_FLOAT_EQ(-3.0f, p.Get(2, 3));
    o.ChangeDepthRange(1.0f, 3.0f);
    EXPECT_FLOAT_EQ(-1.0f, o.Get(2, 2));
    EXPECT_FLOAT_EQ(-2.0f, o.Get(2, 3));
}

TEST(Matrix4x4, DeterminantAndTranslate)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    EXPECT_FLOAT_EQ(24.0f, m.GetDeterminant());
    // The offset is applied in the matrix's own space, before its scale, so (1, 1, 1) moves the
    // position by (2, 3, 4).
    m.Translate(Vector3f(1, 1, 1));
    EXPECT_EQ(Vector3f(2, 3, 4), m.GetPosition());

    Matrix4x4f tr, inv;
    Quaternionf q = Normalize(Quaternionf(0.3f, -0.2f, 0.1f, 0.9f));
    tr.SetTR(Vector3f(1, 2, 3), q);
    // Takes the same position and rotation as SetTR, not ones already inverted.
    inv.SetTRInverse(Vector3f(1, 2, 3), q);
    EXPECT_TRUE(CompareApproximately(tr * inv, Matrix4x4f::identity, 1e-5f));
}

TEST(Matrix3x3, InvertAndAxisAngle)
{
    Matrix3x3f r;
    r.SetAxisAngle(Vector3f(0, 0, 1), kPI * 0.5f);
    Vector3f v = r.MultiplyVector3(Vector3f(1, 0, 0));
    EXPECT_NEAR(0.0f, v.x, 1e-6f);
    EXPECT_NEAR(1.0f, v.y, 1e-6f);

    // Invert works in place, so a copy keeps r for the product below.
    Matrix3x3f inv = r;
    ASSERT_TRUE(inv.Invert());
    Matrix3x3f product = r * inv;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(Matrix3x3f::identity[i], product[i], 1e-6f);

    Matrix3x3f singular = Matrix3x3f::zero;
    EXPECT_FALSE(singular.Invert());
}

TEST(Matrix4x4, Multiply3x4AllowsTheOutputToBeAnInput)
{
    Matrix4x4f a, b;
    a.SetTRS(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.7f, 0.2f, 0.6f)), Vector3f(2, 1, 0.5f));
    b.SetTRS(Vector3f(-4, 0.5f, 6), Normalize(Quaternionf(-0.3f, 0.2f, 0.5f, 0.8f)), Vector3f(1, 3, 1));
    Matrix4x4f expected;
    // The reference product goes to a separate matrix, and is itself checked against operator*
    // before the aliased calls rely on it.
    MultiplyMatrices3x4(a, b, expected);
    EXPECT_TRUE(CompareApproximately(expected, a * b, 1e-5f));

    struct Case
    {
        const char* name;
        bool outIsA;
        bool outIsB;
    };
    const Case cases[] = {{"out is a", true, false}, {"out is b", false, true}};
    for (const Case& c : cases)
    {
        // Each case needs fresh copies because the call overwrites one of its inputs. Writing
        // results straight into out would spoil elements that later rows or columns still have to
        // read.
        Matrix4x4f x = a, y = b;
        Matrix4x4f& out = c.outIsA ? x : y;
        MultiplyMatrices3x4(x, y, out);
        EXPECT_TRUE(CompareApproximately(out, expected, 1e-5f)) << c.name;
    }
    Matrix4x4f sq = a, expectedSq;
    MultiplyMatrices3x4(a, a, expectedSq);
    // The hardest case: both inputs and the output are one matrix.
    MultiplyMatrices3x4(sq, sq, sq);
    EXPECT_TRUE(CompareApproximately(sq, expectedSq, 1e-5f));
}

}  // namespace matrix_tests
