#pragma once

#include <cstdint>

#include "engine/effects/BassMono.h"
#include "engine/effects/Chorus.h"
#include "engine/effects/Clipper.h"
#include "engine/effects/Compressor.h"
#include "engine/effects/Delay.h"
#include "engine/effects/Equaliser.h"
#include "engine/effects/Flanger.h"
#include "engine/effects/FxSnapshot.h"
#include "engine/effects/Phaser.h"
#include "engine/effects/ReverbStage.h"
#include "engine/effects/Saturation.h"
#include "engine/effects/SoftClip.h"
#include "engine/effects/Utility.h"

namespace tesk
{
// A seam for tests: when set, called on the rendering thread after each rack position that ran.
struct RackProbe
{
    using AfterEffect = void (*) (void* context, int position, int effect, float* left, float* right, int count,
                                 const FxSnapshot& fx);
    AfterEffect afterEffect = nullptr;
    void* context = nullptr;
};

// The effects block: the rack of nine effects in the patch's order, then the master stage. Every
// buffer is sized by prepare; processing never allocates and never sees more than maxBlockSize.
struct MasterEffects
{
    double sampleRate = 48000.0;
    int maxBlockSize = 512;

    Equaliser eq;
    Compressor compressor;
    Saturation saturation;
    Chorus chorus;
    Phaser phaser;
    Flanger flanger;
    Delay delay;
    ReverbStage reverbStage;
    Utility utility;

    BassMono bassMono;
    Clipper clipper;
    SoftClip softClip;

    RackProbe probe;

    void prepare (double newSampleRate, int newMaxBlockSize);
    // The stages after the rack, which run whatever is switched on, as prepare leaves them.
    void prepareMasterStage();

    // One sub-block of at most maxBlockSize samples, in place: the rack, then the master stage.
    void process (float* left, float* right, int count, const FxSnapshot& fx) noexcept;

    void processEffect (int effect, float* left, float* right, int count, const FxSnapshot& fx) noexcept;
    void processMasterStage (float* left, float* right, int count, const FxSnapshot& fx) noexcept;
};
} // namespace tesk
