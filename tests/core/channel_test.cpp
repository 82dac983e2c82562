#include "core/channel.h"

#include <gtest/gtest.h>

namespace pellix::core {
namespace {

TEST(Channel, EachEndClosesOnlyItsOwnSideWhenReplacedOrDropped) {
    auto channel = make_channel<int>(4);
    {
        ChannelSender<int> second = channel.sender.share();
        // Replacing one sending end leaves the other open.
        channel.sender = make_channel<int>(1).sender;
        EXPECT_FALSE(second.receiver_closed());
        EXPECT_TRUE(second.send(1));
    }
    // With the last sending end of the channel dropped, the queued value comes, then the end.
    EXPECT_EQ(channel.receiver.receive(), 1);
    EXPECT_EQ(channel.receiver.receive(), std::nullopt);

    auto other = make_channel<int>(1);
    other.receiver = make_channel<int>(1).receiver;
    EXPECT_TRUE(other.sender.receiver_closed());
    EXPECT_FALSE(other.sender.send(2));
}

}  // namespace
}  // namespace pellix::core
