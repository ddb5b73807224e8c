// An edit right after a program change made on the host's thread, seen by a host that keeps
// its own copy of every value.

#include "Checks.h"
#include "CopyKeepingHost.h"

#include <cmath>
#include <cstring>

namespace hostcheck
{
// The host changes the program on its own thread and edits one parameter at once: through the
// edit controller or the next block's input changes or both, before the next block, or through
// the controller after it. It runs the block, taking the block's output changes into its copy,
// and saves. The edit is what the host's copy and the controller show and what the state holds;
// a further block and save keep it, and the instance plays it: a note sounds as on an instance
// given the saved preset and the edit by the host alone.
int checkEditAfterProgramChange(Host& host)
{
    enum class Route
    {
        controller,
        nextBlock,
        both,
        controllerAfterBlock
    };
    struct Parameter
    {
        const char* id;
        const char* program;
        double before; // the host's value before the program change
        double edit;   // normalised
        double editPlain;
        double halfStep;      // normalised
        const char* presetId; // a value of the preset's own that must hold after the edit
        double presetPlain;
    };
    const Parameter cutoff{"cutoff", "Breath Flute", 0.8, 0.1, -51.0, 0.5 / 127.0, "volume", 0.82};
    const Parameter reverb{"rev_type", "Init Formant", 3.0 / 7.0, 0.0, 0.0, 0.5 / 7.0,
                           "rev_send", 0.1};
    struct Case
    {
        const char* label;
        Parameter parameter;
        Route route;
    };
    const Case cases[] = {
        {"Cutoff through the controller", cutoff, Route::controller},
        {"Cutoff through the next block", cutoff, Route::nextBlock},
        {"Cutoff through both", cutoff, Route::both},
        {"Cutoff through the controller after the block", cutoff, Route::controllerAfterBlock},
        {"Reverb No Effect through the controller", reverb, Route::controller},
        {"Reverb No Effect through the next block", reverb, Route::nextBlock},
        {"Reverb No Effect through both", reverb, Route::both},
        {"Reverb No Effect through the controller after the block", reverb,
         Route::controllerAfterBlock},
    };
    for (const auto& c : cases)
    {
        const std::string label = c.label;
        const auto& p = c.parameter;
        auto hosted = copyKeepingHost(host);
        check(hosted.instance != nullptr && hosted.controller != nullptr
                  && hosted.controller->isValid() && hosted.programSteps == 31,
              label + ": instance, edit controller and a Program parameter over 32 programs");
        if (hosted.instance == nullptr || hosted.programSteps != 31)
            continue;
        const int program = hosted.findProgram(p.program);
        check(program >= 0, label + ": a program named " + p.program);
        if (program < 0)
            continue;
        const Vst::ParamID id = vst3host::vstParamId(p.id);

        // A value of the host's own first, neither the preset's nor the edit.
        hosted.setThroughController(id, p.before);
        hosted.setThroughNextBlock(id, p.before);
        hosted.block();

        hosted.setThroughController(hosted.programId, hosted.programValue(program));
        if (c.route == Route::controllerAfterBlock)
            hosted.block();
        if (c.route != Route::nextBlock)
            hosted.setThroughController(id, p.edit);
        if (c.route == Route::nextBlock || c.route == Route::both)
            hosted.setThroughNextBlock(id, p.edit);
        hosted.block();

        const auto saved = hosted.save();
        check(attribute(rootTag(stateXml(saved)), "presetName") == p.program,
              label + ": the state holds the program " + p.program);
        check(std::fabs(savedValue(saved, p.presetId) - p.presetPlain) < 1e-4,
              label + ": the preset's " + p.presetId + " is saved as "
                  + std::to_string(savedValue(saved, p.presetId)));
        const auto holdsEdit = [&](const std::vector<uint8_t>& state, const std::string& when) {
            check(std::fabs(savedValue(state, p.id) - p.editPlain) < 1e-4,
                  label + ", " + when + ": " + p.id + " saved as "
                      + std::to_string(savedValue(state, p.id)) + ", edited to "
                      + std::to_string(p.editPlain));
            // The plug-in rounds the edit to the parameter's step and may say so.
            check(std::fabs(hosted.copy[id] - p.edit) < p.halfStep
                      && std::fabs(hosted.shown(id) - p.edit) < p.halfStep,
                  label + ", " + when + ": the host's copy shows " + std::to_string(hosted.copy[id])
                      + ", the controller " + std::to_string(hosted.shown(id)) + ", edited to "
                      + std::to_string(p.edit));
        };
        holdsEdit(saved, "first save");
        hosted.block();
        holdsEdit(hosted.save(), "after one more block");

        // What the instance plays: the same note as on an instance that took the saved state
        // and got the edit from the host alone. The effects but the one under test are taken
        // out of both, as their modulation runs on across restarts.
        std::vector<Vst::ParamID> otherEffects;
        for (const char* effect : {"var_type", "ins_type", "rev_type"})
            if (std::strcmp(effect, p.id) != 0)
                otherEffects.push_back(vst3host::vstParamId(effect));
        auto reference = startedInstance(host, Vst::SpeakerArr::kStereo);
        check(reference != nullptr && reference->setState(saved),
              label + ": a second instance takes the saved state");
        if (reference == nullptr)
            continue;
        Recording ignored;
        renderBlocks(*reference, 1, ignored, [&](int, EventList&, ParameterChanges& changes) {
            changes.set(id, p.edit);
            for (const auto effect : otherEffects)
                changes.set(effect, 0.0);
        });
        for (const auto effect : otherEffects)
        {
            hosted.setThroughController(effect, 0.0);
            hosted.setThroughNextBlock(effect, 0.0);
        }
        hosted.block();
        check(hosted.instance->restart() && reference->restart(), label + ": both restart");
        Recording played, expected;
        constexpr int noteBlocks = 12;
        for (int b = 0; b < noteBlocks; ++b)
        {
            EventList events;
            if (b == 0)
                events.noteOn(10, 0, 62, 0.8f);
            hosted.block(&events, &played);
        }
        renderBlocks(*reference, noteBlocks, expected,
                     [](int b, EventList& events, ParameterChanges&) {
                         if (b == 0)
                             events.noteOn(10, 0, 62, 0.8f);
                     });
        check(rms(expected.left, 0, expected.left.size()) > 0.001, label + ": the note sounds");
        size_t firstDifference = 0;
        while (firstDifference < played.left.size() && firstDifference < expected.left.size()
               && played.left[firstDifference] == expected.left[firstDifference])
            ++firstDifference;
        check(played.left == expected.left && played.right == expected.right,
              label + ": the instance plays the saved preset with the edit; first difference at "
                      "sample " + std::to_string(firstDifference));
    }
    return failureCount();
}

} // namespace hostcheck
