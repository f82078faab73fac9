#pragma once
// The procedural-texture kit: contexts with event callbacks, handles over linked data that take
// input values and output requests and compute them on the calling thread, and the linker.
// Every call returns 0 on success and a non-zero error code. A context, a handle, a linker
// context and a linker handle each belong to one thread at a time (the caller serializes).

#include "Platform/Procedural/ProceduralPackage.h"

#include <cstddef>
#include <cstdint>

namespace prockit
{
struct Context;
struct Handle;
struct LinkerContext;
struct LinkerHandle;

constexpr uint32_t kContextVersion = 0x00010002u;
constexpr uint32_t kLinkerContextVersion = 0x00010001u;
constexpr int kLinkerContextValue = 19;

enum ErrorCode
{
    kOk = 0,
    kErrorInvalidArgument = 1,
    kErrorBadData = 2,
    kErrorOutOfMemory = 3,
    kErrorUnknownUID = 4,
    kErrorRefused = 5,
    kErrorTestSeam = 99,
};

// Callback slots of a context.
enum CallbackSlot
{
    kSlotOutputCompleted = 2, // void (Handle*, uint32_t outputIndex)
    kSlotOutOfMemory = 3,     // void (Handle*, int reserved)
    kSlotMalloc = 5,          // void* (size_t size, size_t alignment)
    kSlotFree = 6,            // void (void*)
    kSlotInputImageLock = 9,  // void (Handle*, void* userData, uint32_t inputIndex, void* reserved, ImageRequest*)
    kSlotInputImageUnlock = 10, // void (Handle*, void* userData, uint32_t inputIndex, void* reserved, ImageRequest*)
    kSlotCount = 12,
};
// Slot of a linker context: void (int kind (0 output, 1 input), uint32_t oldUID, uint32_t newUID).
constexpr int kLinkerSlotUID = 4;

typedef void OutputCompletedCallback(Handle* handle, uint32_t outputIndex);
typedef void OutOfMemoryCallback(Handle* handle, int reserved);
typedef void* MallocCallback(size_t size, size_t alignment);
typedef void FreeCallback(void* pointer);
struct ImageRequest;
typedef void InputImageCallback(Handle* handle, void* userData, uint32_t inputIndex, void* reserved, ImageRequest* request);
typedef void LinkerUIDCallback(int kind, uint32_t oldUID, uint32_t newUID);

// One generated texture as delivered (12 bytes on 32-bit hosts; pointer size here). The mip count
// counts levels, base included; the pixel buffer holds them all, largest first.
struct TextureData
{
    void* pixels;
    uint16_t width;
    uint16_t height;
    uint8_t format;       // kit format code
    uint8_t channelOrder; // 0: as the shuffle descriptor gives them
    uint8_t mipCount;
    uint8_t padding;
};

// What the kit asks for when an output reads an image input: the caller fills `data` (format
// code 0: 4 bytes a pixel, red first; 16: 8 bytes a pixel; 8 bits a channel when the format is 0).
struct ImageRequest
{
    TextureData data;
    uint32_t width;
    uint32_t height;
    uint8_t format;
    uint8_t mipCount;
    uint8_t reserved[2];
};

// Kit format codes of generated outputs.
enum FormatCode
{
    kFormatRGBA8 = 0,     // 4 bytes a pixel, in the descriptor's channel order
    kFormatPVRTC4 = 7,    // PVRTC 4 bits a pixel (opaque or translucent blocks), Morton order
};

struct InputDesc
{
    uint32_t uid;
    uint32_t type;
    uint32_t defaultValue[4];
};
struct OutputDesc
{
    uint32_t uid;
    uint32_t formatCode;
    uint16_t width;
    uint16_t height;
};

// The 88-byte resource record: bytes 4-35 one byte per core (1 do not use, 9 use fully), bytes
// 68-71 the memory budget in bytes (0: no limit).
constexpr size_t kResourceRecordSize = 88;

int substanceContextInit(Context** outContext, void* userData, uint32_t version, int reserved);
int substanceContextSetCallback(Context* context, int slot, void* function);
int substanceContextRelease(Context* context);

// The handle copies nothing: the linked data must outlive it (4-byte aligned).
int substanceHandleInit(Handle** outHandle, Context* context, const void* linkedData, size_t size, void* reserved);
int substanceHandleRelease(Handle* handle);
int substanceHandleGetInputDesc(Handle* handle, uint32_t inputIndex, InputDesc* out);
int substanceHandleGetOutputDesc(Handle* handle, uint32_t outputIndex, OutputDesc* out);
constexpr uint32_t kPushHint = 2048;
// flags 0 (value) or kPushHint (value null). Integer types take int32 values, float types floats,
// type 5 the address of an ImageRequest the caller keeps alive through the start.
int substanceHandlePushSetInput(Handle* handle, uint32_t flags, uint32_t inputIndex, uint32_t type, const void* value, int reserved);
constexpr uint32_t kPushOutputs = 2;
int substanceHandlePushOutputs(Handle* handle, uint32_t flags, const uint32_t* uids, uint32_t count, int reserved);
int substanceHandleSwitchHard(Handle* handle, int reserved, const void* resourceRecord, void* reserved2, int reserved3);
// Computes every pushed output request, calling back on this thread; the outputs computed wait
// for substanceHandleGetOutputs until the next start, flush or release.
int substanceHandleStart(Handle* handle, int reserved);
int substanceHandleFlush(Handle* handle);
constexpr int kOutputsByUID = 2;
// Hands one computed output (its buffer from the malloc callback) to the caller, who frees it.
int substanceHandleGetOutputs(Handle* handle, int mode, uint32_t uid, uint32_t count, TextureData* out);

int substanceLinkerContextInit(LinkerContext** outContext, uint32_t version, int value);
int substanceLinkerContextSetCallback(LinkerContext* context, int slot, void* function);
int substanceLinkerContextRelease(LinkerContext* context);
int substanceLinkerHandleInit(LinkerHandle** outHandle, LinkerContext* context);
int substanceLinkerHandleRelease(LinkerHandle* handle);
// Reads the package; its UIDs that collide with ones already pushed are renumbered, each
// renumbering reported to the UID callback.
int substanceLinkerHandlePushAssemblyMemory(LinkerHandle* handle, const void* package, size_t size);
// A new output built channel by channel from pushed outputs; format code 0 or 7 (others refused).
int substanceLinkerHandleCreateOutputEx(LinkerHandle* handle, uint32_t* outUID, uint32_t formatCode, int reserved,
                                        int mode, const ShuffleDescriptor* descriptor);
int substanceLinkerHandleSetConstantInput(LinkerHandle* handle, uint32_t uid, const int32_t value[4]);
// Mode 2 (UID 0) clears the selection; mode 1 selects an output: a pushed output keeps the
// shuffled outputs built from it, a shuffled one itself.
int substanceLinkerHandleSelectOutputs(LinkerHandle* handle, int mode, uint32_t uid);
// The linked data of the selection; owned by the linker handle until it is released.
int substanceLinkerHandleLink(LinkerHandle* handle, const void** outData, size_t* outSize);

// ---- Test seams ----
enum KitCall
{
    kCallNone = 0,
    kCallContextInit, kCallSetCallback, kCallHandleInit, kCallInputDesc, kCallOutputDesc, kCallPushInput,
    kCallPushOutputs, kCallSwitch, kCallStart, kCallFlush, kCallGetOutputs,
    kCallLinkerContextInit, kCallLinkerSetCallback, kCallLinkerHandleInit, kCallPushAssembly, kCallCreateOutput,
    kCallSetConstant, kCallSelect, kCallLink,
};
// Every call of that kind fails with kErrorTestSeam until reset to kCallNone. Process-wide.
void SetFailingCall(KitCall call);
// The resource record a handle holds (88 bytes) and the shuffled outputs of linked data.
void GetResourceRecord(const Handle* handle, uint8_t out[kResourceRecordSize]);
bool ReadShuffledOutputs(const void* linkedData, size_t size, std::vector<ShuffledOutput>& out);
// How many outputs the handle's last start computed.
int GetComputedOutputCount(const Handle* handle);
} // namespace prockit
