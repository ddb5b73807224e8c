#include "SysexFiles.h"
#include "MorvaneProcessor.h"

namespace qarv::zoxt::ui
{

juce::String legalFileName(const juce::String& name, const juce::String& fallback)
{
    juce::String kept;
    for (auto p = name.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // Control characters and everything Windows refuses in a name, separators included.
        if (c < 32 || c == 127 || juce::String("<>:\"/\\|?*").containsChar(c))
            continue;
        kept += juce::String::charToString(c);
    }
    // A leading dot hides a file or, as "..", climbs out of the folder; Windows drops trailing
    // dots and blanks on its own, so a name ending in them would not be the file written.
    kept = kept.trimCharactersAtStart(". ").trimCharactersAtEnd(". ");
    if (kept.isEmpty())
        return fallback;

    // Windows keeps these names for devices, with or without an extension.
    const auto stem = kept.upToFirstOccurrenceOf(".", false, false).trimEnd().toUpperCase();
    static const juce::StringArray devices{"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                           "COM3", "COM4", "COM5", "COM6", "COM7", "COM8",
                                           "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5",
                                           "LPT6", "LPT7", "LPT8", "LPT9"};
    if (devices.contains(stem))
        kept = "_" + kept;
    return kept;
}

juce::File documentsFolder()
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File();
}

juce::File defaultSyxFile(const juce::String& name, const juce::String& fallback)
{
    const auto fileName = legalFileName(name, fallback) + ".syx";
    const auto documents = documentsFolder();
    // Without a documents folder the dialog opens wherever it likes, with the name filled in.
    if (documents == juce::File())
        return juce::File::getCurrentWorkingDirectory().getChildFile(fileName);
    return documents.getChildFile(fileName);
}

juce::File syxTarget(const juce::File& chosen)
{
    // A .syx extension typed in another case is kept as typed; any other extension gives way
    // to .syx ("abc.txt" writes "abc.syx"), and a name without one gets it.
    if (chosen.hasFileExtension(".syx"))
        return chosen;
    return chosen.withFileExtension(".syx");
}

bool writeSyxFile(const juce::File& target, const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
    // Written to a temporary beside the target and moved over it, so a failed write keeps the
    // old file.
    return target.replaceWithData(bytes.data(), bytes.size());
}

void askBeforeReplacing(const juce::File& target, std::function<void()> replace,
                        juce::Component* over)
{
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::WarningIcon)
                       .withTitle("File already exists")
                       .withMessage(target.getFileName() + " already exists in "
                                    + target.getParentDirectory().getFullPathName()
                                    + ". Do you want to replace it?")
                       .withButton("Replace")
                       .withButton("Cancel");
    // Asked from the message loop, once the file dialog that led here has closed, so the
    // question does not stand in front of a dialog that is already answered.
    juce::Component::SafePointer<juce::Component> safeOver(over);
    const bool hasOver = over != nullptr;
    juce::MessageManager::callAsync([options, safeOver, hasOver, replace = std::move(replace)] {
        if (hasOver && safeOver == nullptr)
            return;
        juce::AlertWindow::showAsync(options.withAssociatedComponent(safeOver.getComponent()),
                                     [replace](int result) {
                                         if (result == 1 && replace)
                                             replace();
                                     });
    });
}

void saveChosenSyx(const juce::File& chosen, juce::Component& page, const ReplaceQuestion& ask,
                   std::function<void(const juce::File& target)> write)
{
    if (chosen == juce::File())
        return;
    const auto target = syxTarget(chosen);
    if (!target.exists())
    {
        write(target);
        return;
    }
    juce::Component::SafePointer<juce::Component> safe(&page);
    ask(target, [safe, target, write = std::move(write)] {
        if (safe != nullptr)
            write(target);
    });
}

bool writeSyxWithStatus(MorvaneProcessor& processor, const juce::File& target,
                        const std::vector<std::uint8_t>& bytes, const juce::String& what)
{
    const bool ok = !target.isDirectory() && writeSyxFile(target, bytes);
    processor.setStatus((ok ? what + " saved: " : juce::String("Could not save "))
                        + target.getFileName());
    return ok;
}

void importSyxWithStatus(MorvaneProcessor& processor, const juce::File& file)
{
    processor.setStatus(processor.importSysexFile(file));
}

} // namespace qarv::zoxt::ui
