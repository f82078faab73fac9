/*
 * Decides which objects a camera can see in a level split into box cells joined by gates. Baker
 * writes cells, gates and objects into one run of bytes, which CreateData checks and unpacks. A
 * query floods from the camera's cell through open gates that pass the plane test, then lists the
 * objects in reached cells that pass it too. With a work buffer set, it leaves its planes and
 * reached cells there for IsBoxVisible to test further boxes. Queries and buffers live in the
 * caller's memory and point at the Data, which must outlive their use.
 */
#include "Platform/Occlusion/OcclusionKit.h"

#include <cmath>
#include <cstring>
#include <new>

namespace occlusion
{
namespace
{
const char kMagic[4] = {'O', 'C', 'K', '1'};
// Sizes in the baked bytes: the header is the magic and four 32-bit numbers, a cell is one box of
// six floats, a gate adds two cell indices and a user id (12 + 24), an object a user id and a cell
// index (8 + 24). Bake has to write exactly these.
const size_t kHeaderSize = 20;
const size_t kCellSize = 24;
const size_t kLinkSize = 36;   // gates
const size_t kObjectSize = 32;
// Six frustum planes plus up to four extra ones from the camera.
const int kMaxPlanes = 10;

struct Box
{
    float minimum[3];
    float maximum[3];
};

struct Gate
{
    uint32_t a, b;
    int32_t userId;
    Box box;
};

struct Object
{
    int32_t userId;
    uint32_t cell;
    Box box;
};

// Reads little-endian byte by byte, so p needs no alignment and the host's byte order does not
// matter.
uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float ReadFloat(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void WriteU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void WriteFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    WriteU32(out, bits);
}

// The minimum corner comes first, then the maximum. NaN is refused because every comparison with
// it is false, which would let the box pass the plane, overlap and containment tests.
bool ReadBox(const uint8_t* p, Box& box)
{
    for (int i = 0; i < 3; ++i)
    {
        box.minimum[i] = ReadFloat(p + 4 * i);
        box.maximum[i] = ReadFloat(p + 12 + 4 * i);
        if (std::isnan(box.minimum[i]) || std::isnan(box.maximum[i]))
            return false;
    }
    return true;
}

// Plane i of the six of a column-major world-to-clip matrix (left, right, bottom, top, near, far).
void ExtractPlanes(const float* m, float planes[][4])
{
    const auto row = [m](int r, int c) { return m[c * 4 + r]; };
    for (int i = 0; i < 6; ++i)
    {
        // For example, i = 3 gives axis 1 and sign -1, the top plane: row 3 minus row 1. A point
        // is inside where the plane's value is 0 or more.
        const int axis = i / 2;
        const float sign = (i % 2) == 0 ? 1.0f : -1.0f;
        for (int c = 0; c < 4; ++c)
            planes[i][c] = row(3, c) + sign * row(axis, c);
        const float length = std::sqrt(planes[i][0] * planes[i][0] + planes[i][1] * planes[i][1] + planes[i][2] * planes[i][2]);
        // The offset is scaled along with the normal, so the side a point falls on does not
        // change. A zero normal is left alone to avoid dividing by zero.
        if (length > 0.0f)
            for (int c = 0; c < 4; ++c)
                planes[i][c] /= length;
    }
}

// One corner per plane is enough: if even the one farthest along the normal is behind, the whole
// box is outside. A box that straddles a plane passes, and so may one just outside a frustum
// corner, so the test errs towards visible.
bool BoxPasses(const float planes[][4], int count, const Box& box)
{
    for (int i = 0; i < count; ++i)
    {
        const float* p = planes[i];
        // The corner farthest along the normal.
        const float x = p[0] >= 0.0f ? box.maximum[0] : box.minimum[0];
        const float y = p[1] >= 0.0f ? box.maximum[1] : box.minimum[1];
        const float z = p[2] >= 0.0f ? box.maximum[2] : box.minimum[2];
        if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0.0f)
            return false;
    }
    return true;
}

// Boxes that merely touch count as overlapping.
bool Overlaps(const Box& a, const Box& b)
{
    for (int i = 0; i < 3; ++i)
        if (a.maximum[i] < b.minimum[i] || b.maximum[i] < a.minimum[i])
            return false;
    return true;
}

bool Contains(const Box& box, const float point[3])
{
    for (int i = 0; i < 3; ++i)
        if (point[i] < box.minimum[i] || point[i] > box.maximum[i])
            return false;
    return true;
}
} // namespace

struct Data
{
    std::vector<uint8_t> bytes;
    std::vector<Box> cells;
    std::vector<Gate> gates;
    std::vector<Object> objects;
    bool final = false;
};

struct Buffer
{
    const Data* data = nullptr;
    float planes[kMaxPlanes][4] = {};
    int planeCount = 0;
    // A fresh buffer has no planes and this set, so IsBoxVisible answers true for every box until
    // a query fills it.
    bool everyCell = true;
    // One bit per cell: cell 37 is bit 5 of word 1.
    uint32_t reached[kMaxCells / 32] = {};
};
static_assert(sizeof(Buffer) <= kBufferMemorySize, "the occlusion buffer fits its memory");

struct Query
{
    const Data* data = nullptr;
    const uint8_t* gates = nullptr;
    Buffer* work = nullptr;
    // The flood marks a cell as reached before queuing it, so a cell enters once and kMaxCells
    // slots are enough.
    uint32_t queue[kMaxCells] = {};
};
static_assert(sizeof(Query) <= kQueryMemorySize, "the query fits its memory");

// Returns null when the bytes fail a check. The caller owns the result and ends it with
// DestroyData; the input is copied and may be freed afterwards.
Data* CreateData(const void* bytes, size_t size)
{
    if (bytes == nullptr || size < kHeaderSize)
        return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (std::memcmp(p, kMagic, 4) != 0)
        return nullptr;
    const uint32_t cellCount = ReadU32(p + 4), gateCount = ReadU32(p + 8), objectCount = ReadU32(p + 12), flags = ReadU32(p + 16);
    if (cellCount == 0 || cellCount > kMaxCells || gateCount > kMaxGates || objectCount > kMaxObjects || (flags & ~1u) != 0)
        return nullptr;
    // Computed in 64 bits so the products cannot wrap. The size must match exactly: one cell, no
    // gates and one object take 20 + 24 + 32 = 76 bytes.
    const uint64_t expected = kHeaderSize + uint64_t(cellCount) * kCellSize + uint64_t(gateCount) * kLinkSize + uint64_t(objectCount) * kObjectSize;
    if (expected != size)
        return nullptr;
    Data* data = new (std::nothrow) Data();
    if (data == nullptr)
        return nullptr;
    data->final = (flags & 1u) != 0;
    data->cells.resize(cellCount);
    data->gates.resize(gateCount);
    data->objects.resize(objectCount);
    const uint8_t* at = p + kHeaderSize;
    bool valid = true;
    for (uint32_t i = 0; valid && i < cellCount; ++i, at += kCellSize)
        valid = ReadBox(at, data->cells[i]);
    for (uint32_t i = 0; valid && i < gateCount; ++i, at += kLinkSize)
    {
        Gate& gate = data->gates[i];
        gate.a = ReadU32(at);
        gate.b = ReadU32(at + 4);
        gate.userId = int32_t(ReadU32(at + 8));
        // The flood indexes its reached bits by a and b with no range test of its own, so bad cell
        // indices have to be stopped here.
        valid = gate.a < cellCount && gate.b < cellCount && ReadBox(at + 12, gate.box);
    }
    for (uint32_t i = 0; valid && i < objectCount; ++i, at += kObjectSize)
    {
        Object& object = data->objects[i];
        object.userId = int32_t(ReadU32(at));
        object.cell = ReadU32(at + 4);
        valid = object.cell < cellCount && ReadBox(at + 8, object.box);
    }
    if (!valid)
    {
        delete data;
        return nullptr;
    }
    data->bytes.assign(p, p + size);
    return data;
}

void DestroyData(Data* data)
{
    delete data;
}

size_t GetDataSize(const Data& data)
{
    return data.bytes.size();
}

const void* GetDataBytes(const Data& data)
{
    return data.bytes.data();
}

uint32_t GetObjectCount(const Data& data)
{
    return uint32_t(data.objects.size());
}

int32_t GetObjectUserId(const Data& data, uint32_t object)
{
    // An index out of range gives -1, which a baked user id may also be.
    return object < data.objects.size() ? data.objects[object].userId : -1;
}

uint32_t GetGateCount(const Data& data)
{
    return uint32_t(data.gates.size());
}

int32_t GetGateUserId(const Data& data, uint32_t gate)
{
    return gate < data.gates.size() ? data.gates[gate].userId : -1;
}

size_t GetGateVectorSize(const Data& data)
{
    // Rounded up to whole 32-bit words: 33 gates take 8 bytes.
    return (data.gates.size() + 31) / 32 * 4;
}

// Gate 10 is bit 2 of byte 1, the layout the flood reads. The gate must lie within the count the
// vector was sized for.
void SetGateOpen(void* gateVector, uint32_t gate, bool open)
{
    uint8_t* bytes = static_cast<uint8_t*>(gateVector);
    const uint8_t bit = uint8_t(1u << (gate % 8));
    if (open)
        bytes[gate / 8] |= bit;
    else
        bytes[gate / 8] &= uint8_t(~bit);
}

bool AreResultsFinal(const Data& data)
{
    return data.final;
}

// Builds the query inside the caller's memory, which must be aligned for Query and stay in place
// while it is used.
Query* CreateQuery(void* memory, size_t size, const Data& data)
{
    if (memory == nullptr || size < sizeof(Query))
        return nullptr;
    Query* query = new (memory) Query();
    query->data = &data;
    return query;
}

// Ends the object only; its memory stays with the caller.
void DestroyQuery(Query* query)
{
    if (query != nullptr)
        query->~Query();
}

// Keeps the pointer and copies nothing, so later SetGateOpen calls on that vector show in the next
// query. Null means every gate is open.
void SetGateStates(Query* query, const void* gateVector)
{
    query->gates = static_cast<const uint8_t*>(gateVector);
}

// Without a buffer the query skips the flood and tests the objects of every cell against the
// planes alone.
void SetWorkMemory(Query* query, Buffer* buffer)
{
    query->work = buffer;
}

Buffer* InitBuffer(void* memory, size_t size)
{
    if (memory == nullptr || size < sizeof(Buffer))
        return nullptr;
    return new (memory) Buffer();
}

void QueryPortalVisibility(Query* query, uint32_t, IndexList& visible, const Camera& camera)
{
    visible.count = 0;
    if (query == nullptr || query->data == nullptr)
        return;
    const Data& data = *query->data;
    float planes[kMaxPlanes][4];
    ExtractPlanes(camera.worldToClip, planes);
    int planeCount = 6;
    for (int i = 0; i < camera.extraPlaneCount && i < 4; ++i, ++planeCount)
        std::memcpy(planes[planeCount], camera.extraPlanes[i], sizeof(planes[planeCount]));

    // Flood from the camera's cell through open gates inside the frustum.
    uint32_t reached[kMaxCells / 32] = {};
    const uint32_t cellCount = uint32_t(data.cells.size());
    uint32_t start = cellCount;
    // The first cell in baked order wins when the camera is in several, as on a shared face.
    for (uint32_t c = 0; c < cellCount && start == cellCount; ++c)
        if (Contains(data.cells[c], camera.position))
            start = c;
    // A camera outside every cell gives the flood no place to start, so the cell test is dropped
    // instead of hiding everything.
    const bool everyCell = query->work == nullptr || start == cellCount;
    if (!everyCell)
    {
        uint32_t head = 0, tail = 0;
        query->queue[tail++] = start;
        reached[start / 32] |= 1u << (start % 32);
        while (head < tail)
        {
            const uint32_t cell = query->queue[head++];
            for (uint32_t g = 0; g < data.gates.size(); ++g)
            {
                const Gate& gate = data.gates[g];
                if (gate.a != cell && gate.b != cell)
                    continue;
                // Gates work in both directions. One that joins a cell to itself ends at the
                // reached test below.
                const uint32_t other = gate.a == cell ? gate.b : gate.a;
                if ((reached[other / 32] & (1u << (other % 32))) != 0)
                    continue;
                const bool open = query->gates == nullptr || (query->gates[g / 8] & (1u << (g % 8))) != 0;
                // The planes are the camera's own and are not narrowed by the gates already
                // passed, so a cell can be reached without a clear line of sight to it.
                if (!open || !BoxPasses(planes, planeCount, gate.box))
                    continue;
                reached[other / 32] |= 1u << (other % 32);
                query->queue[tail++] = other;
            }
        }
    }
    // Stops once the list is full, so objects later in baked order are left out. The list receives
    // object indices; GetObjectUserId turns them into user ids.
    for (uint32_t i = 0; i < data.objects.size() && visible.count < visible.capacity; ++i)
    {
        const Object& object = data.objects[i];
        if (!everyCell && (reached[object.cell / 32] & (1u << (object.cell % 32))) == 0)
            continue;
        if (BoxPasses(planes, planeCount, object.box))
            visible.indices[visible.count++] = int32_t(i);
    }
    // Saved even when the flood was skipped for a camera outside the cells; everyCell then tells
    // IsBoxVisible to ignore the reached bits.
    if (Buffer* buffer = query->work)
    {
        buffer->data = &data;
        std::memcpy(buffer->planes, planes, sizeof(planes));
        buffer->planeCount = planeCount;
        buffer->everyCell = everyCell;
        std::memcpy(buffer->reached, reached, sizeof(reached));
    }
}

// Answers from the last query that used this buffer; a null buffer hides nothing. The box must
// pass the saved planes and, if the flood ran, touch a reached cell, so a box lying in no cell at
// all is then hidden.
bool IsBoxVisible(const Buffer* buffer, const float minimum[3], const float maximum[3])
{
    if (buffer == nullptr)
        return true;
    Box box;
    for (int i = 0; i < 3; ++i)
    {
        box.minimum[i] = minimum[i];
        box.maximum[i] = maximum[i];
    }
    if (!BoxPasses(buffer->planes, buffer->planeCount, box))
        return false;
    if (buffer->everyCell || buffer->data == nullptr)
        return true;
    for (uint32_t c = 0; c < buffer->data->cells.size(); ++c)
        if ((buffer->reached[c / 32] & (1u << (c % 32))) != 0 && Overlaps(buffer->data->cells[c], box))
            return true;
    return false;
}

// ---- Baker ----

int Baker::AddCell(const float minimum[3], const float maximum[3])
{
    Box box;
    std::memcpy(box.minimum, minimum, sizeof(box.minimum));
    std::memcpy(box.maximum, maximum, sizeof(box.maximum));
    m_Cells.push_back(box);
    // This index is what AddGate and AddObject take as a cell.
    return int(m_Cells.size()) - 1;
}

int Baker::AddGate(int cellA, int cellB, int32_t userId, const float minimum[3], const float maximum[3])
{
    // A negative cell turns into a huge unsigned index, -1 into 0xFFFFFFFF, which CreateData
    // refuses as out of range.
    Link link{uint32_t(cellA), uint32_t(cellB), userId, {}};
    std::memcpy(link.box.minimum, minimum, sizeof(link.box.minimum));
    std::memcpy(link.box.maximum, maximum, sizeof(link.box.maximum));
    m_Gates.push_back(link);
    return int(m_Gates.size()) - 1;
}

int Baker::AddObject(int cell, int32_t userId, const float minimum[3], const float maximum[3])
{
    // Objects share the Link type with gates: a holds the cell, and b stays 0 and is not baked.
    Link link{uint32_t(cell), 0, userId, {}};
    std::memcpy(link.box.minimum, minimum, sizeof(link.box.minimum));
    std::memcpy(link.box.maximum, maximum, sizeof(link.box.maximum));
    m_Objects.push_back(link);
    return int(m_Objects.size()) - 1;
}

// The order must mirror CreateData: header, cells, gates, objects. A gate's user id follows its
// cell indices, while an object's comes before its cell.
std::vector<uint8_t> Baker::Bake() const
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    WriteU32(out, uint32_t(m_Cells.size()));
    WriteU32(out, uint32_t(m_Gates.size()));
    WriteU32(out, uint32_t(m_Objects.size()));
    // Bit 0 is the one flag CreateData accepts; it comes back through AreResultsFinal.
    WriteU32(out, m_Final ? 1u : 0u);
    const auto writeBox = [&out](const Box& box) {
        for (float f : box.minimum)
            WriteFloat(out, f);
        for (float f : box.maximum)
            WriteFloat(out, f);
    };
    for (const Box& cell : m_Cells)
        writeBox(cell);
    for (const Link& gate : m_Gates)
    {
        WriteU32(out, gate.a);
        WriteU32(out, gate.b);
        WriteU32(out, uint32_t(gate.userId));
        writeBox(gate.box);
    }
    for (const Link& object : m_Objects)
    {
        WriteU32(out, uint32_t(object.userId));
        WriteU32(out, object.a);
        writeBox(object.box);
    }
    return out;
}
} // namespace occlusion
