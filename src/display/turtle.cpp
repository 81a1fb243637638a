#include "display/turtle.h"

#include <algorithm>
#include <memory>
#include <new>

#include "display/cost.h"
#include "display/lines.h"
#include "display/raster.h"

namespace zandrel {

namespace {

[[noreturn]] void refuse() {
    throw ServiceError(illegal_function_call);
}

constexpr int end_of_text = -1;

bool is_letter(int c) {
    return c >= 'A' && c <= 'Z';
}

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

// Walks the text in place, looking at each character once: the next one past the blanks is
// found and upper-cased as soon as the one before is taken. `at` is how far the text has been
// read, as the charge counts it: blanks are only read past when the next character is looked
// at, not when the one before them is taken.
struct Reader {
    std::string_view text;
    std::size_t at = 0;
    std::size_t ahead = 0;   // where the next character stands, past the blanks
    int next = end_of_text;  // that character, upper-cased

    explicit Reader(std::string_view t) : text(t) { look_from(0); }

    void look_from(std::size_t i) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        ahead = i;
        if (i == text.size()) {
            next = end_of_text;
            return;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        next = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }
    int peek() {
        at = ahead;
        return next;
    }
    int fetch() {
        const int c = next;
        at = ahead;
        if (c != end_of_text) {
            at = ahead + 1;
            look_from(at);
        }
        return c;
    }
};

// Signs, then digits; a ';' right after the number belongs to it.
int16_t read_number(Reader& r) {
    bool negative = false;
    for (int c = r.peek(); c == '+' || c == '-'; c = r.peek()) {
        r.fetch();
        if (c == '-') negative = !negative;
        if (r.peek() == end_of_text) refuse();
    }
    int32_t value = 0;
    for (int c = r.peek(); is_digit(c); c = r.peek()) {
        r.fetch();
        value = value * 10 + (c - '0');
        if (value > 32767) throw ServiceError(overflow);
    }
    if (r.peek() == ';') r.fetch();
    return static_cast<int16_t>(negative ? -value : value);
}

// A number that must be there (M and P operands): the text may not end here.
int16_t read_operand(Reader& r) {
    if (r.peek() == end_of_text) refuse();
    return read_number(r);
}

// C and S: neither the end of the text nor a letter may stand in for the number.
int16_t read_argument(Reader& r) {
    const int c = r.peek();
    if (c == end_of_text || is_letter(c)) refuse();
    return read_number(r);
}

// A move's count: 1 when the text ends or the next command follows at once.
int16_t read_count(Reader& r) {
    const int c = r.peek();
    if (c == end_of_text || is_letter(c)) return 1;
    return read_number(r);
}

void require_comma(Reader& r) {
    if (r.fetch() != ',') refuse();
}

int64_t scaled(const DisplayState& ds, int16_t n) {
    // Truncates toward zero, as the division does: -6 at scale 1 is -1.
    return ds.turtle_scale == 0 ? n : int64_t{n} * ds.turtle_scale / 4;
}

int16_t wrap(int64_t v) {
    return static_cast<int16_t>(v);  // modulo 2^16
}

struct Prefixes {
    bool blank = false;      // B: move without drawing
    bool no_update = false;  // N: draw, keep the pen
};

void move_to(DisplayState& ds, Prefixes& prefixes, PixelPos target) {
    if (!prefixes.blank) draw_segment(ds, target, ds.last_point, ds.turtle_colour);
    if (!prefixes.no_update) ds.last_point = target;
    prefixes = Prefixes{};
}

void move_by(DisplayState& ds, Prefixes& prefixes, int64_t dx, int64_t dy) {
    move_to(ds, prefixes, {wrap(ds.last_point.x + dx), wrap(ds.last_point.y + dy)});
}

void interpret(DisplayState& ds, Reader& r) {
    Prefixes prefixes;
    for (int c = r.fetch(); c != end_of_text; c = r.fetch()) {
        switch (c) {
            case 'U':
                move_by(ds, prefixes, 0, -scaled(ds, read_count(r)));
                break;
            case 'D':
                move_by(ds, prefixes, 0, scaled(ds, read_count(r)));
                break;
            case 'L':
                move_by(ds, prefixes, -scaled(ds, read_count(r)), 0);
                break;
            case 'R':
                move_by(ds, prefixes, scaled(ds, read_count(r)), 0);
                break;
            case 'E':
            case 'F':
            case 'G':
            case 'H': {
                const int64_t m = scaled(ds, read_count(r));
                const int64_t dx = c == 'E' || c == 'F' ? m : -m;
                const int64_t dy = c == 'F' || c == 'G' ? m : -m;
                move_by(ds, prefixes, dx, dy);
                break;
            }
            case 'M': {
                const int next = r.peek();
                if (next == end_of_text) refuse();
                const bool relative = next == '+' || next == '-';
                const int16_t x = read_number(r);
                require_comma(r);
                const int16_t y = read_operand(r);
                if (relative)
                    move_by(ds, prefixes, scaled(ds, x), scaled(ds, y));
                else
                    move_to(ds, prefixes, {x, y});
                break;
            }
            case 'B':
                prefixes.blank = true;
                break;
            case 'N':
                prefixes.no_update = true;
                break;
            case 'C':
                ds.turtle_colour = static_cast<uint8_t>(read_argument(r));
                break;
            case 'S': {
                const int16_t s = read_argument(r);
                if (s < 1 || s > 255) refuse();
                ds.turtle_scale = s;
                break;
            }
            case 'P': {
                const int16_t paint = read_operand(r);
                require_comma(r);
                const int16_t border = read_operand(r);
                ds.turtle_colour = static_cast<uint8_t>(paint);
                flood_fill(ds, ds.last_point, ds.turtle_colour, static_cast<uint8_t>(border));
                break;
            }
            default:
                refuse();  // A, T, X, '=' and everything that is no command
        }
    }
}

// The fill's working state: the frame, the colours and the ring of waiting runs.
struct Fill {
    uint8_t* frame;
    uint8_t paint;
    uint8_t border;
    std::span<FillRun> list;
    std::size_t head = 0;
    std::size_t count = 0;
    uint32_t written = 0;

    void push(const FillRun& run) {
        if (count == list.size()) throw ServiceError(out_of_memory);
        list[(head + count) % list.size()] = run;
        ++count;
    }
    FillRun pop() {
        const FillRun run = list[head];
        head = (head + 1) % list.size();
        --count;
        return run;
    }

    // Paints [x1, x2] of a row; true when some pixel was not paint-coloured before. The
    // pixels before the first such one already hold the paint and are left alone.
    bool paint_run(uint8_t* row, int32_t x1, int32_t x2) {
        uint8_t* const last = row + x2 + 1;
        uint8_t* const first =
            std::find_if(row + x1, last, [this](uint8_t p) { return p != paint; });
        if (first == last) return false;
        raster::fill_run(first, static_cast<std::size_t>(last - first), paint);
        written += static_cast<uint32_t>(last - first);
        return true;
    }

    // Looks at columns [c1, c2] of row y, which a run on the row y - dir covering
    // [from_x1, from_x2] touches; paints every non-border stretch there to its full extent
    // and queues the ones that changed.
    void scan(int32_t y, int32_t c1, int32_t c2, int8_t dir, int32_t from_x1, int32_t from_x2) {
        uint8_t* row = frame + raster::offset(0, y);
        int32_t x = c1;
        while (x <= c2) {
            if (row[x] == border) {
                ++x;
                continue;
            }
            int32_t left = x;
            while (left > 0 && row[left - 1] != border)
                --left;
            int32_t right = x;
            while (right < raster::x_last && row[right + 1] != border)
                ++right;
            if (paint_run(row, left, right))
                push({static_cast<uint16_t>(left), static_cast<uint16_t>(right),
                      static_cast<uint16_t>(from_x1), static_cast<uint16_t>(from_x2),
                      static_cast<uint8_t>(y), dir});
            x = right + 2;  // right + 1 is border or off the screen
        }
    }

    // The row ahead in full; the row behind only where it reaches more than one column past
    // the run that found this one (the rest of that row is the finder and its two stops).
    void examine(const FillRun& run) {
        const int32_t ahead = run.y + run.dir;
        if (ahead >= 0 && ahead <= raster::y_last)
            scan(ahead, run.x1, run.x2, run.dir, run.x1, run.x2);
        const int32_t behind = run.y - run.dir;
        if (behind < 0 || behind > raster::y_last) return;
        const auto back = static_cast<int8_t>(-run.dir);
        const int32_t left_end = std::min<int32_t>(run.x2, run.from_x1 - 2);
        if (run.x1 <= left_end) scan(behind, run.x1, left_end, back, run.x1, run.x2);
        const int32_t right_start = std::max<int32_t>(run.x1, run.from_x2 + 2);
        if (right_start <= run.x2) scan(behind, right_start, run.x2, back, run.x1, run.x2);
    }
};

void fill_region(Fill& f, PixelPos start) {
    uint8_t* row = f.frame + raster::offset(0, start.y);
    int32_t left = start.x;
    while (left > 0 && row[left - 1] != f.border)
        --left;
    int32_t right = start.x;
    while (right < raster::x_last && row[right + 1] != f.border)
        ++right;
    f.paint_run(row, left, right);  // the start's run is followed even if nothing changed
    if (start.y < raster::y_last) f.scan(start.y + 1, left, right, 1, left, right);
    if (start.y > 0) f.scan(start.y - 1, left, right, -1, left, right);
    while (f.count > 0)
        f.examine(f.pop());
}

bool nothing_to_fill(const DisplayState& ds, PixelPos start, uint8_t border) {
    return !raster::on_screen(start.x, start.y) ||
           ds.frame[raster::offset(start.x, start.y)] == border;
}

}  // namespace

void run_turtle(DisplayState& ds, std::string_view commands) {
    if (ds.mode != DisplayMode::graphics) refuse();
    Reader r(commands);
    try {
        interpret(ds, r);
    } catch (const ServiceError&) {
        charge(ds, cost::call_ns + r.at * cost::turtle_char_ns);
        throw;
    }
    charge(ds, cost::call_ns + r.at * cost::turtle_char_ns);
}

void flood_fill(DisplayState& ds, PixelPos start, uint8_t paint, uint8_t border,
                std::span<FillRun> work_list) {
    if (nothing_to_fill(ds, start, border)) {
        charge(ds, cost::call_ns);
        return;
    }
    Fill f{ds.frame.data(), paint, border, work_list};
    try {
        fill_region(f, start);
    } catch (const ServiceError&) {
        charge(ds, cost::call_ns + uint64_t{f.written} * cost::pixel_ns);
        throw;
    }
    charge(ds, cost::call_ns + uint64_t{f.written} * cost::pixel_ns);
}

void flood_fill(DisplayState& ds, PixelPos start, uint8_t paint, uint8_t border) {
    if (nothing_to_fill(ds, start, border)) {
        charge(ds, cost::call_ns);
        return;
    }
    // One buffer per call, and only for a fill that has work to do.
    std::unique_ptr<FillRun[]> list;
    try {
        list.reset(new FillRun[fill_work_list_capacity]);  // left uninitialised
    } catch (const std::bad_alloc&) {
        throw ServiceError(out_of_memory);
    }
    flood_fill(ds, start, paint, border, {list.get(), fill_work_list_capacity});
}

}  // namespace zandrel
