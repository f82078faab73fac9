/*
 * Decides whether a buffer holds a .NET assembly whose structure stays inside the buffer, and
 * words the first problem it finds. CheckAssemblyImage makes an ImageCheck over the caller's
 * bytes, and Run takes it through the checks in a fixed order that ends at the first failure.
 * CheckHeaders finds the sections and metadata heaps, CheckTables works out where each table and
 * column lies, and CheckRows tests the indexes held in the cells. The signature, type, method,
 * field and resource checks then read cells through that layout and rely on the earlier range
 * tests. The layout itself is data, held in kTables and kCodedIndexes. Nothing is copied from the
 * buffer but numbers and names, so it must stay alive and unchanged during the check.
 */
#include "Runtime/Mono/AssemblyImageCheck.h"

#include "Runtime/Utilities/Format.h"

#include <vector>

// Named, not anonymous: the area's sources are compiled in batches, and these short names would
// meet other files' own.
namespace AssemblyImageChecks
{
// Table numbers of the metadata tables the checks name.
enum TableNumber : uint8_t
{
    // These values are fixed by the metadata format. The same number is a table's index in
    // kTables, its bit in the table stream's mask and the top byte of a token.
    kModule = 0x00,
    kTypeRef = 0x01,
    kTypeDef = 0x02,
    kFieldPtr = 0x03,
    kField = 0x04,
    kMethodPtr = 0x05,
    kMethodDef = 0x06,
    kParamPtr = 0x07,
    kParam = 0x08,
    kMemberRef = 0x0A,
    kStandAloneSig = 0x11,
    kEventPtr = 0x13,
    kEvent = 0x14,
    kPropertyPtr = 0x16,
    kProperty = 0x17,
    kModuleRef = 0x1A,
    kTypeSpec = 0x1B,
    kFieldRVA = 0x1D,
    kAssembly = 0x20,
    kAssemblyRef = 0x23,
    kFile = 0x26,
    kExportedType = 0x27,
    kManifestResource = 0x28,
    kNestedClass = 0x29,
    kGenericParam = 0x2A,
    kMethodSpec = 0x2B,
    kGenericParamConstraint = 0x2C,
    // One past the highest known table. It sizes the per-table arrays, and mask bits from here up
    // are refused.
    kTableCount = 0x2D,
    // The user-string heap, as the tokens of string literals name it.
    kUserStringToken = 0x70,
    // Stands for a coded-index tag without a table, or a table without an indirection table. It
    // lies far outside m_Rows, so it must be tested before it is used as an index.
    kNoTable = 0xFF,
};

enum ColumnKind : uint8_t
{
    // Being zero, this is what the unfilled columns of a TableLayout hold, so each column list
    // ends itself.
    kEnd,
    kU16,
    kU32,
    kString,
    kGuid,
    kBlob,
    // A row of the target table, never null.
    kRow,
    // The first row of a run in the target table: 1 to the rows plus one, never decreasing.
    kList,
    // A coded index that may be null, and one that may not.
    kCoded,
    kCodedRequired,
};

struct Column
{
    ColumnKind kind;
    // A table number for kRow and kList, a CodedIndexKind for the two coded kinds, and unread for
    // the others.
    uint8_t target;
};

// These values index kCodedIndexes, so both lists must keep the same order.
enum CodedIndexKind : uint8_t
{
    kTypeDefOrRef,
    kHasConstant,
    kHasCustomAttribute,
    kHasFieldMarshal,
    kHasDeclSecurity,
    kMemberRefParent,
    kHasSemantics,
    kMethodDefOrRef,
    kMemberForwarded,
    kImplementation,
    kCustomAttributeType,
    kResolutionScope,
    kTypeOrMethodDef,
};

// A coded index packs a table choice into its low tagBits bits and a row number into the bits
// above them. Where tagCount is smaller than the bits allow, the spare tags are invalid: two bits
// with three tags leave tag 3 refused.
struct CodedIndex
{
    uint8_t tagBits;
    uint8_t tagCount;
    // Sized for the longest list, kHasCustomAttribute. Unfilled entries are 0, which is also
    // kModule, so a tag must be compared with tagCount before it is looked up here.
    uint8_t tables[22];
};

// The position of a table within its list is its tag value, so the order inside each entry matters
// as much as the order of the entries.
const CodedIndex kCodedIndexes[] = {
    {2, 3, {kTypeDef, kTypeRef, kTypeSpec}},
    {2, 3, {kField, kParam, kProperty}},
    {5, 22, {kMethodDef, kField, kTypeRef, kTypeDef, kParam, 0x09, kMemberRef, kModule, 0x0E, kProperty, kEvent, kStandAloneSig, kModuleRef,
             kTypeSpec, kAssembly, kAssemblyRef, kFile, kExportedType, kManifestResource, kGenericParam, kGenericParamConstraint, kMethodSpec}},
    {1, 2, {kField, kParam}},
    {2, 3, {kTypeDef, kMethodDef, kAssembly}},
    {3, 5, {kTypeDef, kTypeRef, kModuleRef, kMethodDef, kTypeSpec}},
    {1, 2, {kEvent, kProperty}},
    {1, 2, {kMethodDef, kMemberRef}},
    {1, 2, {kField, kMethodDef}},
    {2, 3, {kFile, kAssemblyRef, kExportedType}},
    {3, 5, {kNoTable, kNoTable, kMethodDef, kMemberRef, kNoTable}},
    {2, 4, {kModule, kModuleRef, kAssemblyRef, kTypeRef}},
    {1, 2, {kTypeDef, kMethodDef}},
};

struct TableLayout
{
    const char* name;
    // The longest layouts use nine columns, which leaves at least one kEnd. The loops over columns
    // stop at kEnd alone, so a table with ten columns would need a larger array.
    Column columns[10];
};

constexpr Column U16{kU16, 0};
constexpr Column U32{kU32, 0};
constexpr Column Str{kString, 0};
constexpr Column Guid{kGuid, 0};
constexpr Column Blob{kBlob, 0};
constexpr Column Row(uint8_t table)
{
    return {kRow, table};
}
constexpr Column List(uint8_t table)
{
    return {kList, table};
}
constexpr Column Coded(CodedIndexKind kind)
{
    return {kCoded, kind};
}
constexpr Column Required(CodedIndexKind kind)
{
    return {kCodedRequired, kind};
}

// Indexed by table number, with no gaps. Even a table that no later check looks at needs its exact
// columns here, because its size decides where the following tables start. With narrow indexes a
// TypeDef row takes 4 + 2 + 2 + 2 + 2 + 2 = 14 bytes.
const TableLayout kTables[kTableCount] = {
    {"Module", {U16, Str, Guid, Guid, Guid}},
    {"TypeRef", {Coded(kResolutionScope), Str, Str}},
    {"TypeDef", {U32, Str, Str, Coded(kTypeDefOrRef), List(kField), List(kMethodDef)}},
    {"FieldPtr", {Row(kField)}},
    {"Field", {U16, Str, Blob}},
    {"MethodPtr", {Row(kMethodDef)}},
    {"MethodDef", {U32, U16, U16, Str, Blob, List(kParam)}},
    {"ParamPtr", {Row(kParam)}},
    {"Param", {U16, U16, Str}},
    {"InterfaceImpl", {Row(kTypeDef), Required(kTypeDefOrRef)}},
    {"MemberRef", {Required(kMemberRefParent), Str, Blob}},
    {"Constant", {U16, Required(kHasConstant), Blob}},
    {"CustomAttribute", {Required(kHasCustomAttribute), Required(kCustomAttributeType), Blob}},
    {"FieldMarshal", {Required(kHasFieldMarshal), Blob}},
    {"DeclSecurity", {U16, Required(kHasDeclSecurity), Blob}},
    {"ClassLayout", {U16, U32, Row(kTypeDef)}},
    {"FieldLayout", {U32, Row(kField)}},
    {"StandAloneSig", {Blob}},
    {"EventMap", {Row(kTypeDef), List(kEvent)}},
    {"EventPtr", {Row(kEvent)}},
    {"Event", {U16, Str, Coded(kTypeDefOrRef)}},
    {"PropertyMap", {Row(kTypeDef), List(kProperty)}},
    {"PropertyPtr", {Row(kProperty)}},
    {"Property", {U16, Str, Blob}},
    {"MethodSemantics", {U16, Row(kMethodDef), Required(kHasSemantics)}},
    {"MethodImpl", {Row(kTypeDef), Required(kMethodDefOrRef), Required(kMethodDefOrRef)}},
    {"ModuleRef", {Str}},
    {"TypeSpec", {Blob}},
    {"ImplMap", {U16, Required(kMemberForwarded), Str, Row(kModuleRef)}},
    {"FieldRVA", {U32, Row(kField)}},
    {"EncLog", {U32, U32}},
    {"EncMap", {U32}},
    {"Assembly", {U32, U16, U16, U16, U16, U32, Blob, Str, Str}},
    {"AssemblyProcessor", {U32}},
    {"AssemblyOS", {U32, U32, U32}},
    {"AssemblyRef", {U16, U16, U16, U16, U32, Blob, Str, Str, Blob}},
    {"AssemblyRefProcessor", {U32, Row(kAssemblyRef)}},
    {"AssemblyRefOS", {U32, U32, U32, Row(kAssemblyRef)}},
    {"File", {U32, Str, Blob}},
    {"ExportedType", {U32, U32, Str, Str, Coded(kImplementation)}},
    {"ManifestResource", {U32, U32, Str, Coded(kImplementation)}},
    {"NestedClass", {Row(kTypeDef), Row(kTypeDef)}},
    {"GenericParam", {U16, U16, Required(kTypeOrMethodDef), Str}},
    {"MethodSpec", {Required(kMethodDefOrRef), Blob}},
    {"GenericParamConstraint", {Row(kGenericParam), Required(kTypeDefOrRef)}},
};

// Deeper type nesting than any compiler writes; it bounds the signature reader's recursion.
const int kMaximumTypeDepth = 64;

// Puts the value together byte by byte, so the position needs no alignment and the host's byte
// order does not matter. The caller must have checked that the bytes exist; the same goes for
// ReadU32.
uint16_t ReadU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift. A plain p[3] << 24 would be done in signed int and
    // overflow for bytes from 0x80 up.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// One entry of the section table, reduced to what Map needs. The size is that of the data in the
// file, not the size in memory, because the bytes are read from the file image.
struct Section
{
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawOffset;
};

struct Heap
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // Kept apart from size, so that an empty stream still counts as seen when the same name turns
    // up again.
    bool present = false;
};

// An instance is good for one Run. A second one would find the heaps already marked present and
// report a stream as held twice.
class ImageCheck
{
public:
    ImageCheck(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}

    bool Run()
    {
        // The order is a dependency, not a preference. CheckRows reads through the offsets
        // CheckTables stored, and CheckTypeChains uses cells as vector indexes that CheckRows has
        // bounded; run earlier, it could index past the end of its vectors.
        return CheckHeaders() && CheckTables() && CheckRows() && CheckSignatures() && CheckTypeChains() && CheckMethodBodies() &&
               CheckFieldData() && CheckResources();
    }

    // Empty until a check fails, then the text of the first failure.
    std::string problem;

private:
    // Returns false so that a check can report and leave in one statement. A later call does not
    // replace the first text.
    bool Fail(const std::string& text)
    {
        if (problem.empty())
            problem = text;
        return false;
    }

    // The bytes at an RVA when `length` of them lie inside one section's data in the file.
    const uint8_t* Map(uint32_t rva, uint64_t length, uint64_t* available = nullptr) const
    {
        for (const Section& section : m_Sections)
        {
            // The first comparison must come first: it keeps the unsigned subtraction in the
            // second from wrapping.
            if (rva < section.virtualAddress || rva - section.virtualAddress >= section.rawSize)
                continue;
            // For a section at address 0x2000 with 0x400 bytes at file offset 0x200, RVA 0x2010
            // gives offset 0x210 with 0x3F0 bytes left. No test against the file size is needed,
            // as CheckHeaders refuses sections that reach past it.
            const uint64_t offset = uint64_t(section.rawOffset) + (rva - section.virtualAddress);
            const uint64_t left = uint64_t(section.rawSize) - (rva - section.virtualAddress);
            // The first section that holds the RVA decides. A range that runs out of it fails,
            // even if another section follows directly.
            if (length > left)
                return nullptr;
            // Lets a caller that learns its length only from the data itself, as CheckBody does,
            // map one byte and then bound its own reads.
            if (available != nullptr)
                *available = left;
            return m_Bytes + offset;
        }
        return nullptr;
    }

    // Follows the chain from the program header to the section table, the managed code header, the
    // metadata and its streams. Each step tests the room for its fields before reading them, since
    // each position comes from the file.
    bool CheckHeaders()
    {
        if (m_Size == 0)
            return Fail("it is empty");
        if (m_Size < 0x40 || m_Bytes[0] != 'M' || m_Bytes[1] != 'Z')
            return Fail("it is not an assembly (no program header)");
        // The size test above covers this field, which ends at 0x40. The value is held in 64 bits
        // so that adding to a huge one cannot wrap round to a small offset.
        const uint64_t pe = ReadU32(m_Bytes + 0x3C);
        if (pe + 24 > m_Size || ReadU32(m_Bytes + pe) != 0x00004550)
            return Fail("it is not an assembly (no program header)");
        const uint32_t sectionCount = ReadU16(m_Bytes + pe + 6);
        const uint32_t optionalSize = ReadU16(m_Bytes + pe + 20);
        const uint64_t optional = pe + 24;
        if (optional + optionalSize > m_Size || optionalSize < 2)
            return Fail("its program header is cut short");
        const uint16_t magic = ReadU16(m_Bytes + optional);
        if (magic != 0x10B && magic != 0x20B)
            return Fail("its program header is of an unknown kind");
        // The two header kinds differ in the width of some fields, which moves the directories by
        // 16 bytes. The four bytes just before them hold the number of directories.
        const uint32_t directoriesAt = magic == 0x10B ? 96 : 112;
        // Room is asked for all sixteen eight-byte entries, while a count of fifteen is enough,
        // because the entry read below is number 14 counted from zero.
        if (optionalSize < directoriesAt + 16 * 8 || ReadU32(m_Bytes + optional + directoriesAt - 4) < 15)
            return Fail("its program header has no room for the managed code's directory");
        const uint64_t sections = optional + optionalSize;
        if (sectionCount == 0 || sectionCount > 96 || sections + uint64_t(sectionCount) * 40 > m_Size)
            return Fail("its section table is cut short or damaged");
        for (uint32_t i = 0; i < sectionCount; ++i)
        {
            const uint8_t* entry = m_Bytes + sections + i * 40;
            Section section{ReadU32(entry + 12), ReadU32(entry + 16), ReadU32(entry + 20)};
            // The sum is made in 64 bits. With an offset of 0xFFFFFF00 and a size of 0x200 a
            // 32-bit sum would come to 0x100 and pass.
            if (uint64_t(section.rawOffset) + section.rawSize > m_Size)
                return Fail(Format("its section %u reaches past the end of the file (the file is cut short)", i + 1));
            m_Sections.push_back(section);
        }
        const uint8_t* directory = m_Bytes + optional + directoriesAt + 14 * 8;
        const uint8_t* cli = Map(ReadU32(directory), 72);
        // The 72 bytes are asked for three times: they must be mapped, the directory must claim
        // them and the header's own size field must agree. The null test comes first because the
        // last one reads through the pointer.
        if (cli == nullptr || ReadU32(directory + 4) < 72 || ReadU32(cli) < 72)
            return Fail("it holds no managed code header (not an assembly, or cut short)");
        const uint32_t metadataRVA = ReadU32(cli + 8);
        const uint32_t metadataSize = ReadU32(cli + 12);
        // Stored without a test here. CheckResources maps this range when a resource row needs it,
        // so an assembly without embedded resources may leave it empty.
        m_ResourcesRVA = ReadU32(cli + 24);
        m_ResourcesSize = ReadU32(cli + 28);
        // The whole metadata must lie in one section. From here on, offsets need comparing only
        // with metadataSize.
        const uint8_t* metadata = Map(metadataRVA, metadataSize);
        if (metadata == nullptr || metadataSize < 20)
            return Fail("its metadata lies outside the file (the file is cut short)");
        if (ReadU32(metadata) != 0x424A5342)
            return Fail("its metadata has no signature");
        const uint64_t versionLength = ReadU32(metadata + 12);
        // Sixteen fixed bytes and the version text come before the stream count, which sits in the
        // second half of the next four bytes.
        uint64_t at = 16 + versionLength;
        if (at + 4 > metadataSize)
            return Fail("its metadata header is damaged");
        const uint32_t streamCount = ReadU16(metadata + at + 2);
        at += 4;
        for (uint32_t i = 0; i < streamCount; ++i)
        {
            if (at + 8 > metadataSize)
                return Fail("its metadata stream list is damaged");
            const uint32_t offset = ReadU32(metadata + at);
            const uint32_t size = ReadU32(metadata + at + 4);
            at += 8;
            std::string name;
            // The limit of 32 stops a damaged name from being gathered on and on. A longer name
            // leaves the loop short of its terminator, and the next test refuses it.
            while (at < metadataSize && metadata[at] != 0 && name.size() < 32)
                name += char(metadata[at++]);
            if (at >= metadataSize || metadata[at] != 0)
                return Fail("its metadata stream list is damaged");
            // Steps over the terminator and rounds up to four bytes. A name of two characters
            // starting at 40 ends with at on 42, and (42 + 4) & ~3 gives 44, where the next entry
            // starts.
            at = (at + 4) & ~uint64_t(3);
            if (uint64_t(offset) + size > metadataSize)
                return Fail("its metadata stream " + name + " reaches past the metadata");
            // The two names of the table stream share one slot, so an image that holds both fails
            // as a duplicate.
            Heap* heap = name == "#~" || name == "#-" ? &m_TableStream
                         : name == "#Strings"          ? &m_Strings
                         : name == "#US"               ? &m_UserStrings
                         : name == "#GUID"             ? &m_Guids
                         : name == "#Blob"             ? &m_Blobs
                                                       : nullptr;
            if (heap == nullptr)
                return Fail("its metadata holds an unknown stream (a damaged name)");
            if (heap->present)
                return Fail("its metadata holds the stream " + name + " twice");
            heap->present = true;
            heap->data = metadata + offset;
            heap->size = size;
        }
        // The user-string and GUID streams may be absent. Their heaps then have size 0, and an
        // index into them fails its own range test.
        if (!m_TableStream.present || !m_Strings.present || !m_Blobs.present)
            return Fail("its metadata lacks the table, string or blob stream");
        // Every name is read up to its terminator: the heap must end in one.
        if (m_Strings.size == 0 || m_Strings.data[m_Strings.size - 1] != 0)
            return Fail("its string heap is damaged");
        return true;
    }

    // Takes two passes over the tables. The width of an index depends on the row count of its
    // target, which may be a table with a higher number, so all counts must be known before the
    // first row size is worked out.
    bool CheckTables()
    {
        const Heap& stream = m_TableStream;
        if (stream.size < 24)
            return Fail("its metadata tables are cut short");
        const uint8_t heapSizes = stream.data[6];
        // Three bits choose between two-byte and four-byte indexes for the string, GUID and blob
        // heaps. Any other bit is refused, as it could mean a layout that this code does not
        // compute.
        if ((heapSizes & ~0x07) != 0)
            return Fail("its metadata tables' header is damaged");
        m_WideStrings = (heapSizes & 0x01) != 0;
        m_WideGuids = (heapSizes & 0x02) != 0;
        m_WideBlobs = (heapSizes & 0x04) != 0;
        // One bit for each table. Row counts are stored for the set bits alone, in table order: a
        // mask of 7 puts three counts at 24, 28 and 32, and the first table's rows at 36.
        const uint64_t valid = uint64_t(ReadU32(stream.data + 8)) | (uint64_t(ReadU32(stream.data + 12)) << 32);
        if ((valid >> kTableCount) != 0)
            return Fail("its metadata tables' header names unknown tables");
        uint64_t at = 24;
        for (int table = 0; table < kTableCount; ++table)
        {
            if ((valid & (uint64_t(1) << table)) == 0)
                continue;
            if (at + 4 > stream.size)
                return Fail("its metadata tables are cut short");
            m_Rows[table] = ReadU32(stream.data + at);
            at += 4;
            // Tokens hold 24 bits of row.
            if (m_Rows[table] > 0xFFFFFF)
                return Fail(Format("its metadata table %s claims %u rows", kTables[table].name, m_Rows[table]));
        }
        for (int table = 0; table < kTableCount; ++table)
        {
            uint32_t rowSize = 0;
            for (int c = 0; kTables[table].columns[c].kind != kEnd; ++c)
            {
                // With at most nine columns of four bytes, an offset always fits in eight bits.
                m_ColumnOffset[table][c] = uint8_t(rowSize);
                m_ColumnSize[table][c] = uint8_t(ColumnSize(kTables[table].columns[c]));
                rowSize += m_ColumnSize[table][c];
            }
            m_RowSize[table] = rowSize;
            // Set for empty tables too, whose rowSize and pointer then go unused because the loops
            // run over m_Rows.
            m_TableData[table] = stream.data + at;
            const uint64_t bytes = uint64_t(m_Rows[table]) * rowSize;
            if (at + bytes > stream.size)
                return Fail(Format("its metadata table %s reaches past the table stream (damaged or cut short)", kTables[table].name));
            at += bytes;
        }
        // Exactly one module row and, below, one assembly row are required, so a module without an
        // assembly record of its own is refused.
        if (m_Rows[kModule] != 1)
            return Fail("its module table is damaged");
        if (m_Rows[kAssembly] != 1)
            return Fail("it is not an assembly (no assembly record)");
        if (m_Rows[kTypeDef] == 0)
            return Fail("its type table is empty");
        return true;
    }

    uint32_t TargetRows(uint8_t table) const
    {
        // Through the indirection table where one is there.
        const uint8_t indirect = table == kField       ? kFieldPtr
                                 : table == kMethodDef ? kMethodPtr
                                 : table == kParam       ? kParamPtr
                                 : table == kEvent     ? kEventPtr
                                 : table == kProperty  ? kPropertyPtr
                                                       : kNoTable;
        // An indirection table that has rows takes the place of its target: list columns then
        // count in its rows, and both the width and the upper limit follow from it.
        return indirect != kNoTable && m_Rows[indirect] != 0 ? m_Rows[indirect] : m_Rows[table];
    }

    uint32_t ColumnSize(const Column& column) const
    {
        switch (column.kind)
        {
        case kU16: return 2;
        case kU32: return 4;
        case kString: return m_WideStrings ? 4 : 2;
        case kGuid: return m_WideGuids ? 4 : 2;
        case kBlob: return m_WideBlobs ? 4 : 2;
        case kRow:
        // Row numbers start at 1, so 0xFFFF rows still fit in two bytes and 0x10000 do not.
        case kList: return TargetRows(column.target) < 0x10000 ? 2 : 4;
        case kCoded:
        case kCodedRequired:
        {
            const CodedIndex& coded = kCodedIndexes[column.target];
            // One width must serve every table the index can name, so the largest of them decides.
            uint32_t most = 0;
            for (int i = 0; i < coded.tagCount; ++i)
            {
                if (coded.tables[i] != kNoTable && m_Rows[coded.tables[i]] > most)
                    most = m_Rows[coded.tables[i]];
            }
            // The tag takes its bits out of the sixteen. Two tag bits leave fourteen for the row,
            // so 16383 rows give a two-byte column and 16384 a four-byte one.
            return most < (1u << (16 - coded.tagBits)) ? 2 : 4;
        }
        case kEnd: return 0;
        }
        return 0;
    }

    // The value of a row's column (rows from 0).
    uint32_t Cell(int table, uint32_t row, int columnIndex) const
    {
        // Makes no range test of its own: the row must be below m_Rows and the column must be one
        // of the table's layout. The product is made in 64 bits so that large tables do not wrap.
        const uint8_t* at = m_TableData[table] + uint64_t(row) * m_RowSize[table] + m_ColumnOffset[table][columnIndex];
        return m_ColumnSize[table][columnIndex] == 2 ? ReadU16(at) : ReadU32(at);
    }

    bool BlobAt(uint32_t index, const uint8_t** data, uint32_t* length) const { return HeapEntry(m_Blobs, index, data, length); }

    // An entry of the blob or user-string heap: its length (compressed), then its bytes.
    static bool HeapEntry(const Heap& heap, uint32_t index, const uint8_t** data, uint32_t* length)
    {
        // This also refuses index 0 in an empty heap, so the length byte below can be read.
        if (index >= heap.size)
            return false;
        const uint8_t* p = heap.data + index;
        const uint32_t left = heap.size - index;
        uint32_t size = 0;
        uint32_t header = 0;
        // The top bits of the first byte tell how long the length field is: 0 for one byte, 10 for
        // two, 110 for four. The bytes 0x81 0x02 give (1 << 8) | 2 = 258 with a header of 2.
        if ((p[0] & 0x80) == 0)
        {
            size = p[0];
            header = 1;
        }
        else if ((p[0] & 0xC0) == 0x80 && left >= 2)
        {
            size = (uint32_t(p[0] & 0x3F) << 8) | p[1];
            header = 2;
        }
        else if ((p[0] & 0xE0) == 0xC0 && left >= 4)
        {
            size = (uint32_t(p[0] & 0x1F) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
            header = 4;
        }
        else
            return false;
        // The whole entry must fit, not just its start. The outputs are written after this test,
        // so a failed call leaves them as they were.
        if (uint64_t(header) + size > left)
            return false;
        *data = p + header;
        *length = size;
        return true;
    }

    bool CheckRows()
    {
        for (int table = 0; table < kTableCount; ++table)
        {
            const TableLayout& layout = kTables[table];
            // Goes down one column at a time rather than along the rows, so that the value from
            // the row above is at hand for the list columns.
            for (int c = 0; layout.columns[c].kind != kEnd; ++c)
            {
                const Column& column = layout.columns[c];
                // Starting at 1 makes the first list value at least 1, as rows are numbered from
                // there.
                uint32_t previous = 1;
                for (uint32_t row = 0; row < m_Rows[table]; ++row)
                {
                    const uint32_t value = Cell(table, row, c);
                    // Row and column are reported counting from 1, while the loops and Cell count
                    // from 0.
                    if (!CheckCell(column, value, previous))
                        return Fail(Format("its metadata table %s's row %u is damaged (column %d out of range)", layout.name, row + 1, c + 1));
                    previous = value;
                }
            }
        }
        return true;
    }

    // Plain numbers pass with any value here; where their meaning matters, as with the RVAs, a
    // later check tests them. The previous value is used for lists alone.
    bool CheckCell(const Column& column, uint32_t value, uint32_t previous) const
    {
        switch (column.kind)
        {
        case kU16:
        case kU32:
        case kEnd: return true;
        // A start inside the heap is enough, because CheckHeaders made sure that the heap ends in
        // a terminator.
        case kString: return value < m_Strings.size;
        // GUIDs are counted from 1 and take sixteen bytes each, so index 2 needs a heap of at
        // least 32 bytes. Zero means none.
        case kGuid: return value == 0 || uint64_t(value) * 16 <= m_Guids.size;
        case kBlob:
        {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            return BlobAt(value, &data, &length);
        }
        case kRow: return value >= 1 && value <= m_Rows[column.target];
        // One past the last row is allowed because a run may be empty at the end of the table.
        // Equal values in two neighbouring rows likewise mean an empty run.
        case kList: return value >= previous && value <= uint64_t(TargetRows(column.target)) + 1;
        case kCoded:
        case kCodedRequired:
        {
            const CodedIndex& coded = kCodedIndexes[column.target];
            // For a kTypeDefOrRef value of 0x0D the tag is 1 and the row is 3: the third row of
            // TypeRef.
            const uint32_t tag = value & ((1u << coded.tagBits) - 1);
            const uint32_t row = value >> coded.tagBits;
            // A null index still needs a known tag: for kTypeDefOrRef the value 0 passes as null
            // and the value 3 does not.
            if (row == 0)
                return column.kind == kCoded && tag < coded.tagCount;
            return tag < coded.tagCount && coded.tables[tag] != kNoTable && row <= m_Rows[coded.tables[tag]];
        }
        }
        return false;
    }

    // ---- Signatures ----

    struct SignatureReader
    {
        // The next unread byte; end is one past the last. A read that fails leaves this where it
        // was.
        const uint8_t* at;
        const uint8_t* end;

        bool Byte(uint8_t* value)
        {
            if (at >= end)
                return false;
            *value = *at++;
            return true;
        }
        // Lets Signature choose a branch by the first byte and still leave that byte for
        // MethodSignature, which reads it itself.
        bool Peek(uint8_t* value) const
        {
            if (at >= end)
                return false;
            *value = *at;
            return true;
        }
        // Uses the same length encoding as HeapEntry, but moves the reader past the number it
        // read.
        bool Compressed(uint32_t* value)
        {
            if (at >= end)
                return false;
            const uint8_t first = *at;
            if ((first & 0x80) == 0)
            {
                *value = first;
                at += 1;
                return true;
            }
            if ((first & 0xC0) == 0x80 && end - at >= 2)
            {
                *value = (uint32_t(first & 0x3F) << 8) | at[1];
                at += 2;
                return true;
            }
            if ((first & 0xE0) == 0xC0 && end - at >= 4)
            {
                *value = (uint32_t(first & 0x1F) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
                at += 4;
                return true;
            }
            return false;
        }
        // Used to test counts: each counted element takes at least one byte, so a count above this
        // cannot be honest, and refusing it early also limits the loops.
        size_t Left() const { return size_t(end - at); }
    };

    bool TypeToken(SignatureReader& reader) const
    {
        uint32_t value = 0;
        if (!reader.Compressed(&value))
            return false;
        const uint32_t row = value >> 2;
        static const uint8_t kTagTables[] = {kTypeDef, kTypeRef, kTypeSpec};
        // The tag is tested before it indexes kTagTables, which has no entry for 3. The value 0x49
        // has tag 1 and row 18, a TypeRef. Unlike some table columns, a type here cannot be null.
        return (value & 3) != 3 && row >= 1 && row <= m_Rows[kTagTables[value & 3]];
    }

    // Reads exactly one type and leaves the reader on the byte after it. Types that contain others
    // call this again with a greater depth.
    bool Type(SignatureReader& reader, int depth) const
    {
        // Without this limit a long run of pointer bytes would recurse once for each byte and
        // could use up the stack.
        if (depth > kMaximumTypeDepth)
            return false;
        uint8_t element = 0;
        if (!reader.Byte(&element))
            return false;
        uint32_t count = 0;
        switch (element)
        {
        case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A:
        case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x16: case 0x18: case 0x19: case 0x1C:
            // These elements are complete in one byte.
            return true;
        // Pointer, by-reference, pinned, sentinel and single-dimension array: another type follows.
        case 0x0F: case 0x10: case 0x1D: case 0x41: case 0x45:
            return Type(reader, depth + 1);
        case 0x11: case 0x12:
            return TypeToken(reader);
        // Custom modifiers come before the type they modify.
        case 0x1F: case 0x20:
            return TypeToken(reader) && Type(reader, depth + 1);
        case 0x13: case 0x1E:
            // A generic parameter is given by its number alone.
            return reader.Compressed(&count);
        case 0x14:
        {
            // After the element type come the rank, a counted list of sizes and a counted list of
            // lower bounds. The numbers are read to get past them, which is why rank is reused as
            // a scratch variable. Lower bounds are signed, but their encoded length follows the
            // same rule, so Compressed steps over them correctly.
            uint32_t rank = 0;
            if (!Type(reader, depth + 1) || !reader.Compressed(&rank) || !reader.Compressed(&count) || count > reader.Left())
                return false;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (!reader.Compressed(&rank))
                    return false;
            }
            if (!reader.Compressed(&count) || count > reader.Left())
                return false;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (!reader.Compressed(&rank))
                    return false;
            }
            return true;
        }
        case 0x15:
        {
            // A generic instance names a class or value type and then its arguments, of which
            // there must be at least one. The bytes 15 12 49 01 0E are the class in TypeRef row 18
            // with one argument.
            uint8_t kind = 0;
            if (!reader.Byte(&kind) || (kind != 0x11 && kind != 0x12) || !TypeToken(reader) || !reader.Compressed(&count) || count == 0 ||
                count > reader.Left())
                return false;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (!Type(reader, depth + 1))
                    return false;
            }
            return true;
        }
        case 0x1B:
            // A function pointer holds a full method signature. Passing the depth on keeps the
            // recursion through both methods bounded.
            return MethodSignature(reader, depth + 1);
        default:
            return false;
        }
    }

    bool MethodSignature(SignatureReader& reader, int depth) const
    {
        uint8_t convention = 0;
        uint32_t count = 0;
        // The low four bits hold the calling convention and the higher ones are flags, so they are
        // masked off before the comparison.
        if (!reader.Byte(&convention) || (convention & 0x0F) > 5)
            return false;
        // Generic methods store their type parameter count first. It is read to move past it, and
        // the parameter count then takes its place in the variable.
        if ((convention & 0x10) != 0 && !reader.Compressed(&count))
            return false;
        if (!reader.Compressed(&count) || count > reader.Left())
            return false;
        // The return type, then each parameter's.
        for (uint64_t i = 0; i <= count; ++i)
        {
            // Runs count + 1 times. The bytes 20 01 01 0E have one parameter, so two types are
            // read: 0x01 for the return and 0x0E for the parameter.
            if (!Type(reader, depth + 1))
                return false;
        }
        return true;
    }

    // Here kind is the number of the table that owns the blob, and it decides which form the blob
    // must have. The blob is parsed from its start; bytes left over after the signature do not
    // fail it.
    bool Signature(uint32_t blob, uint8_t kind) const
    {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        if (!BlobAt(blob, &data, &length))
            return false;
        SignatureReader reader{data, data + length};
        uint8_t first = 0;
        // An empty blob is no signature of any kind.
        if (!reader.Peek(&first))
            return false;
        uint32_t count = 0;
        switch (kind)
        {
        case kField:
            return reader.Byte(&first) && (first & 0x0F) == 0x06 && Type(reader, 0);
        case kMethodDef:
            return MethodSignature(reader, 0);
        case kMemberRef:
            // A member reference may name a field or a method, and only the blob tells which. The
            // nested call starts again with a reader of its own and goes no deeper, since it takes
            // the kField branch.
            if ((first & 0x0F) == 0x06)
                return Signature(blob, kField);
            return MethodSignature(reader, 0);
        case kProperty:
            // Flags may be set above the low four bits, so these alone are compared. The
            // property's own type comes before its index parameters, hence count + 1 types below.
            if ((first & 0x0F) != 0x08)
                return false;
            reader.at++;
            if (!reader.Compressed(&count) || count > reader.Left())
                return false;
            for (uint64_t i = 0; i <= count; ++i)
            {
                if (!Type(reader, 0))
                    return false;
            }
            return true;
        case kStandAloneSig:
            // A row holds either the local variables of a method, marked by 0x07, or the signature
            // of an indirect call. Zero locals are accepted.
            if (first != 0x07)
                return MethodSignature(reader, 0);
            reader.at++;
            if (!reader.Compressed(&count) || count > reader.Left())
                return false;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (!Type(reader, 0))
                    return false;
            }
            return true;
        case kTypeSpec:
            return Type(reader, 0);
        case kMethodSpec:
            if (first != 0x0A)
                return false;
            reader.at++;
            // A method instantiation without type arguments has no meaning, so zero is refused
            // here, unlike for locals.
            if (!reader.Compressed(&count) || count == 0 || count > reader.Left())
                return false;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (!Type(reader, 0))
                    return false;
            }
            return true;
        default:
            return false;
        }
    }

    bool CheckSignatures()
    {
        // The column numbers count from 0 and point at Blob columns in kTables, so they must
        // follow any change there. For MethodDef, column 4 comes after the RVA, two flag words and
        // the name.
        static const struct
        {
            uint8_t table;
            int column;
        } kSignatureColumns[] = {
            {kField, 2}, {kMethodDef, 4}, {kMemberRef, 2}, {kStandAloneSig, 0}, {kProperty, 2}, {kTypeSpec, 0}, {kMethodSpec, 1},
        };
        for (const auto& entry : kSignatureColumns)
        {
            for (uint32_t row = 0; row < m_Rows[entry.table]; ++row)
            {
                if (!Signature(Cell(entry.table, row, entry.column), entry.table))
                    return Fail(Format("the signature of its %s row %u is damaged", kTables[entry.table].name, row + 1));
            }
        }
        return true;
    }

    // A type that is its own base or encloses itself would send the runtime round in a circle.
    bool CheckTypeChains()
    {
        const uint32_t types = m_Rows[kTypeDef];
        // Indexed by row number from 1. Entry 0 stays unused, so the value 0 can mean the end of a
        // chain.
        std::vector<uint32_t> base(types + 1, 0);
        std::vector<uint32_t> enclosing(types + 1, 0);
        for (uint32_t row = 0; row < types; ++row)
        {
            const uint32_t extends = Cell(kTypeDef, row, 3);
            // Tag 0 is a type of this assembly; 0x14 means row 5. A base found through TypeRef or
            // TypeSpec is left at 0 and ends the chain here.
            if ((extends & 3) == 0)
                base[row + 1] = extends >> 2;
        }
        for (uint32_t row = 0; row < m_Rows[kNestedClass]; ++row)
        {
            const uint32_t nested = Cell(kNestedClass, row, 0);
            // CheckRows has held nested between 1 and the number of types, so it is a valid index.
            // A second row for the same type would overwrite the first, and the walk below would
            // miss one of the two chains.
            if (enclosing[nested] != 0)
                return Fail(Format("its type %u is nested in two types", nested));
            enclosing[nested] = Cell(kNestedClass, row, 1);
        }
        for (const std::vector<uint32_t>* chain : {&base, &enclosing})
        {
            for (uint32_t start = 1; start <= types; ++start)
            {
                uint32_t at = start;
                for (uint32_t steps = 0; at != 0; ++steps)
                {
                    // A chain without a circle visits each type at most once. With two types that
                    // extend each other, the walk from 1 goes 1, 2, 1 and stops when steps reaches
                    // 3. The type reported is where the walk began, which may merely lead into the
                    // circle.
                    if (steps > types)
                        return Fail(Format("its type %u is its own base or encloses itself", start));
                    at = (*chain)[at];
                }
            }
        }
        return true;
    }

    // ---- Method bodies ----

    bool Token(uint32_t token) const
    {
        // The top byte names the table and the rest the row: 0x0A000005 is row 5 of MemberRef.
        const uint32_t table = token >> 24;
        const uint32_t row = token & 0xFFFFFF;
        if (table == kUserStringToken)
        {
            // For string literals the low 24 bits are a byte offset into the user-string heap, not
            // a row number.
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            return HeapEntry(m_UserStrings, row, &data, &length);
        }
        switch (table)
        {
        case kTypeRef: case kTypeDef: case kField: case kMethodDef: case kMemberRef: case kStandAloneSig: case kTypeSpec: case kMethodSpec:
            // The case labels list the tables an instruction may name. Other tables fail even if
            // the row exists, and row 0 fails too.
            return row >= 1 && row <= m_Rows[table];
        default:
            return false;
        }
    }

    // Operand bytes of an instruction: '0'-'8' that many, 'T' a token, 'S' a switch's table, 'X'
    // no such instruction. One look-up per instruction: every method body of every assembly is
    // walked as the player starts.
    struct OperandRange
    {
        // Both ends belong to the range.
        uint8_t first;
        uint8_t last;
        char operand;
    };
    // Opcodes that fall between the ranges, such as 0x24, keep the 'X' that MakeOperandTable gives
    // them first.
    static constexpr OperandRange kOperandRanges[] = {
        {0x00, 0x0D, '0'}, {0x0E, 0x13, '1'}, {0x14, 0x1E, '0'}, {0x1F, 0x1F, '1'}, {0x20, 0x20, '4'}, {0x21, 0x21, '8'},
        {0x22, 0x22, '4'}, {0x23, 0x23, '8'}, {0x25, 0x26, '0'}, {0x27, 0x29, 'T'}, {0x2A, 0x2A, '0'}, {0x2B, 0x37, '1'},
        {0x38, 0x44, '4'}, {0x45, 0x45, 'S'}, {0x46, 0x6E, '0'}, {0x6F, 0x75, 'T'}, {0x76, 0x76, '0'}, {0x79, 0x79, 'T'},
        {0x7A, 0x7A, '0'}, {0x7B, 0x81, 'T'}, {0x82, 0x8B, '0'}, {0x8C, 0x8D, 'T'}, {0x8E, 0x8E, '0'}, {0x8F, 0x8F, 'T'},
        {0x90, 0xA2, '0'}, {0xA3, 0xA5, 'T'}, {0xB3, 0xBA, '0'}, {0xC2, 0xC2, 'T'}, {0xC3, 0xC3, '0'}, {0xC6, 0xC6, 'T'},
        {0xD0, 0xD0, 'T'}, {0xD1, 0xDC, '0'}, {0xDD, 0xDD, '4'}, {0xDE, 0xDE, '1'}, {0xDF, 0xE0, '0'},
    };
    struct OperandTable
    {
        char operand[256];
    };
    static constexpr OperandTable MakeOperandTable()
    {
        // Marks everything as no instruction and then writes the ranges over it. This runs while
        // compiling, so the walk over the code pays for an array read alone.
        OperandTable table{};
        for (int op = 0; op < 256; ++op)
            table.operand[op] = 'X';
        for (const OperandRange& range : kOperandRanges)
            for (int op = range.first; op <= range.last; ++op)
                table.operand[op] = range.operand;
        return table;
    }
    static char OneByteOperand(uint8_t op)
    {
        static constexpr OperandTable kTable = MakeOperandTable();
        return kTable.operand[op];
    }

    // After the 0xFE prefix.
    static char TwoByteOperand(uint8_t op)
    {
        // The position in the text is the opcode byte after the prefix: for 0xFE 0x06 the entry at
        // position 6 is 'T'.
        static const char kOperands[] = "000000TTX2222220X0100TT0010XT00";
        // The length leaves out the text's closing zero. Otherwise the first opcode past the list
        // would get that zero as its operand kind instead of 'X'.
        return op < sizeof(kOperands) - 1 ? kOperands[op] : 'X';
    }

    // Walks the instructions in a straight line, without following branches. Each opcode must be
    // known, each token must resolve and each operand must end inside the code; empty code passes.
    bool CheckCode(const uint8_t* code, uint32_t size) const
    {
        uint32_t at = 0;
        while (at < size)
        {
            char operand = 0;
            const uint8_t op = code[at++];
            if (op == 0xFE)
            {
                if (at >= size)
                    return false;
                operand = TwoByteOperand(code[at++]);
            }
            else
                operand = OneByteOperand(op);
            uint64_t length = 0;
            if (operand == 'X')
                return false;
            if (operand == 'T')
            {
                // The room must be tested first, since Token needs the four bytes read.
                if (uint64_t(at) + 4 > size || !Token(ReadU32(code + at)))
                    return false;
                length = 4;
            }
            else if (operand == 'S')
            {
                if (uint64_t(at) + 4 > size)
                    return false;
                // A switch stores a count and then that many four-byte targets: a count of 3 gives
                // 4 + 12 = 16 bytes. In 64 bits a huge count cannot wrap to a short length.
                length = 4 + uint64_t(ReadU32(code + at)) * 4;
            }
            else
                length = uint64_t(operand - '0');
            // Covers all operand kinds. Once it holds, the new position is at most size, so
            // narrowing the length below loses nothing.
            if (at + length > size)
                return false;
            at += uint32_t(length);
        }
        return true;
    }

    bool CheckBody(uint32_t rva) const
    {
        uint64_t available = 0;
        // The body's length is known only from its header, so one byte is mapped and the rest is
        // measured against available.
        const uint8_t* body = Map(rva, 1, &available);
        if (body == nullptr)
            return false;
        if ((body[0] & 3) == 2)
        {
            // The short form has a one-byte header with the code size in the upper six bits: 0x2E
            // means 11 bytes of code. It has no locals and no exception sections.
            const uint32_t size = body[0] >> 2;
            return 1 + uint64_t(size) <= available && CheckCode(body + 1, size);
        }
        if ((body[0] & 3) != 3 || available < 12)
            return false;
        const uint16_t flags = ReadU16(body);
        // The top four bits give the header size in units of four bytes. Only 3 is accepted, which
        // matches the twelve bytes assumed below.
        if ((flags >> 12) != 3)
            return false;
        const uint32_t codeSize = ReadU32(body + 4);
        const uint32_t locals = ReadU32(body + 8);
        // Zero means that the method has no locals. Any other value must be a token of a
        // StandAloneSig row.
        if (locals != 0 && ((locals >> 24) != kStandAloneSig || !Token(locals)))
            return false;
        if (12 + uint64_t(codeSize) > available || !CheckCode(body + 12, codeSize))
            return false;
        // This flag says that further sections follow the code. Without it the body ends here.
        if ((flags & 0x08) == 0)
            return true;
        // Sections start on a multiple of four, counted from the start of the body: five bytes of
        // code end at 17, so the section is at 20.
        uint64_t at = (12 + uint64_t(codeSize) + 3) & ~uint64_t(3);
        for (;;)
        {
            if (at + 4 > available)
                return false;
            const uint8_t kind = body[at];
            if ((kind & 0x01) == 0)
                return false;
            const bool fat = (kind & 0x40) != 0;
            // The large form has a three-byte size, the small form one byte. Both count the
            // four-byte section header as well.
            const uint32_t dataSize = fat ? (uint32_t(body[at + 1]) | (uint32_t(body[at + 2]) << 8) | (uint32_t(body[at + 3]) << 16)) : body[at + 1];
            // The lower limit also keeps the outer loop moving, as a size of 0 would leave at on
            // the same section.
            if (dataSize < 4 || at + dataSize > available)
                return false;
            const uint32_t clauseSize = fat ? 24 : 12;
            // A small section of 28 bytes holds two clauses, at 4 and 16. A remainder shorter than
            // a clause is not read.
            for (uint64_t clause = at + 4; clause + clauseSize <= at + dataSize; clause += clauseSize)
            {
                const uint8_t* c = body + clause;
                const uint32_t clauseFlags = fat ? ReadU32(c) : ReadU16(c);
                // The small clause is packed, with its handler offset at the odd position 5, which
                // the byte-wise readers allow. Offsets and lengths are widened so that their sums
                // below cannot wrap.
                const uint64_t tryOffset = fat ? ReadU32(c + 4) : ReadU16(c + 2);
                const uint64_t tryLength = fat ? ReadU32(c + 8) : c[4];
                const uint64_t handlerOffset = fat ? ReadU32(c + 12) : ReadU16(c + 5);
                const uint64_t handlerLength = fat ? ReadU32(c + 16) : c[7];
                const uint32_t extra = fat ? ReadU32(c + 20) : ReadU32(c + 8);
                if (tryOffset + tryLength > codeSize || handlerOffset + handlerLength > codeSize)
                    return false;
                // The last field depends on the kind of clause: a token for a typed catch, and the
                // code offset of the filter when the flags are 1. For other kinds it is not looked
                // at.
                if (clauseFlags == 0 && !Token(extra))
                    return false;
                if (clauseFlags == 1 && extra >= codeSize)
                    return false;
            }
            // The top bit announces another section after this one, which again starts on a
            // multiple of four.
            if ((kind & 0x80) == 0)
                return true;
            at = (at + dataSize + 3) & ~uint64_t(3);
        }
    }

    bool CheckMethodBodies()
    {
        for (uint32_t row = 0; row < m_Rows[kMethodDef]; ++row)
        {
            const uint32_t rva = Cell(kMethodDef, row, 0);
            // A method without a body, such as an abstract one, has an RVA of 0 and is passed
            // over.
            if (rva != 0 && !CheckBody(rva))
                return Fail(Format("the code of its method %u is damaged or lies outside the file", row + 1));
        }
        return true;
    }

    bool CheckFieldData()
    {
        for (uint32_t row = 0; row < m_Rows[kFieldRVA]; ++row)
        {
            // The record gives a position but no length, so this tests that the data starts inside
            // a section and no more.
            if (Map(Cell(kFieldRVA, row, 0), 1) == nullptr)
                return Fail(Format("the initial data of its field record %u lies outside the file", row + 1));
        }
        return true;
    }

    bool CheckResources()
    {
        for (uint32_t row = 0; row < m_Rows[kManifestResource]; ++row)
        {
            // Only resources of this file (no implementation) are read from it.
            if ((Cell(kManifestResource, row, 3) >> 2) != 0)
                continue;
            // The offset counts from the start of the resources range, and each resource there
            // begins with its own four-byte length.
            const uint64_t offset = Cell(kManifestResource, row, 0);
            const uint8_t* resources = Map(m_ResourcesRVA, m_ResourcesSize);
            // The order matters: the range must be mapped and have room for the length field
            // before that field is read. At offset 0x10 a length of 0x20 needs a range of at least
            // 0x34 bytes.
            if (resources == nullptr || offset + 4 > m_ResourcesSize || offset + 4 + ReadU32(resources + offset) > m_ResourcesSize)
                return Fail(Format("its resource %u lies outside the file", row + 1));
        }
        return true;
    }

    // Borrowed from the caller, as are the heap and table pointers below.
    const uint8_t* m_Bytes;
    size_t m_Size;
    std::vector<Section> m_Sections;
    uint32_t m_ResourcesRVA = 0;
    uint32_t m_ResourcesSize = 0;
    Heap m_TableStream;
    Heap m_Strings;
    Heap m_UserStrings;
    Heap m_Guids;
    Heap m_Blobs;
    bool m_WideStrings = false;
    bool m_WideGuids = false;
    bool m_WideBlobs = false;
    // Tables missing from the file keep 0 rows, so an index into one fails the ordinary range test
    // without a special case.
    uint32_t m_Rows[kTableCount] = {};
    uint32_t m_RowSize[kTableCount] = {};
    uint8_t m_ColumnOffset[kTableCount][10] = {};
    uint8_t m_ColumnSize[kTableCount][10] = {};
    const uint8_t* m_TableData[kTableCount] = {};
};
} // namespace AssemblyImageChecks

bool CheckAssemblyImage(const uint8_t* bytes, size_t size, std::string* problem)
{
    AssemblyImageChecks::ImageCheck check(bytes, size);
    // A null pointer is let through when the size is 0, so that Run can report an empty file. Null
    // with any other size fails without reading and gets the general text below.
    const bool ok = bytes != nullptr || size == 0 ? check.Run() : false;
    // The caller may pass null if it needs no text. On success the string is left as it was.
    if (!ok && problem != nullptr)
        *problem = check.problem.empty() ? "it is damaged" : check.problem;
    return ok;
}
