#pragma once
// The occlusion kit: baked occlusion data (cells with bounds, gates joining two cells, the static
// objects of each cell, each object and gate with a user id), gate-state bit vectors, a visibility
// query that floods from the camera's cell through open gates inside the frustum, and the occlusion
// buffer that answers box visibility from the cells the last query reached. Plain floats: boxes
// are minimum and maximum corners, planes (a, b, c, d) with a·x + b·y + c·z + d >= 0 inside,
// matrices column-major. One thread per query.
//
// Block layout (little-endian): "OCK1", then UInt32 cell count, gate count, object count, flags
// (bit 0: query results are final); cells (6 floats: min, max); gates (UInt32 cell a, UInt32 cell
// b, int32 user id, 6 floats); objects (int32 user id, UInt32 cell, 6 floats). Nothing follows.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace occlusion
{
struct Data;
struct Query;
struct Buffer;

// Memory the caller gives a query and an occlusion buffer (16-byte aligned).
const size_t kQueryMemorySize = 118784;
const size_t kBufferMemorySize = 34816;
// The most cells a block may have (the query's and the buffer's memory hold one bit per cell and
// the flood's queue).
const uint32_t kMaxCells = 16384;
const uint32_t kMaxGates = 65536;
const uint32_t kMaxObjects = 1u << 20;

// A copy of a valid block in memory of the kit's own; null when the bytes are not valid data.
Data* CreateData(const void* bytes, size_t size);
void DestroyData(Data* data);
// The block's size and bytes (as given).
size_t GetDataSize(const Data& data);
const void* GetDataBytes(const Data& data);
uint32_t GetObjectCount(const Data& data);
int32_t GetObjectUserId(const Data& data, uint32_t object);
uint32_t GetGateCount(const Data& data);
int32_t GetGateUserId(const Data& data, uint32_t gate);
// Bytes of a gate-state vector: one bit per gate (1 = open), whole 32-bit words.
size_t GetGateVectorSize(const Data& data);
void SetGateOpen(void* gateVector, uint32_t gate, bool open);
bool AreResultsFinal(const Data& data);

struct Camera
{
    float worldToClip[16] = {};
    float position[3] = {};
    // Planes beyond the six of the matrix.
    int extraPlaneCount = 0;
    float extraPlanes[4][4] = {};
    void Reset() { *this = Camera(); }
};

// In the caller's kQueryMemorySize bytes; null when the memory is too small for the data.
Query* CreateQuery(void* memory, size_t size, const Data& data);
void DestroyQuery(Query* query);
// The gate states the query reads (null: every gate open); kept by pointer.
void SetGateStates(Query* query, const void* gateVector);
// The work memory of the next query (null detaches it).
void SetWorkMemory(Query* query, Buffer* buffer);
// In the caller's kBufferMemorySize bytes.
Buffer* InitBuffer(void* memory, size_t size);

struct IndexList
{
    int32_t* indices = nullptr;
    uint32_t capacity = 0;
    uint32_t count = 0;
};
// The visible static objects (indices below the object count, at most the list's capacity).
// Without work memory, or from a camera outside every cell, every object inside the frustum.
void QueryPortalVisibility(Query* query, uint32_t flags, IndexList& visible, const Camera& camera);
// Whether a box may be seen: inside the frustum and touching a cell the last query reached.
bool IsBoxVisible(const Buffer* buffer, const float minimum[3], const float maximum[3]);

// Writes blocks (fixtures and tools).
class Baker
{
public:
    int AddCell(const float minimum[3], const float maximum[3]);
    int AddGate(int cellA, int cellB, int32_t userId, const float minimum[3], const float maximum[3]);
    int AddObject(int cell, int32_t userId, const float minimum[3], const float maximum[3]);
    void SetResultsFinal(bool final) { m_Final = final; }
    std::vector<uint8_t> Bake() const;

private:
    struct Box
    {
        float minimum[3];
        float maximum[3];
    };
    struct Link
    {
        uint32_t a, b;
        int32_t userId;
        Box box;
    };
    std::vector<Box> m_Cells;
    std::vector<Link> m_Gates;
    std::vector<Link> m_Objects;
    bool m_Final = false;
};
} // namespace occlusion
