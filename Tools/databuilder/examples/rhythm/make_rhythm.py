#!/usr/bin/env python3
"""Writes rhythm.json and its sounds beside this script: a tap-to-the-beat game of one scene, all
about sound. Music at 120 beats a minute (music.wav, streamed from disc) sets the beat; markers
fall to a line in time with the music's own clock (AudioSource.timeSamples), and a tap on the line
scores when it lands on a beat: a hit (hit.ogg) played with PlayOneShot, a clap (clap.mp3) scheduled
on the next beat with PlayScheduled and its answer half a beat later with PlayDelayed. A script
filter (OnAudioFilterRead) clicks a metronome on every beat; a hum the script makes
(AudioClip.Create with a reader callback) circles the listener through a low-pass filter, fading
by a rolloff curve of its own; a tracker bass line (bass.mod) plays inside a reverb zone. GUI
sliders change the music's pitch and volume; Pause pauses the listener and the game's time. Build
and play it (see Tools/databuilder/README.md, "A game of sound"):

    python3 Tools/databuilder/examples/rhythm/make_rhythm.py      # needs ffmpeg for hit.ogg and clap.mp3
    mkdir -p build/RhythmData/Managed && cp build/Data/Managed/IlvarEngine.dll build/RhythmData/Managed/
    mcs -target:library -out:build/RhythmData/Managed/Rhythm.dll -r:build/RhythmData/Managed/IlvarEngine.dll Tools/databuilder/examples/rhythm/Scripts/*.cs
    build/Tools/databuilder/ilvar-databuilder --managed build/RhythmData/Managed Tools/databuilder/examples/rhythm/rhythm.json build/RhythmData
    build/Classes/ilvar-player --data build/RhythmData --window 480x720
"""

import json
import math
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "walker"))
import make_walker as walker  # noqa: E402  (its File helper)

BUILTIN = "Library/ilvar default resources"
CUBE = {"file": BUILTIN, "local": 10202}
SPHERE = {"file": BUILTIN, "local": 10207}
ASSETS = "sharedassets0.assets"

RATE = 22050
BEAT = 0.5  # seconds: 120 beats a minute
BEATS = 8   # the music's loop

SCRIPTS = ["Rhythm", "Metronome", "Orbiter", "RhythmAutopilot"]
SCRIPT = {name: i + 1 for i, name in enumerate(SCRIPTS)}
MATERIALS = {"Floor": [0.2, 0.2, 0.3, 1], "Orbiter": [0.3, 0.9, 0.6, 1], "Speaker": [0.9, 0.4, 0.2, 1]}
MATERIAL = {name: 20 + i for i, name in enumerate(MATERIALS)}
MUSIC_CLIP, HIT_CLIP, CLAP_CLIP, BASS_CLIP = 40, 41, 42, 43


class File(walker.File):
    materials = MATERIAL
    scripts = SCRIPT


def key(time, value):
    return {"time": time, "value": value, "inSlope": 0, "outSlope": 0}


def scene():
    f = File("mainData")
    f.add("PlayerSettings", {"companyName": "Ilvar", "productName": "Rhythm"}, local=1)
    f.add("InputManager", {}, local=2)
    f.add("TagManager", {}, local=3)
    f.add("AudioManager", {}, local=4)
    f.add("MonoManager", {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "Rhythm.dll"]}, local=6)
    f.add("RenderManager", {}, local=7)
    f.add("TimeManager", {}, local=8)
    f.add("BuildSettings", {"levels": ["Assets/Beat.scene"]}, local=12)
    f.add("QualitySettings", {}, local=13)
    f.add("RenderSettings", {"m_AmbientLight": [0.4, 0.4, 0.45, 1]})

    floor = f.game_object("Floor", (0, -0.5, 0), scale=(12, 1, 12))
    f.shape(floor, CUBE, "Floor")
    sun = f.game_object("Sun", (0, 10, 0), rotation=(0.4460149, 0.2295753, -0.1195093, 0.8567867))
    f.component(sun, "Light", {"m_Enabled": 1, "m_Type": 1, "m_Color": [1, 0.96, 0.9, 1], "m_Intensity": 0.6})

    # The listener sits on the camera; the music and the hits are 2D sounds on it. The music starts
    # from the script (PlayScheduled), so that the beat's first sample is known.
    camera = f.game_object("Main Camera", (0, 8, -8), rotation=(0.3826834, 0, 0, 0.9238795), tag=5)
    f.component(camera, "Camera", {"m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.08, 0.06, 0.14, 1],
                                   "field of view": 60, "near clip plane": 0.3, "far clip plane": 100})
    f.component(camera, "AudioListener", {"m_Enabled": True})
    music = f.component(camera, "AudioSource", {"m_Enabled": True, "m_audioClip": {"file": ASSETS, "local": MUSIC_CLIP},
                                                "m_PlayOnAwake": False, "Loop": True, "m_Volume": 0.6})

    # The hits' source: one-shots and the scheduled claps, with an echo behind them.
    hits = f.game_object("Hits", (0, 8, -8))
    hit_source = f.component(hits, "AudioSource", {"m_Enabled": True, "m_audioClip": {"file": ASSETS, "local": CLAP_CLIP},
                                                   "m_PlayOnAwake": False, "m_Volume": 0.8})
    f.component(hits, "AudioEchoFilter", {"m_Enabled": True, "m_Delay": 120, "m_DecayRatio": 0.3, "m_WetMix": 0.4, "m_DryMix": 1})

    # The metronome: a source without a clip plays its script filter.
    metronome = f.game_object("Metronome", (0, 8, -8))
    metronome_source = f.component(metronome, "AudioSource", {"m_Enabled": True, "m_PlayOnAwake": False, "m_Volume": 0.5})
    metronome_script = f.script(metronome, "Metronome")

    # The hum circles the listener (its position below the camera) at 3 m, fading by its curve
    # from full at 1 m to nothing at 12 m, through a low-pass filter.
    orbiter = f.game_object("Orbiter", (3, 1, 0), scale=(0.6, 0.6, 0.6))
    f.shape(orbiter, SPHERE, "Orbiter")
    orbiter_source = f.component(orbiter, "AudioSource", {
        "m_Enabled": True, "m_PlayOnAwake": False, "Loop": True, "m_Volume": 0.7, "rolloffMode": 2,
        "MinDistance": 1, "MaxDistance": 12,
        "rolloffCustomCurve": {"m_Curve": [key(0, 1), key(1 / 12, 1), key(1, 0)], "m_PreInfinity": 2, "m_PostInfinity": 2}})
    f.component(orbiter, "AudioLowPassFilter", {"m_Enabled": True, "m_CutoffFrequency": 1500, "m_LowpassResonanceQ": 1})
    orbiter_script = f.script(orbiter, "Orbiter", {"centre": [0, 1, -2], "radius": 3})

    # The bass line plays from a speaker in a hall: a reverb zone round it.
    speaker = f.game_object("Speaker", (0, 0.5, 3))
    f.shape(speaker, CUBE, "Speaker")
    f.component(speaker, "AudioSource", {"m_Enabled": True, "m_audioClip": {"file": ASSETS, "local": BASS_CLIP},
                                         "m_PlayOnAwake": True, "Loop": True, "m_Volume": 0.35, "rolloffMode": 1,
                                         "MinDistance": 4, "MaxDistance": 30})
    f.component(speaker, "AudioReverbZone", {"m_Enabled": True, "m_MinDistance": 6, "m_MaxDistance": 20, "m_ReverbPreset": 9})

    game = f.script(camera, "Rhythm", {"music": music, "hits": hit_source, "metronome": metronome_script,
                                "metronomeSource": metronome_source, "orbiter": orbiter_script,
                                "orbiterSource": orbiter_source, "hit": {"file": ASSETS, "local": HIT_CLIP},
                                "beatLength": BEAT})
    f.script(camera, "RhythmAutopilot", {"game": game})
    return f


def shared_assets():
    f = File(ASSETS)
    f.scripts_and_materials("Rhythm", "Rhythm.dll", MATERIALS)
    # The music streams from disc as it plays ("m_Stream" 2: its sound goes to sharedassets0.assets.resS).
    f.add("AudioClip", {"m_Name": "music", "m_3D": False, "m_Stream": 2}, local=MUSIC_CLIP, audio={"source": "music.wav"})
    f.add("AudioClip", {"m_Name": "hit", "m_3D": False}, local=HIT_CLIP, audio={"source": "hit.ogg"})
    f.add("AudioClip", {"m_Name": "clap", "m_3D": False}, local=CLAP_CLIP, audio={"source": "clap.mp3"})
    f.add("AudioClip", {"m_Name": "bass"}, local=BASS_CLIP, audio={"source": "bass.mod"})
    return f


def pcm16(samples):
    return struct.pack("<%dh" % len(samples), *[max(-32767, min(32767, int(s))) for s in samples])


def write_wav(path, samples):
    data = pcm16(samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE * 2, 2, 16)
    with open(path, "wb") as out:
        out.write(header + b"data" + struct.pack("<I", len(data)) + data)


def music():
    """A kick on every beat and a soft chord under it: beat k starts at sample k * RATE * BEAT."""
    chords = [(220, 277, 330), (196, 247, 294)]
    out = []
    for i in range(int(RATE * BEAT * BEATS)):
        t = i / RATE
        s = t % BEAT
        kick = 12000 * math.exp(-s * 25) * math.sin(2 * math.pi * (50 + 90 * math.exp(-s * 40)) * s)
        chord = chords[int(t / (BEAT * 4)) % 2]
        pad = 1500 * sum(math.sin(2 * math.pi * n * t) for n in chord)
        out.append(kick + pad)
    return out


def hit():
    """A bright ping of a fifth of a second."""
    return [9000 * math.exp(-i / RATE * 20) * math.sin(2 * math.pi * 1320 * i / RATE) for i in range(int(RATE * 0.2))]


def clap():
    """Filtered noise, a tenth of a second."""
    seed, last, out = 12345, 0.0, []
    for i in range(int(RATE * 0.1)):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        noise = seed / 0x3FFFFFFF - 1
        last = 0.6 * last + 0.4 * noise
        out.append(14000 * math.exp(-i / RATE * 35) * last)
    return out


def encode(samples, path, codec):
    """hit.ogg and clap.mp3 through ffmpeg (libvorbis, libmp3lame), the same bytes every time."""
    with tempfile.TemporaryDirectory() as folder:
        wav = os.path.join(folder, "in.wav")
        write_wav(wav, samples)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav, "-c:a", codec, "-b:a", "64k",
                        "-fflags", "+bitexact", "-flags:a", "+bitexact", path], check=True)


def write_mod(path):
    """A four-channel tracker module ("M.K.") of one pattern: a square-wave bass note on every
    fourth row, at speed 6 and 120 BPM (a row is an eighth of a second: four rows a beat)."""
    sample = bytes([0x30] * 16 + [0xD0] * 16)  # one period of a square wave, signed 8-bit
    header = b"rhythm bass".ljust(20, b"\0")
    header += b"square".ljust(22, b"\0") + struct.pack(">HBBHH", len(sample) // 2, 0, 40, 0, len(sample) // 2)
    for _ in range(30):
        header += b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    header += bytes([1, 127]) + bytes(128) + b"M.K."
    periods = [428, 381, 340, 381]
    pattern = b""
    for row in range(64):
        cells = [b"\0\0\0\0"] * 4
        if row % 4 == 0:
            period = periods[(row // 4) % 4]
            # Sample 1 (its high nibble in byte 0, low nibble in byte 2's high nibble), no effect.
            cells[0] = struct.pack(">BBBB", period >> 8, period & 0xFF, 0x10, 0)
        if row == 0:
            cells[1] = struct.pack(">BBBB", 0, 0, 0x0F, 120)  # effect F: 120 BPM
        pattern += b"".join(cells)
    with open(path, "wb") as out:
        out.write(header + pattern + sample)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    description = {"comment": "Written by make_rhythm.py.",
                   "files": [{"path": f.path, "objects": f.objects} for f in (scene(), shared_assets())]}
    with open(os.path.join(here, "rhythm.json"), "w") as out:
        json.dump(description, out, indent=1)
        out.write("\n")
    write_wav(os.path.join(here, "music.wav"), music())
    encode(hit(), os.path.join(here, "hit.ogg"), "libvorbis")
    encode(clap(), os.path.join(here, "clap.mp3"), "libmp3lame")
    write_mod(os.path.join(here, "bass.mod"))


if __name__ == "__main__":
    main()
