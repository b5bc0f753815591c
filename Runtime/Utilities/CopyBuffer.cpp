/*
 * Holds one shared text, created on first use; readers receive their own string, unaffected by
 * later writes.
 */
#include "Runtime/Utilities/CopyBuffer.h"

namespace
{
core::string& CopyBufferText()
{
    static core::string text(kMemString);
    return text;
}
} // namespace

core::string GetSystemCopyBuffer()
{
    return core::string(CopyBufferText());
}

void SetSystemCopyBuffer(const core::string& text)
{
    CopyBufferText().assign(text.c_str(), text.size());
}
