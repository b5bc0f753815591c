/*
 * Defines how a GUI style and its states are serialized and copied. One Transfer template per type
 * serves every transfer function, and its sequence of calls is the stored order. Small adapters
 * present plain ids and float pairs under the type names they are stored as, and the style's name
 * has a separate overload for type tree building. Copying goes through a handwritten copy
 * constructor, which assignment reuses.
 */
#include "Runtime/Mono/Serialization/GUIStyle.h"

#include <cstring>

#include "Runtime/Serialize/TransferInstantiation.h"

namespace
{
// A reference held as an instance id, stored as "PPtr<Class>".
template<const char* TypeName>
struct InstanceIDReference
{
    // A reference, so a reading transfer writes straight into the style's field; the adapter has
    // to be used while that style exists.
    int32_t& id;
    static const char* GetTypeString() { return TypeName; }
    static bool MightContainPPtr() { return true; }
    static constexpr size_t GetMinimumSerializedSize() { return sizeof(int32_t) + sizeof(int64_t); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(id); }
};

// Named arrays are needed because a string literal cannot be a template argument.
const char kTexture2DReference[] = "PPtr<Texture2D>";
const char kFontReference[] = "PPtr<Font>";

// Stored exactly as a Vector2f, value-type mark included.
struct StoredVector2
{
    float (&v)[2];
    static const char* GetTypeString() { return "Vector2f"; }
    static bool MightContainPPtr() { return false; }
    static constexpr TransferMetaFlags GetTransferMetaFlags() { return kTransferAsValueType; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v[0], "x");
        transfer.Transfer(v[1], "y");
    }
};

// The name is described as the scripts' own strings are: its characters'
// array flagged 1.
template<class TransferFunction>
void TransferName(TransferFunction& transfer, core::string& name)
{
    transfer.Transfer(name, "m_Name");
}

// Overload resolution prefers this non-template for a TypeTreeBuilder. It only describes nodes, so
// the characters of name are never visited.
void TransferName(TypeTreeBuilder& builder, core::string& name)
{
    builder.BeginTransfer("m_Name", "string", &name, kNoTransferFlags);
    builder.BeginArrayTransfer("Array", "Array", nullptr, kHideInEditorMask);
    // A dummy that gives the builder the element type; its value has no meaning.
    char c = 0;
    builder.Transfer(c, "data");
    builder.EndArrayTransfer();
    // Called while the string node is still open, so the mark belongs to it and not to its parent.
    builder.Align();
    builder.EndTransfer();
}

// Indexed by GUIStyleStateIndex, so the order must follow that enum; the texts are the serialized
// field names.
const char* const kStateNames[kGUIStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                  "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
const char* const kOffsetNames[kGUIOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
} // namespace

const char* GetGUIStyleStateName(int index)
{
    return index >= 0 && index < kGUIStateCount ? kStateNames[index] : nullptr;
}

const char* GetGUIStyleOffsetName(int index)
{
    return index >= 0 && index < kGUIOffsetCount ? kOffsetNames[index] : nullptr;
}

template<class TransferFunction>
void GUIStyleState::Transfer(TransferFunction& transfer)
{
    InstanceIDReference<kTexture2DReference> background{m_Background};
    transfer.Transfer(background, "m_Background");
    transfer.Transfer(m_TextColor, "m_TextColor");
}

GUIStyle::GUIStyle() : m_Name(kMemString) {}

// Lists the fields by hand. A new member has to be added here too, or copies silently keep its
// default value.
GUIStyle::GUIStyle(const GUIStyle& other) : m_Name(other.m_Name)
{
    // Allowed because the states and offsets hold only plain numbers; m_Name owns its text and is
    // copied by its constructor.
    memcpy(m_States, other.m_States, sizeof(m_States));
    memcpy(m_Offsets, other.m_Offsets, sizeof(m_Offsets));
    m_Font = other.m_Font;
    m_Alignment = other.m_Alignment;
    m_WordWrap = other.m_WordWrap;
    m_RichText = other.m_RichText;
    m_TextClipping = other.m_TextClipping;
    m_ImagePosition = other.m_ImagePosition;
    m_ContentOffset[0] = other.m_ContentOffset[0];
    m_ContentOffset[1] = other.m_ContentOffset[1];
    offsetPair[0] = other.offsetPair[0];
    offsetPair[1] = other.offsetPair[1];
    m_FixedWidth = other.m_FixedWidth;
    m_FixedHeight = other.m_FixedHeight;
    m_FontSize = other.m_FontSize;
    m_FontStyle = other.m_FontStyle;
    m_StretchWidth = other.m_StretchWidth;
    m_StretchHeight = other.m_StretchHeight;
}

GUIStyle& GUIStyle::operator=(const GUIStyle& other)
{
    // Without this test, self-assignment would destroy m_Name before copying from it.
    if (this != &other)
    {
        // Destroying and rebuilding in place leaves the copy constructor as the one field list to
        // maintain.
        this->~GUIStyle();
        new (this) GUIStyle(other);
    }
    return *this;
}

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    TransferName(transfer, m_Name);
    transfer.Align();
    for (int i = 0; i < kGUIStateCount; ++i)
        transfer.Transfer(m_States[i], kStateNames[i]);
    for (int i = 0; i < kGUIOffsetCount; ++i)
        transfer.Transfer(m_Offsets[i], kOffsetNames[i]);
    InstanceIDReference<kFontReference> font{m_Font};
    transfer.Transfer(font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    // The two bools take a byte each, so the position is realigned before the next int. Readers
    // and writers share this call, which keeps their positions equal.
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    StoredVector2 contentOffset{m_ContentOffset};
    transfer.Transfer(contentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}

// The Transfer bodies are visible in this file alone, so the instantiations other files link
// against have to be made here.
INSTANTIATE_TEMPLATE_TRANSFER(GUIStyleState);
INSTANTIATE_TEMPLATE_TRANSFER(GUIStyle);
