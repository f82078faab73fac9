/*
 * Packs values into a bit stream or unpacks them through one set of Serialize overloads, with the
 * direction fixed at construction. In delta mode each call takes the old value from the previous
 * record, sends or reads the difference, and appends the result to the new record. That new record
 * is laid out so that it can serve as the previous one of the next pass. Both sides must therefore
 * make the same calls, with the same types and in the same order, on every pass. A failed read
 * clears m_Ok but does not stop the pass.
 */
#include "Runtime/Network/StatePacker.h"

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/StringCompressor.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <cstring>

// Without a new record there is nothing to compare with, so such a pass counts as changed from the
// start. A null previous forces the size to 0.
StatePacker::StatePacker(netkit::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous,
    size_t previousSize, bool reading)
    : m_Stream(stream), m_NewState(newState), m_Previous(previous), m_PreviousSize(previous ? previousSize : 0),
      m_Reading(reading), m_Changed(newState == nullptr)
{
}

template <typename T> T StatePacker::ReadPrevious()
{
    T v{};
    if (m_Previous && m_PreviousPos + sizeof(T) <= m_PreviousSize)
        std::memcpy(&v, m_Previous + m_PreviousPos, sizeof(T));
    // The cursor moves even when nothing was copied, which keeps later values from being read out
    // of the wrong bytes. With a 6-byte record, the first int32_t comes from bytes 0 to 3; the
    // second would end at 8, so it reads as 0 and the cursor still goes to 8.
    m_PreviousPos += sizeof(T);
    return v;
}

template <typename T> void StatePacker::Record(const T& v)
{
    if (!m_NewState)
        return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    m_NewState->insert(m_NewState->end(), p, p + sizeof(T));
}

std::string StatePacker::ReadPreviousString()
{
    uint32_t length = ReadPrevious<uint32_t>();
    std::string s;
    // The position is tested first because the subtraction is unsigned and would wrap if the
    // cursor were already past the end. A length that does not fit gives an empty string.
    if (m_Previous && m_PreviousPos <= m_PreviousSize && length <= m_PreviousSize - m_PreviousPos)
        s.assign(reinterpret_cast<const char*>(m_Previous + m_PreviousPos), length);
    m_PreviousPos += length;
    return s;
}

void StatePacker::RecordString(const std::string& s)
{
    // Four bytes of length, then the characters: the layout ReadPreviousString expects.
    Record(static_cast<uint32_t>(s.size()));
    if (m_NewState)
        m_NewState->insert(m_NewState->end(), s.begin(), s.end());
}

void StatePacker::Serialize(bool& value)
{
    if (m_NewState)
        ReadPrevious<uint8_t>(); // the record holds a bool as one byte
    if (m_Reading)
    {
        bool bit;
        if (m_Stream.ReadBit(bit))
            value = bit;
        else
            m_Ok = false;
    }
    else
    {
        // The value goes out without a comparison, as a "changed" bit would cost as much as the
        // bool itself. Any pass that writes a bool therefore counts as changed.
        m_Stream.WriteBit(value);
        m_Changed = true;
    }
    Record(value);
}

template <typename T> void StatePacker::SerializeInteger(T& value)
{
    using U = std::make_unsigned_t<T>;
    auto plainRead = [this](T& v) {
        if constexpr (sizeof(T) == 1)
        {
            uint8_t b;
            if (!m_Stream.Read(b))
                return false;
            v = static_cast<T>(b);
            return true;
        }
        else
        {
            U u;
            if (!m_Stream.Read(u))
                return false;
            v = static_cast<T>(u);
            return true;
        }
    };
    auto plainWrite = [this](T v) { m_Stream.Write(static_cast<U>(v)); };
    if (!m_NewState)
    {
        // The read stands before m_Ok so that it still runs after an earlier failure and the
        // stream position keeps moving.
        if (m_Reading)
            m_Ok = plainRead(value) && m_Ok;
        else
            plainWrite(value);
        return;
    }
    T previous = ReadPrevious<T>();
    if (m_Reading)
    {
        bool changed;
        if (!m_Stream.ReadBit(changed))
        {
            m_Ok = false;
            value = previous;
        }
        else if (!changed)
            value = previous;
        else if (!plainRead(value))
            m_Ok = false;
    }
    else if (value != previous)
    {
        m_Stream.Write1();
        plainWrite(value);
        m_Changed = true;
    }
    else
        m_Stream.Write0();
    // Reader and writer both record the value, which gives each side a base for the next
    // comparison.
    Record(value);
}

void StatePacker::Serialize(char& value) { SerializeInteger(value); }
void StatePacker::Serialize(int16_t& value) { SerializeInteger(value); }
void StatePacker::Serialize(int32_t& value) { SerializeInteger(value); }

void StatePacker::Serialize(float& value, float epsilon)
{
    if (!m_NewState)
    {
        if (m_Reading)
            m_Ok = m_Stream.Read(value) && m_Ok;
        else
            m_Stream.Write(value);
        return;
    }
    float previous = ReadPrevious<float>();
    if (m_Reading)
    {
        bool changed;
        if (!m_Stream.ReadBit(changed))
        {
            m_Ok = false;
            value = previous;
        }
        else if (!changed)
            value = previous;
        else if (!m_Stream.Read(value))
            m_Ok = false;
        Record(value);
        return;
    }
    // Drift below epsilon is not sent and the record keeps the old value, so it accumulates.
    if (std::fabs(value - previous) >= epsilon)
    {
        m_Stream.Write1();
        m_Stream.Write(value);
        m_Changed = true;
        Record(value);
    }
    else
    {
        m_Stream.Write0();
        // With epsilon 0.01 and 1.0 last sent, 1.004 is held back and 1.0 recorded again; a later
        // 1.012 differs from 1.0 by 0.012 and is sent.
        Record(previous);
    }
}

void StatePacker::Serialize(Vector3f& value, float epsilon)
{
    // Each component has its own "changed" bit, so a move along x alone costs three bits and one
    // float.
    Serialize(value.x, epsilon);
    Serialize(value.y, epsilon);
    Serialize(value.z, epsilon);
}

void StatePacker::Serialize(Quaternionf& value, float epsilon)
{
    Serialize(value.x, epsilon);
    Serialize(value.y, epsilon);
    Serialize(value.z, epsilon);
    Serialize(value.w, epsilon);
}

void StatePacker::Serialize(NetworkViewID& value)
{
    if (!m_NewState)
    {
        if (m_Reading)
            m_Ok = value.Read(m_Stream) && m_Ok;
        else if (!value.Write(m_Stream))
            m_Ok = false;
        return;
    }
    // The ID passes through the record as raw memory, so its type must stay trivially copyable.
    NetworkViewID previous = ReadPrevious<NetworkViewID>();
    if (m_Reading)
    {
        bool changed;
        if (!m_Stream.ReadBit(changed))
        {
            m_Ok = false;
            value = previous;
        }
        else if (!changed)
            value = previous;
        else if (!value.Read(m_Stream))
            m_Ok = false;
    }
    else if (value != previous)
    {
        m_Stream.Write1();
        if (!value.Write(m_Stream))
            m_Ok = false;
        m_Changed = true;
    }
    else
        m_Stream.Write0();
    Record(value);
}

void StatePacker::Serialize(std::string& value)
{
    if (!m_NewState)
    {
        if (m_Reading)
            m_Ok = netkit::DecodeString(m_Stream, value) && m_Ok;
        else
            netkit::EncodeString(value, m_Stream);
        return;
    }
    std::string previous = ReadPreviousString();
    if (m_Reading)
    {
        bool changed;
        if (!m_Stream.ReadBit(changed))
        {
            m_Ok = false;
            value = previous;
        }
        else if (!changed)
            value = previous;
        else if (!netkit::DecodeString(m_Stream, value))
            m_Ok = false;
    }
    else if (value != previous)
    {
        m_Stream.Write1();
        netkit::EncodeString(value, m_Stream);
        m_Changed = true;
    }
    else
        m_Stream.Write0();
    RecordString(value);
}

void StatePacker::Serialize(uint8_t* data, size_t length)
{
    // Raw bytes skip the record in both modes: they are sent in full each time, and writing them
    // marks the pass as changed.
    if (m_Reading)
        m_Ok = m_Stream.ReadBytes(data, length) && m_Ok;
    else
    {
        m_Stream.WriteBytes(data, length);
        m_Changed = true;
    }
}
