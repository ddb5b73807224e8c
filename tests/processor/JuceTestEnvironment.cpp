#include "PresetFolders.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>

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
        presetFolder = std::make_unique<morvane_test::EmptyPresetFolder>();
    }

    void TearDown() override
    {
        presetFolder.reset();
        juceInit.reset();
    }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<morvane_test::EmptyPresetFolder> presetFolder;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace
