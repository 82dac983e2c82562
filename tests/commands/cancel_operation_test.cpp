/*
 * Checks how a running operation is found by its id and cancelled. Provider queries go through
 * run_provider_request, which keeps the request id among the running requests until the query
 * ends, while cancel_operation reaches them from another thread. Instance work is a busy mark plus
 * a task that share one cancel flag, and it can be cancelled by task id, by operation id or, where
 * there is no task, by the busy key alone. Tests with threads wait for the id to appear as running
 * before they act on it.
 */
#include <array>
#include <chrono>
#include <future>
#include <string_view>

#include "commands/provider_requests.h"
#include "core/activity.h"
#include "core/busy.h"
#include "dispatch_fixture.h"

namespace {

using nlohmann::json;
using pellix::testing::CommandTest;
namespace commands = pellix::commands;
namespace core = pellix::core;

constexpr std::string_view kRequest = "provider-0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(ProviderRequestId, TakesThePrefixAndAnyStandardUuidForm) {
    struct Case {
        std::string_view id;
        bool ok;
    };
    // The uuid may be written without hyphens, in braces or in the urn:uuid: form, but the prefix
    // is required in lower case, and a single extra character at the end is refused.
    for (auto [id, ok] : std::array<Case, 8>{{
             {kRequest, true},
             {"provider-0f8fad5bd9cb469fa16570867728950e", true},
             {"provider-{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
             {"provider-urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e", true},
             {"provider-", false},
             {"PROVIDER-0f8fad5b-d9cb-469f-a165-70867728950e", false},
             {"provider-0f8fad5b-d9cb-469f-a165-70867728950ex", false},
             {"0f8fad5b-d9cb-469f-a165-70867728950e", false},
         }})
        EXPECT_EQ(commands::is_provider_request_id(id), ok) << id;
}

class ProviderRequestTest : public CommandTest {
  protected:
    // Lets a test call run_provider_request directly on the same backend that the inherited call()
    // reaches through the dispatcher.
    commands::CommandServices services{backend, runtime, options};
};

TEST_F(ProviderRequestTest, MalformedIdRunsNothing) {
    bool ran = false;
    auto outcome = commands::run_provider_request(
        services, std::string("provider-nope"),
        [&ran](std::shared_ptr<core::OperationContext>, const core::CancelFlag&) -> core::Result<int> {
            ran = true;
            return 1;
        });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, "provider_request");
    EXPECT_EQ(outcome.error().message, "Invalid provider request ID");
    EXPECT_FALSE(ran);
}

TEST_F(ProviderRequestTest, SecondQueryWithTheSameIdIsBusyUntilTheFirstAnswers) {
    // Holds the first query open for as long as the test needs: the query waits on its copy of the
    // shared future until set_value runs.
    std::promise<void> release;
    auto released = release.get_future().share();
    auto first = std::async(std::launch::async, [&] {
        return commands::run_provider_request(
            services, std::string(kRequest),
            [released](std::shared_ptr<core::OperationContext> context,
                       const core::CancelFlag&) -> core::Result<std::string> {
                released.wait();
                return context->task_id;
            });
    });
    // Without this wait the second query could register the id first, and the wrong one would be
    // refused.
    ASSERT_TRUE(eventually([&] {
        return commands::provider_requests(*backend).running.lock()->contains(std::string(kRequest));
    }));
    auto second = commands::run_provider_request(
        services, std::string(kRequest),
        [](std::shared_ptr<core::OperationContext>, const core::CancelFlag&) -> core::Result<std::string> {
            return std::string("second");
        });
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code, "busy");
    EXPECT_EQ(second.error().message, "Provider request already active");

    release.set_value();
    // The context carries the request id as its task_id. By the time get() returns, the id has
    // been given up, so the same id can run again below.
    EXPECT_EQ(first.get().value(), kRequest);
    EXPECT_TRUE(commands::provider_requests(*backend).running.lock()->empty());
    auto again = commands::run_provider_request(
        services, std::string(kRequest),
        [](std::shared_ptr<core::OperationContext>, const core::CancelFlag&) -> core::Result<std::string> {
            return std::string("again");
        });
    EXPECT_EQ(again.value(), "again");
}

TEST_F(ProviderRequestTest, CancelThroughTheDispatcherEndsTheQueryWithinATick) {
    auto running = std::async(std::launch::async, [&] {
        return commands::run_provider_request(services, std::string(kRequest),
                                              [](std::shared_ptr<core::OperationContext>,
                                                 const core::CancelFlag& abandoned) -> core::Result<int> {
                                                  // Waits the full 30 seconds unless the flag is set,
                                                  // so a cancel that had no effect would break the 400
                                                  // millisecond limit below. The 1 returned here does
                                                  // not reach the caller, who gets the cancelled
                                                  // error.
                                                  abandoned.wait_for(std::chrono::seconds(30));
                                                  return 1;
                                              });
    });
    ASSERT_TRUE(eventually([&] {
        return commands::provider_requests(*backend).running.lock()->contains(std::string(kRequest));
    }));
    // Being listed as running does not prove that the query has reached its wait, so this gives it
    // a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto cancelled_at = std::chrono::steady_clock::now();
    EXPECT_EQ(call("cancel_operation", {{"id", kRequest}}).text, "null");
    const auto outcome = running.get();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::milliseconds(400));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, "cancelled");
    EXPECT_EQ(outcome.error().message, "Operation cancelled");
    // The id is free again, and cancelling it now finds nothing.
    const auto late = call("cancel_operation", {{"id", kRequest}});
    EXPECT_EQ(code_of(late), "operation");
    EXPECT_EQ(message_of(late), "Operation not found");
}

TEST_F(ProviderRequestTest, WithoutRequestIdTheQueryRunsDirectly) {
    // Without an id there is nothing to cancel by, and the query gets a null context.
    auto outcome = commands::run_provider_request(
        services, std::nullopt,
        [](std::shared_ptr<core::OperationContext> context, const core::CancelFlag&) -> core::Result<bool> {
            return context == nullptr;
        });
    EXPECT_EQ(outcome.value(), true);
}

TEST_F(CommandTest, CancelFindsTasksByIdAndByOperationId) {
    for (const bool by_task_id : {true, false}) {
        // The passes use different instances, and the instance name also serves as the operation
        // id, which is what the second pass cancels by.
        const std::string instance = by_task_id ? "inst-a" : "inst-b";
        auto mark = core::mark_instance_busy(backend, instance).value();
        // The task takes the busy mark's flag, so a single cancel shows on both the context and
        // the mark.
        auto context = core::start_task(backend, instance, "install", "A", instance, &backend->events,
                                        mark.cancel_flag())
                           .value();
        // Counted after the start, so that the later count shows exactly one event for the cancel
        // itself.
        const auto before = events.named("activity-task").size();
        EXPECT_EQ(call("cancel_operation", {{"id", by_task_id ? context->task_id : instance}}).text, "null");
        EXPECT_TRUE(context->cancel_flag.is_set());
        EXPECT_TRUE(mark.cancel_flag().is_set());
        const auto task = core::find_task(*backend, context->task_id).value();
        EXPECT_EQ(task.status, core::TaskStatus::cancelling);
        EXPECT_TRUE(task.cancel_requested);
        EXPECT_EQ(events.named("activity-task").size(), before + 1);
        // The cancel only moves the task to cancelling; it becomes cancelled when it finishes with
        // the cancelled error.
        core::finish_task(*context, core::Result<void>(std::unexpected(core::cancelled_error())));
        // An ended task answers null and stays as it ended.
        EXPECT_EQ(call("cancel_operation", {{"id", context->task_id}}).text, "null");
        EXPECT_EQ(core::find_task(*backend, context->task_id)->status, core::TaskStatus::cancelled);
    }
}

TEST_F(CommandTest, CancelOfATaskPastItsLastCancelPointIsFinalizing) {
    auto mark = core::mark_instance_busy(backend, "inst").value();
    auto context =
        core::start_task(backend, "inst", "install", "A", "inst", &backend->events, mark.cancel_flag())
            .value();
    // Passing this check makes the difference: a cancel that comes later is answered with
    // finalizing and leaves the flag unset, while the test above, which skips the check, can still
    // cancel.
    ASSERT_TRUE(core::check_task_cancelled(*context));
    const auto answer = call("cancel_operation", {{"id", "inst"}});
    EXPECT_EQ(code_of(answer), "finalizing");
    EXPECT_EQ(message_of(answer), "The operation is finishing safely");
    EXPECT_FALSE(context->cancel_flag.is_set());
}

TEST_F(CommandTest, CancelSetsTheFlagOfANamedBusyKey) {
    // Here there is a busy mark but no task, so the cancel finds it by its key. A key that is not
    // marked, such as create-instance below, is answered like an unknown operation.
    auto sign_in = core::mark_instance_busy(backend, core::kMicrosoftSignInKey).value();
    EXPECT_EQ(call("cancel_operation", {{"id", "auth-microsoft"}}).text, "null");
    EXPECT_TRUE(sign_in.cancel_flag().is_set());
    EXPECT_TRUE(core::busy_cancel_flag(*backend, "auth-microsoft")->is_set());
    EXPECT_EQ(code_of(call("cancel_operation", {{"id", "create-instance"}})), "operation");
}

}  // namespace
