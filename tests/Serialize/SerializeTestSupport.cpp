#include "tests/Serialize/SerializeTestSupport.h"

#include <cstdarg>

#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
LogCapture* s_Capture = nullptr;
ConsoleHook s_PreviousHook = nullptr;

void OnLog(const LogEntry& entry, LogType, bool)
{
    if (s_Capture)
        const_cast<std::vector<std::string>&>(s_Capture->Messages()).push_back(entry.message ? entry.message : "");
}

bool Silence(int, const char*, va_list)
{
    return false;
}
}

LogCapture::LogCapture()
{
    s_Capture = this;
    GetEngineCallbacks().logMessage.Register(&OnLog);
    s_PreviousHook = GetConsoleHook();
    SetConsoleHook(&Silence);
}

LogCapture::~LogCapture()
{
    GetEngineCallbacks().logMessage.Unregister(&OnLog);
    SetConsoleHook(s_PreviousHook);
    s_Capture = nullptr;
}

int LogCapture::Count(const std::string& text) const
{
    int n = 0;
    for (const std::string& m : m_Messages)
        n += m == text;
    return n;
}

bool LogCapture::Contains(const std::string& fragment) const
{
    for (const std::string& m : m_Messages)
        if (m.find(fragment) != std::string::npos)
            return true;
    return false;
}

void BuildTypeTree(TypeTree& tree, const TestNode* nodes, size_t count)
{
    tree.Clear();
    for (size_t i = 0; i < count; ++i)
    {
        TypeTreeIterator node = tree.Root();
        if (i > 0)
        {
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
