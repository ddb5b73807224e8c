#pragma once

#include "Fseq.h"
#include "ParamSnapshot.h"
#include "VoiceData.h"

namespace qarv::zoxt
{

// The engine of one part. Driven only from the audio thread once prepared.
class Part
{
public:
    Part();

    PartParams partParams;
    FxParams fxParams;
    float outputGain = 1.0f;
    double sampleRate = 48000.0;
};

} // namespace qarv::zoxt
