/*
 * Turns a block of MIDI and the current parameter values into stereo audio. renderBlock snapshots
 * the parameters, passes the MIDI through the arpeggiator and cuts the block at the events, so
 * that renderVoices sounds the stretch before an event and handleEvent then changes the voices.
 * The effects run over the summed block, after which the monitor snapshot is published and
 * governCpu picks the overload stage the next block reads. Oscillator tables reach the render from
 * setOscillatorTable through atomic pointers. prepare has to run first: until it has, renderBlock
 * gives silence.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>

#include "engine/Random.h"
#include "engine/oscillators/WavetableFactory.h"

namespace tesk
{
namespace
{
// A constant, so that the chaos walk is seeded with the same inputs in prepare and in restart.
constexpr std::uint64_t kChaosSalt = 803845;
constexpr float kChaosRateHz = 0.5f;
constexpr int kUltra = 2;

// The effects' record of which switch belongs to which effect, in rack numbering.
bool anyOn (const FxSnapshot& fx) noexcept
{
    return std::any_of (fx.on.begin(), fx.on.end(), [] (bool on) { return on; });
}
} // namespace

Engine::Engine()
{
    // Relaxed is enough here, since no other thread can see the engine while it is being
    // constructed.
    for (auto& table : oscTables)
        table.store (nullptr, std::memory_order_relaxed);
}

// Members go in reverse order of declaration, which is the teardown the engine needs: effects and
// buffers first, the tables the voices point at last.
Engine::~Engine() = default;

// Builds the shared tables before the voices, because each voice is handed pointers to them. A
// second call, say for a new sample rate, keeps the tables and prepares everything else again.
void Engine::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = blockSize;

    if (defaultTable.frameCount == 0)
        defaultTable = Wavetable::makeInitSaw();

    // The three tables are made together, so an empty first one stands for all of them. Their
    // order matters: the voices get one pointer to the start of the array and no names.
    if (analogTables[0].frameCount == 0)
    {
        analogTables[0] = Wavetable::makeInitSaw();
        analogTables[1] = Wavetable::makeTri();
        analogTables[2] = Wavetable::makeSine();
    }

    for (auto& voice : voices)
        voice.prepare (newSampleRate, &defaultTable, analogTables.data());

    voiceSampleRate = newSampleRate;
    resetVoices();

    chaosWalk.seed (hashSeed (kChaosSalt, kChaosSalt, 0));
    tuning.ensureMtsClient();

    arpeggiator.prepare (newSampleRate, arpBuffer);

    effects.prepare (newSampleRate, blockSize);

    // The flag goes up last, once tables, voices, arpeggiator and effects are in place, because
    // renderBlock takes it as leave to use them.
    blockSampleCounter = 0;
    prepared = true;
}

// Brings a prepared engine back to its starting state at the same sample rate and block size,
// redoing only what playing has changed.
void Engine::restart()
{
    // Only voices that have played hold phases, drift and filter memories; the rest are as
    // prepare left them, and making all 64 anew would cost more than the render that follows.
    for (auto& voice : voices)
    {
        // resetVoices leaves startOrder alone, so a voice that has played is still recognised here
        // after an all-notes-off.
        if (voice.startOrder == 0)
            continue;

        // Assigning a fresh Voice also discards what prepare had set in it, so prepare must follow
        // before the voice can render.
        voice = Voice {};
        voice.prepare (voiceSampleRate, &defaultTable, analogTables.data());
    }

    // An all-notes-off message calls resetVoices too, so the controller positions, the RPN
    // selection and the MPE state are cleared here and not in there.
    resetVoices();
    pitchWheel = modWheel = channelPressure = 0.0f;
    // Minus one means no RPN is selected. Zero would not do, since it is a valid half of an RPN
    // number and data entry compares against it.
    rpnMsb = rpnLsb = -1;
    mpeConfigured = false;
    noteStartCounter = 0;

    chaosWalk.seed (hashSeed (kChaosSalt, kChaosSalt, 0));
    arpeggiator.prepare (sampleRate, arpBuffer);

    // An effect that is off keeps the state prepare gave it, so only the master stage, which
    // always runs, needs its memories cleared; remaking the reverb's lines costs more than a note.
    if (anyOn (takeFxSnapshot (params, fxOrder.load (std::memory_order_acquire), 120.0)))
        effects.prepare (sampleRate, maxBlockSize);
    else
        effects.prepareMasterStage();

    blockSampleCounter = 0;
}

// Silences the voices and forgets the notes around them: held keys, sustain pedal, pending chord,
// bend and last note. It allocates nothing and is called in the middle of a block by handleEvent,
// so it has to stay fit for the audio thread.
void Engine::resetVoices() noexcept
{
    for (auto& voice : voices)
    {
        for (auto& envelope : voice.envelopes)
            envelope.reset();

        voice.note = -1;
        voice.fading = false;
        voice.tail = false;
        voice.fadeGain = 1.0f;
    }

    releaseStamp.fill (0);
    voiceSampleCounter = 0;
    chordWindowStart = 0;
    pendingCount = 0;
    previousCount = 0;
    lateCount = 0;
    chordPending = false;
    retriggerCount.fill (0);
    savedHasLastNote = false;

    heldCount = 0;
    sustainDown = false;
    bendSemitones = 0.0f;
    hasLastNote = false;
    // A neutral middle C; hasLastNote being false says that no note has really been played.
    lastNote = 60.0;
}

// Oscillators count from 1 here and in setOscillatorTable. Null means an oscillator out of range
// or one that has been given no table yet. The acquire pairs with the release in the setter, so
// the table behind the pointer is seen fully built.
const Wavetable* Engine::getOscillatorTable (int oscillator) const noexcept
{
    if (oscillator < 1 || oscillator > kNumOscillators)
        return nullptr;

    return oscTables[static_cast<size_t> (oscillator - 1)].load (std::memory_order_acquire);
}

// Finds or builds the named table and publishes it to the render with a single pointer store.
// Building allocates, so this belongs off the audio thread.
void Engine::setOscillatorTable (int oscillator, const juce::String& name)
{
    if (oscillator < 1 || oscillator > kNumOscillators)
        return;

    auto& slot = oscTables[static_cast<size_t> (oscillator - 1)];

    if (WavetableFactory::contains (name))
    {
        // The legacy flag asks for the older form of a table that has two. Both forms may sit in
        // the cache under one name, which is why the search below compares the name and the form.
        const bool revised = WavetableFactory::hasRevisedForm (name) && ! readFlag (params.engine10Legacy);

        for (const auto& table : tableCache)
        {
            if (table->name == name && table->revised == revised)
            {
                slot.store (table.get(), std::memory_order_release);
                return;
            }
        }

        // The cache only grows here: the render may still be reading a table that a slot has just
        // let go of. Holding each table by unique_ptr keeps its address fixed when the vector
        // reallocates.
        tableCache.push_back (std::make_unique<Wavetable> (WavetableFactory::makeTable (name, revised)));
        slot.store (tableCache.back().get(), std::memory_order_release);
        return;
    }

    // Names the factory doesn't know share one table, built for the first such name and reused for
    // later ones, so unknown names cannot pile up in memory.
    if (fallbackTable == nullptr)
        fallbackTable = std::make_unique<Wavetable> (WavetableFactory::makeTable (name, false));

    slot.store (fallbackTable.get(), std::memory_order_release);
}

//==============================================================================
void Engine::takeVoiceParams (VoiceParams& vp, double bpm) noexcept
{
    const auto& p = params;
    const bool engine10Legacy = readFlag (p.engine10Legacy);
    const bool engineLegacy = readFlag (p.engineLegacy);

    for (int i = 0; i < kNumOscillators; ++i)
    {
        const auto& src = p.osc[static_cast<size_t> (i)];
        auto& o = vp.osc[static_cast<size_t> (i)];

        o.on = readSwitch (src[oscOn], o.on);
        o.engine = readChoice (src[oscEngine], o.engine);
        o.level = readValue (src[oscLevel], o.level);
        o.pan = readValue (src[oscPan], o.pan);
        // Octaves, semitones and cents add up to semitones: octave 1, semitone -5 and fine 20 give
        // 12 - 5 + 0.2 = 7.2.
        o.pitch = readValue (src[oscOct], 0.0f) * 12.0f + readValue (src[oscSemi], 0.0f) + readValue (src[oscFine], 0.0f) * 0.01f;
        o.retrig = readChoice (src[oscRetrig], o.retrig);
        o.unisonCount = readChoice (src[oscUniCount], o.unisonCount);
        o.unisonDetune = readValue (src[oscUniDetune], o.unisonDetune);
        o.unisonCurve = readChoice (src[oscUniCurve], o.unisonCurve);
        o.unisonSpread = readValue (src[oscUniSpread], o.unisonSpread);
        o.unisonBlend = readValue (src[oscUniBlend], o.unisonBlend);
        o.unisonSpreadMode = readChoice (src[oscUniSpreadMode], o.unisonSpreadMode);
        o.unisonStack = readChoice (src[oscUniStack], o.unisonStack);
        o.tablePosition = readValue (src[oscWtPos], o.tablePosition);
        o.phase = readValue (src[oscPhase], o.phase);
        o.warpMode = readChoice (src[oscWtWarpMode], o.warpMode);
        o.warpAmount = readValue (src[oscWtWarpAmt], o.warpAmount);
        o.syncOn = readSwitch (src[oscSyncOn], o.syncOn);
        o.analogShape = readValue (src[oscAnaShape], o.analogShape);
        o.pulseWidth = readValue (src[oscAnaPw], o.pulseWidth);
        o.analogSync = readValue (src[oscAnaSync], o.analogSync);
        o.sampleStart = readValue (src[oscSmpStart], o.sampleStart);
        o.sampleReverse = readSwitch (src[oscSmpReverse], o.sampleReverse);
        o.sampleLoop = readChoice (src[oscSmpLoop], o.sampleLoop);
        o.sampleCrossfade = readValue (src[oscSmpXfade], o.sampleCrossfade);
        o.fmSource = readChoice (src[oscFmSource], o.fmSource);
        o.fmAmount = readValue (src[oscFmAmt], o.fmAmount);
        o.ringOn = readSwitch (src[oscRingOn], o.ringOn);
        o.route = readChoice (src[oscRoute], o.route);
        // Loaded once for the block, so a table swapped in by setOscillatorTable meanwhile is
        // first heard in the next block.
        o.table = oscTables[static_cast<size_t> (i)].load (std::memory_order_acquire);
        o.sample = sampleBank.sample (i);
    }

    const auto& s = p.single;
    vp.sub.on = readSwitch (s[subOn], vp.sub.on);
    vp.sub.level = readValue (s[subLevel], vp.sub.level);
    vp.sub.wave = readChoice (s[subWave], vp.sub.wave);
    // The choice counts from 0 and the octave from 1, so the first choice gives 1.
    vp.sub.octave = readChoice (s[subOct], 0) + 1;
    vp.noise.on = readSwitch (s[noiseOn], vp.noise.on);
    vp.noise.level = readValue (s[noiseLevel], vp.noise.level);
    vp.noise.colour = readValue (s[noiseColor], vp.noise.colour);
    vp.noise.filterType = readChoice (s[noiseFiltType], vp.noise.filterType);
    vp.noise.filterFrequency = readValue (s[noiseFiltFreq], vp.noise.filterFrequency);
    vp.noise.keytrack = readSwitch (s[noiseKeytrack], vp.noise.keytrack);

    for (int i = 0; i < kNumFilters; ++i)
    {
        const auto& src = p.flt[static_cast<size_t> (i)];
        auto& f = vp.flt[static_cast<size_t> (i)];

        f.on = readSwitch (src[fltOn], f.on);
        f.model = readChoice (src[fltModel], f.model);
        f.cutoff = readValue (src[fltCutoff], f.cutoff);
        f.resonance = readValue (src[fltReso], f.resonance);
        f.drive = readValue (src[fltDrive], f.drive);
        f.morph = readValue (src[fltMorph], f.morph);
        f.slope24 = readSwitch (src[fltSlope], f.slope24);
        f.keytrack = readValue (src[fltKeytrack], f.keytrack);
        f.mix = readValue (src[fltMix], f.mix);
        f.fmSource = readChoice (src[fltOscFmSource], f.fmSource);
        f.fmAmount = readValue (src[fltOscFmAmt], f.fmAmount);
        f.glassModes = readChoice (src[fltGlassModes], f.glassModes);
        f.glassMaterial = readValue (src[fltGlassMaterial], f.glassMaterial);
        f.glassSize = readValue (src[fltGlassSize], f.glassSize);
        f.glassPosition = readValue (src[fltGlassPos], f.glassPosition);
        f.glassDamping = readValue (src[fltGlassDamp], f.glassDamping);
        f.glassShimmer = readValue (src[fltGlassShimmer], f.glassShimmer);
        f.glassKeytrack = readSwitch (src[fltGlassKeytrack], f.glassKeytrack);
        // Glass has no mix parameter of its own and follows the filter's, so this must come after
        // mix has been read.
        f.glassMix = f.mix;
        f.antiAlias = ! engineLegacy;
    }

    vp.filterRouting = readChoice (s[fltRouting], vp.filterRouting);
    vp.filterBalance = readValue (s[fltBalance], vp.filterBalance);

    for (int i = 0; i < kNumEnvelopes; ++i)
    {
        const auto& src = p.env[static_cast<size_t> (i)];
        auto& e = vp.env[static_cast<size_t> (i)];

        e.delay = readValue (src[envDelay], e.delay);
        e.attack = readValue (src[envAttack], e.attack);
        e.hold = readValue (src[envHold], e.hold);
        e.decay = readValue (src[envDecay], e.decay);
        e.sustain = readValue (src[envSustain], e.sustain);
        e.release = readValue (src[envRelease], e.release);
        e.attackCurve = readValue (src[envAttCurve], e.attackCurve);
        e.decayCurve = readValue (src[envDecCurve], e.decayCurve);
        e.releaseCurve = readValue (src[envRelCurve], e.releaseCurve);
        e.loop = readSwitch (src[envLoop], e.loop);
        vp.envVelocity[static_cast<size_t> (i)] = readValue (src[envVel], vp.envVelocity[static_cast<size_t> (i)]);
    }

    for (int i = 0; i < kNumLfos; ++i)
    {
        const auto& src = p.lfo[static_cast<size_t> (i)];
        auto& l = vp.lfo[static_cast<size_t> (i)];

        l.rateHz = readValue (src[lfoRateHz], l.rateHz);
        l.sync = readSwitch (src[lfoSync], l.sync);
        l.division = readChoice (src[lfoRateSync], l.division);
        l.phase = readValue (src[lfoPhase], l.phase);
        l.shape = readChoice (src[lfoShape], l.shape);
        l.oneShot = readSwitch (src[lfoOneShot], l.oneShot);
        l.perVoice = readSwitch (src[lfoPerVoice], l.perVoice);
        l.smooth = readValue (src[lfoSmooth], l.smooth);
        l.stereoPhase = readValue (src[lfoStereoPhase], l.stereoPhase);
        // Worked out here once per block, not in each voice, and only after smooth has been read
        // above.
        l.smoothingCoefficient = lfoSmoothingCoefficient (l.smooth, sampleRate, engine10Legacy);
        vp.lfoFade[static_cast<size_t> (i)] = readValue (p.lfoFade[static_cast<size_t> (i)], 0.0f);
    }

    // Only the block's starting point: renderBlock moves it forward for each stretch and event.
    // The bend, wheel, pressure and held-count values below are likewise refreshed by
    // renderVoices.
    vp.samplePosition = blockSampleCounter;
    vp.drift = readValue (s[drift], vp.drift);
    vp.driftVariance = readValue (s[driftVariance], vp.driftVariance);
    vp.masterTune = readValue (s[masterTune], vp.masterTune);
    vp.bendSemitones = bendSemitones;
    vp.tempo = bpm;
    // Routes are passed by pointer and their depths by value, so the depths follow the parameters
    // while the route list stays as it was acquired.
    vp.routes = &modRoutes.acquire();

    const auto& g = p.globals;
    for (int slot = 0; slot < kNumRouteSlots; ++slot)
        vp.routeDepth[static_cast<size_t> (slot)] = readValue (g[static_cast<size_t> (global::modDepth + slot)], 0.0f);

    for (int n = 0; n < kNumMacros; ++n)
        vp.macro[static_cast<size_t> (n)] = readValue (g[static_cast<size_t> (global::macro + n)], 0.0f);

    vp.chaos = chaosWalk.value;
    vp.modWheel = modWheel;
    vp.pitchWheel = pitchWheel;
    vp.channelPressure = channelPressure;
    vp.heldCount = heldCount;
    vp.tuning = &tuning;

    vp.driveOn = readSwitch (g[global::drvOn], vp.driveOn);
    vp.driveType = readChoice (g[global::drvType], vp.driveType);
    vp.driveAmount = readValue (g[global::drvDrive], vp.driveAmount);
    vp.driveBias = readValue (g[global::drvBias], vp.driveBias);
    vp.driveTone = readValue (g[global::drvTone], vp.driveTone);
    vp.driveLowKeep = readValue (g[global::drvLowKeep], vp.driveLowKeep);
    vp.driveMix = readValue (g[global::drvMix], vp.driveMix);
    vp.driveOutGain = readValue (g[global::drvOutGain], vp.driveOutGain);
    vp.pitchEnvAmount = readValue (g[global::pEnvAmt], vp.pitchEnvAmount);
    vp.pitchEnvDecay = readValue (g[global::pEnvDecay], vp.pitchEnvDecay);
    vp.pitchEnvCurve = readValue (g[global::pEnvCurve], vp.pitchEnvCurve);
    vp.pitchEnvLegato = readSwitch (g[global::pEnvLegato], vp.pitchEnvLegato);
    vp.glideCurve = readChoice (g[global::glideCurve], vp.glideCurve);
    vp.monoClean = readSwitch (g[global::monoClean], vp.monoClean);
    vp.engine10Legacy = engine10Legacy;
}

// Collects the settings that decide how notes are given to voices, apart from how they sound. The
// legacy flags are inverted on the way: steal fading and the second chord glide are on unless
// their flag is set.
void Engine::takeVoiceModeSettings (VoiceModeSettings& settings) const noexcept
{
    const auto& s = params.single;
    settings.polyMax = readChoice (s[polyMax], settings.polyMax);
    settings.voiceMode = readChoice (s[voiceMode], settings.voiceMode);
    settings.glideTime = readValue (s[glideTime], settings.glideTime);
    settings.glideMode = readChoice (s[glideMode], settings.glideMode);
    settings.glideLegato = readSwitch (s[glideLegato], settings.glideLegato);
    settings.bendRange = readValue (s[bendRange], settings.bendRange);
    settings.mpeEnable = readChoice (s[mpeEnable], settings.mpeEnable);
    settings.polyGlide = readSwitch (params.polyGlide, settings.polyGlide);
    settings.stealFade = ! readFlag (params.engineLegacy);
    settings.chordGlideV2 = ! readFlag (params.chordGlideLegacy);
}

ArpSettings Engine::takeArpSettings() const noexcept
{
    const auto& g = params.globals;
    ArpSettings arp;
    arp.on = readSwitch (g[global::arpOn], arp.on);
    arp.mode = readChoice (g[global::arpMode], arp.mode);
    arp.octaves = readChoice (g[global::arpOctaves], arp.octaves);
    arp.rateIndex = readChoice (g[global::arpRateSync], arp.rateIndex);
    arp.gate = readValue (g[global::arpGate], arp.gate);
    arp.swing = readValue (g[global::arpSwing], arp.swing);
    arp.latch = readSwitch (g[global::arpLatch], arp.latch);
    arp.probability = readValue (g[global::arpProb], arp.probability);
    return arp;
}

//==============================================================================
void Engine::renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, double bpm, bool offline) noexcept
{
    buffer.clear();

    // The buffer is already cleared, so leaving here gives silence. It also comes before the epoch
    // is counted, so a skipped block leaves blockEpoch and blockDone as they were.
    if (! prepared || ! parametersBound.load (std::memory_order_acquire) || buffer.getNumChannels() < 2)
        return;

    const auto startTicks = loadClock.now();
    // Sequentially consistent against the publishers' pointer swap and stamp read: counting the
    // block in must not pass the loads of the tables it then reads.
    const auto epoch = blockEpoch.fetch_add (1, std::memory_order_seq_cst);
    const auto n = buffer.getNumSamples();

    chaosWalk.advance (kChaosRateHz, n, sampleRate);

    VoiceParams voiceParams;
    takeVoiceParams (voiceParams, bpm);

    VoiceModeSettings settings;
    takeVoiceModeSettings (settings);

    if (offline)
    {
        // An offline render has no deadline, so it takes the top quality whatever the parameter or
        // the governor says.
        voiceParams.quality = kUltra;
    }
    else
    {
        auto q = readChoice (params.single[quality], 1);
        // This stage was set by governCpu at the end of an earlier block, so an overload is
        // answered one block late at the soonest.
        const auto stage = governorStage.load (std::memory_order_acquire);

        // Stage 1 brings Ultra (2) down to Standard (1) and leaves the lower settings alone. From
        // stage 2 on, quality is 0 whatever was chosen.
        if (stage >= 1 && q > 0)
            q = std::min (q, 1);

        voiceParams.quality = stage < 2 ? q : 0;

        // The last resort under overload trims a quarter of the voices, but never adds any.
        if (stage >= 3)
            settings.polyMax = std::min (settings.polyMax, std::max (4, (3 * settings.polyMax) / 4));
    }

    const auto arp = takeArpSettings();
    // From here on the events come from the arpeggiator's output, not from the host's MIDI
    // directly.
    const auto events = arpeggiator.process (midi, arpBuffer, n, bpm, arp);

    buffer.setNotClear();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    int cursor = 0;

    // Rendering up to each event before applying it makes timing exact to the sample. With events
    // at 100, 100 and 300 in a block of 512, the voices render 0 to 100, take two events, render
    // 100 to 300, take one, then render 300 to 512.
    for (const auto event : events)
    {
        // Keeps the position within 0 to n, so a stray event cannot make a stretch run past the
        // end of the buffer.
        const auto position = event.samplePosition < 0 ? 0 : std::min (event.samplePosition, n);

        if (position > cursor)
        {
            voiceParams.samplePosition = blockSampleCounter + static_cast<std::uint64_t> (cursor);
            renderVoices (left + cursor, right + cursor, position - cursor, voiceParams);
            cursor = position;
        }

        voiceParams.samplePosition = blockSampleCounter + static_cast<std::uint64_t> (position);
        handleEvent (event, voiceParams, settings);
    }

    if (cursor < n)
    {
        voiceParams.samplePosition = blockSampleCounter + static_cast<std::uint64_t> (cursor);
        renderVoices (left + cursor, right + cursor, n - cursor, voiceParams);
    }

    // Moves on only after the last stretch, since the positions above are all offsets from the
    // block's start.
    blockSampleCounter += static_cast<std::uint64_t> (n);

    auto fx = takeFxSnapshot (params, fxOrder.load (std::memory_order_acquire), bpm);
    // The effects use the quality already lowered by the governor, so that voices and effects step
    // down together.
    fx.quality = voiceParams.quality;

    // The effects were prepared for a largest block, so a longer one from the host goes through in
    // pieces: 1024 samples with a limit of 512 make two. The floor of 1 keeps the loop moving if
    // the limit is 0.
    const auto subBlock = std::max (1, effects.maxBlockSize);

    for (int start = 0; start < n; start += subBlock)
    {
        const auto count = std::min (subBlock, n - start);
        effects.process (left + start, right + start, count, fx);
    }

    publishMonitor (voiceParams, fx, arp);
    governCpu (n, offline, startTicks);
    // epoch is the count before this block, so epoch + 1 equals what blockEpoch became at the
    // start. The release makes the block's table reads complete for whoever acquires this value.
    blockDone.store (epoch + 1, std::memory_order_release);
}

// Adds one stretch without events to the output. Every busy voice begins the stretch with
// beginBlock, then the voices go through sources, noise, filters and drive in short sub-blocks.
void Engine::renderVoices (float* left, float* right, int numSamples, VoiceParams& voiceParams) noexcept
{
    // The notes of a chord are gathered while events arrive at one position; they must have their
    // voices before any sample is rendered.
    if (chordPending)
        revoiceChord (voiceParams);

    // Events handled since the last stretch may have changed these, and voiceParams was filled at
    // the start of the block.
    voiceParams.bendSemitones = bendSemitones;
    voiceParams.pitchWheel = pitchWheel;
    voiceParams.modWheel = modWheel;
    voiceParams.channelPressure = channelPressure;
    voiceParams.heldCount = heldCount;

    for (auto& voice : voices)
        if (voice.isBusy())
            voice.beginBlock (voiceParams);

    // A sub-block at a time across the voices, a group of voices at once through their filters.
    // Each voice still adds its samples in voice order, so the sums are those of one voice after
    // another.
    constexpr int group = Voice::kVoiceGroup;
    SubBlockWork work[group];
    SubBlockWork* works[group];
    Voice* held[group] {};

    for (int v = 0; v < group; ++v)
        works[v] = &work[v];

    for (int done = 0; done < numSamples; done += kSubBlockSize)
    {
        const auto n = std::min (kSubBlockSize, numSamples - done);
        int count = 0;

        // Runs the later stages for the voices gathered so far, then empties the group. The order
        // is that of the signal path, and finishSubBlock comes last because it adds to the output.
        const auto finishGroup = [&] {
            Voice::noiseVoices (held, works, count);
            Voice::filterVoices (held, works, count, voiceParams);
            Voice::driveVoices (held, works, count, voiceParams);

            for (int v = 0; v < count; ++v)
                held[v]->finishSubBlock (left + done, right + done, work[v], voiceParams);

            count = 0;
        };

        // A voice that ended in an earlier sub-block is no longer busy.
        for (auto& voice : voices)
        {
            if (! voice.isBusy())
                continue;

            held[count] = &voice;
            voice.renderSources (work[count], n, voiceParams);

            if (++count == group)
                finishGroup();
        }

        // The last group is seldom full; with groups of 4, for example, 10 busy voices leave 2 to
        // finish here.
        if (count > 0)
            finishGroup();
    }

    voiceSampleCounter += static_cast<std::uint64_t> (numSamples);
}

// Tells whether a key may sound under the current tuning. A tuning master lets every note through;
// otherwise a loaded table can mute single keys, and with neither all keys play. Only note-ons are
// asked about, so a note-off still gets through.
bool Engine::notePasses (int note) const noexcept
{
    if (tuning.hasMaster())
        return true;

    if (const auto* table = tuning.table())
        return table->plays[static_cast<size_t> (std::clamp (note, 0, 127))] != 0;

    return true;
}

// Applies one MIDI message at the sample the render has reached; its effect is heard from the next
// renderVoices call on. Messages too short for their status are ignored.
void Engine::handleEvent (const juce::MidiMessageMetadata& event, VoiceParams& voiceParams,
                          const VoiceModeSettings& settings) noexcept
{
    if (event.numBytes < 1)
        return;

    const auto* data = event.data;
    const auto status = data[0] & 0xf0;
    const auto data1 = event.numBytes > 1 ? data[1] & 0x7f : 0;
    const auto data2 = event.numBytes > 2 ? data[2] & 0x7f : 0;
    // MIDI treats a note-on with velocity 0 as a note-off, so it is sorted as one here and later
    // given a release velocity of 0.
    const bool isNoteOn = status == 0x90 && data2 > 0 && event.numBytes >= 3;
    const bool isNoteOff = (status == 0x80 || (status == 0x90 && data2 == 0)) && event.numBytes >= 3;

    // A pending chord is voiced before anything but another of its notes, except that the releases
    // of the old chord arriving with the new one still count as releases.
    if (chordPending && ! isNoteOn)
    {
        // Say C, E and G are held and a new chord has begun with F: a note-off for C is not one of
        // the pending notes, so the chord keeps waiting. A note-off for F voices the chord first,
        // so that the release finds a voice to act on.
        const bool leavePending = pendingSettings.chordGlideV2 && isNoteOff && ! pendingHasNote (data1);
        if (! leavePending)
            revoiceChord (voiceParams);
    }

    // Channels count from 1. System messages carry none and get 0, which can never pass the
    // per-note test below.
    const auto channel = status < 0xf0 ? (data[0] & 0x0f) + 1 : 0;
    // Under MPE, channels 2 and up carry a single note's expression, while channel 1 speaks for
    // all voices. In auto mode this holds only once a configuration message has arrived.
    const bool perNote = (settings.mpeEnable == VoiceModeSettings::mpeOn
                          || (settings.mpeEnable == VoiceModeSettings::mpeAuto && mpeConfigured))
                         && channel >= 2;

    const auto forChannel = [this, channel] (auto&& apply) {
        for (auto& voice : voices)
            if (voice.isBusy() && voice.channel == channel)
                apply (voice);
    };

    if (isNoteOn)
    {
        if (notePasses (data1))
            noteOn (data1, static_cast<float> (data2) / 127.0f, channel, settings, voiceParams);
        return;
    }

    if (isNoteOff)
    {
        noteOff (data1, status == 0x80 ? static_cast<float> (data2) / 127.0f : 0.0f, settings, voiceParams);
        return;
    }

    if (event.numBytes < 2)
        return;

    if (status == 0xb0 && event.numBytes >= 3)
    {
        const auto controller = data1;
        const auto value = data2;

        switch (controller)
        {
            case 101: rpnMsb = value; return;
            case 100: rpnLsb = value; return;
            case 6:
                // RPN 6 is the MPE configuration message, and a value above 0 is its number of
                // member channels.
                if (rpnMsb == 0 && rpnLsb == 6 && value > 0)
                    mpeConfigured = true;
                return;
            case 74:
                // Maps 0 to 127 onto -1 to 1: 0 gives -1 and 127 gives 1, with the centre between
                // 63 and 64.
                if (perNote)
                    forChannel ([value] (Voice& v) { v.mpeSlide = static_cast<float> (value) / 63.5f - 1.0f; });
                return;
            case 1: modWheel = static_cast<float> (value) / 127.0f; return;
            case 64:
                // Pedals are switches: 64 and up is down, 63 and below is up. Lifting this one
                // releases the voices marked as sustained.
                if (value >= 64)
                {
                    sustainDown = true;
                }
                else
                {
                    sustainDown = false;
                    for (auto& voice : voices)
                        if (voice.sustained)
                            releaseByPedal (voice);
                }
                return;
            case 66:
                // Sostenuto catches only the notes sounding and not yet released at the moment it
                // goes down; later notes are not marked.
                if (value >= 64)
                {
                    for (auto& voice : voices)
                        if (voice.isLive() && ! voice.isReleasing())
                            voice.sostenuto = true;
                }
                else
                {
                    for (auto& voice : voices)
                    {
                        if (! voice.sostenuto)
                            continue;

                        voice.sostenuto = false;

                        // When sostenuto lifts, a caught note goes on if its key is still down.
                        // Otherwise the sustain pedal takes it over if it is down, and failing
                        // that the note is released.
                        if (isHeld (voice.note))
                            continue;

                        if (sustainDown)
                            voice.sustained = true;
                        else
                            releaseByPedal (voice);
                    }
                }
                return;
            case 120:
            case 123:
                // All Sound Off and All Notes Off both end here, so held keys and the sustain
                // pedal are forgotten along with the voices.
                resetVoices();
                return;
            default:
                return;
        }
    }

    if (status == 0xd0)
    {
        const auto pressure = static_cast<float> (data1) / 127.0f;
        // Pressure on a member channel reaches only that channel's voices; elsewhere it becomes
        // the value shared by all.
        if (perNote)
            forChannel ([pressure] (Voice& v) { v.mpePressure = pressure; });
        else
            channelPressure = pressure;
        return;
    }

    if (status == 0xa0 && event.numBytes >= 3)
    {
        const auto pressure = static_cast<float> (data2) / 127.0f;
        for (auto& voice : voices)
            if (voice.isBusy() && voice.note == data1)
                voice.polyPressure = pressure;
        return;
    }

    if (status == 0xe0 && event.numBytes >= 3)
    {
        // The 14-bit wheel is centred at 8192: data bytes 0 and 64 give 0, two zeros give -1, and
        // two 127s give 8191 / 8192, just short of 1.
        const auto bend = static_cast<float> ((data2 * 128 + data1) - 8192) / 8192.0f;
        if (perNote)
        {
            // Per-note bend spans 48 semitones each way, the MPE default, and leaves the bendRange
            // setting out.
            forChannel ([bend] (Voice& v) { v.mpeBend = 48.0f * bend; });
        }
        else
        {
            pitchWheel = bend;
            bendSemitones = bend * settings.bendRange;
        }
    }

}

//==============================================================================
void Engine::publishMonitor (const VoiceParams& vp, const FxSnapshot& fx, const ArpSettings& arp) noexcept
{
    // The loudest amp envelope stands in for the whole engine, and each oscillator's figure is
    // that level times its own, so no audio has to be measured per oscillator.
    float maxLevel = 0.0f;
    for (const auto& voice : voices)
        if (voice.isBusy())
            maxLevel = std::max (maxLevel, voice.amp().getLevel());

    for (int i = 0; i < kNumOscillators; ++i)
    {
        const auto& o = vp.osc[static_cast<size_t> (i)];
        monitor.oscLevel[static_cast<size_t> (i)].store (o.on ? maxLevel * o.level : 0.0f, std::memory_order_relaxed);
        monitor.oscUnison[static_cast<size_t> (i)].store (o.unisonCount, std::memory_order_relaxed);
    }

    const auto glassInUse = [&vp] (int i) { return vp.flt[static_cast<size_t> (i)].on && vp.flt[static_cast<size_t> (i)].model == 4; };
    monitor.glassLevel.store (glassInUse (0) || glassInUse (1) ? maxLevel : 0.0f, std::memory_order_relaxed);
    // If both filters use the glass model, the second one's position is shown.
    monitor.glassPosition.store (glassInUse (1) ? vp.flt[1].glassPosition : vp.flt[0].glassPosition, std::memory_order_relaxed);
    // A logarithmic scale over three decades: 20 Hz gives 0, 2 kHz about 0.67 and 20 kHz gives 1.
    monitor.cutoffNorm.store (std::clamp (std::log (vp.flt[0].cutoff / 20.0f) / std::log (1000.0f), 0.0f, 1.0f),
                              std::memory_order_relaxed);
    monitor.anyEffectOn.store (anyOn (fx), std::memory_order_relaxed);

    auto& slot = monitor.writeSlot();
    slot.blockCounter = ++monitor.snapshotCounter;

    const auto& lead = vp.osc[0];
    float blockPeak = 0.0f;
    std::int32_t active = 0;

    for (int v = 0; v < kMaxVoices; ++v)
    {
        auto& voice = voices[static_cast<size_t> (v)];
        auto& entry = slot.entries[static_cast<size_t> (v)];

        entry.startOrder = voice.startStamp;
        entry.active = voice.isBusy();
        entry.note = voice.displayNote;
        entry.gliding = voice.glideStarted;
        entry.attacked = voice.newNote;
        entry.pitch = voice.displayPitch;
        // While a voice still glides, meaning its pitch is off the target by more than rounding,
        // the pitch it started from is shown.
        entry.displayPitch = std::abs (voice.targetPitch - voice.currentPitch) > 1.0e-6 ? voice.glideFromPitch : voice.displayPitch;
        entry.level = std::clamp (voice.velocityGain * voice.amp().getLevel(), 0.0f, 1.0f);
        // The drive's gain in decibels, from energies before and after it: four times the energy
        // gives about 6 dB. A voice with next to no input reports 0, which avoids dividing by
        // zero, and the tiny added term keeps the logarithm finite when the output is silent.
        entry.driveDb = voice.preDriveEnergy > 1.0e-20
                            ? static_cast<float> (10.0 * std::log10 ((voice.postDriveEnergy + 1.0e-30) / voice.preDriveEnergy))
                            : 0.0f;
        entry.unison = static_cast<std::uint8_t> (std::clamp (lead.unisonCount, 1, 255));
        entry.unisonDetune = lead.unisonCount > 1 ? lead.unisonDetune : 0.0f;

        blockPeak = std::max (blockPeak, voice.peak);
        // Cleared only after being copied, so each snapshot covers the time since the one before
        // and an attack is reported once.
        voice.newNote = false;
        voice.preDriveEnergy = voice.postDriveEnergy = 0.0;
        voice.peak = 0.0f;

        if (entry.active)
            ++active;
    }

    slot.activeCount = active;
    monitor.publishSnapshot();

    monitor.peak.store (blockPeak, std::memory_order_relaxed);
    monitor.arpStep.store (arp.on ? arpeggiator.currentStep() : -1, std::memory_order_relaxed);
}

// Measures the block against its real-time budget and steps the stage: up at once when the smoothed
// load passes 0.85, down one step per three seconds below 0.5, so it never flips block by block.
void Engine::governCpu (int numSamples, bool offline, std::int64_t startTicks) noexcept
{
    // With no deadline, or with the governor switched off, full quality and polyphony return at
    // the next block.
    if (offline || ! readSwitch (params.single[governorOn], true))
    {
        governorStage.store (0, std::memory_order_release);
        return;
    }

    // The time covers everything since renderBlock took startTicks, effects and monitor included.
    const auto elapsed = std::max (0.0, static_cast<double> (loadClock.now() - startTicks) / loadClock.ticksPerSecond);
    const auto duration = static_cast<double> (numSamples) / sampleRate;
    // Each block counts for a tenth, so one slow block does not trip the governor: from 0.5, a
    // block at twice its budget gives 0.45 + 0.2 = 0.65. The floor on duration guards against
    // dividing by zero for an empty block.
    cpuLoad = static_cast<float> (0.1 * elapsed / std::max (duration, 1.0e-6) + 0.9 * static_cast<double> (cpuLoad));

    const auto stage = governorStage.load (std::memory_order_relaxed);

    if (cpuLoad > 0.85f && stage < 3)
    {
        // One stage per block at most, so a load that stays high takes three blocks to get from 0
        // to 3.
        governorStage.store (stage + 1, std::memory_order_release);
        lowLoadBlocks = 0;
    }
    else if (cpuLoad < 0.5f && stage > 0)
    {
        // At 48 kHz with 512 samples the limit is 281, so the 282nd quiet block in a row steps
        // down. The count starts again after each step, so going from stage 3 to 0 takes about
        // nine seconds.
        if (++lowLoadBlocks > static_cast<int> (3.0 * sampleRate / std::max (1, numSamples)))
        {
            governorStage.store (stage - 1, std::memory_order_release);
            lowLoadBlocks = 0;
        }
    }
    else
    {
        // A load between the two thresholds breaks the run of quiet blocks, so the three seconds
        // must be unbroken.
        lowLoadBlocks = 0;
    }
}
} // namespace tesk
