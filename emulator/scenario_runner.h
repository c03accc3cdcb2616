// Carries out a scenario's rules on the running printer: counts the requests
// as they come (the responder asks before it answers each), keeps the clock
// of the timed rules, and runs each rule's action when its trigger comes.
// A command action is the control channel's command, run as it runs it.
#pragma once

#include "control_commands.h"
#include "emulator/printer_model.h"
#include "emulator/responder.h"
#include "emulator/scenario.h"
#include "line_loop.h"
#include "line_options.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace emulator {

class ScenarioRunner final : public SideChannel {
  public:
    ScenarioRunner(PrinterModel &model, Responder &responder, LineOptions &line);
    ~ScenarioRunner() override;
    ScenarioRunner(const ScenarioRunner &) = delete;
    ScenarioRunner &operator=(const ScenarioRunner &) = delete;

    // Reads path and puts its rules in force in place of any before, the
    // timed ones counted from now. On failure nothing changes and error says
    // "PATH:LINE: reason" (or "PATH: reason").
    bool load(const std::string &path, std::string &error);
    // The same for a text read already; name stands for its file in errors.
    bool loadText(std::string_view text, const std::string &name, std::string &error);

    // "file=PATH rules=N fired=LINE*COUNT,...": the scenario in force and
    // how often each rule that fired has fired. PATH is written with %XX for
    // a blank, a '%' and a control byte, so that the field stays one word.
    std::string stateText() const;

    // "line=L fired=K text=RULE": the rule of that number (from 1) in force,
    // its text last, as written; nothing when there is none of that number.
    std::optional<std::string> ruleText(std::size_t number) const;
    std::size_t ruleCount() const { return rules_.size(); }

    // Called when a rule has fired or another scenario was put in force;
    // settingsChanged when a rule's command changed the faults or the line.
    using RuleWatch = std::function<void(bool settingsChanged)>;
    void watchRules(RuleWatch watch) { ruleWatch_ = std::move(watch); }

    void addPollFds(std::vector<pollfd> &) override {}
    // Fires the timed rules that are due and turns the power back on.
    void serve(std::span<const pollfd>) override { fireDue(Clock::now()); }
    std::optional<Clock::time_point> wakeAt() const override;

  private:
    // A sound request of sequence came; returns how much later its reply goes.
    Clock::duration beforeRequest(std::uint8_t sequence);
    void fireDue(Clock::time_point now);
    // Runs the rule's action; a late reply adds to later.
    void carryOut(std::size_t rule, Clock::duration &later);

    PrinterModel &model_;
    Responder &responder_;
    ControlCommands commands_;
    RuleWatch ruleWatch_;
    std::string path_;
    std::vector<scenario::Rule> rules_;
    std::vector<std::uint64_t> fired_; // by rule
    Clock::time_point start_{};
    std::uint64_t requests_ = 0;
    std::array<std::uint64_t, 256> sequenceRequests_{};
    // While the power is off: when it comes back, and the silence before.
    std::optional<Clock::time_point> powerOnAt_;
    bool silentBeforePowerOff_ = false;
};

} // namespace emulator
