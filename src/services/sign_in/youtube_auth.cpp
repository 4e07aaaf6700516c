// SPDX-License-Identifier: MIT
#include "services/sign_in/youtube_auth.h"

#include "base/thread_starts.h"
#include "base/utf8.h"
#include "core/config.h"
#include "core/translations.h"
#include "services/sign_in/oauth_token_client.h"
#include "services/youtube/read.h"
#include "utils/error_logger.h"
#include "utils/text_utils.h"

namespace vt::services {
namespace {

std::mutex& instance_lock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<YouTubeAuthManager>& instance() {
  static std::shared_ptr<YouTubeAuthManager> registered;
  return registered;
}
std::atomic<bool>& instance_registered() {
  static std::atomic<bool> registered{false};
  return registered;
}

std::vector<std::string> api_scopes() {
  return {config::YOUTUBE_API_SCOPES.begin(), config::YOUTUBE_API_SCOPES.end()};
}

void discard_notification(const std::string&) {}

std::atomic<int>& refused_sign_in_count() {
  static std::atomic<int> count{0};
  return count;
}

/// The account's name as the window shows and says it: no control or text-direction
/// character, white space as single blanks, at most ACCOUNT_NAME_MAX_CHARACTERS characters;
/// none when nothing is left.
std::optional<std::string> shown_account_name(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  const std::string cleaned = utf8::collapse_white_space(without_hidden_controls(*raw));
  const std::string_view kept = utf8::strip(utf8::first_characters(cleaned, ACCOUNT_NAME_MAX_CHARACTERS));
  if (kept.empty()) return std::nullopt;
  return std::string(kept);
}

}  // namespace

std::shared_ptr<YouTubeAuthManager> YouTubeAuthManager::get_instance(TextCallback speak_callback,
                                                                     TextCallback status_update_callback,
                                                                     AuthManagerOptions options) {
  std::lock_guard lock(instance_lock());
  if (!instance()) {
    if (!speak_callback || !status_update_callback) {
      throw Error(ErrorKind::InvalidValue,
                  "speak_callback and status_update_callback must be provided for the first instantiation.");
    }
    instance() = std::make_shared<YouTubeAuthManager>(std::move(speak_callback),
                                                      std::move(status_update_callback), std::move(options));
    instance_registered() = true;
  }
  return instance();
}

void YouTubeAuthManager::reset_instance_for_testing() {
  std::lock_guard lock(instance_lock());
  instance().reset();
  instance_registered() = false;
}

YouTubeAuthManager::YouTubeAuthManager(TextCallback speak_callback, TextCallback status_update_callback,
                                       AuthManagerOptions options)
    : options_(std::move(options)),
      speak_(std::move(speak_callback)),
      status_update_(std::move(status_update_callback)),
      token_store_(
          options_.token_file.empty() ? config::TOKEN_FILE() : options_.token_file,
          options_.legacy_token_file.empty() ? config::LEGACY_TOKEN_FILE() : options_.legacy_token_file,
          api_scopes(), options_.store) {
  if (instance_registered()) throw Error("Singleton cannot be re-instantiated.");
  if (!options_.dispatcher)
    throw Error(ErrorKind::InvalidValue, "The auth manager needs the GUI thread's dispatcher.");
  if (options_.client_secret_url.empty()) options_.client_secret_url = config::CLIENT_SECRET_URL();
  if (options_.client_secret_file.empty()) options_.client_secret_file = default_client_secret_file();
  if (options_.trusted_oauth_hosts.empty()) options_.trusted_oauth_hosts = default_trusted_oauth_hosts();
  try {
    (void)load_credentials(false);
  } catch (...) {
    // Writing a token read from the backup or the legacy file back failed. The program still
    // comes up, with the credentials that were read; the next save tries the file again.
    ErrorLogger::exception("Failed to write the loaded OAuth credentials back at start-up");
  }
}

YouTubeAuthManager::~YouTubeAuthManager() = default;

bool YouTubeAuthManager::is_logged_in() const {
  std::lock_guard lock(credentials_lock_);
  return credentials_ && credentials_->valid() && youtube_service_;
}

bool YouTubeAuthManager::has_sign_in() const {
  std::lock_guard lock(credentials_lock_);
  return credentials_ && (credentials_->can_refresh() || credentials_->valid());
}

std::shared_ptr<security::OAuthCredentials> YouTubeAuthManager::credentials() const {
  std::lock_guard lock(credentials_lock_);
  return credentials_;
}

ServicePtr YouTubeAuthManager::youtube_service() const {
  std::lock_guard lock(credentials_lock_);
  return youtube_service_;
}

std::optional<std::string> YouTubeAuthManager::account_name() const {
  std::lock_guard lock(credentials_lock_);
  return credentials_ ? shown_account_name(credentials_->account_name()) : std::nullopt;
}

int YouTubeAuthManager::auth_generation() const {
  std::lock_guard lock(credentials_lock_);
  return auth_generation_;
}

ClientConfigStatus YouTubeAuthManager::client_config_status() const {
  ClientConfigStatus status;
  status.file = options_.client_secret_file;
  if (client_config_file_present(status.file)) {
    status.source = ClientConfigSource::LocalFile;
    try {
      (void)read_client_config_file(status.file, options_.trusted_oauth_hosts);
    } catch (const ClientConfigFileError&) {
      status.usable = false;
    }
  } else {
    status.usable = !server_config_failed_.load();
  }
  return status;
}

std::optional<Record> YouTubeAuthManager::fetch_client_config() {
  if (client_config_file_present(options_.client_secret_file)) {
    try {
      return read_client_config_file(options_.client_secret_file, options_.trusted_oauth_hosts);
    } catch (const ClientConfigFileError& e) {
      ErrorLogger::warning(std::string("The OAuth client file cannot be used: ") + e.what());
      announce("auth_local_config_invalid");
      return std::nullopt;
    }
  }
  try {
    Record config = download_client_config(options_.client_secret_url, options_.http);
    server_config_failed_ = false;
    return config;
  } catch (const ClientConfigFetchError& error) {
    ErrorLogger::warning(std::string("The OAuth client configuration could not be had: ") + error.what());
    server_config_failed_ = true;
    // A server that answered without a configuration is no connection problem: the sign-in's
    // outcome says the one true reason (no OAuth client from the server, and what to do).
    if (!error.answered()) announce("auth_connect_failed");
  } catch (const ClientConfigInvalidError&) {
    server_config_failed_ = true;
    announce("auth_config_invalid");
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Notifications and results

void YouTubeAuthManager::post_speak(const std::string& text) {
  TextCallback speak;
  {
    std::lock_guard lock(notify_lock_);
    speak = speak_;
  }
  if (speak) options_.dispatcher->post([speak, text] { speak(text); });
}

void YouTubeAuthManager::post_status(const std::string& text) {
  TextCallback status;
  {
    std::lock_guard lock(notify_lock_);
    status = status_update_;
  }
  if (status) options_.dispatcher->post([status, text] { status(text); });
}

void YouTubeAuthManager::announce(const std::string& key) {
  const std::string text = vt::_(key);
  post_speak(text);
  post_status(text);
}

void YouTubeAuthManager::deliver(const AuthCallback& callback, bool result) {
  if (!callback.resolve() || is_shutdown_) return;
  // The owner is asked again on the GUI thread: it may have gone while the call waited.
  options_.dispatcher->post([callback, result] {
    if (const auto callable = callback.resolve()) callable(result);
  });
}

// ---------------------------------------------------------------------------------------------
// Loading, refreshing and saving

namespace {

/// The token endpoint refused the sign-in of `error` for good (a RefreshError saying
/// "invalid_grant" or "invalid_client").
bool sign_in_refused(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const security::RefreshError& refresh) {
    return refresh.sign_in_refused();
  } catch (...) {
    return false;
  }
}

/// The channel name of the account `service` is signed in to: one read of the account's own
/// channel, without repeats (the sign-in has just reached Google; a failure only leaves the
/// name out). None when it cannot be had.
std::optional<std::string> read_account_name(const ServicePtr& service) {
  if (!service) return std::nullopt;
  try {
    const Record response =
        service->list("channels", {{"part", "snippet"}, {"mine", "true"}, {"maxResults", "1"}}).execute(0);
    const Record* items = find_value(response, "items");
    if (items == nullptr || !items->is_array() || items->empty()) return std::nullopt;
    const Record& snippet = object_of(items->front(), "snippet");
    const Record* title = find_value(snippet, "title");
    if (title == nullptr || !title->is_string() || utf8::strip(title->get_ref<const std::string&>()).empty())
      return std::nullopt;
    return cleaned_api_field(snippet, "title");
  } catch (const std::exception& error) {
    // The sign-in itself has worked; it is only said without the name.
    ErrorLogger::warning(std::string("The signed-in account's channel could not be read: ") + error.what());
  } catch (...) {
    ErrorLogger::warning("The signed-in account's channel could not be read");
  }
  return std::nullopt;
}

}  // namespace

bool YouTubeAuthManager::load_credentials(bool allow_refresh) {
  std::shared_ptr<security::OAuthCredentials> loaded_credentials;
  ServicePtr stale_service;
  bool loaded = false;
  int generation = 0;
  {
    std::lock_guard lock(credentials_lock_);
    loaded = load_encrypted_credentials();
    if (!loaded) loaded = load_legacy_credentials();
    loaded_credentials = credentials_;
    generation = auth_generation_;
    if (!loaded || !loaded_credentials) {
      stale_service = std::move(youtube_service_);
      youtube_service_.reset();
      credentials_.reset();
    }
  }
  if (stale_service || !loaded || !loaded_credentials) {
    close_service(stale_service);
    return false;
  }
  std::optional<std::string> seen_token;
  bool needs_refresh = false;
  try {
    const auto refresh_token = loaded_credentials->refresh_token();
    needs_refresh = loaded_credentials->expired() && refresh_token && !refresh_token->empty();
    seen_token = loaded_credentials->access_token();
  } catch (...) {
    ErrorLogger::exception("Credential refresh handling failed");
    return false;
  }
  if (!needs_refresh || !allow_refresh) return true;

  try {
    loaded_credentials->refresh_unless_renewed(make_token_refresher(HttpClient(options_.http)), seen_token);
  } catch (...) {
    ErrorLogger::exception("Failed to refresh OAuth credentials");
    const bool refused = sign_in_refused(std::current_exception());
    ServicePtr to_close;
    bool signed_out = false;
    {
      std::lock_guard lock(credentials_lock_);
      if (credentials_ == loaded_credentials) {
        to_close = std::move(youtube_service_);
        youtube_service_.reset();
        // The account took the sign-in back (revoked, its refresh token expired, or the client
        // withdrawn): no later refresh can work, so it ends as a sign-out does, token files and
        // all, instead of failing the same way at every start. Any other failure (no network,
        // the endpoint down) keeps the sign-in, held and in its files, for a retry.
        if (refused) {
          credentials_.reset();
          (void)remove_token_files();
          if (token_store_.remove_failed())
            ErrorLogger::warning("The withdrawn sign-in could not be deleted.");
          signed_out = true;
        }
      }
    }
    close_service(to_close);
    if (signed_out) announce_withdrawn_sign_in();
    return false;
  }
  std::lock_guard lock(credentials_lock_);
  // A sign-in, sign-out or shutdown during the refresh voids it: nothing is saved or kept.
  if (is_shutdown_ || generation != auth_generation_ || credentials_ != loaded_credentials) return false;
  return token_store_.save(loaded_credentials);
}

bool YouTubeAuthManager::load_encrypted_credentials() {
  auto [record, source] = token_store_.load_encrypted();
  if (!record) return false;
  std::lock_guard lock(credentials_lock_);
  credentials_ = record;
  if (source != token_store_.token_file()) (void)save_credentials();
  return true;
}

bool YouTubeAuthManager::load_legacy_credentials() {
  auto record = token_store_.load_legacy();
  if (!record) return false;
  std::lock_guard lock(credentials_lock_);
  credentials_ = record;
  (void)save_credentials();  // a failed write throws here, so the legacy file survives it
  token_store_.remove_legacy();
  return true;
}

bool YouTubeAuthManager::save_credentials() {
  std::lock_guard lock(credentials_lock_);
  return token_store_.save(credentials_);
}

bool YouTubeAuthManager::remove_token_files() { return token_store_.remove_all(); }

// ---------------------------------------------------------------------------------------------
// Services

void YouTubeAuthManager::close_service(const ServicePtr& service) {
  if (!service) return;
  try {
    service->close();
  } catch (...) {
    ErrorLogger::exception("Failed to close YouTube service");
  }
}

ServicePtr YouTubeAuthManager::create_service(
    const std::shared_ptr<security::OAuthCredentials>& credentials) {
  try {
    if (options_.service_factory) {
      auto service = options_.service_factory(credentials);
      if (!service) throw Error("The service factory built no service.");
      return service;
    }
    // A request of this service that meets a refusal for good ends this sign-in; the service
    // holds the manager and the credentials weakly, so neither is kept alive by it.
    ApiSettings api = options_.api;
    api.on_sign_in_refused = [weak = weak_from_this(),
                              held = std::weak_ptr<security::OAuthCredentials>(credentials)] {
      if (const auto self = weak.lock()) self->end_refused_sign_in(held.lock());
    };
    return std::make_shared<YoutubeApiService>(credentials, std::move(api));
  } catch (...) {
    ErrorLogger::exception("Failed to build YouTube authenticated service");
    announce("auth_service_error");
    return nullptr;
  }
}

bool YouTubeAuthManager::build_service() {
  std::shared_ptr<security::OAuthCredentials> current;
  {
    std::lock_guard lock(credentials_lock_);
    current = credentials_;
  }
  if (!current || !current->valid()) return false;
  ServicePtr service = create_service(current);
  if (!service) return false;
  ServicePtr previous;
  {
    std::lock_guard lock(credentials_lock_);
    if (credentials_ != current) {
      close_service(service);
      return false;
    }
    previous = youtube_service_;
    youtube_service_ = service;
  }
  if (previous != service) close_service(previous);
  return true;
}

void YouTubeAuthManager::end_refused_sign_in(const std::shared_ptr<security::OAuthCredentials>& refused) {
  ServicePtr to_close;
  {
    std::lock_guard lock(credentials_lock_);
    // Another request that met the same refusal ended it already, or a sign-in, a sign-out or
    // shutdown replaced it: nothing more to end, nothing more to say.
    if (is_shutdown_ || !refused || credentials_ != refused) return;
    to_close = std::move(youtube_service_);
    youtube_service_.reset();
    credentials_.reset();
    (void)remove_token_files();
    if (token_store_.remove_failed()) ErrorLogger::warning("The withdrawn sign-in could not be deleted.");
  }
  ErrorLogger::warning("The account refused the sign-in for good; it ends as a sign-out does.");
  close_service(to_close);
  announce_withdrawn_sign_in();
}

int YouTubeAuthManager::refused_sign_ins() { return refused_sign_in_count().load(); }

void YouTubeAuthManager::announce_withdrawn_sign_in() {
  ++refused_sign_in_count();
  announce("auth_sign_in_expired");
  if (options_.sign_in_withdrawn && !is_shutdown_) options_.dispatcher->post(options_.sign_in_withdrawn);
}

ServicePtr YouTubeAuthManager::get_authenticated_service() {
  {
    std::lock_guard lock(credentials_lock_);
    if (credentials_ && credentials_->valid() && youtube_service_) return youtube_service_;
  }
  if (is_main_thread()) {
    // The GUI thread never waits for the network: the preparation loads, refreshes and builds
    // on its worker, and the next call finds the service.
    if (!is_shutdown_) prepare_authenticated_service_async();
    return nullptr;
  }
  return get_authenticated_service_blocking();
}

ServicePtr YouTubeAuthManager::get_authenticated_service_blocking() {
  std::lock_guard prepare(service_prepare_lock_);
  {
    std::lock_guard lock(credentials_lock_);
    if (credentials_ && credentials_->valid() && youtube_service_) return youtube_service_;
  }
  if (!load_credentials(true)) return nullptr;
  {
    std::lock_guard lock(credentials_lock_);
    if (!credentials_ || !credentials_->valid()) return nullptr;
  }
  if (!build_service()) return nullptr;
  std::lock_guard lock(credentials_lock_);
  return youtube_service_;
}

void YouTubeAuthManager::prepare_authenticated_service_async(AuthCallback callback) {
  {
    std::lock_guard lock(prepare_lock_);
    // A caller arriving while a preparation runs waits for its outcome instead of losing it.
    prepare_waiters_.push_back(std::move(callback));
    if (prepare_in_progress_) return;
    prepare_in_progress_ = true;
  }
  auto self = shared_from_this();
  const auto finish = [self](bool ready) {
    std::vector<AuthCallback> waiters;
    {
      std::lock_guard lock(self->prepare_lock_);
      self->prepare_in_progress_ = false;
      waiters.swap(self->prepare_waiters_);
    }
    for (const AuthCallback& waiter : waiters) self->deliver(waiter, ready);
  };
  spawn_or_else(
      "AuthServicePrepare",
      [self, finish] {
        bool ready = false;
        try {
          ready = self->get_authenticated_service_blocking() != nullptr;
        } catch (...) {
          // For instance the refreshed token could not be written: the preparation reports false
          // instead of letting the failure reach the start-up error box.
          ErrorLogger::exception("Failed to prepare the YouTube service");
        }
        finish(ready);
      },
      [finish](const std::string& reason) {
        // No thread: the waiters hear false now rather than never, and a later call tries again.
        ErrorLogger::error("Failed to start the YouTube service preparation: " + reason);
        finish(false);
      });
}

bool YouTubeAuthManager::wait_for_service(AuthCallback callback) {
  if (is_shutdown_) return false;
  bool stored = false;
  {
    std::lock_guard lock(credentials_lock_);
    stored = credentials_ != nullptr;
  }
  if (!stored) {
    std::lock_guard lock(prepare_lock_);
    if (!prepare_in_progress_) return false;
  }
  // A preparation that ended between the look and this call is started again: with a service
  // already built it answers true at once.
  prepare_authenticated_service_async(std::move(callback));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Sign-in, sign-out, shutdown

void YouTubeAuthManager::cancel_pending_flow() {
  std::shared_ptr<OAuthFlowCancel> pending;
  {
    std::lock_guard lock(credentials_lock_);
    pending = std::move(pending_flow_);
    pending_flow_.reset();
  }
  if (pending) pending->cancel();
}

void YouTubeAuthManager::login(AuthCallback callback_on_finish) {
  int login_generation = 0;
  std::shared_ptr<security::OAuthCredentials> old_credentials;
  ServicePtr old_service;
  auto cancel = std::make_shared<OAuthFlowCancel>();
  std::shared_ptr<OAuthFlowCancel> previous;
  {
    std::lock_guard lock(credentials_lock_);
    login_generation = ++auth_generation_;
    old_credentials = credentials_;
    old_service = youtube_service_;
    previous = std::move(pending_flow_);
    pending_flow_ = cancel;
  }
  // An abandoned browser step would otherwise keep its server and thread until the time limit.
  if (previous) previous->cancel();
  auto self = shared_from_this();
  spawn_or_else(
      "OAuthSignIn",
      [self, login_generation, old_credentials, old_service, callback_on_finish, cancel] {
        self->login_thread_target(login_generation, old_credentials, old_service, callback_on_finish, cancel);
      },
      [this, callback_on_finish, cancel](const std::string& reason) {
        // No thread: the sign-in fails as its flow would, and is asked again from the start.
        ErrorLogger::error("The sign-in could not start: " + reason);
        {
          std::lock_guard lock(credentials_lock_);
          if (pending_flow_ == cancel) pending_flow_.reset();
        }
        announce("auth_login_error");
        deliver(callback_on_finish, false);
      });
}

void YouTubeAuthManager::login_thread_target(int login_generation,
                                             std::shared_ptr<security::OAuthCredentials> old_credentials,
                                             ServicePtr old_service, AuthCallback callback,
                                             std::shared_ptr<OAuthFlowCancel> cancel) {
  bool flow_success = false;
  bool login_committed = false;
  const auto forget_flow = [&] {
    std::lock_guard lock(credentials_lock_);
    if (pending_flow_ == cancel) pending_flow_.reset();
  };
  try {
    announce("auth_connecting");
    const std::optional<Record> client_config = fetch_client_config();
    if (!client_config) {
      forget_flow();
      return deliver(callback, false);
    }
    InstalledAppFlowOptions flow_options;
    flow_options.scopes = api_scopes();
    flow_options.http = options_.http;
    flow_options.wait_limit = options_.browser_wait_limit;
    InstalledAppFlow flow(parse_client_config(*client_config, options_.trusted_oauth_hosts), flow_options);
    announce("auth_browser_prompt");
    std::shared_ptr<security::OAuthCredentials> creds;
    try {
      creds = flow.run(cancel);
    } catch (...) {
      // A newer sign-in, a sign-out or shutdown stopped the wait: it is no failure of ours.
      if (cancel->cancelled()) {
        forget_flow();
        return deliver(callback, false);
      }
      throw;
    }
    forget_flow();
    {
      std::lock_guard lock(credentials_lock_);
      if (auth_generation_ != login_generation) return deliver(callback, false);
    }
    if (!creds || !creds->can_refresh()) {
      // Google answered without lasting access: the sign-in would end with its access token
      // within the hour and the file would be refused at the next start. Nothing is kept.
      ErrorLogger::warning("The sign-in brought no refresh token; it is not kept.");
      announce("auth_no_refresh_token");
      return deliver(callback, false);
    }
    ServicePtr replacement = create_service(creds);
    if (!replacement) {
      announce("auth_partial_success");
    } else {
      // Which account the browser signed in to: a code completed with another account's
      // sign-in is noticed at once, and the name is kept with the token for every later run.
      creds->set_account_name(shown_account_name(read_account_name(replacement)));
      ServicePtr previous;
      {
        std::lock_guard lock(credentials_lock_);
        if (auth_generation_ != login_generation) {
          close_service(replacement);
          return deliver(callback, false);
        }
        if (!token_store_.save(creds)) {
          close_service(replacement);
          throw Error(ErrorKind::Io, "Failed to persist OAuth credentials");
        }
        previous = youtube_service_;
        credentials_ = creds;
        youtube_service_ = replacement;
        login_committed = true;
      }
      if (previous != replacement) close_service(previous);
      flow_success = true;
      post_speak(vt::_("auth_logged_in"));
      post_status(vt::_("logged_in"));
    }
  } catch (...) {
    ErrorLogger::exception("Unexpected error during OAuth login flow");
    announce("auth_login_error");
    forget_flow();
    std::lock_guard lock(credentials_lock_);
    if (!login_committed && auth_generation_ == login_generation) {
      credentials_ = old_credentials;
      youtube_service_ = old_service;
    }
  }
  deliver(callback, flow_success);
}

void YouTubeAuthManager::logout(bool silent) {
  bool old_creds_existed = false;
  bool token_removed = false;
  ServicePtr old_service;
  std::shared_ptr<OAuthFlowCancel> pending;
  {
    std::lock_guard lock(credentials_lock_);
    ++auth_generation_;
    old_creds_existed = credentials_ != nullptr;
    old_service = std::move(youtube_service_);
    youtube_service_.reset();
    credentials_.reset();
    token_removed = remove_token_files();
    if (token_store_.remove_failed() && !silent) announce("auth_logout_error");
    pending = std::move(pending_flow_);
    pending_flow_.reset();
  }
  if (pending) pending->cancel();
  if (!silent) {
    if (old_creds_existed || token_removed) {
      post_speak(vt::_("auth_logout_success"));
      post_status(vt::_("logout_complete"));
    } else {
      announce("auth_already_logged_out");
    }
  }
  close_service(old_service);
}

void YouTubeAuthManager::shutdown() {
  ServicePtr service;
  {
    std::lock_guard lock(credentials_lock_);
    is_shutdown_ = true;
    ++auth_generation_;
    service = std::move(youtube_service_);
    youtube_service_.reset();
    std::lock_guard notify(notify_lock_);
    speak_ = discard_notification;
    status_update_ = discard_notification;
  }
  cancel_pending_flow();
  close_service(service);
  std::lock_guard lock(instance_lock());
  if (instance().get() == this) {
    instance().reset();
    instance_registered() = false;
  }
}

}  // namespace vt::services
