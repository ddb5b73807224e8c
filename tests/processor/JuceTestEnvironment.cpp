#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

// The processor's parameter tree and notifications need the framework's message manager; the
// test thread is the message thread.
namespace
{
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        // An empty user preset folder of our own, so no user's presets take part.
        presetFolder = std::make_unique<juce::TemporaryFile>();
        presetFolder->getFile().createDirectory();
        const auto path = presetFolder->getFile().getFullPathName();
#if defined(_WIN32)
        _putenv_s("MORVANE_PRESET_DIR", path.toRawUTF8());
#else
        setenv("MORVANE_PRESET_DIR", path.toRawUTF8(), 1);
#endif
    }

    void TearDown() override
    {
        presetFolder->getFile().deleteRecursively();
        presetFolder.reset();
        juceInit.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<juce::TemporaryFile> presetFolder;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace
