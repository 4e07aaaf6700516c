// SPDX-License-Identifier: MIT
// The one owner of the signed-in account: its OAuth credentials, the sealed token files and the
// authorised Data API service every API caller goes through; the interactive sign-in and the
// sign-out.
//
// Lock order, outermost first: the instance lock, the service-preparation lock, the
// (reentrant) credentials lock, the token store's own lock; the preparation flag's lock and the
// notification lock are leaves. No network exchange runs under the credentials lock and no
// callback runs under any lock: messages and results reach the GUI thread only through the
// dispatcher.
//
// The authentication generation rises at every sign-in start, sign-out and shutdown; a refresh
// or sign-in that started in an older generation commits nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/dispatcher.h"
#include "base/thread_annotations.h"
#include "security/oauth_credentials.h"
#include "security/token_store.h"
#include "services/sign_in/oauth_client_source.h"
#include "services/sign_in/oauth_installed_flow.h"
#include "services/youtube/api.h"

namespace vt::services {

/// A one-shot completion callback taking the outcome. Made from a member of an object owned by
/// a shared_ptr, it holds the object weakly: once the object is gone the result is dropped.
class AuthCallback {
 public:
  AuthCallback() = default;
  /// A callable held strongly.
  AuthCallback(std::function<void(bool)> callable) : callable_(std::move(callable)) {}  // NOLINT
  template <typename T>
  static AuthCallback weak(const std::shared_ptr<T>& owner, void (T::*member)(bool)) {
    AuthCallback callback;
    std::weak_ptr<T> weak_owner = owner;
    callback.owner_ = weak_owner;
    callback.weakly_held_ = true;
    callback.callable_ = [weak_owner, member](bool result) {
      if (const auto strong = weak_owner.lock()) ((*strong).*member)(result);
    };
    return callback;
  }
  /// The callable, or none when there is none or its owner is gone.
  [[nodiscard]] std::function<void(bool)> resolve() const {
    if (weakly_held_ && owner_.expired()) return {};
    return callable_;
  }

 private:
  std::function<void(bool)> callable_;
  std::weak_ptr<void> owner_;
  bool weakly_held_ = false;
};

using TextCallback = std::function<void(const std::string&)>;
using ServicePtr = std::shared_ptr<YoutubeApiService>;

struct AuthManagerOptions {
  std::shared_ptr<Dispatcher> dispatcher;  ///< the GUI thread's; required
  std::string token_file;                  ///< none: config::TOKEN_FILE()
  std::string legacy_token_file;           ///< none: config::LEGACY_TOKEN_FILE()
  security::EncryptedCredentialStore::Options store;
  ApiSettings api;                ///< of every service built
  HttpClientOptions http;         ///< refreshes, the configuration download, the code exchange
  std::string client_secret_url;  ///< none: config::CLIENT_SECRET_URL()
  /// The user's own client configuration, used in place of the server's when present; none:
  /// default_client_secret_file().
  std::filesystem::path client_secret_file;
  std::vector<std::string> trusted_oauth_hosts;  ///< none: default_trusted_oauth_hosts()
  std::chrono::milliseconds browser_wait_limit = OAUTH_BROWSER_WAIT_LIMIT;
  /// Builds a service, on a worker (the manager's preparing thread, or one that waits for the
  /// sign-in); none: a YoutubeApiService with `api`. Tests make it fail.
  VT_RUNS_ON_ITS_OWN_THREAD std::function<ServicePtr(std::shared_ptr<security::OAuthCredentials>)>
      service_factory;
  /// Called on the GUI thread (posted) after the account refused the sign-in for good and the
  /// manager ended it, so that what shows the sign-in shows it ended.
  std::function<void()> sign_in_withdrawn;
};

/// The most characters of the account's name that are shown and said (YouTube's own limit for a
/// channel name); a longer one from outside is cut.
inline constexpr std::size_t ACCOUNT_NAME_MAX_CHARACTERS = 100;

class YouTubeAuthManager : public std::enable_shared_from_this<YouTubeAuthManager> {
 public:
  /// The registered manager, made on the first call from the two callbacks (later arguments
  /// are ignored). Throws vt::Error (InvalidValue) when none exists and a callback is missing.
  static std::shared_ptr<YouTubeAuthManager> get_instance(TextCallback speak_callback = {},
                                                          TextCallback status_update_callback = {},
                                                          AuthManagerOptions options = {});
  /// Forgets the registered manager without shutting it down (tests only).
  static void reset_instance_for_testing();

  /// Only get_instance constructs; a second construction throws "Singleton cannot be
  /// re-instantiated.". Loads the saved token without refreshing it.
  YouTubeAuthManager(TextCallback speak_callback, TextCallback status_update_callback,
                     AuthManagerOptions options);
  ~YouTubeAuthManager();
  YouTubeAuthManager(const YouTubeAuthManager&) = delete;
  YouTubeAuthManager& operator=(const YouTubeAuthManager&) = delete;

  /// Valid credentials and a built service; never waits for the network.
  [[nodiscard]] bool is_logged_in() const;
  /// A sign-in is held: credentials with a refresh token (or an access token still valid),
  /// whatever the access token's clock says and whether or not the service could be reached.
  /// What the window shows as signed in follows this. Never waits for the network.
  [[nodiscard]] bool has_sign_in() const;
  /// The current service, building it (and refreshing an expired token) when needed; none when
  /// there is no usable sign-in. On the GUI thread only the current service is read: when
  /// there is none, the preparation is started on a worker and none is returned.
  [[nodiscard]] ServicePtr get_authenticated_service();
  /// Loads and builds on the "AuthServicePrepare" thread and posts the outcome to `callback` on
  /// the GUI thread. A call while a preparation runs starts nothing: its callback waits for that
  /// preparation's outcome with every other one handed in meanwhile.
  void prepare_authenticated_service_async(AuthCallback callback = {});
  /// For a caller on the GUI thread that found no service: when one may still come (stored
  /// credentials, or a preparation under way), joins or starts the preparation and returns
  /// true, and `callback` gets its outcome as prepare_authenticated_service_async gives it.
  /// False when no sign-in can come (none stored and none being prepared, or after shutdown):
  /// nothing starts and `callback` is never called.
  [[nodiscard]] bool wait_for_service(AuthCallback callback);

  /// Starts an interactive sign-in on a worker; cancels a sign-in still waiting for the browser.
  void login(AuthCallback callback_on_finish = {});
  /// Signs out on the calling thread: credentials and service dropped, token files deleted.
  void logout(bool silent = false);
  /// Detaches and closes the service, cancels a waiting sign-in, silences later messages and
  /// results, and unregisters the manager; the token files stay.
  void shutdown();

  [[nodiscard]] std::shared_ptr<security::OAuthCredentials> credentials() const;
  [[nodiscard]] ServicePtr youtube_service() const;
  /// The channel name of the account signed in, as the sign-in read it and kept it with the
  /// token (so also after a restart), cleaned for display and capped in length; none without a
  /// sign-in, or when it could not be read.
  [[nodiscard]] std::optional<std::string> account_name() const;
  [[nodiscard]] security::EncryptedCredentialStore& token_store() { return token_store_; }
  [[nodiscard]] int auth_generation() const;
  /// How many sign-ins the account refused for good in this process, each ended and said once
  /// by its manager. An action that waited for the service and got none tells by this whether
  /// the sign-in ended meanwhile (said already) or there was none (for the action to say).
  /// Any thread.
  [[nodiscard]] static int refused_sign_ins();
  /// Where the next sign-in takes its OAuth client from and whether that is known to work. The
  /// local file is read and checked here (no network); the server counts as working until a
  /// sign-in could not get its configuration.
  [[nodiscard]] ClientConfigStatus client_config_status() const;

 private:
  friend class AuthManagerTestAccess;

  [[nodiscard]] bool load_credentials(bool allow_refresh = true);
  [[nodiscard]] bool load_encrypted_credentials();
  [[nodiscard]] bool load_legacy_credentials();
  [[nodiscard]] bool save_credentials();
  [[nodiscard]] bool remove_token_files();
  [[nodiscard]] ServicePtr create_service(const std::shared_ptr<security::OAuthCredentials>& credentials);
  /// The token endpoint refused `refused` for good (revoked grant, withdrawn client): while it
  /// is still the sign-in held, ends it as a sign-out does (token files removed) and says so
  /// once. Takes the credentials lock; call it under no lock of this manager.
  void end_refused_sign_in(const std::shared_ptr<security::OAuthCredentials>& refused);
  [[nodiscard]] bool build_service();
  static void close_service(const ServicePtr& service);
  [[nodiscard]] ServicePtr get_authenticated_service_blocking();
  /// The client configuration for a sign-in: the local file when present, else the server's.
  /// Announces why there is none and returns nullopt then.
  [[nodiscard]] std::optional<Record> fetch_client_config();

  void login_thread_target(int login_generation, std::shared_ptr<security::OAuthCredentials> old_credentials,
                           ServicePtr old_service, AuthCallback callback,
                           std::shared_ptr<OAuthFlowCancel> cancel);
  /// Looks `key` up and posts its text to speech, then to the status field.
  void announce(const std::string& key);
  /// Says that the account refused the sign-in (once, by its one caller per sign-in) and tells
  /// `sign_in_withdrawn`.
  void announce_withdrawn_sign_in();
  void post_speak(const std::string& text);
  void post_status(const std::string& text);
  void deliver(const AuthCallback& callback, bool result);
  /// Cancels the sign-in waiting for the browser, if any.
  void cancel_pending_flow();

  AuthManagerOptions options_;
  mutable std::mutex notify_lock_;  // guards speak_ and status_update_ (leaf)
  TextCallback speak_;
  TextCallback status_update_;
  std::shared_ptr<security::OAuthCredentials> credentials_;
  ServicePtr youtube_service_;
  mutable std::recursive_mutex credentials_lock_;
  std::mutex service_prepare_lock_;
  std::mutex prepare_lock_;
  bool prepare_in_progress_ = false;           // under prepare_lock_
  std::vector<AuthCallback> prepare_waiters_;  // under prepare_lock_
  int auth_generation_ = 0;
  std::atomic<bool> is_shutdown_{false};
  /// The last sign-in could not get the server's configuration.
  std::atomic<bool> server_config_failed_{false};
  security::EncryptedCredentialStore token_store_;
  std::shared_ptr<OAuthFlowCancel> pending_flow_;  // under credentials_lock_
};

}  // namespace vt::services
