// The patterns, unpaced and without a window: whole runs per second, one pattern selected and
// its run repeated, against the bytes that one run stores, replayed as runs. The logo pattern is
// judged against the same strokes drawn with direct segment calls. (event_poll has no figure:
// its only floor is the same inline flag test, which it cannot fail.)
#include <cstdio>
#include <memory>
#include <vector>

#include "app/main_loop.h"
#include "display/input.h"
#include "display/lines.h"
#include "figures.h"
#include "machine.h"
#include "palette/ramps.h"
#include "patterns/framework.h"
#include "patterns/patterns.h"

namespace zandrel::bench {

namespace {

// A machine as the program leaves it for its main loop: graphics mode, ramps loaded.
struct Program {
    std::unique_ptr<Machine> m = graphics_machine();
    ProgramState ps{m->ds};
    Program() {
        palette_setup(m->ds);
        m->ds.work_due_ns = UINT64_MAX;
        m->ds.poll_due = UINT64_MAX;
    }
};

void add_pattern(FigureTable& table, char letter, Handler handler, double target) {
    auto program = std::make_shared<Program>();
    handler(program->ps);  // the run then repeats over what the one before left
    auto stores = std::make_shared<const CallStores>(
        record_replay(*program->m, [&] { handler(program->ps); }));
    auto sink = std::make_shared<Sink>();
    const std::string name = std::string("pattern ") + letter + ", whole runs";
    add_figure(
        table,
        {name, "its stores replayed", "runs", 1.0, target,
         std::to_string(stores->stores()) + " stores a run, in " +
             std::to_string(stores->runs.runs.size()) + " runs"},
        [program, handler] { handler(program->ps); },
        [stores, sink] { store_loop(*stores, *sink); });
}

struct Stroke {
    PixelPos a;
    PixelPos b;
    ColourIndex colour;
};

// The strokes of the logo letter at scale s (0 for none), read off its path by hand: moves of
// n become n*s/4 truncated toward zero; each stroke runs from the move's target back to the pen.
void logo_strokes(int scale, ColourIndex colour, std::vector<Stroke>& out) {
    struct Move {
        int dx, dy, n;
        bool drawn;
    };
    static constexpr Move moves[] = {
        {-1, 0, 5, false}, {1, -1, 10, true}, {1, 0, 5, true},  {1, 1, 10, true}, {-1, 0, 5, true},
        {-1, -1, 3, true}, {-1, 0, 8, true},  {-1, 1, 3, true}, {-1, 0, 5, true}, {1, -1, 5, true},
        {1, 0, 4, false},  {1, 0, 5, true},   {1, 1, -2, true}, {-1, 0, 2, true}, {1, -1, -2, true},
    };
    int x = 130;
    int y = 120;
    for (const Move& move : moves) {
        const int length = scale == 0 ? move.n : move.n * scale / 4;
        const int tx = x + move.dx * length;
        const int ty = y + move.dy * length;
        if (move.drawn) {
            out.push_back({PixelPos{static_cast<int16_t>(tx), static_cast<int16_t>(ty)},
                           PixelPos{static_cast<int16_t>(x), static_cast<int16_t>(y)}, colour});
        }
        x = tx;
        y = ty;
    }
}

// One run of the logo pattern after the first: each string draws at the scale the one before
// it left, and a run leaves scale 1.
std::vector<Stroke> logo_run_strokes() {
    std::vector<Stroke> strokes;
    int scale = 1;
    for (int i = 1; i <= 100; ++i) {
        logo_strokes(scale, static_cast<ColourIndex>(i), strokes);
        scale = i;
    }
    for (int i = 100, c = 256; i >= 1; --i, ++c) {
        logo_strokes(scale, static_cast<ColourIndex>(c), strokes);
        scale = i;
    }
    return strokes;
}

void add_logo(FigureTable& table) {
    auto program = std::make_shared<Program>();
    pattern_a(program->ps);  // leaves scale 1, as every later run finds it
    auto direct = std::make_shared<Program>();
    auto strokes = std::make_shared<const std::vector<Stroke>>(logo_run_strokes());

    // The strokes are only a fair yardstick if they draw what the strings draw.
    direct->m->ds.frame = program->m->ds.frame;
    pattern_a(program->ps);
    for (const Stroke& s : *strokes)
        draw_segment(direct->m->ds, s.a, s.b, s.colour);
    const bool same = direct->m->ds.frame == program->m->ds.frame;

    add_figure(
        table,
        {"pattern A, whole runs", "the strokes as direct draw_segment calls", "runs", 1.0, 2.0,
         same ? std::to_string(strokes->size()) + " strokes a run"
              : "the direct strokes do not draw the same picture: the bound is unfair"},
        [program] { pattern_a(program->ps); },
        [direct, strokes] {
            for (const Stroke& s : *strokes)
                draw_segment(direct->m->ds, s.a, s.b, s.colour);
        });
}

}  // namespace

}  // namespace zandrel::bench

int main(int argc, char** argv) {
    using namespace zandrel;
    using namespace zandrel::bench;
    FigureTable table{"Patterns, unpaced, headless", {}};
    add_pattern(table, 'H', pattern_h, 3.0);
    add_pattern(table, 'V', pattern_v, 3.0);
    add_pattern(table, 'B', pattern_b, 3.0);
    add_pattern(table, 'S', pattern_s, 3.0);
    add_pattern(table, 'F', pattern_f, 3.0);
    add_pattern(table, 'C', pattern_c, 5.0);
    add_pattern(table, 'E', pattern_e, 5.0);
    add_logo(table);
    return run_figures(table, argc, argv);
}
