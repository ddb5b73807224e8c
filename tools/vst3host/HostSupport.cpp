/*
 * Holds the shared helpers of the headless host. check counts and prints failures in a
 * process-wide counter. Host finds the instrument class and creates instances, and startedInstance
 * puts each one into a known default state before starting it. renderBlocks and processSending
 * drive blocks into a Recording. The remaining helpers read and build state blocks, which are a
 * 4-byte magic, a 4-byte little-endian length and XML text.
 */
#include "HostSupport.h"

#include "ParamTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace hostcheck
{
namespace
{
// Never reset, so failureCount returns the total of every check run so far.
int failures = 0;
} // namespace

void check(bool condition, const std::string& what)
{
    if (!condition)
    {
        ++failures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

int failureCount()
{
    return failures;
}

Host::Host(const std::string& path) : module(path) {}

const vst3host::ClassEntry* Host::instrumentClass() const
{
    // Returns the first class that matches, in the order the module lists them.
    for (const auto& entry : module.classes)
        if (entry.category == kVstAudioEffectClass
            && entry.subCategories.find("Instrument") != std::string::npos)
            return &entry;
    return nullptr;
}

std::unique_ptr<Instance> Host::create()
{
    const auto* entry = instrumentClass();
    if (entry == nullptr)
        return nullptr;
    auto instance = std::make_unique<Instance>(module, *entry, application);
    // An instance that fails to initialise is dropped, and the caller gets nullptr.
    return instance->isValid() ? std::move(instance) : nullptr;
}

void dryEffects(ParameterChanges& changes)
{
    changes.set("var_type", 0.0);
    changes.set("rev_type", 0.0);
    changes.set("ins_type", 0.0);
}

std::unique_ptr<Instance> startedInstance(Host& host, Vst::SpeakerArrangement arrangement)
{
    auto instance = host.create();
    if (instance == nullptr)
        return nullptr;
    // The default state goes in before the layout and start, so every test begins from the same
    // sound whatever program loaded.
    check(instance->setState(defaultState()), "the default state is accepted");
    if (!instance->setOutputArrangement(arrangement) || !instance->start(testRate, blockSize))
        return nullptr;
    return instance;
}

void renderBlocks(Instance& instance, int numBlocks, Recording& out,
                  const std::function<void(int, EventList&, ParameterChanges&)>& perBlock)
{
    std::vector<std::vector<float>> channels;
    for (int b = 0; b < numBlocks; ++b)
    {
        // Events and changes are fresh for each block, so nothing the callback adds carries over.
        EventList events;
        ParameterChanges changes;
        if (perBlock)
            perBlock(b, events, changes);
        check(instance.process(channels, blockSize, &events, &changes), "process returns ok");
        out.append(channels);
    }
}

void Recording::append(const std::vector<std::vector<float>>& channels)
{
    // channels[0] must exist; the right channel is filled only for a second channel, so a mono
    // recording keeps right empty.
    left.insert(left.end(), channels[0].begin(), channels[0].end());
    if (channels.size() > 1)
        right.insert(right.end(), channels[1].begin(), channels[1].end());
}

// Frequency from the positive-going zero crossings over [from, to), interpolated between
// samples; accurate to a small fraction of a percent for a steady tone over many periods.
double measureFrequency(const std::vector<float>& x, size_t from, size_t to)
{
    double first = -1.0;
    double lastCrossing = -1.0;
    int count = 0;
    for (size_t i = from + 1; i < to && i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation of the crossing: x[i-1] = -0.25 and x[i] = 0.75 put it at (i -
            // 1) + 0.25.
            const double t = static_cast<double>(i - 1)
                             + static_cast<double>(-x[i - 1]) / static_cast<double>(x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            lastCrossing = t;
            ++count;
        }
    }
    // Fewer than two crossings give no full period, so 0 is returned.
    if (count < 2)
        return 0.0;
    // Five crossings spanning 400 samples are 4 periods of 100 samples, so testRate / 100.
    return (count - 1) * testRate / (lastCrossing - first);
}

double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    // Divides by the full requested span even when x ends earlier.
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}


std::string stateXml(const std::vector<uint8_t>& block)
{
    // Needs the 4-byte magic, the 4-byte length and at least one byte of text, else returns empty.
    if (block.size() < 9 || std::memcmp(block.data(), "VC2!", 4) != 0)
        return {};
    uint32_t length = 0;
    // Little-endian: bytes 0x2C 0x01 0x00 0x00 give length 300.
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(block[static_cast<size_t>(4 + i)]) << (8 * i);
    const size_t available = block.size() - 8;
    // The length is clamped to the bytes actually present.
    return std::string(reinterpret_cast<const char*>(block.data()) + 8,
                       std::min<size_t>(length, available));
}

std::string attribute(const std::string& xmlText, const std::string& name, size_t from)
{
    // The leading space keeps a search for id from matching inside a longer name such as xid.
    const std::string key = " " + name + "=\"";
    const size_t start = xmlText.find(key, from);
    if (start == std::string::npos)
        return {};
    const size_t valueStart = start + key.size();
    const size_t end = xmlText.find('"', valueStart);
    return end == std::string::npos ? std::string() : xmlText.substr(valueStart, end - valueStart);
}

std::string rootTag(const std::string& xmlText)
{
    const size_t start = xmlText.find("<Morvane");
    if (start == std::string::npos)
        return {};
    // Returns the root start tag up to, but not including, its first '>'.
    return xmlText.substr(start, xmlText.find('>', start) - start);
}

std::map<std::string, std::string> paramValues(const std::string& xmlText)
{
    std::map<std::string, std::string> values;
    size_t pos = 0;
    while ((pos = xmlText.find("<PARAM ", pos)) != std::string::npos)
    {
        // Each PARAM element is cut at its own "/>"; a repeated id keeps the last value.
        const size_t end = xmlText.find("/>", pos);
        const std::string element = xmlText.substr(pos, end - pos);
        values[attribute(element, "id")] = attribute(element, "value");
        pos = end;
    }
    return values;
}

std::string repeated(const std::string& text, int count)
{
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

std::vector<uint8_t> blockFromXml(const std::string& text)
{
    std::vector<uint8_t> block{'V', 'C', '2', '!'};
    // The length counts the trailing zero byte pushed at the end.
    const auto length = static_cast<uint32_t>(text.size() + 1);
    for (int i = 0; i < 4; ++i)
        block.push_back(static_cast<uint8_t>((length >> (8 * i)) & 0xFF));
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
    return block;
}

// A state that puts every parameter at its default, the default voice (an empty voice object
// keeps every default) and no sequence: a known sound whatever program the instance loaded.
std::vector<uint8_t> defaultState()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Morvane presetName=\"Init\" program=\"0\" voice=\"{}\">";
    for (const auto& row : qarv::zoxt::paramTable())
        xml += std::string("<PARAM id=\"") + row.id + "\" value=\"" + std::to_string(row.def)
               + "\"/>";
    xml += "</Morvane>";
    return blockFromXml(xml);
}

bool replaceJsonNumber(std::string& text, const std::string& key, int value)
{
    // The voice's JSON sits inside an XML attribute, so its quotes appear as &quot;.
    const std::string pattern = "&quot;" + key + "&quot;:";
    size_t pos = text.find(pattern);
    if (pos == std::string::npos)
        return false;
    pos += pattern.size();
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    size_t end = pos;
    // Only digits and minus signs are replaced: &quot;algorithm&quot;: 3 becomes 17, and a
    // fractional part would stay behind.
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) != 0
                                 || text[end] == '-'))
        ++end;
    text.replace(pos, end - pos, std::to_string(value));
    return true;
}

std::string base64(const std::vector<uint8_t>& bytes)
{
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each 3 input bytes give 4 characters; a 4-byte input ends with a one-byte group, written as
    // two characters and "==".
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const uint32_t a = bytes[i];
        const uint32_t b = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint32_t c = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t triple = (a << 16) | (b << 8) | c;
        out.push_back(alphabet[(triple >> 18) & 63]);
        out.push_back(alphabet[(triple >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? alphabet[(triple >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? alphabet[triple & 63] : '=');
    }
    return out;
}

double savedValue(const std::vector<uint8_t>& state, const std::string& id)
{
    const auto values = paramValues(stateXml(state));
    const auto found = values.find(id);
    // A missing or empty value gives NaN, so callers can test with std::isnan.
    return found == values.end() || found->second.empty() ? std::nan("")
                                                          : std::stod(found->second);
}

void processSending(Instance& instance, std::map<Vst::ParamID, double>& toSend, EventList* events,
                    std::vector<std::vector<float>>& channels, ParameterChanges& out)
{
    ParameterChanges in;
    // Every pending value goes into this block, and toSend is emptied so each one is sent only
    // once.
    for (const auto& [id, value] : toSend)
        in.set(id, value);
    toSend.clear();
    check(instance.process(channels, blockSize, events, &in, &out), "process returns ok");
}

size_t firstDifference(const Recording& a, const Recording& b)
{
    size_t i = 0;
    // Right samples are compared only where both recordings have them, so a mono recording is
    // compared by its left channel alone.
    while (i < a.left.size() && i < b.left.size() && a.left[i] == b.left[i]
           && (i >= a.right.size() || i >= b.right.size() || a.right[i] == b.right[i]))
        ++i;
    return i;
}

std::string title(const Vst::ParameterInfo& info)
{
    std::string text;
    // Narrows each UTF-16 unit to a char, stopping at the first zero.
    for (int i = 0; i < 128 && info.title[i] != 0; ++i)
        text.push_back(static_cast<char>(info.title[i]));
    return text;
}

} // namespace hostcheck
