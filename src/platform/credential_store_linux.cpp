/*
 * Keeps secrets in the Secret Service through libsecret's synchronous calls, which block until the
 * service answers. Each operation finds its entry by the same schema and the same service and
 * account pair, so what write() files is what read() and remove() match. Failures come back as
 * IoError values that carry the service's message.
 */
#include <libsecret/secret.h>

#include <string>

#include "platform/credential_store.h"

namespace pellix::platform {

namespace {

// The schema name and attributes are part of how entries are matched; changing them would leave
// entries already stored unfound. The null name ends the attribute list.
const SecretSchema* pellix_schema() {
    static const SecretSchema schema = {"org.pellix.Credential",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// The Secret Service's own words, without any secret (libsecret never puts one into an error).
IoError secret_error(GError* error, std::string_view what) {
    std::string text(what);
    if (error) {
        text += ": ";
        text += error->message;
        g_error_free(error);
    }
    return IoError::custom(IoKind::other, std::move(text));
}

class SecretServiceStore final : public CredentialStore {
  public:
    IoResult<std::optional<SecretText>> read(std::string_view target) override {
        // libsecret needs NUL-terminated strings, which a string_view does not promise. The
        // attribute list is variadic and must end with nullptr.
        const std::string account(target);
        GError* error = nullptr;
        gchar* password = secret_password_lookup_sync(pellix_schema(), nullptr, &error, "service",
                                                      std::string(kCredentialService).c_str(), "account",
                                                      account.c_str(), nullptr);
        if (error) return std::unexpected(secret_error(error, "Secret Service lookup failed"));
        // Null without an error means that no entry matched, which is an answer and not a failure.
        if (!password) return std::optional<SecretText>{};
        SecretText secret{std::string_view(password)};
        // The returned buffer belongs to the caller; secret_password_free wipes it before
        // releasing it.
        secret_password_free(password);
        return std::optional<SecretText>(std::move(secret));
    }

    IoResult<void> write(std::string_view target, std::string_view secret) override {
        const std::string account(target);
        // The label is what keyring programs display, such as "Pellix elyby-42"; lookups do not
        // use it.
        const std::string label = std::string(kCredentialService) + " " + account;
        SecretText value{secret};
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(
            pellix_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
            "service", std::string(kCredentialService).c_str(), "account", account.c_str(), nullptr);
        // A false result without an error also counts as failure; the message then has no detail.
        if (error || !stored) return std::unexpected(secret_error(error, "Secret Service store failed"));
        return {};
    }

    IoResult<void> remove(std::string_view target) override {
        const std::string account(target);
        GError* error = nullptr;
        // The returned flag is ignored because false without an error only means that nothing
        // matched.
        secret_password_clear_sync(pellix_schema(), nullptr, &error, "service",
                                   std::string(kCredentialService).c_str(), "account", account.c_str(),
                                   nullptr);
        if (error) return std::unexpected(secret_error(error, "Secret Service removal failed"));
        return {};
    }
};

}  // namespace

CredentialStore& system_credential_store() {
    // Built on the first call, which C++ makes thread-safe. The store has no fields, so concurrent
    // calls share no state of its own.
    static SecretServiceStore store;
    return store;
}

}  // namespace pellix::platform
