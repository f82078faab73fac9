/*
 * Plays and captures sound through SDL, calling it by way of the function table that ShellSDL()
 * returns. Each Open checks its arguments, starts the audio subsystem, opens a paused device,
 * fills in the object and only then lets the device run. From then on SDL's device thread enters
 * the static Callback, which passes whole frames to the caller's function. No lock guards the
 * fields, so what the callback reads must be set before the device is unpaused.
 */
#include "ShellAudioDevice.h"

#include "Platform/Shell/ShellSDL.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// The audio subsystem is initialised for as long as a device is open or a count is taken.
struct AudioSubsystem
{
    const ShellSDLFunctions* sdl = ShellSDL();
    // SDL counts subsystem starts, so this short start and its matching quit leave a device that
    // is already open running.
    bool ok = sdl != nullptr && sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
    ~AudioSubsystem()
    {
        if (ok)
            sdl->QuitSubSystem(SDL_INIT_AUDIO);
    }
};
} // namespace

int ShellAudioDevice::GetOutputDeviceCount()
{
    AudioSubsystem audio;
    if (!audio.ok)
        return 0;
    const int count = audio.sdl->GetNumAudioDevices(0);
    // Drivers that cannot list devices (count < 0) still open the default one.
    return count < 0 ? 1 : count;
}

void ShellAudioDevice::Callback(void* userData, unsigned char* stream, int bytes)
{
    auto* self = static_cast<ShellAudioDevice*>(userData);
    // A frame holds one sample for each channel: with 2 channels it is 8 bytes, so a 4096-byte
    // buffer asks for 512 frames.
    const size_t frameBytes = sizeof(float) * size_t(self->m_Channels);
    if (bytes <= 0 || frameBytes == 0)
        return;
    self->m_Pull(self->m_User, reinterpret_cast<float*>(stream), size_t(bytes) / frameBytes);
}

std::unique_ptr<ShellAudioDevice> ShellAudioDevice::Open(int sampleRate, int channels, int blockFrames,
                                                         ShellAudioPullFunction pull, void* userData)
{
    if (pull == nullptr || sampleRate <= 0 || channels < 1 || channels > 8 || blockFrames < 1 || blockFrames > 65536)
        return nullptr;
    const ShellSDLFunctions* sdl = ShellSDL();
    if (sdl == nullptr)
    {
        ErrorString(std::string("Could not start the audio driver: ") + ShellSDLLoadError());
        return nullptr;
    }
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        ErrorString(std::string("Could not start the audio driver: ") + sdl->GetError());
        return nullptr;
    }
    std::unique_ptr<ShellAudioDevice> device(new ShellAudioDevice());
    device->m_Pull = pull;
    device->m_User = userData;
    SDL_AudioSpec want, have;
    std::memset(&want, 0, sizeof want);
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    // The field is 16 bits wide, so 65536 would wrap to 0; larger requests are held to 32768.
    want.samples = static_cast<Uint16>(std::min(blockFrames, 32768));
    want.callback = &ShellAudioDevice::Callback;
    // SDL keeps this raw pointer. The object is on the heap, so returning the unique_ptr does not
    // change its address.
    want.userdata = device.get();
    // The device converts rate and channels itself, so the mixer's format always holds.
    const SDL_AudioDeviceID id = sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0)
    {
        ErrorString(std::string("Could not open the audio device: ") + sdl->GetError());
        // m_Device is still 0, so the destructor will do nothing and the subsystem has to be
        // released here.
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    device->m_Device = id;
    device->m_SampleRate = sampleRate;
    device->m_Channels = channels;
    device->m_BlockFrames = have.samples;
    // SDL opens devices paused; starting last means the first callback finds m_Pull, m_User and
    // m_Channels set.
    sdl->PauseAudioDevice(id, 0);
    return device;
}

// The userData given to Open must stay valid until this returns, because the device thread can be
// inside m_Pull until the close.
ShellAudioDevice::~ShellAudioDevice()
{
    if (m_Device == 0)
        return;
    // An open device was opened through the library.
    const ShellSDLFunctions& sdl = *ShellSDL();
    sdl.CloseAudioDevice(m_Device); // waits for a running callback
    sdl.QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<std::string> ShellAudioCapture::GetCaptureDeviceNames()
{
    std::vector<std::string> names;
    AudioSubsystem audio;
    if (!audio.ok)
        return names;
    const int count = audio.sdl->GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
    {
        const char* name = audio.sdl->GetAudioDeviceName(i, 1);
        // A device without a name still gets an entry, so positions in the list match the indexes
        // SDL uses.
        names.push_back(name != nullptr ? name : "");
    }
    return names;
}

void ShellAudioCapture::Callback(void* userData, unsigned char* stream, int bytes)
{
    auto* self = static_cast<ShellAudioCapture*>(userData);
    const size_t frameBytes = sizeof(short) * size_t(self->m_Channels);
    if (bytes <= 0 || frameBytes == 0)
        return;
    self->m_Push(self->m_User, reinterpret_cast<const short*>(stream), size_t(bytes) / frameBytes);
}

std::unique_ptr<ShellAudioCapture> ShellAudioCapture::Open(int device, int sampleRate, int channels, ShellAudioPushFunction push, void* userData)
{
    if (push == nullptr || sampleRate <= 0 || channels < 1 || channels > 8 || device < 0)
        return nullptr;
    const ShellSDLFunctions* sdl = ShellSDL();
    if (sdl == nullptr || sdl->InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    // An index past the end or a device without a name is refused, because SDL would take a null
    // name as a request for the default device.
    const char* name = device < sdl->GetNumAudioDevices(1) ? sdl->GetAudioDeviceName(device, 1) : nullptr;
    if (name == nullptr)
    {
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<ShellAudioCapture> capture(new ShellAudioCapture());
    capture->m_Push = push;
    capture->m_User = userData;
    capture->m_Channels = channels;
    SDL_AudioSpec want, have;
    std::memset(&want, 0, sizeof want);
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = &ShellAudioCapture::Callback;
    want.userdata = capture.get();
    const SDL_AudioDeviceID id = sdl->OpenAudioDevice(name, 1, &want, &have, 0);
    if (id == 0)
    {
        ErrorString(std::string("Could not open the capture device: ") + sdl->GetError());
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    capture->m_Device = id;
    sdl->PauseAudioDevice(id, 0);
    return capture;
}

ShellAudioCapture::~ShellAudioCapture()
{
    if (m_Device == 0)
        return;
    const ShellSDLFunctions& sdl = *ShellSDL();
    // The device is closed before the subsystem is released, so no callback can still be using
    // this object when its memory goes.
    sdl.CloseAudioDevice(m_Device);
    sdl.QuitSubSystem(SDL_INIT_AUDIO);
}
