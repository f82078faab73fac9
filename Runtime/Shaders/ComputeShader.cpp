/*
 * Turns serialized kernel and constant buffer descriptions into device objects and runs them.
 * CompleteLoad checks the layout, then builds one KernelState per kernel and one block of bytes
 * holding all constant buffers end to end. The setters only change this CPU-side state:
 * SetParameter writes into the block and flags the buffer in m_DirtyMask, while SetTexture and
 * SetBuffer fill kernel slots. Dispatch then hands everything to the device and starts the kernel.
 * m_Kernels and m_KernelStates are matched by index, as are m_ConstantBuffers and the offset, size
 * and handle lists.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/FastPropertyNameTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <limits>

// Of these fields, SetParameter uses only the name and the offset; it does not check the type or
// the array, row and column counts against the data it is given.
template<class TransferFunction>
void ComputeShaderParam::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(type, "type");
    transfer.Transfer(offset, "offset");
    transfer.Transfer(arraySize, "arraySize");
    transfer.Transfer(rowCount, "rowCount");
    transfer.Transfer(colCount, "colCount");
}

template<class TransferFunction>
void ComputeShaderCB::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(byteSize, "byteSize");
    transfer.Transfer(params, "params");
}

template<class TransferFunction>
void ComputeShaderResource::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void ComputeShaderBuiltinSampler::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(sampler, "sampler");
    transfer.Transfer(bindPoint, "bindPoint");
}

template<class TransferFunction>
void ComputeShaderKernel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(cbs, "cbs");
    transfer.Transfer(textures, "textures");
    transfer.Transfer(builtinSamplers, "builtinSamplers");
    transfer.Transfer(inBuffers, "inBuffers");
    transfer.Transfer(outBuffers, "outBuffers");
    transfer.Transfer(code, "code");
    // The code is a byte array of any length, so the stream is realigned before whatever follows
    // it.
    transfer.Align();
}

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Kernels, "kernels");
    transfer.Transfer(m_ConstantBuffers, "constantBuffers");
}

IMPLEMENT_CLASS(ComputeShader)
IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

ComputeShader::ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

ComputeShader::~ComputeShader()
{
    ReleaseRuntimeState();
}

// Checks what the fixed 16-entry arrays and the constant block rely on. An offset beyond the end
// of its buffer passes here, because SetParameter tests the upper bound on each write.
bool ComputeShader::ValidateLayout() const
{
    if (m_ConstantBuffers.size() > static_cast<size_t>(kMaxSlots))
        return false;
    // Summed in 64 bits: two buffers of 2,000,000,000 bytes would overflow an int, but here they
    // give 4,000,000,000 and are refused.
    long long total = 0;
    for (const ComputeShaderCB& cb : m_ConstantBuffers)
    {
        if (cb.byteSize < 0)
            return false;
        total += cb.byteSize;
        for (const ComputeShaderParam& param : cb.params)
        {
            if (param.offset < 0)
                return false;
        }
    }
    if (total > std::numeric_limits<int>::max())
        return false;
    const size_t maxSlots = static_cast<size_t>(kMaxSlots);
    for (const ComputeShaderKernel& kernel : m_Kernels)
    {
        if (kernel.cbs.size() > maxSlots || kernel.textures.size() > maxSlots || kernel.builtinSamplers.size() > maxSlots ||
            kernel.inBuffers.size() > maxSlots || kernel.outBuffers.size() > maxSlots)
            return false;
    }
    return true;
}

void ComputeShader::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Frees what an earlier load built, so loading again does not leak device objects. It runs
    // before the check, so a refused shader is left with no state at all rather than with stale
    // state.
    ReleaseRuntimeState();
    // The records hold 16 entries of each kind and the offsets index the constant block: a file
    // that describes more, or sizes that do not add up, would write past them.
    if (!ValidateLayout())
    {
        ErrorStringObject("Compute shader has an invalid layout (too many constant buffers or resources, or bad sizes); it will not run",
                          GetInstanceID());
        return;
    }
    // Without a device the CPU-side state is still built, so parameters and bindings can be set,
    // but programs and constant buffer handles stay 0.
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;

    m_KernelStates.resize(m_Kernels.size());
    for (size_t k = 0; k < m_Kernels.size(); ++k)
    {
        const ComputeShaderKernel& kernel = m_Kernels[k];
        KernelState& state = m_KernelStates[k];
        state = KernelState();
        // Zero initialization is not enough here, because 0 is a valid bind point; -1 marks the
        // buffers this kernel does not use.
        for (int& bindPoint : state.cbBindPoints)
            bindPoint = -1;
        if (device != nullptr)
            state.program = device->CreateComputeProgram(kernel.code.data(), kernel.code.size());
        for (const ComputeShaderResource& cb : kernel.cbs)
        {
            // Finds the shader-wide index of the buffer by name, because the bind points are
            // stored in the order of m_ConstantBuffers and not in the kernel's own order. If the
            // kernel lists only the shader's third buffer, at bind point 0, then cbBindPoints[2]
            // becomes 0 and the rest stay -1. A name the shader does not declare is ignored.
            for (size_t i = 0; i < m_ConstantBuffers.size(); ++i)
            {
                if (m_ConstantBuffers[i].name == cb.name)
                {
                    state.cbBindPoints[i] = cb.bindPoint;
                    break;
                }
            }
        }
        for (size_t i = 0; i < kernel.textures.size(); ++i)
            state.textureBindPoints[i] = kernel.textures[i].bindPoint;
        for (size_t i = 0; i < kernel.builtinSamplers.size(); ++i)
        {
            const ComputeShaderBuiltinSampler& sampler = kernel.builtinSamplers[i];
            // Packs two values into one: bind point 2 with sampler 3 gives 0x00030002.
            state.samplers[i] = static_cast<unsigned>(sampler.bindPoint) | (static_cast<unsigned>(sampler.sampler) << 16);
        }
        for (size_t i = 0; i < kernel.inBuffers.size(); ++i)
            state.inBufferBindPoints[i] = kernel.inBuffers[i].bindPoint;
        // Held unsigned because SetTexture and SetBuffer use bit 31 as a flag.
        for (size_t i = 0; i < kernel.outBuffers.size(); ++i)
            state.outBufferBindPoints[i] = static_cast<UInt32>(kernel.outBuffers[i].bindPoint);
    }

    // Each buffer starts where the previous one ends, without padding: sizes 64 and 32 give
    // offsets 0 and 64 and a block of 96 bytes. The layout check keeps the total within an int, so
    // it cannot wrap.
    UInt32 total = 0;
    for (const ComputeShaderCB& cb : m_ConstantBuffers)
    {
        m_CBOffsets.push_back(total);
        m_CBSizes.push_back(static_cast<UInt32>(cb.byteSize));
        total += static_cast<UInt32>(cb.byteSize);
    }
    m_ConstantData.assign(total, 0);
    m_DirtyMask = 0;
    m_CBHandles.assign(m_ConstantBuffers.size(), 0);
    if (device != nullptr)
        device->CreateComputeConstantBuffers(static_cast<unsigned>(m_CBHandles.size()), m_CBSizes.data(), m_CBHandles.data());
}

// Used by both the destructor and a new load. Device objects go first, while their handles are
// still held; the lists are then cleared even when there is no device.
void ComputeShader::ReleaseRuntimeState()
{
    GfxDevice* device = IsGfxDevice() ? &GetGfxDevice() : nullptr;
    if (device != nullptr)
    {
        for (KernelState& state : m_KernelStates)
            device->DestroyComputeProgram(state.program);
        if (!m_CBHandles.empty())
            device->DestroyComputeConstantBuffers(static_cast<unsigned>(m_CBHandles.size()), m_CBHandles.data());
    }
    m_KernelStates.clear();
    m_CBHandles.clear();
    // Emptying the offsets is also how SetParameter recognizes a shader that declares constant
    // buffers but has no runtime state.
    m_CBOffsets.clear();
    m_CBSizes.clear();
    m_ConstantData.clear();
    m_DirtyMask = 0;
}

// The first match wins if two kernels share a name. The result indexes m_Kernels, and the same
// number selects the kernel in SetTexture, SetBuffer and Dispatch.
int ComputeShader::FindKernel(FastPropertyName name) const
{
    for (size_t i = 0; i < m_Kernels.size(); ++i)
    {
        if (m_Kernels[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

void ComputeShader::SetParameter(FastPropertyName name, const void* data, int byteCount)
{
    // Without runtime state (refused at load) there is no block to write into.
    if (byteCount < 0 || m_CBOffsets.size() != m_ConstantBuffers.size())
        return;
    for (size_t i = 0; i < m_ConstantBuffers.size(); ++i)
    {
        const ComputeShaderCB& cb = m_ConstantBuffers[i];
        for (const ComputeShaderParam& param : cb.params)
        {
            if (param.name != name)
                continue;
            // The sum is taken in 64 bits so that a large byteCount cannot overflow. In a 64-byte
            // buffer, 16 bytes at offset 48 end exactly at 64 and fit, while 20 bytes would end at
            // 68 and stop the call. Copies already made into earlier parameters remain.
            if (param.offset >= cb.byteSize || static_cast<long long>(param.offset) + byteCount > cb.byteSize)
                return;
            std::memcpy(m_ConstantData.data() + m_CBOffsets[i] + param.offset, data, static_cast<size_t>(byteCount));
            // One bit per constant buffer; the limit of 16 buffers keeps the shift within the
            // 32-bit mask.
            m_DirtyMask |= 1u << i;
        }
    }
}

void ComputeShader::SetTexture(int kernel, FastPropertyName name, TextureID texture)
{
    // Tests the number of states, not of kernels, so a shader refused at load rejects every index
    // here.
    if (kernel < 0 || kernel >= GetKernelStateCount())
        return;
    const ComputeShaderKernel& description = m_Kernels[kernel];
    KernelState& state = m_KernelStates[kernel];
    for (size_t i = 0; i < description.textures.size(); ++i)
    {
        if (description.textures[i].name == name)
        {
            state.textures[i] = texture;
            break;
        }
    }
    // Outputs are searched even after a texture match, since a name may appear in both lists.
    for (size_t i = 0; i < description.outBuffers.size(); ++i)
    {
        if (description.outBuffers[i].name == name)
        {
            state.outBufferTextures[i] = texture;
            // Marks the output slot as holding a texture: bind point 1 becomes 0x80000001.
            // SetBuffer clears the bit again, so the last setter called decides which kind is
            // used.
            state.outBufferBindPoints[i] |= 0x80000000u;
            break;
        }
    }
}

void ComputeShader::SetBuffer(int kernel, FastPropertyName name, ComputeBufferID buffer)
{
    if (kernel < 0 || kernel >= GetKernelStateCount())
        return;
    const ComputeShaderKernel& description = m_Kernels[kernel];
    KernelState& state = m_KernelStates[kernel];
    for (size_t i = 0; i < description.inBuffers.size(); ++i)
    {
        if (description.inBuffers[i].name == name)
        {
            state.inBuffers[i] = buffer;
            break;
        }
    }
    for (size_t i = 0; i < description.outBuffers.size(); ++i)
    {
        if (description.outBuffers[i].name == name)
        {
            state.outBuffers[i] = buffer;
            // Restores the plain bind point. The texture set earlier stays in outBufferTextures,
            // but the cleared bit says the buffer applies.
            state.outBufferBindPoints[i] &= ~0x80000000u;
            break;
        }
    }
}

void ComputeShader::Dispatch(int kernel, int x, int y, int z)
{
    // Tested before the kernel index, so an unsupported platform reports the error even for an
    // invalid kernel.
    if (!gGraphicsCaps.hasComputeShaders)
    {
        ErrorStringObject("Platform does not support compute shaders", GetInstanceID());
        return;
    }
    if (kernel < 0 || kernel >= GetKernelStateCount() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const ComputeShaderKernel& description = m_Kernels[kernel];
    KernelState& state = m_KernelStates[kernel];
    // Constants and resources must reach the device before the program starts. The whole block is
    // passed along with the dirty mask, sizes and offsets, so that the changed buffers can be told
    // apart.
    device.UpdateComputeConstantBuffers(static_cast<unsigned>(m_CBHandles.size()), m_CBHandles.data(), m_DirtyMask, m_ConstantData.size(),
                                        m_ConstantData.data(), m_CBSizes.data(), m_CBOffsets.data(), state.cbBindPoints);
    device.UpdateComputeResources(static_cast<unsigned>(description.textures.size()), state.textures, state.textureBindPoints,
                                  static_cast<unsigned>(description.builtinSamplers.size()), state.samplers,
                                  static_cast<unsigned>(description.inBuffers.size()), state.inBuffers, state.inBufferBindPoints,
                                  static_cast<unsigned>(description.outBuffers.size()), state.outBuffers, state.outBufferTextures,
                                  state.outBufferBindPoints);
    device.DispatchComputeProgram(state.program, static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<unsigned>(z));
    // Clears the flag only for buffers this kernel binds. If buffers 0 and 1 are dirty and the
    // kernel uses only 0, the mask goes from 3 to 2, and buffer 1 stays flagged for a later kernel
    // that binds it.
    for (size_t i = 0; i < m_CBHandles.size(); ++i)
    {
        if (state.cbBindPoints[i] >= 0)
            m_DirtyMask &= ~(1u << i);
    }
}
