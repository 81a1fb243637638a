// The scripted run: the script is the keyboard and the clock, and it decides when to look.
// Nothing here reads the wall clock, so the same script gives the same pictures every time.
#include "scripted/headless.h"

#include <array>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "app/program.h"
#include "base/files.h"
#include "base/run.h"
#include "base/system.h"
#include "base/text.h"
#include "base/timing.h"
#include "capture/colour.h"
#include "capture/gif_record.h"
#include "capture/snapshot.h"
#include "display/host.h"
#include "display/input.h"
#include "scripted/script.h"

namespace zandrel {

namespace {

struct HeadlessRun {
    const Script* script = nullptr;
    const DisplayState* ds = nullptr;
    size_t next = 0;  // the next line of script->lines to run
    TimeOfDay time;
    bool no_vga = false;
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    bool snapshot_failed = false;
    bool script_ended = false;          // by end or by running out of lines
    uint64_t poll_target = UINT64_MAX;  // the poll the script's wait runs on to
    const System* system = nullptr;     // the source of stop requests
    bool stopped = false;               // a signal ended the run
    char pattern_after_first_key = 0;   // --pattern, until the first key presses it

    // The recording going, if any: a frame on every beat of modelled time, as a monitor
    // refreshes, so the same script gives the same file.
    std::unique_ptr<GifRecording> recording;
    PictureScale scale;
    uint64_t record_limit = UINT64_MAX;
    uint64_t next_frame_ns = 0;  // the work at the next beat
    bool record_failed = false;
};

bool stops(const HeadlessRun& run) {
    return run.system != nullptr && run.system->stop_requested != nullptr;
}

// How often a long wait looks at the stop flag: a few microseconds of polls.
constexpr uint64_t stop_check_polls = 4096;

// The next poll to attend: the script's, or before it a look at the stop flag.
uint64_t next_poll_due(const HeadlessRun& run, const DisplayState& ds) {
    if (!stops(run) || run.poll_target - ds.polls <= stop_check_polls) return run.poll_target;
    return ds.polls + stop_check_polls;
}

void report(const HeadlessRun& run, const ScriptLine& line, const std::string& reason) {
    *run.err << line_message(line.number, reason) << '\n';
}

void push_keys(HeadlessRun& run, DisplayState& ds, const ScriptLine& line) {
    size_t dropped = 0;
    for (const KeyText& key : line.command.keys)
        dropped += press_key(ds, key, run.pattern_after_first_key);
    if (dropped > 0) {
        report(run, line,
               "the keyboard buffer holds " + std::to_string(KeyboardBuffer::capacity) + " keys; " +
                   std::to_string(dropped) + (dropped == 1 ? " key" : " keys") + " dropped");
    }
}

bool recording(const HeadlessRun& run) {
    return run.recording != nullptr && gif_recording(*run.recording);
}

void record_failure(HeadlessRun& run, const std::string& error) {
    *run.err << "zandrel: " << error << '\n';
    run.record_failed = true;
}

// A recording that ended by itself says so once; the run goes on.
void say_record_note(HeadlessRun& run) {
    if (const std::string note = gif_take_note(*run.recording); !note.empty()) {
        *run.err << "zandrel: " << note << '\n';
        if (run.recording->ended_by_failure) run.record_failed = true;
    }
}

// The picture as it stands now, while the graphics mode shows one.
void record_picture(HeadlessRun& run, const DisplayState& ds) {
    if (!recording(run) || ds.mode != DisplayMode::graphics) return;
    const std::array<uint32_t, 256> colours = colours_of(ds.palette);
    if (!gif_add(*run.recording, ds.frame.data(), colours.data(), ds.work_ns))
        record_failure(run, run.recording->error);
    say_record_note(run);
}

bool start_recording(HeadlessRun& run, const DisplayState& ds, const std::string& path,
                     std::string& error) {
    if (run.recording == nullptr) run.recording = std::make_unique<GifRecording>();
    if (!gif_begin(*run.recording, path, run.scale, error, run.record_limit)) return false;
    gif_prefer_pattern_colours(*run.recording);
    run.next_frame_ns = ds.work_ns + frame_ns;
    record_picture(run, ds);
    return true;
}

void stop_recording(HeadlessRun& run, const DisplayState& ds) {
    if (!recording(run)) return;
    record_picture(run, ds);
    std::string error;
    if (!gif_finish(*run.recording, ds.work_ns, error)) record_failure(run, error);
    say_record_note(run);
}

// Runs script lines up to the next wait: true when the program is to run on, false when the
// script has ended.
bool run_commands(HeadlessRun& run, DisplayState& ds) {
    const std::vector<ScriptLine>& lines = run.script->lines;
    while (run.next < lines.size()) {
        const ScriptLine& line = lines[run.next++];
        const ScriptCommand& command = line.command;
        switch (command.verb) {
            case ScriptVerb::wait:
                run.poll_target = ds.polls + command.count;
                ds.poll_due = next_poll_due(run, ds);
                return true;
            case ScriptVerb::key:
                push_keys(run, ds, line);
                break;
            case ScriptVerb::tick:
                clock_ticks(ds, static_cast<uint32_t>(command.count));
                break;
            case ScriptVerb::time:
                run.time = command.time;
                break;
            case ScriptVerb::snap: {
                std::string error;
                if (!write_snapshot(ds, command.path, error)) {
                    report(run, line, error);
                    run.snapshot_failed = true;
                }
                break;
            }
            case ScriptVerb::record: {
                std::string error;
                if (!start_recording(run, ds, command.path, error)) {
                    report(run, line, error);
                    run.record_failed = true;
                }
                break;
            }
            case ScriptVerb::record_stop:
                stop_recording(run, ds);
                break;
            case ScriptVerb::end:
                run.next = lines.size();
                break;
            case ScriptVerb::none:
                break;
        }
    }
    run.script_ended = true;
    return false;
}

bool open_graphics(void* context) {
    return !static_cast<HeadlessRun*>(context)->no_vga;
}

// Back in the text mode there is nothing more to see: the recording ends with the last picture.
void close_graphics(void* context) {
    stop_recording(*static_cast<HeadlessRun*>(context), *static_cast<HeadlessRun*>(context)->ds);
}

void write_text(void* context, std::string_view text) {
    *static_cast<HeadlessRun*>(context)->out << text;
}

void attend(void* context, DisplayState& ds) {
    HeadlessRun& run = *static_cast<HeadlessRun*>(context);
    if (stops(run) && run.system->stop_requested(run.system->context)) {
        run.stopped = true;
        throw ProgramEnded{0};
    }
    if (recording(run) && ds.work_ns >= run.next_frame_ns) {
        record_picture(run, ds);
        while (run.next_frame_ns <= ds.work_ns)
            run.next_frame_ns += frame_ns;
    }
    // No pacing without a window; a recording looks on every beat.
    ds.work_due_ns = recording(run) ? run.next_frame_ns : UINT64_MAX;
    if (ds.polls < run.poll_target) {
        ds.poll_due = next_poll_due(run, ds);
        return;
    }
    const bool more = run_commands(run, ds);
    ds.work_due_ns = recording(run) ? run.next_frame_ns : UINT64_MAX;
    if (!more) throw ProgramEnded{0};
}

// The program's key waits poll; the script alone lets time pass.
void wait(void*, DisplayState&) {}

TimeOfDay time_of_day(void* context) {
    return static_cast<HeadlessRun*>(context)->time;
}

// The script read and checked through the line reader; reason says why a file could not be
// read. A longer one than the limit is refused as soon as it passes it, so an endless file or
// pipe ends too.
bool read_script_file(const std::string& path, Script& script, std::string& reason) {
    std::ifstream in;
    reason = open_for_reading(path, in);
    if (!reason.empty()) return false;
    LineFileRead read;
    script = read_script(in, read);
    if (read.too_long) {
        reason = "longer than " + std::to_string(max_script_bytes / (1024 * 1024)) +
                 " MB; a script is at most " + std::to_string(max_script_bytes) + " bytes";
    } else {
        reason = read.error;
    }
    return reason.empty();
}

}  // namespace

int run_headless(const HeadlessSettings& settings, std::ostream& out, std::ostream& err) {
    Script script;
    std::string reason;
    if (!read_script_file(settings.script_file, script, reason)) {
        err << "zandrel: cannot read " << quoted_path(settings.script_file) << ": " << reason
            << '\n';
        return 2;
    }
    if (!script.errors.empty()) {
        for (const std::string& error : script.errors)
            err << error << '\n';
        if (script.more_errors > 0) {
            err << "... and " << script.more_errors
                << (script.more_errors == 1 ? " more line" : " more lines")
                << " that cannot be read\n";
        }
        return 2;
    }

    for (const ScriptLine& line : script.lines) {
        if (line.command.verb == ScriptVerb::record && !settings.run.capture.record_file.empty()) {
            err << line_message(line.number, "record: --record already records the whole run")
                << '\n';
            return 2;
        }
    }

    HeadlessRun run;
    run.scale = capture_scale(settings.run.capture.capture_4x3);
    run.record_limit = settings.run.capture.record_limit;
    run.script = &script;
    run.no_vga = settings.run.no_vga;
    run.out = &out;
    run.err = &err;
    run.system = settings.system;
    run.pattern_after_first_key = settings.run.first_pattern;
    Host host{
        .context = &run,
        .open_graphics = open_graphics,
        .close_graphics = close_graphics,
        .write_text = write_text,
        .attend = attend,
        .wait = wait,
        .time_of_day = time_of_day,
    };
    // --cycle as the command tail's SECONDS, as in the window.
    std::unique_ptr<DisplayState> ds =
        make_display(host, cycle_tail(settings.run.cycle_seconds, settings.run.arguments, false));
    run.ds = ds.get();
    if (!settings.run.capture.record_file.empty()) {
        std::string error;
        if (!start_recording(run, *ds, settings.run.capture.record_file, error)) {
            err << "zandrel: " << error << '\n';
            return 1;
        }
    }

    int status = 0;
    // The lines before the first wait run before the program starts.
    if (run_commands(run, *ds)) {
        const RunOutcome outcome = run_reported(*ds);
        status = outcome.status;
        if (!outcome.failure.empty()) err << "zandrel: " << outcome.failure << '\n';
    }
    if (!run.script_ended && !run.stopped) {
        // The program ended by itself; say so if the script wanted more of it. The first line
        // left over is a note; a picture asked for and not written fails the run, and each
        // such line is named (up to a few). Lines after an end were never to run.
        bool noted = false;
        size_t snaps_named = 0;
        for (size_t i = run.next; i < script.lines.size(); ++i) {
            const ScriptVerb verb = script.lines[i].command.verb;
            if (verb == ScriptVerb::end) break;
            if (verb == ScriptVerb::snap) run.snapshot_failed = true;
            if (!noted || (verb == ScriptVerb::snap && snaps_named < max_script_errors)) {
                report(run, script.lines[i], "not run: the program had ended");
                snaps_named += verb == ScriptVerb::snap;
                noted = true;
            }
        }
    }
    // A recording still going ends with the run.
    stop_recording(run, *ds);
    out.flush();
    if (status == 0 && (run.snapshot_failed || run.record_failed)) return 1;
    return status;
}

}  // namespace zandrel
