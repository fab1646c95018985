"""Recipes of the factory additions and the Norrid pack: analog-engine basses and 808s, a second
filter envelope on env2, three oscillators and the effect rack set per sound."""

import classic
from sound import Sound

# The main bank's parameters, and the ones these later sounds add.
POOL = classic.POOL + [
    "osc1Pan", "osc1Phase", "osc1Retrig", "osc1UniCurve", "osc1UniBlend", "osc1UniSpreadMode",
    "osc1UniStack", "osc1Engine", "osc1AnaShape", "osc1AnaPw", "osc1FmSource", "osc1FmAmt",
    "osc2UniCount", "osc2UniDetune", "osc2UniSpread", "osc2WtPos", "osc2Pan", "osc2WtWarpMode",
    "osc2WtWarpAmt", "osc2Retrig", "osc2FmSource", "osc2FmAmt", "osc2SyncOn",
    "osc3On", "osc3Engine", "osc3Level", "osc3Oct", "osc3Semi", "osc3Fine", "osc3AnaShape", "osc3Pan",
    "flt2On", "flt2Model", "flt2Cutoff", "flt2Reso", "flt2Morph", "flt2Drive", "flt2Mix",
    "fltRouting", "fltBalance", "flt1Slope", "flt1Mix",
    "noiseFiltFreq", "noiseFiltType", "subOct",
    "env2Attack", "env2Decay", "env2Sustain", "env2Release", "env2Vel", "env2DecCurve",
    "env1AttCurve", "env1DecCurve", "env1RelCurve", "env1Hold",
    "lfo1Sync", "lfo1RateSync", "lfo1PerVoice", "lfo1Fade", "lfo1Phase",
    "revSize", "revDecay", "revDamp", "revPreDelay", "revWidth",
    "dlySync", "dlyDivL", "dlyDivR", "dlyFeedback", "dlyPingPong", "dlyLp", "dlyHp",
    "fxChoOn", "choRate", "choDepth", "choMix",
    "fxEqOn", "eqLowGain", "eqHighGain", "eqTilt",
    "fxSatOn", "satType", "satDrive", "satMix",
    "fxCmpOn", "cmpThreshold", "cmpRatio", "cmpMix",
    "glideMode", "glideCurve", "glideLegato", "polyGlide", "bendRange", "drift", "driftVariance", "monoClean",
]

SOURCES = ["env2", "macro1", "macro2", "macro3", "macro4", "lfo1", "velocity"]


def r2(x):
    return round(x, 2)


def _analog(s, n, shape, level, octave=0):
    if n != 1:
        s.set(f"osc{n}On", 1)
    s.set(f"osc{n}Engine", 1)
    s.set(f"osc{n}AnaShape", r2(shape))
    s.set(f"osc{n}Level", r2(level))
    if octave:
        s.set(f"osc{n}Oct", octave)


def _filter_env(s, rng, a, d, sus, rel, depth):
    s.set("env2Attack", round(a, 4))
    s.set("env2Decay", round(d, 3))
    s.set("env2Sustain", r2(sus))
    s.set("env2Release", round(rel, 3))
    return s.route("env2", "flt1Cutoff", depth, False)


def _amp(s, a, d, sus, rel, vel=None):
    s.set("env1Attack", round(a, 4))
    s.set("env1Decay", round(d, 3))
    s.set("env1Sustain", r2(sus))
    s.set("env1Release", round(rel, 3))
    if vel is not None:
        s.set("env1Vel", r2(vel))


def _space(s, rng, reverb, delay, chorus, core=True):
    put = s.set if core else s.offer
    if reverb:
        put("fxRevOn", 1)
        put("revMix", r2(reverb))
        put("revSize", r2(rng.uniform(0.4, 0.9)))
        put("revDecay", round(rng.uniform(1.5, 6.0), 1))
        put("revDamp", r2(rng.uniform(0.2, 0.6)))
        s.offer("revPreDelay", round(rng.uniform(5, 40)))
        s.offer("revWidth", r2(rng.uniform(0.9, 1.3)))
    if delay:
        put("fxDlyOn", 1)
        put("dlyMix", r2(delay))
        put("dlySync", rng.choice([1, 1, 0]))
        put("dlyDivL", rng.choice([6, 8, 9]))
        put("dlyDivR", rng.choice([5, 6, 8]))
        put("dlyFeedback", r2(rng.uniform(0.25, 0.5)))
        s.offer("dlyPingPong", r2(rng.uniform(0.3, 0.9)))
        s.offer("dlyLp", round(rng.uniform(3000, 9000)))
        s.offer("dlyHp", round(rng.uniform(120, 400)))
    if chorus:
        put("fxChoOn", 1)
        put("choMix", r2(chorus))
        put("choRate", r2(rng.uniform(0.2, 1.2)))
        s.offer("choDepth", r2(rng.uniform(0.3, 0.7)))


def _osc3(s, rng, level, octave, semi=0):
    _analog(s, 3, rng.uniform(0.3, 1.0), level, octave)
    s.set("osc3Semi", semi)
    s.set("osc3Fine", round(rng.uniform(-8, 8), 1))
    s.offer("osc3Pan", r2(rng.uniform(-0.4, 0.4)))


def _second_filter(s, rng, cutoff):
    """A band- or high-pass beside the main low-pass, blended by the balance."""
    s.set("flt2On", 1)
    s.set("flt2Model", rng.choice([0, 0, 3]))
    s.set("flt2Cutoff", round(cutoff))
    s.set("flt2Reso", r2(rng.uniform(0.1, 0.4)))
    s.set("flt2Morph", r2(rng.uniform(0.5, 1.0)))
    s.set("flt2Drive", round(rng.uniform(0, 4), 1))
    s.set("flt2Mix", r2(rng.uniform(0.6, 1.0)))
    s.set("fltRouting", 1)
    s.set("fltBalance", r2(rng.uniform(-0.5, 0.1)))


def _tempo_lfo(s, rng):
    s.set("lfo1Sync", 1)
    s.set("lfo1RateSync", rng.choice([6, 8, 9, 11]))
    s.set("lfo1Phase", r2(rng.uniform(0, 0.5)))


def _polish(s, rng):
    """The finishing knobs every modern sound may carry: tone, glue and a touch of drift."""
    s.offer("fxEqOn", 1)
    s.offer("eqLowGain", round(rng.uniform(-2, 2), 1))
    s.offer("eqHighGain", round(rng.uniform(-2, 2), 1))
    s.offer("eqTilt", r2(rng.uniform(-0.2, 0.2)))
    s.offer("drift", r2(rng.uniform(0.05, 0.25)))
    s.offer("driftVariance", r2(rng.uniform(0.05, 0.3)))
    s.offer("bendRange", rng.choice([2, 2, 7, 12]))
    s.offer("env1AttCurve", r2(rng.uniform(-0.3, 0.3)))
    s.offer("env1DecCurve", r2(rng.uniform(0.0, 0.5)))
    s.offer("env1RelCurve", r2(rng.uniform(0.0, 0.5)))
    s.offer("flt1Slope", rng.choice([0, 1]))
    s.offer("osc1Phase", r2(rng.uniform(0, 1)))
    s.offer("lfo1PerVoice", rng.choice([0, 1]))
    s.offer("noiseColor", r2(rng.uniform(-0.5, 0.5)))


def bass(s, rng, tables):
    shape = rng.choice([0.67, 0.8, 0.95, 1.0, 0.5])
    _analog(s, 1, shape, rng.uniform(0.5, 0.62), -1)
    s.set("osc1AnaPw", r2(rng.uniform(0.2, 0.5)))
    if rng.random() < 0.6:
        _analog(s, 2, rng.choice([0.67, 1.0, 0.4]), rng.uniform(0.25, 0.4), -1)
        s.set("osc2Fine", round(rng.uniform(-10, 10), 1))
        s.set("osc2Semi", rng.choice([0, 0, 0, 7, 12]))
        s.set("osc2AnaPw", r2(rng.uniform(0.15, 0.5)))
        s.set("osc2Retrig", rng.choice([0, 1]))
        if rng.random() < 0.3:
            s.set("osc2FmSource", 1)
            s.set("osc2FmAmt", r2(rng.uniform(0.05, 0.25)))
    if rng.random() < 0.2:
        _osc3(s, rng, rng.uniform(0.12, 0.2), 0)
    s.set("flt1Slope", rng.choice([0, 1, 1]))
    s.set("flt1Model", rng.choice([1, 1, 0]))
    s.set("flt1Cutoff", round(rng.uniform(150, 900)))
    s.set("flt1Reso", r2(rng.uniform(0.15, 0.55)))
    s.set("flt1Keytrack", r2(rng.uniform(0.3, 0.7)))
    s.set("flt1Drive", round(rng.uniform(0, 9), 1))
    _amp(s, rng.uniform(0.001, 0.005), rng.uniform(0.3, 1.0), rng.uniform(0.5, 0.85),
         rng.uniform(0.05, 0.2), rng.uniform(0.25, 0.5))
    envelope = _filter_env(s, rng, 0.001, rng.uniform(0.12, 0.5), rng.uniform(0.0, 0.3),
                           rng.uniform(0.1, 0.3), rng.uniform(0.3, 0.55))
    sub = rng.random() < 0.5
    if sub:
        s.set("subOn", 1)
        s.set("subLevel", r2(rng.uniform(0.3, 0.5)))
        s.offer("subWave", rng.choice([0, 1]))
    s.set("voiceMode", rng.choice([1, 2, 2]))
    s.set("glideTime", round(rng.uniform(0.02, 0.12), 3))
    s.set("glideLegato", 1)
    s.set("monoClean", rng.choice([0, 1]))
    driven = rng.random() < 0.5
    if driven:
        s.set("fxSatOn", 1)
        s.set("satType", rng.choice([0, 1]))
        s.set("satDrive", round(rng.uniform(4, 14), 1))
        s.set("satMix", r2(rng.uniform(0.4, 0.8)))
    s.macro("Cutoff", ("flt1Cutoff", rng.uniform(0.35, 0.55)))
    s.macro("Envelope", (envelope, rng.uniform(0.25, 0.4)))
    s.macro("Sub" if sub else "Shape", ("subLevel", 0.4) if sub else ("osc1AnaShape", -0.3))
    s.macro("Drive", ("flt1Drive", rng.uniform(0.3, 0.5)))
    s.offer_route("velocity", "flt1Cutoff", rng.uniform(0.08, 0.2), False)
    s.offer_route("lfo1", "osc1AnaPw", rng.uniform(0.05, 0.15))
    s.offer("lfo1RateHz", r2(rng.uniform(0.2, 2.0)))
    s.offer("fxCmpOn", 1)
    s.offer("cmpThreshold", round(rng.uniform(-20, -10)))
    s.offer("cmpRatio", r2(rng.uniform(2, 4)))
    s.offer("cmpMix", r2(rng.uniform(0.5, 1.0)))
    s.offer("glideCurve", rng.choice([0, 1]))
    s.offer("glideMode", 0)
    _polish(s, rng)
    s.engine, s.recipe = "analog", "bass.mono"


def eight08(s, rng, tables):
    _analog(s, 1, rng.uniform(0.0, 0.12), rng.uniform(0.6, 0.72), -1)
    s.set("osc1Retrig", 1)
    s.set("osc1Phase", r2(rng.uniform(0.2, 0.3)))
    s.set("osc1Semi", rng.choice([0, 0, -2, -3, -5, 2]))
    s.set("osc1Fine", round(rng.uniform(-5, 5), 1))
    s.set("env1Hold", round(rng.uniform(0.01, 0.12), 3))
    s.set("flt1Cutoff", round(rng.uniform(900, 4000)))
    s.set("flt1Reso", 0.05)
    s.set("pEnvAmt", round(rng.uniform(5, 24)))
    s.set("pEnvDecay", round(rng.uniform(0.02, 0.08), 3))
    _amp(s, 0.001, rng.uniform(0.7, 2.2), rng.uniform(0.0, 0.25), rng.uniform(0.15, 0.5), 0.3)
    s.set("voiceMode", 1)
    s.set("glideTime", round(rng.uniform(0.04, 0.2), 3))
    s.set("glideLegato", rng.choice([0, 1]))
    s.set("drvOn", 1)
    s.set("drvType", rng.choice([0, 1, 4, 5]))
    s.set("drvDrive", round(rng.uniform(2, 14), 1))
    s.set("env2Decay", round(rng.uniform(0.05, 0.25), 3))
    s.set("env2Sustain", 0.0)
    s.route("env2", "flt1Cutoff", rng.uniform(0.2, 0.4), False)
    s.macro("Punch", ("pEnvAmt", rng.uniform(0.15, 0.3)))
    s.macro("Distortion", ("drvDrive", rng.uniform(0.3, 0.5)))
    s.macro("Length", ("env1Decay", rng.uniform(0.3, 0.5)))
    s.macro("Tone", ("flt1Cutoff", rng.uniform(0.2, 0.4)))
    s.offer_route("velocity", "drvDrive", rng.uniform(0.05, 0.15), False)
    s.offer("fxCmpOn", 1)
    s.offer("cmpThreshold", round(rng.uniform(-18, -8)))
    s.offer("cmpRatio", r2(rng.uniform(2, 5)))
    s.offer("glideCurve", 1)
    s.offer("subOct", 0)
    _polish(s, rng)
    s.engine, s.recipe = "analog", "808.tuned"


def lead(s, rng, tables):
    if tables is not None:
        s.tables[1] = tables.pop()
        s.set("osc1WtPos", r2(rng.uniform(0.1, 0.6)))
        s.set("osc1Level", r2(rng.uniform(0.45, 0.55)))
        s.set("osc1WtWarpMode", rng.choice([1, 2, 4, 5]))
        s.set("osc1WtWarpAmt", r2(rng.uniform(0.1, 0.5)))
    else:
        _analog(s, 1, rng.uniform(0.6, 1.0), rng.uniform(0.45, 0.55))
    if rng.random() < 0.25:
        s.set("osc1UniStack", rng.choice([1, 2]))
    if rng.random() < 0.3:
        _osc3(s, rng, rng.uniform(0.1, 0.2), rng.choice([-1, 1]), rng.choice([0, 7]))
    if rng.random() < 0.3:
        _second_filter(s, rng, rng.uniform(300, 900))
    s.set("bendRange", rng.choice([2, 7, 12]))
    s.set("osc1Pan", r2(rng.uniform(-0.15, 0.15)))
    s.set("osc1UniCount", rng.choice([3, 5, 7]))
    s.set("osc1UniDetune", round(rng.uniform(8, 25), 1))
    s.set("osc1UniSpread", r2(rng.uniform(0.5, 0.9)))
    _analog(s, 2, rng.uniform(0.6, 1.0), rng.uniform(0.2, 0.35), rng.choice([0, 1]))
    s.set("osc2SyncOn", rng.choice([0, 1]))
    s.set("flt1Cutoff", round(rng.uniform(1200, 6000)))
    s.set("flt1Reso", r2(rng.uniform(0.15, 0.45)))
    s.set("flt1Keytrack", r2(rng.uniform(0.4, 0.8)))
    _amp(s, rng.uniform(0.002, 0.02), rng.uniform(0.4, 1.2), rng.uniform(0.65, 0.95), rng.uniform(0.15, 0.45))
    _filter_env(s, rng, 0.002, rng.uniform(0.2, 0.8), rng.uniform(0.3, 0.6), 0.3, rng.uniform(0.15, 0.3))
    s.set("voiceMode", rng.choice([0, 2]))
    s.set("glideTime", round(rng.uniform(0.03, 0.15), 3))
    s.set("lfo1RateHz", r2(rng.uniform(4.8, 6.0)))
    s.set("lfo1Fade", r2(rng.uniform(0.3, 1.2)))
    vibrato = s.route("lfo1", "osc1Fine", rng.uniform(0.04, 0.1))
    _space(s, rng, rng.uniform(0.15, 0.3), rng.uniform(0.15, 0.3), 0.0)
    s.macro("Brightness", ("flt1Cutoff", rng.uniform(0.3, 0.5)))
    s.macro("Vibrato", (vibrato, rng.uniform(0.15, 0.3)))
    s.macro("Detune", ("osc1UniDetune", rng.uniform(0.15, 0.3)))
    s.macro("Bite", ("flt1Reso", rng.uniform(0.2, 0.35)))
    s.offer_route("velocity", "flt1Cutoff", rng.uniform(0.1, 0.25), False)
    s.offer("osc1UniBlend", r2(rng.uniform(0.5, 0.9)))
    s.offer("osc1UniCurve", rng.choice([0, 1]))
    _polish(s, rng)
    s.engine, s.recipe = "hybrid", "lead.unison"


def pad(s, rng, tables):
    if tables is not None:
        s.tables[1], s.tables[2] = tables.pop(), tables.pop()
        s.set("osc1WtPos", r2(rng.uniform(0.1, 0.5)))
        s.set("osc1Level", r2(rng.uniform(0.4, 0.5)))
        s.set("osc2On", 1)
        s.set("osc2Level", r2(rng.uniform(0.25, 0.35)))
        s.set("osc2WtPos", r2(rng.uniform(0.2, 0.7)))
        s.set("osc2Oct", rng.choice([0, 1]))
        s.set("osc2WtWarpMode", rng.choice([1, 5, 6]))
        s.set("osc2WtWarpAmt", r2(rng.uniform(0.1, 0.4)))
        s.set("osc2UniSpread", r2(rng.uniform(0.6, 1.0)))
        s.set("osc2Pan", r2(rng.uniform(-0.3, 0.3)))
    else:
        _analog(s, 1, rng.uniform(0.5, 0.8), rng.uniform(0.4, 0.5))
        _analog(s, 2, rng.uniform(0.3, 0.7), rng.uniform(0.25, 0.35), 1)
    s.set("osc1UniCount", rng.choice([4, 6, 8]))
    s.set("osc1UniDetune", round(rng.uniform(10, 28), 1))
    s.set("osc1UniSpread", r2(rng.uniform(0.7, 1.0)))
    s.set("osc2UniCount", rng.choice([2, 3, 4]))
    s.set("osc2UniDetune", round(rng.uniform(8, 20), 1))
    if rng.random() < 0.4:
        _osc3(s, rng, rng.uniform(0.1, 0.2), -1)
    if rng.random() < 0.4:
        _second_filter(s, rng, rng.uniform(1500, 5000))
    if rng.random() < 0.35:
        s.set("polyGlide", 1)
        s.set("glideTime", round(rng.uniform(0.1, 0.4), 3))
        s.set("glideCurve", 1)
    s.set("noiseOn", 1)
    s.set("noiseLevel", r2(rng.uniform(0.02, 0.06)))
    s.set("noiseFiltType", rng.choice([1, 3]))
    s.set("noiseFiltFreq", round(rng.uniform(2000, 8000)))
    s.set("driftVariance", r2(rng.uniform(0.1, 0.4)))
    s.set("lfo1PerVoice", 0)
    s.set("flt1Cutoff", round(rng.uniform(600, 3500)))
    s.set("flt1Reso", r2(rng.uniform(0.1, 0.35)))
    s.set("flt1Keytrack", r2(rng.uniform(0.2, 0.5)))
    _amp(s, rng.uniform(0.3, 1.4), rng.uniform(1.0, 3.0), rng.uniform(0.65, 0.9), rng.uniform(1.0, 2.4), 0.15)
    bloom = _filter_env(s, rng, rng.uniform(0.5, 2.5), rng.uniform(1.5, 4.0), rng.uniform(0.3, 0.6),
                        rng.uniform(1.0, 2.0), rng.uniform(0.15, 0.3))
    s.set("lfo1RateHz", round(rng.uniform(0.05, 0.3), 3))
    motion = s.route("lfo1", "osc1WtPos" if tables is not None else "osc1AnaShape", rng.uniform(0.15, 0.3))
    _space(s, rng, rng.uniform(0.3, 0.45), rng.uniform(0.1, 0.2), rng.uniform(0.2, 0.4))
    s.macro("Brightness", ("flt1Cutoff", rng.uniform(0.3, 0.45)))
    s.macro("Motion", (motion, rng.uniform(0.2, 0.4)), ("lfo1Rate", rng.uniform(0.2, 0.4)))
    s.macro("Bloom", (bloom, rng.uniform(0.2, 0.35)))
    s.macro("Width", ("osc1UniSpread", 0.3))
    s.offer_route("velocity", "flt1Cutoff", rng.uniform(0.05, 0.15), False)
    s.offer("osc1UniSpreadMode", rng.choice([0, 1]))
    s.offer("env2Vel", r2(rng.uniform(0.0, 0.3)))
    s.offer("env2DecCurve", r2(rng.uniform(0.0, 0.4)))
    s.offer("lfo1Shape", rng.choice([0, 1]))
    _polish(s, rng)
    s.engine, s.recipe = "wavetable" if tables is not None else "analog", "pad.evolving"


def keys(s, rng, tables):
    _analog(s, 1, rng.uniform(0.0, 0.35), rng.uniform(0.5, 0.6))
    s.set("osc1FmSource", 2)
    s.set("osc1FmAmt", r2(rng.uniform(0.05, 0.3)))
    _analog(s, 2, 0.0, rng.uniform(0.1, 0.25), rng.choice([1, 2]))
    s.set("flt1Cutoff", round(rng.uniform(1500, 6000)))
    s.set("flt1Keytrack", r2(rng.uniform(0.4, 0.8)))
    if rng.random() < 0.4:
        s.set("flt1Model", 4)
        s.set("flt1GlassMaterial", r2(rng.uniform(0.0, 1.0)))
        s.set("flt1GlassPos", r2(rng.uniform(0.1, 0.6)))
        s.set("flt1GlassDamp", r2(rng.uniform(0.3, 0.8)))
        s.set("flt1GlassShimmer", r2(rng.uniform(0.0, 0.4)))
        s.set("flt1GlassSize", r2(rng.uniform(0.2, 0.8)))
        s.set("flt1Mix", r2(rng.uniform(0.5, 0.9)))
    s.set("env1AttCurve", r2(rng.uniform(-0.2, 0.2)))
    s.set("env1DecCurve", r2(rng.uniform(0.2, 0.6)))
    s.set("env1RelCurve", r2(rng.uniform(0.2, 0.5)))
    _amp(s, 0.002, rng.uniform(1.0, 2.8), rng.uniform(0.1, 0.4), rng.uniform(0.25, 0.6), rng.uniform(0.5, 0.8))
    _filter_env(s, rng, 0.001, rng.uniform(0.3, 1.0), 0.2, 0.4, rng.uniform(0.1, 0.25))
    s.set("lfo1RateHz", r2(rng.uniform(3.5, 6.0)))
    tremolo = s.route("lfo1", "osc1Level", 0.0)
    _space(s, rng, rng.uniform(0.15, 0.3), 0.0, rng.uniform(0.15, 0.35))
    s.macro("Tone", ("flt1Cutoff", rng.uniform(0.25, 0.4)))
    s.macro("Tremolo", (tremolo, rng.uniform(0.25, 0.45)))
    s.macro("Bell", ("osc1FmAmt", rng.uniform(0.2, 0.4)))
    s.macro("Decay", ("env1Decay", rng.uniform(0.3, 0.5)))
    s.offer_route("velocity", "osc1FmAmt", rng.uniform(0.05, 0.2), False)
    s.offer("polyMax", 16)
    _polish(s, rng)
    s.engine, s.recipe = "analog", "keys.fm"


def pluck(s, rng, tables):
    _analog(s, 1, rng.uniform(0.6, 1.0), rng.uniform(0.5, 0.62))
    s.set("osc1UniCount", rng.choice([1, 2, 3]))
    s.set("osc1UniDetune", round(rng.uniform(5, 15), 1))
    s.set("flt1Cutoff", round(rng.uniform(300, 1400)))
    s.set("flt1Reso", r2(rng.uniform(0.2, 0.5)))
    s.set("flt1Keytrack", r2(rng.uniform(0.5, 0.9)))
    _amp(s, 0.001, rng.uniform(0.2, 0.7), rng.uniform(0.0, 0.1), rng.uniform(0.15, 0.4), 0.6)
    _filter_env(s, rng, 0.001, rng.uniform(0.08, 0.4), 0.0, 0.2, rng.uniform(0.4, 0.6))
    _space(s, rng, rng.uniform(0.15, 0.3), rng.uniform(0.2, 0.3), 0.0)
    s.set("flt1Morph", r2(rng.uniform(0.0, 0.3)))
    _tempo_lfo(s, rng)
    s.macro("Cutoff", ("flt1Cutoff", rng.uniform(0.3, 0.45)))
    s.macro("Snap", ("env2Decay", rng.uniform(0.3, 0.5)))
    s.macro("Length", ("env1Decay", rng.uniform(0.3, 0.5)))
    s.macro("Resonance", ("flt1Reso", rng.uniform(0.2, 0.35)))
    s.offer_route("velocity", "flt1Cutoff", rng.uniform(0.1, 0.25), False)
    s.offer_route("lfo1", "osc1AnaShape", rng.uniform(0.05, 0.15))
    _polish(s, rng)
    s.engine, s.recipe = "analog", "pluck.filter"


def slow_pour(s, rng):
    """The first sound a new instance plays: two tables drifting against each other under a slow
    filter bloom, with macros that open, stir, widen and lengthen it."""
    s.tables[1], s.tables[2] = "Morvane 4", "Vowel Oh"
    s.set("osc1Level", 0.46)
    s.set("osc1WtPos", 0.18)
    s.set("osc1UniCount", 5)
    s.set("osc1UniDetune", 14.0)
    s.set("osc1UniSpread", 0.5)
    s.set("osc1UniSpreadMode", 0)
    s.set("osc2On", 1)
    s.set("osc2Level", 0.3)
    s.set("osc2Oct", 1)
    s.set("osc2WtPos", 0.35)
    s.set("osc2Fine", 6.0)
    s.set("osc2UniCount", 3)
    s.set("osc2UniDetune", 10.0)
    s.set("flt1Cutoff", 1100)
    s.set("flt1Reso", 0.22)
    s.set("flt1Keytrack", 0.35)
    s.set("noiseOn", 1)
    s.set("noiseLevel", 0.03)
    s.set("noiseColor", 0.4)
    _amp(s, 0.9, 2.5, 0.8, 2.0, 0.15)
    s.set("env2Attack", 1.6)
    s.set("env2Decay", 3.5)
    s.set("env2Sustain", 0.45)
    s.set("env2Release", 1.8)
    s.set("lfo1RateHz", 0.11)
    s.set("lfo1Shape", 1)
    s.set("drift", 0.2)
    s.route("env2", "flt1Cutoff", 0.24, False)
    pour = s.route("lfo1", "osc1WtPos", 0.22)
    s.route("lfo1", "osc2WtPos", -0.15)
    _space(s, rng, 0.36, 0.16, 0.3)
    s.macro("Pour", ("osc1WtPos", 0.5), ("flt1Cutoff", 0.25))
    s.macro("Stir", (pour, 0.3))
    s.macro("Air", ("noiseLevel", 0.15))
    s.macro("Width", ("osc1UniSpread", 0.5))
    s.engine, s.recipe = "wavetable", "pad.slow-pour"


RECIPES = {"Bass": bass, "808": eight08, "Lead": lead, "Pad": pad, "Keys": keys, "Pluck": pluck}
