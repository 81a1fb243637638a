/*
 * Lets the program act as a Windows screen saver when its own file name ends in .scr.
 * take_desktop_saver_command then parses the arguments and either rewrites them for an ordinary
 * run with the saved settings, or shows the settings dialog or an error and returns an exit
 * status. The settings live in a text file under APPDATA, read before a run or the dialog and
 * written when the dialog is confirmed. While the dialog is open, its procedure and
 * run_settings_dialog share one DialogState.
 */
#include "desktop/win32/saver_entry.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <string>

#include "base/files.h"
#include "base/safe_file.h"
#include "base/wide_text.h"
#include "desktop/win32/resources.h"
#include "patterns/patterns.h"

namespace zandrel::win32 {

namespace {

// The dialog's list: "Random", then each pattern's letter in the order of the keys.
constexpr size_t pattern_choices = patterns.size() + 1;

// Empty when APPDATA is unset or empty; loading then falls back to the defaults, and saving fails
// with a message.
std::string settings_folder() {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (appdata == nullptr || *appdata == 0) return {};
    return utf8_text(appdata) + "\\Zandrel";
}

void message_box(HWND owner, const std::string& text, const wchar_t* caption, UINT kind) {
    MessageBoxW(owner, wide_text(text).c_str(), caption, MB_OK | kind);
}

// The list index is the pattern's place in the table plus one, with 0 for "Random", and
// read_dialog maps it back the same way, so the box has to keep the order of insertion. A letter
// that is not in the table leaves "Random" selected.
void fill_dialog(HWND dialog, const SaverSettings& settings) {
    const HWND pattern = GetDlgItem(dialog, ZANDREL_PATTERN);
    SendMessageW(pattern, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Random"));
    size_t selected = 0;
    for (size_t i = 0; i < patterns.size(); ++i) {
        const wchar_t letter[2] = {static_cast<wchar_t>(patterns[i].letter), 0};
        SendMessageW(pattern, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(letter));
        if (patterns[i].letter == settings.pattern) selected = i + 1;
    }
    SendMessageW(pattern, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    wchar_t cycle[32];
    std::swprintf(cycle, std::size(cycle), L"%g", settings.cycle_seconds);
    SetDlgItemTextW(dialog, ZANDREL_CYCLE, cycle);
    CheckDlgButton(dialog, ZANDREL_SQUARE_PIXELS,
                   settings.square_pixels ? BST_CHECKED : BST_UNCHECKED);
}

// What the dialog shows, or nothing with the field at fault focused.
bool read_dialog(HWND dialog, SaverSettings& settings) {
    // No selection gives CB_ERR, which is negative, and counts as random like index 0; index 1 is
    // patterns[0]. The pattern is stored before the seconds are checked, so settings can be partly
    // updated when this returns false; the next OK reads every field again.
    const auto choice = SendDlgItemMessageW(dialog, ZANDREL_PATTERN, CB_GETCURSEL, 0, 0);
    settings.pattern = choice > 0 && choice < static_cast<LRESULT>(pattern_choices)
                           ? patterns[static_cast<size_t>(choice) - 1].letter
                           : 0;
    wchar_t cycle[64] = {};
    GetDlgItemTextW(dialog, ZANDREL_CYCLE, cycle, static_cast<int>(std::size(cycle)));
    const std::optional<double> seconds = read_cycle_seconds(utf8_text(cycle));
    if (!seconds) {
        MessageBoxW(dialog, L"The seconds per pattern are 0, or more than 0 and less than 6001.",
                    L"Zandrel settings", MB_OK | MB_ICONWARNING);
        SetFocus(GetDlgItem(dialog, ZANDREL_CYCLE));
        return false;
    }
    settings.cycle_seconds = *seconds;
    settings.square_pixels = IsDlgButtonChecked(dialog, ZANDREL_SQUARE_PIXELS) == BST_CHECKED;
    return true;
}

// Lives on the stack of run_settings_dialog, which stays there until the modal dialog ends, so the
// window may hold a plain pointer to it. The status becomes the exit status and stays 0 on Cancel.
struct DialogState {
    SaverSettings settings;
    int status = 0;
};

INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // Null for messages that come before WM_INITDIALOG, which stores the pointer; that case
    // therefore uses lparam, and state is touched only on OK.
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lparam);
            fill_dialog(dialog, reinterpret_cast<DialogState*>(lparam)->settings);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK) {
                // Bad seconds keep the dialog open for another try, while a failed save is
                // reported and closes it with status 1.
                if (!read_dialog(dialog, state->settings)) return TRUE;
                std::string error;
                if (!save_saver_settings(state->settings, error)) {
                    message_box(dialog, error, L"Zandrel settings", MB_ICONERROR);
                    state->status = 1;
                }
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

bool running_as_saver() {
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The length test comes first so that path + n - 4 stays inside the buffer, also when the call
    // fails and n is 0. The comparison ignores case, so ZANDREL.SCR counts too.
    return n > 4 && _wcsicmp(path + n - 4, L".scr") == 0;
}

std::string saver_settings_path() {
    const std::string folder = settings_folder();
    return folder.empty() ? std::string() : folder + "\\settings.txt";
}

SaverSettings load_saver_settings() {
    const std::string path = saver_settings_path();
    std::ifstream file;
    if (path.empty() || !open_for_reading(path, file).empty()) return SaverSettings{};
    std::string text;
    char buffer[512];
    // A short last block makes read fail but still sets gcount, so the count decides, not the
    // stream's state: 700 bytes arrive as 512 and then 188. Reading stops at 4096 bytes, which
    // bounds the memory a huge file can take.
    while (text.size() < 4096 && file.read(buffer, sizeof buffer).gcount() > 0)
        text.append(buffer, static_cast<size_t>(file.gcount()));
    return parse_saver_settings(text);
}

bool save_saver_settings(const SaverSettings& settings, std::string& error) {
    const std::string folder = settings_folder();
    if (folder.empty()) {
        error = "cannot save the settings: APPDATA names no folder";
        return false;
    }
    // The result is ignored because the call also fails when the folder already exists; if it
    // could not be made, the write below reports the error.
    CreateDirectoryW(wide_text(folder).c_str(), nullptr);
    const std::string text = format_saver_settings(settings);
    return write_file_safely(saver_settings_path(), text.data(), text.size(), error);
}

}  // namespace zandrel::win32

namespace zandrel {

// args change only when a screen or preview run follows; the settings and a refused command return
// a status and leave them alone.
std::optional<int> take_desktop_saver_command(std::vector<std::string>& args) {
    if (!win32::running_as_saver()) return std::nullopt;
    std::string error;
    const std::optional<SaverCommand> command = parse_saver_command(args, error);
    if (!command) {
        win32::show_error(error);
        return 2;
    }
    if (command->action == SaverAction::settings)
        return win32::run_settings_dialog(command->window);
    args = saver_options(*command, win32::load_saver_settings());
    return std::nullopt;
}

}  // namespace zandrel

namespace zandrel::win32 {

int run_settings_dialog(uint64_t owner) {
    DialogState state;
    state.settings = load_saver_settings();
    HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(owner));
    // The owner may have closed since the handle was passed. DialogBoxParamW returns 0 for an
    // invalid parent, not -1, so without this test no dialog would appear and the status would
    // still say success.
    if (parent != nullptr && !IsWindow(parent)) parent = nullptr;
    const INT_PTR shown =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ZANDREL_SETTINGS_DIALOG),
                        parent, dialog_procedure, reinterpret_cast<LPARAM>(&state));
    if (shown == -1) {
        show_error("cannot show the settings dialog");
        return 1;
    }
    return state.status;
}

// When the process has no standard error handle a box follows the printed line, and the call waits
// until it is closed.
void show_error(const std::string& text) {
    std::fprintf(stderr, "zandrel: %s\n", text.c_str());
    std::fflush(stderr);
    // Nobody reads standard error of a saver that Windows started.
    if (GetStdHandle(STD_ERROR_HANDLE) == nullptr)
        message_box(nullptr, text, L"Zandrel", MB_ICONERROR);
}

}  // namespace zandrel::win32
