#include "Runtime/Camera/BaseRenderer.h"

uint32_t MakeSortingKey(int16_t layerValue, int16_t order)
{
    const uint32_t high = (static_cast<uint32_t>(static_cast<uint16_t>(layerValue)) << 16) ^ 0x80000000u;
    const uint32_t low = static_cast<uint32_t>(static_cast<int32_t>(order) + 32768);
    return high | low;
}

BaseRenderer::BaseRenderer(RendererType type)
    : m_TransformUpdateFrame(-1), m_LightProbeVolumeOverride(0), m_ProbeAnchor(0)
{
    m_Data.flags = (static_cast<uint32_t>(type) & RendererFlagBits::kTypeMask) | (1u << RendererFlagBits::kCastShadowsShift) |
                   RendererFlagBits::kReceiveShadows | (1u << RendererFlagBits::kMotionVectorsShift) |
                   RendererFlagBits::kDynamicOccludee;
}

BaseRenderer::~BaseRenderer()
{
}

void BaseRenderer::SetTransformInfo(int32_t frame, const Matrix4x4f& world, const AABB& worldBounds, const AABB& localBounds,
                                    uint32_t transformType)
{
    if (m_TransformUpdateFrame == -1)
        m_Data.previousWorldMatrix = world;
    else if (m_TransformUpdateFrame != frame)
        m_Data.previousWorldMatrix = m_Data.worldMatrix;
    m_TransformUpdateFrame = frame;
    m_Data.worldMatrix = world;
    m_Data.worldBounds = worldBounds;
    m_Data.localBounds = localBounds;
    m_Data.transformType = transformType;
}
