/*
 * Sends one start index and then 64 triples to the DAC ports, polling events before every byte.
 */
#include "palette/purplize.h"

#include <cmath>

#include "display/input.h"
#include "display/screen.h"

namespace zandrel {

PatternResult command_p(ProgramState& ps) {
    DisplayState& ds = ps.ds;
    float c = 0.0f;
    event_poll(ds);
    // The DAC steps to the next entry after every third data byte.
    port_out(ds, dac_write_index_port, 189);
    for (int n = 0; n < 64; ++n) {
        const auto level = static_cast<uint8_t>(std::lrint(c));
        const uint8_t triple[3] = {level, 1, level};
        for (uint8_t value : triple) {
            event_poll(ds);
            port_out(ds, dac_data_port, value);
        }
        c += 1.0f;
    }
    return PatternResult::completed;
}

}  // namespace zandrel
