#pragma once
// A compute shader asset (class 72): precompiled kernels with their constant buffers and resource
// bindings. Loading makes one device program per kernel and one device constant buffer per
// declared buffer; scripts set parameters, textures and buffers and dispatch kernels. Neither
// OpenGL ES device runs compute programs, so dispatching is refused there. Main thread only.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <memory>
#include <vector>

struct ComputeShaderParam
{
    FastPropertyName name;
    int type = 0;
    int offset = 0; // bytes into its constant buffer
    int arraySize = 0;
    int rowCount = 0;
    int colCount = 0;

    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int byteSize = 0;
    std::vector<ComputeShaderParam> params;

    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderResource
{
    FastPropertyName name;
    int bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderBuiltinSampler
{
    int sampler = 0;
    int bindPoint = 0;

    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    std::vector<ComputeShaderResource> cbs; // the constant buffers it uses, and where
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<UInt8> code;

    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ComputeShader : public NamedObject
{
    REGISTER_DERIVED_CLASS(ComputeShader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Constant buffers of a shader, and entries of each resource list of a kernel.
    static const int kMaxSlots = 16;

    // What a kernel is bound to; texture and buffer slots are 0 until set.
    struct KernelState
    {
        ComputeProgramHandle program = 0;
        int cbBindPoints[kMaxSlots] = {};           // per constant buffer of the shader; -1: unused
        int textureBindPoints[kMaxSlots] = {};
        TextureID textures[kMaxSlots] = {};
        unsigned samplers[kMaxSlots] = {};          // bind point | (sampler << 16)
        int inBufferBindPoints[kMaxSlots] = {};
        ComputeBufferID inBuffers[kMaxSlots] = {};
        UInt32 outBufferBindPoints[kMaxSlots] = {}; // bit 31 while a texture is bound there
        ComputeBufferID outBuffers[kMaxSlots] = {};
        TextureID outBufferTextures[kMaxSlots] = {};
    };

    ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ComputeShader() override;

    // Builds the runtime state: programs, constant buffers, bindings. A shader whose lists do not
    // fit the records, or whose sizes and offsets are negative or overflow, is refused with an error
    // and gets none.
    void CompleteLoad(int mode) override;

    // -1 when no kernel has the name.
    int FindKernel(FastPropertyName name) const;
    // Writes the bytes into every parameter of that name, buffer by buffer, until one does not fit.
    void SetParameter(FastPropertyName name, const void* data, int byteCount);
    void SetTexture(int kernel, FastPropertyName name, TextureID texture);
    void SetBuffer(int kernel, FastPropertyName name, ComputeBufferID buffer);
    void Dispatch(int kernel, int x, int y, int z);

    std::vector<ComputeShaderKernel>& GetKernels() { return m_Kernels; }
    std::vector<ComputeShaderCB>& GetConstantBuffers() { return m_ConstantBuffers; }
    int GetKernelStateCount() const { return static_cast<int>(m_KernelStates.size()); }
    const KernelState& GetKernelState(int kernel) const { return m_KernelStates[kernel]; }
    UInt32 GetDirtyMask() const { return m_DirtyMask; }
    const std::vector<UInt8>& GetConstantData() const { return m_ConstantData; }
    const std::vector<ConstantBufferHandle>& GetConstantBufferHandles() const { return m_CBHandles; }

private:
    bool ValidateLayout() const;
    void ReleaseRuntimeState();

    std::vector<ComputeShaderKernel> m_Kernels;
    std::vector<ComputeShaderCB> m_ConstantBuffers;

    std::vector<KernelState> m_KernelStates;
    std::vector<UInt8> m_ConstantData;
    UInt32 m_DirtyMask = 0;
    std::vector<UInt32> m_CBOffsets;
    std::vector<UInt32> m_CBSizes;
    std::vector<ConstantBufferHandle> m_CBHandles;
};

int RegisterClass_ComputeShader();
