// The preset library: factory presets and sequences from the embedded resources, user presets
// as JSON files, and the processor's operations on them (load, apply, capture, save).

#include "PresetLibrary.h"

#include "FactoryResources.h"
#include "FseqText.h"
#include "GuiNoteEvent.h"
#include "JsonText.h"
#include "MorvaneProcessor.h"
#include "ParamTable.h"
#include "RegularFile.h"
#include "VoiceJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qarv::zoxt
{
namespace
{

std::vector<juce::String> factoryResourceNames(juce::juce_wchar prefix)
{
    std::vector<juce::String> names;
    for (int i = 0; i < FactoryResources::namedResourceListSize; ++i)
    {
        const juce::String name(FactoryResources::namedResourceList[i]);
        if (isFactoryResourceName(name, prefix))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

juce::var parseFactoryResource(const juce::String& name)
{
    int size = 0;
    const char* data = FactoryResources::getNamedResource(name.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return {};
    return qarv::zoxt::parseJsonText(juce::String::fromUTF8(data, size));
}

// The shortest decimal text that reads back as the same float, so that saved parameters look
// like what the user set ("0.35", not "0.3499999940395355").
double shortestDecimal(float value)
{
    char text[32];
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return std::strtod(text, nullptr);
}

// The longest file name base, in UTF-8 bytes, a preset is saved under. File systems take 255
// bytes per name; the save's temporary name adds a dot and ".json.saving", a collision adds
// " (NN)", and Windows paths stay well below their 260 characters with the preset folder.
constexpr size_t maxFileBaseBytes = 120;

// The text cut to at most maxBytes of UTF-8, at a character boundary.
juce::String cutToBytes(const juce::String& text, size_t maxBytes)
{
    juce::String out;
    size_t used = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const size_t bytes = juce::CharPointer_UTF8::getBytesRequiredFor(*p);
        if (used + bytes > maxBytes)
            break;
        out += *p;
        used += bytes;
    }
    return out;
}

// A name that is not a text counts as no name.
juce::String nameProperty(const juce::var& json)
{
    const juce::var name = json.getProperty("name", {});
    return name.isString() ? name.toString() : juce::String();
}

juce::String withCrLf(const juce::String& text)
{
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8() + static_cast<size_t>(text.length() / 8) + 16);
    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == '\n' && previous != '\r')
            out << '\r';
        out << juce::String::charToString(c);
        previous = c;
    }
    return out;
}

} // namespace

bool isFactoryResourceName(const juce::String& resourceName, juce::juce_wchar prefix)
{
    return resourceName.length() > 3 && resourceName[0] == prefix
           && juce::CharacterFunctions::isDigit(resourceName[1])
           && juce::CharacterFunctions::isDigit(resourceName[2]) && resourceName.endsWith("_json");
}

PresetData presetFromJson(const juce::var& json)
{
    PresetData preset;
    if (json.getProperty("name", {}).isString())
        preset.name = json.getProperty("name", {}).toString();
    preset.category = json.getProperty("category", "").toString();
    preset.voice = voiceFromJson(json.getProperty("voice", {}));
    if (preset.voice.name == "Init Voice")
        preset.voice.name = preset.name.substring(0, 10).toStdString();
    if (auto* params = json.getProperty("params", {}).getDynamicObject())
        preset.params = params->getProperties();
    preset.fseq = json.getProperty("fseq", "").toString();
    const juce::var data = json.getProperty("fseqData", {});
    if (!data.isVoid())
        preset.ownFseq = fseqFromText(data.toString());
    return preset;
}

juce::var presetToJson(const PresetData& preset)
{
    auto* object = new juce::DynamicObject();
    juce::var result(object);
    object->setProperty("name", preset.name);
    object->setProperty("category", preset.category);
    object->setProperty("voice", voiceToJson(preset.voice));
    auto* params = new juce::DynamicObject();
    for (const auto& entry : preset.params)
        params->setProperty(entry.name, entry.value);
    object->setProperty("params", juce::var(params));
    if (preset.fseq.isNotEmpty())
        object->setProperty("fseq", preset.fseq);
    else if (!preset.ownFseq.frames.empty())
        object->setProperty("fseqData", fseqToText(preset.ownFseq));
    return result;
}

juce::File userPresetFolder()
{
    const juce::String overridden =
        juce::SystemStats::getEnvironmentVariable("MORVANE_PRESET_DIR", {}).trim();
    if (overridden.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile(overridden);
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Pellicor")
        .getChildFile("Morvane")
        .getChildFile("Presets");
}

juce::File userPresetFile(const juce::File& folder, const juce::String& name)
{
    // A leading dot would hide the file, and a name of nothing but illegal characters would
    // leave nothing but the extension: both get a visible name of their own.
    juce::String base = juce::File::createLegalFileName(name).trim();
    while (base.startsWithChar('.'))
        base = base.substring(1).trimStart();
    base = cutToBytes(base, maxFileBaseBytes).trimEnd();
    if (base.isEmpty())
        base = "Preset " + juce::String::toHexString(name.hashCode());

    // Only a readable preset of another name keeps its file; anything else at the place (no
    // file, the preset's own file, a file that is no preset) is the target.
    constexpr int maxCandidates = 1000;
    for (int n = 1; n <= maxCandidates; ++n)
    {
        const auto candidate =
            folder.getChildFile(base + (n == 1 ? juce::String() : " (" + juce::String(n) + ")")
                                + ".json");
        const juce::var json = candidate.existsAsFile() ? readUserPresetFile(candidate) : juce::var();
        if (json.getDynamicObject() == nullptr || listedPresetName(json, candidate) == name)
            return candidate;
    }
    return folder.getChildFile(base + ".json");
}

juce::var readUserPresetFile(const juce::File& file)
{
    if (!isRegularFile(file) || file.getSize() > maxUserPresetBytes)
        return {};
    // An array counts as an object to juce::var: only a real JSON object is a preset.
    juce::var json = parseJsonText(file.loadFileAsString());
    if (json.getDynamicObject() == nullptr)
        return {};
    return json;
}

juce::String listedPresetName(const juce::var& json, const juce::File& file)
{
    // The name is listed as written; only a blank one gives way to the file name.
    const juce::String name = nameProperty(json);
    return name.trim().isEmpty() ? file.getFileNameWithoutExtension() : name;
}

std::vector<Fseq> readFactorySequences()
{
    std::vector<Fseq> sequences;
    for (const auto& resource : factoryResourceNames('f'))
    {
        const juce::var json = parseFactoryResource(resource);
        Fseq fseq = fseqFromText(json.getProperty("data", "").toString());
        fseq.name = json.getProperty("name", resource).toString().toStdString();
        if (!fseq.frames.empty())
            sequences.push_back(std::move(fseq));
    }
    return sequences;
}

std::vector<LibraryEntry> readFactoryPresets()
{
    std::vector<LibraryEntry> entries;
    for (const auto& resource : factoryResourceNames('p'))
    {
        LibraryEntry entry;
        entry.json = parseFactoryResource(resource);
        entry.name = entry.json.getProperty("name", resource).toString();
        entry.category = entry.json.getProperty("category", "").toString();
        entry.isFactory = true;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<LibraryEntry> readUserPresets(const juce::File& folder)
{
    std::vector<LibraryEntry> entries;
    if (!folder.isDirectory())
        return entries;

    // Hidden files are skipped: a save writes through a hidden temporary file.
    auto files = folder.findChildFiles(juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                       "*.json");
    std::stable_sort(files.begin(), files.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compareIgnoreCase(b.getFullPathName()) < 0;
    });

    for (const auto& file : files)
    {
        const juce::var json = readUserPresetFile(file);
        if (json.getDynamicObject() == nullptr)
            continue;
        LibraryEntry entry;
        entry.name = listedPresetName(json, file);
        entry.category = "User";
        entry.isFactory = false;
        entry.file = file.getFullPathName();
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool writePresetFile(const juce::var& json, const juce::File& target)
{
    const juce::String text = withCrLf(juce::JSON::toString(json, false));
    const juce::File temp = target.getSiblingFile("." + target.getFileName() + ".saving");

    bool ok = false;
    {
        juce::FileOutputStream out(temp, 16384);
        if (out.openedOk() && out.setPosition(0) && out.truncate().wasOk())
        {
            ok = out.writeText(text, false, false, nullptr);
            out.flush();
            ok = ok && out.getStatus().wasOk();
        }
    }
    // A short write (disk full) can slip past the stream: the file must hold every byte.
    ok = ok && temp.getSize() == static_cast<juce::int64>(text.getNumBytesAsUTF8());
    ok = ok && temp.replaceFileIn(target);
    temp.deleteFile();
    return ok;
}

} // namespace qarv::zoxt

using qarv::zoxt::PresetData;

void MorvaneProcessor::loadFactoryLibrary()
{
    auto sequences = qarv::zoxt::readFactorySequences();
    auto presets = qarv::zoxt::readFactoryPresets();
    {
        const juce::ScopedLock hold(stateLock);
        factoryFseqs = std::move(sequences);
        library.erase(std::remove_if(library.begin(), library.end(),
                                     [](const auto& entry) { return entry.isFactory; }),
                      library.end());
        library.insert(library.begin(), presets.begin(), presets.end());
    }
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

void MorvaneProcessor::scanUserPresets()
{
    auto user = qarv::zoxt::readUserPresets(qarv::zoxt::userPresetFolder());
    {
        const juce::ScopedLock hold(stateLock);
        library.erase(std::remove_if(library.begin(), library.end(),
                                     [](const auto& entry) { return !entry.isFactory; }),
                      library.end());
        library.insert(library.end(), user.begin(), user.end());
    }
    // Lets the host rebuild its program list where it can.
    updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

void MorvaneProcessor::loadPreset(int index)
{
    juce::var json;
    juce::String file;
    {
        const juce::ScopedLock hold(stateLock);
        if (index < 0 || index >= static_cast<int>(library.size()))
            return;
        json = library[static_cast<size_t>(index)].json;
        file = library[static_cast<size_t>(index)].file;
    }

    // A user preset is read now; a file that was removed or spoiled since the scan changes
    // nothing.
    if (file.isNotEmpty())
    {
        json = qarv::zoxt::readUserPresetFile(juce::File(file));
        if (json.getDynamicObject() == nullptr)
        {
            setStatus("Could not read " + juce::File(file).getFileName());
            return;
        }
    }

    {
        const juce::ScopedLock hold(stateLock);
        currentProgram = index;
    }
    applyPreset(qarv::zoxt::presetFromJson(json));
}

void MorvaneProcessor::applyPreset(const PresetData& preset)
{
    for (const auto& spec : qarv::zoxt::paramTable())
    {
        if (spec.global)
            continue;
        float value = spec.def;
        if (const auto* stored = preset.params.getVarPointer(spec.id))
        {
            const float given = static_cast<float>(static_cast<double>(*stored));
            if (std::isfinite(given))
                value = given;
        }
        setParameterPlain(spec.id, value);
    }

    const int factoryIndex = preset.fseq.isNotEmpty() ? findFactoryFseq(preset.fseq) : -1;
    if (factoryIndex >= 0)
        selectFactoryFseq(factoryIndex);
    else if (!preset.ownFseq.frames.empty())
        setFseq(preset.ownFseq, {});
    else
        setFseq(qarv::zoxt::Fseq{}, {});

    // The preset's own loop points win over those the sequence just set.
    for (const char* id : {"fseq_lp_start", "fseq_lp_end"})
        if (const auto* stored = preset.params.getVarPointer(id))
        {
            const float given = static_cast<float>(static_cast<double>(*stored));
            if (std::isfinite(given))
                setParameterPlain(id, given);
        }

    {
        const juce::ScopedLock hold(stateLock);
        presetName.set(preset.name);
        edited = false;
    }
    setVoice(preset.voice);
    pushGuiNote(qarv::zoxt::GuiNoteType::allOff, 0, 100);
    notifyUi(onStateChanged);
}

PresetData MorvaneProcessor::capturePreset(const juce::String& name, const juce::String& category)
{
    PresetData preset;
    preset.name = name;
    preset.category = category;
    {
        const juce::ScopedLock hold(stateLock);
        preset.voice = editVoice;
    }
    preset.voice.name = name.substring(0, 10).toStdString();

    const auto& table = qarv::zoxt::paramTable();
    for (size_t i = 0; i < table.size() && i < rawParams.size(); ++i)
    {
        const auto& spec = table[i];
        if (spec.global || rawParams[i] == nullptr)
            continue;
        const float value = rawParams[i]->load();
        if (std::abs(value - spec.def) > 0.0001f)
            preset.params.set(spec.id, qarv::zoxt::shortestDecimal(value));
    }

    const juce::String ref = getFseqRef();
    if (ref.isNotEmpty())
    {
        preset.fseq = ref;
    }
    else
    {
        const juce::ScopedLock hold(stateLock);
        preset.ownFseq = currentFseq;
    }
    return preset;
}

bool MorvaneProcessor::saveUserPreset(const juce::String& name)
{
    const juce::File folder = qarv::zoxt::userPresetFolder();
    if (!folder.isDirectory())
        folder.createDirectory(); // a failure shows up as a failed write below

    const juce::File target = qarv::zoxt::userPresetFile(folder, name);
    const bool written =
        qarv::zoxt::writePresetFile(qarv::zoxt::presetToJson(capturePreset(name, "User")), target);

    scanUserPresets();

    // A failed save leaves the current preset as it was: its name and edited mark still
    // describe what is loaded, and the caller reports the failure.
    if (written)
    {
        const juce::ScopedLock hold(stateLock);
        presetName.set(name);
        edited = false;
        for (size_t i = 0; i < library.size(); ++i)
            if (!library[i].isFactory
                && library[i].file.equalsIgnoreCase(target.getFullPathName()))
            {
                currentProgram = static_cast<int>(i);
                break;
            }
    }
    notifyUi(onStateChanged);
    return written;
}
