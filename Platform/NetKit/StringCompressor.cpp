/*
 * Packs text into a bit stream with Huffman codes and reads it back. The first call in either
 * direction builds one shared code tree from the byte weights, and later calls reuse it. Encoding
 * looks up each byte's code in a table, while decoding walks the same tree from the root, one bit
 * at a time. The codes depend on the weights and the tie rule, so changing either breaks exchange
 * with a peer that still has the old ones.
 */
#include "Platform/NetKit/StringCompressor.h"

#include "Platform/NetKit/BitStream.h"

#include <cstdint>
#include <queue>
#include <vector>

namespace netkit
{
namespace
{
// Relative byte frequencies of English UTF-8 text (space, lower-case letters by their usual order,
// upper case, digits, punctuation); every byte keeps a weight of at least 1 so any text encodes.
uint32_t ByteWeight(int b)
{
    static const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
    if (b == ' ')
        return 1800;
    // Letters lose weight by position: 'e' gets 1200, 't' 1155 and 'z' at index 25 gets 75; upper
    // case runs from 120 for 'E' down to 20 for 'Z'.
    for (int i = 0; kLetters[i]; ++i)
    {
        if (b == kLetters[i])
            return 1200 - i * 45;
        if (b == kLetters[i] - 32)
            return 120 - i * 4;
    }
    if (b >= '0' && b <= '9')
        return 60;
    if (b == '.' || b == ',' || b == '_' || b == '-' || b == ':' || b == '/' || b == '\'' || b == '"')
        return 40;
    if (b >= 32 && b < 127)
        return 12;
    return 1;
}

struct Code
{
    uint32_t bits[8] = {}; // up to 256 bits, MSB-first in bits[0]
    int length = 0;
};

struct Tree
{
    // nodes: leaves 0..255, inner nodes after; children -1 for leaves.
    std::vector<int> left, right;
    int root = -1;
    Code codes[256];
};

void AssignCodes(Tree& t, int node, Code code)
{
    if (node < 256)
    {
        t.codes[node] = code;
        return;
    }
    Code l = code, r = code;
    ++l.length;
    // A right step sets the next bit and a left step leaves it 0: at length 33 that is word 1,
    // mask 0x40000000.
    r.bits[code.length / 32] |= 0x80000000u >> (code.length % 32);
    ++r.length;
    AssignCodes(t, t.left[node], l);
    AssignCodes(t, t.right[node], r);
}

const Tree& GetTree()
{
    static const Tree tree = [] {
        Tree t;
        t.left.assign(256, -1);
        t.right.assign(256, -1);
        // Ties break on node index so every build makes the same codes.
        using Item = std::pair<uint64_t, int>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        for (int b = 0; b < 256; ++b)
            heap.push({uint64_t(ByteWeight(b)), b});
        while (heap.size() > 1)
        {
            Item a = heap.top();
            heap.pop();
            Item c = heap.top();
            heap.pop();
            // Inner nodes take the next free index, so leaves stay below 256, and the 255 merges
            // put the root at 510.
            int node = static_cast<int>(t.left.size());
            t.left.push_back(a.second);
            t.right.push_back(c.second);
            heap.push({a.first + c.first, node});
        }
        t.root = heap.top().second;
        AssignCodes(t, t.root, Code());
        return t;
    }();
    return tree;
}
} // namespace

void EncodeString(const std::string& text, BitStream& out)
{
    const Tree& t = GetTree();
    size_t n = text.size() < kMaxStringBytes ? text.size() : kMaxStringBytes;
    // The bit count goes out first, so it has to be summed before any code is written.
    uint32_t total = 0;
    for (size_t i = 0; i < n; ++i)
        total += static_cast<uint32_t>(t.codes[static_cast<uint8_t>(text[i])].length);
    out.WriteCompressed(total);
    for (size_t i = 0; i < n; ++i)
    {
        const Code& c = t.codes[static_cast<uint8_t>(text[i])];
        for (int k = 0; k < c.length; ++k)
            out.WriteBit((c.bits[k / 32] & (0x80000000u >> (k % 32))) != 0);
    }
}

bool DecodeString(BitStream& in, std::string& text)
{
    const Tree& t = GetTree();
    size_t start = in.GetReadOffset();
    uint32_t total;
    // A count larger than what is left is refused before any decoding; a count of 0 gives an empty
    // string.
    if (!in.ReadCompressed(total) || total > in.GetNumberOfUnreadBits())
    {
        in.SetReadOffset(start);
        return false;
    }
    std::string result;
    int node = t.root;
    for (uint32_t i = 0; i < total; ++i)
    {
        bool bit = false;
        if (!in.ReadBit(bit))
        {
            in.SetReadOffset(start);
            return false;
        }
        node = bit ? t.right[node] : t.left[node];
        if (node < 256)
        {
            if (result.size() >= kMaxStringBytes)
            {
                in.SetReadOffset(start);
                return false;
            }
            result.push_back(static_cast<char>(node));
            node = t.root;
        }
    }
    // Ending anywhere but at the root means the last code was cut short.
    if (node != t.root)
    {
        in.SetReadOffset(start);
        return false;
    }
    text.swap(result);
    return true;
}
} // namespace netkit
