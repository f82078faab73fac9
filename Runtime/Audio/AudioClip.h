#pragma once
// The audio asset (class 83): encoded or raw audio bytes, turned into a kit sound as the load type
// asks (decoded on load, kept compressed, or streamed), handing paused channels to sources.
// Main thread, except the sound creation on the loading thread (PrepareOnLoadingThread).

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/NamedObject.h"

#include <string>
#include <utility>
#include <vector>

class AudioSource;
class WWW;

// Load types ("m_Stream").
enum AudioClipLoadType
{
    kDecompressOnLoad = 0,
    kCompressedInMemory = 1,
    kStreamFromDisc = 2,
};

class AudioClip : public NamedObject
{
    REGISTER_DERIVED_CLASS(AudioClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioClip(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioClip() override;

    // Creates the sound unless the mode has bit 2 (the sound was made on the loading thread).
    void CompleteLoad(int mode) override;
    void PrepareOnLoadingThread();

    // The kit mode bits of this clip's sound.
    uint32_t CalculateMode() const;
    bool LoadSound();
    void ReleaseSound();
    // A paused channel playing this clip for the source; null without a sound.
    AudioKitChannelHandle CreateChannel(AudioSource* source);
    bool ReadyToPlay();
    // Script clips: the sound is a user sound of `lengthFrames` frames of 32-bit floats.
    bool InitScriptClip(const std::string& name, int lengthFrames, int channels, int frequency, bool is3D, bool stream,
                        AudioKitPCMReadCallback read = nullptr, AudioKitPCMSetPositionCallback setPosition = nullptr);
    void SetSound(AudioKitSound* sound);
    // A clip made from a web request: the type from the URL's extension when 0 is given; the sound
    // is made once the download is complete (or at once when the clip streams while downloading).
    bool SetFromWebStream(WWW* request, bool stream, int type);
    bool GetStreamWhileDownloading() const { return m_StreamWhileDownloading; }
    void* GetScriptDomain() const { return m_ScriptDomain; }
    bool IsScriptStream() const { return m_IsScriptClip && m_ScriptStream; }
    void* GetScriptReaderMethod() const { return m_ScriptReaderMethod; }
    void* GetScriptPositionMethod() const { return m_ScriptPositionMethod; }
    // The sound type of a URL's extension (lower-cased): 0 when it names none of the kit's.
    static int GetTypeFromExtension(const std::string& extension);
    // Downloaded Ogg Vorbis bytes, kept compressed in memory (type 14, format 2, 2D).
    bool SetFromOggVorbisBytes(const UInt8* data, size_t size);
    WWW* GetWebRequest() const { return m_WebRequest; }
    // Sample access in frames; false when refused (streamed sound, no sound, lock failure).
    bool GetData(float* data, int frameCount, int frameOffset);
    bool SetData(const float* data, int frameCount, int frameOffset);
    float GetLength() const;
    int GetSampleCount() const;
    int GetChannelCount() const { return m_Channels; }
    int GetFrequency() const { return m_Frequency; }
    int GetBitsPerSample() const { return m_BitsPerSample; }
    // After a sound-system restart: a sound again from the bytes, or the clip read again from its file.
    void ReloadAfterRestart();
    int GetRuntimeMemorySize() const override;

    AudioKitSound* GetSound() const { return m_Sound; }
    int GetLoadState() const { return m_LoadState; }
    size_t GetStreamInstanceCount() const { return m_StreamInstances.size(); }
    const std::string& GetStreamingResourcePath() const { return m_StreamingResourcePath; }

    // Serialized fields.
    int m_Format = 0;
    int m_Type = 0;
    bool m_3D = true;
    bool m_UseHardware = false;
    int m_Stream = 0;
    std::vector<UInt8> m_AudioData;

private:
    AudioKitSound* CreateSound();
    AudioKitSound* ReportCreation(AudioKitSound* sound) const;
    // The two regions of a lock over the sound's stored samples.
    struct LockedFrames
    {
        void* first = nullptr;
        void* second = nullptr;
        unsigned firstLength = 0, secondLength = 0, bytesPerSample = 0;
        UInt8* SampleAt(size_t index) const;
    };
    // The kit when the clip has a sound that is not streamed (else logs the message: null).
    AudioKitSystem* SystemForSampleAccess(const char* streamedError) const;
    bool LockFrames(AudioKitSystem& system, int frameCount, int frameOffset, LockedFrames& locked) const;
    size_t KitMemorySize(size_t kit) const;

    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    AudioKitSound* m_Sound = nullptr;
    int m_LoadState = 3;
    std::vector<std::pair<AudioKitSound*, AudioKitChannelHandle>> m_StreamInstances;
    // Bytes of a resource image the clip refers to without owning (null: m_AudioData holds them).
    const UInt8* m_ImageBytes = nullptr;
    size_t m_ImageSize = 0;
    int m_StreamingResourceOffset = 0;
    int m_StreamingResourceSize = 0;
    std::string m_StreamingResourcePath;
    WWW* m_WebRequest = nullptr;
    bool m_IsFromStreamSource = false;
    bool m_StreamWhileDownloading = false;
    // The kit's refusal of the download's bytes was logged.
    bool m_WebFailureReported = false;
    bool m_IsScriptClip = false;
    int m_ScriptLengthFrames = 0;
    bool m_ScriptStream = true;
    AudioKitPCMReadCallback m_ScriptRead = nullptr;
    AudioKitPCMSetPositionCallback m_ScriptSetPosition = nullptr;
    // The scripting domain current at the script clip's set-up and its two managed callbacks.
    void* m_ScriptDomain = nullptr;
    void* m_ScriptReaderMethod = nullptr;
    void* m_ScriptPositionMethod = nullptr;
};

int RegisterClass_AudioClip();
