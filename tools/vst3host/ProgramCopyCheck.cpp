// Program changes made on the host's thread, with edits and reads around them, some while the
// plug-in is switched off, seen by a host that keeps its own copy of every value and writes it
// into the edit controller at each read (FlagKeepingHost). Whatever the order, the saved state,
// the host's copy and what the instance plays are the last program plus the edits the host
// made after it.

#include "Checks.h"
#include "FlagKeepingHost.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace hostcheck
{
namespace
{

// One thing the host does.
struct Step
{
    enum Kind
    {
        program, // changes to the program named `name`
        edit,    // sets parameter `name` to `value` (0..1)
        block,   // runs a block
        read,    // reads every parameter, as a generic editor or an automation view does
        restore, // restores a saved state of the program named `name` with Cutoff -51
        off,     // switches the plug-in off: it runs no blocks
        on       // switches it on again
    };
    Kind kind;
    const char* name = nullptr;
    double value = 0.0;
};

Step programStep(const char* name)
{
    return {Step::program, name, 0.0};
}
Step editStep(const char* id, double value)
{
    return {Step::edit, id, value};
}
Step restoreStep(const char* name)
{
    return {Step::restore, name, 0.0};
}
constexpr Step blockStep{Step::block};
constexpr Step readStep{Step::read};
constexpr Step offStep{Step::off};
constexpr Step onStep{Step::on};

// Values on the parameters' own steps, so the plug-in keeps them as they are.
constexpr double cutoffMinus51 = 13.0 / 127.0;
constexpr double attackPlus50 = 114.0 / 127.0;
constexpr double attackPlus10 = 74.0 / 127.0; // the note still sounds within the check
// Program A sets the volume to 0.391: an edit the program's own value could overwrite.
constexpr double volumeEdit = 0.3;

struct Order
{
    const char* label;
    std::vector<Step> steps;
    bool rolling = false;
    // An automation lane in Play: the host sets this parameter to this value before every
    // block, whatever else happens.
    const char* laneId = nullptr;
    double laneValue = 0.0;
};

std::vector<Order> orders()
{
    const char* a = "Vowel Choir";
    const char* b = "Shoo Bee Doo";
    const std::vector<Step> tenEdits = {
        editStep("cutoff", cutoffMinus51),   editStep("attack", attackPlus10),
        editStep("resonance", 100.0 / 127.0), editStep("release", 20.0 / 127.0),
        editStep("decay", 90.0 / 127.0),      editStep("pan", 0.25),
        editStep("porta_time", 30.0 / 127.0), editStep("var_send", 0.7),
        editStep("rev_send", 0.05),           editStep("volume", 0.3)};
    std::vector<Step> programThenTen = {programStep(a)};
    programThenTen.insert(programThenTen.end(), tenEdits.begin(), tenEdits.end());

    return {
        {"program, then an edit at once", {programStep(a), editStep("volume", volumeEdit)}},
        {"program, then an edit after one block",
         {programStep(a), blockStep, editStep("volume", volumeEdit)}},
        {"program, then an edit after two blocks",
         {programStep(a), blockStep, blockStep, editStep("volume", volumeEdit)}},
        {"program, a read, then an edit after a block",
         {programStep(a), readStep, blockStep, editStep("volume", volumeEdit)}},
        {"program, then ten edits at once", programThenTen},
        {"program, then one parameter set twice",
         {programStep(a), editStep("volume", 0.8), editStep("volume", volumeEdit)}},
        {"transport rolling: program, then edits",
         {blockStep, programStep(a), editStep("volume", volumeEdit),
          editStep("attack", attackPlus10), blockStep},
         true},
        {"automation lane in Play across a program change",
         {blockStep, programStep(a), readStep, blockStep, blockStep},
         false,
         "volume",
         volumeEdit},
        {"lane in Manual: program, then an edit",
         {blockStep, programStep(a), editStep("attack", attackPlus10)}},
        {"edits, a block later the program, then a read",
         {editStep("cutoff", cutoffMinus51), editStep("attack", attackPlus50), blockStep,
          programStep(b), readStep}},
        {"edits, then the program at once, then a read",
         {editStep("cutoff", cutoffMinus51), editStep("attack", attackPlus50), programStep(b),
          readStep}},
        {"program A, a block later program B, then a read",
         {programStep(a), blockStep, programStep(b), readStep}},
        {"program A, then program B at once, then a read",
         {programStep(a), programStep(b), readStep}},
        {"program, then a saved state restored at once (a session opened)",
         {programStep(a), restoreStep(b)}},
        {"program A, edits, program B at once",
         {programStep(a), editStep("cutoff", cutoffMinus51), editStep("attack", attackPlus50),
          programStep(b)}},
        // The plug-in switched off around the program change: the host holds back what the
        // plug-in tells it until the first block after it is on again.
        {"switched off: program, edits, a read, switched on",
         {offStep, programStep(a), editStep("cutoff", cutoffMinus51),
          editStep("attack", attackPlus10), readStep, onStep}},
        {"switched off: program, edits, switched on, a read before the first block",
         {offStep, programStep(a), editStep("cutoff", cutoffMinus51),
          editStep("attack", attackPlus10), onStep, readStep}},
        {"switched off: program, switched on, edits",
         {offStep, programStep(a), onStep, editStep("cutoff", cutoffMinus51),
          editStep("attack", attackPlus10)}},
        {"switched off: edits, program, a read, switched on",
         {offStep, editStep("cutoff", cutoffMinus51), editStep("attack", attackPlus50),
          programStep(a), readStep, onStep}},
        {"switched off: program, edits, saved while off, then switched on",
         {offStep, programStep(a), editStep("cutoff", cutoffMinus51),
          editStep("attack", attackPlus10)}},
    };
}

// The last program of an order and the edits made after it (the lane's value last).
struct Expected
{
    std::string program;
    std::vector<std::pair<std::string, double>> edits;
};

// What a restore step's state holds.
Expected restoredSound(const char* program)
{
    return {program, {{"cutoff", cutoffMinus51}}};
}

Expected expectedOf(const Order& order)
{
    Expected expected;
    for (const auto& step : order.steps)
    {
        if (step.kind == Step::program)
        {
            expected.program = step.name;
            expected.edits.clear();
        }
        else if (step.kind == Step::edit)
            expected.edits.emplace_back(step.name, step.value);
        else if (step.kind == Step::restore)
            expected = restoredSound(step.name);
    }
    if (order.laneId != nullptr)
        expected.edits.emplace_back(order.laneId, order.laneValue);
    return expected;
}

// An instance that is only given the expected sound: the program through its edit controller,
// then the edits through the next block's input changes, by a host that keeps no copy.
struct Reference
{
    std::unique_ptr<Instance> instance;
    std::vector<uint8_t> state;
    std::map<Vst::ParamID, double> values; // what its edit controller shows of that state
};

Reference referenceFor(Host& host, const Expected& expected, const std::string& label)
{
    Reference reference;
    FlagKeepingHost given;
    setUpControlledInstance(host, given);
    if (!given.isValid())
        return reference;
    const int program = given.findProgram(expected.program);
    check(program >= 0, label + ": a program named " + expected.program);
    given.controller->controller->setParamNormalized(given.programId, given.programValue(program));
    Recording ignored;
    renderBlocks(*given.instance, 1, ignored, [&](int, EventList&, ParameterChanges& changes) {
        for (const auto& [id, value] : expected.edits)
            changes.set(id.c_str(), value);
    });
    reference.state = given.instance->getState();
    // A controller that starts from that state shows its values.
    vst3host::Controller fresh(host.module, *given.instance, host.application);
    for (const auto& info : given.parameters)
        reference.values[info.id] = fresh.controller->getParamNormalized(info.id);
    reference.instance = std::move(given.instance);
    return reference;
}

void run(Host& host, FlagKeepingHost& hosted, const Order& order, const Step& step,
         const std::string& label)
{
    switch (step.kind)
    {
    case Step::program:
    {
        const int program = hosted.findProgram(step.name);
        check(program >= 0, label + ": a program named " + step.name);
        hosted.changeProgram(program);
        break;
    }
    case Step::edit:
        hosted.edit(vst3host::vstParamId(step.name), step.value);
        break;
    case Step::block:
        if (order.laneId != nullptr)
            hosted.edit(vst3host::vstParamId(order.laneId), order.laneValue);
        hosted.block();
        break;
    case Step::read:
        hosted.readParameters();
        break;
    case Step::restore:
        hosted.restore(referenceFor(host, restoredSound(step.name), label).state);
        break;
    case Step::off:
        hosted.suspend();
        break;
    case Step::on:
        hosted.resume();
        break;
    }
}

void checkOrder(Host& host, const Order& order)
{
    const std::string label = order.label;
    auto hosted = flagKeepingHost(host);
    check(hosted.isValid() && hosted.programSteps == 31,
          label + ": instance, edit controller and a Program parameter over 32 programs");
    if (!hosted.isValid() || hosted.programSteps != 31)
        return;
    hosted.instance->rolling = order.rolling;
    for (const auto& step : order.steps)
        run(host, hosted, order, step, label);
    run(host, hosted, order, blockStep, label); // the block after, then the save
    const auto saved = hosted.save();

    const auto expected = expectedOf(order);
    auto reference = referenceFor(host, expected, label);
    check(reference.instance != nullptr, label + ": a reference instance");
    if (reference.instance == nullptr)
        return;

    // The saved state: the program's name and every value of the expected sound.
    const std::string savedXml = stateXml(saved);
    check(attribute(rootTag(savedXml), "presetName") == expected.program,
          label + ": the state holds the program " + expected.program + ", got "
              + attribute(rootTag(savedXml), "presetName"));
    const auto savedParams = paramValues(savedXml);
    const auto expectedParams = paramValues(stateXml(reference.state));
    check(savedParams.size() == 62, label + ": 62 parameters saved");
    int wrongValues = 0;
    for (const auto& [id, value] : expectedParams)
    {
        const auto found = savedParams.find(id);
        const std::string now = found == savedParams.end() ? "nothing" : found->second;
        // Compared as numbers: the state writes a value untouched since a restore as the
        // restored text, "0.000000" where a set value reads "0.0".
        const bool same = found != savedParams.end() && !now.empty() && !value.empty()
                          && std::fabs(std::stod(now) - std::stod(value)) < 1e-6;
        if (!same && ++wrongValues <= 4)
            check(false, label + ": " + id + " saved as " + now + ", expected " + value);
    }
    check(wrongValues == 0, label + ": " + std::to_string(wrongValues) + " values saved wrong");

    // The host's copy: every value of the expected sound (the Program parameter's share is
    // the host's own way of naming the program, so only its program counts).
    int wrongCopies = 0;
    for (const auto& info : hosted.parameters)
    {
        const double copied = hosted.copy[info.id];
        const bool right =
            info.id == hosted.programId
                ? hosted.controller->controller->normalizedParamToPlain(info.id, copied)
                      == static_cast<double>(hosted.findProgram(expected.program))
                : std::fabs(copied - reference.values[info.id]) < 1e-6;
        if (!right && ++wrongCopies <= 4)
            check(false, label + ": the host's copy of " + title(info) + " is "
                             + std::to_string(copied) + ", expected "
                             + std::to_string(reference.values[info.id]));
    }
    check(wrongCopies == 0, label + ": " + std::to_string(wrongCopies) + " values in the host's "
                                "copy wrong");

    // What the instance plays: a note as on the reference, with a plug-in left off switched on
    // again. The effects are taken out of both, as their modulation runs on across restarts.
    if (!hosted.processing)
        hosted.resume();
    const std::vector<Vst::ParamID> effects = {vst3host::vstParamId("var_type"),
                                               vst3host::vstParamId("ins_type"),
                                               vst3host::vstParamId("rev_type")};
    for (const auto effect : effects)
        hosted.edit(effect, 0.0);
    hosted.block();
    Recording ignored;
    renderBlocks(*reference.instance, 1, ignored, [&](int, EventList&, ParameterChanges& changes) {
        for (const auto effect : effects)
            changes.set(effect, 0.0);
    });
    check(hosted.instance->restart() && reference.instance->restart(), label + ": both restart");
    constexpr int noteBlocks = 48; // a quarter of a second and more: past a slow attack
    const auto noteAtStart = [](int b, EventList& events) {
        if (b == 0)
            events.noteOn(10, 0, 62, 0.8f);
    };
    Recording played, expectedSound;
    for (int b = 0; b < noteBlocks; ++b)
    {
        EventList events;
        noteAtStart(b, events);
        if (order.laneId != nullptr)
            hosted.edit(vst3host::vstParamId(order.laneId), order.laneValue);
        hosted.block(&events, &played);
    }
    renderBlocks(*reference.instance, noteBlocks, expectedSound,
                 [&](int b, EventList& events, ParameterChanges&) { noteAtStart(b, events); });
    check(rms(expectedSound.left, 0, expectedSound.left.size()) > 0.001,
          label + ": the note sounds");
    check(played.left == expectedSound.left && played.right == expectedSound.right,
          label + ": the instance plays the expected sound; first difference at sample "
              + std::to_string(firstDifference(played, expectedSound)));
}

} // namespace

int checkProgramCopy(Host& host)
{
    for (const auto& order : orders())
    {
        const int before = failureCount();
        checkOrder(host, order);
        std::printf("%s: %s\n", order.label, failureCount() == before ? "holds" : "FAILED");
    }
    return failureCount();
}

} // namespace hostcheck
