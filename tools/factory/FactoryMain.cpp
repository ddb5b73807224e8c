// morvane_factory sequences <recordings folder> <resources folder>
// morvane_factory presets <resources folder>

#include "FactoryContent.h"

#include <cstdio>

namespace factory
{
bool writeJsonFile(const juce::var& json, const juce::File& file)
{
    return file.replaceWithText(juce::JSON::toString(json, false) + "\n", false, false, "\n");
}
} // namespace factory

int main(int argc, char** argv)
{
    const juce::String command = argc > 1 ? argv[1] : "";
    const auto here = juce::File::getCurrentWorkingDirectory();
    if (command == "sequences" && argc == 4)
        return factory::writeSequences(here.getChildFile(argv[2]), here.getChildFile(argv[3])) ? 0 : 1;
    if (command == "presets" && argc == 3)
        return factory::writePresets(here.getChildFile(argv[2])) ? 0 : 1;
    std::fprintf(stderr, "usage: morvane_factory sequences <recordings> <resources>\n"
                         "       morvane_factory presets <resources>\n");
    return 2;
}
