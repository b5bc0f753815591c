/*
 * Turns values into bits and back, with the same calls serving the writing and the reading side.
 * In delta mode a call takes the old copy of its value from the previous state, sends or reads
 * what is needed, and appends the result to the new state for the next comparison. Both sides must
 * make the same calls in the same order, since neither the stream nor the state says which value
 * comes next. A failed read clears m_Ok, which then stays false.
 */
#include "Runtime/Networking/BitstreamPacker.h"

#include <cmath>
#include <cstring>

BitstreamPacker::BitstreamPacker(NetworkKit::BitStream& stream, bool reading, bool delta,
                                 const std::vector<uint8_t>* previous, std::vector<uint8_t>* newState)
    : m_Stream(stream), m_Previous(delta ? previous : nullptr), m_NewState(delta ? newState : nullptr), m_Delta(delta),
      m_Reading(reading)
{
}

template<class T>
T BitstreamPacker::Previous()
{
    T value{};
    if (m_Previous && uint64_t(m_PreviousPosition) + sizeof(T) <= m_Previous->size())
        memcpy(&value, m_Previous->data() + m_PreviousPosition, sizeof(T));
    // The position moves on even when the state is too short, so later values keep their own
    // offsets: a float at offset 8 is followed by the next value at 12 either way.
    m_PreviousPosition += uint32_t(sizeof(T));
    return value;
}

template<class T>
void BitstreamPacker::Append(const T& value)
{
    if (!m_NewState)
        return;
    const size_t at = m_NewState->size();
    m_NewState->resize(at + sizeof(T));
    memcpy(m_NewState->data() + at, &value, sizeof(T));
}

bool BitstreamPacker::ReadChangedBit()
{
    bool changed = false;
    if (!m_Stream.Read(changed))
        m_Ok = false;
    return changed;
}

namespace
{
template<class T>
bool Same(const T& a, const T& b, float) { return a == b; }
// This overload wins over the template for floats, so the precision counts for them alone; a
// difference equal to it still means unchanged.
bool Same(const float& a, const float& b, float precision) { return std::fabs(a - b) <= precision; }

template<class T>
bool ReadValue(NetworkKit::BitStream& stream, T& value) { return stream.Read(value); }
bool ReadValue(NetworkKit::BitStream& stream, NetworkViewID& value) { return ReadCompactViewID(stream, value); }

template<class T>
void WriteValue(NetworkKit::BitStream& stream, const T& value) { stream.Write(value); }
void WriteValue(NetworkKit::BitStream& stream, const NetworkViewID& value) { WriteCompactViewID(stream, value); }

} // namespace

// One value of any kind but bool, in the four modes.
template<class T>
void BitstreamPacker::PackValue(T& value, float precision)
{
    if (!m_Delta)
    {
        if (m_Reading)
            m_Ok = ReadValue(m_Stream, value) && m_Ok;
        else
        {
            WriteValue(m_Stream, value);
            m_Changed = true;
        }
        return;
    }
    const T previous = Previous<T>();
    if (m_Reading)
    {
        T read = previous;
        if (ReadChangedBit() && !ReadValue(m_Stream, read))
        {
            m_Ok = false;
            read = previous;
        }
        value = read;
        Append(value);
        return;
    }
    if (Same(value, previous, precision))
    {
        m_Stream.Write(false);
        // The old value is kept, not the new one, so small steps add up: with a precision of 0.1,
        // going from 1.00 to 1.06 sends nothing, and 1.12 is then compared with 1.00 and sent.
        Append(previous);
        return;
    }
    m_Stream.Write(true);
    WriteValue(m_Stream, value);
    m_Changed = true;
    Append(value);
}

void BitstreamPacker::Serialize(uint8_t& value) { PackValue(value, 0.0f); }
void BitstreamPacker::Serialize(int32_t& value) { PackValue(value, 0.0f); }
void BitstreamPacker::Serialize(float& value, float precision) { PackValue(value, precision); }
void BitstreamPacker::Serialize(NetworkViewID& value) { PackValue(value, 0.0f); }

// A bool is sent as it is in delta mode too, since a changed bit would cost as much as the value.
// The states hold it as a whole byte, hence the uint8_t in both directions.
void BitstreamPacker::Serialize(bool& value)
{
    if (m_Reading)
    {
        bool bit = false;
        if (m_Stream.Read(bit))
            value = bit;
        else
            m_Ok = false;
        if (m_Delta)
        {
            Previous<uint8_t>();
            Append(uint8_t(value ? 1 : 0));
        }
        return;
    }
    m_Stream.Write(value);
    if (!m_Delta)
    {
        m_Changed = true;
        return;
    }
    const bool previous = Previous<uint8_t>() != 0;
    if (previous != value)
        m_Changed = true;
    Append(uint8_t(value ? 1 : 0));
}

void BitstreamPacker::Serialize(Vector3f& value, float precision)
{
    Serialize(value.x, precision);
    Serialize(value.y, precision);
    Serialize(value.z, precision);
}

void BitstreamPacker::Serialize(Quaternionf& value, float precision)
{
    Serialize(value.x, precision);
    Serialize(value.y, precision);
    Serialize(value.z, precision);
    Serialize(value.w, precision);
}

void BitstreamPacker::SerializeBytes(uint8_t* bytes, uint32_t length)
{
    if (!m_Delta)
    {
        if (m_Reading)
            m_Ok = m_Stream.ReadBytes(bytes, length) && m_Ok;
        else
        {
            m_Stream.WriteBytes(bytes, length);
            m_Changed = true;
        }
        return;
    }
    // The previous state holds the length, then the bytes.
    const uint32_t previousLength = Previous<uint32_t>();
    // Zeros stand in when the previous state has no block of this length. Writer and reader fill
    // in the same zeros, so four zero bytes without a previous state cost one bit.
    std::vector<uint8_t> previous(length, 0);
    if (m_Previous && previousLength == length && uint64_t(m_PreviousPosition) + length <= m_Previous->size())
        memcpy(previous.data(), m_Previous->data() + m_PreviousPosition, length);
    // The stored length is skipped, not the present one: an old block of 4 bytes moves the
    // position by 4 even when 6 are asked for, which keeps the next value aligned.
    m_PreviousPosition += previousLength;
    auto append = [&](const uint8_t* data) {
        Append(length);
        if (m_NewState)
            m_NewState->insert(m_NewState->end(), data, data + length);
    };
    if (m_Reading)
    {
        const bool follows = ReadChangedBit();
        if (!follows || !m_Stream.ReadBytes(bytes, length))
        {
            if (follows)
                m_Ok = false;
            memcpy(bytes, previous.data(), length);
        }
        append(bytes);
        return;
    }
    if (memcmp(bytes, previous.data(), length) == 0)
    {
        m_Stream.Write(false);
        append(previous.data());
        return;
    }
    m_Stream.Write(true);
    m_Stream.WriteBytes(bytes, length);
    m_Changed = true;
    append(bytes);
}
