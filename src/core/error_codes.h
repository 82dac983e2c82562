/*
 * Gives each fixed error code one shared constant, so the places that raise a code and those that
 * compare it use the same text. The BackendError constructor copies the chosen text into both code
 * and stage, and looks it up in the retry table in error.cpp. A constant added here is therefore
 * not retryable until it is listed there too. The entries are kept in alphabetical order of their
 * names.
 */
#pragma once

#include <string_view>

// The codes a BackendError carries, by name. The strings are what the interface receives, so they
// never change. An HTTP status failure has the code "http_" followed by the status number, built
// where it is raised; the ones named here are those raised or looked for by name.
namespace pellix::core::codes {

// The views point at string literals, which last for the whole program, so a code can be passed on
// or kept as a view without copying. Many codes begin with another one, as "account_name" does
// with this; is_retryable_code compares the full text, so such pairs stay distinct.
inline constexpr std::string_view kAccount = "account";
inline constexpr std::string_view kAccountInUseByGame = "account_in_use_by_game";
inline constexpr std::string_view kAccountInUseByLaunch = "account_in_use_by_launch";
inline constexpr std::string_view kAccountName = "account_name";
inline constexpr std::string_view kAccountRemoving = "account_removing";
inline constexpr std::string_view kAccountRequired = "account_required";
inline constexpr std::string_view kArchive = "archive";
inline constexpr std::string_view kArchiveLimit = "archive_limit";
inline constexpr std::string_view kArguments = "arguments";
inline constexpr std::string_view kArtwork = "artwork";
inline constexpr std::string_view kAuthAgent = "auth_agent";
// Distinct from "cancelled": this text is not in the retry table, so an error built with it has
// retryable false, while one from cancelled_error has it true.
inline constexpr std::string_view kAuthCancelled = "auth_cancelled";
inline constexpr std::string_view kAuthExpired = "auth_expired";
inline constexpr std::string_view kAuthInvalid = "auth_invalid";
inline constexpr std::string_view kAuthLegacy = "auth_legacy";
inline constexpr std::string_view kAuthNotConfigured = "auth_not_configured";
inline constexpr std::string_view kAuthProfile = "auth_profile";
inline constexpr std::string_view kAuthService = "auth_service";
inline constexpr std::string_view kAuthTwoFactor = "auth_two_factor";
// Not in the retry table, so the constructor leaves retryable false even though the name suggests
// a passing state.
inline constexpr std::string_view kBusy = "busy";
// The code of cancelled_error. It counts as retryable, so a caller that must not repeat a
// cancelled operation has to look at the code and not just at the flag.
inline constexpr std::string_view kCancelled = "cancelled";
inline constexpr std::string_view kChecksum = "checksum";
inline constexpr std::string_view kCleanup = "cleanup";
inline constexpr std::string_view kContentAction = "content_action";
inline constexpr std::string_view kContentArchive = "content_archive";
inline constexpr std::string_view kContentConflict = "content_conflict";
inline constexpr std::string_view kContentDuplicate = "content_duplicate";
inline constexpr std::string_view kContentIncompatible = "content_incompatible";
inline constexpr std::string_view kContentLookup = "content_lookup";
inline constexpr std::string_view kContentMissing = "content_missing";
inline constexpr std::string_view kContentRecovery = "content_recovery";
inline constexpr std::string_view kContentRuntimeConflict = "content_runtime_conflict";
inline constexpr std::string_view kContentSnapshot = "content_snapshot";
inline constexpr std::string_view kContentType = "content_type";
inline constexpr std::string_view kCredentialScope = "credential_scope";
inline constexpr std::string_view kDependency = "dependency";
inline constexpr std::string_view kDiskSpace = "disk_space";
// Retryable, whereas "download_limit" below is not: the shared beginning has no effect on the
// lookup.
inline constexpr std::string_view kDownload = "download";
inline constexpr std::string_view kDownloadLimit = "download_limit";
// What io_error_to_backend picks for an I/O error of any kind other than permission_denied.
inline constexpr std::string_view kFilesystem = "filesystem";
inline constexpr std::string_view kFinalizing = "finalizing";
inline constexpr std::string_view kGameRunning = "game_running";
inline constexpr std::string_view kHash = "hash";
// The comparison is by characters, so a code put together from the status number 429 equals this
// constant and is retryable. "http_404" or "http_501" matches no entry of the table and gives
// false.
inline constexpr std::string_view kHttp429 = "http_429";
inline constexpr std::string_view kHttp500 = "http_500";
inline constexpr std::string_view kHttp502 = "http_502";
inline constexpr std::string_view kHttp503 = "http_503";
inline constexpr std::string_view kHttp504 = "http_504";
inline constexpr std::string_view kIdentityMismatch = "identity_mismatch";
inline constexpr std::string_view kInstance = "instance";
inline constexpr std::string_view kInstanceInUse = "instance_in_use";
inline constexpr std::string_view kJava = "java";
inline constexpr std::string_view kJavaConsent = "java_consent";
inline constexpr std::string_view kJavaMissing = "java_missing";
inline constexpr std::string_view kJavaPath = "java_path";
inline constexpr std::string_view kLaunch = "launch";
inline constexpr std::string_view kLibrary = "library";
inline constexpr std::string_view kLoader = "loader";
inline constexpr std::string_view kLoaderCatalog = "loader_catalog";
inline constexpr std::string_view kLoaderIncompatible = "loader_incompatible";
inline constexpr std::string_view kLoaderUnsupported = "loader_unsupported";
inline constexpr std::string_view kLogs = "logs";
// Used by json_error_to_backend for JSON failures, with or without a position. It is not
// retryable, and neither is "metadata_limit".
inline constexpr std::string_view kMetadata = "metadata";
inline constexpr std::string_view kMetadataLimit = "metadata_limit";
inline constexpr std::string_view kMicrosoftCallback = "microsoft_callback";
inline constexpr std::string_view kMicrosoftOauth = "microsoft_oauth";
inline constexpr std::string_view kMinecraftAuth = "minecraft_auth";
inline constexpr std::string_view kMinecraftOwnership = "minecraft_ownership";
inline constexpr std::string_view kMinecraftProfile = "minecraft_profile";
inline constexpr std::string_view kMinecraftVersion = "minecraft_version";
inline constexpr std::string_view kNatives = "natives";
// Retryable through the table in error.cpp, like "timeout" and "download".
inline constexpr std::string_view kNetwork = "network";
inline constexpr std::string_view kOpenFile = "open_file";
inline constexpr std::string_view kOpenFolder = "open_folder";
inline constexpr std::string_view kOperation = "operation";
// io_error_to_backend chooses this for the kind permission_denied. Path refusals that arrive as
// such I/O errors carry this code and not "unsafe_path", so a check for refused paths has to
// consider both.
inline constexpr std::string_view kPermission = "permission";
inline constexpr std::string_view kProcessExit = "process_exit";
inline constexpr std::string_view kProvider = "provider";
inline constexpr std::string_view kProviderCredentials = "provider_credentials";
inline constexpr std::string_view kProviderNotConfigured = "provider_not_configured";
inline constexpr std::string_view kProviderRequest = "provider_request";
inline constexpr std::string_view kRelogin = "relogin";
inline constexpr std::string_view kRollback = "rollback";
inline constexpr std::string_view kScreenshot = "screenshot";
inline constexpr std::string_view kSecureStorage = "secure_storage";
inline constexpr std::string_view kShaderSupport = "shader_support";
inline constexpr std::string_view kShell = "shell";
inline constexpr std::string_view kStaging = "staging";
inline constexpr std::string_view kStopPending = "stop_pending";
inline constexpr std::string_view kStorage = "storage";
inline constexpr std::string_view kStorageConflict = "storage_conflict";
inline constexpr std::string_view kStorageInUse = "storage_in_use";
inline constexpr std::string_view kStoragePath = "storage_path";
inline constexpr std::string_view kStorageUnavailable = "storage_unavailable";
inline constexpr std::string_view kTask = "task";
// Not retryable by the table, unlike "cancelled".
inline constexpr std::string_view kTaskInterrupted = "task_interrupted";
inline constexpr std::string_view kTasksRunning = "tasks_running";
// Retryable; the match is case-sensitive, so "Timeout" would not be.
inline constexpr std::string_view kTimeout = "timeout";
// A code of its own beside "storage_unavailable"; neither is in the retry table, so both give
// retryable false.
inline constexpr std::string_view kUnavailable = "unavailable";
inline constexpr std::string_view kUnsafePath = "unsafe_path";
inline constexpr std::string_view kUnsafeUrl = "unsafe_url";
inline constexpr std::string_view kVerification = "verification";
inline constexpr std::string_view kWallpaper = "wallpaper";
inline constexpr std::string_view kWindowMaterial = "window_material";
inline constexpr std::string_view kWorldRequired = "world_required";
inline constexpr std::string_view kXboxAuth = "xbox_auth";
inline constexpr std::string_view kXstsAuth = "xsts_auth";

}  // namespace pellix::core::codes
