// SPDX-License-Identifier: MIT
#include "player_components/mpv/mpv_layer.h"

#include <mpv/client.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "base/threads.h"
#include "player_components/mpv/libmpv_library.h"

namespace vt::player {

namespace {

/// libmpv's functions; the first call waits for the library (or loads it).
const LibMpvFunctions& api() {
  // A throw from libmpv() leaves the static unset, so each later call asks again and throws again.
  // Once set, calls skip the loader's mutex.
  static const LibMpvFunctions& functions = libmpv();
  return functions;
}

// std::to_chars without a precision gives the shortest text that reads back as the same double,
// whatever the locale: 0.5 becomes "0.5" and 2.0 becomes "2". It writes no terminating null, so
// the end pointer bounds the string.
std::string number_text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

std::string arg_text(const MpvCommandArg& arg) {
  if (const auto* text = std::get_if<std::string>(&arg)) return *text;
  if (const auto* integer = std::get_if<std::int64_t>(&arg)) return std::to_string(*integer);
  return number_text(std::get<double>(arg));
}

// Needs no live handle, since error_string works from the code alone; create_core relies on that
// when it reports a failure after giving the handle up.
MpvError mpv_error(int code, const std::string& what) {
  if (code == MPV_ERROR_PROPERTY_NOT_FOUND) return MpvError(code, "mpv property does not exist: " + what);
  return MpvError(code, std::string(api().error_string(code)) + " (" + what + ")");
}

/// Owns the contents of a node that libmpv filled in.
class OwnedNode {
 public:
  // The empty format makes the free in the destructor a no-op when the libmpv call failed before
  // filling the node in.
  OwnedNode() { node_.format = MPV_FORMAT_NONE; }
  ~OwnedNode() { api().free_node_contents(&node_); }
  OwnedNode(const OwnedNode&) = delete;
  OwnedNode& operator=(const OwnedNode&) = delete;
  mpv_node* get() { return &node_; }

 private:
  mpv_node node_{};
};

/// A node array or map of texts built by us; the storage lives as long as the builder.
class TextNode {
 public:
  // Array form, used for the words of a command.
  explicit TextNode(std::vector<std::string> texts) : texts_(std::move(texts)) { build(false); }
  // Map form, used for key-value options; a key and its value share an index in keys_ and texts_.
  explicit TextNode(const MpvKeyValueList& pairs) {
    for (const auto& [key, value] : pairs) {
      keys_.push_back(key);
      texts_.push_back(value);
    }
    build(true);
  }
  // A copy would still point into the strings and vectors of the original.
  TextNode(const TextNode&) = delete;
  TextNode& operator=(const TextNode&) = delete;
  mpv_node* get() { return &node_; }

 private:
  // Runs once the text vectors are complete: the nodes point straight into them, and a later
  // push_back could move the strings. The single pair a=1 gives num 1, keys[0] "a" and values[0]
  // "1".
  void build(bool map) {
    values_.resize(texts_.size());
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      values_[i].format = MPV_FORMAT_STRING;
      values_[i].u.string = texts_[i].data();
    }
    key_pointers_.clear();
    for (auto& key : keys_) key_pointers_.push_back(key.data());
    list_.num = static_cast<int>(values_.size());
    list_.values = values_.data();
    list_.keys = map ? key_pointers_.data() : nullptr;
    node_.format = map ? MPV_FORMAT_NODE_MAP : MPV_FORMAT_NODE_ARRAY;
    node_.u.list = &list_;
  }

  std::vector<std::string> texts_;
  std::vector<std::string> keys_;
  std::vector<char*> key_pointers_;
  std::vector<mpv_node> values_;
  mpv_node_list list_{};
  mpv_node node_{};
};

// Copies the node recursively into a value of our own, so the result stays valid after libmpv's
// node is freed. Formats without a case here, byte arrays among them, become an empty value.
MpvValue to_value(const mpv_node& node) {
  switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
      return node.u.string ? MpvValue(node.u.string) : MpvValue();
    case MPV_FORMAT_FLAG:
      return MpvValue(node.u.flag != 0);
    case MPV_FORMAT_INT64:
      return MpvValue(node.u.int64);
    case MPV_FORMAT_DOUBLE:
      return MpvValue(node.u.double_);
    case MPV_FORMAT_NODE_ARRAY: {
      MpvValue list = MpvValue::array();
      for (int i = 0; i < node.u.list->num; ++i) list.push_back(to_value(node.u.list->values[i]));
      return list;
    }
    case MPV_FORMAT_NODE_MAP: {
      MpvValue map = MpvValue::object();
      for (int i = 0; i < node.u.list->num; ++i) map[node.u.list->keys[i]] = to_value(node.u.list->values[i]);
      return map;
    }
    default:
      return MpvValue();
  }
}

// The event's data points at the value, so a string needs one dereference more than its char
// pointer. A property that is unavailable arrives as MPV_FORMAT_NONE and takes the default branch,
// which leaves data untouched.
MpvValue property_value(const mpv_event_property& property) {
  switch (property.format) {
    case MPV_FORMAT_NODE:
      return to_value(*static_cast<mpv_node*>(property.data));
    case MPV_FORMAT_FLAG:
      return MpvValue(*static_cast<int*>(property.data) != 0);
    case MPV_FORMAT_INT64:
      return MpvValue(*static_cast<std::int64_t*>(property.data));
    case MPV_FORMAT_DOUBLE:
      return MpvValue(*static_cast<double*>(property.data));
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING: {
      const char* text = *static_cast<char**>(property.data);
      return text ? MpvValue(text) : MpvValue();
    }
    default:
      return MpvValue();
  }
}

mpv_format to_mpv_format(MpvFormat format) {
  switch (format) {
    case MpvFormat::Flag:
      return MPV_FORMAT_FLAG;
    case MpvFormat::Int64:
      return MPV_FORMAT_INT64;
    case MpvFormat::Double:
      return MPV_FORMAT_DOUBLE;
    case MpvFormat::String:
      return MPV_FORMAT_STRING;
    case MpvFormat::Node:
      break;
  }
  return MPV_FORMAT_NODE;
}

std::string end_reason_text(mpv_end_file_reason reason) {
  switch (reason) {
    case MPV_END_FILE_REASON_EOF:
      return "eof";
    case MPV_END_FILE_REASON_STOP:
      return "stop";
    case MPV_END_FILE_REASON_QUIT:
      return "quit";
    case MPV_END_FILE_REASON_ERROR:
      return "error";
    case MPV_END_FILE_REASON_REDIRECT:
      return "redirect";
  }
  return "unknown";
}

// Asks libmpv for the name of each id until one matches, so names must be spelled its way:
// "end-file" gives MPV_EVENT_END_FILE. The search starts at 1 because 0 is MPV_EVENT_NONE, and ids
// without a name return null and are skipped.
std::optional<mpv_event_id> event_id_for(const std::string& name) {
  for (int id = 1; id < 64; ++id) {
    const char* known = api().event_name(static_cast<mpv_event_id>(id));
    if (known != nullptr && name == known) return static_cast<mpv_event_id>(id);
  }
  return std::nullopt;
}

// Call it only inside a catch block, where std::current_exception still refers to the failure. The
// handlers run on the event thread, where an escaping exception would leave run().
void report_handler_failure(const char* what) {
  std::cerr << "Warning: mpv " << what << " handler failed: " << describe_exception(std::current_exception())
            << '\n';
}

/// Everything the event thread touches; shared with it so it outlives the core object.
struct CoreState {
  // Set before the event thread starts; null again once the core has been destroyed or discarded.
  mpv_handle* handle = nullptr;

  std::mutex wake_mutex;
  std::condition_variable wake;
  // Remembers a wakeup that comes while the event thread is busy, when notify_one has no waiter to
  // reach. Guarded by wake_mutex, as are stop and destroy_on_exit.
  bool woken = false;
  bool stop = false;
  // Set when the core is terminated from its own event thread, which then destroys the handle as
  // its last act.
  bool destroy_on_exit = false;
  // The first to set it owns the ending of the core; from then on live_handle refuses further
  // calls.
  std::atomic<bool> terminated{false};
  // Holds the id of no thread until run() stores its own, so on_event_thread is false before that.
  std::atomic<std::thread::id> event_thread_id{};
  std::shared_ptr<SpawnedThread> thread;

  std::mutex handler_mutex;
  MpvLogHandler log_handler;
  // Slots are emptied but never removed, which keeps every id already given to libmpv pointing at
  // its own entry.
  std::vector<std::pair<std::string, MpvPropertyHandler>> observers;  // reply id = index + 1
  std::multimap<int, MpvEventHandler> event_handlers;
  // Commands awaiting a reply, with their printed text for the error message. An entry leaves on
  // its reply, on an abort, on a failed start or when the handlers are detached.
  std::map<std::uint64_t, std::pair<std::string, MpvCommandCompletion>> pending;
  std::uint64_t next_reply_id = 1;

  // Runs on an mpv thread: only signals the event thread.
  static void on_wakeup(void* context) {
    auto* state = static_cast<CoreState*>(context);
    {
      // Without the lock the flag could change between the waiter's check and its sleep, and the
      // notification would be lost.
      std::lock_guard lock(state->wake_mutex);
      state->woken = true;
    }
    state->wake.notify_one();
  }

  // Must run when nobody calls wait_event any more: at the end of run(), or in terminate() after
  // the event thread has been waited for. The callback goes first, so libmpv stops using the raw
  // state pointer before the core ends.
  void destroy_handle() {
    if (handle == nullptr) return;
    api().set_wakeup_callback(handle, nullptr, nullptr);
    api().terminate_destroy(handle);
    handle = nullptr;
  }

  /// What delivering `event` to its handler does, with all it needs copied out of the event
  /// (libmpv frees the event's data at the next wait); empty when no handler takes it.
  std::function<void()> delivery(const mpv_event& event) {
    // Each branch copies its handler under handler_mutex and returns a closure that calls it
    // without the lock. A handler may therefore register or detach handlers itself without
    // deadlocking, and a detach does not stop a closure that already holds its copy.
    switch (event.event_id) {
      case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        MpvLogHandler handler;
        {
          std::lock_guard lock(handler_mutex);
          handler = log_handler;
        }
        if (!handler) return {};
        std::string text = message->text ? message->text : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return [handler = std::move(handler), level = std::string(message->level ? message->level : ""),
                prefix = std::string(message->prefix ? message->prefix : ""), text = std::move(text)] {
          try {
            handler(level, prefix, text);
          } catch (...) {
            report_handler_failure("log");
          }
        };
      }
      case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        std::pair<std::string, MpvPropertyHandler> observer;
        {
          std::lock_guard lock(handler_mutex);
          const auto index = event.reply_userdata;
          // Id 1 stands for observers[0]; 0 and ids past the end belong to no observer.
          if (index == 0 || index > observers.size()) return {};
          // The name is copied along with the handler because a registration on another thread may
          // reallocate the vector.
          observer = observers[index - 1];
        }
        if (!observer.second) return {};
        return [observer = std::move(observer), value = property_value(*property)] {
          try {
            observer.second(observer.first, value);
          } catch (...) {
            report_handler_failure("property");
          }
        };
      }
      case MPV_EVENT_COMMAND_REPLY: {
        MpvCommandCompletion completion;
        std::string words;
        {
          std::lock_guard lock(handler_mutex);
          auto found = pending.find(event.reply_userdata);
          // The command was aborted or the handlers were detached, so nobody waits for this reply.
          if (found == pending.end()) return {};
          words = found->second.first;
          completion = std::move(found->second.second);
          // Taking the entry out before the call means a completion runs at most once.
          pending.erase(found);
        }
        if (!completion) return {};
        std::optional<MpvError> error;
        MpvValue reply;
        if (event.error < 0) {
          error = mpv_error(event.error, words);
        } else if (event.data != nullptr) {
          reply = to_value(static_cast<const mpv_event_command*>(event.data)->result);
        }
        return [completion = std::move(completion), error = std::move(error), reply = std::move(reply)] {
          try {
            completion(error, reply);
          } catch (...) {
            report_handler_failure("command reply");
          }
        };
      }
      default:
        break;
    }
    std::vector<MpvEventHandler> handlers;
    {
      std::lock_guard lock(handler_mutex);
      // A multimap keeps equal keys in insertion order, so the handlers of one event run in the
      // order they were registered.
      auto [first, last] = event_handlers.equal_range(static_cast<int>(event.event_id));
      for (auto it = first; it != last; ++it) handlers.push_back(it->second);
    }
    if (handlers.empty()) return {};
    MpvValue record = MpvValue::object();
    record["event"] = api().event_name(event.event_id);
    if (event.event_id == MPV_EVENT_END_FILE && event.data != nullptr) {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      record["reason"] = end_reason_text(end->reason);
      record["error"] = end->error;
      record["error_text"] = end->error < 0 ? api().error_string(end->error) : "";
      record["playlist_entry_id"] = end->playlist_entry_id;
    } else if (event.event_id == MPV_EVENT_START_FILE && event.data != nullptr) {
      record["playlist_entry_id"] = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
    }
    return [handlers = std::move(handlers), record = std::move(record)] {
      for (const auto& handler : handlers) {
        // Caught per handler, so that one failure does not keep the event from the remaining
        // handlers.
        try {
          handler(record);
        } catch (...) {
          report_handler_failure("event");
        }
      }
    };
  }

  void dispatch(const mpv_event& event) {
    if (const auto deliver = delivery(event)) deliver();
  }

  static bool is_failed_load_end(const mpv_event& event) {
    return event.event_id == MPV_EVENT_END_FILE && event.data != nullptr &&
           static_cast<const mpv_event_end_file*>(event.data)->reason == MPV_END_FILE_REASON_ERROR;
  }

  /// Delivers the end of a failed load after the log lines waiting beside it. libmpv hands out
  /// every queued event before any waiting log message, so an event thread that wakes late (a
  /// busy machine) would see the end before the lines that say why the load failed: yt-dlp's
  /// refusal of an age-restricted video, which makes the player retry rather than give up.
  /// Those lines were logged before the end was queued; they go first, then the end and the
  /// events that followed it, in their order; a core being ended meanwhile is given none more,
  /// as the event loop gives it no next event.
  void dispatch_failed_load_end(const mpv_event& end) {
    // For a queue of failed end, start-file and a waiting log line, the handlers see the log line,
    // the end, then start-file. The end is converted first because the next wait_event invalidates
    // it.
    std::vector<std::function<void()>> held{delivery(end)};
    while (!stopping()) {
      mpv_event* event = api().wait_event(handle, 0);
      if (event->event_id == MPV_EVENT_NONE) break;
      if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
        dispatch(*event);
      } else {
        // Building the delivery already takes a command's entry out of pending, though its
        // completion runs only after the drain. The result may be empty, hence the test before the
        // call below.
        held.push_back(delivery(*event));
      }
    }
    for (const auto& deliver : held) {
      // Asked before every delivery, since the previous handler may itself have terminated the
      // core.
      if (stopping()) return;
      if (deliver) deliver();
    }
  }

  [[nodiscard]] bool stopping() {
    std::lock_guard lock(wake_mutex);
    return stop;
  }

  // Sleeps until signalled, then drains the queue without blocking. Stop is checked between
  // events, so termination waits for the handler in progress at most, not for the rest of the
  // queue.
  void run() {
    event_thread_id = std::this_thread::get_id();
    for (;;) {
      {
        std::unique_lock lock(wake_mutex);
        wake.wait(lock, [this] { return woken || stop; });
        if (stop) break;
        // Cleared before the drain: a wakeup that comes during it sets the flag again and causes
        // another pass, so no event is left lying.
        woken = false;
      }
      while (!stopping()) {
        // A timeout of 0 returns at once, with MPV_EVENT_NONE when the queue is empty. The event
        // belongs to libmpv and lasts only until the next call.
        mpv_event* event = api().wait_event(handle, 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        if (is_failed_load_end(*event)) {
          dispatch_failed_load_end(*event);
          break;  // drained; a later event wakes the thread again
        }
        dispatch(*event);
      }
    }
    bool destroy_here = false;
    {
      std::lock_guard lock(wake_mutex);
      destroy_here = destroy_on_exit;
    }
    // The handle is not used after this on the event thread; otherwise terminate() destroys it
    // once this thread has returned.
    if (destroy_here) destroy_handle();
  }
};

// The caller's side of a core. It shares CoreState with the event thread, so this object may be
// released from within a handler while run() still works on the state.
class LibMpvCore final : public MpvCore {
 public:
  explicit LibMpvCore(std::shared_ptr<CoreState> state) : state_(std::move(state)) {}
  // Blocks until the core has ended, unless the last reference goes on the event thread or the
  // core was terminated before.
  ~LibMpvCore() override { terminate(); }

  // Lists of pairs go as a node map, so a comma or "=" inside a value is not read as a separator;
  // other values go as text. The name is passed as given, without the underscore conversion of
  // create_core.
  void set_option(const std::string& name, const MpvOptionValue& value) override {
    mpv_handle* handle = live_handle();
    int result = 0;
    if (const auto* pairs = std::get_if<MpvKeyValueList>(&value)) {
      TextNode node(*pairs);
      result = api().set_property(handle, name.c_str(), MPV_FORMAT_NODE, node.get());
    } else {
      result = api().set_property_string(handle, name.c_str(), mpv_option_text(value).c_str());
    }
    if (result < 0) throw mpv_error(result, name);
  }

  // The node is released on both paths, including the throw, after its contents have been copied.
  MpvValue get_property(const std::string& name) override {
    OwnedNode node;
    const int result = api().get_property(live_handle(), name.c_str(), MPV_FORMAT_NODE, node.get());
    if (result < 0) throw mpv_error(result, name);
    return to_value(*node.get());
  }

  void observe_property(const std::string& name, MpvFormat format, MpvPropertyHandler handler) override {
    mpv_handle* handle = live_handle();
    std::uint64_t id = 0;
    {
      // The observer is stored before libmpv hears of it, because the first change event may reach
      // the event thread before observe_property returns.
      std::lock_guard lock(state_->handler_mutex);
      state_->observers.emplace_back(name, std::move(handler));
      id = state_->observers.size();
    }
    const int result = api().observe_property(handle, id, name.c_str(), to_mpv_format(format));
    if (result < 0) {
      std::lock_guard lock(state_->handler_mutex);
      // Emptied rather than erased: with ids 1, 2 and 3 in use, erasing the second slot would send
      // the events of id 3 to nobody.
      state_->observers[id - 1].second = nullptr;
      throw mpv_error(result, name);
    }
  }

  // Only records the handler; libmpv is told nothing. Several handlers may share an event, and an
  // unknown name throws.
  void on_event(const std::string& event_name, MpvEventHandler handler) override {
    const auto id = event_id_for(event_name);
    if (!id) throw MpvError(MPV_ERROR_INVALID_PARAMETER, "unknown mpv event: " + event_name);
    std::lock_guard lock(state_->handler_mutex);
    state_->event_handlers.emplace(static_cast<int>(*id), std::move(handler));
  }

  // Waits for libmpv to finish the command. All arguments go as text, so "seek" with the integer 5
  // is sent as the words "seek" and "5".
  MpvValue command(const std::vector<MpvCommandArg>& args) override {
    TextNode words(texts(args));
    OwnedNode result;
    const int code = api().command_node(live_handle(), words.get(), result.get());
    if (code < 0) throw mpv_error(code, printed_command(args));
    return to_value(*result.get());
  }

  std::uint64_t command_async(const std::vector<MpvCommandArg>& args,
                              MpvCommandCompletion completion) override {
    mpv_handle* handle = live_handle();
    std::uint64_t id = 0;
    {
      std::lock_guard lock(state_->handler_mutex);
      id = state_->next_reply_id++;
      // Stored before the command is sent, since its reply may be handled on the event thread
      // before this method returns.
      state_->pending.emplace(id, std::make_pair(printed_command(args), std::move(completion)));
    }
    TextNode words(texts(args));
    const int code = api().command_node_async(handle, id, words.get());
    if (code < 0) {
      std::lock_guard lock(state_->handler_mutex);
      // The completion is dropped uncalled; the exception is the only report of a command that
      // could not be started.
      state_->pending.erase(id);
      throw mpv_error(code, printed_command(args));
    }
    return id;
  }

  void abort_async(std::uint64_t id) override {
    {
      std::lock_guard lock(state_->handler_mutex);
      // An id that is unknown, answered or already aborted needs no request. Otherwise the entry
      // is gone by now, so a reply that still arrives finds no completion.
      if (state_->pending.erase(id) == 0) return;
    }
    // live_handle throws for a terminated core, which has no command left to abort.
    try {
      api().abort_async_command(live_handle(), id);
    } catch (...) {
    }
  }

  void detach_handlers() override {
    std::lock_guard lock(state_->handler_mutex);
    state_->log_handler = nullptr;
    // The slots stay because libmpv goes on sending changes under their ids; delivery ignores an
    // empty handler.
    for (auto& observer : state_->observers) observer.second = nullptr;
    state_->event_handlers.clear();
    state_->pending.clear();
  }

  // Only the first call does the work; a later one returns at once, even if the core is still
  // ending. Off the event thread it blocks until the running handler and libmpv's own shutdown are
  // done.
  void terminate() override {
    if (state_->terminated.exchange(true)) return;
    const bool on_thread = on_event_thread();
    {
      // Both flags change under one lock, so run() cannot see the stop without learning who
      // destroys the handle.
      std::lock_guard lock(state_->wake_mutex);
      state_->stop = true;
      state_->destroy_on_exit = on_thread;
    }
    state_->wake.notify_one();
    // The event thread cannot wait for itself; run() destroys the handle once the current handler
    // has returned.
    if (on_thread) return;
    // There is no thread if spawn threw in create_core; the core's destructor then still ends the
    // handle here.
    if (state_->thread) state_->thread->wait();
    state_->destroy_handle();
  }

  bool on_event_thread() const override {
    return state_->event_thread_id.load() == std::this_thread::get_id();
  }

 private:
  mpv_handle* live_handle() const {
    if (state_->terminated.load() || state_->handle == nullptr)
      throw MpvError(MPV_ERROR_UNINITIALIZED, "mpv core was terminated");
    return state_->handle;
  }

  static std::vector<std::string> texts(const std::vector<MpvCommandArg>& args) {
    std::vector<std::string> words;
    words.reserve(args.size());
    for (const auto& arg : args) words.push_back(arg_text(arg));
    return words;
  }

  std::shared_ptr<CoreState> state_;
};

}  // namespace

// Gives the text form of an option: true becomes "yes", and the pairs a=1 and b=2 become
// "a=1,b=2". Keys and values are joined without escaping.
std::string mpv_option_text(const MpvOptionValue& value) {
  if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "yes" : "no";
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (const auto* real = std::get_if<double>(&value)) return number_text(*real);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  std::string joined;
  for (const auto& [key, item] : std::get<MpvKeyValueList>(value)) {
    if (!joined.empty()) joined += ',';
    joined += key + '=' + item;
  }
  return joined;
}

// Turns "audio_display" into "audio-display", the way libmpv spells its option names.
std::string mpv_option_name(std::string name) {
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

// Text for messages only; libmpv gets the words from arg_text. "seek" with 5 prints as ('seek',
// 5), and a single word keeps a trailing comma, as in ('stop',).
std::string printed_command(const std::vector<MpvCommandArg>& args) {
  std::string text = "(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ", ";
    if (const auto* word = std::get_if<std::string>(&args[i])) {
      text += "'" + *word + "'";
    } else if (const auto* integer = std::get_if<std::int64_t>(&args[i])) {
      text += std::to_string(*integer);
    } else {
      text += to_text(MpvValue(std::get<double>(args[i])));
    }
  }
  if (args.size() == 1) text += ",";
  return text + ")";
}

// The order matters: options and the configurer come before initialize, and the event thread
// starts last, so the state is filled in without locks until then. A failing step gives the handle
// up and throws.
std::shared_ptr<MpvCore> LibMpvLayer::create_core(const std::vector<MpvOption>& options,
                                                  MpvLogHandler log_handler,
                                                  const MpvCoreConfigurer& configure) {
  auto state = std::make_shared<CoreState>();
  state->handle = api().create();
  if (state->handle == nullptr) throw MpvError(std::nullopt, "mpv_create failed");
  auto discard = [&] {
    api().destroy(state->handle);
    state->handle = nullptr;
    // Makes the destructor of a core already built on this state do nothing, so the handle is not
    // destroyed twice.
    state->terminated = true;
  };
  auto fail = [&](int code, const std::string& what) {
    discard();
    throw mpv_error(code, what);
  };
  // Set ahead of the caller's options, so one of them can still override it.
  api().set_option_string(state->handle, "audio-display", "no");
  for (const auto& [name, value] : options) {
    if (std::holds_alternative<MpvKeyValueList>(value)) {
      TextNode node(std::get<MpvKeyValueList>(value));
      const int code =
          api().set_option(state->handle, mpv_option_name(name).c_str(), MPV_FORMAT_NODE, node.get());
      if (code < 0) fail(code, name);
    } else {
      const int code = api().set_option_string(state->handle, mpv_option_name(name).c_str(),
                                               mpv_option_text(value).c_str());
      if (code < 0) fail(code, name);
    }
  }
  auto core = std::make_shared<LibMpvCore>(state);
  if (configure) {
    // Before initialization libmpv takes a property set as the option of that name.
    try {
      // No event thread exists yet; handlers registered here receive their events once it runs.
      configure(*core);
    } catch (...) {
      discard();
      throw;
    }
  }
  if (const int code = api().initialize(state->handle); code < 0) fail(code, "initialize");
  if (log_handler) {
    // Stored before messages are requested and before the thread starts, so no line can arrive
    // without its handler.
    state->log_handler = std::move(log_handler);
    api().request_log_messages(state->handle, "terminal-default");
  }
  state->woken = true;  // drain what was queued before the callback was set
  api().set_wakeup_callback(state->handle, &CoreState::on_wakeup, state.get());
  // The closure's own reference keeps the state alive until run() has returned, even if the core
  // object goes first.
  state->thread = spawn("MpvEvents", [state] { state->run(); });
  return core;
}

}  // namespace vt::player
