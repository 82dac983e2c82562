#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/activity.h"
#include "core/backend.h"
#include "core/hash.h"
#include "java/fake_java.h"
#include "java/java_provision.h"
#include "net/download_engine.h"
#include "net/shared_clients.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/test_network.h"

namespace pellix::java {
namespace {

namespace fs = std::filesystem;
using testing::FakeJava;
using testing::TempDir;
using testing::TestHttpsServer;
using testing::TestNetwork;

template <class T>
std::string error_of(const core::Result<T>& result) {
    return result ? "ok" : result.error().code + ": " + result.error().message;
}

void run_tar(std::vector<std::string> arguments) {
    platform::SpawnOptions options;
    options.program = "/bin/tar";
    options.arguments = std::move(arguments);
    options.stdout_stream = platform::ChildStream::null;
    options.stderr_stream = platform::ChildStream::inherit;
    auto child = platform::ChildProcess::spawn(options);
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(child->wait().value_or(platform::ExitStatus{}).success());
}

// A gzip'd tar of the folder `root`, as the runtime archives of the API are laid out.
std::string make_tar_gz(const fs::path& root, const fs::path& out) {
    run_tar({"-czf", out.string(), "-C", root.string(), "."});
    return testing::read_file(out);
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

class JavaProvision : public ::testing::Test {
  protected:
    void SetUp() override {
        server.server().Get("/v3/assets/latest/21/hotspot",
                            [this](const httplib::Request& req, httplib::Response& res) {
                                api_requests++;
                                query = req.params;
                                res.set_content(api_answer.dump(), "application/json");
                            });
        server.server().Get("/jre.tar.gz", [this](const httplib::Request&, httplib::Response& res) {
            archive_requests++;
            if (cancel_during_download) {
                // Cancelled while the body is on its way: the engine stops between chunks.
                auto body = std::make_shared<std::string>(archive_bytes);
                res.set_chunked_content_provider(
                    "application/gzip", [this, body](std::size_t offset, httplib::DataSink& sink) {
                        if (offset == 0) {
                            const std::size_t half = body->size() / 2;
                            return sink.write(body->data(), half);
                        }
                        cancel.set();
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        sink.write(body->data() + offset, body->size() - offset);
                        sink.done();
                        return true;
                    });
                return;
            }
            res.set_content(archive_bytes, "application/gzip");
        });
        server.start();
        network->map(server);

        core::BackendOptions options;
        options.data_dir = dir / "data";
        net::use_http_clients(options, network);
        auto created = core::Backend::create(std::move(options));
        ASSERT_TRUE(created.has_value()) << created.error().message;
        backend = *created;
        trust = std::make_unique<BackendTrustStore>(*backend);
        operation.report = [this](std::string_view stage, std::string_view status, std::string_view file) {
            std::lock_guard lock(reports_mutex);
            reports.push_back(std::string(stage) + " " + std::string(status) + " " + std::string(file));
        };
    }

    // A runtime folder holding a fake java that reports `version`, packed as the served archive.
    void serve_runtime(std::string_view version, std::string_view top = "jdk-21.0.3+9-jre") {
        const fs::path root = dir / ("runtime-" + std::to_string(++runtimes));
        FakeJava fake(top.empty() ? root : root / top);
        fake.properties(version);
        archive_bytes = make_tar_gz(root, dir / ("runtime-" + std::to_string(runtimes) + ".tar.gz"));
        sha256 = sha256_of(archive_bytes);
        answer_with(sha256, "https://github.test/jre.tar.gz");
    }

    void answer_with(const std::string& checksum, const std::string& link) {
        api_answer = nlohmann::json::array(
            {{{"binary",
               {{"package", {{"checksum", checksum}, {"link", link}, {"size", archive_bytes.size()}}}}}}});
    }

    std::string sha256_of(const std::string& bytes) {
        const fs::path file = dir.write("hash-input", bytes);
        return core::hash_file_safe(file, "sha256").value();
    }

    core::Result<JavaInstallation> ensure(std::uint32_t major = 21, const core::Instance& instance = {}) {
        JavaProvisioning provisioning{
            .data_dir = dir / "data",
            .trust = *trust,
            .search = JavaSearchEnvironment{},
            .services = operation_provision_services(*backend, downloads, operation),
            .probe_time_limit = std::chrono::seconds(5)};
        // The real expansion, counted.
        provisioning.services.expand = [this, expand = provisioning.services.expand](
                                           const fs::path& archive, const fs::path& folder,
                                           const core::CancelFlag& flag) {
            expansions++;
            return expand(archive, folder, flag);
        };
        return ensure_java_runtime(provisioning, settings, instance, major, cancel);
    }

    std::vector<std::string> recorded_reports() {
        std::lock_guard lock(reports_mutex);
        return reports;
    }

    std::vector<std::string> activity_feed() const {
        std::vector<std::string> feed;
        for (const core::Activity& entry : backend->state.copy().activity)
            feed.push_back(entry.kind + " " + entry.message + " " + entry.instance.value_or("-"));
        return feed;
    }

    // Nothing but the cached archive may be left behind by a failed provisioning.
    void expect_nothing_installed() {
        EXPECT_TRUE(names_in(dir / "data/java").empty());
        EXPECT_TRUE(names_in(dir / "data/temp").empty());
        for (const auto& name : names_in(dir / "data/cache"))
            EXPECT_FALSE(name.ends_with(".part")) << name;
    }

    TempDir dir;
    std::shared_ptr<TestNetwork> network = std::make_shared<TestNetwork>();
    TestHttpsServer server{{"api.adoptium.net", "github.test"}};
    std::shared_ptr<core::Backend> backend;
    std::unique_ptr<BackendTrustStore> trust;
    core::Runtime runtime;
    net::DownloadServices downloads{
        .runtime = runtime, .retry_pauses = {std::chrono::milliseconds(10), std::chrono::milliseconds(20)}};
    core::Settings settings;
    core::CancelFlag cancel;
    core::OperationProgress operation{
        .cancel = cancel, .counters = std::make_shared<core::ProgressCounters>(), .report = {}};
    std::mutex reports_mutex;
    std::vector<std::string> reports;
    std::atomic<bool> cancel_during_download{false};
    std::atomic<int> api_requests{0};
    std::atomic<int> archive_requests{0};
    int expansions = 0;
    int runtimes = 0;
    httplib::Params query;
    nlohmann::json api_answer = nlohmann::json::array();
    std::string archive_bytes;
    std::string sha256;
};

TEST_F(JavaProvision, DownloadsVerifiesAndInstallsAManagedRuntime) {
    serve_runtime("21.0.3");
    core::Instance instance;
    instance.id = "inst-1";
    const auto installed = ensure(21, instance);
    ASSERT_TRUE(installed.has_value()) << error_of(installed);
    const fs::path expected = dir / "data/java" / ("21-" + sha256) / "jdk-21.0.3+9-jre/bin/java";
    EXPECT_EQ(installed->path, expected.string());
    EXPECT_EQ(installed->major, 21u);
    EXPECT_TRUE(installed->managed);
    EXPECT_EQ(query.find("os")->second, "linux");
    EXPECT_EQ(query.find("architecture")->second, "x64");
    EXPECT_EQ(query.find("image_type")->second, "jre");
    EXPECT_EQ(query.find("vendor")->second, "eclipse");
    EXPECT_EQ(testing::read_file(dir / "data/cache" / ("java-21-" + sha256 + ".tar.gz")), archive_bytes);
    EXPECT_TRUE(names_in(dir / "data/temp").empty());
    EXPECT_EQ(activity_feed(), std::vector<std::string>{"java_installed Java 21 inst-1"});
    const auto seen = recorded_reports();
    EXPECT_EQ(std::ranges::count(seen, "java running 21"), 2) << "at the start and before the download";
    EXPECT_NE(std::ranges::find(seen, "java running java-21-" + sha256 + ".tar.gz"), seen.end())
        << "the download reports under the same stage";
    EXPECT_EQ(operation.counters->completed.load(), 1u);
    EXPECT_EQ(operation.counters->downloaded.load(), archive_bytes.size());

    // Found by detection the next time; nothing is fetched again.
    const auto again = ensure(21, instance);
    ASSERT_TRUE(again.has_value()) << error_of(again);
    EXPECT_EQ(again->path, installed->path);
    EXPECT_EQ(api_requests.load(), 1);
    EXPECT_EQ(archive_requests.load(), 1);
}

TEST_F(JavaProvision, ChecksumMismatchIsRefusedBeforeExpansion) {
    serve_runtime("21.0.3");
    answer_with(std::string(64, 'a'), "https://github.test/jre.tar.gz");
    EXPECT_EQ(error_of(ensure()), "checksum: Artifact checksum mismatch");
    EXPECT_EQ(archive_requests.load(), 3) << "each attempt is checked while it streams";
    EXPECT_EQ(expansions, 0);
    expect_nothing_installed();
    EXPECT_TRUE(names_in(dir / "data/cache").empty());
}

TEST_F(JavaProvision, CancelDuringTheDownloadLeavesNothingInstalled) {
    serve_runtime("21.0.3");
    cancel_during_download = true;
    EXPECT_EQ(error_of(ensure()), "cancelled: Operation cancelled");
    EXPECT_EQ(archive_requests.load(), 1) << "a cancelled download is not tried again";
    EXPECT_EQ(expansions, 0);
    expect_nothing_installed();
    EXPECT_TRUE(names_in(dir / "data/cache").empty());
}

TEST_F(JavaProvision, AnArchiveAlreadyInTheCacheIsVerifiedAndReused) {
    serve_runtime("21.0.3");
    dir.write("data/cache/java-21-" + sha256 + ".tar.gz", archive_bytes);
    const auto installed = ensure();
    ASSERT_TRUE(installed.has_value()) << error_of(installed);
    EXPECT_EQ(archive_requests.load(), 0);
    EXPECT_EQ(expansions, 1);
}

TEST_F(JavaProvision, TheDownloadKeepsTheFreeSpaceReserve) {
    serve_runtime("21.0.3");
    downloads.free_space = [](const platform::UniqueFd&) -> platform::IoResult<std::uint64_t> {
        return net::kFreeSpaceReserve;
    };
    EXPECT_EQ(error_of(ensure()), "disk_space: Insufficient free space for this download");
    EXPECT_EQ(archive_requests.load(), 1) << "refused on the declared size and not tried again";
    expect_nothing_installed();
}

TEST_F(JavaProvision, ReportsBadAnswersAndBadArchives) {
    serve_runtime("21.0.3");
    struct Case {
        std::string name;
        std::function<void()> setup;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty", [&] { api_answer = nlohmann::json::array(); }, "java: Runtime checksum missing"},
        {"no-link", [&] { api_answer[0]["binary"]["package"].erase("link"); },
         "java: Runtime download URL missing"},
        {"bad-checksum", [&] { answer_with("xyz", "https://github.test/jre.tar.gz"); },
         "checksum: Publisher checksum has an invalid format"},
        {"http-link", [&] { answer_with(sha256, "http://github.test/jre.tar.gz"); },
         "unsafe_url: Download address must use public HTTPS without embedded credentials"},
        {"no-top-folder", [&] { serve_runtime("21.0.3", ""); },
         "java: Runtime archive has no Java executable"},
        {"other-major", [&] { serve_runtime("17.0.2"); }, "java: Downloaded runtime version mismatch"},
    };
    for (const Case& c : cases) {
        serve_runtime("21.0.3");
        c.setup();
        // A failed download sets its operation's flag; every case is an operation of its own.
        cancel = core::CancelFlag();
        EXPECT_EQ(error_of(ensure()), c.expected) << c.name;
        expect_nothing_installed();
    }
}

TEST_F(JavaProvision, WithoutAutomaticJavaNothingIsDownloaded) {
    settings.automatic_java = false;
    EXPECT_EQ(error_of(ensure()), "java_missing: Install or select Java 21");
    EXPECT_EQ(api_requests.load(), 0);
}

TEST_F(JavaProvision, CustomJavaMustBeTrustedAndFitWithNoFallback) {
    FakeJava chosen(dir / "custom");
    chosen.properties("17.0.2", "x86");
    FakeJava setting(dir / "setting");
    setting.properties("17.0.2");
    settings.java_path = setting.exe().string();
    core::Instance instance;
    instance.overrides.java = chosen.exe().string();

    EXPECT_EQ(error_of(ensure(17, instance)),
              "java_consent: Test and approve this custom Java executable in Minecraft settings before use");
    const std::string digest = core::hash_file_safe(chosen.exe(), "sha256").value();
    ASSERT_TRUE(trust->trust_java(chosen.exe().string(), digest).has_value());
    EXPECT_EQ(
        error_of(ensure(17, instance)),
        "java_incompatible: Minecraft requires Java 17 with matching system architecture; selected runtime "
        "is Java 17 (x86)");

    // The launcher setting applies when the instance names none.
    ASSERT_TRUE(
        trust->trust_java(setting.exe().string(), core::hash_file_safe(setting.exe(), "sha256").value()));
    const auto used = ensure(17, core::Instance{});
    ASSERT_TRUE(used.has_value()) << error_of(used);
    EXPECT_EQ(used->path, setting.exe().string());
    EXPECT_EQ(api_requests.load(), 0);
}

// Runtimes of Java 11, 17 on x86, 17 and 21, detected in this order.
struct EarlyRuntimes {
    TempDir dir;
    FakeJava eleven{dir / "opt/a-jdk-11"};
    FakeJava x86{dir / "opt/b-jdk-17-x86"};
    FakeJava seventeen{dir / "opt/c-jdk-17"};
    FakeJava twenty_one{dir / "opt/d-jdk-21"};
    JavaSearchEnvironment search{.java_home = std::nullopt,
                                 .path = std::nullopt,
                                 .roots = {JavaSearchRoot{.folder = dir / "opt", .depth = 3}}};

    EarlyRuntimes() {
        eleven.properties("11.0.2");
        x86.properties("17.0.9", "x86");
        seventeen.properties("17.0.9");
        twenty_one.properties("21.0.3");
    }
    static bool probed(const FakeJava& java) { return !java.seen_arguments().empty(); }

    // Last, so that a detection still on its workers ends before the runtimes go.
    core::Runtime runtime;
};

// Occupies every thread the workers may have until released, so that a task posted meanwhile
// waits in the queue.
struct FullWorkers {
    struct Gate {
        std::atomic<std::size_t> busy{0};
        std::latch release{1};
    };

    explicit FullWorkers(core::Runtime& runtime) {
        for (std::size_t i = 0; i < kWorkers; ++i)
            runtime.workers.post([gate = gate] {
                ++gate->busy;
                gate->release.wait();
            });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gate->busy.load() < kWorkers && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FullWorkers() { open(); }
    void open() {
        if (!opened.exchange(true)) gate->release.count_down();
    }

    static constexpr std::size_t kWorkers = 64;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::atomic<bool> opened{false};
};

TEST(EarlyJavaDetection, ProbesAheadThenAnswersWhatDetectionFindsForTheMajor) {
    struct Case {
        std::uint32_t major;
        std::optional<std::string_view> home;
    };
    for (const auto& [major, home] :
         std::array<Case, 3>{{{17, "opt/c-jdk-17"}, {21, "opt/d-jdk-21"}, {8, std::nullopt}}}) {
        EarlyRuntimes runtimes;
        EarlyJavaDetection early(runtimes.runtime, runtimes.dir / "data", runtimes.search, ProbeOptions{});
        // The first candidate is probed before the major is known; the next waits for it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!EarlyRuntimes::probed(runtimes.eleven) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(EarlyRuntimes::probed(runtimes.eleven)) << major;
        EXPECT_FALSE(EarlyRuntimes::probed(runtimes.x86)) << major;

        const auto found = early.settle(major);
        ASSERT_EQ(found.has_value(), home.has_value()) << major;
        if (home) {
            EXPECT_EQ(found->path, (runtimes.dir / *home / "bin/java").string()) << major;
        }
        // Probing stopped at the answer.
        EXPECT_EQ(EarlyRuntimes::probed(runtimes.twenty_one), major != 17) << major;
    }
}

TEST(EarlyJavaDetection, DroppedUnsettledItProbesNoFurther) {
    EarlyRuntimes runtimes;
    {
        EarlyJavaDetection early(runtimes.runtime, runtimes.dir / "data", runtimes.search, ProbeOptions{});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!EarlyRuntimes::probed(runtimes.eleven) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(EarlyRuntimes::probed(runtimes.eleven));
    EXPECT_FALSE(EarlyRuntimes::probed(runtimes.x86));
}

TEST(EarlyJavaDetection, OnFullWorkersSettleDetectsOnItsOwnThreadAndADropWaitsForNothing) {
    EarlyRuntimes runtimes;
    auto runtime = std::make_unique<core::Runtime>();
    {
        FullWorkers full(*runtime);
        ASSERT_EQ(full.gate->busy.load(), FullWorkers::kWorkers);
        {
            // Never started: dropping it waits for nothing.
            EarlyJavaDetection dropped(*runtime, runtimes.dir / "data", runtimes.search, ProbeOptions{});
        }
        EarlyJavaDetection early(*runtime, runtimes.dir / "data", runtimes.search, ProbeOptions{});
        auto settled = std::async(std::launch::async, [&early] { return early.settle(17); });
        const bool in_time = settled.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(in_time) << "settle() waited for a task the full pool had not started";
        if (!in_time) full.open();
        const auto found = settled.get();
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->path, (runtimes.dir / "opt/c-jdk-17/bin/java").string());
        EXPECT_FALSE(EarlyRuntimes::probed(runtimes.twenty_one));
    }
    // The runtime's end runs the two queued tasks: they find their detections claimed and probe
    // nothing more.
    fs::remove(runtimes.eleven.exe().string() + ".args");
    runtime.reset();
    EXPECT_FALSE(EarlyRuntimes::probed(runtimes.eleven));
}

TEST(RuntimePackage, ReadsTheFirstPackageAndAnOptionalSize) {
    const std::string sum(64, 'A');
    auto answer = nlohmann::json::parse(R"([{"binary":{"package":{"checksum":")" + sum +
                                        R"(","link":"https://x.test/a","size":12}}},{"ignored":1}])");
    auto package = read_runtime_package(answer);
    ASSERT_TRUE(package.has_value());
    EXPECT_EQ(package->checksum, sum) << "kept as the API gave it";
    EXPECT_EQ(package->size, 12u);
    for (const auto* size : {"-1", "1.5", "\"12\""}) {
        answer[0]["binary"]["package"]["size"] = nlohmann::json::parse(size);
        EXPECT_EQ(read_runtime_package(answer)->size, std::nullopt) << size;
    }
    EXPECT_EQ(error_of(read_runtime_package(nlohmann::json::object())), "java: Runtime checksum missing");
    EXPECT_EQ(adoptium_runtime_url(net::production_endpoints(), 21),
              "https://api.adoptium.net/v3/assets/latest/21/hotspot?architecture=x64&image_type=jre&os=linux&"
              "vendor=eclipse");
}

}  // namespace
}  // namespace pellix::java
