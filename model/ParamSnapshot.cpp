/*
 * Turns the host's raw parameter values into the engine's per-block records. The processor's
 * atomic pointers are indexed by table row, and ParamReader finds a row in one of two ways:
 * paramValue searches by id, while snapshotParams uses an array of rows resolved by id once per
 * process. The snapshot rounds integer and choice values, reads flags as nonzero values, rescales
 * the values whose engine unit differs, and converts the output level from decibels to a linear
 * gain. The pointer vector is held by reference, so it must outlive the reader.
 */
#include "ParamSnapshot.h"
#include "ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qarv::zoxt
{

// Walks the table comparing ids. A known id whose row lies past the end of raw, or has no pointer,
// also reads 0. Unlike the snapshot, it uses the default sequentially consistent load.
float ParamReader::paramValue(const char* id) const
{
    const auto& table = paramTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (std::strcmp(table[i].id, id) != 0)
            continue;
        if (i < raw.size() && raw[i] != nullptr)
            return raw[i]->load();
        return 0.0f;
    }
    return 0.0f;
}

namespace
{
// The ids the snapshot reads, resolved to table rows once for the whole process: the block
// path then reads each value by its row, with no name comparisons.
struct SnapshotRows
{
    // Each enumerator indexes both ids and row, so the enumerators and the ids array must keep the
    // same order and the same count (62).
    enum Id
    {
        volume, pan, attack, release, formant, fm, vnBalance, decay, cutoff, resonance,
        fegDepth, lfo1Rate, lfo1Pmd, lfo1Delay, lfo2Rate, lfo2Depth, pegInit, pegAttack,
        pegRelLevel, pegRelTime, noteShift, detune, filter, mono, voices, porta, portaMode,
        portaTime, bendUp, bendDown, velDepth, velOffset, mwDest, mwDepth, atDest, atDepth, fseq,
        fseqSpeed, fseqSmooth, fseqPitch, fseqLoop, fseqLpStart, fseqLpEnd, fseqStart,
        fseqVelSpeed, fseqVelLevel, fseqDelay, authentic, insType, insAmount, insMix, varType,
        varRate, varDepth, varSend, varToRev, revType, revTime, revSend, eqLow, eqHigh, output,
        count
    };

    SnapshotRows()
    {
        static constexpr const char* ids[count] = {
            "volume", "pan", "attack", "release", "formant", "fm", "vn_balance", "decay",
            "cutoff", "resonance", "feg_depth", "lfo1_rate", "lfo1_pmd", "lfo1_delay",
            "lfo2_rate", "lfo2_depth", "peg_init", "peg_attack", "peg_rel_level",
            "peg_rel_time", "note_shift", "detune", "filter", "mono", "voices", "porta",
            "porta_mode", "porta_time", "bend_up", "bend_down", "vel_depth", "vel_offset",
            "mw_dest", "mw_depth", "at_dest", "at_depth", "fseq", "fseq_speed", "fseq_smooth",
            "fseq_pitch", "fseq_loop", "fseq_lp_start", "fseq_lp_end", "fseq_start",
            "fseq_vel_speed", "fseq_vel_level", "fseq_delay", "authentic", "ins_type",
            "ins_amount", "ins_mix", "var_type", "var_rate", "var_depth", "var_send",
            "var_to_rev", "rev_type", "rev_time", "rev_send", "eq_low", "eq_high", "output"};
        // paramIndex gives -1 for an id the table lacks, and the value lambda in snapshotParams
        // then reads 0 for that entry.
        for (int i = 0; i < count; ++i)
            row[i] = paramIndex(ids[i]);
    }

    int row[count];
};

const SnapshotRows& snapshotRows()
{
    // C++ makes the first construction of a function-local static thread-safe. Its row array lives
    // for the whole process, which is why a reader may keep a bare pointer into it.
    static const SnapshotRows rows;
    return rows;
}
} // namespace

ParamReader::ParamReader(const std::vector<std::atomic<float>*>& rawValues)
    : raw(rawValues), rows(snapshotRows().row)
{
}

void ParamReader::snapshotParams(PartParams& p, FxParams& fx, float& outputGain) const
{
    using Id = SnapshotRows::Id;
    // Each value is read on its own; nothing orders them against each other or against other
    // memory, so a relaxed load is all the block needs.
    const auto value = [this](Id id)
    {
        const int row = rows[id];
        if (row < 0 || static_cast<size_t>(row) >= raw.size() || raw[static_cast<size_t>(row)] == nullptr)
            return 0.0f;
        return raw[static_cast<size_t>(row)]->load(std::memory_order_relaxed);
    };
    // lroundf rounds halves away from zero, so a raw 63.5 becomes 64 and -0.5 becomes -1.
    const auto rounded = [&value](Id id) { return static_cast<int32_t>(std::lroundf(value(id))); };
    const auto flag = [&rounded](Id id) { return rounded(id) != 0; };

    p.volume = value(Id::volume);
    p.pan = value(Id::pan);
    p.attack = rounded(Id::attack);
    p.release = rounded(Id::release);
    p.formant = rounded(Id::formant);
    p.fm = rounded(Id::fm);
    p.vnBalance = rounded(Id::vnBalance);
    p.decay = rounded(Id::decay);
    p.cutoff = rounded(Id::cutoff);
    p.resonance = rounded(Id::resonance);
    p.fegDepth = rounded(Id::fegDepth);
    p.lfo1Rate = rounded(Id::lfo1Rate);
    p.lfo1Pmd = rounded(Id::lfo1Pmd);
    p.lfo1Delay = rounded(Id::lfo1Delay);
    p.lfo2Rate = rounded(Id::lfo2Rate);
    p.lfo2Depth = rounded(Id::lfo2Depth);
    p.pegInit = rounded(Id::pegInit);
    p.pegAttack = rounded(Id::pegAttack);
    p.pegRelLevel = rounded(Id::pegRelLevel);
    p.pegRelTime = rounded(Id::pegRelTime);
    p.noteShift = rounded(Id::noteShift);
    p.detune = rounded(Id::detune);
    p.filter = flag(Id::filter);
    p.mono = flag(Id::mono);
    // After rounding, the count is held within 1..32, the range of the voices parameter.
    p.voices = std::clamp<int32_t>(rounded(Id::voices), 1, 32);
    p.porta = flag(Id::porta);
    p.portaFulltime = flag(Id::portaMode);
    p.portaTime = rounded(Id::portaTime);
    p.bendUp = rounded(Id::bendUp);
    p.bendDown = rounded(Id::bendDown);
    p.velDepth = rounded(Id::velDepth);
    p.velOffset = rounded(Id::velOffset);
    p.mwDest = rounded(Id::mwDest);
    p.mwDepth = rounded(Id::mwDepth);
    p.atDest = rounded(Id::atDest);
    p.atDepth = rounded(Id::atDepth);
    p.fseq = flag(Id::fseq);
    // The parameter is in percent (10..1000) and the engine wants a factor: 250 becomes 2.5.
    p.fseqSpeed = value(Id::fseqSpeed) * 0.01f;
    p.fseqSmooth = flag(Id::fseqSmooth);
    p.fseqPitchMode = rounded(Id::fseqPitch);

    const int32_t loop = rounded(Id::fseqLoop); // 0 From Fseq, 1 One-way, 2 Round
    // Only Round sets the round flag; One-way and From Fseq both leave it 0.
    p.fseqRound = loop == 2 ? 1 : 0;
    p.fseqLoopStart = rounded(Id::fseqLpStart);
    // A loop end of 0 tells the engine to use the sequence's own loop points, so the explicit
    // modes never send it.
    p.fseqLoopEnd = loop == 0 ? 0 : std::max<int32_t>(rounded(Id::fseqLpEnd), 1);
    p.fseqStart = rounded(Id::fseqStart);
    p.fseqVelSpeed = rounded(Id::fseqVelSpeed);
    p.fseqVelLevel = rounded(Id::fseqVelLevel);
    p.fseqDelay = rounded(Id::fseqDelay);
    p.authentic = flag(Id::authentic);

    fx.insType = rounded(Id::insType);
    fx.insAmount = value(Id::insAmount);
    fx.insMix = value(Id::insMix);
    fx.varType = rounded(Id::varType);
    fx.varRate = value(Id::varRate);
    fx.varDepth = value(Id::varDepth);
    fx.varSend = value(Id::varSend);
    fx.varToRev = value(Id::varToRev);
    fx.revType = rounded(Id::revType);
    fx.revTime = value(Id::revTime);
    fx.revSend = value(Id::revSend);
    fx.eqLow = value(Id::eqLow);
    fx.eqHigh = value(Id::eqHigh);

    const float outputDb = value(Id::output);
    // Decibels to amplitude: -6 dB gives about 0.501 and +6 about 1.995; at or below -100 dB the
    // output is silent. A missing output row reads as 0 dB, a gain of 1.
    outputGain = outputDb > -100.0f ? std::pow(10.0f, 0.05f * outputDb) : 0.0f;
}

} // namespace qarv::zoxt
