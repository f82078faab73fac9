// Compute shaders and buffers: the runtime state built at load, parameter writes and their dirty
// bits, resource bindings, refused layouts, dispatch on devices without compute, buffer transfer
// sizes; and the program asset read as a text asset.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
void RegisterComputeClasses()
{
    RegisterClass_TextAsset();
    RegisterClass_ComputeShader();
    RegisterClass_CGProgram();
}

[[maybe_unused]] const bool kClassesAdded = [] {
    // The initializer runs during static initialization, so the classes are queued before a suite
    // starts the object model. Nothing reads the bool; it exists to give the lambda a place to
    // run.
    AddModuleClassRegistration(&RegisterComputeClasses);
    return true;
}();

class ComputeTest : public RecordingDeviceTest
{
protected:
    void TearDown() override
    {
        // Instance IDs are kept instead of pointers and resolved here, while the base fixture is
        // still up.
        for (SInt32 id : objects)
            DestroySingleObject(Object::IDToPointer(id));
        RecordingDeviceTest::TearDown();
    }
    ComputeShader* NewShader()
    {
        ComputeShader* shader = static_cast<ComputeShader*>(Object::CreateByClassID(ClassID(ComputeShader)));
        objects.push_back(shader->GetInstanceID());
        return shader;
    }
    static ComputeShaderParam Param(const char* name, int offset)
    {
        ComputeShaderParam param;
        param.name = FastPropertyName(name);
        param.offset = offset;
        return param;
    }
    static ComputeShaderResource Resource(const char* name, int bindPoint)
    {
        ComputeShaderResource resource;
        resource.name = FastPropertyName(name);
        resource.bindPoint = bindPoint;
        return resource;
    }
    // Buffer "A" (64 bytes: _Shared at 0, _Late at 56, _After at 60) and "B" (16 bytes: _Shared at 4);
    // kernel "Main" uses A at bind point 2, textures "_Tex" and "_Out", writes "_Out" and "_Result".
    ComputeShader* TwoBufferShader()
    {
        ComputeShader* shader = NewShader();
        ComputeShaderCB a;
        a.name = FastPropertyName("A");
        a.byteSize = 64;
        a.params = {Param("_Shared", 0), Param("_Late", 56), Param("_After", 60)};
        ComputeShaderCB b;
        b.name = FastPropertyName("B");
        b.byteSize = 16;
        b.params = {Param("_Shared", 4)};
        shader->GetConstantBuffers() = {a, b};
        ComputeShaderKernel kernel;
        kernel.name = FastPropertyName("Main");
        // "Missing" matches no constant buffer of the shader, and B is left out of the list, so
        // the load meets both kinds of mismatch.
        kernel.cbs = {Resource("A", 2), Resource("Missing", 5)};
        kernel.textures = {Resource("_Tex", 0), Resource("_Out", 1)};
        kernel.outBuffers = {Resource("_Out", 3), Resource("_Result", 4)};
        kernel.code = {1, 2, 3};
        shader->GetKernels() = {kernel};
        // The records above are plain data; this call builds the constant block and the kernel
        // states from them, so it has to come last.
        shader->CompleteLoad(0);
        return shader;
    }
    bool Contains(const std::string& text) { return console->Text().find(text) != std::string::npos; }

    std::vector<SInt32> objects;
};
} // namespace

TEST_F(ComputeTest, LoadingLaysOutTheConstantBlockAndTheKernelBindings)
{
    ComputeShader* shader = TwoBufferShader();
    ASSERT_EQ(shader->GetKernelStateCount(), 1);
    EXPECT_EQ(shader->FindKernel(FastPropertyName("Main")), 0);
    EXPECT_EQ(shader->FindKernel(FastPropertyName("Other")), -1);
    // The buffers lie end to end in one zeroed block: A takes bytes 0 to 63 and B bytes 64 to 79,
    // 80 in total.
    EXPECT_EQ(shader->GetConstantData(), std::vector<UInt8>(80, 0));
    const ComputeShader::KernelState& state = shader->GetKernelState(0);
    EXPECT_EQ(state.cbBindPoints[0], 2);
    // The kernel does not list B, and -1 marks a buffer without a bind point.
    EXPECT_EQ(state.cbBindPoints[1], -1);
    EXPECT_EQ(state.textureBindPoints[1], 1);
    EXPECT_EQ(state.outBufferBindPoints[1], 4u);

    // Named in both lists: both slots, and the out-buffer marked as a texture until a buffer comes.
    shader->SetTexture(0, FastPropertyName("_Out"), TextureID(77));
    EXPECT_EQ(state.textures[1].m_ID, 77);
    EXPECT_EQ(state.outBufferTextures[0].m_ID, 77);
    // This is bind point 3 with the top bit set. The bit says that the slot holds a texture, and
    // setting a buffer below takes it off again.
    EXPECT_EQ(state.outBufferBindPoints[0], 0x80000003u);
    shader->SetBuffer(0, FastPropertyName("_Out"), 9);
    EXPECT_EQ(state.outBuffers[0], 9);
    EXPECT_EQ(state.outBufferBindPoints[0], 3u);
    // There is no kernel 5, so the call must change nothing and the slot of "_Tex" in kernel 0
    // stays empty.
    shader->SetTexture(5, FastPropertyName("_Tex"), TextureID(1));
    EXPECT_EQ(state.textures[0].m_ID, 0);
}

TEST_F(ComputeTest, ParametersWriteEveryMatchUntilOneDoesNotFit)
{
    ComputeShader* shader = TwoBufferShader();
    const float value = 2.5f;
    shader->SetParameter(FastPropertyName("_Shared"), &value, 4);
    // One bit per constant buffer: bit 0 for A and bit 1 for B, since both have a "_Shared".
    EXPECT_EQ(shader->GetDirtyMask(), 3u);
    float readA, readB;
    std::memcpy(&readA, shader->GetConstantData().data(), 4);
    // B begins at byte 64 of the block and its "_Shared" lies 4 bytes in, so the copy is at byte
    // 68.
    std::memcpy(&readB, shader->GetConstantData().data() + 64 + 4, 4);
    EXPECT_EQ(readA, 2.5f);
    EXPECT_EQ(readB, 2.5f);

    // 56 + 16 > 64: refused, and nothing after it is written.
    const UInt8 bytes[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    shader->SetParameter(FastPropertyName("_Late"), bytes, 16);
    EXPECT_EQ(std::vector<UInt8>(shader->GetConstantData().begin() + 56, shader->GetConstantData().begin() + 64), std::vector<UInt8>(8, 0));
    // 56 + 8 is exactly the 64 bytes of A, so the write is accepted and reaches the buffer's last
    // byte, 63. It runs over "_After" at 60 as well: the limit is the buffer's size, not the next
    // parameter.
    shader->SetParameter(FastPropertyName("_Late"), bytes, 8);
    EXPECT_EQ(shader->GetConstantData()[63], 1);
}

TEST_F(ComputeTest, DispatchIsRefusedWithoutComputeSupport)
{
    ComputeShader* shader = TwoBufferShader();
    // The capability flag has not been set yet, so the dispatch must log the message and stop
    // before it reaches the device.
    shader->Dispatch(0, 1, 1, 1);
    EXPECT_TRUE(Contains("Platform does not support compute shaders"));
    EXPECT_EQ(Recorder().computeDispatches, 0);

    // Where compute runs, a dispatch sends the block and clears the bits of the buffers it uses.
    gGraphicsCaps.hasComputeShaders = true;
    const float value = 1.0f;
    shader->SetParameter(FastPropertyName("_Shared"), &value, 4);
    shader->Dispatch(0, 8, 8, 1);
    EXPECT_EQ(Recorder().computeDispatches, 1);
    // The write set both bits, mask 3. "Main" binds A alone, so bit 0 is cleared and B's bit stays
    // for a kernel that uses it, which leaves 2.
    EXPECT_EQ(shader->GetDirtyMask(), 2u);
    // A kernel index past the end is dropped even with compute support, so the count stays at 1.
    shader->Dispatch(3, 1, 1, 1);
    EXPECT_EQ(Recorder().computeDispatches, 1);
}

TEST_F(ComputeTest, LayoutsTheRecordsCannotHoldAreRefusedAtLoad)
{
    struct Case
    {
        const char* what;
        // The lambdas below capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*spoil)(ComputeShader&);
    };
    const Case cases[] = {
        {"17 textures", [](ComputeShader& s) { s.GetKernels()[0].textures.resize(17); }},
        {"17 out-buffers", [](ComputeShader& s) { s.GetKernels()[0].outBuffers.resize(17); }},
        {"17 samplers", [](ComputeShader& s) { s.GetKernels()[0].builtinSamplers.resize(17); }},
        {"17 constant buffers", [](ComputeShader& s) { s.GetConstantBuffers().resize(17); }},
        {"a negative size", [](ComputeShader& s) { s.GetConstantBuffers()[1].byteSize = -4; }},
        {"a negative offset", [](ComputeShader& s) { s.GetConstantBuffers()[0].params[1].offset = -8; }},
        {"sizes past 2^31", [](ComputeShader& s) {
             // Each size fits a signed 32-bit int, but the sum is 0xFFFFFFE0, past 0x7FFFFFFF. A
             // check of the single sizes would let this pair through.
             s.GetConstantBuffers()[0].byteSize = 0x7FFFFFF0;
             s.GetConstantBuffers()[1].byteSize = 0x7FFFFFF0;
         }},
    };
    for (const Case& c : cases)
    {
        ComputeShader* shader = TwoBufferShader();
        c.spoil(*shader);
        // TwoBufferShader has already loaded the shader once with a good layout. The second load
        // must therefore throw away the state of the first, not just decline to build a new one.
        shader->CompleteLoad(0);
        EXPECT_EQ(shader->GetKernelStateCount(), 0) << c.what;
        EXPECT_TRUE(shader->GetConstantData().empty()) << c.what;
        const float value = 1.0f;
        // A refused shader has neither a block nor kernels, so the setters must find nothing to
        // write and leave the mask at 0.
        shader->SetParameter(FastPropertyName("_Shared"), &value, 4);
        shader->SetTexture(0, FastPropertyName("_Tex"), TextureID(1));
        EXPECT_EQ(shader->GetDirtyMask(), 0u) << c.what;
    }
    // The text is searched once after the loop, so this shows that the message was logged, not
    // that it was logged for each case.
    EXPECT_TRUE(Contains("Compute shader has an invalid layout"));
}

TEST_F(ComputeTest, TheSerializedFormRoundTrips)
{
    ComputeShader* shader = TwoBufferShader();
    shader->SetName("Blur");
    const std::vector<UInt8> bytes = WriteObjectBytes(*shader);
    // The kernel's code is three bytes long, so the total is a multiple of four only if the stream
    // pads it.
    EXPECT_EQ(bytes.size() % 4, 0u);
    ComputeShader* read = NewShader();
    EXPECT_EQ(ReadObjectBytes(*read, bytes), bytes.size());
    // Reading fills in the records; the 80-byte block checked at the end is built here.
    read->CompleteLoad(0);
    EXPECT_STREQ(read->GetName(), "Blur");
    ASSERT_EQ(read->GetKernels().size(), 1u);
    EXPECT_EQ(read->GetKernels()[0].code, (std::vector<UInt8>{1, 2, 3}));
    EXPECT_EQ(read->GetKernels()[0].outBuffers[1].name, FastPropertyName("_Result"));
    ASSERT_EQ(read->GetConstantBuffers().size(), 2u);
    EXPECT_EQ(read->GetConstantBuffers()[0].params[1].offset, 56);
    EXPECT_EQ(read->GetConstantData().size(), 80u);
}

TEST_F(ComputeTest, BufferTransfersAreWholeElementsOfTheBuffer)
{
    // Four elements of four bytes make a buffer of 16 bytes.
    ComputeBuffer buffer(4, 4, 0);
    EXPECT_NE(buffer.GetBufferID(), 0);
    const std::vector<UInt8> data(100, 7);
    std::vector<UInt8> out(100);
    struct Case
    {
        size_t bytes;
        size_t sent;
    };
    // 10 bytes hold two whole elements, so 8 are sent; 100 are cut to the buffer's 16; 3 do not
    // fill one element, yet the device still gets a call, with size 0.
    for (const Case& c : {Case{10, 8}, Case{100, 16}, Case{3, 0}})
    {
        Recorder().computeBytesSent.clear();
        buffer.SetData(data.data(), c.bytes);
        ASSERT_EQ(Recorder().computeBytesSent.size(), 1u);
        EXPECT_EQ(Recorder().computeBytesSent[0], c.sent) << c.bytes;
    }
    Recorder().computeBytesSent.clear();
    // Null data or a size of zero ends before the device, unlike the 3-byte case above, which is
    // recorded as a transfer of 0.
    buffer.SetData(nullptr, 16);
    buffer.SetData(data.data(), 0);
    EXPECT_TRUE(Recorder().computeBytesSent.empty());
    buffer.GetData(out.data(), 12);
    EXPECT_EQ(Recorder().computeBytesRead, std::vector<size_t>{12});

    ComputeBuffer counter(4, 4, 2);
    ComputeBuffer plainCounter(4, 4, 1);
    // The first argument is the source. Buffers created with 0 or 1 as their last argument have no
    // count to give, so neither call copies. Of the next two calls, from the one created with 2,
    // the one without a destination is dropped.
    ComputeBuffer::CopyCount(&buffer, &counter, 0);
    ComputeBuffer::CopyCount(&plainCounter, &counter, 0);
    EXPECT_EQ(Recorder().computeCountCopies, 0);
    ComputeBuffer::CopyCount(&counter, &buffer, 4);
    ComputeBuffer::CopyCount(&counter, nullptr, 4);
    EXPECT_EQ(Recorder().computeCountCopies, 1);
}

TEST_F(ComputeTest, AProgramAssetReadsLikeATextAsset)
{
    TextAsset* text = static_cast<TextAsset*>(Object::CreateByClassID(ClassID(TextAsset)));
    objects.push_back(text->GetInstanceID());
    text->SetName("Lit");
    text->SetScriptText("program text");
    text->SetPathName("Assets/Lit.cg");
    CGProgram* program = static_cast<CGProgram*>(Object::CreateByClassID(ClassID(CGProgram)));
    objects.push_back(program->GetInstanceID());
    const std::vector<UInt8> bytes = WriteObjectBytes(*text);
    // The bytes were written by a TextAsset, so reading them to the last byte and writing the same
    // ones back shows that both classes share one layout.
    EXPECT_EQ(ReadObjectBytes(*program, bytes), bytes.size());
    EXPECT_EQ(WriteObjectBytes(*program), bytes);
    EXPECT_EQ(program->GetScriptText(), "program text");
    EXPECT_EQ(program->GetPathName(), "Assets/Lit.cg");
    EXPECT_EQ(program->GetScriptClassName(), "");
    EXPECT_TRUE(Object::IsDerivedFrom(ClassID(CGProgram), ClassID(TextAsset)));
}
