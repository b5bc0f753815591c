// SpookyHash V2 (128-bit form) on little-endian 64-bit words, as published.

#include "Runtime/Utilities/Hash128.h"

#include <cstring>

namespace
{
const uint64_t kSpookyConst = 0xdeadbeefdeadbeefULL;
const size_t kNumVars = 12;
const size_t kBlockSize = kNumVars * 8; // 96
// Inputs shorter than two blocks take the short path.
const size_t kBufSize = 2 * kBlockSize; // 192

// k has to lie in 1 to 63: with 0 the right shift would be by 64, which is undefined for a 64-bit
// value.
inline uint64_t Rot64(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

inline uint64_t Load64(const uint8_t* p)
{
    // memcpy allows p to be unaligned. The word takes the host's byte order, so results match
    // between machines only when that order is the same.
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Each line adds one data word to its own state word and spreads it to neighbours; the next line
// repeats the pattern with the indexes one higher, wrapping at 12. Lines read what earlier ones
// wrote, so their order is part of the result.
inline void Mix(const uint64_t* data, uint64_t* s)
{
    s[0] += data[0];   s[2] ^= s[10];  s[11] ^= s[0];  s[0] = Rot64(s[0], 11);   s[11] += s[1];
    s[1] += data[1];   s[3] ^= s[11];  s[0] ^= s[1];   s[1] = Rot64(s[1], 32);   s[0] += s[2];
    s[2] += data[2];   s[4] ^= s[0];   s[1] ^= s[2];   s[2] = Rot64(s[2], 43);   s[1] += s[3];
    s[3] += data[3];   s[5] ^= s[1];   s[2] ^= s[3];   s[3] = Rot64(s[3], 31);   s[2] += s[4];
    s[4] += data[4];   s[6] ^= s[2];   s[3] ^= s[4];   s[4] = Rot64(s[4], 17);   s[3] += s[5];
    s[5] += data[5];   s[7] ^= s[3];   s[4] ^= s[5];   s[5] = Rot64(s[5], 28);   s[4] += s[6];
    s[6] += data[6];   s[8] ^= s[4];   s[5] ^= s[6];   s[6] = Rot64(s[6], 39);   s[5] += s[7];
    s[7] += data[7];   s[9] ^= s[5];   s[6] ^= s[7];   s[7] = Rot64(s[7], 57);   s[6] += s[8];
    s[8] += data[8];   s[10] ^= s[6];  s[7] ^= s[8];   s[8] = Rot64(s[8], 55);   s[7] += s[9];
    s[9] += data[9];   s[11] ^= s[7];  s[8] ^= s[9];   s[9] = Rot64(s[9], 54);   s[8] += s[10];
    s[10] += data[10]; s[0] ^= s[8];   s[9] ^= s[10];  s[10] = Rot64(s[10], 22); s[9] += s[11];
    s[11] += data[11]; s[1] ^= s[9];   s[10] ^= s[11]; s[11] = Rot64(s[11], 46); s[10] += s[0];
}

inline void EndPartial(uint64_t* h)
{
    h[11] += h[1];  h[2] ^= h[11];  h[1] = Rot64(h[1], 44);
    h[0] += h[2];   h[3] ^= h[0];   h[2] = Rot64(h[2], 15);
    h[1] += h[3];   h[4] ^= h[1];   h[3] = Rot64(h[3], 34);
    h[2] += h[4];   h[5] ^= h[2];   h[4] = Rot64(h[4], 21);
    h[3] += h[5];   h[6] ^= h[3];   h[5] = Rot64(h[5], 38);
    h[4] += h[6];   h[7] ^= h[4];   h[6] = Rot64(h[6], 33);
    h[5] += h[7];   h[8] ^= h[5];   h[7] = Rot64(h[7], 10);
    h[6] += h[8];   h[9] ^= h[6];   h[8] = Rot64(h[8], 13);
    h[7] += h[9];   h[10] ^= h[7];  h[9] = Rot64(h[9], 38);
    h[8] += h[10];  h[11] ^= h[8];  h[10] = Rot64(h[10], 53);
    h[9] += h[11];  h[0] ^= h[9];   h[11] = Rot64(h[11], 42);
    h[10] += h[0];  h[1] ^= h[10];  h[0] = Rot64(h[0], 54);
}

inline void End(const uint64_t* data, uint64_t* h)
{
    // The last block is added directly instead of going through Mix. The three passes then spread
    // it over the state, of which the caller returns just h[0] and h[1].
    for (size_t i = 0; i < kNumVars; ++i)
        h[i] += data[i];
    EndPartial(h);
    EndPartial(h);
    EndPartial(h);
}

inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 52); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 30); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 41); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 54); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 48); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 38); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 37); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 62); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 34); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 36); h1 += h2; h3 ^= h1;
}

inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = Rot64(h2, 15); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 52); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 26); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 51); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 28); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 47); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 54); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 32); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 25); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 63); h1 += h0;
}

// Hashes with four state words instead of twelve. A 50-byte input takes one 32-byte round, one
// 16-byte step and leaves 2 bytes for the switch.
void SpookyShort(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kSpookyConst;
    uint64_t d = kSpookyConst;

    // Below 16 bytes there is no whole piece to mix, and remainder already equals length.
    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            // These two words enter after the mix, so the next ShortMix or the closing ShortEnd is
            // what spreads them.
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        // Afterwards remainder is 0 to 15 and p points at the tail, which the switch relies on.
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0 to 15 bytes and the length.
    d += static_cast<uint64_t>(length) << 56;
    // The length, below 192 here, fills the top byte of d. Tail bytes stay below it: with 15
    // bytes, p[14] lands in bits 48 to 55.
    switch (remainder)
    {
        case 15: d += static_cast<uint64_t>(p[14]) << 48; [[fallthrough]];
        case 14: d += static_cast<uint64_t>(p[13]) << 40; [[fallthrough]];
        case 13: d += static_cast<uint64_t>(p[12]) << 32; [[fallthrough]];
        // One load puts bytes 8 to 11 in the low half of d, under the bytes added by cases 13 to
        // 15, and bytes 0 to 7 fill c.
        case 12: d += Load32(p + 8); c += Load64(p); break;
        case 11: d += static_cast<uint64_t>(p[10]) << 16; [[fallthrough]];
        case 10: d += static_cast<uint64_t>(p[9]) << 8; [[fallthrough]];
        case 9: d += static_cast<uint64_t>(p[8]); [[fallthrough]];
        case 8: c += Load64(p); break;
        case 7: c += static_cast<uint64_t>(p[6]) << 48; [[fallthrough]];
        case 6: c += static_cast<uint64_t>(p[5]) << 40; [[fallthrough]];
        case 5: c += static_cast<uint64_t>(p[4]) << 32; [[fallthrough]];
        case 4: c += Load32(p); break;
        case 3: c += static_cast<uint64_t>(p[2]) << 16; [[fallthrough]];
        case 2: c += static_cast<uint64_t>(p[1]) << 8; [[fallthrough]];
        case 1: c += static_cast<uint64_t>(p[0]); break;
        // No byte is read here, so a zero length never touches the data.
        case 0: c += kSpookyConst; d += kSpookyConst; break;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}
} // namespace

// Both words are read as seeds before they are overwritten with the hash, so the caller has to set
// them first.
void SpookyHash128(const void* data, size_t length, uint64_t* seedAndResult1, uint64_t* seedAndResult2)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (length < kBufSize)
    {
        SpookyShort(p, length, seedAndResult1, seedAndResult2);
        return;
    }

    uint64_t h[kNumVars];
    // The two seeds and the constant repeat four times across the twelve words.
    h[0] = h[3] = h[6] = h[9] = *seedAndResult1;
    h[1] = h[4] = h[7] = h[10] = *seedAndResult2;
    h[2] = h[5] = h[8] = h[11] = kSpookyConst;

    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    uint64_t block[kNumVars];
    for (; p < end; p += kBlockSize)
    {
        // Copied because Mix reads whole uint64_t words and p may not be aligned for them.
        memcpy(block, p, kBlockSize);
        Mix(block, h);
    }

    // The last partial block, zero-padded, with its length in the last byte.
    size_t remainder = length - static_cast<size_t>(end - static_cast<const uint8_t*>(data));
    // The remainder is at most 95, so the last byte is always free for it. For 200 bytes two
    // blocks are mixed, 8 bytes are copied, 88 are zeroed and byte 95 becomes 8. An exact multiple
    // of 96 leaves a block of zeros, which still goes through End.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(block);
    memcpy(bytes, end, remainder);
    memset(bytes + remainder, 0, kBlockSize - remainder);
    bytes[kBlockSize - 1] = static_cast<uint8_t>(remainder);
    End(block, h);
    *seedAndResult1 = h[0];
    *seedAndResult2 = h[1];
}
