// The processor's side of recording analysis: one job at a time on the worker pool, its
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

class AnalysisJob : public juce::ThreadPoolJob
{
public:
    AnalysisJob(const juce::File& fileToRead, juce::WeakReference<MorvaneProcessor> owner)
        : juce::ThreadPoolJob("Recording analysis"), file(fileToRead), processor(std::move(owner))
    {
    }

    // Pool thread: touches nothing of the processor but the weak reference it hands back.
    JobStatus runJob() override
    {
        auto outcome = qarv::zoxt::analyzeRecordingFile(file, [this] { return shouldExit(); });
        // Only the pool's shutdown asks a job to exit, so the processor is being destroyed and
        // there is nobody to apply the result to.
        if (outcome.stopped)
            return jobHasFinished;

        juce::MessageManager::callAsync(
            [weak = processor, result = std::move(outcome)] { applyAnalysisResult(weak, result); });
        return jobHasFinished;
    }

private:
    juce::File file;
    juce::WeakReference<MorvaneProcessor> processor;
};

} // namespace

void MorvaneProcessor::analyzeAudioAsync(const juce::File& file)
{
    if (analysisBusy.exchange(true))
        return;

    setStatus("Analyzing " + file.getFileName() + "...");
    pool.addJob(new AnalysisJob(file, juce::WeakReference<MorvaneProcessor>(this)), true);
}
