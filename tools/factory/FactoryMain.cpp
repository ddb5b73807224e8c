// morvane_factory sequences <recordings folder> <resources folder>
// morvane_factory presets <resources folder>
// morvane_factory pitch <recording>     (prints the analysis' pitch and first level per frame)

#include "FactoryContent.h"

#include "RecordingAnalysis.h"

#include <cstdio>

namespace factory
{
bool writeJsonFile(const juce::var& json, const juce::File& file)
{
    // The JSON is written multi-line with a closing line end and "\n" line endings, and no
    // byte-order header.
    return file.replaceWithText(juce::JSON::toString(json, false) + "\n", false, false, "\n");
}
} // namespace factory

int main(int argc, char** argv)
{
    // With no command the string is empty, so no branch below matches and the usage text is
    // printed.
    const juce::String command = argc > 1 ? argv[1] : "";
    const auto here = juce::File::getCurrentWorkingDirectory();
    // Each command needs its exact argument count; any other count falls through to the usage
    // text.
    if (command == "sequences" && argc == 4)
        return factory::writeSequences(here.getChildFile(argv[2]), here.getChildFile(argv[3])) ? 0 : 1;
    if (command == "pitch" && argc == 3)
    {
        const auto recording = qarv::zoxt::loadRecording(here.getChildFile(argv[2]));
        const auto fseq = qarv::zoxt::analyzeRecording(recording.mono, static_cast<float>(recording.sampleRate), "x");
        for (size_t j = 0; j < fseq.frames.size(); ++j)
            std::printf("%3zu %7.1f Hz  level %3d\n", j, static_cast<double>(fseq.frames[j].pitch),
                        fseq.frames[j].voicedLevel[0]);
        // A recording that analyses to no frames exits with 1, the same failure code the writers
        // use.
        return fseq.frames.empty() ? 1 : 0;
    }
    if (command == "presets" && argc == 3)
        return factory::writePresets(here.getChildFile(argv[2])) ? 0 : 1;
    std::fprintf(stderr, "usage: morvane_factory sequences <recordings> <resources>\n"
                         "       morvane_factory presets <resources>\n"
                         "       morvane_factory pitch <recording>\n");
    // Usage errors exit with 2, apart from the failure code 1.
    return 2;
}
