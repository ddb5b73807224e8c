// Pictures of the views in states the live test page does not reach: the algorithm picker,
// graphs of several algorithm shapes, an empty and a looped Formant Sequence. They are written
// to the build folder for a look by eye; the checks keep them from going blank.
#include "AlgoPicker.h"
#include "AlgoView.h"
#include "EditorTestSupport.h"
#include "FseqView.h"
#include "ProcessorTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

using namespace qarv::zoxt;
using namespace qarv::zoxt::ui;

namespace
{
juce::File galleryFolder()
{
    auto folder = juce::File(MORVANE_BINARY_DIR).getChildFile("view-gallery");
    folder.createDirectory();
    return folder;
}

void save(const juce::Image& image, const char* name)
{
    const auto file = galleryFolder().getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    ASSERT_TRUE(out.openedOk() && png.writeImageToStream(image, out)) << name;
}

} // namespace

TEST(ViewGallery, PickerMarksTheCurrentAndTheHoveredAlgorithm)
{
    AlgoPicker picker(14);
    picker.mouseMove(editortest::mouseAt(picker, {2.5f * 86.0f, 6.5f * 70.0f}));
    const auto image = viewtest::render(picker);
    save(image, "picker.png");
    // The current cell's frame is full ink; the hovered one's lighter; others have none.
    const auto frameTop = [&image](int cell) {
        const int x = (cell % 11) * 86, y = (cell / 11) * 70;
        return viewtest::brightness(image, {x + 30, y + 5, 20, 2});
    };
    EXPECT_LT(frameTop(14), frameTop(68) - 20.0);
    EXPECT_LT(frameTop(68), frameTop(0) - 20.0);
}

TEST(ViewGallery, AlgorithmShapes)
{
    MorvaneProcessor processor;
    viewtest::resetProcessor(processor);
    // Stacks, shared modulators and a feedback loop between two operators.
    const int algorithms[] = {1, 14, 11, 65, 84, 67};
    std::vector<std::unique_ptr<AlgoView>> views;
    for (int i = 0; i < 6; ++i)
    {
        views.push_back(std::make_unique<AlgoView>(processor, false));
        views.back()->setBounds((i % 3) * 540, (i / 3) * 360, 520, 340);
    }
    juce::Image image(juce::Image::ARGB, 1600, 700, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colour(0xff11161c));
    for (size_t k = 0; k < views.size(); ++k)
    {
        auto& voice = processor.editVoice;
        voice.algorithm = algorithms[k];
        voice.feedback = static_cast<int>(k);
        for (int op = 0; op < 8; ++op)
        {
            voice.ops[op].form = (op + static_cast<int>(k)) % 8;
            voice.ops[op].level = op == 5 ? 0 : 90;
        }
        views[k]->selectedOperator = static_cast<int>(k);
        g.drawImageAt(viewtest::render(*views[k]), views[k]->getX(), views[k]->getY());
    }
    save(image, "algorithms.png");
    EXPECT_LT(viewtest::brightness(image, {0, 0, 520, 340}), 200.0);
}

TEST(ViewGallery, EmptyAndLoopedSequences)
{
    MorvaneProcessor processor;
    viewtest::resetProcessor(processor);
    FseqView empty(processor);
    empty.setBounds(0, 0, 600, 300);
    const auto emptyPicture = viewtest::render(empty);

    processor.setFseq(processor.factoryFseqs.at(0), {});
    morvane_test::setPlain(processor, "fseq_loop", 2.0f);
    morvane_test::setPlain(processor, "fseq_lp_start", 40.0f);
    morvane_test::setPlain(processor, "fseq_lp_end", 120.0f);
    processor.display.fseqPosition.store(75.0f);
    FseqView looped(processor);
    looped.setBounds(620, 0, 600, 300);
    looped.tick();
    looped.mouseMove(editortest::mouseAt(looped, {300.0f, 100.0f}));

    FseqView narrow(processor);
    narrow.setBounds(1240, 0, 200, 300);
    juce::Image image(juce::Image::ARGB, 1440, 300, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff11161c));
        g.drawImageAt(emptyPicture, 0, 0);
        g.drawImageAt(viewtest::render(looped), 620, 0);
        g.drawImageAt(viewtest::render(narrow), 1240, 0);
    }
    save(image, "sequences.png");
    // "NO FSEQ" sits in the middle of the empty view.
    EXPECT_LT(viewtest::brightness(emptyPicture, {258, 142, 84, 14}),
              viewtest::brightness(emptyPicture, {258, 200, 84, 14}) - 10.0);
}
