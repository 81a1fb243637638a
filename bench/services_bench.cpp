// The drawing services, unpaced: pixels written per second against the plainest loop that
// writes the same bytes at the same addresses, recorded once from the service's own output.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/ellipse.h"
#include "display/input.h"
#include "display/lines.h"
#include "display/turtle.h"
#include "figures.h"
#include "machine.h"

namespace zandrel::bench {

namespace {

// row_target goes with the figures bounded by memset; line_target also serves the boxes, the
// turtle strings, the fills and the empty-call figure.
constexpr double line_target = 2.5;
constexpr double row_target = 1.25;
constexpr double ellipse_target = 4.0;

struct Segment {
    PixelPos a;
    PixelPos b;
    ColourIndex colour;
};
using Segments = std::vector<Segment>;

// Colours 1..200: never the sentinel, and a new one for each neighbour.
ColourIndex colour_of(int k) {
    // k = 199 gives 200 and k = 200 starts again at 1. A pixel drawn in the sentinel's value, 238,
    // would look unchanged to the recording and be left out of the bound.
    return static_cast<ColourIndex>(k % 200 + 1);
}

PixelPos at(int x, int y) {
    return PixelPos{static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

// One segment for each screen row. x1 and x2 may lie beyond the sides, as in rows(-60, 580); the
// figure's pixel count comes from the recorded stores, not from these lengths.
Segments rows(int x1, int x2) {
    Segments s;
    for (int y = 0; y < screen_height; ++y)
        s.push_back({at(x1, y), at(x2, y), colour_of(y)});
    return s;
}

Segments columns() {
    Segments s;
    for (int x = 0; x < screen_width; ++x)
        s.push_back({at(x, 0), at(x, 199), colour_of(x)});
    return s;
}

// A fan through the centre, every slope below 1.
Segments shallow() {
    Segments s;
    // The first runs from (0, 0) to (319, 199), the steepest at 199/319 or about 0.62; y = 100
    // gives (0, 100) to (319, 99), almost flat.
    for (int y = 0; y < screen_height; ++y)
        s.push_back({at(0, y), at(319, 199 - y), colour_of(y)});
    return s;
}

// A fan through the centre, every slope 1 or more.
Segments steep() {
    Segments s;
    // The range of x keeps the width within the height: x = 60 ends at 259, 199 across and 199
    // down, slope exactly 1. At x = 59 it would be 201 across, and the line would be shallow.
    for (int x = 60; x < 260; ++x)
        s.push_back({at(x, 0), at(319 - x, 199), colour_of(x)});
    return s;
}

// Shallow ones starting left of the screen, steep ones starting above it.
Segments clipped_at_one_end() {
    Segments s;
    // Stopping at 140 keeps the right end on the screen: the last one ends at (200, 199), so only
    // the left end needs clipping.
    for (int y = 0; y < 140; ++y)
        s.push_back({at(-60, y), at(200, y + 60), colour_of(y)});
    // Here x + 60 reaches at most 259, so the lower end stays inside and only the upper one is
    // cut.
    for (int x = 0; x < 200; ++x)
        s.push_back({at(x, -60), at(x + 60, 199), colour_of(x)});
    return s;
}

// Both ends beyond opposite edges, as the patterns' long lines are.
Segments clipped_at_both_ends() {
    Segments s;
    for (int y = 0; y < screen_height; ++y) {
        s.push_back({at(-40, y), at(360, 199 - y), colour_of(y)});
    }
    // These fall 300 rows while moving at most 239 columns, so they are steep; the loop above
    // gives the shallow ones.
    for (int x = 40; x < 280; ++x)
        s.push_back({at(x, -50), at(319 - x, 250), colour_of(x)});
    return s;
}

// Beyond each of the four edges; the first are the V sweep's steps below the screen.
Segments off_screen_segments() {
    Segments s;
    // Both ends of each segment lie past the same edge, so none can cross the screen. The 50
    // rounds give 200 segments, the sides interleaved rather than grouped.
    for (int k = 0; k < 50; ++k) {
        s.push_back({at(0, 200 + k), at(319, 200 + k), colour_of(k)});
        s.push_back({at(-50, k), at(-10, k + 20), colour_of(k)});
        s.push_back({at(330, k), at(400, k + 30), colour_of(k)});
        s.push_back({at(k, -50), at(k + 30, -5), colour_of(k)});
    }
    return s;
}

void draw_all(DisplayState& ds, const Segments& segments) {
    for (const Segment& s : segments)
        draw_segment(ds, s.a, s.b, s.colour);
}

// store_loop and memset_rows replay the recorded runs in the same way and differ in the label and
// the target. empty_calls is for segments that should store nothing, where a replay would have no
// work to compare with.
enum class BoundKind { store_loop, memset_rows, empty_calls };

void add_segments(FigureTable& table, const std::string& name, Segments segments, BoundKind kind) {
    std::shared_ptr<Machine> m = graphics_machine();
    auto list = std::make_shared<const Segments>(std::move(segments));
    // Each segment is recorded alone on a fresh sentinel frame, so where segments overlap, each
    // one's pixels count in full. Recording a single drawing of the whole list would count a
    // shared pixel once and make the bound too small.
    auto stores = std::make_shared<const CallStores>(
        CallStores::record(*m, list->size(), [&](DisplayState& ds, size_t k) {
            const Segment& s = (*list)[k];
            draw_segment(ds, s.a, s.b, s.colour);
        }));
    auto sink = std::make_shared<Sink>();
    // The lambdas hold shared pointers because the figures are run after this function has
    // returned. The frame is not cleared between rounds; a round draws over what the last one
    // left.
    auto measured = [m, list] { draw_all(m->ds, *list); };
    switch (kind) {
        case BoundKind::store_loop:
        case BoundKind::memset_rows:
            add_figure(table,
                       {name, kind == BoundKind::memset_rows ? "memset" : "store loop", "px",
                        static_cast<double>(stores->stores()),
                        kind == BoundKind::memset_rows ? row_target : line_target, ""},
                       measured, [stores, sink] { store_loop(*stores, *sink); });
            break;
        case BoundKind::empty_calls:
            // The unit is calls, since there should be no pixels to divide by. If the recording
            // did find stores, the note says so beside the figure.
            add_figure(table,
                       {name, "empty call", "calls", static_cast<double>(list->size()), line_target,
                        stores->stores() == 0 ? "" : "wrote pixels although wholly off the screen"},
                       measured, [list] { empty_calls(list->size(), list.get()); });
            break;
    }
}

void add_segment_figures(FigureTable& table) {
    add_segments(table, "segment, horizontal", rows(0, 319), BoundKind::memset_rows);
    add_segments(table, "segment, horizontal, clipped at both ends", rows(-60, 580),
                 BoundKind::memset_rows);
    add_segments(table, "segment, vertical", columns(), BoundKind::store_loop);
    add_segments(table, "segment, shallow", shallow(), BoundKind::store_loop);
    add_segments(table, "segment, steep", steep(), BoundKind::store_loop);
    add_segments(table, "segment, clipped at one end", clipped_at_one_end(), BoundKind::store_loop);
    add_segments(table, "segment, clipped at both ends", clipped_at_both_ends(),
                 BoundKind::store_loop);
    add_segments(table, "segment, wholly off screen", off_screen_segments(),
                 BoundKind::empty_calls);
}

struct Box {
    Point p1;
    Point p2;
    ColourIndex colour;
};

void add_boxes(FigureTable& table, const std::string& name, std::vector<Box> boxes) {
    std::shared_ptr<Machine> m = graphics_machine();
    auto list = std::make_shared<const std::vector<Box>>(std::move(boxes));
    // As for the segments, boxes are recorded one by one, so the pixels that nested or growing
    // boxes share count for each box.
    auto stores = std::make_shared<const CallStores>(
        CallStores::record(*m, list->size(), [&](DisplayState& ds, size_t k) {
            const Box& b = (*list)[k];
            draw_box(ds, b.p1, b.p2, b.colour);
        }));
    auto sink = std::make_shared<Sink>();
    add_figure(
        table, {name, "store loop", "px", static_cast<double>(stores->stores()), line_target, ""},
        [m, list] {
            for (const Box& b : *list)
                draw_box(m->ds, b.p1, b.p2, b.colour);
        },
        [stores, sink] { store_loop(*stores, *sink); });
}

void add_box_figures(FigureTable& table) {
    std::vector<Box> nested;
    std::vector<Box> corner;
    for (int i = 1; i <= 256; ++i) {
        const auto f = static_cast<float>(i);
        // From i = 100 the corners have crossed vertically: (100, 100) and (219, 99). At i = 256
        // they are (256, 256) and (63, -57), so this list also covers swapped corners and boxes
        // partly off the screen.
        nested.push_back({{f, f}, {319.0f - f, 199.0f - f}, colour_of(i)});
        // p1 starts at (321, 201) and stays beyond the bottom right, while p2 goes from (319, 199)
        // to (64, -56). After i = 200 p2 is above the screen as well.
        corner.push_back({{320.0f + f, 200.0f + f}, {320.0f - f, 200.0f - f}, colour_of(i)});
    }
    add_boxes(table, "box, nested from the edges (S)", std::move(nested));
    add_boxes(table, "box, growing from the corner (B)", std::move(corner));
}

void add_ellipse_figures(FigureTable& table) {
    struct Shape {
        const char* name;
        std::optional<float> aspect;
    };
    struct Place {
        const char* name;
        PixelPos centre;
    };
    const Shape shapes[] = {
        {"default", std::nullopt}, {"aspect 2", 2.0f}, {"aspect 0.2", 0.2f}, {"aspect 1", 1.0f}};
    const Place places[] = {{"centred", at(160, 100)}, {"near a corner", at(4, 4)}};
    // A circle of radius 256 about (160, 100) passes outside even the screen's corners, which are
    // about 189 away, so a figure may have nothing to store.
    const int radii[] = {8, 64, 128, 256};
    constexpr ColourIndex colour = 77;
    for (const Place& place : places) {
        for (const Shape& shape : shapes) {
            for (int radius : radii) {
                // Each combination of place, shape and radius has its own machine, so no figure
                // draws over another's frame.
                std::shared_ptr<Machine> m = graphics_machine();
                const auto r = static_cast<float>(radius);
                const PixelPos centre = place.centre;
                const std::optional<float> aspect = shape.aspect;
                auto stores = std::make_shared<const CallStores>(
                    CallStores::record(*m, 1, [&](DisplayState& ds, size_t) {
                        draw_ellipse(ds, centre, r, colour, aspect);
                    }));
                auto sink = std::make_shared<Sink>();
                const std::string name = std::string("ellipse, ") + shape.name + ", r " +
                                         std::to_string(radius) + ", " + place.name;
                auto measured = [m, centre, r, aspect] {
                    draw_ellipse(m->ds, centre, r, colour, aspect);
                };
                // What has to be done: the pixels on the screen stored, or, for a figure
                // with none, the call made and turned away.
                if (stores->stores() == 0) {
                    add_figure(table, {name, "one rejected call", "calls", 1.0, ellipse_target, ""},
                               measured, [stores] { empty_calls(1, stores.get()); });
                } else {
                    add_figure(table,
                               {name, "its on-screen stores", "px",
                                static_cast<double>(stores->stores()), ellipse_target, ""},
                               measured, [stores, sink] { store_loop(*stores, *sink); });
                }
            }
        }
    }
}

// The 200 strings of the logo pattern, as it builds them.
std::vector<std::string> logo_strings() {
    const std::string path = "bm130,120bl5E10r5f10l5h3l8g3l5e5br4r5f-2l2e-2s";
    // The scale follows the path's closing s, after the strokes, so it takes effect for the next
    // string and not for the one that carries it.
    auto command = [&](float colour, float scale) {
        const std::string c = number_to_text(colour);
        return "c" + c + path + number_to_text(scale) + "P" + c + "," + c;
    };
    std::vector<std::string> strings;
    for (int i = 1; i <= 100; ++i) {
        strings.push_back(command(static_cast<float>(i), static_cast<float>(i)));
    }
    // The colours run on from 256 to 355 while the scale falls from 100 to 1, so the last string
    // leaves scale 1.
    for (int i = 100, c = 256; i >= 1; --i, ++c) {
        strings.push_back(command(static_cast<float>(c), static_cast<float>(i)));
    }
    return strings;
}

void add_turtle_figure(FigureTable& table) {
    std::shared_ptr<Machine> m = graphics_machine();
    auto strings = std::make_shared<const std::vector<std::string>>(logo_strings());
    // A later run of the pattern: the first string finds the scale the last one left.
    auto stores = std::make_shared<const CallStores>(
        CallStores::record(*m, strings->size(), [&](DisplayState& ds, size_t k) {
            // record() resets the frame before each string but not the turtle's state, so every
            // later string finds the scale its predecessor left. The strings must therefore be
            // recorded in order on one machine.
            if (k == 0) ds.turtle_scale = 1;
            run_turtle(ds, (*strings)[k]);
        }));
    auto sink = std::make_shared<Sink>();
    add_figure(
        table,
        {"run_turtle, the 200 logo strings", "store loop", "px",
         static_cast<double>(stores->stores()), line_target,
         stores->mixed_values ? "a string wrote more than one colour" : ""},
        [m, strings] {
            // Starts the measured round at the scale the recording started from, so both draw at
            // the same sizes.
            m->ds.turtle_scale = 1;
            for (const std::string& s : *strings)
                run_turtle(m->ds, s);
        },
        [stores, sink] { store_loop(*stores, *sink); });
}

// Flood fills that repaint the same region each time, in two paints taken in turn.
constexpr uint8_t fill_paint[2] = {5, 6};

struct FillRun {
    std::shared_ptr<Machine> m;
    PixelPos start;
    uint8_t border;
    bool odd = false;
};

void add_fill(FigureTable& table, const std::string& name, const CallStores::Frame& region,
              PixelPos start, uint8_t border) {
    auto run = std::make_shared<FillRun>(FillRun{graphics_machine(), start, border});
    // Recorded on the region itself, not on a sentinel frame, because the fill needs the borders
    // in place. The regions hold only 0 and the border value 9, so a byte painted 5 shows up as
    // changed.
    auto stores = std::make_shared<const CallStores>(CallStores::record(
        *run->m, 1, [&](DisplayState& ds, size_t) { flood_fill(ds, start, fill_paint[0], border); },
        region));
    // Removes the paint the recording left, so the first measured fill starts from the bare
    // region.
    run->m->ds.frame = region;
    auto sink = std::make_shared<Sink>();
    add_figure(
        table, {name, "store loop", "px", static_cast<double>(stores->stores()), line_target, ""},
        [run] {
            // Flipped before use, so the first measured fill paints 6, the next 5, and so on.
            // Painting the value already there would leave nothing to change.
            run->odd = !run->odd;
            flood_fill(run->m->ds, run->start, fill_paint[run->odd ? 1 : 0], run->border);
        },
        [stores, sink] { store_loop(*stores, *sink); });
}

void add_fill_figures(FigureTable& table) {
    constexpr uint8_t border = 9;
    // All zero, with no border byte anywhere, so only the screen's edges bound the fill.
    CallStores::Frame open{};
    add_fill(table, "flood_fill, the open screen", open, at(160, 100), border);

    // A comb of border-coloured bars, open at alternate ends, that the fill has to wind
    // through, turning back along every bar.
    CallStores::Frame comb{};
    for (int x = 30; x < screen_width; x += 30) {
        // The bars stand at x = 30, 60, ... 300. Those at 30, 90 and so on leave rows 180 to 199
        // open, those at 60, 120 and so on rows 0 to 19, so the way from (2, 2) goes down, under
        // the first bar, up and over the second.
        const bool from_top = (x / 30) % 2 == 1;
        for (int y = 0; y < screen_height; ++y) {
            if (from_top ? y < 180 : y >= 20) comb[y * screen_width + x] = border;
        }
    }
    add_fill(table, "flood_fill, a winding region", comb, at(2, 2), border);
}

}  // namespace

}  // namespace zandrel::bench

// The add functions do their recording as they build the table, so it is finished before
// run_figures starts.
int main(int argc, char** argv) {
    using namespace zandrel::bench;
    FigureTable table{"Services, unpaced", {}};
    add_segment_figures(table);
    add_box_figures(table);
    add_ellipse_figures(table);
    add_turtle_figure(table);
    add_fill_figures(table);
    return run_figures(table, argc, argv);
}
