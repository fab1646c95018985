"""Sound names: word pairs per sound type, drawn without repeats from one shared pool so that
no two sounds of the factory banks or the Norrid pack share a name in any letter case."""

WORDS = {
    "Bass": (
        "Deep Low Rubber Iron Dusty Velvet Heavy Round Tight Murky Gritty Hollow Thick Steady Broad "
        "Solid Smoky Basalt Granite Oaken Muddy Swampy Dense Lazy Stubborn Crooked Sunken Leaden",
        "Floor Pier Cellar Current Rumble Anchor Keel Tread Trench Hull Boiler Piston Culvert Quarry "
        "Bedrock Furnace Ballast Undertow Gravel Root Bellow Ledger Tunnel Mule Foundry Sump Girder",
    ),
    "808": (
        "Long Short Slick Tuned Bent Dirty Mellow Sliding Rolling Glossy Night Humid Late Neon "
        "Concrete Asphalt Chrome Velour Parked Lowrider Midnight Sunday Block Curb",
        "Boom Knock Thump Drop Tail Slide Kick Trunk Bump Stomp Swell Throb Quake Ripple Bounce "
        "Rattle Stack Pressure Weight Wobble",
    ),
    "Lead": (
        "Silver Fiery Narrow Soaring Wired Electric Razor Hot Brass Copper Laser Shiny Acid Keen "
        "Bold Vivid Lucid Stark Burning Sky Molten Bright Restless Howling",
        "Whistle Wire Line Solo Arc Spark Flare Beam Thread Needle Flight Streak Comet Kite Saber "
        "Lantern Fuse Trail Horn Siren Blade Herald Bolt Runner",
    ),
    "Pad": (
        "Slow Distant Pale Drifting Endless Frozen Misty Hazy Amber Silent Wide Quiet Faded Dusk "
        "Dawn Northern Tidal Gentle Lunar Cloudy Still Mossy Sleeping Weightless Far",
        "Horizon Tide Veil Field Choir Haze Drift Meadow Glacier Fog Cathedral Lagoon Expanse "
        "Aurora Canopy Shore Dune Valley Blanket Orbit Ocean Tapestry Nebula Reverie Mist",
    ),
    "Keys": (
        "Vintage Soft Felt Tender Old Parlor Sunday Worn Honey Rosewood Ivory Tin Attic Porch "
        "Studio Mellow Warm Basement Chapel Evening Hotel Cafe Rainy Velvet",
        "Keys Piano Tines Organ Chords Upright Console Ballad Lounge Hymn Stab Clav Hammer "
        "Suitcase Bells Harmonium Spinet Comp Keyboard Recital Vamp Sonata",
    ),
    "Pluck": (
        "Tiny Crisp Quick Wooden Dry Snappy Paper Rain Little Bouncy Plastic Light Nimble Dew "
        "Clicky Sparkly Toy Bamboo Hollow Round Muted Springy",
        "Pluck Pick Harp Marimba Step Ping Dot Tick Pizz Kalimba Pebble Flick Snap Drip Hop Tap "
        "Pip Koto Plink Mallet Twang Bead",
    ),
    "Glass": (
        "Crystal Frost Prism Clear Icy Polar Shimmer Quartz Mirror Opal Pure Lucent Glinting "
        "Chilled Fragile Thin Winter Pearl Silica Cold Bright Hanging",
        "Bowl Bell Chime Pane Shard Flute Mobile Tumbler Lattice Icicle Facet Vial Orb Lens "
        "Spire Carillon Globe Window Goblet Prism Harmonica Drops",
    ),
    "FX": (
        "Broken Alien Static Falling Rising Haunted Radio Machine Warped Strange Orbital Buried "
        "Magnetic Lost Cold Hollow Shortwave Rusty",
        "Signal Riser Sweep Storm Drone Transmission Swarm Noise Beacon Pulse Vortex Void Echo "
        "Glitch Whirl Tunnel Relay Probe",
    ),
    "Norrid": (
        "Rime Birch Slate Fell Tarn Moor Skerry Cairn Heath Sleet Pine Fjord Gale Hoar Loch Peat "
        "Flint Crag Ash Wold Sound Isle Barrow Howe",
        "Song Drum Boom Line Weave Call Horn Bell Step Wind Light Keel Hall Smoke Ward Run Gate "
        "Path Fire Stone Hearth Tide Knell Rune",
    ),
}

LEARN_TOPICS = [
    "Learn Oscillator", "Learn Octaves", "Learn Detune", "Learn Unison", "Learn Filter",
    "Learn Resonance", "Learn Keytrack", "Learn Envelope", "Learn Velocity", "Learn Glide",
    "Learn Sub", "Learn Noise", "Learn Pitch Env", "Learn LFO", "Learn Tables", "Learn Warp",
]


class NamePool:
    def __init__(self, rng):
        self.rng = rng
        self.taken = set()
        self.queues = {}

    def reserve(self, name):
        key = name.lower()
        assert key not in self.taken, name
        self.taken.add(key)
        return name

    def _queue(self, family):
        if family not in self.queues:
            first, second = (words.split() for words in WORDS[family])
            pairs = [f"{a} {b}" for a in first for b in second if a != b]
            self.rng.shuffle(pairs)
            self.queues[family] = pairs
        return self.queues[family]

    def draw(self, family, max_length):
        queue = self._queue(family)
        while queue:
            name = queue.pop()
            if len(name) <= max_length and name.lower() not in self.taken:
                return self.reserve(name)
        raise RuntimeError(f"out of names for {family}")
