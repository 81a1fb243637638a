// The safe writer's policy, the same on every platform: the temporary's name, the checks on
// the target and its owner, the rename, the removal of what killed runs left. The platform's
// own calls are os/file_calls.h.
#include "base/safe_file.h"

#include <chrono>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "os/file_calls.h"

namespace zandrel {

namespace {

std::string cannot_write(const std::string& target, std::string_view reason) {
    std::string text = "cannot write ";
    text += quoted_path(target);
    text += ": ";
    text += reason;
    return text;
}

std::string cannot_write(const std::string& target, int failure) {
    return cannot_write(target, failure_text(failure));
}

bool fail(SafeFile& file, std::string& error, const std::string& line) {
    error = line;
    safe_file_abandon(file);
    return false;
}

// What stands at the target when it is neither missing, a regular file nor a link; empty when
// the safe writer may put its file there. Renaming over a device, a FIFO or a socket would
// turn it into a plain file (as root, /dev/null itself), and over a folder cannot work.
std::string unfit_target(EntryKind kind) {
    switch (kind) {
        case EntryKind::missing:
        case EntryKind::regular:
        case EntryKind::link:
            return {};
        case EntryKind::folder:
            return failure_text(EISDIR);
        case EntryKind::char_device:
            return "a character device, not a regular file";
        case EntryKind::block_device:
            return "a block device, not a regular file";
        case EntryKind::fifo:
            return "a FIFO, not a regular file";
        case EntryKind::socket:
            return "a socket, not a regular file";
        case EntryKind::other:
            break;
    }
    return "not a regular file";
}

// Another user's file (or link) is never replaced: the new one would be ours, and theirs gone.
// Root may, and gives the file back its owner.
std::string foreign_owner(const EntryFacts& facts) {
    if (facts.kind != EntryKind::regular && facts.kind != EntryKind::link) return {};
    if (!facts.owned || facts.owner == own_user() || is_superuser()) return {};
    return "it belongs to another user (" + std::to_string(facts.owner) +
           "), so it is not replaced";
}

// The folder part with its separator ("" for a bare name) and the last part.
void split_path(const std::string& path, std::string& folder, std::string& name) {
    const size_t end = path.find_last_of(path_separators());
    folder = end == std::string::npos ? std::string() : path.substr(0, end + 1);
    name = end == std::string::npos ? path : path.substr(end + 1);
}

constexpr std::string_view temp_mark = ".zandrel-";
constexpr size_t random_length = 12;
// The part of the target's name a temporary carries: all of any usual name, so that two
// recordings to different names never take each other for rivals, and far enough under the
// name limit that a target of the longest allowed name still has room beside it.
constexpr size_t name_part = 200;

// Twelve letters and digits from the system's random source; a clock-mixed counter stands in
// where that is unavailable, since O_EXCL, not the name, is what keeps the file ours.
std::string random_letters() {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[random_length];
    if (!random_bytes(bytes, sizeof bytes)) {
        static unsigned counter = 0;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        uint64_t seed = static_cast<uint64_t>(own_process_id()) * 2654435761u +
                        static_cast<uint64_t>(now) + ++counter * 40503u;
        for (unsigned char& b : bytes) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string text;
    for (unsigned char b : bytes)
        text += letters[b % (sizeof letters - 1)];
    return text;
}

// .NAME.zandrel-PID-: what every temporary of this process for name starts with. The mark and
// the owner's process id let a later run tell a temporary that a killed run left behind.
std::string temp_stem(const std::string& name, long pid) {
    std::string stem = ".";
    stem.append(name, 0, name_part);
    stem += temp_mark;
    stem += std::to_string(pid);
    stem += '-';
    return stem;
}

// The owner's process id in a temporary's name (.NAME.zandrel-PID-RANDOM), or 0 when the name
// is not one of ours. target_part, when asked for: the NAME.
long temp_owner(std::string_view name, std::string_view* target_part = nullptr) {
    if (name.size() < 2 || name[0] != '.' || name.size() < random_length + 1) return 0;
    const std::string_view random = name.substr(name.size() - random_length);
    for (char c : random) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return 0;
    }
    name.remove_suffix(random_length);
    if (name.back() != '-') return 0;
    name.remove_suffix(1);
    const size_t digits = name.find_last_not_of("0123456789");
    if (digits == std::string_view::npos || digits + 1 == name.size() ||
        name.size() - digits - 1 > 9) {
        return 0;
    }
    long pid = 0;
    for (char c : name.substr(digits + 1))
        pid = pid * 10 + (c - '0');
    name.remove_suffix(name.size() - digits - 1);
    if (name.size() <= temp_mark.size() ||
        name.substr(name.size() - temp_mark.size()) != temp_mark) {
        return 0;
    }
    if (target_part != nullptr) *target_part = name.substr(1, name.size() - 1 - temp_mark.size());
    return pid;
}

// The process of ours, other than this one, that still writes a temporary for the same name
// as file's; 0 for none.
long rival_writer(const SafeFile& file) {
    const std::string_view ours = std::string_view(file.name).substr(0, name_part);
    for (const std::string& name : folder_names(file)) {
        std::string_view target;
        const long pid = temp_owner(name, &target);
        if (pid <= 0 || pid == own_process_id() || target != ours) continue;
        if (process_running(pid) && temporary_held(file, name)) return pid;
    }
    return 0;
}

bool begin(const std::string& target, SafeFile& file, std::string& error, bool sole) {
    safe_file_abandon(file);
    file.target = target;
    split_path(target, file.folder_path, file.name);
    if (file.name.empty()) return fail(file, error, cannot_write(target, EISDIR));
    if (const int failure = open_folder(file.folder_path, file); failure != 0)
        return fail(file, error, cannot_write(target, failure));
    EntryFacts old;
    if (const int failure = look_at(file, file.name, old); failure != 0)
        return fail(file, error, cannot_write(target, failure));
    if (const std::string unfit = unfit_target(old.kind); !unfit.empty())
        return fail(file, error, cannot_write(target, unfit));
    if (const std::string foreign = foreign_owner(old); !foreign.empty())
        return fail(file, error, cannot_write(target, foreign));

    const std::string stem = temp_stem(file.name, own_process_id());
    int failure = EEXIST;
    for (int attempt = 0; attempt < 100 && failure == EEXIST; ++attempt) {
        file.temp_name = stem + random_letters();
        failure = create_new(file, file.temp_name);
    }
    if (failure != 0) {
        file.temp_name.clear();
        return fail(file, error, cannot_write(target, failure));
    }
    file.temp_path = file.folder_path + file.temp_name;
    // The old file's permissions, never its set-id or sticky bits, and never those of what a
    // link points at: a link is replaced as a link, and the new file has the usual mode.
    if (old.kind == EntryKind::regular) {
        std::string why;
        if (const int failure = keep_owner_and_extras(file, old, why); failure != 0) {
            return fail(file, error,
                        cannot_write(target, why + " (" + failure_text(failure) +
                                                 "), so it is not replaced"));
        }
    }
    if (sole) {
        hold_temporary(file);
        if (const long rival = rival_writer(file); rival != 0) {
            return fail(file, error,
                        cannot_write(target, "process " + std::to_string(rival) +
                                                 " records to that name now"));
        }
    }
    return true;
}

int64_t steady_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// fsync and close the temporary; false with the reason, and the temporary removed. A sync that
// is still running when its time is up leaves every byte written, and only the disk's word
// missing: the file is kept, since removing it would lose a whole recording to a busy disk.
bool close_for_commit(SafeFile& file, const std::string& target, std::string& error) {
    int failure = EBADF;
    file.unconfirmed = false;
    if (file.fd >= 0 && file.sync_by_ns == INT64_MAX) {
        failure = sync_and_close(file);
    } else if (file.fd >= 0) {
        failure = sync_and_close_within(file, file.sync_by_ns - steady_now_ns());
    }
    if (failure == ETIMEDOUT) {
        file.unconfirmed = true;
        return true;
    }
    if (failure == 0) return true;
    return fail(file, error, cannot_write(target, failure));
}

// The temporary has its name now: the folder holds it, and the writer lets go of the folder.
void committed(SafeFile& file) {
    file.temp_name.clear();
    file.temp_path.clear();
    sync_folder(file);
    close_folder(file);
}

}  // namespace

bool safe_file_begin(const std::string& target, SafeFile& file, std::string& error) {
    return begin(target, file, error, false);
}

bool safe_file_begin_sole(const std::string& target, SafeFile& file, std::string& error) {
    return begin(target, file, error, true);
}

bool safe_file_write(SafeFile& file, const void* data, size_t size, std::string& error) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        size_t done = 0;
        int failure = write_some(file, bytes, size, done);
        if (failure == EINTR) continue;
        if (failure == 0 && done == 0) failure = ENOSPC;
        if (failure != 0) {
            error = cannot_write(file.target, failure);
            errno = failure;
            return false;
        }
        bytes += done;
        size -= done;
    }
    return true;
}

bool safe_file_cut(SafeFile& file, uint64_t length, std::string& error) {
    const int failure = file.fd < 0 ? EBADF : cut_file(file, length);
    if (failure == 0) return true;
    error = cannot_write(file.target, failure);
    return false;
}

bool safe_file_commit(SafeFile& file, std::string& error) {
    if (!close_for_commit(file, file.target, error)) return false;
    // What stood at the target was checked at the start, which may be long ago (a recording).
    EntryFacts now;
    if (const int failure = look_at(file, file.name, now); failure != 0)
        return fail(file, error, cannot_write(file.target, failure));
    if (const std::string unfit = unfit_target(now.kind); !unfit.empty())
        return fail(file, error, cannot_write(file.target, unfit));
    if (const std::string foreign = foreign_owner(now); !foreign.empty())
        return fail(file, error, cannot_write(file.target, foreign));
    if (const int failure = rename_over(file, file.temp_name, file.name); failure != 0)
        return fail(file, error, cannot_write(file.target, failure));
    committed(file);
    return true;
}

bool safe_file_commit_new(SafeFile& file, const std::function<std::string(int)>& name_of, int tries,
                          std::string& chosen, std::string& error) {
    chosen = name_of(1);
    if (!close_for_commit(file, chosen, error)) return false;
    for (int number = 1; number <= tries; ++number) {
        chosen = name_of(number);
        std::string folder, name;
        split_path(chosen, folder, name);
        const int failure = rename_new(file, file.temp_name, name);
        if (failure == 0) {
            committed(file);
            return true;
        }
        // Only a name taken is worth another try; anything else would fail for every name.
        if (failure != EEXIST || number == tries)
            return fail(file, error, cannot_write(chosen, failure));
    }
    return fail(file, error, cannot_write(chosen, EEXIST));
}

void safe_file_abandon(SafeFile& file) {
    close_file(file);
    if (!file.temp_name.empty()) {
        remove_name(file, file.temp_name);
        file.temp_name.clear();
        file.temp_path.clear();
    }
    close_folder(file);
}

void safe_file_start_writeback(SafeFile& file, uint64_t offset, uint64_t length) {
    start_writeback(file, offset, length);
}

bool safe_file_free_space(const SafeFile& file, uint64_t& free_bytes, uint64_t& total_bytes) {
    return folder_free_space(file, free_bytes, total_bytes);
}

void remove_stale_temporaries(const std::string& folder) {
    SafeFile dir;
    if (open_folder(folder, dir) != 0) return;
    const auto day_ago = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count() -
                         24 * 60 * 60;
    for (const std::string& name : folder_names(dir)) {
        const long owner = temp_owner(name);
        if (owner <= 0 || owner == own_process_id()) continue;
        // Only our own plain files, untouched for a day, of a process that is gone.
        EntryFacts facts;
        if (look_at(dir, name, facts) != 0 || facts.kind != EntryKind::regular ||
            (facts.owned && facts.owner != own_user()) || facts.modified_s > day_ago ||
            process_running(owner) || temporary_held(dir, name)) {
            continue;
        }
        remove_name(dir, name);
    }
    close_folder(dir);
}

bool write_file_safely(const std::string& target, const void* data, size_t size, std::string& error,
                       const std::function<bool()>& unchanged) {
    hold_stop_signals(true);
    SafeFile file;
    const bool written = safe_file_begin(target, file, error) &&
                         safe_file_write(file, data, size, error) && (!unchanged || unchanged()) &&
                         safe_file_commit(file, error);
    if (!written) safe_file_abandon(file);
    remove_stale_temporaries(file.folder_path);
    hold_stop_signals(false);
    return written;
}

}  // namespace zandrel
