// The processor's side of recording analysis: one job at a time on the worker thread, its
// result applied on the message thread while the processor still exists.

#include "MorvaneProcessor.h"
#include "RecordingAnalysis.h"

namespace
{

// Message thread. A result for a processor that is gone is dropped.
void applyAnalysisResult(const juce::WeakReference<MorvaneProcessor>& weak,
                         const qarv::zoxt::AnalysisOutcome& outcome)
{
    auto* processor = weak.get();
    if (processor == nullptr)
        return;

    processor->analysisBusy = false;
    if (!outcome.fseq.frames.empty())
    {
        processor->setFseq(outcome.fseq, {});
        processor->setParameterPlain("fseq", 1.0f);
        processor->setParameterPlain("fseq_loop", 0.0f);
    }
    processor->setStatus(outcome.status);
}

} // namespace

void MorvaneProcessor::analyzeAudioAsync(const juce::File& file)
{
    if (analysisBusy.exchange(true))
        return;

    setStatus("Analyzing " + file.getFileName() + "...");
    // Worker thread: touches nothing of the processor but the weak reference it hands back.
    analysisWorker.addJob([file, weak = juce::WeakReference<MorvaneProcessor>(this)](
                    const qarv::zoxt::AnalysisWorker::StopRequest& shouldStop) {
        auto outcome = qarv::zoxt::analyzeRecordingFile(file, shouldStop);
        // Only the worker's end asks a job to stop, so the processor is being destroyed and
        // there is nobody to apply the result to.
        if (outcome.stopped)
            return;
        juce::MessageManager::callAsync(
            [weak, result = std::move(outcome)] { applyAnalysisResult(weak, result); });
    });
}
