// The emulator's control channel: a Unix-domain stream socket (--control
// PATH) and, when it is a terminal, standard input. Each takes one command a
// line (control_commands.h) and answers each with one line. A client that
// asked "watch on" also gets a line for every request, printout and status
// change, each beginning with "event ", as they happen. The commands, the
// answers, the events and the bounds are in control_channel.cpp; the
// connections as the platform makes them in control_channel_posix.cpp and
// control_channel_windows.cpp.
#pragma once

#include "control_commands.h"
#include "line_loop.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace emulator {

class ControlChannel : public SideChannel {
  public:
    // Listens at socketPath (none when empty), created for the owner only;
    // a socket left there by an emulator that is gone is replaced, anything
    // else at the path is left alone and refused. With readTerminal, the
    // commands typed on standard input are served too, answered on standard
    // error. Nothing when the socket cannot be made; error says why.
    static std::unique_ptr<ControlChannel> open(const std::string &socketPath, bool readTerminal,
                                                PrinterModel &model, Responder &responder,
                                                LineOptions &line, std::string &error);
    // Closes every connection and removes the socket.
    ~ControlChannel() override;
    ControlChannel(const ControlChannel &) = delete;
    ControlChannel &operator=(const ControlChannel &) = delete;

    // Tells the watchers that printouts could not go to standard output:
    // "event unprinted N", N counted since the start.
    void reportUnprinted(std::uint64_t printouts);
    // The scenario its scenario commands report and load, and whose rules'
    // firing the watchers are told of ("event scenario file=... fired=...");
    // nothing: none from now on.
    void serveScenario(ScenarioRunner *scenario);

    void addPollFds(std::vector<pollfd> &fds) override;
    void serve(std::span<const pollfd> fds) override;

    // At most this many socket connections at once; more are told so and closed.
    static constexpr std::size_t kMaxConnections = 16;
    // A command line longer than this is refused.
    static constexpr std::size_t kMaxLineLength = 512;
    // Request events wait while a watcher has this much unread; they are
    // counted instead and the count is sent once it has caught up.
    static constexpr std::size_t kBusyWatcherBytes = 64 * 1024;
    // A client that leaves this much unread is dropped: it is not reading.
    // Below it, a client that shut down its writing side (shutdown SHUT_WR,
    // as socat, nc -N or a here-document do) is closed only once every
    // answer it asked for is written; a watcher stays until it closes.
    static constexpr std::size_t kMaxUnreadBytes = 4 * 1024 * 1024;

  private:
    // A connection as the platform holds it (its socket, its pipe).
    struct Connection;
    struct Client {
        std::shared_ptr<Connection> connection; // none for the terminal
        bool terminal = false;                  // answers go to standard error
        std::string in;                         // a command line not yet complete
        bool discardingLine = false;            // the current line is too long
        std::string out;                        // written as the connection takes it
        bool inputEnded = false;                // the client shut down its writing side
        bool watching = false;
        std::uint64_t skipped = 0; // request events not sent while it was busy
        bool closing = false;
    };

    ControlChannel(PrinterModel &model, Responder &responder, LineOptions &line);

    // Before each wait: settings changed from outside are told, answers
    // written, finished clients let go.
    void tidyUp();
    void accept();
    void readFrom(Client &client);
    // Runs every whole command line in input; keeps the start of the next.
    void takeInput(Client &client, std::string_view input);
    // Runs one command line and answers it.
    void runCommand(Client &client, std::string_view line);
    void sendTo(Client &client, std::string line, bool mayWait = false);
    void flush(Client &client);
    // Whether a client is done: gone, over its bound, or with no more
    // commands to come and every answer written (a watcher stays).
    static bool finished(const Client &client);
    void broadcast(const std::string &line, bool mayWait = false);
    void noteStatus();
    void onExchange(const Exchange &exchange);
    void onPrintout(std::string_view printout);

    PrinterModel &model_;
    Responder &responder_;
    ControlCommands commands_;
    ScenarioRunner *scenario_ = nullptr;
    // Where clients connect, as the platform listens (the socket file made).
    struct Endpoint;
    std::shared_ptr<Endpoint> endpoint_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::uint8_t lastStatus_ = 0;
    std::string lastMemoryFault_;
    bool lastSilent_ = false;
};

} // namespace emulator
