#include "Runtime/Mono/TextAsset.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"

TypeRecord TextAsset::s_TypeRecord;

void TextAsset::RegisterClass() { GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<TextAsset>("TextAsset", "", 49, 0)); }

TextAsset::~TextAsset() {}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return; // the text holds no object reference
    // The stored flag word of the text: hidden from the inspector (bit 0)
    // and bit 26.
    transfer.Transfer(m_Script, "m_Script", static_cast<TransferMetaFlags>(kHideInEditorMask | (1u << 26)));
}

IMPLEMENT_OBJECT_SERIALIZE(TextAsset);
