// Draws the front-panel pictures and writes them with ui.json into a folder (the repository's
// resources/ by default):  morvane_skin [output folder]
#include "SkinLayout.h"
#include "SkinPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
bool writeImage(const juce::File& file, const juce::Image& image, juce::ImageFileFormat& format)
{
    // Writes to a sibling ".tmp" file and moves it over the target only if encoding worked, so a
    // failed run leaves an existing picture untouched. A leftover temp file is deleted first.
    const auto temp = file.getSiblingFile(file.getFileName() + ".tmp");
    temp.deleteFile();
    bool ok = false;
    {
        // This inner scope closes the stream, writing out its contents, before the file is moved.
        juce::FileOutputStream out(temp);
        ok = out.openedOk() && format.writeImageToStream(image, out);
    }
    ok = ok && temp.moveFileTo(file);
    std::cout << (ok ? "wrote " : "FAILED ") << file.getFullPathName() << " (" << image.getWidth()
              << " x " << image.getHeight() << ")\n";
    return ok;
}

bool writePng(const juce::File& file, const juce::Image& image)
{
    juce::PNGImageFormat png;
    return writeImage(file, image, png);
}
} // namespace

int main(int argc, char* argv[])
{
    // Fonts come from the framework's typeface list, which wants the GUI side initialised; no
    // display is opened.
    const juce::ScopedJuceInitialiser_GUI juce;

    // A folder given on the command line is resolved against the working directory, and an
    // absolute path stays as it is. Otherwise the resources path fixed at build time is used.
    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])
                                       : juce::File(MORVANE_RESOURCES_DIR);
    // createDirectory also succeeds when the folder already exists.
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    using namespace skingen;
    const auto& layout = panelLayout();
    bool ok = true;

    // The released pictures are kept because the background stamps them onto the panel. Grey caps
    // are 86 px at 4.8 mm and black caps 99 px at 6.4 mm, the same arguments as their pressed
    // versions.
    const auto greyUp = paintButton(layout.buttonGrey, 86, 4.8f, true, false);
    const auto blackUp = paintButton(layout.buttonBlack, 99, 6.4f, false, false);
    ok &= writePng(folder.getChildFile("btn_grey_up.png"), greyUp);
    ok &= writePng(folder.getChildFile("btn_grey_down.png"),
                   paintButton(layout.buttonGrey, 86, 4.8f, true, true));
    ok &= writePng(folder.getChildFile("btn_black_up.png"), blackUp);
    ok &= writePng(folder.getChildFile("btn_black_down.png"),
                   paintButton(layout.buttonBlack, 99, 6.4f, false, true));
    ok &= writePng(folder.getChildFile("led_on.png"), paintLedOn(layout.ledOn));
    // The 15 mm and 9 mm diameters match the big and small knobs in the layout.
    ok &= writePng(folder.getChildFile("knob_big.png"), paintKnobSheet(layout.knobBig, 15.0f, true));
    ok &= writePng(folder.getChildFile("knob_small.png"),
                   paintKnobSheet(layout.knobSmall, 9.0f, false));

    juce::JPEGImageFormat jpeg;
    // The background is opaque, so it is saved as JPEG at quality 0.85, while the sprites stay PNG
    // to keep their transparency.
    jpeg.setQuality(0.85f);
    ok &= writeImage(folder.getChildFile("bg.jpg"), paintBackground(layout, greyUp, blackUp), jpeg);

    const auto json = folder.getChildFile("ui.json");
    // Replaces ui.json with text using "\n" line endings.
    const bool jsonOk = json.replaceWithText(layoutJson(layout), false, false, "\n");
    std::cout << (jsonOk ? "wrote " : "FAILED ") << json.getFullPathName() << "\n";
    ok &= jsonOk;
    // Every file is attempted even after a failure, and ok stays true only if all of them were
    // written.
    return ok ? 0 : 1;
}
