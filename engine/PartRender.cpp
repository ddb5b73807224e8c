#include "Algorithms.h"
#include "LaneRender.h"
#include "OperatorBlocks.h"
#include "Part.h"

#include "DspMath.h"

#include <algorithm>
#include <cstring>

// The audio half of the part: routing set-up, the per-sample voice loop and the chunked
// render entry point.

namespace qarv::zoxt
{

namespace
{
// The algorithms' phase-modulation depth: a modulator at full gain swings its target by this
// many cycles.
constexpr float modulationIndex = 3.369f;
// The voice's soft clip clamps here: the rational tanh leaves +-1 beyond it.
constexpr float clipLimit = 4.97f;
} // namespace

void Part::setupAlgorithm(const uint8_t* row, const VoiceData& voice)
{
    AlgorithmRouting& r = routing;
    r.carrierMask = row[8];
    for (int j = 0; j < 8; ++j)
    {
        int count = 0;
        for (int k = 0; k < 8; ++k)
            if (row[j] & (1u << k))
                r.modList[j][count++] = static_cast<int8_t>(k);
        r.modCount[j] = count;
    }
    r.feedbackSource = static_cast<int8_t>(row[9]);
    r.feedbackDest = static_cast<int8_t>(row[10]);
    // Feedback 7 gives 0.5, each step below halves it; 0 switches it off.
    r.feedbackGain = (voice.feedback > 0 && r.feedbackSource >= 0)
                         ? fastExp2(static_cast<float>(voice.feedback - 7)) * 0.5f
                         : 0.0f;

    uint8_t voiced = 0;
    uint8_t unvoiced = 0;
    for (int j = 0; j < 8; ++j)
    {
        if (voice.ops[j].level > 0 || voice.ops[j].fseq)
            voiced = static_cast<uint8_t>(voiced | (1u << j));
        if (voice.nops[j].level > 0 || voice.nops[j].fseq)
            unvoiced = static_cast<uint8_t>(unvoiced | (1u << j));
    }
    r.activeVoiced = voiced;
    r.activeUnvoiced = unvoiced;
}

void Part::renderVoice(PartVoice& v, const VoiceData& voice, const PartParams& params, float* left,
                       float* right, int n)
{
    syncVoices();
    // The scratch arrays below hold one control step; longer calls go in steps. Without the
    // prepared work buffer there is nothing to render into.
    if (n <= 0 || voiceWork.size() < static_cast<size_t>(controlStep))
        return;
    if (n > controlStep)
    {
        for (int s = 0; s < n; s += controlStep)
            renderVoice(v, voice, params, left + s, right + s, std::min(controlStep, n - s));
        return;
    }

    // The operators run one at a time over the whole sub-block instead of all of them sample
    // by sample: modulators always have lower indices, so index order still computes every
    // modulator's sample before its target's, and each operator's state stays in registers.
    // Only the operators inside a feedback loop from a later operator to an earlier one need
    // the sample-by-sample order, because the destination reads the source's previous samples.
    // The arithmetic and its order per sample are the same either way.
    const AlgorithmRouting& r = routing;
    const uint32_t renderVoiced = r.activeVoiced & ~static_cast<uint32_t>(v.silentVoiced);
    const uint32_t renderUnvoiced = r.activeUnvoiced & ~static_cast<uint32_t>(v.silentUnvoiced);
    const int fbSource = r.feedbackSource;
    const int fbDest = r.feedbackDest;
    // With no feedback gain the loop has no effect on the sound, so it runs block-wise too;
    // the history is still kept up to date for when the gain comes back.
    const bool feedbackLoop = fbSource >= 0 && fbDest >= 0 && r.feedbackGain != 0.0f;
    const int loopFirst = feedbackLoop ? std::min(fbDest, fbSource) : 8;
    const int loopLast = feedbackLoop ? std::max(fbDest, fbSource) : 7;

    float opOut[8][controlStep];
    float voiced[controlStep] = {};
    float noise[controlStep] = {};
    float mod[controlStep];

    // Each operator's modulators that actually run this call; a silent one would only add 0.
    int8_t modList[8][8];
    int modCount[8];
    for (int j = 0; j < 8; ++j)
    {
        modCount[j] = 0;
        for (int c = 0; c < r.modCount[j]; ++c)
        {
            const int k = r.modList[j][c];
            if (renderVoiced & (1u << k))
                modList[j][modCount[j]++] = static_cast<int8_t>(k);
        }
    }

    const auto gatherModulation = [&](int j, int i)
    {
        float m = 0.0f;
        for (int c = 0; c < modCount[j]; ++c)
            m += opOut[modList[j][c]][i];
        return m * modulationIndex;
    };

    const auto runOperator = [&](int j)
    {
        if (!(renderVoiced & (1u << j)))
            return;
        float* out = opOut[j];
        if (modCount[j] == 0)
        {
            std::fill(mod, mod + n, 0.0f);
            v.opGain[j] = operator_blocks::renderGrainBlock<false>(v.ops[j], mod, v.opGain[j],
                                                                   v.opGainStep[j], out, n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
                mod[i] = gatherModulation(j, i);
            v.opGain[j] = operator_blocks::renderGrainBlock<true>(v.ops[j], mod, v.opGain[j],
                                                                  v.opGainStep[j], out, n);
        }
        if (r.carrierMask & (1u << j))
            for (int i = 0; i < n; ++i)
                voiced[i] += out[i];
    };

    for (int j = 0; j < loopFirst; ++j)
        runOperator(j);

    if (feedbackLoop && fbDest == fbSource)
    {
        // An operator feeding back onto itself (most algorithms): its modulators are all
        // done, so it runs block-wise with the history carried sample by sample inside.
        const int j = fbSource;
        if (renderVoiced & (1u << j))
        {
            for (int i = 0; i < n; ++i)
                mod[i] = modCount[j] == 0 ? 0.0f : gatherModulation(j, i);
            const operator_blocks::SelfFeedback feedback{v.feedbackHistory, r.feedbackGain * 0.5f};
            v.opGain[j] = operator_blocks::renderGrainBlock<true, true>(
                v.ops[j], mod, v.opGain[j], v.opGainStep[j], opOut[j], n, feedback);
            if (r.carrierMask & (1u << j))
                for (int i = 0; i < n; ++i)
                    voiced[i] += opOut[j][i];
        }
        else
        {
            // A silent source feeds zeros into its history.
            v.feedbackHistory[1] = n >= 2 ? 0.0f : v.feedbackHistory[0];
            v.feedbackHistory[0] = 0.0f;
        }
    }
    else if (feedbackLoop)
    {
        const float fbScale = r.feedbackGain * 0.5f;
        for (int i = 0; i < n; ++i)
        {
            for (int j = loopFirst; j <= loopLast; ++j)
            {
                if (!(renderVoiced & (1u << j)))
                    continue;
                float m = gatherModulation(j, i);
                if (j == fbDest)
                    m += (v.feedbackHistory[0] + v.feedbackHistory[1]) * fbScale;
                opOut[j][i] = v.opGain[j] * v.ops[j].processSample(m);
                v.opGain[j] += v.opGainStep[j];
                if (r.carrierMask & (1u << j))
                    voiced[i] += opOut[j][i];
            }
            v.feedbackHistory[1] = v.feedbackHistory[0];
            v.feedbackHistory[0] = (renderVoiced & (1u << fbSource)) ? opOut[fbSource][i] : 0.0f;
        }
    }

    for (int j = loopLast + 1; j < 8; ++j)
        runOperator(j);

    if (!feedbackLoop && fbSource >= 0)
    {
        const bool sounding = (renderVoiced & (1u << fbSource)) != 0;
        const float last = sounding ? opOut[fbSource][n - 1] : 0.0f;
        const float beforeLast =
            n >= 2 ? (sounding ? opOut[fbSource][n - 2] : 0.0f) : v.feedbackHistory[0];
        v.feedbackHistory[1] = beforeLast;
        v.feedbackHistory[0] = last;
    }

    operator_blocks::addNoiseBands(v.nops, renderUnvoiced, v.opGain + 8, v.opGainStep + 8, noise,
                                   n);

    const float voicedGain = v.voicedGain;
    const float noiseGain = v.noiseGain;
    float* work = voiceWork.data();
    // Two loops, because the clamp's selects and the arithmetic after them only vectorise apart.
    for (int i = 0; i < n; ++i)
    {
        const float mix = (noise[i] * noiseGain + voiced[i] * voicedGain) * 0.5f;
        work[i] = std::clamp(mix, -clipLimit, clipLimit);
    }
    for (int i = 0; i < n; ++i)
        work[i] = 2.0f * padeTanh(work[i]);

    if (params.filter)
    {
        v.filter.setCoefficients(v.cutoffHz, v.resonance, voice.filterType, sampleRate);
        v.filter.process(work, n, voice.inputGain);
    }

    const float pl = v.panLeft;
    const float pr = v.panRight;
    for (int i = 0; i < n; ++i)
    {
        left[i] += pl * work[i];
        right[i] += pr * work[i];
    }
}

void Part::renderVoices(float* left, float* right, int n, const VoiceData& voice, const Fseq* fseq,
                        const PartParams& params)
{
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);

    setupAlgorithm(algorithmTable[std::clamp(voice.algorithm, 0, numAlgorithms - 1)], voice);
    const Fseq* seq = (params.fseq && fseq != nullptr && !fseq->frames.empty()) ? fseq : nullptr;

    if (laneWidth > 1 && voiceWork.size() >= static_cast<size_t>(controlStep) &&
        laneGroups.size() >= static_cast<size_t>(maxLaneGroups))
    {
        renderVoicesInLanes(left, right, n, voice, seq, params);
    }
    else
    {
        syncVoices();
        renderVoicesOneByOne(left, right, n, voice, seq, params);
    }

    const float volumeGain = params.volume * params.volume;
    for (int i = 0; i < n; ++i)
    {
        left[i] *= volumeGain;
        right[i] *= volumeGain;
    }
}

void Part::renderVoicesOneByOne(float* left, float* right, int n, const VoiceData& voice,
                                const Fseq* seq, const PartParams& params)
{
    ++controlSerial;
    noteLevelFields(voice);
    ControlShared shared;
    prepareControl(shared, voice, params);
    float meters[16] = {};
    for (PartVoice& v : voices)
        if (v.active)
            renderOneVoice(v, left, right, n, voice, seq, params, shared, meters);
    std::memcpy(opLevel, meters, sizeof(opLevel));
}

void Part::renderOneVoice(PartVoice& v, float* left, float* right, int n, const VoiceData& voice,
                          const Fseq* seq, const PartParams& params, ControlShared& shared,
                          float* meters)
{
    for (int s = 0; s < n; s += controlStep)
    {
        const int k = std::min(controlStep, n - s);
        const float dt = static_cast<float>(k) / sampleRate;
        if (!(shared.dt == dt))
            setControlStep(shared, dt);
        updateVoiceControl(v, voice, seq, params, shared);
        renderVoice(v, voice, params, left + s, right + s, k);
        if (!v.active)
            return;
    }
    for (int j = 0; j < 16; ++j)
        meters[j] = std::max(meters[j], v.opGain[j]);
}

void Part::storeResidentLanes()
{
    for (int g = 0; g < maxLaneGroups; ++g)
        if (resident.inLanes[g])
            lane_render::groupStore(laneGroups[static_cast<size_t>(g)], resident.jobs[g],
                                    resident.jobs[g].live, false, resident.width);
    resident.valid = false;
}

void Part::renderVoicesInLanes(float* left, float* right, int n, const VoiceData& voice,
                               const Fseq* seq, const PartParams& params)
{
    // The sounding voices go in groups of laneWidth, in index order; each group runs the whole
    // call side by side in lanes. Voices do not depend on each other, and each voice's output
    // is added in index order at every sample, so this computes what rendering them one after
    // another would. A voice that ends stops after the step in which it ended.
    PartVoice* sounding[maxVoices];
    int count = 0;
    for (PartVoice& v : voices)
        if (v.active)
            sounding[count++] = &v;

    // The lanes still hold the groups of the last call while the same voices sound; otherwise
    // the groups are formed anew. A last group too small for the lanes renders voice by voice.
    const bool sameVoices = resident.valid && resident.width == laneWidth &&
                            resident.soundingCount == count &&
                            std::equal(sounding, sounding + count, resident.sounding);
    if (!sameVoices)
    {
        syncVoices();
        resident = LaneResidency{};
        resident.width = laneWidth;
        resident.soundingCount = count;
        std::copy(sounding, sounding + count, resident.sounding);
        for (int first = 0, g = 0; first < count; first += laneWidth, ++g)
        {
            const int groupCount = std::min(laneWidth, count - first);
            if (groupCount < fewestLaneVoices)
                continue;
            lane_render::GroupJob& job = resident.jobs[g];
            job.count = groupCount;
            job.live = (1u << groupCount) - 1u;
            for (int c = 0; c < groupCount; ++c)
                job.voices[c] = sounding[first + c];
            lane_render::groupLoad(laneGroups[static_cast<size_t>(g)], job, laneWidth);
            resident.inLanes[g] = true;
        }
        resident.valid = true;
    }
    insideLaneRender = true;

    ++controlSerial;
    noteLevelFields(voice);
    ControlShared shared;
    prepareControl(shared, voice, params);

    // A noise band's shape depends on settings that hold through the call, so it is the same
    // in every voice.
    lane_render::NoiseShape noiseShapes[PartVoice::numVoiced];
    for (int i = 0; i < PartVoice::numVoiced; ++i)
    {
        const int32_t args[3] = {shared.unvoicedBandwidth[i], voice.nops[i].skirt,
                                 voice.nops[i].resonance};
        NoiseShapeMemo& memo = noiseShapeMemo[i];
        if (!(memo.sampleRate == sampleRate) || !std::equal(args, args + 3, memo.args))
        {
            NoiseOperator band;
            band.setup(0.0f, args[0], args[1], args[2], sampleRate);
            memo.shape = {band.coefficient, band.noiseGain, band.toneGain};
            std::copy(args, args + 3, memo.args);
            memo.sampleRate = sampleRate;
        }
        noiseShapes[i] = memo.shape;
    }

    float meters[16] = {};
    for (int first = 0, g = 0; first < count; first += laneWidth, ++g)
    {
        const int groupCount = std::min(laneWidth, count - first);
        PartVoice* const* group = sounding + first;

        if (!resident.inLanes[g])
        {
            // Too few voices to fill the lanes: the voice-by-voice loop is faster.
            for (int c = 0; c < groupCount; ++c)
                renderOneVoice(*group[c], left, right, n, voice, seq, params, shared, meters);
            continue;
        }

        lane_render::GroupStorage& storage = laneGroups[static_cast<size_t>(g)];
        lane_render::GroupJob& job = resident.jobs[g];
        job.voice = &voice;
        job.shared = &shared;
        job.routing = &routing;
        job.noiseShapes = noiseShapes;
        job.pairs = lane_render::pairTable();
        job.sampleRate = sampleRate;
        job.filterType = voice.filterType;
        job.inputGainDb = voice.inputGain;
        job.filterOn = params.filter;
        VoiceControlState states[lane_render::GroupJob::maxLanes];
        for (int c = 0; c < groupCount; ++c)
            job.states[c] = &states[c];

        for (int s = 0; s < n && job.live != 0; s += controlStep)
        {
            const int k = std::min(controlStep, n - s);
            const float dt = static_cast<float>(k) / sampleRate;
            if (!(shared.dt == dt))
                setControlStep(shared, dt);
            // The control step in its three parts, the operators' part in lanes.
            for (int c = 0; c < groupCount; ++c)
                if ((job.live >> c) & 1u)
                    controlHead(*group[c], voice, seq, params, shared, states[c]);
            lane_render::groupControl(storage, job, laneWidth);
            for (int c = 0; c < groupCount; ++c)
            {
                if (!((job.live >> c) & 1u))
                    continue;
                PartVoice& v = *group[c];
                controlTail(v, voice, params, shared, states[c]);
                if (params.filter)
                    v.filter.setCoefficients(v.cutoffHz, v.resonance, voice.filterType,
                                             sampleRate);
            }

            job.left = left + s;
            job.right = right + s;
            job.n = k;
            lane_render::groupRender(storage, job, laneWidth);

            // A voice that ended takes its state back and leaves its lane.
            uint32_t ended = 0;
            for (int c = 0; c < groupCount; ++c)
                if (((job.live >> c) & 1u) && !group[c]->active)
                    ended |= 1u << c;
            if (ended != 0)
            {
                lane_render::groupStore(storage, job, ended, true, laneWidth);
                job.live &= ~ended;
            }
        }
        for (int c = 0; c < groupCount; ++c)
            job.states[c] = nullptr;
        lane_render::groupMeters(storage, job, job.live, meters, laneWidth);
    }
    std::memcpy(opLevel, meters, sizeof(opLevel));
    insideLaneRender = false;
}

void Part::render(float* left, float* right, int numSamples, const VoiceData& voice,
                  const Fseq* fseq)
{
    if (numSamples <= 0)
        return;
    // Not prepared: there is nowhere to render to without allocating.
    if (chunkLeft.size() < static_cast<size_t>(chunkSize) ||
        chunkRight.size() < static_cast<size_t>(chunkSize) ||
        voiceWork.size() < static_cast<size_t>(controlStep))
    {
        std::fill(left, left + numSamples, 0.0f);
        std::fill(right, right + numSamples, 0.0f);
        return;
    }

    for (int o = 0; o < numSamples; o += chunkSize)
    {
        const int m = std::min(chunkSize, numSamples - o);
        renderVoices(chunkLeft.data(), chunkRight.data(), m, voice, fseq, partParams);
        effects.process(chunkLeft.data(), chunkRight.data(), m, fxParams);
        for (int i = 0; i < m; ++i)
        {
            left[o + i] = chunkLeft[static_cast<size_t>(i)] * outputGain;
            right[o + i] = chunkRight[static_cast<size_t>(i)] * outputGain;
        }
    }
}

} // namespace qarv::zoxt
