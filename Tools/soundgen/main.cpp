// ilvar-soundgen <folder>: writes the game's synthesized sound clips into the folder, one
// "<name>.wav" each (mono, 16-bit). The same bytes every run. Exit status 0 when every clip is
// written, 1 when one cannot be, 2 for wrong arguments.
#include "Tools/soundgen/SoundGenerator.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "ilvar-soundgen");
        return 2;
    }
    const std::string folder = argv[1];
    mkdir(folder.c_str(), 0755);
    for (const soundgen::Clip& clip : soundgen::MakeAllClips())
    {
        const std::vector<uint8_t> bytes = soundgen::EncodeWav(clip.samples, soundgen::kSampleRate);
        const std::string path = folder + "/" + clip.name + ".wav";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file != nullptr && std::fclose(file) != 0)
        {
            std::fprintf(stderr, "ilvar-soundgen: cannot write '%s'\n", path.c_str());
            return 1;
        }
        if (!written)
        {
            std::fprintf(stderr, "ilvar-soundgen: cannot write '%s'\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
