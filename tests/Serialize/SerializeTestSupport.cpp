/*
 * Builds a type tree from a flat list of nodes, parents before children, in which the levels alone
 * decide the nesting.
 */
#include "tests/Serialize/SerializeTestSupport.h"

void BuildTypeTree(TypeTree& tree, const TestNode* nodes, size_t count)
{
    tree.Clear();
    for (size_t i = 0; i < count; ++i)
    {
        TypeTreeIterator node = tree.Root();
        if (i > 0)
        {
            // Goes back to the nearest earlier node with a smaller level, or to the root. With
            // levels 0, 1, 2, 1 the last node passes nodes 2 and 1 and becomes a child of node 0.
            size_t parent = i - 1;
            while (parent > 0 && tree.GetNode(parent).m_Level >= nodes[i].level)
                --parent;
            node = tree.AddChildNode(TypeTreeIterator(&tree, parent));
        }
        tree.SetTypeName(node, nodes[i].type);
        tree.SetFieldName(node, nodes[i].name);
        TypeTreeNode& n = tree.GetNode(node.GetIndex());
        n.m_ByteSize = nodes[i].byteSize;
        n.m_MetaFlag = nodes[i].metaFlags;
        n.m_IsArray = nodes[i].isArray ? 1 : 0;
        n.m_Index = static_cast<SInt32>(i);
    }
}
