#pragma once
// Writes engine values to a bit stream, or reads them back. With a new-state record the packer
// compresses against the previous record: each value costs one "changed" bit, plus its plain form when
// it changed (floats: when they moved by at least epsilon since the last value sent). The record holds
// each value's native bytes and never travels. One packer per serialization pass.

#include "Runtime/Network/NetworkViewID.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace netkit
{
class BitStream;
}
struct Vector3f;
struct Quaternionf;

class StatePacker
{
public:
    // newState: the record being built (delta mode), or null for plain values. previous: the last
    // record, or null.
    StatePacker(netkit::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previous, size_t previousSize,
        bool reading);

    void Serialize(bool& value);
    void Serialize(char& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float epsilon = 0.00001f);
    void Serialize(Vector3f& value, float epsilon = 0.00001f);
    void Serialize(Quaternionf& value, float epsilon = 0.00001f);
    void Serialize(NetworkViewID& value);
    // Strings longer than 4095 bytes are cut on the wire.
    void Serialize(std::string& value);
    // Plain bytes as they are (the caller writes the length).
    void Serialize(uint8_t* data, size_t length);

    bool IsReading() const { return m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool IsOk() const { return m_Ok; }
    // A reader's caller found the values unfit to keep (not finite): the pass counts as failed.
    void Refuse() { m_Ok = false; }

private:
    template <typename T> T ReadPrevious();
    template <typename T> void Record(const T& v);
    std::string ReadPreviousString();
    void RecordString(const std::string& s);
    template <typename T> void SerializeInteger(T& value);

    netkit::BitStream& m_Stream;
    std::vector<uint8_t>* m_NewState;
    const uint8_t* m_Previous;
    size_t m_PreviousSize;
    size_t m_PreviousPos = 0;
    bool m_Reading;
    bool m_Changed;
    bool m_Ok = true;
};
