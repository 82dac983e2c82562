#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "accounts/launch_auth.h"
#include "core/backend.h"
#include "core/busy.h"
#include "core/error.h"
#include "core/records.h"

namespace pellix::accounts {

inline constexpr std::string_view kMicrosoftBusyKey = core::kMicrosoftSignInKey;
inline constexpr std::chrono::seconds kMicrosoftBrowserWait{180};

// What the snapshot says Microsoft sign-in needs when no application id is in use.
inline constexpr std::string_view kMicrosoftRequirement = "Microsoft sign-in is not configured in this build";

// The Microsoft application (client) id in use: the backend's PELLIX_MICROSOFT_CLIENT_ID
// environment variable when set and not empty, else the id the build was configured with; none when
// neither is there.
std::optional<std::string> microsoft_client_id(const core::Backend& backend);

// The plain words for an XSTS refusal code (no Xbox profile, region, child account, ...).
std::string xsts_error_message(std::uint64_t xerr);

// Command: starts a Microsoft sign-in. Holds the busy key "auth-microsoft" for the whole sign-in
// (cancel_operation "auth-microsoft" sets its cancel flag), opens a one-shot listener on 127.0.0.1
// and answers {"id":"auth-microsoft","url":<authorization URL>} for the interface to open in the
// browser. A background task then waits up to 180 s for the browser's answer, runs the Xbox Live,
// XSTS and game-services chain with "microsoft-auth-stage" events, stores the refresh token, adds
// or updates the account, and emits "microsoft-auth-result" then "instances-changed" once.
// Refused with "auth_not_configured" when no application id is configured, "instance_in_use" while
// a sign-in is pending and "storage_in_use" during storage maintenance.
core::Result<std::string> begin_microsoft_login(const std::shared_ptr<core::Backend>& backend);

// Before a launch: trades the stored refresh token for a fresh game session (storing the rotated
// refresh token), requires the same profile ("identity_mismatch" "Microsoft account profile
// changed. Sign in again."), marks the account "authenticated" and saves.
core::Result<LaunchAuth> refresh_microsoft_session(core::Backend& backend, const core::Account& account);

}  // namespace pellix::accounts
