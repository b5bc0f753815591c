#pragma once
// Packs the state of a network view (and decodes remote-call arguments):
// one packer reads or writes a bit stream. In delta mode it compares every
// value with the state last sent or received: an unchanged value costs one
// bit, a float counts as unchanged while it stays within the precision, and
// every value (the kept or the new one) goes to the new state, so later
// comparisons are made against what was actually sent. A value missing from
// the previous state counts as 0.

#include <cstdint>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Networking/NetworkTypes.h"

class BitstreamPacker
{
public:
    // Without delta mode previous and newState are not used (may be null).
    BitstreamPacker(NetworkKit::BitStream& stream, bool reading, bool delta, const std::vector<uint8_t>* previous,
                    std::vector<uint8_t>* newState);

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float precision);
    void Serialize(Vector3f& value, float precision);
    void Serialize(Quaternionf& value, float precision);
    void Serialize(NetworkViewID& value);
    // Raw bytes of a length both sides know.
    void SerializeBytes(uint8_t* bytes, uint32_t length);

    bool IsReading() const { return m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool IsOk() const { return m_Ok; }
    NetworkKit::BitStream& GetStream() { return m_Stream; }

private:
    template<class T>
    T Previous();
    template<class T>
    void Append(const T& value);
    template<class T>
    void PackValue(T& value, float precision);
    // Delta mode's bit: whether the value follows.
    bool ReadChangedBit();

    NetworkKit::BitStream& m_Stream;
    const std::vector<uint8_t>* m_Previous;
    std::vector<uint8_t>* m_NewState;
    uint32_t m_PreviousPosition = 0;
    bool m_Delta;
    bool m_Reading;
    bool m_Changed = false;
    bool m_Ok = true;
};
