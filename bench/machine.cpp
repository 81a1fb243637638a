#include "machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "display/screen.h"

namespace zandrel::bench {

namespace {

bool open_graphics(void*) {
    return true;
}
void close_graphics(void*) {}
void write_text(void*, std::string_view) {}
TimeOfDay time_of_day(void*) {
    return TimeOfDay{12, 0, 0, 0};
}

void never_due(DisplayState& ds) {
    ds.work_due_ns = UINT64_MAX;
    ds.poll_due = UINT64_MAX;
}

// Appends every byte that differs from the picture before, and takes the frame as the new one.
void take_changes(ReplayRecorder& recorder, const DisplayState& ds) {
    for (uint32_t offset = 0; offset < frame_bytes; ++offset) {
        if (ds.frame[offset] != recorder.before[offset]) {
            recorder.stores.push_back(Store{static_cast<uint16_t>(offset), ds.frame[offset]});
            recorder.before[offset] = ds.frame[offset];
        }
    }
}

void attend_recorder(void* context, DisplayState& ds) {
    take_changes(*static_cast<ReplayRecorder*>(context), ds);
    ds.work_due_ns = 0;  // and again after the next charge
    ds.poll_due = UINT64_MAX;
}

}  // namespace

std::unique_ptr<Machine> graphics_machine() {
    auto m = std::make_unique<Machine>();
    m->host.open_graphics = open_graphics;
    m->host.close_graphics = close_graphics;
    m->host.write_text = write_text;
    m->host.time_of_day = time_of_day;
    m->ds.host = &m->host;
    if (!set_graphics_mode(m->ds)) {
        std::fprintf(stderr, "the graphics mode was refused on the benchmark host\n");
        std::exit(1);
    }
    never_due(m->ds);
    return m;
}

void CallStores::take_call(const DisplayState& ds, const Frame& before) {
    Call call;
    call.begin = static_cast<uint32_t>(offsets.size());
    bool first = true;
    for (uint32_t offset = 0; offset < frame_bytes; ++offset) {
        const uint8_t value = ds.frame[offset];
        if (value == before[offset]) continue;
        if (first) call.value = value;
        if (value != call.value) mixed_values = true;
        first = false;
        offsets.push_back(static_cast<uint16_t>(offset));
    }
    call.end = static_cast<uint32_t>(offsets.size());
    calls.push_back(call);
}

void CallStores::pad_last_call(size_t visits) {
    Call& call = calls.back();
    while (call.end - call.begin < visits) {
        offsets.push_back(off_screen);
        ++call.end;
    }
}

void store_loop(const CallStores& stores, Sink& sink) {
    const uint16_t* offsets = stores.offsets.data();
    uint8_t* frame = sink.data();
    for (const CallStores::Call& call : stores.calls) {
        const uint8_t value = call.value;
        for (uint32_t k = call.begin; k < call.end; ++k)
            frame[offsets[k]] = value;
    }
}

RowRuns::RowRuns(const CallStores& stores) {
    for (const CallStores::Call& call : stores.calls) {
        for (uint32_t k = call.begin; k < call.end;) {
            uint32_t end = k + 1;
            while (end < call.end && stores.offsets[end] == stores.offsets[end - 1] + 1)
                ++end;
            runs.push_back(Run{stores.offsets[k], static_cast<uint16_t>(end - k), call.value});
            k = end;
        }
    }
}

size_t RowRuns::stores() const {
    size_t n = 0;
    for (const Run& run : runs)
        n += run.length;
    return n;
}

void memset_rows(const RowRuns& rows, Sink& sink) {
    uint8_t* frame = sink.data();
    for (const RowRuns::Run& run : rows.runs)
        std::memset(frame + run.offset, run.value, run.length);
}

[[gnu::noinline]] void empty_call(const void* argument) {
    asm volatile("" : : "r"(argument) : "memory");
}

void empty_calls(size_t n, const void* argument) {
    for (size_t k = 0; k < n; ++k)
        empty_call(argument);
}

void ReplayRecorder::begin(Machine& m) {
    before = m.ds.frame;
    stores.clear();
    m.host.context = this;
    m.host.attend = attend_recorder;
    m.ds.work_due_ns = 0;
    m.ds.poll_due = UINT64_MAX;
}

void ReplayRecorder::end(Machine& m) {
    take_changes(*this, m.ds);
    m.host.context = nullptr;
    m.host.attend = nullptr;
    never_due(m.ds);
}

Replay::Replay(const std::vector<Store>& recorded) : stores(recorded.size()) {
    size_t k = 0;
    while (k < recorded.size()) {
        size_t end = k + 1;
        while (end < recorded.size() && recorded[end].value == recorded[k].value &&
               recorded[end].offset == recorded[end - 1].offset + 1) {
            ++end;
        }
        if (end - k >= memset_from) {
            steps.push_back(Step{true, static_cast<uint32_t>(rows.size()), 0});
            rows.push_back(
                Row{recorded[k].offset, static_cast<uint16_t>(end - k), recorded[k].value});
        } else {
            if (steps.empty() || steps.back().row) {
                const auto at = static_cast<uint32_t>(singles.size());
                steps.push_back(Step{false, at, at});
            }
            singles.insert(singles.end(), recorded.begin() + static_cast<ptrdiff_t>(k),
                           recorded.begin() + static_cast<ptrdiff_t>(end));
            steps.back().end = static_cast<uint32_t>(singles.size());
        }
        k = end;
    }
}

void replay(const Replay& replay, Sink& sink) {
    uint8_t* frame = sink.data();
    const Replay::Row* rows = replay.rows.data();
    const Store* singles = replay.singles.data();
    for (const Replay::Step& step : replay.steps) {
        if (step.row) {
            const Replay::Row& row = rows[step.begin];
            std::memset(frame + row.offset, row.value, row.length);
        } else {
            // Bounds in locals: a byte store may alias anything, and must not reload them.
            const Store* store = singles + step.begin;
            const Store* const end = singles + step.end;
            for (; store != end; ++store)
                frame[store->offset] = store->value;
        }
    }
}

}  // namespace zandrel::bench
