#pragma once
// Stored forms of the value types the settings records hold.

#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/GUID.h"

// A GUID stored as "GUID" with the four words "data[0]" to "data[3]".
struct StoredGUID : GUID
{
    StoredGUID() {}
    StoredGUID(const GUID& g) : GUID(g) {}
    DECLARE_SERIALIZE_NO_PPTR(GUID)
};

template<class TransferFunction>
void StoredGUID::Transfer(TransferFunction& transfer)
{
    TransferFixedArray(transfer, data, "data");
}

// A rectangle stored as "Rectf" {x, y, width, height}.
struct StoredRectf : Rectf
{
    StoredRectf() {}
    StoredRectf(float inX, float inY, float inWidth, float inHeight) : Rectf(inX, inY, inWidth, inHeight) {}
    DECLARE_SERIALIZE_NO_PPTR(Rectf)
};

template<class TransferFunction>
void StoredRectf::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
}
