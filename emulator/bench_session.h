// printer-emulator --bench: the printer on the desk, for the launcher in the
// Windows zip. The emulator leaves the launcher's console (so that no window
// stays for the user to close), writes its paper and messages to a file in
// the user's temporary folder, starts its panel and the bench (parag.exe,
// with Com2 on the emulator's port) from the folder of its own program, and
// ends with the bench, taking the panel with it. Windows alone
// (bench_session_windows.cpp); elsewhere --bench is refused
// (bench_session_posix.cpp), scripts/run.sh doing the same there.
#pragma once

#include <memory>
#include <string>

namespace emulator {

class BenchSession {
  public:
    // Leaves the console and sends standard output and error to the file.
    // Nothing, with the reason told, when --bench cannot be had here.
    static std::unique_ptr<BenchSession> begin();
    // Ends the panel if it still runs.
    ~BenchSession();
    BenchSession(const BenchSession &) = delete;
    BenchSession &operator=(const BenchSession &) = delete;

    // The control pipe of the printer on lineName (socket://HOST:PORT): one
    // per port, so that a second printer started beside it has its own.
    static std::string controlNameFor(const std::string &lineName);

    // Starts the bench with Com2 on lineName, then the panel on control,
    // beside the bench's window; the loop is asked to stop when the bench
    // ends. False, with the reason told, when the bench cannot be started.
    bool start(const std::string &lineName, const std::string &control);

    // Tells the user in a message box why the printer did not start: what
    // the emulator wrote on standard error.
    void tellFailure() const;

  private:
    struct Processes;
    BenchSession();
    std::unique_ptr<Processes> processes_;
};

} // namespace emulator
