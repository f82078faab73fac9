/*
 * Drives the audio manager by hand, so a test decides how many frames are mixed and gets them back
 * as samples. MakeFakeOutput reads the g_ globals when an output is created, so a test changes
 * them before StartManager. StartManager in turn comes before Kit and Mix, which dereference
 * m_Manager. Objects made by the helpers are remembered by instance ID, and TearDown destroys them
 * ahead of the manager. The free functions split and search the captured mix.
 */
#pragma once
// The audio component fixture: the object model with the audio classes, a manager over a stepped
// kit with a fake output, and makers of clips, sources and listeners.
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/AudioKit/KitFixtures.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

int RegisterClass_TimeManager();

using objectmodeltest::DestroyGameObject;
using objectmodeltest::MakeGameObject;
using objectmodeltest::TransformOf;

namespace audiotest
{
constexpr int kRate = AudioKitSystem::kDefaultSampleRate;

// An output with a chosen number of devices and speaker mode, pushed or pulled as a sound device's.
class FakeDriverOutput : public AudioKitOutput
{
public:
    FakeDriverOutput(int drivers, int speakerMode, bool opens, bool pulls)
        : m_Drivers(drivers), m_SpeakerMode(speakerMode), m_Opens(opens), m_Pulls(pulls)
    {
    }
    // The arguments are ignored, so the test's choice alone decides whether the output opens.
    bool Open(int, int, int, AudioKitSystem&) override { return m_Opens; }
    void Write(const float*, size_t) override {}
    void Close() override {}
    bool PullsMix() const override { return m_Pulls; }
    int GetDriverCount() const override { return m_Drivers; }
    int GetDriverSpeakerMode() const override { return m_SpeakerMode; }

private:
    int m_Drivers, m_SpeakerMode;
    bool m_Opens, m_Pulls;
};

// The factory takes no arguments, so a test passes its choices through these globals.
inline int g_Drivers = 1;
inline int g_DriverSpeakerMode = 2;
inline bool g_OutputOpens = true;
inline bool g_OutputPulls = false;
inline std::unique_ptr<AudioKitOutput> MakeFakeOutput()
{
    return std::make_unique<FakeDriverOutput>(g_Drivers, g_DriverSpeakerMode, g_OutputOpens, g_OutputPulls);
}

inline std::vector<unsigned char> Wav16(const std::vector<float>& samples, int channels = 1)
{
    std::vector<unsigned char> data;
    // Samples must lie within -1 to 1 to fit 16 bits: 1.0 becomes 32767 and 0.5 becomes 16384,
    // since 16383.5 rounds away from zero. The step through uint16_t keeps a negative sample's
    // sign from filling the upper half of the 32-bit value.
    for (float s : samples)
        PutLE(data, uint32_t(uint16_t(int16_t(std::lround(s * 32767.0f)))), 2);
    return MakeWav(1, channels, kRate, 16, data);
}

class Audio : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        objectmodeltest::StartObjectModel([] {
            RegisterBehaviourManagerCallbacks();
            RegisterDynamicsClasses();
            RegisterAudioClasses();
            RegisterClass_TimeManager();
        });
    }

    void SetUp() override
    {
        // These globals and the injected failures outlive a test, so each test begins by putting
        // them back.
        g_Drivers = 1;
        g_DriverSpeakerMode = 2;
        g_OutputOpens = true;
        g_OutputPulls = false;
        AudioKitClearInjectedFailures();
        AudioManager::SetOutputFactory(&MakeFakeOutput);
    }

    void TearDown() override
    {
        // Newest first, so a source goes before the clip that was made for it. The ID is looked up
        // again here, and one that no longer finds an object is passed over.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(*it)))
                DestroyGameObject(gameObject);
            else if (Object* object = Object::IDToPointer(*it))
                DestroySingleObject(object);
        m_Objects.clear();
        if (m_Manager != nullptr)
        {
            // Emptied before the manager is destroyed, so the slot is not left pointing at a dead
            // object.
            SetManagerSlot(ManagerContext::kAudioManager, nullptr);
            DestroySingleObject(m_Manager);
            m_Manager = nullptr;
        }
        AudioKitClearInjectedFailures();
    }

    AudioManager& StartManager()
    {
        m_Manager = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
        // The slot is filled before CompleteLoad, so code reached during the load can find the
        // manager there. A second call in one test needs the first manager destroyed beforehand,
        // because m_Manager is overwritten.
        SetManagerSlot(ManagerContext::kAudioManager, m_Manager);
        m_Manager->CompleteLoad(0);
        return *m_Manager;
    }
    AudioKitSystem& Kit() { return *m_Manager->GetSystem(); }

    AudioClip& MakeClip(const std::vector<unsigned char>& bytes, bool is3D, int stream = 0)
    {
        AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
        clip->Reset();
        clip->SetName("Tone");
        // The data and settings go in before CompleteLoad, so that the load works from them.
        clip->m_AudioData.assign(bytes.begin(), bytes.end());
        clip->m_3D = is3D;
        clip->m_Stream = stream;
        clip->CompleteLoad(0);
        m_Objects.push_back(clip->GetInstanceID());
        return *clip;
    }

    AudioSource& MakeSource(AudioClip* clip, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f), const char* name = "Source")
    {
        GameObject* gameObject = MakeGameObject(name);
        m_Objects.push_back(gameObject->GetInstanceID());
        TransformOf(*gameObject).SetLocalPosition(position);
        AudioSource* source = static_cast<AudioSource*>(AddComponent(*gameObject, ClassID(AudioSource)));
        // Cleared before Activate, so a source stays silent until the test plays it.
        source->m_PlayOnAwake = false;
        source->SetAudioClip(clip);
        gameObject->Activate();
        return *source;
    }

    AudioListener& MakeListener(const Vector3f& position, const char* name = "Ears")
    {
        GameObject* gameObject = MakeGameObject(name);
        m_Objects.push_back(gameObject->GetInstanceID());
        TransformOf(*gameObject).SetLocalPosition(position);
        AudioListener* listener = static_cast<AudioListener*>(AddComponent(*gameObject, ClassID(AudioListener)));
        gameObject->Activate();
        return *listener;
    }

    // Runs the manager's frame update and mixes `frames` frames into the capture.
    std::vector<float> Mix(size_t frames)
    {
        // The update comes first so that plays and moves made since the last call reach the kit
        // before the frames are mixed. With stereo output, 256 frames return 512 values.
        m_Manager->Update();
        Kit().SetCapture(true);
        Kit().Step(frames);
        return Kit().TakeCapture();
    }

    AudioManager* m_Manager = nullptr;
    std::vector<SInt32> m_Objects;
};

// The left (side 0) or right (side 1) channel of an interleaved stereo capture.
inline std::vector<float> Side(const std::vector<float>& stereo, size_t side)
{
    std::vector<float> one;
    for (size_t i = side; i < stereo.size(); i += 2)
        one.push_back(stereo[i]);
    return one;
}
inline std::vector<float> Left(const std::vector<float>& stereo) { return Side(stereo, 0); }
inline std::vector<float> Right(const std::vector<float>& stereo) { return Side(stereo, 1); }

inline size_t FirstNonZero(const std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0.0f)
            return i;
    // An entirely silent input gives its size, an index past the last sample.
    return samples.size();
}
} // namespace audiotest

using namespace audiotest;
