/*
 * Does the same work with Win32 handles: starts this program again on two pipes, and records
 * console events as a stop flag. Which pipe ends the child inherits is decided when the pipes are
 * made, and the parent closes its copies of the child's ends right after the start, so that the
 * end of either side is seen by the other. Closing the input asks the child to stop; wait()
 * collects the exit code and drops the process handle. Text crosses between UTF-8 and UTF-16 here,
 * and system error codes become messages.
 */
#include "platform.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace burnin::platform {

struct ChildProcess::Handles {
    HANDLE process = nullptr;
    HANDLE input = nullptr;  // its standard input, ours to write
    HANDLE output = nullptr; // its standard output, ours to read
};

namespace {

// All bits set means no event yet. Zero cannot serve, because CTRL_C_EVENT is itself 0.
std::atomic<DWORD> g_stopEvent{~DWORD{0}};

// Windows calls this on a thread of its own, hence the atomic. The exchange succeeds only while no
// event is stored, so the first one keeps its place. TRUE stops the default handler, which would
// end the process on Ctrl+C; other events are passed on.
BOOL WINAPI noteStopEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        DWORD none = ~DWORD{0};
        g_stopEvent.compare_exchange_strong(none, event);
        return TRUE;
    }
    return FALSE;
}

// Nulls the handle, so a second call, or one on a pipe that was never made, does nothing.
void closeHandle(HANDLE &handle) {
    if (handle) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

std::string systemMessage(DWORD code) {
    char text[256] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // System messages end in a full stop and a line break, which would split our one-line errors.
    // If nothing is left, the number stands in, as in "error 5".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

// A pipe whose end named ours stays with this process alone.
bool makePipe(HANDLE &read, HANDLE &write, bool oursIsRead) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherit, 0)) {
        return false;
    }
    // CreatePipe makes both ends inheritable. If the child also held our end of its input pipe,
    // closing ours would not end its input and askToStop() would have no effect.
    SetHandleInformation(oursIsRead ? read : write, HANDLE_FLAG_INHERIT, 0);
    return true;
}

} // namespace

std::vector<std::string> commandLineArguments(int argc, char **argv) {
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        // Falls back to the narrow arguments if the wide command line cannot be split.
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        // With length -1 the size includes the terminating zero: "8h" gives 3. The string is made
        // that long and the zero is then dropped; on failure it is 1 long, so pop_back() still has
        // something to remove.
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        arg.pop_back(); // the terminating zero
        args.push_back(std::move(arg));
    }
    // CommandLineToArgvW returns one block for the array and its strings, so one free is enough.
    LocalFree(wide);
    return args;
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string> &args,
                                                  std::string &error) {
    wchar_t self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    // A path that does not fit is cut, and the returned length then equals the buffer size; such a
    // path must not be started.
    if (length == 0 || length >= MAX_PATH * 4) {
        error = "nie można ustalić ścieżki programu: " + systemMessage(GetLastError());
        return nullptr;
    }
    HANDLE childInput = nullptr, input = nullptr, output = nullptr, childOutput = nullptr;
    if (!makePipe(childInput, input, false) || !makePipe(output, childOutput, true)) {
        // The error is read before the handles are closed, since CloseHandle may change it.
        error = "CreatePipe: " + systemMessage(GetLastError());
        closeHandle(childInput);
        closeHandle(input);
        return nullptr;
    }
    // The arguments are options and numbers of our own: no blank or quote
    // inside them but in the program's path, which is quoted.
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\"";
    for (const std::string &arg : args) {
        // Each byte is widened as it stands, which is right for ASCII only. An argument with other
        // letters would need a real conversion from UTF-8.
        commandLine += L" " + std::wstring(arg.begin(), arg.end());
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With this flag all three standard handles are taken from startup, so stderr has to be passed
    // on explicitly.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    // Inheritance must be TRUE or the child would not get its pipe ends. CreateProcessW may write
    // into the command line, so it gets the string's own buffer.
    const BOOL started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &info);
    // Saved at once, because the closes below may overwrite it.
    const DWORD startError = GetLastError();
    closeHandle(childInput);
    closeHandle(childOutput);
    if (!started) {
        error = "nie można uruchomić procesu portu: " + systemMessage(startError);
        closeHandle(input);
        closeHandle(output);
        return nullptr;
    }
    // The thread handle is not used; closing it does not affect the running child.
    CloseHandle(info.hThread);
    auto handles = std::make_unique<Handles>();
    handles->process = info.hProcess;
    handles->input = input;
    handles->output = output;
    return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(handles)));
}

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

// Terminates before waiting, as the wait has no time limit. After wait() the handle is null and
// this part is skipped.
ChildProcess::~ChildProcess() {
    closeHandle(handles_->input);
    closeHandle(handles_->output);
    if (handles_->process) {
        TerminateProcess(handles_->process, 1);
        wait();
    }
}

std::size_t ChildProcess::read(char *buffer, std::size_t size) {
    DWORD got = 0;
    // Once the child has closed its output, ReadFile fails with a broken pipe; that and other
    // errors count as the end.
    if (!ReadFile(handles_->output, buffer, static_cast<DWORD>(size), &got, nullptr)) {
        return 0;
    }
    return got;
}

void ChildProcess::askToStop() {
    closeHandle(handles_->input);
}

void ChildProcess::kill() {
    if (handles_->process) {
        TerminateProcess(handles_->process, 1);
    }
}

int ChildProcess::wait() {
    if (!handles_->process) {
        return -1;
    }
    // The exit code is final only after this wait. Closing the handle below also nulls it, so a
    // second call returns -1.
    WaitForSingleObject(handles_->process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(handles_->process, &code);
    closeHandle(handles_->process);
    return static_cast<int>(code);
}

void catchStopSignals() {
    SetConsoleCtrlHandler(noteStopEvent, TRUE);
}

bool stopRequested() {
    return g_stopEvent != ~DWORD{0};
}

std::string stopSignalName() {
    switch (g_stopEvent.load()) {
    case ~DWORD{0}:
        return {};
    case CTRL_C_EVENT:
        return "Ctrl+C";
    case CTRL_BREAK_EVENT:
        return "Ctrl+Break";
    default:
        return "zamknięcie konsoli";
    }
}

void waitForInputEnd() {
    char byte = 0;
    DWORD got = 0;
    ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr);
}

// In text mode each '\n' would reach the runner as "\r\n".
void prepareChildOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
}

bool liveTerminal() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // Fails when the output is a file or a pipe, which is how a console is told from a redirect.
    if (!GetConsoleMode(out, &mode)) {
        return false;
    }
    // Redrawing lines takes the console's escape sequences.
    return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int terminalColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
        return 0;
    }
    // Both edges are inclusive: Left 0 and Right 119 make 120 columns. The window is measured, not
    // the buffer, which can be wider.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

bool createNewFile(const std::filesystem::path &path, std::string &error) {
    // CREATE_NEW fails if the name exists, and the reparse flag keeps a link from being followed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = systemMessage(GetLastError());
        return false;
    }
    CloseHandle(file);
    return true;
}

bool replaceFile(const std::filesystem::path &from, const std::filesystem::path &target,
                 std::string &error) {
    // Write-through makes the call return only once the move has reached the disk.
    if (!MoveFileExW(from.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = systemMessage(GetLastError());
        return false;
    }
    return true;
}

// The device prefix is needed from COM10 up; plain names work only for COM1 to COM9.
std::string defaultDevice(int port) {
    return "\\\\.\\COM" + std::to_string(port);
}

} // namespace burnin::platform
