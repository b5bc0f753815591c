/*
 * Packs view ids and peer addresses into a bit stream, reads them back, and routes the
 * networking's log texts and clock. The leading bits of a view id choose its layout, so writer and
 * reader must agree on the order and width of every field after them. Both sides pass numbers
 * through WriteNumber and ReadNumber, which fix the byte order whatever the machine. The log
 * functions share one debug level and end in Emit.
 */
#include "Runtime/Networking/NetworkTypes.h"

#include <ctime>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int s_DebugLevel = 0;
double (*s_WallClock)() = nullptr;

void WriteNumber(NetworkKit::BitStream& stream, uint32_t value, uint32_t bits)
{
    // The number's little-endian bytes, the last partial byte's low bits.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    // With 10 bits and the value 677 (bytes 165 and 2), byte 165 goes out whole, followed by the
    // low two bits of the byte 2.
    stream.WriteBits(bytes, bits, true);
}

uint32_t ReadNumber(NetworkKit::BitStream& stream, uint32_t bits)
{
    // Bytes that a short read doesn't reach stay zero and so add nothing to the result.
    uint8_t bytes[4] = {0, 0, 0, 0};
    stream.ReadBits(bytes, bits, true);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// An allocated id (type 0, no level prefix) or a scene id with its prefix.
void ReadViewIDParts(NetworkKit::BitStream& stream, NetworkViewID& v, bool allocated, uint32_t prefixBits, uint32_t idBits)
{
    v.type = allocated ? 0 : 1;
    v.levelPrefix = allocated ? 0 : ReadNumber(stream, prefixBits);
    v.id = ReadNumber(stream, idBits);
}

void Emit(const char* text, int mode, int32_t context)
{
    LogMessage(text, 0, "", 0, mode, context, 0, nullptr);
}
} // namespace

core::string NetworkViewID::ToString() const
{
    return type == 1 ? FormatString("SceneID: %u Level Prefix: %u", id, levelPrefix) : FormatString("AllocatedID: %u", id);
}

bool WriteCompactViewID(NetworkKit::BitStream& stream, const NetworkViewID& v)
{
    if (v.type == 1)
    {
        // An id of 1024 or a prefix of 16 no longer fits 10 and 4 bits and takes the long layout.
        if (v.id < 1024 && v.levelPrefix <= 15)
        {
            stream.Write(false);
            stream.Write(false);
            WriteNumber(stream, v.levelPrefix, 4);
            WriteNumber(stream, v.id, 10);
            return true;
        }
        // The limits are tested before the first bit goes out, so a refused id leaves the stream
        // as it was.
        if (v.id > 16383 || v.levelPrefix > 32767)
            return false;
        stream.Write(true);
        stream.Write(false);
        stream.Write(false);
        WriteNumber(stream, v.levelPrefix, 15);
        WriteNumber(stream, v.id, 14);
        return true;
    }
    if (v.id <= 16383)
    {
        stream.Write(false);
        stream.Write(true);
        WriteNumber(stream, v.id, 14);
        return true;
    }
    if (v.id > 536870911)
        return false;
    stream.Write(true);
    stream.Write(false);
    // This third bit tells the long allocated layout (29 id bits) from the long scene layout (15
    // prefix bits, 14 id bits).
    stream.Write(true);
    WriteNumber(stream, v.id, 29);
    return true;
}

bool ReadCompactViewID(NetworkKit::BitStream& stream, NetworkViewID& v)
{
    const uint32_t start = stream.GetReadOffset();
    if (stream.GetUnreadBitCount() < 16)
        return false;
    bool first = false, second = false, third = false;
    stream.Read(first);
    stream.Read(second);
    if (!first)
    {
        ReadViewIDParts(stream, v, second, 4, second ? 14 : 10);
        return true;
    }
    // The leading bits 1, 0 need 30 more; the reserved 1, 1 needs 62.
    if (stream.GetUnreadBitCount() < (second ? 62u : 30u))
    {
        // Two bits are already taken here; going back to the start keeps a failed read from
        // consuming them.
        stream.SetReadOffset(start);
        return false;
    }
    stream.Read(third);
    if (second)
    {
        v = NetworkViewID();
        return true;
    }
    ReadViewIDParts(stream, v, third, 15, third ? 29 : 14);
    return true;
}

void WritePeerAddress(NetworkKit::BitStream& stream, const PeerAddress& address)
{
    // The complemented address goes as its four bytes in memory order.
    const uint32_t complemented = ~address.ipv4;
    stream.WriteBytes(&complemented, 4);
    stream.Write(address.port);
}

bool ReadPeerAddress(NetworkKit::BitStream& stream, PeerAddress& address)
{
    // 32 address bits and 16 port bits; with fewer, both the stream and the address stay
    // untouched.
    if (stream.GetUnreadBitCount() < 48)
        return false;
    uint32_t complemented = 0;
    stream.ReadBytes(&complemented, 4);
    address.ipv4 = ~complemented;
    stream.Read(address.port);
    // The slot isn't sent, so it is reset rather than kept from an earlier use of the struct.
    address.slot = 0;
    return true;
}

core::string AddressText(const PeerAddress& address)
{
    const std::string text = address.ToString(true);
    return core::string(text.c_str(), text.size());
}

void SetNetworkDebugLevel(int level)
{
    s_DebugLevel = level;
}

int GetNetworkDebugLevel()
{
    return s_DebugLevel;
}

void NetworkError(const char* text, int32_t context)
{
    Emit(text, kLogModeError, context);
}

void NetworkErrorWhenLogging(const char* text, int32_t context)
{
    if (s_DebugLevel >= 0)
        Emit(text, kLogModeError, context);
}

void NetworkInfo(const char* text, int32_t context)
{
    if (s_DebugLevel >= 1)
        Emit(text, kLogModeLog, context);
}

void NetworkFull(const char* text, int32_t context)
{
    if (s_DebugLevel >= 2)
        Emit(text, kLogModeLog, context);
}

void NetworkLog(const char* text, int32_t context)
{
    Emit(text, kLogModeLog, context);
}

double GetNetworkWallClock()
{
    // Without a replacement clock the system time is used, so setting a null clock restores it.
    return s_WallClock ? s_WallClock() : double(std::time(nullptr));
}

void SetNetworkWallClockForTests(double (*clock)())
{
    s_WallClock = clock;
}
