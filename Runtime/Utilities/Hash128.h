#pragma once
// 128-bit content identifiers and the 128-bit SpookyHash (version 2) that
// makes them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/String.h"

// Two 64-bit halves; stored and serialised as 16 bytes in memory order.
struct Hash128
{
    union
    {
        uint8_t bytes[16];
        uint64_t u64[2];
        uint32_t u32[4];
    } hashData;

    Hash128() { hashData.u64[0] = hashData.u64[1] = 0; }
    Hash128(uint64_t a, uint64_t b) { hashData.u64[0] = a; hashData.u64[1] = b; }

    void Reset() { hashData.u64[0] = hashData.u64[1] = 0; }

    // Serialised as the sixteen bytes "bytes[0]" to "bytes[15]".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]",
                                               "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]",
                                               "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(hashData.bytes[i], kNames[i]);
    }
    bool IsValid() const { return hashData.u64[0] != 0 || hashData.u64[1] != 0; }

    bool operator==(const Hash128& o) const { return hashData.u64[0] == o.hashData.u64[0] && hashData.u64[1] == o.hashData.u64[1]; }
    bool operator!=(const Hash128& o) const { return !(*this == o); }
    bool operator<(const Hash128& o) const
    {
        if (hashData.u64[0] != o.hashData.u64[0])
            return hashData.u64[0] < o.hashData.u64[0];
        return hashData.u64[1] < o.hashData.u64[1];
    }
};
static_assert(sizeof(Hash128) == 16, "Hash128 is 16 bytes");

// SpookyHash V2, 128-bit form: both words are seeds on entry and receive the
// result. Messages below 192 bytes take the short path.
void SpookyHash128(const void* data, size_t length, uint64_t* seedAndResult1, uint64_t* seedAndResult2);

// One step of building a Hash128 from several values: the current halves
// seed the hash of the next value. Chaining is not streaming: hashing a value
// in two calls differs from hashing it in one.
inline void SpookyHash128(const void* data, size_t length, Hash128& hash)
{
    SpookyHash128(data, length, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

// A 32-bit hash of a Hash128: the XOR of its four 32-bit words.
inline uint32_t Hash128Fold32(const Hash128& h)
{
    return h.hashData.u32[0] ^ h.hashData.u32[1] ^ h.hashData.u32[2] ^ h.hashData.u32[3];
}

// 32 lowercase hexadecimal digits, two per byte, in memory order.
core::string Hash128ToString(const Hash128& hash);
