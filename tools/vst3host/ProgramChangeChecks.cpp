// Program changes a host makes on its own thread and states it restores, seen by a host that
// shows what the edit controller shows.

#include "Checks.h"
#include "HostedInstance.h"

#include <cmath>
#include <random>
#include <thread>

namespace hostcheck
{
// A host changes the program through the edit controller's Program parameter from a thread of
// its own (not the plug-in's message thread) and saves a state right after, with no audio block
// in between: by then the controller and the host show the new preset's values, and the state
// restores into a second instance with the same values.
int checkProgramChange(Host& host)
{
    auto first = startedInstance(host, Vst::SpeakerArr::kStereo);
    auto second = startedInstance(host, Vst::SpeakerArr::kStereo);
    check(first != nullptr && second != nullptr, "two instances");
    if (first == nullptr || second == nullptr)
        return 1;
    vst3host::Controller controller(host.module, *first, host.application);
    vst3host::Controller secondController(host.module, *second, host.application);
    check(controller.isValid() && secondController.isValid(), "both edit controllers");
    if (!controller.isValid() || !secondController.isValid())
        return 1;

    const auto infos = controller.parameters();
    const Vst::ParameterInfo* program = nullptr;
    for (const auto& info : infos)
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            program = &info;
    check(program != nullptr && program->stepCount == 31, "a Program parameter over 32 programs");
    if (program == nullptr || program->stepCount < 1)
        return 1;

    std::map<Vst::ParamID, double> before;
    for (const auto& info : infos)
        before[info.id] = controller.controller->getParamNormalized(info.id);

    // Program 4, "Vowel Choir", changes many parameters from their defaults.
    const Vst::ParamID programId = program->id;
    const double chosen = 4.0 / program->stepCount;
    std::thread hostThread(
        [&controller, programId, chosen] { controller.controller->setParamNormalized(programId, chosen); });
    hostThread.join();

    const auto saved = first->getState();
    // Before the save the plug-in tells the host the loaded values from its message thread;
    // when that thread cannot answer in time (a busy machine), the next block's output changes
    // carry them instead, which the host passes on to the edit controller. Either way the host
    // knows them once it has run a block.
    std::map<Vst::ParamID, double> reported;
    {
        vst3host::ParameterChanges out;
        std::vector<std::vector<float>> channels;
        check(first->process(channels, blockSize, nullptr, nullptr, &out), "process returns ok");
        for (const auto& queue : out.queues)
        {
            reported[queue->id] = queue->value;
            controller.controller->setParamNormalized(queue->id, queue->value);
        }
    }
    check(attribute(rootTag(stateXml(saved)), "presetName") == "Vowel Choir",
          "the program change loaded Vowel Choir");
    check(second->setState(saved), "the second instance takes the state");
    secondController.syncFromComponent();

    // The values to expect are the ones the second instance restored from the saved state,
    // found without anything the host was told.
    std::map<Vst::ParamID, double> restored, edits;
    for (const auto& info : infos)
    {
        restored[info.id] = secondController.controller->getParamNormalized(info.id);
        if (double edited = 0.0; controller.handler.lastEdit(info.id, edited))
            edits[info.id] = edited;
    }
    // Every value the host was told, through performEdit or an output change, is the restored
    // one, so its copy is right whichever came last; and every parameter the program change
    // moved reached it one way or the other. The host set the Program parameter itself.
    const auto toldWrongly = [&](const std::map<Vst::ParamID, double>& performedEdits,
                                 const std::map<Vst::ParamID, double>& outputChanges) {
        std::vector<std::string> problems;
        for (const auto& info : infos)
        {
            if (info.id == programId)
                continue;
            const double expected = restored[info.id];
            const std::string name = "parameter " + std::to_string(info.id) + ": ";
            const auto edited = performedEdits.find(info.id);
            const auto output = outputChanges.find(info.id);
            if (edited != performedEdits.end() && std::fabs(edited->second - expected) >= 1e-6)
                problems.push_back(name + "performEdit told the host "
                                   + std::to_string(edited->second) + ", the restored instance has "
                                   + std::to_string(expected));
            if (output != outputChanges.end() && std::fabs(output->second - expected) >= 1e-6)
                problems.push_back(name + "the output changes told the host "
                                   + std::to_string(output->second)
                                   + ", the restored instance has " + std::to_string(expected));
            if (edited == performedEdits.end() && output == outputChanges.end()
                && std::fabs(expected - before[info.id]) > 1e-6)
                problems.push_back(name + "moved to " + std::to_string(expected)
                                   + ", the host was not told");
        }
        return problems;
    };
    for (const auto& problem : toldWrongly(edits, reported))
        check(false, problem);

    int changed = 0;
    Vst::ParamID firstChanged = programId;
    for (const auto& info : infos)
    {
        const double shown = controller.controller->getParamNormalized(info.id);
        check(std::fabs(shown - restored[info.id]) < 1e-6,
              "parameter " + std::to_string(info.id) + ": the controller shows "
                  + std::to_string(shown) + ", the restored instance "
                  + std::to_string(restored[info.id]));
        if (info.id != programId && std::fabs(restored[info.id] - before[info.id]) > 1e-6)
            if (++changed == 1)
                firstChanged = info.id;
    }
    check(changed >= 10, "the preset changed the parameters the host sees, "
                             + std::to_string(changed) + " of them");

    // The comparison sees a wrong value: a moved parameter that reached the host only through
    // the output changes, one carrying a value a quarter off, passed on to the controller as
    // the host does.
    if (firstChanged != programId)
    {
        auto editsOfOthers = edits;
        editsOfOthers.erase(firstChanged);
        auto wrong = reported;
        const double right = restored[firstChanged];
        wrong[firstChanged] = right < 0.5 ? right + 0.25 : right - 0.25;
        controller.controller->setParamNormalized(firstChanged, wrong[firstChanged]);
        const std::string expectedProblem = "parameter " + std::to_string(firstChanged)
                                            + ": the output changes told the host "
                                            + std::to_string(wrong[firstChanged]) + ",";
        bool noticed = false;
        for (const auto& problem : toldWrongly(editsOfOthers, wrong))
            noticed = noticed || problem.rfind(expectedProblem, 0) == 0;
        check(noticed, "the comparison notices the wrong value "
                           + std::to_string(wrong[firstChanged])
                           + " in the output change of parameter "
                           + std::to_string(firstChanged));
        controller.controller->setParamNormalized(firstChanged, right);
    }
    check(std::fabs(controller.controller->getParamNormalized(programId) - chosen) < 1e-6,
          "the Program parameter shows the new program");
    return failureCount();
}

// One block whose input changes are the values waiting to be sent (none wait afterwards); its
// audio goes to channels and its output changes to out.

int checkRestoreAfterRandomValues(Host& host)
{
    struct Case
    {
        const char* label;
        bool blockBeforeRestore;
        unsigned seed;
    };
    const Case cases[] = {{"restored straight away", false, 11u},
                          {"restored after a block took the values", true, 12u}};
    for (const auto& c : cases)
    {
        const std::string label = c.label;
        auto hosted = hostedInstance(host);
        check(hosted.isValid(), label + ": instance and edit controller");
        if (!hosted.isValid())
            continue;
        const Vst::ParameterInfo* program = nullptr;
        for (const auto& info : hosted.infos)
            if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                program = &info;
        check(program != nullptr && program->stepCount == 31, label + ": a Program parameter");
        if (program == nullptr || program->stepCount != 31)
            continue;
        // The middle of program k's share of the parameter: k both ways the framework maps it.
        const auto programValue = [](int k) { return (k + 0.5) / 32.0; };

        // The state to come back to: program 4, "Vowel Choir", with some values of the host's.
        hosted.set(program->id, programValue(4));
        hosted.block();
        hosted.set(vst3host::vstParamId("volume"), 0.3);
        hosted.set(vst3host::vstParamId("rev_send"), 0.9);
        hosted.set(vst3host::vstParamId("fseq_speed"), 0.2);
        hosted.block();
        const auto saved = hosted.save();
        const std::string savedXml = stateXml(saved);
        check(attribute(rootTag(savedXml), "presetName") == "Vowel Choir",
              label + ": the saved state holds Vowel Choir, got "
                  + attribute(rootTag(savedXml), "presetName"));
        std::map<Vst::ParamID, double> savedShown;
        for (const auto& info : hosted.infos)
            savedShown[info.id] = hosted.shownPlain(info.id);

        std::mt19937 random(c.seed);
        std::uniform_real_distribution<double> anyValue(0.0, 1.0);
        for (const auto& info : hosted.infos)
            hosted.set(info.id, info.id == program->id
                                    ? programValue(5 + static_cast<int>(random() % 27))
                                    : anyValue(random));
        if (c.blockBeforeRestore)
            hosted.block();
        hosted.restore(saved);
        hosted.block();

        const std::string afterXml = stateXml(hosted.save());
        const auto savedParams = paramValues(savedXml);
        const auto afterParams = paramValues(afterXml);
        check(savedParams.size() == 62, label + ": 62 parameters saved");
        for (const auto& [id, value] : savedParams)
        {
            const auto found = afterParams.find(id);
            const std::string now = found == afterParams.end() ? "nothing" : found->second;
            check(now == value, label + ": " + id + " saved as " + value + ", now " + now);
        }
        for (const char* name : {"presetName", "program"})
            check(attribute(rootTag(afterXml), name) == attribute(rootTag(savedXml), name),
                  label + ": attribute " + name + " comes back");
        for (const auto& info : hosted.infos)
            check(std::fabs(hosted.shownPlain(info.id) - savedShown[info.id]) < 1e-6,
                  label + ": the controller showed " + title(info) + " as "
                      + std::to_string(savedShown[info.id]) + " when saved, now "
                      + std::to_string(hosted.shownPlain(info.id)));
    }
    return failureCount();
}

} // namespace hostcheck
