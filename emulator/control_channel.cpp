/*
 * Turns client bytes into command lines, runs them, and tells watching clients what changes in the
 * printer, the responder and the scenario. Input goes from takeInput to runCommand, which answers
 * its own client and then broadcasts; callbacks set in the constructor and in serveScenario
 * broadcast changes as they arise. Replies and events pass through sendTo, which queues them for
 * flush or prints them for the terminal. The last* fields hold what watchers were last told, so
 * that a change is announced once.
 */
#include "control_channel.h"

#include "control_channel/protocol.h"
#include "scenario_runner.h"
#include "text/hex_text.h"

#include <algorithm>
#include <cstdio>

namespace emulator {
namespace {

std::string_view outcomeName(Exchange::Outcome outcome) {
    switch (outcome) {
    case Exchange::Outcome::Clean:
        return control::reply_kind::kClean;
    case Exchange::Outcome::Refused:
        return control::reply_kind::kRefused;
    case Exchange::Outcome::Nak:
        return control::reply_kind::kNak;
    case Exchange::Outcome::Silent:
        return control::reply_kind::kSilent;
    case Exchange::Outcome::Broken:
        return control::reply_kind::kBroken;
    case Exchange::Outcome::Malformed:
        return control::reply_kind::kMalformed;
    }
    // Keeps the result defined for a value that matches no case above.
    return "?";
}

} // namespace

ControlChannel::ControlChannel(PrinterModel &model, Responder &responder, LineOptions &line)
    : model_(model), responder_(responder), commands_(model, responder, line) {
    // Seeded so that the starting state is not announced as a change. lastMemoryFault_ stays
    // empty, so a fault already present is told at the first noteStatus.
    lastStatus_ = model_.statusByte();
    lastSilent_ = responder_.silent();
    // These callbacks capture this; the destructor clears them before the members go.
    model_.watchPrintouts([this](std::string_view printout) { onPrintout(printout); });
    model_.watchDisplay([this](std::string_view text) {
        broadcast(control::eventLine(control::event::kDisplay, text));
    });
    responder_.watchExchanges([this](const Exchange &exchange) { onExchange(exchange); });
}

void ControlChannel::serveScenario(ScenarioRunner *scenario) {
    // The previous scenario must still exist at this point, since its callback is removed through
    // the old pointer.
    if (scenario_) {
        scenario_->watchRules(nullptr);
    }
    scenario_ = scenario;
    commands_.serveScenario(scenario);
    if (!scenario_) {
        return;
    }
    // A rule may fire with no request or command to tell its effects (a timed
    // one): its settings and the status are told with it.
    scenario_->watchRules([this](bool settingsChanged) {
        broadcast(control::eventLine(control::event::kScenario, scenario_->stateText()));
        if (settingsChanged) {
            // Updated before the broadcast, or the next tidyUp would send the same settings event
            // again.
            lastSilent_ = responder_.silent();
            broadcast(control::eventLine(control::event::kSettings, commands_.settingsText()));
        }
        noteStatus();
    });
}

void ControlChannel::tidyUp() {
    // Silence toggled from outside (SIGUSR1) is a settings change too.
    if (responder_.silent() != lastSilent_) {
        lastSilent_ = responder_.silent();
        broadcast(control::eventLine(control::event::kSettings, commands_.settingsText()));
    }
    // Flushing comes before the erase: a client whose last answer goes out now is finished in the
    // same pass. A terminal client's out is always empty, so its missing connection is not
    // touched.
    for (auto &client : clients_) {
        flush(*client);
    }
    // Apart from the destructor, clients are removed only here; elsewhere they are just marked
    // closing, so loops over clients_ keep their references.
    std::erase_if(clients_,
                  [](const std::unique_ptr<Client> &client) { return finished(*client); });
}

void ControlChannel::takeInput(Client &client, std::string_view input) {
    for (const char c : input) {
        if (c == '\n') {
            if (client.discardingLine) {
                client.discardingLine = false;
                // The error waits for the line's end, so an overlong line gets one answer however
                // many reads it spans.
                sendTo(client,
                       control::errorLine("line longer than " + std::to_string(kMaxLineLength) +
                                          " bytes; nothing changed"));
            } else {
                const std::string line = std::move(client.in);
                client.in.clear();
                runCommand(client, line);
            }
            continue;
        }
        if (client.discardingLine) {
            continue;
        }
        // A line of exactly 512 bytes, its '\n' not counted, still runs; the 513th byte drops what
        // was kept and starts discarding.
        if (client.in.size() >= kMaxLineLength) {
            client.in.clear();
            client.discardingLine = true;
            continue;
        }
        client.in += c;
    }
}

void ControlChannel::runCommand(Client &client, std::string_view line) {
    const ControlCommands::Result result = commands_.run(line);
    // Either switch of watching also forgets skipped events, so a new watch does not report an old
    // gap.
    if (result.watch != ControlCommands::Result::Watch::Keep) {
        client.watching = result.watch == ControlCommands::Result::Watch::On;
        client.skipped = 0;
    }
    // The client gets its answer before the settings and status events sent below.
    sendTo(client, result.reply);
    if (result.settingsChanged) {
        lastSilent_ = responder_.silent();
        broadcast(control::eventLine(control::event::kSettings, commands_.settingsText()));
    }
    noteStatus();
}

void ControlChannel::sendTo(Client &client, std::string line, bool mayWait) {
    if (client.closing) {
        return;
    }
    if (client.terminal) {
        line += '\n';
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        return;
    }
    // Tested before appending, so out may pass the limit by a line: at 65535 bytes a request event
    // is still queued, at 65536 it is only counted. Lines without mayWait are queued regardless.
    if (mayWait && client.out.size() >= kBusyWatcherBytes) {
        ++client.skipped;
        return;
    }
    // The count goes just ahead of the next line queued, marking where the gap was: after three
    // skipped requests, that line follows a skipped event carrying 3.
    if (client.skipped > 0 && client.out.size() < kBusyWatcherBytes) {
        client.out += control::eventLine(control::event::kSkipped, std::to_string(client.skipped));
        client.out += '\n';
        client.skipped = 0;
    }
    client.out += line;
    client.out += '\n';
    if (client.out.size() > kMaxUnreadBytes) {
        // Only marked: flush then writes nothing more to this client, and tidyUp removes it with
        // its unread output.
        client.closing = true;
    }
}

bool ControlChannel::finished(const Client &client) {
    return client.closing || (client.inputEnded && client.out.empty() && !client.watching);
}

void ControlChannel::broadcast(const std::string &line, bool mayWait) {
    for (auto &client : clients_) {
        if (client->watching) {
            sendTo(*client, line, mayWait);
        }
    }
}

void ControlChannel::reportUnprinted(std::uint64_t printouts) {
    broadcast(control::eventLine(control::event::kUnprinted, std::to_string(printouts)));
}

void ControlChannel::noteStatus() {
    // A memory that fails, or is kept again, is told with its reason; the
    // status answer shows whether it holds.
    const std::string &memoryFault = model_.memoryFault();
    // Read before lastMemoryFault_ is overwritten; the status test below needs the old state.
    const bool faultWasShown = !lastMemoryFault_.empty();
    if (memoryFault != lastMemoryFault_) {
        lastMemoryFault_ = memoryFault;
        broadcast(memoryFault.empty()
                      ? control::eventLine(control::event::kMemorySaved)
                      : control::eventLine(control::event::kMemoryFault, memoryFault));
    }
    const std::uint8_t status = model_.statusByte();
    // A fault that appears or clears sends the status even when its byte is unchanged. One fault
    // text replacing another sends only the memory event, unless the byte changed too.
    if (status != lastStatus_ || faultWasShown != !memoryFault.empty()) {
        lastStatus_ = status;
        broadcast(control::eventLine(control::event::kStatus, commands_.statusText()));
    }
}

void ControlChannel::onExchange(const Exchange &exchange) {
    namespace field = control::request_field;
    std::string fields;
    // Sequence, mode and length are given only for a sound request; the reply field is present in
    // every event.
    if (exchange.sound) {
        control::addField(fields, field::kSequence, std::to_string(exchange.sequence));
        control::addField(fields, field::kMode, std::to_string(exchange.mode));
        control::addField(fields, field::kLength, std::to_string(exchange.paramLength));
    }
    control::addField(fields, field::kReply, outcomeName(exchange.outcome));
    if (exchange.outcome == Exchange::Outcome::Refused ||
        exchange.outcome == Exchange::Outcome::Broken) {
        control::addField(fields, field::kError, std::to_string(exchange.printerError));
    }
    if (!exchange.data.empty() && exchange.outcome != Exchange::Outcome::Broken) {
        control::addField(fields, field::kData, hex_text::toHex(exchange.data));
    }
    if (exchange.garbageBytes > 0) {
        // The event's field keeps the name its readers know.
        control::addField(fields, field::kNoise, std::to_string(exchange.garbageBytes));
    }
    // Request events are the only ones allowed to be skipped for a busy watcher. The status
    // follows, so a watcher reads the request before the change it caused.
    broadcast(control::eventLine(control::event::kRequest, fields), true);
    noteStatus();
}

void ControlChannel::onPrintout(std::string_view printout) {
    while (!printout.empty()) {
        // Clamped before 1 is added: npos + 1 would wrap to 0 and the loop would never advance.
        // For "AB\nC", end is 2 and three bytes go; then end is 1 and the last byte goes.
        const auto end = std::min(printout.find('\n'), printout.size());
        broadcast(control::eventLine(control::event::kPaper, printout.substr(0, end)));
        printout.remove_prefix(std::min(end + 1, printout.size()));
    }
    // Sent once per printout, after its lines, even when the printout is empty.
    broadcast(control::eventLine(control::event::kTear));
}

} // namespace emulator
