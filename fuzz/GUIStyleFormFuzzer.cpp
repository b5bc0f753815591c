// The stored form of a GUI style (as skins and script fields carry it) from
// edited bytes, through the stream and the type tree, then written back: a
// damaged name length or a cut form must end the read, not run past it.

#include <cstdint>

#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "fuzz/FuzzForms.h"

namespace
{
fuzzforms::Form* s_Form;

void ReadStyle(const dynamic_array<UInt8>& bytes, int mode, GUIStyle& style)
{
    MemoryCacheReader cacher(bytes);
    if (mode == 0)
    {
        BinaryStreamReader reader;
        reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
        reader.TransferRoot(style, "GUIStyle");
        reader.GetCachedReader().End();
    }
    else
    {
        TypeTreeReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
        reader.InitRead(s_Form->tree.Root(), cacher, 0, bytes.size());
        reader.TransferRoot(style, "GUIStyle");
        reader.End();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GUIStyle style;
    style.m_Name = "button";
    style.State(kGUIStateHover).m_Background = 7;
    style.State(kGUIStateActive).m_TextColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    style.Offset(kGUIOffsetPadding).left = 4;
    style.m_Font = 3;
    style.m_FontSize = 14;
    style.m_WordWrap = true;
    style.m_ContentOffset[1] = 2.0f;
    s_Form = new fuzzforms::Form();
    fuzzforms::Write(style, "GUIStyle", *s_Form);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const dynamic_array<UInt8> bytes = fuzzforms::Edited(s_Form->bytes, data + 1, size - 1);
    GUIStyle style;
    ReadStyle(bytes, data[0] & 1, style);
    GUIStyle copy(style);
    fuzzforms::Form again;
    fuzzforms::Write(copy, "GUIStyle", again);
    return 0;
}
