#include "palette/ramps.h"

#include <cmath>

#include "display/input.h"
#include "display/screen.h"

namespace zandrel {

namespace {

// Which component of each triple carries the ramp's counter; the others stay at 1.
struct Ramp {
    uint8_t first_entry;
    int entries;
    bool red, green, blue;
};

// Green and yellow start on the last entry of the ramp before them, on purpose: that is
// the palette the patterns were made for.
constexpr Ramp ramps[] = {
    {1, 63, true, false, false},
    {64, 63, false, false, true},
    {126, 64, false, true, false},
    {189, 64, true, true, false},
};

void write_port(DisplayState& ds, uint16_t port, float value) {
    event_poll(ds);
    port_out(ds, port, static_cast<uint8_t>(std::lrint(value)));
}

// The ramp's n-th value of one component, as written to the DAC's 6 bits.
uint8_t ramp_value(bool carries, int n) {
    return static_cast<uint8_t>(std::lrint(carries ? static_cast<float>(n) : 1.0f));
}

}  // namespace

std::array<DacEntry, 256> ramps_palette() {
    std::array<DacEntry, 256> palette = default_palette();
    for (const Ramp& ramp : ramps) {
        for (int n = 0; n < ramp.entries; ++n) {
            palette[static_cast<size_t>(ramp.first_entry + n)] = DacEntry{
                ramp_value(ramp.red, n), ramp_value(ramp.green, n), ramp_value(ramp.blue, n)};
        }
    }
    return palette;
}

void palette_setup(DisplayState& ds) {
    event_poll(ds);
    reset_palette(ds);
    event_poll(ds);
    clear_screen(ds);
    event_poll(ds);
    set_text_colour(ds, 15);
    event_poll(ds);
    put_text(ds, "Screwing around with the palette...", true);
    for (const Ramp& ramp : ramps) {
        float c = 0.0f;
        write_port(ds, dac_write_index_port, ramp.first_entry);
        for (int n = 0; n < ramp.entries; ++n) {
            write_port(ds, dac_data_port, ramp.red ? c : 1.0f);
            write_port(ds, dac_data_port, ramp.green ? c : 1.0f);
            write_port(ds, dac_data_port, ramp.blue ? c : 1.0f);
            c += 1.0f;
        }
    }
    event_poll(ds);
    clear_screen(ds);
}

}  // namespace zandrel
