/*
 * Serializes a lens flare asset and its elements and registers the asset class; one Transfer
 * template per type fixes the field order.
 */
#include "Runtime/Camera/Flare.h"

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Texture.h"

TypeRecord Flare::s_TypeRecord;

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ImageIndex);
    TRANSFER(m_Position);
    TRANSFER(m_Size);
    TRANSFER(m_Color);
    TRANSFER(m_UseLightColor);
    TRANSFER(m_Rotate);
    TRANSFER(m_Zoom);
    TRANSFER(m_Fade);
    transfer.Align();
}

Flare::Flare(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Elements(label)
{
}

Flare::~Flare()
{
}

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_FlareTexture);
    TRANSFER(m_Elements);
    // Transferred after the elements although the class declares it before them, so the stored
    // order is set by these lines and not by the header.
    TRANSFER(m_TextureLayout);
    TRANSFER(m_UseFog);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Flare);

void Flare::RegisterClass()
{
    GetTypeRegistry().RegisterType(MakeTypeRegistrationDesc<Flare>("Flare", "", 121, kTypeIsSealed));
}
