/*
 * Finds the manual's embedded files by name and turns them into what a ManualView needs: the two
 * texts and a picture loader. findManualResource is the one search over the resource tables, and
 * the other functions build on it. makeEmbedded gives the view a loader whose captured cache stays
 * alive as long as any copy of that loader does.
 */
#include "ManualEmbedded.h"
#include "ManualLanguage.h"
#include "ManualResources.h"

namespace qarv::manual
{

// A linear scan over the original file names; the first match decides. A null pointer from the
// table still yields (null, 0), never a stray size.
std::pair<const char*, int> findManualResource(const juce::String& fileName)
{
    for (int i = 0; i < ManualResources::namedResourceListSize; ++i)
    {
        if (fileName != ManualResources::originalFilenames[i])
            continue;
        int size = 0;
        const char* data = ManualResources::getNamedResource(ManualResources::namedResourceList[i], size);
        return data != nullptr ? std::make_pair(data, size) : std::make_pair(nullptr, 0);
    }
    return {nullptr, 0};
}

juce::Image loadManualImage(std::map<juce::String, juce::Image>& cache, const juce::String& fileName)
{
    if (const auto found = cache.find(fileName); found != cache.end())
        return found->second;
    const auto [data, size] = findManualResource(fileName);
    auto image = data != nullptr ? juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size))
                                 : juce::Image();
    // A failed lookup or decode caches an invalid image too, so later requests for that name
    // return at once without searching.
    cache[fileName] = image;
    return image;
}

std::map<juce::String, juce::String> embeddedDocuments()
{
    std::map<juce::String, juce::String> docs;
    for (const char* code : {"en", "es"})
    {
        // Each text is read from "<code>.md" as UTF-8 with its exact byte count, not up to a
        // terminator.
        const auto [data, size] = findManualResource(juce::String(code) + ".md");
        if (data != nullptr)
            docs[code] = juce::String::fromUTF8(data, size);
    }
    return docs;
}

std::unique_ptr<ManualView> makeEmbedded(Theme theme)
{
    // Shared through the capture, so every copy of the loader fills and reads the same map.
    auto cache = std::make_shared<std::map<juce::String, juce::Image>>();
    auto loader = [cache](const juce::String& fileName) { return loadManualImage(*cache, fileName); };
    return std::make_unique<ManualView>(embeddedDocuments(), loader, theme, userLanguageCode());
}

} // namespace qarv::manual
