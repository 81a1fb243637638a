#include "display/screen.h"

#include <algorithm>
#include <cstring>

#include "display/cost.h"
#include "display/font.h"
#include "display/host.h"

namespace zandrel {

namespace {

constexpr int graphics_columns = 40;
constexpr int text_columns = 80;
constexpr int grid_rows = 25;
constexpr int window_rows = 24;  // rows 1..24 scroll; row 25 stays put
constexpr int cell = 8;

constexpr DacEntry grey(uint8_t v) {
    return DacEntry{v, v, v};
}

// One group of 24 hues walks the colour wheel from blue through magenta, red, yellow, green
// and cyan back towards blue: six legs of four steps over the group's five levels. In each leg
// every component is low, high, rising from low or falling from high.
enum class Course : uint8_t { low, high, rising, falling };
constexpr Course wheel[6][3] = {
    {Course::rising, Course::low, Course::high},   // blue to magenta: red comes in
    {Course::high, Course::low, Course::falling},  // magenta to red: blue goes
    {Course::high, Course::rising, Course::low},   // red to yellow: green comes in
    {Course::falling, Course::high, Course::low},  // yellow to green: red goes
    {Course::low, Course::high, Course::rising},   // green to cyan: blue comes in
    {Course::low, Course::falling, Course::high},  // cyan back towards blue: green goes
};

constexpr void fill_hue_group(std::array<DacEntry, 256>& p, int first,
                              const std::array<uint8_t, 5>& level) {
    for (int k = 0; k < 24; ++k) {
        auto value = [&](Course course) {
            switch (course) {
                case Course::low:
                    return level[0];
                case Course::high:
                    return level[4];
                case Course::rising:
                    return level[k % 4];
                default:
                    return level[4 - k % 4];
            }
        };
        const auto& leg = wheel[k / 4];
        p[first + k] = DacEntry{value(leg[0]), value(leg[1]), value(leg[2])};
    }
}

constexpr std::array<DacEntry, 256> build_default_palette() {
    std::array<DacEntry, 256> p{};
    constexpr std::array<DacEntry, 16> classic = {{
        {0, 0, 0},
        {0, 0, 42},
        {0, 42, 0},
        {0, 42, 42},
        {42, 0, 0},
        {42, 0, 42},
        {42, 21, 0},
        {42, 42, 42},
        {21, 21, 21},
        {21, 21, 63},
        {21, 63, 21},
        {21, 63, 63},
        {63, 21, 21},
        {63, 21, 63},
        {63, 63, 21},
        {63, 63, 63},
    }};
    constexpr std::array<uint8_t, 16> greys = {0,  5,  8,  11, 14, 17, 20, 24,
                                               28, 32, 36, 40, 45, 50, 56, 63};
    // Intensity high, medium, low; within each, saturation full, medium, pale.
    constexpr std::array<std::array<uint8_t, 5>, 9> levels = {{
        {0, 16, 31, 47, 63},
        {31, 39, 47, 55, 63},
        {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},
        {14, 17, 21, 24, 28},
        {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},
        {8, 10, 12, 14, 16},
        {11, 12, 13, 15, 16},
    }};
    for (int i = 0; i < 16; ++i)
        p[i] = classic[i];
    for (int i = 0; i < 16; ++i)
        p[16 + i] = grey(greys[i]);
    for (int g = 0; g < 9; ++g)
        fill_hue_group(p, 32 + 24 * g, levels[g]);
    // 248..255 stay black.
    return p;
}

constexpr std::array<DacEntry, 256> default_palette_table = build_default_palette();

// Paints the whole 8x8 cell: glyph pixels in the text colour, the rest entry 0.
void paint_cell(DisplayState& ds, unsigned char c) {
    if (ds.cursor_row < 1 || ds.cursor_row > grid_rows || ds.cursor_column < 1 ||
        ds.cursor_column > graphics_columns)
        return;  // a cursor set from outside the grid: nothing to paint
    const auto& g = glyph(c);
    const uint8_t ink = ds.text_colour;
    uint8_t* at =
        ds.frame.data() + (ds.cursor_row - 1) * cell * screen_width + (ds.cursor_column - 1) * cell;
    for (int y = 0; y < cell; ++y, at += screen_width) {
        const uint8_t bits = g[y];
        for (int x = 0; x < cell; ++x)
            at[x] = (bits & (0x80 >> x)) ? ink : 0;
    }
}

// Moves rows 1..24 of the graphics grid up one text row and blanks row 24.
void scroll_window(DisplayState& ds) {
    uint8_t* top = ds.frame.data();
    const size_t row_bytes = size_t{cell} * screen_width;
    std::memmove(top, top + row_bytes, (window_rows - 1) * row_bytes);
    std::memset(top + (window_rows - 1) * row_bytes, 0, row_bytes);
}

// A line end: column 1 of the next row; row 24 and below scroll the window instead.
void line_end(DisplayState& ds) {
    ds.cursor_column = 1;
    if (ds.cursor_row < window_rows) {
        ++ds.cursor_row;
        return;
    }
    ds.cursor_row = window_rows;
    if (ds.mode == DisplayMode::graphics) scroll_window(ds);
}

void write_host_text(DisplayState& ds, std::string_view text) {
    if (!text.empty() && ds.host != nullptr && ds.host->write_text != nullptr)
        ds.host->write_text(ds.host->context, text);
}

void text_line_end(DisplayState& ds) {
    write_host_text(ds, "\n");
    line_end(ds);
}

// The text screen: the same wrapping rules on 80 columns, the characters sent to the host in
// runs between line ends.
void put_text_on_terminal(DisplayState& ds, std::string_view text, bool wants_line_end) {
    const auto left = static_cast<size_t>(std::max(0, text_columns - ds.cursor_column + 1));
    if (text.size() > left && ds.cursor_column != 1) text_line_end(ds);
    while (!text.empty()) {
        if (ds.cursor_column > text_columns) text_line_end(ds);
        const auto room = static_cast<size_t>(text_columns - std::max(1, ds.cursor_column) + 1);
        const size_t n = std::min(room, text.size());
        write_host_text(ds, text.substr(0, n));
        ds.cursor_column = std::max(1, ds.cursor_column) + static_cast<int>(n);
        text.remove_prefix(n);
    }
    if (wants_line_end) text_line_end(ds);
}

}  // namespace

const std::array<DacEntry, 256>& default_palette() {
    return default_palette_table;
}

bool set_graphics_mode(DisplayState& ds) {
    if (ds.mode == DisplayMode::graphics) return true;  // already there: nothing changes
    if (ds.host != nullptr && ds.host->open_graphics != nullptr &&
        !ds.host->open_graphics(ds.host->context))
        return false;
    ds.mode = DisplayMode::graphics;
    ds.frame.fill(0);
    ds.palette = default_palette_table;
    ds.text_colour = 15;
    ds.cursor_row = 1;
    ds.cursor_column = 1;
    ds.last_point = PixelPos{160, 100};
    ds.turtle_scale = 0;
    return true;
}

void set_text_mode(DisplayState& ds) {
    if (ds.mode == DisplayMode::graphics && ds.host != nullptr &&
        ds.host->close_graphics != nullptr)
        ds.host->close_graphics(ds.host->context);
    ds.mode = DisplayMode::text;
    ds.cursor_row = 1;
    ds.cursor_column = 1;
    ds.text_colour = 7;
}

void clear_screen(DisplayState& ds) {
    ds.frame.fill(0);
    ds.last_point = PixelPos{160, 100};
    ds.turtle_scale = 0;
    ds.cursor_row = 1;
    ds.cursor_column = 1;
    charge(ds, cost::call_ns);
}

void reset_palette(DisplayState& ds) {
    ds.palette = default_palette_table;
    charge(ds, cost::call_ns);
}

void port_out(DisplayState& ds, uint16_t port, uint8_t value) {
    if (port == dac_write_index_port) {
        ds.dac_index = value;
        ds.dac_component = 0;
        return;
    }
    if (port != dac_data_port) return;
    DacEntry& e = ds.palette[ds.dac_index];
    uint8_t& component = ds.dac_component == 0 ? e.red : ds.dac_component == 1 ? e.green : e.blue;
    const auto v = static_cast<uint8_t>(value & 0x3F);
    const bool changed = component != v;
    component = v;
    if (ds.dac_component >= 2) {
        ds.dac_component = 0;
        ++ds.dac_index;  // 255 wraps to 0
    } else {
        ++ds.dac_component;
    }
    // Rewriting what is already there costs nothing, so a program that only keeps reloading
    // the same palette is seen as waiting.
    if (changed) charge(ds, cost::port_ns);
}

void locate(DisplayState& ds, int row, int column) {
    if (row < 1 || row > grid_rows || column < 1 || column > graphics_columns)
        throw ServiceError(illegal_function_call);
    ds.cursor_row = row;
    ds.cursor_column = column;
    charge(ds, cost::call_ns);
}

void set_text_colour(DisplayState& ds, int colour) {
    if (colour < 0 || colour > 255) throw ServiceError(illegal_function_call);
    ds.text_colour = static_cast<uint8_t>(colour);
    charge(ds, cost::call_ns);
}

void put_text(DisplayState& ds, std::string_view text, bool wants_line_end) {
    if (ds.mode != DisplayMode::graphics) {
        put_text_on_terminal(ds, text, wants_line_end);
        return;
    }
    const int left = graphics_columns - ds.cursor_column + 1;
    if (static_cast<long long>(text.size()) > left && ds.cursor_column != 1) line_end(ds);
    for (const char c : text) {
        if (ds.cursor_column > graphics_columns) line_end(ds);
        paint_cell(ds, static_cast<unsigned char>(c));
        ++ds.cursor_column;
    }
    if (wants_line_end) line_end(ds);
    charge(ds, cost::call_ns + text.size() * cost::glyph_ns);
}

void end_program(DisplayState& ds) {
    // No more periods end from here on, so no handler can become due.
    ds.event.state = EventState::off;
    ds.event.pending = false;
    if (ds.mode == DisplayMode::graphics) {
        if (ds.host != nullptr && ds.host->close_graphics != nullptr)
            ds.host->close_graphics(ds.host->context);
        ds.mode = DisplayMode::text;
    }
    throw ProgramEnded{0};
}

}  // namespace zandrel
