"""Recipes of the main bank: the instrument's first library, made from one wavetable oscillator,
an analog partner, one filter, the sub and noise sources, the amplitude envelope and one LFO."""

from sound import Sound

# Every parameter the main bank writes; the bank uses each of them somewhere.
POOL = [
    "osc1Level", "osc1Oct", "osc1Semi", "osc1Fine", "osc1UniCount", "osc1UniDetune", "osc1UniSpread",
    "osc1WtPos", "osc1WtWarpMode", "osc1WtWarpAmt",
    "osc2On", "osc2Engine", "osc2Level", "osc2Oct", "osc2Semi", "osc2Fine", "osc2AnaShape", "osc2AnaPw",
    "flt1Model", "flt1Cutoff", "flt1Reso", "flt1Drive", "flt1Morph", "flt1Keytrack",
    "flt1GlassMaterial", "flt1GlassPos", "flt1GlassDamp", "flt1GlassShimmer", "flt1GlassSize",
    "subOn", "subLevel", "subWave", "noiseOn", "noiseLevel", "noiseColor",
    "env1Attack", "env1Decay", "env1Sustain", "env1Release", "env1Vel",
    "lfo1RateHz", "lfo1Shape", "voiceMode", "glideTime", "polyMax",
    "drvOn", "drvType", "drvDrive", "pEnvAmt", "pEnvDecay",
    "fxRevOn", "revMix", "fxDlyOn", "dlyMix",
]

SOURCES = ["macro1", "macro2", "macro3", "macro4", "modWheel", "lfo1", "env1", "velocity", "random",
           "chaos", "mpePressure", "mpeSlide"]

GENERATED = [f"{w} {n}" for n in range(1, 12) for w in ("Ember", "Anneal", "Crucible", "Morvane")]

TABLES = {
    "Bass": ["Warm Saw", "Bright Saw", "Square Law", "Bend Low", "Knee", "FM Growl", "S-Fold", "Saw Stack",
             "Grit 1", "Grit 2", "Grit 3", "Sync Sweep", "PWM Sweep"] + GENERATED[0:12],
    "Lead": ["Bright Saw", "Init Saw", "Square Law", "Sync Sweep", "PWM Sweep", "Bend High", "FM Wire",
             "Vowel Eh", "Vowel Ee", "Saw Stack", "Fifth Stack"] + GENERATED[8:24],
    "Pad": ["Warm Saw", "Hollow", "Vowel Ah", "Vowel Oh", "Saw Stack", "Even Keel", "Shard 1", "Shard 2",
            "Shard 3", "Fifth Stack", "Comb Teeth"] + GENERATED[16:43],
    "Keys": ["Tine", "FM Bell", "FM Reed", "Organ Flue", "Even Keel", "Hollow", "Square Law", "Knee"]
            + GENERATED[28:40],
    "Pluck": ["Tine", "FM Reed", "Comb Teeth", "Knee", "Bend High", "Square Law", "Shard 4", "Hollow"]
             + GENERATED[32:44],
    # Sparse random partials leave the glass modes unexcited at many keys, so only Shard 2 here.
    "Glass": ["FM Glass", "FM Chime", "FM Bell", "Tine", "Shard 2"]
             + GENERATED[36:44],
    "FX": ["Grit 1", "Grit 2", "Grit 3", "Shard 3", "FM Wire", "Sync Sweep", "S-Fold", "Comb Teeth"],
    "Learn": ["Init Saw"],
}


class TablePicker:
    """Picks the least used table of a type's list, so that the bank covers all of them."""

    def __init__(self, rng):
        self.rng = rng
        self.uses = {}

    def pick(self, kind):
        options = TABLES[kind]
        low = min(self.uses.get(t, 0) for t in options)
        table = self.rng.choice([t for t in options if self.uses.get(t, 0) == low])
        self.uses[table] = self.uses.get(table, 0) + 1
        return table


def _amp(s, rng, a, d, sus, rel, vel=None):
    s.set("env1Attack", round(a, 4))
    s.set("env1Decay", round(d, 3))
    s.set("env1Sustain", round(sus, 3))
    s.set("env1Release", round(rel, 3))
    if vel is not None:
        s.set("env1Vel", round(vel, 2))


def _osc2(s, rng, level, octave, shape=None):
    s.set("osc2On", 1)
    s.set("osc2Engine", 1)
    s.set("osc2Level", round(level, 2))
    if octave:
        s.set("osc2Oct", octave)
    s.set("osc2AnaShape", round(shape if shape is not None else rng.uniform(0.55, 0.95), 2))
    s.set("osc2Fine", round(rng.uniform(-9, 9), 1))


def _common_extras(s, rng):
    s.offer("osc1Fine", round(rng.uniform(-4, 4), 1))
    s.offer("osc2AnaPw", round(rng.uniform(0.2, 0.5), 2))
    s.offer("noiseColor", round(rng.uniform(-0.5, 0.5), 2))
    s.offer("lfo1Shape", rng.choice([0, 1]))
    s.offer("polyMax", rng.choice([8, 12, 16]))


def bass(s, rng, tables):
    s.tables[1] = tables.pick("Bass")
    s.set("osc1Level", round(rng.uniform(0.5, 0.65), 2))
    s.set("osc1Oct", -1)
    s.set("osc1WtPos", round(rng.uniform(0.0, 0.6), 2))
    # Either an analog partner an octave down or a thin unison, not both.
    if rng.random() < 0.6:
        _osc2(s, rng, rng.uniform(0.25, 0.45), -1)
    elif rng.random() < 0.7:
        s.set("osc1UniCount", rng.choice([2, 3]))
        s.set("osc1UniDetune", round(rng.uniform(6, 14), 1))
    s.set("flt1Model", rng.choice([0, 1, 1]))
    s.set("flt1Cutoff", round(rng.uniform(180, 1100)))
    s.set("flt1Reso", round(rng.uniform(0.1, 0.5), 2))
    s.offer("flt1Keytrack", round(rng.uniform(0.2, 0.6), 2))
    sub = rng.random() < 0.6
    if sub:
        s.set("subOn", 1)
        s.set("subLevel", round(rng.uniform(0.35, 0.6), 2))
        s.offer("subWave", rng.choice([0, 0, 1]))
    _amp(s, rng, rng.uniform(0.001, 0.006), rng.uniform(0.25, 0.9), rng.uniform(0.45, 0.85),
         rng.uniform(0.06, 0.22))
    s.offer("env1Vel", round(rng.uniform(0.2, 0.5), 2))
    mono = rng.random() < 0.7
    if mono:
        s.set("voiceMode", rng.choice([1, 2]))
        s.set("glideTime", round(rng.uniform(0.0, 0.09), 3))
    driven = rng.random() < 0.35
    if driven:
        s.set("drvOn", 1)
        s.set("drvType", rng.choice([0, 1, 4]))
        s.set("drvDrive", round(rng.uniform(4, 12), 1))
    s.route("env1", "flt1Cutoff", rng.uniform(0.12, 0.35))
    s.macro("Cutoff", ("flt1Cutoff", rng.uniform(0.35, 0.6)))
    s.macro(rng.choice(["Growl", "Bite", "Snarl"]), ("flt1Reso", rng.uniform(0.3, 0.5)),
            ("osc1WtPos", rng.uniform(0.3, 0.6)))
    s.macro("Sub" if sub else "Body", ("subLevel", 0.4) if sub else ("osc1Level", 0.3))
    s.macro("Drive" if driven else "Warp",
            ("drvDrive", 0.35) if driven else ("osc1WarpAmt", rng.uniform(0.4, 0.8)))
    if not driven:
        s.set("osc1WtWarpMode", rng.choice([1, 5]))
    s.offer_route("velocity", "flt1Cutoff", rng.uniform(0.08, 0.2))
    s.offer_route("modWheel", "osc1WtPos", rng.uniform(0.3, 0.6))
    s.offer_route("lfo1", "osc1WtPos", rng.uniform(0.05, 0.15))
    s.offer_route("random", "osc1Fine", rng.uniform(0.03, 0.08))
    s.offer("flt1Drive", round(rng.uniform(2, 8), 1))
    s.offer("lfo1RateHz", round(rng.uniform(0.2, 3), 2))
    _common_extras(s, rng)


def lead(s, rng, tables):
    s.tables[1] = tables.pick("Lead")
    wide = rng.random() < 0.6
    s.set("osc1Level", round(rng.uniform(0.45, 0.6), 2))
    s.set("osc1WtPos", round(rng.uniform(0.0, 0.8), 2))
    if wide:
        s.set("osc1UniCount", rng.choice([3, 4, 5, 7]))
        s.set("osc1UniDetune", round(rng.uniform(8, 28), 1))
        s.set("osc1UniSpread", round(rng.uniform(0.5, 0.9), 2))
    if rng.random() < 0.5:
        _osc2(s, rng, rng.uniform(0.2, 0.4), rng.choice([0, 1, -1]))
        s.set("osc2Semi", rng.choice([0, 0, 7, 12, -5]))
    s.set("flt1Cutoff", round(rng.uniform(1400, 7000)))
    s.set("flt1Reso", round(rng.uniform(0.1, 0.45), 2))
    s.set("flt1Keytrack", round(rng.uniform(0.3, 0.8), 2))
    _amp(s, rng, rng.uniform(0.002, 0.03), rng.uniform(0.3, 1.2), rng.uniform(0.6, 0.95),
         rng.uniform(0.12, 0.5))
    glide = rng.random() < 0.5
    if glide:
        s.set("voiceMode", 2)
        s.set("glideTime", round(rng.uniform(0.04, 0.18), 3))
    s.set("lfo1RateHz", round(rng.uniform(4.5, 6.2), 2))
    vibrato = s.route("lfo1", "osc1Fine", rng.uniform(0.0, 0.06))
    s.macro("Brightness", ("flt1Cutoff", rng.uniform(0.3, 0.5)))
    s.macro("Table", ("osc1WtPos", rng.uniform(0.4, 0.7)))
    s.macro("Vibrato", (vibrato, rng.uniform(0.2, 0.35)))
    s.macro(rng.choice(["Bite", "Edge", "Heat"]), ("flt1Reso", rng.uniform(0.25, 0.4)),
            ("osc1WarpAmt", rng.uniform(0.3, 0.6)))
    s.set("osc1WtWarpMode", rng.choice([1, 2, 3]))
    s.offer_route("modWheel", "flt1Cutoff", rng.uniform(0.2, 0.4))
    s.offer_route("velocity", "flt1Cutoff", rng.uniform(0.1, 0.25))
    s.offer_route("env1", "osc1WtPos", rng.uniform(0.1, 0.3))
    s.offer_route("random", "osc1Pan", rng.uniform(0.1, 0.3))
    s.offer("fxDlyOn", 1)
    s.offer("dlyMix", round(rng.uniform(0.15, 0.3), 2))
    s.offer("fxRevOn", 1)
    s.offer("revMix", round(rng.uniform(0.15, 0.3), 2))
    _common_extras(s, rng)


def pad(s, rng, tables):
    s.tables[1] = tables.pick("Pad")
    s.set("osc1Level", round(rng.uniform(0.4, 0.55), 2))
    s.set("osc1WtPos", round(rng.uniform(0.1, 0.6), 2))
    voices = rng.choice([4, 5, 6, 8])
    s.set("osc1UniCount", voices)
    if voices == 8:
        s.set("polyMax", 8)
    s.set("osc1UniDetune", round(rng.uniform(10, 30), 1))
    s.set("osc1UniSpread", round(rng.uniform(0.7, 1.0), 2))
    if rng.random() < 0.5:
        _osc2(s, rng, rng.uniform(0.15, 0.3), rng.choice([0, 1]), rng.uniform(0.3, 0.7))
    s.set("flt1Cutoff", round(rng.uniform(700, 4500)))
    s.set("flt1Reso", round(rng.uniform(0.05, 0.35), 2))
    _amp(s, rng, rng.uniform(0.25, 1.4), rng.uniform(1.0, 3.0), rng.uniform(0.6, 0.9),
         rng.uniform(0.9, 2.4), rng.uniform(0.0, 0.25))
    s.set("lfo1RateHz", round(rng.uniform(0.06, 0.45), 3))
    s.route("lfo1", "osc1WtPos", rng.uniform(0.15, 0.35))
    s.set("fxRevOn", 1)
    s.set("revMix", round(rng.uniform(0.25, 0.45), 2))
    air = rng.random() < 0.4
    if air:
        s.set("noiseOn", 1)
        s.set("noiseLevel", round(rng.uniform(0.04, 0.12), 2))
    s.macro("Brightness", ("flt1Cutoff", rng.uniform(0.3, 0.5)))
    s.macro("Motion", ("lfo1Rate", rng.uniform(0.3, 0.6)), ("osc1WtPos", rng.uniform(0.1, 0.3)))
    s.macro("Width", ("osc1UniSpread", 0.3), ("osc1UniDetune", rng.uniform(0.1, 0.2)))
    s.macro("Air" if air else "Swell", ("noiseLevel", 0.2) if air else ("env1Attack", rng.uniform(0.3, 0.5)))
    s.offer_route("lfo1", "flt1Cutoff", rng.uniform(0.05, 0.15))
    s.offer_route("modWheel", "osc1WtPos", rng.uniform(0.2, 0.4))
    s.offer_route("velocity", "flt1Cutoff", rng.uniform(0.05, 0.15))
    s.offer_route("chaos", "osc1Fine", rng.uniform(0.03, 0.1))
    s.offer_route("random", "osc1Pan", rng.uniform(0.1, 0.3))
    s.offer("lfo1Shape", rng.choice([0, 1]))
    s.offer("fxDlyOn", 1)
    s.offer("dlyMix", round(rng.uniform(0.1, 0.25), 2))
    _common_extras(s, rng)


def keys(s, rng, tables):
    s.tables[1] = tables.pick("Keys")
    organ = rng.random() < 0.25
    s.set("osc1Level", round(rng.uniform(0.5, 0.65), 2))
    s.set("osc1WtPos", round(rng.uniform(0.0, 0.5), 2))
    if rng.random() < 0.4:
        _osc2(s, rng, rng.uniform(0.15, 0.3), rng.choice([1, 0]), rng.uniform(0.0, 0.35))
    s.set("flt1Cutoff", round(rng.uniform(1800, 8000)))
    s.set("flt1Keytrack", round(rng.uniform(0.3, 0.7), 2))
    if organ:
        _amp(s, rng, rng.uniform(0.003, 0.01), rng.uniform(0.2, 0.5), rng.uniform(0.85, 1.0),
             rng.uniform(0.08, 0.2), rng.uniform(0.0, 0.1))
    else:
        _amp(s, rng, rng.uniform(0.001, 0.006), rng.uniform(0.9, 2.6), rng.uniform(0.1, 0.45),
             rng.uniform(0.25, 0.6), rng.uniform(0.45, 0.75))
    s.set("lfo1RateHz", round(rng.uniform(3.5, 6.5), 2))
    s.route("velocity", "flt1Cutoff", rng.uniform(0.15, 0.3))
    tremolo = s.route("lfo1", "osc1Level", 0.0)
    s.macro("Tone", ("flt1Cutoff", rng.uniform(0.3, 0.5)))
    s.macro("Tremolo", (tremolo, rng.uniform(0.25, 0.45)))
    s.macro("Bark", ("osc1WtPos", rng.uniform(0.3, 0.6)))
    s.macro("Decay", ("env1Decay", rng.uniform(0.3, 0.5)), ("env1Release", rng.uniform(0.2, 0.4)))
    s.offer_route("modWheel", "osc1WtPos", rng.uniform(0.2, 0.4))
    s.offer_route("env1", "osc1WtPos", rng.uniform(0.1, 0.25))
    s.offer_route("random", "osc1Fine", rng.uniform(0.02, 0.05))
    s.offer("fxRevOn", 1)
    s.offer("revMix", round(rng.uniform(0.12, 0.28), 2))
    s.offer("flt1Reso", round(rng.uniform(0.05, 0.25), 2))
    _common_extras(s, rng)


def pluck(s, rng, tables):
    s.tables[1] = tables.pick("Pluck")
    s.set("osc1Level", round(rng.uniform(0.5, 0.65), 2))
    s.set("osc1WtPos", round(rng.uniform(0.0, 0.7), 2))
    if rng.random() < 0.35:
        s.set("osc1UniCount", rng.choice([2, 3]))
        s.set("osc1UniDetune", round(rng.uniform(5, 15), 1))
    s.set("flt1Cutoff", round(rng.uniform(350, 1600)))
    s.set("flt1Reso", round(rng.uniform(0.15, 0.5), 2))
    s.set("flt1Keytrack", round(rng.uniform(0.4, 0.9), 2))
    _amp(s, rng, 0.001, rng.uniform(0.15, 0.7), rng.uniform(0.0, 0.12), rng.uniform(0.1, 0.4),
         rng.uniform(0.4, 0.7))
    s.route("env1", "flt1Cutoff", rng.uniform(0.35, 0.6))
    s.macro("Cutoff", ("flt1Cutoff", rng.uniform(0.3, 0.5)))
    s.macro("Length", ("env1Decay", rng.uniform(0.35, 0.5)))
    s.macro("Snap", ("flt1Reso", rng.uniform(0.2, 0.4)))
    s.macro("Table", ("osc1WtPos", rng.uniform(0.4, 0.7)))
    s.offer_route("velocity", "flt1Cutoff", rng.uniform(0.1, 0.25))
    s.offer_route("modWheel", "env1Decay", rng.uniform(0.2, 0.4))
    s.offer_route("random", "osc1WtPos", rng.uniform(0.05, 0.15))
    s.offer("fxDlyOn", 1)
    s.offer("dlyMix", round(rng.uniform(0.15, 0.3), 2))
    s.offer("fxRevOn", 1)
    s.offer("revMix", round(rng.uniform(0.1, 0.25), 2))
    _common_extras(s, rng)


def glass(s, rng, tables):
    s.tables[1] = tables.pick("Glass")
    s.set("osc1Level", round(rng.uniform(0.5, 0.65), 2))
    s.set("osc1WtPos", round(rng.uniform(0.0, 0.6), 2))
    s.set("flt1Model", 4)
    s.set("flt1GlassMaterial", round(rng.uniform(0.0, 1.0), 2))
    s.set("flt1GlassPos", round(rng.uniform(0.1, 0.6), 2))
    s.set("flt1GlassDamp", round(rng.uniform(0.25, 0.8), 2))
    s.set("flt1GlassShimmer", round(rng.uniform(0.0, 0.5), 2))
    s.set("flt1GlassSize", round(rng.uniform(0.2, 0.8), 2))
    _amp(s, rng, rng.uniform(0.001, 0.01), rng.uniform(0.8, 3.0), rng.uniform(0.0, 0.3),
         rng.uniform(0.4, 1.3), rng.uniform(0.4, 0.7))
    s.set("lfo1RateHz", round(rng.uniform(0.2, 2.0), 2))
    s.route("lfo1", "flt1GlassShimmer", rng.uniform(0.1, 0.25))
    s.macro("Material", ("flt1GlassMaterial", rng.uniform(0.3, 0.6)))
    s.macro("Strike", ("flt1GlassPos", rng.uniform(0.2, 0.4)))
    s.macro("Damping", ("flt1GlassDamp", rng.uniform(0.2, 0.4)))
    s.macro("Shimmer", ("flt1GlassShimmer", rng.uniform(0.3, 0.5)))
    s.offer_route("velocity", "flt1GlassPos", rng.uniform(0.1, 0.2))
    s.offer_route("modWheel", "flt1GlassMaterial", rng.uniform(0.2, 0.4))
    s.offer_route("random", "flt1GlassPos", rng.uniform(0.05, 0.15))
    s.offer("fxRevOn", 1)
    s.offer("revMix", round(rng.uniform(0.2, 0.4), 2))
    _common_extras(s, rng)


def fx(s, rng, tables):
    s.tables[1] = tables.pick("FX")
    style = rng.choice(["sweep", "drone", "zap", "noise"])
    s.set("osc1Level", round(rng.uniform(0.4, 0.6), 2))
    s.set("osc1WtPos", round(rng.uniform(0.0, 1.0), 2))
    s.set("flt1Cutoff", round(rng.uniform(600, 5000)))
    s.set("flt1Reso", round(rng.uniform(0.3, 0.7), 2))
    s.set("lfo1RateHz", round(rng.uniform(0.2, 9.0), 2))
    s.set("lfo1Shape", rng.choice([2, 4, 4, 1]))
    if style == "zap":
        s.set("pEnvAmt", round(rng.uniform(18, 40)))
        s.set("pEnvDecay", round(rng.uniform(0.05, 0.3), 3))
        _amp(s, rng, 0.001, rng.uniform(0.2, 0.6), 0.0, rng.uniform(0.1, 0.3))
    else:
        _amp(s, rng, rng.uniform(0.05, 0.8), rng.uniform(0.5, 2.0), rng.uniform(0.5, 0.9),
             rng.uniform(0.4, 1.6))
    if style == "sweep":
        s.set("flt1Morph", round(rng.uniform(0.4, 0.6), 2))
    if style in ("noise", "sweep"):
        s.set("noiseOn", 1)
        s.set("noiseLevel", round(rng.uniform(0.15, 0.35), 2))
    s.route("lfo1", "flt1Cutoff", rng.uniform(0.25, 0.5))
    s.route("chaos", "osc1WtPos", rng.uniform(0.2, 0.4))
    s.macro("Chaos", ("osc1WtPos", rng.uniform(0.3, 0.6)))
    s.macro("Speed", ("lfo1Rate", rng.uniform(0.3, 0.6)))
    s.macro("Filter", ("flt1Cutoff", rng.uniform(0.3, 0.5)))
    if s.get("noiseOn"):
        s.macro("Noise", ("noiseLevel", 0.3))
    else:
        s.macro("Resonance", ("flt1Reso", 0.3))
    s.offer_route("random", "osc1Pitch", rng.uniform(0.02, 0.1))
    s.offer_route("modWheel", "flt1Reso", rng.uniform(0.2, 0.3))
    s.offer_route("env1", "osc1WtPos", rng.uniform(0.2, 0.4))
    s.offer("fxDlyOn", 1)
    s.offer("dlyMix", round(rng.uniform(0.2, 0.4), 2))
    s.offer("fxRevOn", 1)
    s.offer("revMix", round(rng.uniform(0.2, 0.4), 2))
    _common_extras(s, rng)


def learn(s, rng, tables, topic):
    """One idea per sound: everything but the named section stays plain so it is easy to hear."""
    s.set("osc1Level", 0.6)
    s.set("flt1Cutoff", 5000)
    s.set("flt1Reso", 0.1)
    _amp(s, rng, 0.005, 0.6, 0.75, 0.2)
    if topic == "Learn Octaves":
        _osc2(s, rng, 0.35, 1, 0.67)
    elif topic == "Learn Detune":
        _osc2(s, rng, 0.4, 0, 0.67)
        s.set("osc2Fine", 14.0)
        s.set("flt1Cutoff", 2500)
    elif topic == "Learn Unison":
        s.set("osc1UniCount", 7)
        s.set("osc1UniDetune", 35.0)
    elif topic == "Learn Filter":
        s.set("flt1Cutoff", 900)
    elif topic == "Learn Resonance":
        s.set("flt1Cutoff", 1200)
        s.set("flt1Reso", 0.6)
    elif topic == "Learn Keytrack":
        s.set("flt1Cutoff", 700)
        s.set("flt1Keytrack", 1.0)
    elif topic == "Learn Envelope":
        _amp(s, rng, 0.4, 1.2, 0.4, 1.0)
    elif topic == "Learn Velocity":
        s.set("env1Vel", 1.0)
        s.set("flt1Cutoff", 600)
        s.route("velocity", "flt1Cutoff", 0.3)
    elif topic == "Learn Glide":
        s.set("voiceMode", 2)
        s.set("glideTime", 0.25)
        _osc2(s, rng, 0.4, -1, 1.0)
    elif topic == "Learn Sub":
        s.set("subOn", 1)
        s.set("subLevel", 0.5)
    elif topic == "Learn Noise":
        s.set("noiseOn", 1)
        s.set("noiseLevel", 0.25)
    elif topic == "Learn Pitch Env":
        s.set("pEnvAmt", 24)
        s.set("pEnvDecay", 0.35)
        s.set("flt1Cutoff", 2500)
    elif topic == "Learn LFO":
        s.set("lfo1RateHz", 5.0)
        s.set("flt1Cutoff", 1500)
        s.route("lfo1", "flt1Cutoff", 0.3)
    elif topic == "Learn Tables":
        s.tables[1] = "Morvane 1"
        s.set("osc1WtPos", 0.3)
    elif topic == "Learn Warp":
        s.tables[1] = "Vowel Ah"
        s.set("osc1WtWarpMode", 1)
        s.set("osc1WtWarpAmt", 0.3)
    first = {
        "Learn Oscillator": ("Pitch", "osc1Pitch", 0.333), "Learn Octaves": ("Octave Mix", "osc2Level", 0.4),
        "Learn Detune": ("Detune", "osc2Fine", 0.3), "Learn Unison": ("Spread", "osc1UniDetune", 0.3),
        "Learn Filter": ("Cutoff", "flt1Cutoff", 0.5), "Learn Resonance": ("Resonance", "flt1Reso", 0.35),
        "Learn Keytrack": ("Cutoff", "flt1Cutoff", 0.5), "Learn Envelope": ("Attack", "env1Attack", 0.4),
        "Learn Velocity": ("Cutoff", "flt1Cutoff", 0.4), "Learn Glide": ("Pitch", "osc1Pitch", 0.333),
        "Learn Sub": ("Sub", "subLevel", 0.4), "Learn Noise": ("Noise", "noiseLevel", 0.4),
        "Learn Pitch Env": ("Sweep", "pEnvAmt", 0.25), "Learn Tables": ("Table", "osc1WtPos", 0.7),
        "Learn Warp": ("Warp", "osc1WarpAmt", 0.6),
    }
    if topic == "Learn LFO":
        vibrato = s.route("lfo1", "osc1Fine", 0.4)
        first[topic] = ("Vibrato", vibrato, 0.4)
    caption, dst, depth = first[topic]
    s.macro(caption, (dst, depth))
    rest = [("Cutoff", "flt1Cutoff", 0.4), ("Resonance", "flt1Reso", 0.3), ("Attack", "env1Attack", 0.4),
            ("Release", "env1Release", 0.4)]
    for extra_caption, extra_dst, extra_depth in [r for r in rest if r[0] != caption][:3]:
        s.macro(extra_caption, (extra_dst, extra_depth))
    s.offer_route("velocity", "flt1Cutoff", 0.15)
    s.offer_route("modWheel", "osc1Fine", 0.2)
    # A lesson writes its plain settings out too, so the page shows where each knob starts.
    for pid, value in (("flt1Model", 0), ("flt1Keytrack", 0.0), ("osc1Oct", 0), ("osc1Semi", 0),
                       ("osc1Fine", 0.0), ("osc1UniCount", 1), ("env1Vel", 0.35), ("lfo1RateHz", 2.0),
                       ("voiceMode", 0)):
        s.offer(pid, value)
    s.offer("polyMax", 8)
    s.offer("osc1UniSpread", 0.6)
    s.offer("noiseColor", 0.0)
    s.offer("lfo1Shape", 0)


RECIPES = {"Bass": bass, "Lead": lead, "Pad": pad, "Keys": keys, "Pluck": pluck, "Glass": glass, "FX": fx}


def add_mpe(s, rng):
    s.mpe = True
    s.route("mpePressure", "flt1Cutoff", rng.uniform(0.2, 0.4))
    s.route("mpeSlide", "osc1WtPos", rng.uniform(0.2, 0.4))
