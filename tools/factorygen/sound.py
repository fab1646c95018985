"""One sound as the generator builds it: parameter values in their own units, modulation routes,
oscillator tables, four macros and what the catalogue says about it."""


class Sound:
    def __init__(self, name, tag, ctype):
        self.name = name
        self.tag = tag            # the bank's presetTag
        self.ctype = ctype        # the catalogue's type, one of the seven
        self.core = {}            # id -> value, always written
        self.extra = []           # (id, value): written when the bank's totals need them
        self.routes = []          # (src, dst, depth, bipolar), always written
        self.extra_routes = []    # written when the bank's totals need them
        self.tables = {}          # oscillator slot -> table name
        self.macros = []          # four captions, each routed in self.routes
        self.mpe = False
        self.tags = []
        self.desc = ""
        self.engine = ""
        self.recipe = ""

    def set(self, pid, value):
        self.core[pid] = value

    def get(self, pid, default=0.0):
        return self.core.get(pid, default)

    def offer(self, pid, value):
        if pid not in self.core and all(p != pid for p, _ in self.extra):
            self.extra.append((pid, value))

    def route(self, src, dst, depth, bipolar=None):
        if bipolar is None:
            bipolar = src in ("lfo1", "random", "chaos", "mpeSlide")
        self.routes.append((src, dst, round(depth, 3), bipolar))
        return f"mod{len(self.routes)}Depth"

    def offer_route(self, src, dst, depth, bipolar=None):
        if bipolar is None:
            bipolar = src in ("lfo1", "random", "chaos", "mpeSlide")
        self.extra_routes.append((src, dst, round(depth, 3), bipolar))

    def macro(self, caption, *targets):
        self.macros.append(caption)
        src = f"macro{len(self.macros)}"
        for dst, depth in targets:
            self.route(src, dst, depth, False)

    def chosen_params(self, extra_count):
        out = dict(self.core)
        for pid, value in self.extra[:extra_count]:
            out[pid] = value
        return out

    def chosen_routes(self, extra_count):
        return self.routes + self.extra_routes[:extra_count]
