#include "Runtime/BaseClasses/SharedNameString.h"

#include <atomic>
#include <cstring>

namespace
{
// Constant names shared instead of copied: the empty string and the names the engine itself gives.
// Aligned so that bit 0 of their address is always clear.
alignas(4) const char kEmpty[] = "";
alignas(4) const char kMainCamera[] = "Main Camera";
alignas(4) const char kDirectionalLight[] = "Directional Light";
alignas(4) const char kGameObject[] = "GameObject";
alignas(4) const char kNewGameObject[] = "New Game Object";
alignas(4) const char kCube[] = "Cube";
alignas(4) const char kSphere[] = "Sphere";
alignas(4) const char kCapsule[] = "Capsule";
alignas(4) const char kCylinder[] = "Cylinder";
alignas(4) const char kPlane[] = "Plane";

const char* const kCommonStrings[] = {
    kEmpty, kMainCamera, kDirectionalLight, kGameObject, kNewGameObject, kCube, kSphere, kCapsule, kCylinder, kPlane,
};

const UInt32 kCountMask = 0xFFFF;

std::atomic_ref<UInt32> Header(uintptr_t word)
{
    return std::atomic_ref<UInt32>(*reinterpret_cast<UInt32*>((word & ~uintptr_t(1)) - 4));
}

// The label travels in the header so that the last release frees the block under it. A label the
// memory manager refuses (logged there) leaves the empty name.
uintptr_t MakePrivateCopy(const char* text, MemLabelIdentifier label)
{
    const size_t length = std::strlen(text);
    char* block = static_cast<char*>(ILVAR_MALLOC(label, length + 5));
    if (block == nullptr)
        return reinterpret_cast<uintptr_t>(kEmpty);
    const UInt32 header = 1u | (UInt32(label & 0xFFFF) << 16);
    std::memcpy(block, &header, 4);
    std::memcpy(block + 4, text, length + 1);
    return reinterpret_cast<uintptr_t>(block + 4) | 1;
}
} // namespace

SharedNameString::SharedNameString() : m_Word(reinterpret_cast<uintptr_t>(kEmpty))
{
}

SharedNameString::SharedNameString(const SharedNameString& other) : m_Word(0)
{
    *this = other;
}

SharedNameString& SharedNameString::operator=(const SharedNameString& other)
{
    if (this == &other || m_Word == other.m_Word)
        return *this;
    Release();
    if (!other.IsPrivateCopy())
    {
        m_Word = other.m_Word;
        return *this;
    }
    std::atomic_ref<UInt32> header = Header(other.m_Word);
    UInt32 expected = header.load();
    // A count that would overflow its 16 bits gets a private copy of its own instead.
    while ((expected & kCountMask) != kCountMask)
    {
        if (header.compare_exchange_weak(expected, expected + 1))
        {
            m_Word = other.m_Word;
            return *this;
        }
    }
    m_Word = MakePrivateCopy(other.c_str(), MemLabelIdentifier(expected >> 16));
    return *this;
}

void SharedNameString::Initialize()
{
    Release();
    m_Word = reinterpret_cast<uintptr_t>(kEmpty);
}

void SharedNameString::Release()
{
    if (IsPrivateCopy())
    {
        std::atomic_ref<UInt32> header = Header(m_Word);
        const UInt32 previous = header.fetch_sub(1);
        if ((previous & kCountMask) == 1)
            FreeWithLabel(reinterpret_cast<char*>(m_Word & ~uintptr_t(1)) - 4, MemLabelIdentifier(previous >> 16));
    }
    m_Word = 0;
}

void SharedNameString::Assign(const char* text, MemLabelIdentifier label)
{
    Release();
    for (const char* common : kCommonStrings)
    {
        if (std::strcmp(common, text) == 0)
        {
            m_Word = reinterpret_cast<uintptr_t>(common);
            return;
        }
    }
    m_Word = MakePrivateCopy(text, label);
}

const char* SharedNameString::c_str() const
{
    if (m_Word == 0)
        return kEmpty;
    return reinterpret_cast<const char*>(m_Word & ~uintptr_t(1));
}

int SharedNameString::GetPrivateCopyLabel() const
{
    return IsPrivateCopy() ? int(Header(m_Word).load() >> 16) : -1;
}
