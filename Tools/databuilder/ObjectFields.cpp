/*
 * Converts one object's serialized bytes into a JSON value tree and back, guided by its type tree,
 * and lays a description's field values over that tree. In the value tree a structure is an array
 * with one value for each child in type tree order, with no field names, so decoder, merger and
 * encoder must agree on the positions. DecodeFields gives the tree, MergeFields changes it in
 * place and checks names, ranges and references, and EncodeFields writes it out, checking mainly
 * its shape. Each pass walks recursively, stops at the first error and names the field path in the
 * message.
 */
#include "Tools/databuilder/ObjectFields.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferNameConversions.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using nlohmann::json;

namespace databuilder
{
namespace
{
// Streams align to 4 bytes from the object's first byte.
const size_t kStreamAlignment = 4;
// Elements that take no bytes at all cannot be counted against the bytes left; this bounds them.
const SInt32 kMaxEmptyElements = 1 << 20;

// How a basic value's bytes are read and which description values it takes. The kind is separate
// from the width, so one signed case serves 1, 2, 4 and 8 bytes.
enum LeafKind
{
    kSignedLeaf,
    kUnsignedLeaf,
    kFloatLeaf,
    kBoolLeaf,
};

// What LeafOf finds out about a basic node: its kind and its width in bytes, which is 1, 2, 4 or 8
// once LeafOf has succeeded.
struct Leaf
{
    LeafKind kind;
    size_t size;
};

// A description may still use a field's former name (the rename tables of the class that owns it).
bool IsFormerName(const TypeTree& node, const TypeTree& child, const std::string& name)
{
    // Renames are kept under the pair of owning type and current field name, and the value found
    // is the set of old names. The same old name in another type therefore does not match.
    const TransferNameConversions::FieldRenames& renames = TransferNameConversions::Get().m_FieldRenames;
    const auto found = renames.find(std::make_pair(node.m_Type.c_str(), child.m_Name.c_str()));
    return found != renames.end() && found->second.count(name.c_str()) != 0;
}

// A child of the root has no leading dot: "m_Name" at the root, "m_Data.m_Name" below a field
// m_Data.
std::string ChildPath(const std::string& path, const TypeTree& child)
{
    return path.empty() ? std::string(child.m_Name.c_str()) : path + "." + child.m_Name.c_str();
}

std::string ElementPath(const std::string& path, size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

// The root has an empty path, so messages about it say "the object" instead of showing empty
// quotes.
std::string Where(const std::string& path)
{
    return path.empty() ? std::string("the object") : "'" + path + "'";
}

// A basic value. A structure without fields (a class that serializes nothing) has no children
// either, but no bytes.
bool IsLeaf(const TypeTree& node)
{
    return node.m_IsArray == 0 && node.m_Children.empty() && node.m_ByteSize != 0;
}

// Sorts a basic node by its type name and byte size. Type names not listed here count as unsigned
// integers, so "UInt8" and "char" both take 0 to 255 at one byte. Fails, with the path in the
// message, for a size other than 1, 2, 4 or 8, since the leaf code copies through 8-byte
// variables.
bool LeafOf(const TypeTree& node, const std::string& path, Leaf& leaf, std::string& error)
{
    // Asked for every value of every object: compared in place.
    const char* type = node.m_Type.c_str();
    const auto is = [type](const char* name) { return std::strcmp(type, name) == 0; };
    // A negative size becomes 0 here and is refused by the next test, instead of turning into a
    // huge unsigned number.
    const size_t size = node.m_ByteSize > 0 ? size_t(node.m_ByteSize) : 0;
    if (size != 1 && size != 2 && size != 4 && size != 8)
    {
        error = Where(path) + " of type '" + type + "' has " + std::to_string(node.m_ByteSize) +
                " bytes, which the builder cannot describe";
        return false;
    }
    if (is("float") || is("double"))
        leaf = {size == 4 || size == 8 ? kFloatLeaf : kUnsignedLeaf, size};
    else if (is("bool"))
        leaf = {kBoolLeaf, size};
    else if (is("SInt8") || is("SInt16") || is("SInt32") || is("SInt64") || is("int") || is("short") || is("long long"))
        leaf = {kSignedLeaf, size};
    else
        leaf = {kUnsignedLeaf, size};
    return true;
}

// A reference is recognised by the "PPtr<" prefix and its two children, which the value tree holds
// as [file ID, path ID].
bool IsPPtrNode(const TypeTree& node)
{
    return node.m_IsArray == 0 && node.m_Children.size() == 2 && std::strncmp(node.m_Type.c_str(), "PPtr<", 5) == 0;
}

// In the value tree a string is an array of one item, the binary value of its characters, because
// the string node wraps the array node.
bool IsStringNode(const TypeTree& node)
{
    return node.m_IsArray == 0 && node.m_Type == "string" && node.m_Children.size() == 1 && node.m_Children.front().m_IsArray != 0;
}

// A node that only wraps an array ("vector", "map", "set", "string"...).
bool WrapsArray(const TypeTree& node)
{
    return node.m_IsArray == 0 && node.m_Children.size() == 1 && node.m_Children.front().m_IsArray != 0;
}

// A (class ID, reference) pair, as game objects list their components.
bool IsClassAndReferencePair(const TypeTree& node)
{
    if (node.m_IsArray != 0 || node.m_Type != "pair" || node.m_Children.size() != 2)
        return false;
    // The first half must be an integer leaf and the second a reference. LeafOf's message is
    // dropped, as a mismatch here only means that the node is an ordinary pair.
    const TypeTree& first = node.m_Children.front();
    Leaf leaf;
    std::string ignored;
    return IsLeaf(first) && LeafOf(first, "", leaf, ignored) && (leaf.kind == kSignedLeaf || leaf.kind == kUnsignedLeaf) &&
           IsPPtrNode(node.m_Children.back());
}

// The short ways to write a reference: null, an integer, or an object with "local". An array is
// not among them, so a pair written out as [class ID, reference] goes through the ordinary field
// merge.
bool IsReferenceForm(const json& value)
{
    return value.is_null() || value.is_number_integer() || (value.is_object() && value.contains("local"));
}

// An array node has two children, the size first and the element second. The callers handle the
// count themselves and only need the element, which points into the type tree and lives as long as
// it does.
bool ArrayParts(const TypeTree& node, const std::string& path, const TypeTree*& element, std::string& error)
{
    if (node.m_Children.size() != 2)
    {
        error = "the array " + Where(path) + " has no size and element description";
        return false;
    }
    element = &node.m_Children.back();
    return true;
}

// Raw blocks align only after a non-empty block, as the write transfer does.
bool AlignsAfter(const TypeTree& node, size_t count)
{
    if ((node.m_MetaFlag & MetaFlagAlignAfter) == 0)
        return false;
    return !(node.m_Type == "TypelessData" && count == 0);
}

// An array whose elements are single bytes (a string's characters, a raw block) is held as one
// JSON binary value in the value tree instead of a JSON number per byte: fonts, images and vertex
// streams run to hundreds of thousands of bytes.
bool HasByteElements(const TypeTree& element)
{
    if (!IsLeaf(element) || element.m_ByteSize != 1 || AlignsAfter(element, 1))
        return false;
    Leaf leaf;
    std::string ignored;
    return LeafOf(element, "", leaf, ignored) && (leaf.kind == kSignedLeaf || leaf.kind == kUnsignedLeaf);
}

// Keeps a long value from flooding a message: text over 60 bytes is cut to 57 plus three dots, 60
// again.
std::string ShownField(const json& value)
{
    std::string text = value.dump();
    if (text.size() > 60)
        text = text.substr(0, 57) + "...";
    return text;
}

// ---- Decoding ----

class Decoder
{
public:
    explicit Decoder(const std::vector<UInt8>& bytes) : m_Bytes(bytes) {}

    // Fills value with the node's decoded form and moves the position past its bytes and padding.
    // On failure value may be partly filled and error tells where the bytes stopped making sense.
    bool Node(const TypeTree& node, json& value, const std::string& path)
    {
        // Stays 0 for nodes that are not arrays; AlignsAfter needs it at the end.
        size_t count = 0;
        if (IsLeaf(node))
        {
            Leaf leaf;
            if (!LeafOf(node, path, leaf, error))
                return false;
            const UInt8* data = Take(leaf.size, path);
            if (data == nullptr)
                return false;
            value = DecodeLeaf(leaf, data);
        }
        else if (node.m_IsArray != 0)
        {
            const TypeTree* element;
            if (!ArrayParts(node, path, element, error))
                return false;
            const UInt8* data = Take(4, path);
            if (data == nullptr)
                return false;
            SInt32 size;
            std::memcpy(&size, data, 4);
            const size_t left = m_Bytes.size() - m_Position;
            // An element that takes space needs at least one byte, so a count above the bytes left
            // cannot be right: with 10 bytes left, a count of 11 is refused before anything is
            // allocated. Elements of size 0 get the fixed limit instead.
            const bool fits = element->m_ByteSize == 0 ? size <= kMaxEmptyElements : size_t(size) <= left;
            // The negative test is needed beside the limit, because a negative count passes the
            // signed comparison made for empty elements.
            if (size < 0 || !fits)
            {
                error = "the array " + Where(path) + " holds " + std::to_string(size) + " elements, more than its bytes allow";
                return false;
            }
            count = size_t(size);
            if (HasByteElements(*element))
            {
                const UInt8* bytes = Take(count, path);
                if (bytes == nullptr)
                    return false;
                value = json::binary(json::binary_t::container_type(bytes, bytes + count));
            }
            else
            {
                value = json::array();
                for (size_t i = 0; i < count; ++i)
                {
                    // The slot is added first and decoded in place, which saves copying nested
                    // values. The recursion only changes that slot, so the reference to it stays
                    // valid.
                    value.emplace_back();
                    if (!Node(*element, value.back(), ElementPath(path, i)))
                        return false;
                }
            }
        }
        else
        {
            value = json::array();
            for (const TypeTree& child : node.m_Children)
            {
                value.emplace_back();
                if (!Node(child, value.back(), ChildPath(path, child)))
                    return false;
            }
        }
        if (AlignsAfter(node, count))
        {
            // Rounds the position up to a multiple of 4: from 5, (5 + 3) / 4 * 4 is 8, so three
            // padding bytes are taken. The padding must be present, but its content is not looked
            // at.
            const size_t aligned = (m_Position + kStreamAlignment - 1) / kStreamAlignment * kStreamAlignment;
            if (Take(aligned - m_Position, path) == nullptr)
                return false;
        }
        return true;
    }

    size_t Position() const { return m_Position; }

    std::string error;

private:
    // Hands out the next count bytes and steps past them. The pointer leads into the caller's
    // vector and may not be aligned for wider types, which is why the callers copy with memcpy.
    const UInt8* Take(size_t count, const std::string& path)
    {
        // The position never passes the end, so the subtraction cannot wrap, while adding count to
        // the position could overflow for a huge count.
        if (m_Bytes.size() - m_Position < count)
        {
            error = "the bytes end inside " + Where(path);
            return nullptr;
        }
        const UInt8* data = m_Bytes.data() + m_Position;
        m_Position += count;
        return data;
    }

    // Turns the bytes of a basic value into a JSON number. Bools come out as unsigned numbers too,
    // not as JSON booleans, which suits the encoder, since it accepts only numbers for leaves.
    static json DecodeLeaf(const Leaf& leaf, const UInt8* data)
    {
        if (leaf.kind == kFloatLeaf)
        {
            if (leaf.size == 4)
            {
                float value;
                std::memcpy(&value, data, 4);
                return json(double(value));
            }
            double value;
            std::memcpy(&value, data, 8);
            return json(value);
        }
        // Cleared first because memcpy fills only the low bytes on a little-endian machine; the
        // upper ones must be 0 for unsigned values.
        UInt64 raw = 0;
        std::memcpy(&raw, data, leaf.size);
        // Extends the sign of narrow values. The two bytes FE FF give raw 0xFFFE, whose bit 15 is
        // set, so bits 16 and up are filled and the result is -2. Eight-byte values are left out
        // because they need no extension and a shift by 64 is undefined.
        if (leaf.kind == kSignedLeaf && leaf.size < 8 && (raw >> (leaf.size * 8 - 1)) != 0)
            raw |= ~UInt64(0) << (leaf.size * 8);
        if (leaf.kind == kSignedLeaf)
            return json(SInt64(raw));
        return json(raw);
    }

    const std::vector<UInt8>& m_Bytes;
    size_t m_Position = 0;
};

// ---- Encoding ----

class Encoder
{
public:
    Encoder(std::vector<UInt8>& bytes, std::vector<UInt8>* resourceImage) : m_Bytes(bytes), m_ResourceImage(resourceImage) {}

    // The whole tree, from the root.
    bool Encode(const TypeTree& root, const json& values)
    {
        m_Path.clear();
        return Node(root, values, m_Path);
    }

    std::string error;

private:
    // `path` is the node's field path, for messages; it is m_Path itself below the root, which
    // each level extends for its children and gives back as it was (no string made per value).
    bool Node(const TypeTree& node, const json& value, const std::string& path)
    {
        // As in the decoder, this counts array elements for the alignment test and stays 0 for
        // other nodes.
        size_t count = 0;
        if (IsLeaf(node))
        {
            Leaf leaf;
            if (!LeafOf(node, path, leaf, error))
                return false;
            if (!value.is_number())
                return Fail(path);
            EncodeLeaf(leaf, value);
        }
        else if (node.m_IsArray != 0)
        {
            const TypeTree* element;
            if (!ArrayParts(node, path, element, error))
                return false;
            const bool bytes = value.is_binary();
            // A binary value is only accepted where the elements are single bytes; elsewhere its
            // length would not be the element count.
            if ((!value.is_array() && !bytes) || (bytes && !HasByteElements(*element)))
                return Fail(path);
            count = bytes ? value.get_binary().size() : value.size();
            // The stream stores the count as a signed 32-bit number, so a longer array cannot be
            // written.
            if (count > size_t(std::numeric_limits<SInt32>::max()))
                return Fail(path);
            // Returns before the alignment step below. The header written in its place is 8 bytes
            // long, so a stream that was 4-byte aligned before it is aligned after it.
            if (m_ResourceImage != nullptr && node.m_Type == "TypelessData")
                return ResourceImageBlock(*element, value, path);
            const SInt32 size = SInt32(count);
            Put(&size, 4);
            // Arrays of basic values (strings, byte blocks) can be long: their elements are
            // encoded in one loop, with an element's path made only for a message.
            if (bytes)
                Put(value.get_binary().data(), count);
            else if (IsLeaf(*element) && !AlignsAfter(*element, 1))
            {
                Leaf leaf;
                if (!LeafOf(*element, path, leaf, error))
                    return false;
                for (size_t i = 0; i < count; ++i)
                {
                    if (!value[i].is_number())
                        return Fail(ElementPath(path, i));
                    EncodeLeaf(leaf, value[i]);
                }
            }
            else
            {
                for (size_t i = 0; i < count; ++i)
                {
                    const size_t mark = m_Path.size();
                    // Large enough for a 64-bit index: 20 digits, two brackets and the final zero
                    // make 23 characters.
                    char index[24];
                    std::snprintf(index, sizeof(index), "[%zu]", i);
                    m_Path += index;
                    const bool encoded = Node(*element, value[i], m_Path);
                    // Undone before the result is tested. An error message has already copied the
                    // path by then, and path must name this node again for the next element.
                    m_Path.resize(mark);
                    if (!encoded)
                        return false;
                }
            }
        }
        else
        {
            // Values are matched to children by position alone, so a missing or extra one would
            // shift the fields after it.
            if (!value.is_array() || value.size() != node.m_Children.size())
                return Fail(path);
            size_t i = 0;
            for (const TypeTree& child : node.m_Children)
            {
                const size_t mark = m_Path.size();
                if (mark != 0)
                    m_Path += '.';
                m_Path += child.m_Name.c_str();
                const bool encoded = Node(child, value[i++], m_Path);
                m_Path.resize(mark);
                if (!encoded)
                    return false;
            }
        }
        if (AlignsAfter(node, count))
            m_Bytes.resize((m_Bytes.size() + kStreamAlignment - 1) / kStreamAlignment * kStreamAlignment, 0);
        return true;
    }

    bool Fail(const std::string& path)
    {
        error = "the value of " + Where(path) + " does not have the shape of its type tree";
        return false;
    }

    void Put(const void* data, size_t size)
    {
        const UInt8* begin = static_cast<const UInt8*>(data);
        m_Bytes.insert(m_Bytes.end(), begin, begin + size);
    }

    // A raw byte block kept in the resource image: its byte count and its offset there in the
    // stream (16-byte aligned offsets), the bytes appended to the image.
    bool ResourceImageBlock(const TypeTree& element, const json& value, const std::string& path)
    {
        Leaf leaf;
        if (!LeafOf(element, path, leaf, error))
            return false;
        // Rounds up to a multiple of 16: an image of 20 bytes gives (20 + 15) / 16 * 16 = 32, and
        // the gap is filled with zeros below.
        const size_t offset = (m_ResourceImage->size() + 15) / 16 * 16;
        const size_t count = value.is_binary() ? value.get_binary().size() : value.size();
        // Count and offset are both stored in 32 bits. The test comes before the image is touched,
        // so a refused block leaves it as it was.
        if (offset + count > size_t(std::numeric_limits<UInt32>::max()))
        {
            error = "the resource image of " + Where(path) + " grows past 4 GiB";
            return false;
        }
        m_ResourceImage->resize(offset, 0);
        if (value.is_binary())
            m_ResourceImage->insert(m_ResourceImage->end(), value.get_binary().begin(), value.get_binary().end());
        else
        {
            for (const json& byte : value)
            {
                if (!byte.is_number())
                    return Fail(path);
                // Keeps the low 8 bits, so a signed byte of -1 is stored as 255.
                m_ResourceImage->push_back(UInt8(byte.is_number_unsigned() ? byte.get<UInt64>() : UInt64(byte.get<SInt64>())));
            }
        }
        // The count comes first, then the offset.
        const UInt32 header[2] = {UInt32(count), UInt32(offset)};
        Put(header, sizeof(header));
        return true;
    }

    // Makes no range check of its own: narrowing keeps the low bits, and LeafValue has already
    // held merged values to the field's range.
    void EncodeLeaf(const Leaf& leaf, const json& value)
    {
        if (leaf.kind == kFloatLeaf)
        {
            const double number = value.get<double>();
            if (leaf.size == 4)
            {
                // A float that the decoder widened to double narrows back to the same number, so
                // untouched float fields keep their value.
                const float narrow = float(number);
                Put(&narrow, 4);
            }
            else
                Put(&number, 8);
            return;
        }
        const UInt64 raw = value.is_number_unsigned() ? value.get<UInt64>() : UInt64(value.get<SInt64>());
        // Copies the low bytes of the 64-bit number on a little-endian machine. -2 in a two-byte
        // field becomes FE FF, the reverse of the sign extension in DecodeLeaf.
        Put(&raw, leaf.size);
    }

    std::vector<UInt8>& m_Bytes;
    std::vector<UInt8>* m_ResourceImage;
    std::string m_Path;
};

// ---- Merging description values ----

json ZeroValue(const TypeTree& node)
{
    if (IsLeaf(node))
        return json(UInt64(0));
    if (node.m_IsArray != 0)
        return json::array();
    json value = json::array();
    for (const TypeTree& child : node.m_Children)
        value.push_back(ZeroValue(child));
    return value;
}

// Lays description values over an existing value tree. The caller's tree is changed as the walk
// goes, so after an error the fields merged before it keep their new values. Warnings collect
// beside the error and do not stop the merge.
class Merger
{
public:
    explicit Merger(ReferenceResolver& references) : m_References(references) {}

    // Picks the merge by the shape of the node, and the order of the tests matters. References,
    // strings and class pairs have children of their own and would otherwise be taken as plain
    // structures or wrapped arrays, losing their short forms.
    bool Node(const TypeTree& node, json& value, const json& given, const std::string& path)
    {
        if (IsPPtrNode(node))
        {
            if (!Reference(given, value, path))
                return false;
            CheckReferencedClass(node, given, value, path);
            return true;
        }
        if (IsStringNode(node))
        {
            // Bytes that are not text (a text asset's raw block) are given one by one, 0 to 255.
            if (given.is_array())
            {
                const TypeTree* element;
                json bytes;
                if (!ArrayParts(node.m_Children.front(), path, element, error) || !ByteArray(*element, bytes, given, path))
                    return false;
                // The outer array stands for the string node and its one item for the character
                // array inside it, the same shape the decoder makes.
                value = json::array({std::move(bytes)});
                return true;
            }
            if (!given.is_string())
                return Expected(path, "a string", given);
            const std::string& text = given.get_ref<const std::string&>();
            value = json::array({json::binary(json::binary_t::container_type(text.begin(), text.end()))});
            return true;
        }
        if (node.m_IsArray != 0)
            return Array(node, value, given, path);
        if (IsClassAndReferencePair(node) && IsReferenceForm(given))
            return ClassAndReference(value, given, path);
        if (WrapsArray(node))
        {
            // The wrapper adds a level to the value tree but not to the description or the path,
            // so the list is merged straight into the wrapper's only item.
            if (given.is_array() || given.is_binary())
                return Node(node.m_Children.front(), value[0], given, path);
            if (node.m_Type == "map" && given.is_object())
            {
                // Rewrites {"a": 1} as [["a", 1]], the pair form the array merge takes. JSON
                // object keys are strings, so a map with integer keys has to be given as a list of
                // pairs.
                json pairs = json::array();
                for (auto entry = given.begin(); entry != given.end(); ++entry)
                    pairs.push_back(json::array({entry.key(), entry.value()}));
                return Node(node.m_Children.front(), value[0], pairs, path);
            }
            // An object still names the wrapper's one field (the root of a class whose only field
            // is an array).
            if (!given.is_object())
                return Expected(path, "an array", given);
        }
        if (IsLeaf(node))
            return LeafValue(node, value, given, path);
        // Checked on the description before the merge, so a refused curve leaves the curve's
        // values unchanged.
        if (node.m_Type == "AnimationCurve" && !KeysInTimeOrder(given, path))
            return false;
        return Compound(node, value, given, path);
    }

    std::string error;
    std::vector<std::string> warnings;

private:
    // A reference to an object whose class is not the field's (a game object where a transform
    // is wanted) reads as none in the player: said as a warning, since some fields take that as an
    // empty entry on purpose. Script fields name their classes with a '$' ("PPtr<$Transform>"); one
    // of a class the engine does not have is a script's, which wants a script component.
    void CheckReferencedClass(const TypeTree& node, const json& given, const json& value, const std::string& path)
    {
        // Reference has just stored [file ID, path ID] here, so it must run before this check.
        const SInt32 fileID = value[0].get<SInt32>();
        const SInt32 pathID = value[1].get<SInt32>();
        const int classID = pathID != 0 ? m_References.ClassOf(fileID, pathID) : -1;
        const std::string type = node.m_Type.c_str();
        // Takes the name between the brackets: "PPtr<Transform>" has 15 characters, so 9 are taken
        // from position 5, giving "Transform".
        std::string wanted = type.size() > 6 ? type.substr(5, type.size() - 6) : std::string();
        // Nothing can be compared when the reference has path ID 0, the resolver does not know the
        // class, or the field names none.
        if (classID < 0 || wanted.empty())
            return;
        if (wanted[0] == '$')
            wanted.erase(0, 1);
        int wantedID = Object::StringToClassID(wanted);
        if (wantedID < 0 && type[5] == '$')
        {
            wanted += " script component";
            wantedID = ClassID(MonoBehaviour);
        }
        // A derived class satisfies the field, and a wanted class the engine does not know cannot
        // be judged, so neither gives a warning.
        if (wantedID < 0 || Object::IsDerivedFrom(classID, wantedID))
            return;
        warnings.push_back(Where(path) + ": " + ShownField(given) + " names a " + Object::ClassIDToString(classID) + " where a " + wanted +
                           " is wanted: the player reads it as none");
    }

    // The player evaluates a curve's keys as they are stored, which only works for keys in time order.
    bool KeysInTimeOrder(const json& given, const std::string& path)
    {
        const auto keys = given.is_object() ? given.find("m_Curve") : given.end();
        if (!given.is_object() || keys == given.end() || !keys->is_array())
            return true;
        // Compares neighbours only. Times 0, 1, 0.5 fail at index 2, while equal times pass. Pairs
        // not written as objects with a numeric "time" are skipped here.
        for (size_t i = 1; i < keys->size(); ++i)
        {
            const json& before = (*keys)[i - 1];
            const json& key = (*keys)[i];
            if (!before.is_object() || !key.is_object() || !before.contains("time") || !key.contains("time") || !before["time"].is_number() ||
                !key["time"].is_number())
                continue;
            if (key["time"].get<double>() < before["time"].get<double>())
            {
                error = Where(ElementPath(path + ".m_Curve", i)) + ": time " + ShownField(key["time"]) + " comes after a key at " +
                        ShownField(before["time"]) + ": a curve's keys are given in time order";
                return false;
            }
        }
        return true;
    }

    // Sets the message and returns false, so a caller can report and leave in one statement.
    bool Expected(const std::string& path, const std::string& what, const json& given)
    {
        error = Where(path) + " expects " + what + ", got " + ShownField(given);
        return false;
    }

    bool Reference(const json& given, json& value, const std::string& path)
    {
        SInt32 fileID = 0;
        SInt32 pathID = 0;
        std::string reason;
        if (!m_References.Resolve(given, fileID, pathID, reason))
        {
            error = Where(path) + ": " + reason;
            return false;
        }
        value = json::array({fileID, pathID});
        return true;
    }

    // Lets a pair be given as a bare reference by asking the resolver for the class. The result is
    // [class ID, [file ID, path ID]]. A reference that resolves to path ID 0 has no class to fill
    // in and is refused.
    bool ClassAndReference(json& value, const json& given, const std::string& path)
    {
        json reference;
        if (!Reference(given, reference, path))
            return false;
        const SInt32 fileID = reference[0].get<SInt32>();
        const SInt32 pathID = reference[1].get<SInt32>();
        const int classID = pathID != 0 ? m_References.ClassOf(fileID, pathID) : -1;
        if (classID < 0)
        {
            error = Where(path) + ": the class of " + ShownField(given) + " is not known here; give the entry as [class ID, reference]";
            return false;
        }
        value = json::array({classID, reference});
        return true;
    }

    // The given list sets the length, while its elements merge over the defaults at the same
    // index. With default [{a: 1, b: 2}], giving [{a: 5}, {a: 6}] results in {a: 5, b: 2} and {a:
    // 6, b: 0}; defaults beyond the given length are dropped.
    bool Array(const TypeTree& node, json& value, const json& given, const std::string& path)
    {
        const TypeTree* element;
        if (given.is_binary() && ArrayParts(node, path, element, error) && HasByteElements(*element))
        {
            value = given;
            return true;
        }
        if (!given.is_array())
            return Expected(path, "an array", given);
        if (!ArrayParts(node, path, element, error))
            return false;
        if (HasByteElements(*element))
            return ByteArray(*element, value, given, path);
        // Built apart from value because the old elements are still read as defaults during the
        // loop.
        json merged = json::array();
        const bool leafElements = IsLeaf(*element);
        for (size_t i = 0; i < given.size(); ++i)
        {
            merged.push_back(i < value.size() ? value[i] : ZeroValue(*element));
            // A basic value's path only matters for a message: made again when one is needed.
            if (leafElements && LeafValue(*element, merged.back(), given[i], path))
                continue;
            // The quick attempt left a message with the array's path. Node runs the same check
            // again and fails with the element's path instead.
            if (leafElements)
                error.clear();
            if (!Node(*element, merged.back(), given[i], ElementPath(path, i)))
                return false;
        }
        value = std::move(merged);
        return true;
    }

    // Each element replaces the default's: a byte takes no field of it.
    bool ByteArray(const TypeTree& element, json& value, const json& given, const std::string& path)
    {
        json::binary_t::container_type bytes;
        bytes.reserve(given.size());
        json byte;
        for (size_t i = 0; i < given.size(); ++i)
        {
            if (!LeafValue(element, byte, given[i], path))
            {
                // Again with the element's path in the message.
                error.clear();
                return LeafValue(element, byte, given[i], ElementPath(path, i));
            }
            // LeafValue has already checked the range, so this only changes the form; a signed -1
            // is held as 255.
            bytes.push_back(UInt8(byte.is_number_unsigned() ? byte.get<UInt64>() : UInt64(byte.get<SInt64>())));
        }
        value = json::binary(std::move(bytes));
        return true;
    }

    // Merges a structure given as an object of named fields or as an array of all of them. Fields
    // an object leaves out keep their present values, so an empty object changes nothing. The
    // array form must give one value for each child.
    bool Compound(const TypeTree& node, json& value, const json& given, const std::string& path)
    {
        if (given.is_object())
        {
            for (auto entry = given.begin(); entry != given.end(); ++entry)
            {
                // Tracks the child's position, which is where its value sits in the value tree.
                size_t index = 0;
                const TypeTree* found = nullptr;
                for (const TypeTree& child : node.m_Children)
                {
                    if (child.m_Name == entry.key().c_str())
                    {
                        found = &child;
                        break;
                    }
                    ++index;
                }
                // Former names are tried only when no current name matches, so a field that now
                // has the name wins over one that once had it.
                if (found == nullptr)
                {
                    index = 0;
                    for (const TypeTree& child : node.m_Children)
                    {
                        if (IsFormerName(node, child, entry.key()))
                        {
                            found = &child;
                            break;
                        }
                        ++index;
                    }
                }
                // Uses the name as the description wrote it, so messages about a renamed field
                // show the name the reader will find there.
                const std::string fieldPath = path.empty() ? entry.key() : path + "." + entry.key();
                if (found == nullptr)
                {
                    error = "unknown field '" + fieldPath + "' (fields of " + (path.empty() ? std::string("the object") : "'" + path + "'") +
                            ": " + FieldNames(node) + ")";
                    return false;
                }
                if (!Node(*found, value[index], entry.value(), fieldPath))
                    return false;
            }
            return true;
        }
        if (given.is_array())
        {
            if (given.size() != node.m_Children.size())
                return Expected(path, "an array of " + std::to_string(node.m_Children.size()) + " values (" + FieldNames(node) + ")", given);
            size_t index = 0;
            for (const TypeTree& child : node.m_Children)
            {
                if (!Node(child, value[index], given[index], ChildPath(path, child)))
                    return false;
                ++index;
            }
            return true;
        }
        return Expected(path, "an object of fields (" + FieldNames(node) + ")", given);
    }

    static std::string FieldNames(const TypeTree& node)
    {
        std::string names;
        for (const TypeTree& child : node.m_Children)
            names += (names.empty() ? "" : ", ") + std::string(child.m_Name.c_str());
        return names.empty() ? "none" : names;
    }

    // Checks one basic value against its type and stores it as a number. value is written only on
    // success, which lets Array and ByteArray try it again with a better path.
    bool LeafValue(const TypeTree& node, json& value, const json& given, const std::string& path)
    {
        Leaf leaf;
        if (!LeafOf(node, path, leaf, error))
            return false;
        const std::string type = node.m_Type.c_str();
        if (leaf.kind == kFloatLeaf)
        {
            if (!given.is_number())
                return Expected(path, "a number (" + type + ")", given);
            const double number = given.get<double>();
            // 1e39 is refused for a 4-byte field because it is beyond the largest float.
            // Infinities and NaN skip the range test. The number is kept as a double and narrowed
            // only when encoded.
            if (leaf.size == 4 && std::isfinite(number) && std::fabs(number) > double(std::numeric_limits<float>::max()))
                return Expected(path, "a number that fits a float", given);
            value = json(number);
            return true;
        }
        // Integer fields take true and false as well, stored as 1 and 0. Float fields have already
        // returned and do not.
        if (given.is_boolean())
        {
            value = json(UInt64(given.get<bool>() ? 1 : 0));
            return true;
        }
        if (leaf.kind == kBoolLeaf)
        {
            if (given.is_number_integer() && (given.get<SInt64>() == 0 || given.get<SInt64>() == 1))
            {
                value = json(UInt64(given.get<SInt64>()));
                return true;
            }
            return Expected(path, "true or false", given);
        }
        const int bits = int(leaf.size * 8);
        if (leaf.kind == kSignedLeaf)
        {
            // For 8 bits this gives -128 to 127. The 64-bit limits are taken from numeric_limits,
            // since computing them by shifting would overflow.
            const SInt64 low = bits == 64 ? std::numeric_limits<SInt64>::min() : -(SInt64(1) << (bits - 1));
            const SInt64 high = bits == 64 ? std::numeric_limits<SInt64>::max() : (SInt64(1) << (bits - 1)) - 1;
            SInt64 number;
            if (!IntegerOf(given, number) || number < low || number > high)
                return Expected(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high) + " (" + type + ")", given);
            value = json(number);
            return true;
        }
        // For 16 bits this gives 65535. A shift by 64 is undefined, so the widest case is
        // separate.
        const UInt64 high = bits == 64 ? std::numeric_limits<UInt64>::max() : (UInt64(1) << bits) - 1;
        UInt64 number;
        if (!UnsignedOf(given, number) || number > high)
            return Expected(path, "an integer from 0 to " + std::to_string(high) + " (" + type + ")", given);
        value = json(number);
        return true;
    }

    // Accepts a number only if it is whole and fits a signed 64-bit integer: 3.0 gives 3, while
    // 3.5 is refused. The caller then checks the field's narrower range.
    static bool IntegerOf(const json& given, SInt64& number)
    {
        if (given.is_number_unsigned())
        {
            if (given.get<UInt64>() > UInt64(std::numeric_limits<SInt64>::max()))
                return false;
            number = SInt64(given.get<UInt64>());
            return true;
        }
        if (given.is_number_integer())
        {
            number = given.get<SInt64>();
            return true;
        }
        if (given.is_number_float())
        {
            const double value = given.get<double>();
            // The limit lies just below 2 to the 63rd, about 9.22e18, so the conversion to an
            // integer is defined. NaN fails the first comparison, as it is unequal to itself, and
            // infinities fail the second.
            if (std::trunc(value) != value || std::fabs(value) >= 9.2e18)
                return false;
            number = SInt64(value);
            return true;
        }
        return false;
    }

    // Unsigned numbers are taken directly because the upper half of the 64-bit range does not pass
    // IntegerOf. Signed and whole floating-point numbers go through it and must not be negative.
    static bool UnsignedOf(const json& given, UInt64& number)
    {
        if (given.is_number_unsigned())
        {
            number = given.get<UInt64>();
            return true;
        }
        SInt64 signedNumber;
        if (!IntegerOf(given, signedNumber) || signedNumber < 0)
            return false;
        number = UInt64(signedNumber);
        return true;
    }

    ReferenceResolver& m_References;
};
} // namespace

bool DecodeFields(const TypeTree& root, const std::vector<UInt8>& bytes, json& values, std::string& error)
{
    Decoder decoder(bytes);
    if (!decoder.Node(root, values, ""))
    {
        error = decoder.error;
        return false;
    }
    // Bytes left over mean that the type tree does not describe this object fully. Encoding such
    // values would drop the rest, so it is an error even though each field was read. values is
    // already filled at this point.
    if (decoder.Position() != bytes.size())
    {
        error = std::to_string(bytes.size() - decoder.Position()) + " bytes are left after the last field";
        return false;
    }
    return true;
}

bool EncodeFields(const TypeTree& root, const json& values, std::vector<UInt8>& bytes, std::string& error, std::vector<UInt8>* resourceImage)
{
    // Clearing makes offset 0 the object's first byte, which the encoder's alignment relies on.
    // The resource image is not cleared but appended to, so several objects can share one. After a
    // failure both may hold part of the output.
    bytes.clear();
    Encoder encoder(bytes, resourceImage);
    if (!encoder.Encode(root, values))
    {
        error = encoder.error;
        return false;
    }
    return true;
}

// values must already have the shape of root, as DecodeFields leaves it, because the merge reaches
// into it by position. Fields not named in the description keep what values held.
bool MergeFields(const TypeTree& root, const json& fields, json& values, ReferenceResolver& references, std::string& error,
                 std::vector<std::string>* warnings)
{
    if (!fields.is_object())
    {
        error = "\"fields\" must be an object of field values, got " + ShownField(fields);
        return false;
    }
    Merger merger(references);
    if (!merger.Node(root, values, fields, ""))
    {
        error = merger.error;
        return false;
    }
    // Appended after the caller's earlier warnings, and only when the whole merge succeeded.
    if (warnings != nullptr)
        warnings->insert(warnings->end(), merger.warnings.begin(), merger.warnings.end());
    return true;
}
} // namespace databuilder
