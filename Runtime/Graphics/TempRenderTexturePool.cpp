/*
 * Lends render textures out and takes them back, so that repeated requests of the same shape can
 * share one. GetTempBuffer first settles format, sRGB and size, then searches the free list, and
 * makes a texture only if nothing matches. ReleaseTempBuffer moves the instance ID from the used
 * set to the free list with the current frame number, and Update ages that list. The nodes of both
 * containers come from memory pools that are made on first use and deleted by the destructor.
 */
#include "Runtime/Graphics/TempRenderTexturePool.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/CurrentCamera.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <new>

namespace
{
const int kNodeBubbleSize = 32768;
// A texture released this many frames ago (or more) is destroyed by the next Update.
const int kMaxIdleFrames = 15;
// Hidden and not saved with the scene.
const int kTempBufferHideFlags = 4;

TempRenderTexturePool* gPool = nullptr;

bool IsPoolPowerOfTwo(int value)
{
    // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero would pass the
    // second test, so the first one excludes it.
    return value > 0 && (value & (value - 1)) == 0;
}

RenderTexture* ResolveTexture(SInt32 instanceID)
{
    // The cast also gives null for an object of another class, so callers need one test for both
    // cases.
    return dynamic_cast<RenderTexture*>(Object::IDToPointer(instanceID));
}
} // namespace

template<class T>
T* PooledNodeAllocator<T>::allocate(size_t count)
{
    // The allocator shares the address of a pool pointer, not the pool itself, so the copies and
    // rebinds a container makes all see the pool once one of them has created it.
    MemoryPool*& pool = *m_Pool;
    if (count == 1)
    {
        if (pool == nullptr)
            pool = new MemoryPool("mempoolalloc", static_cast<int>(sizeof(T)), kNodeBubbleSize, kMemPoolAlloc);
        // The first node type fixes the block size; a type of another size goes to operator new
        // instead.
        if (static_cast<size_t>(pool->GetBlockSize()) == sizeof(T))
        {
            if (void* block = pool->Allocate())
                return static_cast<T*>(block);
        }
    }
    return static_cast<T*>(::operator new(count * sizeof(T)));
}

template<class T>
void PooledNodeAllocator<T>::deallocate(T* block, size_t count)
{
    MemoryPool* pool = *m_Pool;
    // Repeats the conditions of allocate, because nothing in the block tells where it came from.
    // Change both together.
    if (count == 1 && pool != nullptr && static_cast<size_t>(pool->GetBlockSize()) == sizeof(T))
        pool->Deallocate(block);
    else
        ::operator delete(block);
}

// Each container gets a pool of its own, since list and set nodes may differ in size and a pool
// serves one size.
TempRenderTexturePool::TempRenderTexturePool()
    : m_Free(PooledNodeAllocator<FreeEntry>(std::make_shared<MemoryPool*>(nullptr))),
      m_Used(std::less<SInt32>(), PooledNodeAllocator<SInt32>(std::make_shared<MemoryPool*>(nullptr)))
{
}

TempRenderTexturePool::~TempRenderTexturePool()
{
    // The containers are emptied while their pools still exist, because deallocate hands nodes
    // back to them. The shared pointers are then set to null, as the containers' own destructors
    // run after this body and still hold them.
    std::shared_ptr<MemoryPool*> freePool = m_Free.get_allocator().m_Pool;
    std::shared_ptr<MemoryPool*> usedPool = m_Used.get_allocator().m_Pool;
    m_Free.clear();
    m_Used.clear();
    delete *freePool;
    *freePool = nullptr;
    delete *usedPool;
    *usedPool = nullptr;
}

RenderTexture* TempRenderTexturePool::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, UInt32 flags,
                                                    int readWrite)
{
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    const int defaultHDR = device != nullptr ? device->GetDefaultHDRRTFormat() : kRTFormatARGBHalf;
    // Default codes are replaced before the search, which compares formats exactly.
    if (colorFormat == kRTFormatDefault && device != nullptr)
        colorFormat = device->GetDefaultRTFormat();
    else if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = defaultHDR;

    bool sRGB = false;
    if (readWrite == kReadWriteSRGB)
        sRGB = colorFormat != defaultHDR;
    else if (readWrite == kReadWriteDefault)
        sRGB = colorFormat != defaultHDR && GetActiveColorSpace() == kLinearColorSpace;

    const bool cube = (flags & kCubemap) != 0;
    if (width < 1 || height < 1)
    {
        if (cube)
            return nullptr;
        const RenderCamera* camera = GetCurrentCamera();
        if (camera == nullptr)
            return nullptr;
        const Rectf rect = camera->GetPixelRect();
        // Adding 0.5 rounds to the nearest pixel: 639.6 gives 640, where the bare cast would give
        // 639. Each side is replaced on its own, so 256 by -1 keeps its 256.
        if (width == -1)
            width = static_cast<int>(rect.width + 0.5f);
        if (height == -1)
            height = static_cast<int>(rect.height + 0.5f);
    }
    if (cube && (!IsPoolPowerOfTwo(width) || width != height))
        return nullptr;
    const int dimension = cube ? kTexDimCUBE : kTexDim2D;
    const bool depthHint = (flags & kDepthHint) != 0;
    const bool scriptOwned = (flags & kScriptOwned) != 0;

    // Starts with the entries released longest ago, since ReleaseTempBuffer appends at the end. An
    // entry whose texture is gone stays until Update drops it by age.
    for (auto entry = m_Free.begin(); entry != m_Free.end(); ++entry)
    {
        RenderTexture* texture = ResolveTexture(entry->texture);
        if (texture == nullptr)
            continue;
        // A new creation parameter has to be added here as well as to the setters below, or a
        // texture of the wrong kind would be reused.
        if (texture->GetDepthFormat() != depthFormat || texture->GetColorFormat() != colorFormat || texture->GetDimension() != dimension ||
            texture->GetSRGB() != sRGB || texture->GetDepthHint() != depthHint || texture->GetDataWidth() != width ||
            texture->GetDataHeight() != height)
            continue;
        // Inserted before the erase, which ends the life of the entry and its ID.
        m_Used.insert(entry->texture);
        m_Free.erase(entry);
        // Whoever had it may have changed its sampling.
        GLTextureSettings& settings = texture->GetSettings();
        settings.m_FilterMode = kTexFilterBilinear;
        settings.m_Aniso = 1;
        settings.m_MipBias = 0.0f;
        settings.m_WrapMode = kTexWrapClamp;
        texture->ApplySettings();
        texture->SetScriptOwned(scriptOwned);
        if (scriptOwned)
            texture->DiscardContents();
        return texture;
    }

    ++m_NameCounter;
    Object* object = Object::CreateByClassID(ClassID(RenderTexture));
    RenderTexture* texture = dynamic_cast<RenderTexture*>(object);
    if (texture == nullptr)
    {
        // An object of another class is destroyed here rather than left without an owner.
        DestroySingleObject(object);
        return nullptr;
    }
    texture->Reset();
    texture->SetHideFlags(kTempBufferHideFlags);
    texture->SetName(Format("TempBuffer %d", m_NameCounter).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGB(sRGB);
    texture->SetDepthHint(depthHint);
    texture->SetScriptOwned(scriptOwned);
    // The description must be complete by now, because CompleteLoad corrects it and enters the
    // texture in the global list.
    texture->CompleteLoad(4);
    m_Used.insert(texture->GetInstanceID());
    return texture;
}

void TempRenderTexturePool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const SInt32 instanceID = texture->GetInstanceID();
    // Zero means the ID is not lent out, so a second release of one texture stops here and cannot
    // put it in the free list twice.
    if (m_Used.erase(instanceID) == 0)
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", instanceID);
        return;
    }
    m_Free.push_back(FreeEntry{m_Frame, instanceID});
}

void TempRenderTexturePool::Update()
{
    ++m_Frame;
    for (auto entry = m_Free.begin(); entry != m_Free.end();)
    {
        // An entry released in frame 100 stays through frame 115 and goes in frame 116. The second
        // test removes entries dated ahead of the counter, whose negative age would otherwise keep
        // them.
        if (m_Frame - entry->releaseFrame > kMaxIdleFrames || entry->releaseFrame > m_Frame)
        {
            DestroySingleObject(ResolveTexture(entry->texture));
            entry = m_Free.erase(entry);
        }
        else
        {
            ++entry;
        }
    }
}

void TempRenderTexturePool::ReleaseAll()
{
    // Textures still lent out go too, so no borrower may use its pointer after this call.
    for (SInt32 instanceID : m_Used)
        DestroySingleObject(ResolveTexture(instanceID));
    for (const FreeEntry& entry : m_Free)
        DestroySingleObject(ResolveTexture(entry.texture));
    m_Used.clear();
    m_Free.clear();
}

void CreateTempRenderTexturePool()
{
    if (gPool == nullptr)
        gPool = new TempRenderTexturePool();
}

void DestroyTempRenderTexturePool()
{
    // Call ReleaseAll first when the textures have to go as well, since their IDs are lost with
    // the pool.
    delete gPool;
    gPool = nullptr;
}

TempRenderTexturePool* GetTempRenderTexturePool()
{
    return gPool;
}
