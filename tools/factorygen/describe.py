"""Character tags and one-line descriptions, read off a sound's own settings so that what the
Library says about a sound is what it does."""

TAGS = ["Dark", "Bright", "Warm", "Clean", "Driven", "Punchy", "Soft", "Evolving", "Wide", "Glide",
        "Chord Glide", "Glass", "Sub", "Growl", "Ambient", "MPE"]

MAX_DESC = 40

NOUNS = {"Bass": "bass", "808": "808", "Lead": "lead", "Pad": "pad", "Keys": "keys", "Pluck": "pluck",
         "FX": "effect"}

ADJECTIVES = {"Dark": "Dark", "Bright": "Bright", "Warm": "Warm", "Clean": "Clean", "Driven": "Driven",
              "Punchy": "Punchy", "Soft": "Soft", "Evolving": "Evolving", "Wide": "Wide", "Glide": "Gliding",
              "Chord Glide": "Sliding", "Glass": "Glassy", "Sub": "Deep", "Growl": "Growling",
              "Ambient": "Airy", "MPE": "Expressive"}

LESSONS = {
    "Learn Oscillator": "One plain saw: the starting point",
    "Learn Octaves": "A second oscillator an octave up",
    "Learn Detune": "Two saws a few cents apart",
    "Learn Unison": "Seven stacked voices, widely detuned",
    "Learn Filter": "A low-pass filter taming a saw",
    "Learn Resonance": "Resonance adds a peak at the cutoff",
    "Learn Keytrack": "The cutoff follows the keyboard",
    "Learn Envelope": "Slow attack, long release",
    "Learn Velocity": "Play harder to play louder",
    "Learn Glide": "Legato notes slide into each other",
    "Learn Sub": "A sine one octave below the note",
    "Learn Noise": "Noise mixed under the oscillator",
    "Learn Pitch Env": "A quick pitch drop at each note",
    "Learn LFO": "An LFO on pitch: vibrato",
    "Learn Tables": "Sweep a wavetable with macro 1",
    "Learn Warp": "Bend a table's phase for new tones",
}


def character(p, s):
    """Tags in priority order; the caller keeps the first four."""
    on = lambda pid: p.get(pid, 0) >= 0.5
    tags = []
    if s.tag == "Glass" or p.get("flt1Model") == 4:
        tags.append("Glass")
    if s.mpe:
        tags.append("MPE")
    if on("polyGlide"):
        tags.append("Chord Glide")
    if p.get("voiceMode", 0) >= 1 and p.get("glideTime", 0) >= 0.02:
        tags.append("Glide")
    if s.ctype in ("Bass", "808") and (on("subOn") or s.ctype == "808"):
        tags.append("Sub")
    growl_tables = {"FM Growl", "Grit 1", "Grit 2", "Grit 3", "S-Fold"}
    if s.ctype == "Bass" and (p.get("flt1Reso", 0.15) >= 0.4 or s.tables.get(1) in growl_tables):
        tags.append("Growl")
    if on("drvOn") or on("fxSatOn") or p.get("flt1Drive", 0) >= 6:
        tags.append("Driven")
    attack = p.get("env1Attack", 0.005)
    if attack <= 0.004 and p.get("env1Decay", 0.6) <= 0.6 and s.ctype in ("Bass", "808", "Pluck", "Keys"):
        tags.append("Punchy")
    if any(r[0] == "lfo1" and r[1] in ("osc1WtPos", "osc2WtPos", "osc1AnaShape") for r in s.routes):
        tags.append("Evolving")
    if (p.get("osc1UniCount", 1) >= 4 and p.get("osc1UniSpread", 0.6) >= 0.6) or on("fxChoOn"):
        tags.append("Wide")
    if s.ctype in ("Pad", "FX") and p.get("revMix", 0) >= 0.3 and p.get("env1Release", 0.12) >= 1.0:
        tags.append("Ambient")
    cutoff = p.get("flt1Cutoff", 20000)
    if cutoff >= 4000:
        tags.append("Bright")
    elif cutoff <= 500:
        tags.append("Dark")
    if attack >= 0.2:
        tags.append("Soft")
    if p.get("osc1Engine", 0) == 1 or p.get("osc2Engine", 0) == 1:
        tags.append("Warm")
    if not tags or (not on("drvOn") and not on("fxSatOn") and p.get("flt1Reso", 0.15) < 0.25):
        tags.append("Clean")
    return tags[:4]


def details(p, s):
    """Phrases about what a sound does, each with the tag it already says."""
    r = s.routes
    out = []
    if s.ctype == "808":
        out.append(("with a tuned pitch drop", "Sub"))
    if p.get("flt1Model") == 4:
        out.append(("struck on a resonant body", "Glass"))
    if any(x[0] == "lfo1" and "WtPos" in x[1] for x in r):
        out.append(("with slow table motion", "Evolving"))
    if p.get("polyGlide", 0) >= 0.5:
        out.append(("whose chords slide", "Chord Glide"))
    if p.get("subOn", 0) >= 0.5:
        out.append(("over a sine sub", "Sub"))
    if any(x[0] in ("env1", "env2") and x[1] == "flt1Cutoff" and x[2] >= 0.3 for x in r):
        out.append(("with a filter snap", "Punchy"))
    if p.get("voiceMode", 0) >= 1 and p.get("glideTime", 0) >= 0.02:
        out.append(("that slides between notes", "Glide"))
    if p.get("osc1FmAmt", 0) > 0:
        out.append(("with an FM bell edge", None))
    if "Tremolo" in s.macros:
        out.append(("with tremolo on a macro", None))
    if "Vibrato" in s.macros:
        out.append(("with vibrato on a macro", None))
    if p.get("noiseOn", 0) >= 0.5:
        out.append(("with a breath of noise", None))
    if s.mpe:
        out.append(("for pressure and slide", "MPE"))
    if p.get("osc1UniCount", 1) >= 4:
        out.append(("in a wide unison stack", "Wide"))
    if p.get("drvOn", 0) >= 0.5 or p.get("fxSatOn", 0) >= 0.5:
        out.append(("pushed through drive", "Driven"))
    out.append(("for chords and lines", None))
    return out


def _pick(options, name):
    return options[sum(ord(c) for c in name) % len(options)]


def describe(p, s):
    if s.tag == "Learn":
        return LESSONS[s.name]
    noun = NOUNS[s.ctype]
    options = details(p, s)
    phrase, said = _pick(options[:3], s.name)
    adjectives = [ADJECTIVES[t] for t in s.tags if t != said and t != "Glass"] or ["Plain"]
    adjective = _pick(adjectives[:2], s.name[::-1])
    for text in (f"{adjective} {noun} {phrase}", f"{adjective} {noun}"):
        if len(text) <= MAX_DESC:
            return text
    raise ValueError(s.name)
