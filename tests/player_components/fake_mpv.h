// SPDX-License-Identifier: MIT
// A recording stand-in for the mpv layer: it keeps every option, observation, event
// registration and command, refuses what a test asks it to, and lets the test deliver
// notifications as the core's event thread would.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "player_components/mpv/mpv_layer.h"

namespace vt::test {

using player::MpvCommandArg;
using player::MpvCommandCompletion;
using player::MpvError;
using player::MpvEventHandler;
using player::MpvFormat;
using player::MpvOption;
using player::MpvOptionValue;
using player::MpvPropertyHandler;
using player::MpvValue;

class FakeMpvCore final : public player::MpvCore {
 public:
  void set_option(const std::string& name, const MpvOptionValue& value) override {
    std::lock_guard lock(mutex);
    if (rejected_options.count(name)) throw MpvError(-7, "option rejected: " + name);
    options.emplace_back(name, player::mpv_option_text(value));
    journal.push_back("set " + name);
    if (options_are_properties && !std::holds_alternative<player::MpvKeyValueList>(value))
      std::visit([&](const auto& v) { properties[name] = MpvValue(v); }, value);
  }
  MpvValue get_property(const std::string& name) override {
    std::lock_guard lock(mutex);
    reads.push_back(name);
    journal.push_back("read " + name);
    auto found = properties.find(name);
    if (found == properties.end())
      throw MpvError(player::MPV_PROPERTY_NOT_FOUND, "mpv property does not exist: " + name);
    return found->second;
  }
  void observe_property(const std::string& name, MpvFormat, MpvPropertyHandler handler) override {
    std::lock_guard lock(mutex);
    if (rejected_observations.count(name)) throw MpvError(-8, "cannot observe " + name);
    observers[name] = std::move(handler);
    observed.push_back(name);
    journal.push_back("observe " + name);
  }
  void on_event(const std::string& event_name, MpvEventHandler handler) override {
    std::lock_guard lock(mutex);
    if (rejected_events.count(event_name)) throw MpvError(-4, "cannot register " + event_name);
    events[event_name] = std::move(handler);
    registered_events.push_back(event_name);
  }
  MpvValue command(const std::vector<MpvCommandArg>& args) override {
    std::lock_guard lock(mutex);
    commands.push_back(player::printed_command(args));
    journal.push_back("command " + player::printed_command(args));
    if (command_error) throw *command_error;
    if (command_failure) throw std::runtime_error(*command_failure);
    return MpvValue();
  }
  std::uint64_t command_async(const std::vector<MpvCommandArg>& args,
                              MpvCommandCompletion completion) override {
    std::lock_guard lock(mutex);
    async_commands.push_back(player::printed_command(args));
    journal.push_back("command_async " + player::printed_command(args));
    if (async_submit_error) throw *async_submit_error;
    completions.push_back(std::move(completion));
    return completions.size();
  }
  void abort_async(std::uint64_t id) override {
    std::lock_guard lock(mutex);
    aborted.push_back(id);
  }
  void detach_handlers() override {
    std::lock_guard lock(mutex);
    detached = true;
    observers.clear();
    events.clear();
    completions.clear();
  }
  void terminate() override {
    if (terminate_gate) terminate_gate();
    terminated = true;
    if (terminate_failure) throw std::runtime_error(*terminate_failure);
  }
  bool on_event_thread() const override { return false; }

  /// Delivers a property change or an event as the event thread would (no-op when detached).
  void fire_property(const std::string& name, const MpvValue& value) {
    MpvPropertyHandler handler;
    {
      std::lock_guard lock(mutex);
      if (auto found = observers.find(name); found != observers.end()) handler = found->second;
    }
    if (handler) handler(name, value);
  }
  void fire_event(const std::string& name, MpvValue record = MpvValue::object()) {
    MpvEventHandler handler;
    {
      std::lock_guard lock(mutex);
      if (auto found = events.find(name); found != events.end()) handler = found->second;
    }
    record["event"] = name;
    if (handler) handler(record);
  }
  /// The options set after creation, as "name=value" texts, in order.
  std::vector<std::string> option_texts() {
    std::lock_guard lock(mutex);
    std::vector<std::string> texts;
    for (const auto& [name, value] : options) texts.push_back(name + "=" + value);
    return texts;
  }

  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> reads, observed, registered_events, commands, async_commands;
  /// Every call that reaches the core, in order ("set <name>", "read <name>", "observe <name>",
  /// "command <words>", "command_async <words>").
  std::vector<std::string> journal;
  std::map<std::string, MpvValue> properties{{"idle", true}};
  std::map<std::string, MpvPropertyHandler> observers;
  std::map<std::string, MpvEventHandler> events;
  std::vector<MpvCommandCompletion> completions;
  std::vector<std::uint64_t> aborted;
  std::set<std::string> rejected_options, rejected_observations, rejected_events;
  std::optional<MpvError> command_error, async_submit_error;
  std::optional<std::string> command_failure, terminate_failure;
  bool detached = false;
  bool terminated = false;
  /// How many of `options` were set before the core started (as libmpv's initialization).
  std::size_t options_before_start = 0;
  /// Runs first in `terminate` (on the shutdown thread): a test holds the core's shutdown there.
  std::function<void()> terminate_gate;
  /// Writes read back: an option set becomes the property's value, as in a running core.
  bool options_are_properties = false;
};

class FakeMpvLayer final : public player::MpvLayer {
 public:
  std::shared_ptr<player::MpvCore> create_core(const std::vector<MpvOption>& options,
                                               player::MpvLogHandler log_handler,
                                               const player::MpvCoreConfigurer& before_start) override {
    if (unavailable) throw player::MpvUnavailableError("libmpv could not be loaded");
    creation_options.clear();
    for (const auto& [name, value] : options)
      creation_options.push_back(name + "=" + player::mpv_option_text(value));
    log = std::move(log_handler);
    core = std::make_shared<FakeMpvCore>();
    if (configure) configure(*core);
    if (before_start) before_start(*core);
    core->options_before_start = core->options.size();
    return core;
  }
  std::string name() const override { return "fake-mpv"; }

  bool unavailable = false;
  std::function<void(FakeMpvCore&)> configure;  ///< runs on every new core before it is handed out
  std::vector<std::string> creation_options;
  player::MpvLogHandler log;
  std::shared_ptr<FakeMpvCore> core;
};

}  // namespace vt::test
