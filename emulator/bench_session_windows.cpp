// The programs are started by their full paths in the folder of
// printer-emulator.exe, never looked for in the current folder or on PATH.
// The bench gets KESTRANE_COM2 in its environment; once both windows show,
// the panel is put at the right of the bench. A thread waits for the bench to
// end and stops the loop.
#include "bench_session.h"

#include "line_wait.h"
#include "system_error_text.h"
#include "wide_text.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <io.h>
#include <thread>

namespace emulator {
namespace {

// How long a program's window is waited for before the windows are placed.
constexpr int kWindowWaitSteps = 300; // of 100 ms
// What of the messages a failure's box shows at most: their end.
constexpr std::size_t kMaxToldBytes = 2000;

std::wstring ownFolder() {
    std::array<wchar_t, 32768> path{};
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    std::wstring folder(path.data(), length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring messagesPath() {
    std::array<wchar_t, MAX_PATH + 1> temp{};
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    return std::wstring(temp.data(), length) + L"printer-emulator-" +
           std::to_wstring(::GetCurrentProcessId()) + L".txt";
}

// Started in job, when given, before it runs a single instruction.
HANDLE startProgram(const std::wstring &folder, const wchar_t *program,
                    const std::wstring &arguments, HANDLE job = nullptr) {
    const std::wstring path = folder + program;
    std::wstring commandLine = L"\"" + path + L"\"" + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          job != nullptr ? CREATE_SUSPENDED : 0, nullptr, folder.c_str(), &startup,
                          &started)) {
        std::fprintf(stderr, "printer-emulator: --bench: cannot start %s: %s\n",
                     utf8FromWide(path).c_str(), lastSystemErrorText().c_str());
        return nullptr;
    }
    if (job != nullptr) {
        ::AssignProcessToJobObject(job, started.hProcess);
        ::ResumeThread(started.hThread);
    }
    ::CloseHandle(started.hThread);
    return started.hProcess;
}

struct WindowSearch {
    DWORD process;
    HWND found = nullptr;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM searched) {
    auto &search = *reinterpret_cast<WindowSearch *>(searched);
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == search.process && ::IsWindowVisible(window) &&
        ::GetWindow(window, GW_OWNER) == nullptr) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The program's main window once it shows; nothing when it ends or shows
// none in time.
HWND windowOf(HANDLE program) {
    WindowSearch search{::GetProcessId(program)};
    for (int i = 0; i < kWindowWaitSteps && search.found == nullptr; ++i) {
        if (::WaitForSingleObject(program, 100) == WAIT_OBJECT_0) {
            return nullptr;
        }
        ::EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

// A job that ends its processes when its last handle closes: the panel's,
// so that it goes with an emulator that is killed, too.
HANDLE jobEndingWithUs() {
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr && !::SetInformationJobObject(job, JobObjectExtendedLimitInformation,
                                                     &limits, sizeof limits)) {
        ::CloseHandle(job);
        return nullptr;
    }
    return job;
}

// The bench and the panel side by side, the pair in the middle of the
// screen's work area (from its left edge when it is narrower).
void placeSideBySide(HANDLE bench, HANDLE panel) {
    const HWND left = windowOf(bench);
    const HWND right = left != nullptr ? windowOf(panel) : nullptr;
    RECT a{};
    RECT b{};
    RECT work{};
    if (right == nullptr || !::GetWindowRect(left, &a) || !::GetWindowRect(right, &b) ||
        !::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        return;
    }
    const long widthA = a.right - a.left;
    const long widthB = b.right - b.left;
    const long x = std::max(work.left, (work.left + work.right - widthA - widthB) / 2);
    const long y = std::max(work.top, (work.top + work.bottom - (b.bottom - b.top)) / 2);
    const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    ::SetWindowPos(left, nullptr, x, y, 0, 0, flags);
    ::SetWindowPos(right, nullptr, x + widthA, y, 0, 0, flags);
}

} // namespace

struct BenchSession::Processes {
    std::wstring messages;
    HANDLE bench = nullptr;
    HANDLE panel = nullptr;
    HANDLE panelJob = jobEndingWithUs();
    HANDLE ending = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread waiter;
};

BenchSession::BenchSession() : processes_(std::make_unique<Processes>()) {}

BenchSession::~BenchSession() {
    Processes &p = *processes_;
    ::SetEvent(p.ending);
    if (p.waiter.joinable()) {
        p.waiter.join();
    }
    if (p.panel != nullptr) {
        // The panel holds nothing to keep: it shows the printer that ends.
        ::TerminateProcess(p.panel, 0);
        ::WaitForSingleObject(p.panel, 5000);
        ::CloseHandle(p.panel);
    }
    // A bench still running (the emulator ended otherwise) is the user's.
    if (p.bench != nullptr) {
        ::CloseHandle(p.bench);
    }
    if (p.panelJob != nullptr) {
        ::CloseHandle(p.panelJob);
    }
    ::CloseHandle(p.ending);
}

std::unique_ptr<BenchSession> BenchSession::begin() {
    std::unique_ptr<BenchSession> session(new BenchSession());
    // The launcher's console closes once nothing is attached to it.
    ::FreeConsole();
    session->processes_->messages = messagesPath();
    if (::_wfreopen(session->processes_->messages.c_str(), L"w", stderr) == nullptr) {
        ::MessageBoxW(nullptr, L"Nie można utworzyć pliku drukarki w folderze tymczasowym.",
                      L"Emulator drukarki", MB_ICONERROR | MB_OK);
        return nullptr;
    }
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // The paper goes to the same file, after the messages so far.
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stderr)));
    ::SetStdHandle(STD_ERROR_HANDLE, file);
    ::SetStdHandle(STD_OUTPUT_HANDLE, file);
    return session;
}

std::string BenchSession::controlNameFor(const std::string &lineName) {
    std::array<wchar_t, 257> user{};
    DWORD size = static_cast<DWORD>(user.size());
    const std::string name =
        ::GetUserNameW(user.data(), &size) ? utf8FromWide(user.data()) : "user";
    return "printer-emulator-" + name + "-" + lineName.substr(lineName.rfind(':') + 1);
}

bool BenchSession::start(const std::string &lineName, const std::string &control) {
    Processes &p = *processes_;
    const std::wstring folder = ownFolder();
    // The bench alone is pointed at the printer.
    ::SetEnvironmentVariableW(L"KESTRANE_COM2", wideFromUtf8(lineName).c_str());
    p.bench = startProgram(folder, L"parag.exe", L"");
    ::SetEnvironmentVariableW(L"KESTRANE_COM2", nullptr);
    if (p.bench == nullptr) {
        return false;
    }
    std::fprintf(stderr, "printer-emulator: the bench started with KESTRANE_COM2=%s\n",
                 lineName.c_str());
    p.panel = startProgram(folder, L"printer-panel.exe", L" --control " + wideFromUtf8(control),
                           p.panelJob);
    if (p.panel != nullptr) {
        placeSideBySide(p.bench, p.panel);
    }
    p.waiter = std::thread([bench = p.bench, ending = p.ending] {
        const HANDLE events[] = {bench, ending};
        if (::WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
            requestStop();
        }
    });
    return true;
}

void BenchSession::tellFailure() const {
    std::fflush(stderr);
    // The end of the file, the reason being last.
    std::string told(kMaxToldBytes, '\0');
    std::size_t got = 0;
    if (FILE *file = ::_wfopen(processes_->messages.c_str(), L"rb")) {
        if (std::fseek(file, -static_cast<long>(kMaxToldBytes), SEEK_END) != 0) {
            std::rewind(file);
        }
        got = std::fread(told.data(), 1, told.size(), file);
        std::fclose(file);
    }
    told.resize(got);
    const std::wstring text = L"Emulator drukarki nie wystartował.\n\n" + wideFromUtf8(told) +
                              L"\nPlik: " + processes_->messages;
    ::MessageBoxW(nullptr, text.c_str(), L"Emulator drukarki", MB_ICONERROR | MB_OK);
}

} // namespace emulator
