// DEPS: ilvar_serialize ilvar_baseclasses
// Object data as a serialized file stores it, read from arbitrary bytes: counts and lengths come
// from the input, so nothing may be sized or indexed by them unchecked, and every read stays inside
// the object's range.
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
struct Fields
{
    bool flag = false;
    UInt8 small = 0;
    std::string name;
    std::vector<Vector3f> points;
    std::map<std::string, SInt32> table;
    std::vector<std::vector<SInt16>> nested;
    std::vector<UInt8> blob;
    SInt32 last = 0;
};

void ReadFields(StreamReader& reader, Fields& fields)
{
    reader.Transfer(fields.flag, "flag");
    reader.Transfer(fields.small, "small");
    reader.Align();
    reader.Transfer(fields.name, "name");
    reader.Transfer(fields.points, "points");
    reader.Transfer(fields.table, "table");
    reader.Transfer(fields.nested, "nested");
    UInt32 size = 0;
    reader.TransferTypeless(&size, "blob");
    fields.blob.resize(size);
    reader.TransferTypelessData(size, fields.blob.data());
    reader.Transfer(fields.last, "last");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FILE* quiet = [] {
        FILE* sink = fopen("/dev/null", "w");
        SetConsoleOutputStreamForTests(sink);
        return sink;
    }();
    (void)quiet;
    if (size < 1)
        return 0;

    // The first byte picks the object's range inside the rest; the rest is the source.
    const std::vector<UInt8> bytes(data + 1, data + size);
    const size_t start = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
    const size_t length = bytes.size() - start + (data[0] & 0x80 ? 3 : 0);

    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, start, length);
    Fields fields;
    ReadFields(reader, fields);
    const size_t end = reader.GetCache().EndRead();
    if (cacher.GetLockCount() != 0)
        abort();
    // Containers never hold more elements than the bytes they were read from.
    const size_t limit = bytes.size() + 1;
    if (fields.name.size() > limit || fields.points.size() > limit || fields.table.size() > limit ||
        fields.nested.size() > limit || fields.blob.size() > limit)
        abort();
    if (!reader.GetCache().IsOutOfBounds() && end > start + length)
        abort();
    return 0;
}
