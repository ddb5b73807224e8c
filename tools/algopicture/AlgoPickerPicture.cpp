// Writes a picture of the algorithm picker in its call-out box, in the editor's look, with the
// algorithm of one factory preset marked as the current one:
//   morvane_algopicture OUT.png [PROGRAM]     (PROGRAM: 0-based program index, default 0)
// The picture is drawn at twice the box's size; its transparent surroundings are left to the
// caller.
#include "AlgoPicker.h"
#include "LookAndFeelZoxt.h"
#include "MorvaneProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
constexpr float pictureScale = 2.0f;

int currentAlgorithmOf(int program)
{
    MorvaneProcessor processor;
    if (program >= 0 && program < processor.getNumPrograms())
        processor.loadPreset(program);
    const juce::ScopedLock hold(processor.stateLock);
    return processor.editVoice.algorithm;
}

bool writePng(const juce::Image& image, const juce::File& target)
{
    target.deleteFile();
    juce::FileOutputStream out(target, 16384);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s OUT.png [PROGRAM]\n", argv[0]);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File target =
        juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));
    const int program = argc > 2 ? juce::String(argv[2]).getIntValue() : 0;

    qarv::zoxt::ui::LookAndFeelZoxt look;
    qarv::zoxt::ui::AlgoPicker picker(currentAlgorithmOf(program));

    // As the Voice page opens it: pointing up at its "Choose algorithm..." button. In the
    // editor the box is a window of its own; here it lies in a parent that stands for the
    // screen, so no display is needed.
    juce::Component screen;
    screen.setBounds(0, 0, 1600, 1000);
    const juce::Rectangle<int> button(560, 40, 150, 30);
    juce::CallOutBox box(picker, button, &screen);
    box.setLookAndFeel(&look);

    const auto image = box.createComponentSnapshot(box.getLocalBounds(), true, pictureScale);
    box.setLookAndFeel(nullptr);
    if (!writePng(image, target))
    {
        std::fprintf(stderr, "could not write %s\n", target.getFullPathName().toRawUTF8());
        return 1;
    }
    std::printf("%s: %d x %d\n", target.getFullPathName().toRawUTF8(), image.getWidth(),
                image.getHeight());
    return 0;
}
