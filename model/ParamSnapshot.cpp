#include "ParamSnapshot.h"
#include "ParamTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qarv::zoxt
{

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

void ParamReader::snapshotParams(PartParams& p, FxParams& fx, float& outputGain) const
{
    const auto value = [this](const char* id) { return paramValue(id); };
    const auto rounded = [this](const char* id) {
        return static_cast<int32_t>(std::lroundf(paramValue(id)));
    };
    const auto flag = [&rounded](const char* id) { return rounded(id) != 0; };

    p.volume = value("volume");
    p.pan = value("pan");
    p.attack = rounded("attack");
    p.release = rounded("release");
    p.formant = rounded("formant");
    p.fm = rounded("fm");
    p.vnBalance = rounded("vn_balance");
    p.decay = rounded("decay");
    p.cutoff = rounded("cutoff");
    p.resonance = rounded("resonance");
    p.fegDepth = rounded("feg_depth");
    p.lfo1Rate = rounded("lfo1_rate");
    p.lfo1Pmd = rounded("lfo1_pmd");
    p.lfo1Delay = rounded("lfo1_delay");
    p.lfo2Rate = rounded("lfo2_rate");
    p.lfo2Depth = rounded("lfo2_depth");
    p.pegInit = rounded("peg_init");
    p.pegAttack = rounded("peg_attack");
    p.pegRelLevel = rounded("peg_rel_level");
    p.pegRelTime = rounded("peg_rel_time");
    p.noteShift = rounded("note_shift");
    p.detune = rounded("detune");
    p.filter = flag("filter");
    p.mono = flag("mono");
    p.voices = std::clamp<int32_t>(rounded("voices"), 1, 32);
    p.porta = flag("porta");
    p.portaFulltime = flag("porta_mode");
    p.portaTime = rounded("porta_time");
    p.bendUp = rounded("bend_up");
    p.bendDown = rounded("bend_down");
    p.velDepth = rounded("vel_depth");
    p.velOffset = rounded("vel_offset");
    p.mwDest = rounded("mw_dest");
    p.mwDepth = rounded("mw_depth");
    p.atDest = rounded("at_dest");
    p.atDepth = rounded("at_depth");
    p.fseq = flag("fseq");
    p.fseqSpeed = value("fseq_speed") * 0.01f;
    p.fseqSmooth = flag("fseq_smooth");
    p.fseqPitchMode = rounded("fseq_pitch");

    const int32_t loop = rounded("fseq_loop"); // 0 From Fseq, 1 One-way, 2 Round
    p.fseqRound = loop == 2 ? 1 : 0;
    p.fseqLoopStart = rounded("fseq_lp_start");
    // A loop end of 0 tells the engine to use the sequence's own loop points, so the explicit
    // modes never send it.
    p.fseqLoopEnd = loop == 0 ? 0 : std::max<int32_t>(rounded("fseq_lp_end"), 1);
    p.fseqStart = rounded("fseq_start");
    p.fseqVelSpeed = rounded("fseq_vel_speed");
    p.fseqVelLevel = rounded("fseq_vel_level");
    p.fseqDelay = rounded("fseq_delay");
    p.authentic = flag("authentic");

    fx.insType = rounded("ins_type");
    fx.insAmount = value("ins_amount");
    fx.insMix = value("ins_mix");
    fx.varType = rounded("var_type");
    fx.varRate = value("var_rate");
    fx.varDepth = value("var_depth");
    fx.varSend = value("var_send");
    fx.varToRev = value("var_to_rev");
    fx.revType = rounded("rev_type");
    fx.revTime = value("rev_time");
    fx.revSend = value("rev_send");
    fx.eqLow = value("eq_low");
    fx.eqHigh = value("eq_high");

    const float outputDb = value("output");
    outputGain = outputDb > -100.0f ? std::pow(10.0f, 0.05f * outputDb) : 0.0f;
}

} // namespace qarv::zoxt
