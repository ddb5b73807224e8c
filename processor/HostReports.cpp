#include "MorvaneProcessor.h"
#include "ParamTable.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// What the host hears of the parameter values a preset load sets on a host thread.
//
// The framework tells the host and the edit controller of a parameter change at once only on
// the message thread. On Linux that is a thread of the framework's own whenever the host has not
// handed its run loop to the editor, while the host changes the program from its own thread
// (the VST3 "Program" parameter set on the edit controller). A change made on any other thread
// is held by the framework and reported with the next audio block, as that block's output
// parameter changes.
//
// Telling the host from the message thread while the host's thread waits inside the program
// change does not work: the host cannot take such calls on its own thread then, so it queues
// them and applies them once its call has returned -- after whatever it does next, such as
// restoring a saved state, whose values they then overwrite. So the load stays on the host's
// thread, and:
//
// - before the host's call returns, the host is told every value the load set, on that same
//   thread, through its component handler (performEdit, as the plug-in's own edits). A host
//   that keeps its own copy of each value, and writes its copy into the edit controller when it
//   next reads the parameters, then holds the program's values before anything reads them;
//   told later, it would first push its older copy into the edit controller, and so into the
//   sound. (The framework cannot set the edit controller's own values off the message thread,
//   so asking the host to re-read them all with restartComponent(kParamValuesChanged) would
//   hand it the older values; Ardour 7 also deadlocks when asked that inside its program
//   change.) Some hosts take such edits into the processor only with their next block, after
//   whatever they do before it: a state restored on a host thread after such a load is told
//   the same way, so that its values come after the load's;
// - what the framework holds goes out no sooner than the end of the next block, and by then it
//   may be older than what the host said since: a value it set after the load through the edit
//   controller or through that block's input changes (the framework reports neither back), or a
//   state it restored. A host that keeps its own copy of each value would take the load's older
//   value from the output changes and push it back into the edit controller at its next read,
//   so the host's word would lose. So at the end of that block every parameter reports the
//   value it holds then, in place of what the framework held: the load's value where the host
//   left the parameter alone, the host's own where it set one since. Whatever the host said
//   before the block ended is what goes out; only an edit that comes after this report, while
//   the framework is still sending the block's changes, can meet an older value there, as it
//   can meet any value the plug-in reports while the host edits. This also brings the edit
//   controller up to date in hosts that pass output changes on to it;
// - before a state is saved, the host is told the values on the message thread, outside its
//   program change: hosts that keep their own copy of each value, updated only from what the
//   edit controller reports, then show what the saved state holds;
// - a host may hold back what it is told while the plug-in is not processing (from
//   releaseResources to prepareToPlay) and hand it to the processor only with the first block
//   after the plug-in resumes, after the edits it made itself meanwhile. Ardour 7 does: what
//   the plug-in tells it goes into a queue that the first block empties, while its own edits of
//   a stopped plug-in go straight into that block's input changes, ahead of the queue; so the
//   load's values would overwrite an edit the host made after the load. The plug-in sees such
//   an edit only when the host writes it into the edit controller (Ardour does at its next read
//   of the parameters). So from a load told to the host while the plug-in is not processing
//   until the end of the first block after it resumes, each value the host sets through the
//   edit controller, on the thread it was told on, is told back to the host at once: its queue
//   then holds the edit after the load's value. An edit the host does not write into the edit
//   controller before that block reaches the plug-in only behind the load's value, which wins
//   (README). Told while the plug-in processes, nothing waits for a later block.
//
// A host that gives its component handler only after connecting the plug-in's two halves is
// not told at once (the framework passes the handler on only when they connect); the block-end
// report and the report before a save still reach it.

namespace
{
// The id the framework's VST3 client gives a parameter: the hash of its id text, top bit clear.
std::uint32_t vst3ParameterId(const char* id)
{
    return static_cast<std::uint32_t>(juce::String(id).hashCode()) & 0x7fffffffu;
}

// How long a host thread waits for the message thread to tell the host. A busy or blocked
// message thread leaves it to the next block's output changes.
constexpr int reportWaitMs = 1000;
} // namespace

// Host thread, inside the host's program change.
void MorvaneProcessor::reportHostThreadLoad()
{
    tellHostSoundValues();
    noteHostThreadLoad();
}

// The calling thread: every value a preset sets, as edits of the plug-in's own.
void MorvaneProcessor::tellHostSoundValues()
{
    std::vector<std::pair<std::uint32_t, double>> values;
    for (const auto& row : qarv::zoxt::paramTable())
        if (!row.global)
            if (auto* parameter = parameters.getParameter(row.id))
                values.emplace_back(vst3ParameterId(row.id), parameter->getValue());
    if (hostHandler.tellEdits(values) && !preparedToPlay.load())
        toldWhileStoppedOn.store(juce::Thread::getCurrentThreadId());
}

// Host thread.
void MorvaneProcessor::noteHostThreadLoad()
{
    hostUntoldOfLoad.store(true);
    hostThreadLoadSinceRestore.store(true);
    reportValuesAtNextBlockEnd.store(true);
}

// Host thread or message thread, before a state is saved.
void MorvaneProcessor::reportHostThreadLoadBeforeSave()
{
    if (!hostUntoldOfLoad.exchange(false))
        return;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return;
    if (messageManager->isThisTheMessageThread())
    {
        reportParameterValues();
        return;
    }
    // The message thread waits for this thread; the next block reports the values.
    if (messageManager->currentThreadHasLockedMessageManager())
        return;

    // Whoever claims the report first decides: the message thread reports, or this thread gives
    // up waiting and the posted call does nothing.
    struct Handover
    {
        std::atomic<bool> claimed{false};
        juce::WaitableEvent done;
    };
    auto handover = std::make_shared<Handover>();
    const juce::WeakReference<MorvaneProcessor> weak(this);
    const bool posted = juce::MessageManager::callAsync([weak, handover] {
        if (!handover->claimed.exchange(true))
            if (auto* processor = weak.get())
                processor->reportParameterValues();
        handover->done.signal();
    });
    if (!posted || handover->done.wait(reportWaitMs))
        return;
    if (handover->claimed.exchange(true))
        handover->done.wait(reportWaitMs); // the message thread is reporting now: let it finish
}

// Host thread or message thread, after the restored values are in the parameters. The end of
// the next block reports them even when a block has ended since the load: that block may have
// sent the load's values after the restore, when the restore came while it ran.
void MorvaneProcessor::supersedeHostThreadLoad()
{
    hostUntoldOfLoad.store(false);
    if (!hostThreadLoadSinceRestore.exchange(false))
        return;
    reportValuesAtNextBlockEnd.store(true);
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager != nullptr && !messageManager->isThisTheMessageThread())
        tellHostSoundValues();
}

// Audio thread, last thing in a block: the framework sends what is reported here with this
// block's output changes, replacing what it held. The block's input changes are in by now, and
// so is an edit the host made through the edit controller while the block rendered.
void MorvaneProcessor::reportValuesAtBlockEnd()
{
    if (reportValuesAtNextBlockEnd.exchange(false))
        reportParameterValues();
    // Whatever the host held back while the plug-in was not processing came with this block.
    if (toldWhileStoppedOn.load(std::memory_order_relaxed) != nullptr)
        toldWhileStoppedOn.store(nullptr);
}

// Any thread, the audio thread included, where it returns at once (only the thread that was
// told goes further). On that thread, while the told values wait in the host: a value the host
// set through the edit controller, told back as an edit of the plug-in's own.
void MorvaneProcessor::parameterValueChanged(int parameterIndex, float newValue)
{
    void* const toldOn = toldWhileStoppedOn.load();
    if (toldOn == nullptr || toldOn != juce::Thread::getCurrentThreadId()
        || applyingOwnValues.load())
        return;
    const auto& table = qarv::zoxt::paramTable();
    if (parameterIndex < 0 || parameterIndex >= static_cast<int>(table.size())
        || table[static_cast<size_t>(parameterIndex)].global)
        return;
    // A host that answers the edit by setting the value again, inside the call, is not told
    // back a second time.
    static thread_local bool tellingBack = false;
    if (tellingBack)
        return;
    tellingBack = true;
    hostHandler.tellEdits(
        {{vst3ParameterId(table[static_cast<size_t>(parameterIndex)].id),
          static_cast<double>(newValue)}});
    tellingBack = false;
}

// Each parameter's value goes to its listeners, the framework's wrapper among them, as if it
// had just been set; nothing is written, so a change the audio thread makes meanwhile is not
// lost.
void MorvaneProcessor::reportParameterValues()
{
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
}
