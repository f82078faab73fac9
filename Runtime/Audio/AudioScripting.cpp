// Script audio: the unit a script component with OnAudioFilterRead gets (its read callback calls
// the script on the mixer thread), the two pinned float arrays that carry blocks of samples to
// scripts, and the PCM callbacks of clips that scripts fill (on the stream thread).
#include "Runtime/Audio/AudioScriptHooks.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptComponentHooks.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

// A script component's audio unit. The read callback touches only the filter array, the
// behaviour's enabled byte and its managed object.
struct AudioCustomFilter
{
    explicit AudioCustomFilter(MonoBehaviour& owner) : behaviour(&owner) { GetOrCreateDSP(); }
    virtual ~AudioCustomFilter() { ReleaseDSP(); }
    AudioKitDSP* GetOrCreateDSP();
    AudioKitDSP* GetDSP() const { return dsp; }
    void ReleaseDSP();

    ScriptingDomainPtr attachDomain = nullptr;
    AudioKitDSP* dsp = nullptr;
    MonoBehaviour* behaviour = nullptr;
    AudioSource* playingSource = nullptr;
};

namespace
{
AudioKitSystem* System()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetSystem() : nullptr;
}

// One pinned float array and its capacity.
struct PinnedArray
{
    ScriptingArrayPtr array = nullptr;
    uint32_t handle = 0;
    size_t capacity = 0;
};

class ScriptAudioBuffers
{
public:
    ScriptAudioBuffers(size_t readerCapacity, size_t filterCapacity)
    {
        Make(m_Reader, readerCapacity);
        Make(m_Filter, filterCapacity);
    }
    ~ScriptAudioBuffers()
    {
        for (PinnedArray* a : {&m_Reader, &m_Filter})
            if (a->handle != 0)
                FreeGCHandle(a->handle);
    }
    // The array with its length set to count in place; null when count is above its capacity.
    ScriptingArrayPtr GetFilterBuffer(size_t count) { return Take(m_Filter, count); }
    ScriptingArrayPtr GetReaderBuffer(size_t count) { return Take(m_Reader, count); }
    size_t ReaderCapacity() const { return m_Reader.capacity; }

private:
    static void Make(PinnedArray& a, size_t capacity)
    {
        a.array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemSingle), capacity);
        if (a.array == nullptr)
            return;
        a.handle = CreatePinnedGCHandle(reinterpret_cast<ScriptingObjectPtr>(a.array));
        a.capacity = capacity;
    }
    static ScriptingArrayPtr Take(PinnedArray& a, size_t count)
    {
        if (a.array == nullptr || count > a.capacity)
            return nullptr;
        SetScriptingArrayLengthInPlace(a.array, count);
        return a.array;
    }
    PinnedArray m_Reader, m_Filter;
};

// Set on the main thread while the kit's threads are stopped or before they need it.
std::atomic<ScriptAudioBuffers*> g_Buffers{nullptr};
// The capacities the running sound system asked for (floats); zero while it is stopped. The arrays
// are made from them as soon as a scripting manager exists: in the player the sound system starts
// while main data's managers load, before the scripting manager does. Main thread.
size_t g_ReaderCapacity = 0;
size_t g_FilterCapacity = 0;

// Each cause of a refused block is reported once, not once per block.
void ReportOnce(const char* cause)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    if (reported.insert(cause).second)
        ErrorString(cause);
}

// Attaches a kit thread for one callback (the main thread is attached already).
class CallbackAttachment
{
public:
    explicit CallbackAttachment(ScriptingDomainPtr domain)
    {
        if (Thread::CurrentThreadIsMainThread())
        {
            m_Usable = true;
            return;
        }
        m_Attached = domain != nullptr && AttachCurrentThreadToScripting(domain) != nullptr;
        m_Usable = m_Attached;
        if (!m_Usable)
            ReportOnce("An audio thread could not be attached to the scripting runtime: its scripts are not called.");
    }
    ~CallbackAttachment()
    {
        if (m_Attached)
            DetachCurrentThreadFromScripting();
    }
    bool Usable() const { return m_Usable; }

private:
    bool m_Attached = false;
    bool m_Usable = false;
};

int FilterRead(AudioKitDSPState* state, float* in, float* out, unsigned length, int inChannels, int)
{
    auto* filter = static_cast<AudioCustomFilter*>(state->pluginData);
    if (filter == nullptr || !filter->behaviour->GetEnabled())
        return kAudioKitOK;
    CallbackAttachment attachment(filter->attachDomain);
    if (!attachment.Usable())
        return kAudioKitOK; // the block passes through
    const size_t count = size_t(length) * size_t(std::max(0, inChannels));
    ScriptAudioBuffers* buffers = g_Buffers.load();
    ScriptingArrayPtr array = buffers != nullptr ? buffers->GetFilterBuffer(count) : nullptr;
    if (array == nullptr)
    {
        ReportOnce("An audio block is larger than the script filter array: it passes unfiltered.");
        return kAudioKitOK;
    }
    float* elements = static_cast<float*>(GetScriptingArrayStart(array, sizeof(float)));
    std::memcpy(elements, in, count * sizeof(float));
    ScriptingObjectPtr instance = filter->behaviour->GetInstance();
    if (instance == nullptr)
        return kAudioKitOK;
    ScriptingInvocation call(filter->behaviour->GetCallback(kAudioFilterReadMethod));
    call.object = instance;
    call.logContext = filter->behaviour;
    call.AddArray(array);
    call.AddInt(inChannels);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    // After an exception (logged by the call) the output keeps the input.
    if (exception == nullptr)
        std::memcpy(out, elements, count * sizeof(float));
    return kAudioKitOK;
}

void DestroyFilter(AudioCustomFilter* filter) { delete filter; }

void SetFilterBypass(AudioCustomFilter* filter, bool bypass)
{
    if (filter == nullptr)
        return;
    if (bypass)
    {
        if (filter->GetDSP() != nullptr)
            if (AudioKitSystem* system = System())
                system->SetDSPBypass(filter->GetDSP(), true);
        return;
    }
    if (AudioKitDSP* dsp = filter->GetOrCreateDSP())
        System()->SetDSPBypass(dsp, false);
}

AudioCustomFilter* CreateFilter(MonoBehaviour& behaviour) { return new AudioCustomFilter(behaviour); }

const AudioFilterHooks kFilterHooks = {&CreateFilter, &DestroyFilter, &SetFilterBypass};

MonoBehaviour* AsBehaviour(Component& component)
{
    return Object::IsDerivedFrom(component.GetClassID(), ClassID(MonoBehaviour)) ? static_cast<MonoBehaviour*>(&component) : nullptr;
}

AudioClip* ClipOfSound(AudioKitSound* sound)
{
    AudioKitSystem* system = System();
    void* user = nullptr;
    if (system == nullptr || system->GetSoundUserData(sound, &user) != kAudioKitOK)
        return nullptr;
    return static_cast<AudioClip*>(user);
}
} // namespace

AudioKitDSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (dsp == nullptr)
        if (AudioKitSystem* system = System())
        {
            AudioKitDSPDescription description;
            description.read = &FilterRead;
            description.userData = this;
            if (int result = system->CreateDSP(description, &dsp))
                ErrorString(AudioKitErrorString(result));
            // New units start bypassed until the component joins its update lists.
            if (dsp != nullptr)
                system->SetDSPBypass(dsp, true);
            EnsureScriptAudioBuffers();
        }
    attachDomain = GetCurrentScriptingDomain();
    return dsp;
}

void AudioCustomFilter::ReleaseDSP()
{
    if (dsp == nullptr)
        return;
    if (playingSource != nullptr)
        playingSource->Stop(true);
    if (AudioKitSystem* system = System())
        if (int result = system->ReleaseDSP(dsp))
            ErrorString(AudioKitErrorString(result));
    dsp = nullptr;
}

AudioKitDSP* GetScriptFilterUnit(Component& component, bool create)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    if (behaviour == nullptr)
        return nullptr;
    AudioCustomFilter* filter = create ? behaviour->GetOrCreateAudioCustomFilter() : behaviour->GetAudioCustomFilter();
    if (filter == nullptr)
        return nullptr;
    return create ? filter->GetOrCreateDSP() : filter->GetDSP();
}

void ReleaseScriptFilterUnit(Component& component)
{
    if (MonoBehaviour* behaviour = AsBehaviour(component))
        if (AudioCustomFilter* filter = behaviour->GetAudioCustomFilter())
            filter->ReleaseDSP();
}

void SetScriptFilterBypass(Component& component, bool bypass)
{
    MonoBehaviour* behaviour = AsBehaviour(component);
    AudioCustomFilter* filter = behaviour != nullptr ? behaviour->GetAudioCustomFilter() : nullptr;
    if (filter != nullptr && filter->GetDSP() != nullptr)
        System()->SetDSPBypass(filter->GetDSP(), bypass);
}

void SetScriptFilterPlayingSource(AudioKitDSP* unit, AudioSource* source)
{
    AudioKitSystem* system = System();
    void* user = nullptr;
    if (system == nullptr || unit == nullptr || system->GetDSPUserData(unit, &user) != kAudioKitOK || user == nullptr)
        return;
    static_cast<AudioCustomFilter*>(user)->playingSource = source;
}

void InstallAudioScriptFilterHooks() { SetAudioFilterHooks(&kFilterHooks); }

void CreateScriptAudioBuffers(size_t readerCapacity, size_t filterCapacity)
{
    DestroyScriptAudioBuffers();
    g_ReaderCapacity = readerCapacity;
    g_FilterCapacity = filterCapacity;
    EnsureScriptAudioBuffers();
}

void EnsureScriptAudioBuffers()
{
    if (g_Buffers.load() != nullptr || (g_ReaderCapacity == 0 && g_FilterCapacity == 0))
        return;
    if (!IsMonoRuntimeRunning() || GetScriptingManagerPtr() == nullptr)
        return;
    // Without the engine's script assembly the script manager holds no classes (the player stops
    // before any script runs): no array can be made.
    if (GetScriptingManager().GetCommonClass(kCommonSystemSingle) == nullptr)
        return;
    g_Buffers.store(new ScriptAudioBuffers(g_ReaderCapacity, g_FilterCapacity));
}

void DestroyScriptAudioBuffers()
{
    delete g_Buffers.exchange(nullptr);
    g_ReaderCapacity = g_FilterCapacity = 0;
}

int ScriptClipPCMRead(AudioKitSound* sound, void* data, unsigned length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return kAudioKitOK;
    CallbackAttachment attachment(static_cast<ScriptingDomainPtr>(clip->GetScriptDomain()));
    if (!attachment.Usable())
        return kAudioKitOK; // the kit's buffer stays silent
    ScriptingObjectPtr managed = GetManagedWrapper(clip);
    ScriptAudioBuffers* buffers = g_Buffers.load();
    auto method = static_cast<ScriptingMethodPtr>(clip->GetScriptReaderMethod());
    if (managed == nullptr || buffers == nullptr || method == nullptr)
        return kAudioKitOK;
    // A request above the reader array's capacity is served in parts.
    const size_t total = length / sizeof(float);
    for (size_t done = 0; done < total;)
    {
        const size_t count = std::min(total - done, buffers->ReaderCapacity());
        ScriptingArrayPtr array = buffers->GetReaderBuffer(count);
        if (array == nullptr)
            break;
        ScriptingInvocation call(method);
        call.object = managed;
        call.logContext = clip;
        call.AddArray(array);
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(&exception);
        if (exception == nullptr)
            std::memcpy(static_cast<float*>(data) + done, GetScriptingArrayStart(array, sizeof(float)), count * sizeof(float));
        done += count;
    }
    return kAudioKitOK;
}

int ScriptClipPCMSetPosition(AudioKitSound* sound, int, unsigned position, int)
{
    AudioClip* clip = ClipOfSound(sound);
    if (clip == nullptr)
        return kAudioKitOK;
    CallbackAttachment attachment(static_cast<ScriptingDomainPtr>(clip->GetScriptDomain()));
    if (!attachment.Usable())
        return kAudioKitOK;
    ScriptingObjectPtr managed = GetManagedWrapper(clip);
    auto method = static_cast<ScriptingMethodPtr>(clip->GetScriptPositionMethod());
    if (managed == nullptr || method == nullptr)
        return kAudioKitOK;
    ScriptingInvocation call(method);
    call.object = managed;
    call.logContext = clip;
    call.AddInt(int32_t(position));
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    return kAudioKitOK;
}
