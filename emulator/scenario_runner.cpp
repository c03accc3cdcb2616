#include "scenario_runner.h"

#include "control_channel/fields.h"
#include "control_channel/protocol.h"
#include "scenario_file.h"

#include <cstdio>
#include <sstream>

namespace emulator {
namespace {

using scenario::Action;
using scenario::Trigger;

// Why a command action is refused, judged by running it on a printer of its
// own; empty when it is sound. A printer's refusal (cancel-receipt without a
// receipt) depends on the moment, not on the file.
std::string commandFault(const std::string &command) {
    const std::string_view name = control::words(command)[0];
    if (name == control::command::kWatch || name == control::command::kScenario) {
        return std::string(name) + " is for a control channel's client, not a scenario";
    }
    std::ostringstream paper;
    PrinterModel model(paper);
    Responder responder(model, {});
    LineOptions line;
    ControlCommands commands(model, responder, line);
    const std::string reply = commands.run(command).reply;
    if (reply.starts_with(control::errorLine(std::string(control::refusal::kPrinterError)))) {
        return {};
    }
    const std::string failed = control::errorLine("");
    if (reply.starts_with(failed)) {
        return reply.substr(failed.size());
    }
    return {};
}

// A file name as one word of a field: %XX for the bytes that would end it or
// be taken for an escape; UTF-8 letters stay as they are.
std::string fieldWord(std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string word;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '%') {
            word += '%';
            word += kHex[b >> 4];
            word += kHex[b & 0x0F];
        } else {
            word += c;
        }
    }
    return word;
}

} // namespace

ScenarioRunner::ScenarioRunner(PrinterModel &model, Responder &responder, LineOptions &line)
    : model_(model), responder_(responder), commands_(model, responder, line) {
    responder_.watchRequests([this](std::uint8_t sequence) { return beforeRequest(sequence); });
}

ScenarioRunner::~ScenarioRunner() {
    responder_.watchRequests(nullptr);
}

bool ScenarioRunner::load(const std::string &path, std::string &error) {
    const auto text = readScenarioFile(path, scenario::kMaxFileBytes, error);
    if (!text) {
        return false;
    }
    return loadText(*text, path, error);
}

bool ScenarioRunner::loadText(std::string_view text, const std::string &name, std::string &error) {
    const scenario::Reading reading = scenario::read(text);
    const auto where = [&name](int line) {
        return line > 0 ? name + ":" + std::to_string(line) + ": " : name + ": ";
    };
    if (!reading.scenario) {
        error = where(reading.error.line) + reading.error.reason;
        return false;
    }
    for (const scenario::Rule &rule : reading.scenario->rules) {
        if (rule.action.kind != Action::Kind::Command) {
            continue;
        }
        if (const std::string fault = commandFault(rule.action.command); !fault.empty()) {
            error = where(rule.line) + fault;
            return false;
        }
    }
    path_ = name;
    rules_ = reading.scenario->rules;
    fired_.assign(rules_.size(), 0);
    start_ = Clock::now();
    requests_ = 0;
    sequenceRequests_.fill(0);
    if (reading.scenario->seed) {
        responder_.reseed(*reading.scenario->seed);
    }
    if (reading.scenario->paperLines) {
        model_.loadPaper(reading.scenario->paperLines);
    }
    fireDue(start_);
    if (ruleWatch_) {
        ruleWatch_(false);
    }
    return true;
}

std::string ScenarioRunner::stateText() const {
    std::string fired;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (fired_[i] > 0) {
            fired += fired.empty() ? "" : ",";
            fired += std::to_string(rules_[i].line) + "*" + std::to_string(fired_[i]);
        }
    }
    std::string text;
    control::addField(text, "file", fieldWord(path_));
    control::addField(text, "rules", std::to_string(rules_.size()));
    control::addField(text, "fired", fired);
    return text;
}

std::optional<std::string> ScenarioRunner::ruleText(std::size_t number) const {
    if (number < 1 || number > rules_.size()) {
        return std::nullopt;
    }
    std::string text;
    control::addField(text, "line", std::to_string(rules_[number - 1].line));
    control::addField(text, "fired", std::to_string(fired_[number - 1]));
    control::addField(text, "text", rules_[number - 1].text);
    return text;
}

std::optional<Clock::time_point> ScenarioRunner::wakeAt() const {
    std::optional<Clock::time_point> wake = powerOnAt_;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (rules_[i].trigger.kind == Trigger::Kind::After && fired_[i] == 0) {
            const Clock::time_point due = start_ + std::chrono::seconds(rules_[i].trigger.number);
            wake = wake ? std::min(*wake, due) : due;
        }
    }
    return wake;
}

Clock::duration ScenarioRunner::beforeRequest(std::uint8_t sequence) {
    const Clock::time_point now = Clock::now();
    fireDue(now);
    ++requests_;
    const std::uint64_t ofSequence = ++sequenceRequests_[sequence];
    Clock::duration later{};
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const Trigger &trigger = rules_[i].trigger;
        bool due = false;
        if (trigger.kind == Trigger::Kind::Request) {
            due = trigger.number == requests_;
        } else if (trigger.kind == Trigger::Kind::Sequence && trigger.sequence == sequence) {
            due = trigger.number == 0 || trigger.number == ofSequence;
        }
        if (due && (fired_[i] == 0 || rules_[i].repeats())) {
            carryOut(i, later);
        }
    }
    return later;
}

void ScenarioRunner::fireDue(Clock::time_point now) {
    if (powerOnAt_ && now >= *powerOnAt_) {
        powerOnAt_.reset();
        responder_.setSilent(silentBeforePowerOff_);
        std::fprintf(stderr, "printer-emulator: %s: power on\n", path_.c_str());
        std::fflush(stderr);
        if (ruleWatch_) {
            ruleWatch_(true);
        }
    }
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        if (rules_[i].trigger.kind == Trigger::Kind::After && fired_[i] == 0 &&
            now >= start_ + std::chrono::seconds(rules_[i].trigger.number)) {
            Clock::duration later{};
            carryOut(i, later);
        }
    }
}

void ScenarioRunner::carryOut(std::size_t rule, Clock::duration &later) {
    ++fired_[rule];
    const Action &action = rules_[rule].action;
    bool settingsChanged = false;
    switch (action.kind) {
    case Action::Kind::Command: {
        const ControlCommands::Result result = commands_.run(action.command);
        settingsChanged = result.settingsChanged;
        std::fprintf(stderr, "printer-emulator: %s:%d: %s -> %s\n", path_.c_str(),
                     rules_[rule].line, action.command.c_str(), result.reply.c_str());
        break;
    }
    case Action::Kind::Late:
        later += std::chrono::milliseconds(action.ms);
        break;
    case Action::Kind::PowerOff:
        model_.losePower();
        if (!powerOnAt_) {
            silentBeforePowerOff_ = responder_.silent();
        }
        responder_.setSilent(true);
        powerOnAt_ = Clock::now() + std::chrono::milliseconds(action.ms);
        settingsChanged = true; // silent while the power is off
        break;
    }
    std::fflush(stderr);
    if (ruleWatch_) {
        ruleWatch_(settingsChanged);
    }
}

} // namespace emulator
