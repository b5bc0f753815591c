/*
 * Fills one table entry per float exponent, through a callback that a static object hands to the
 * runtime's registry; conversions need the table filled first.
 */
#include "Runtime/Math/FloatToHalf.h"

#include "Runtime/Callbacks/RuntimeInitializeAndCleanup.h"

uint32_t FloatToHalfTable[256];

void InitFloatToHalfTable()
{
    for (int e = 0; e < 256; ++e)
    {
        const int i = e - 127;
        uint32_t base;
        uint32_t shift;
        if (i < -25)
        {
            base = 0;
            shift = 24;
        }
        else if (i <= -15)
        {
            // Half subnormals carry the implicit leading one in base, shifted down along with the
            // mantissa: i = -25 gives base 1 and shift 23, which rounds up to the smallest half.
            base = 1024u >> (-15 - i);
            shift = static_cast<uint32_t>(-2 - i);
        }
        else if (i <= 15)
        {
            base = static_cast<uint32_t>(i + 15) << 11;
            shift = 12;
        }
        else if (i <= 127)
        {
            base = 0xF800;
            shift = 24;
        }
        else
        {
            base = 0xF800;
            shift = 12;
        }
        FloatToHalfTable[e] = base | (shift << 16);
    }
}

namespace
{
void InitFloatToHalfTableCallback(void*)
{
    InitFloatToHalfTable();
}

RegisterRuntimeInitializeAndCleanup s_FloatToHalfTableRegistration(&InitFloatToHalfTableCallback, nullptr, 0);
}
