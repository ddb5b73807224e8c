#pragma once

// What every check of the headless host shares: the loaded module, started instances, blocks
// rendered into recordings, the verdict, and the reading and making of state blocks.

#include "Vst3Module.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hostcheck
{
using namespace Steinberg;
using vst3host::EventList;
using vst3host::Instance;
using vst3host::ParameterChanges;

constexpr double testRate = 48000.0;
constexpr int blockSize = 512;

// Records a failure (and prints it) when condition is false.
void check(bool condition, const std::string& what);
// The failures recorded so far.
int failureCount();

struct Host
{
    explicit Host(const std::string& path);

    const vst3host::ClassEntry* instrumentClass() const;
    // A new initialised instance of the instrument, or null.
    std::unique_ptr<Instance> create();

    vst3host::Module module;
    vst3host::HostApplication application;
};

// Parameter changes that take the effects out of the signal, so what comes out is the voice.
void dryEffects(ParameterChanges& changes);

// A processing instance (stereo or mono) reset to the default sound.
std::unique_ptr<Instance> startedInstance(Host& host, Vst::SpeakerArrangement arrangement);

// Channel 0 (and 1 when present) of blocks, one after another.
struct Recording
{
    std::vector<float> left, right;

    // Appends one rendered block (a mono block goes to the left channel only).
    void append(const std::vector<std::vector<float>>& channels);
};

// Renders blocks and appends them to out; perBlock fills each block's events and changes.
void renderBlocks(Instance& instance, int numBlocks, Recording& out,
                  const std::function<void(int, EventList&, ParameterChanges&)>& perBlock = {});

// One block whose input changes are the values waiting to be sent (none wait afterwards); its
// audio goes to channels and its output changes to out.
void processSending(Instance& instance, std::map<Vst::ParamID, double>& toSend, EventList* events,
                    std::vector<std::vector<float>>& channels, ParameterChanges& out);

// Frequency from the positive-going zero crossings over [from, to).
double measureFrequency(const std::vector<float>& x, size_t from, size_t to);
double rms(const std::vector<float>& x, size_t from, size_t to);
// The first sample at which two recordings differ (the shorter length when none does).
size_t firstDifference(const Recording& a, const Recording& b);

// The state block: "VC2!", length, XML text.
std::string stateXml(const std::vector<uint8_t>& block);
std::string attribute(const std::string& xmlText, const std::string& name, size_t from = 0);
// The root element's attributes only (the text up to its first '>').
std::string rootTag(const std::string& xmlText);
// Every PARAM element's id and value.
std::map<std::string, std::string> paramValues(const std::string& xmlText);
// The plain value a state holds for parameter id, or NaN.
double savedValue(const std::vector<uint8_t>& state, const std::string& id);
std::string repeated(const std::string& text, int count);
std::vector<uint8_t> blockFromXml(const std::string& text);
// Every parameter at its default, the default voice and no sequence.
std::vector<uint8_t> defaultState();
// Replaces the number after `key` (a JSON key inside the XML-escaped voice attribute).
bool replaceJsonNumber(std::string& text, const std::string& key, int value);
std::string base64(const std::vector<uint8_t>& bytes);

// A parameter's title as text.
std::string title(const Vst::ParameterInfo& info);

} // namespace hostcheck
