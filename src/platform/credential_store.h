#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/io_error.h"
#include "platform/secret_text.h"

namespace pellix::platform {

// The service name under which every secret of the program is filed in the OS credential store.
inline constexpr std::string_view kCredentialService = "Pellix";

// The operating system's store for secrets, addressed by a target name (the account's credential
// reference, for example "elyby-<account id>"). Implementations must be safe to call from several
// threads at once.
class CredentialStore {
  public:
    virtual ~CredentialStore() = default;

    // The secret filed under `target`; none when there is no such entry.
    virtual IoResult<std::optional<SecretText>> read(std::string_view target) = 0;
    // Files `secret` under `target`, replacing an existing entry.
    virtual IoResult<void> write(std::string_view target, std::string_view secret) = 0;
    // Removes the entry; removing an entry that is not there succeeds.
    virtual IoResult<void> remove(std::string_view target) = 0;
};

// The store of this system: the Secret Service (libsecret) on Linux, entries carrying the attributes
// service = "Pellix" and account = <target>. One instance serves the whole process.
CredentialStore& system_credential_store();

}  // namespace pellix::platform
