/*
 * Moves a skeleton and its pose through the transfer streams, then checks that what was loaded can
 * be walked and indexed. Skeleton's Transfer hands over the node, identifier and axes arrays and,
 * on reading, evens out the first two. The validators are a separate step: they change nothing,
 * stop at the first broken rule and describe it in reason, which stays untouched on success. Run
 * them before code that follows parent links without bounds checks.
 */
#include "Runtime/Animation/Skeleton.h"

#include "Runtime/Animation/AnimatorBlobTransfer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferInstantiation.h"
#include "Runtime/Utilities/Word.h"

namespace kinetra
{
template<class TransferFunction>
void SkeletonNode::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ParentId, "m_ParentId");
    transfer.Transfer(m_AxesId, "m_AxesId");
}

template<class TransferFunction>
void Limit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Min, "m_Min");
    transfer.Transfer(m_Max, "m_Max");
}

template<class TransferFunction>
void Axes::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PreQ, "m_PreQ");
    transfer.Transfer(m_PostQ, "m_PostQ");
    transfer.Transfer(m_Sgn, "m_Sgn");
    transfer.Transfer(m_Limit, "m_Limit");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_Type, "m_Type");
}

template<class TransferFunction>
void Skeleton::Transfer(TransferFunction& transfer)
{
    TransferBlobValues(transfer, m_Node, "m_Node");
    TransferBlobValues(transfer, m_ID, "m_ID");
    TransferBlobValues(transfer, m_AxesArray, "m_AxesArray");
    // Nodes and identifiers go in pairs: stored lists of different sizes
    // keep the pairs both have.
    if (transfer.IsReading() && m_Node.Size() != m_ID.Size())
    {
        ErrorString(FormatString("The skeleton has %u nodes but %u identifiers; only %u nodes are kept.", m_Node.Size(), m_ID.Size(),
                                 m_Node.Size() < m_ID.Size() ? m_Node.Size() : m_ID.Size())
                        .c_str());
        // With 5 nodes and 3 identifiers both counts become 3. A valid parent link points to an
        // earlier node, so cutting the tail never leaves a kept node under a removed one.
        const uint32_t kept = m_Node.Size() < m_ID.Size() ? m_Node.Size() : m_ID.Size();
        m_Node.count = kept;
        m_ID.count = kept;
    }
}

template<class TransferFunction>
void SkeletonPose::Transfer(TransferFunction& transfer)
{
    TransferBlobValues(transfer, m_X, "m_X");
}

INSTANTIATE_TEMPLATE_TRANSFER(Skeleton);
INSTANTIATE_TEMPLATE_TRANSFER(SkeletonPose);

bool ValidateSkeleton(const Skeleton& skeleton, core::string& reason)
{
    const uint32_t nodes = skeleton.m_Node.Size();
    if (skeleton.m_ID.Size() != nodes)
    {
        reason = FormatString("the skeleton has %u nodes but %u identifiers", nodes, skeleton.m_ID.Size());
        return false;
    }
    const SkeletonNode* node = skeleton.m_Node.Begin();
    for (uint32_t i = 0; i < nodes; ++i)
    {
        const int32_t parent = node[i].m_ParentId;
        // Node 3 may name -1 (a root) or 0 to 2. Refusing itself and later nodes rules out cycles
        // and lets a single forward pass find each parent already computed.
        if (parent < -1 || parent >= static_cast<int32_t>(i))
        {
            reason = FormatString("node %u names parent %d", i, parent);
            return false;
        }
        const int32_t axes = node[i].m_AxesId;
        // -1 stands for a node without axes, so it passes.
        if (axes < -1 || axes >= static_cast<int32_t>(skeleton.m_AxesArray.Size()))
        {
            reason = FormatString("node %u names axes %d of %u", i, axes, skeleton.m_AxesArray.Size());
            return false;
        }
    }
    return true;
}

bool ValidateSkeletonPose(const SkeletonPose& pose, const Skeleton& skeleton, core::string& reason)
{
    if (pose.m_X.Size() == skeleton.GetNodeCount())
        return true;
    reason = FormatString("the pose has %u transforms for %u nodes", pose.m_X.Size(), skeleton.GetNodeCount());
    return false;
}

// Linear search from the front: when an identifier occurs twice, the lowest node index wins.
int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t count = skeleton.m_ID.Size();
    for (uint32_t i = 0; i < count; ++i)
        if (skeleton.m_ID.Begin()[i] == id)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace kinetra
