#pragma once
// A fixed-depth stack that saves and restores device matrices around
// immediate-mode drawing. The top slot always exists.

#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
public:
    enum { kStackDepth = 16 };

    MatrixStack()
    {
        for (Matrix4x4f& m : m_Matrices)
            m.SetIdentity();
        Reset();
    }

    void Reset();
    // Saves m in the current top slot; refused with an error when full.
    void Push(const Matrix4x4f& m);
    // Refused with an error at depth 1.
    void Pop();
    const Matrix4x4f& GetTop() const { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kStackDepth];
    int m_Depth;
};
