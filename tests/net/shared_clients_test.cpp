#include <gtest/gtest.h>

#include "core/backend.h"
#include "net/shared_clients.h"
#include "support/temp_dir.h"

namespace pellix::net {
namespace {

TEST(BackendClients, BackendHoldsTheSharedClients) {
    testing::TempDir dir;
    core::BackendOptions options;
    options.data_dir = dir / "data";
    use_http_clients(options, system_network());
    const auto backend = core::Backend::create(std::move(options));
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    ASSERT_NE((*backend)->http_clients, nullptr);
    const HttpClients& first = http_clients_of(**backend);
    EXPECT_EQ(&first, &http_clients_of(**backend)) << "built once and shared by every request";
}

}  // namespace
}  // namespace pellix::net
