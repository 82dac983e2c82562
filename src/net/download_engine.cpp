#include "net/download_engine.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "core/ascii.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "net/curseforge_cdn.h"
#include "net/http_client.h"
#include "net/shared_clients.h"
#include "net/url_policy.h"
#include "platform/disk_space.h"
#include "platform/durability.h"
#include "platform/fs.h"

namespace pellix::net {

namespace {

using core::BackendError;
using core::Result;

constexpr std::string_view kBudgetMessage = "Artifact exceeds the 16 GiB per-file download budget";

BackendError checksum_error(std::string_view message) {
    return BackendError(core::codes::kChecksum, message);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                             : a + b;
}

std::string exception_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Download task failed";
    }
}

// Holds a body's bytes on their way to the partial file, so that most files reach it in one write
// once they are whole and a larger one in pieces of kCapacity. A partial file written chunk by
// chunk would have its first chunks written out by the commit thread's flush while the rest is
// still arriving, in small pieces scattered over the disk; bytes held here are not yet the file
// system's to flush. One buffer serves every artifact of one transfer worker in turn.
class BodyBuffer {
  public:
    static constexpr std::size_t kCapacity = std::size_t{256} << 10;

    BodyBuffer() : bytes_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}

    // Adds `chunk`, writing the buffer to `file` each time it fills.
    Result<void> append(const platform::UniqueFd& file, std::span<const char> chunk) {
        while (!chunk.empty()) {
            const std::size_t taken = std::min(chunk.size(), kCapacity - held_);
            std::copy_n(chunk.data(), taken, bytes_.get() + held_);
            held_ += taken;
            chunk = chunk.subspan(taken);
            if (held_ == kCapacity) PELLIX_TRY(write_out(file));
        }
        return {};
    }

    // Writes what is held to `file`.
    Result<void> write_out(const platform::UniqueFd& file) {
        const std::size_t held = std::exchange(held_, 0);
        if (held > 0) PELLIX_TRY(platform::write_all(file, std::string_view(bytes_.get(), held)));
        return {};
    }

    // Drops what is held, for the next attempt or artifact.
    void clear() { held_ = 0; }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t held_ = 0;
};

// Everything one artifact's attempts share.
struct Transfer {
    core::Backend& backend;
    const DownloadServices& services;
    const DownloadArtifact& artifact;
    const core::OperationProgress& operation;
    std::string_view stage;
    const Url& url;
    const core::CheckedPath& target;
    std::string file_name;  // for progress reports
    bool sha256 = false;    // whether the caller wants the SHA-256 of the body
    BodyBuffer& buffer;

    core::ProgressCounters& counters() const { return *operation.counters; }
    void report() const { operation.emit(stage, "running", file_name); }
};

// Receives one attempt's response into the partial file, counting, limiting and hashing as the
// bytes arrive. A SHA-256 asked for beside a publisher checksum of another algorithm is a second
// digest over the same chunks; beside a SHA-256 checksum the one digest serves both.
class PartialFileSink final : public ResponseSink {
  public:
    PartialFileSink(const Transfer& transfer, const platform::UniqueFd& file, std::uint64_t& attempt_bytes)
        : transfer_(transfer), file_(file), attempt_bytes_(attempt_bytes) {
        const auto& checksum = transfer.artifact.checksum;
        if (checksum) digest_.emplace(checksum->algorithm);
        if (transfer.sha256 && !(checksum && checksum->algorithm == "sha256")) sha256_.emplace("sha256");
    }

    Result<bool> on_head(const ResponseHead& head) override {
        PELLIX_TRY(check_public_https_url(head.url));
        if (head.status < 200 || head.status > 299)
            return std::unexpected(
                BackendError(fmt::format("http_{}", head.status), "Artifact download failed"));

        expected_ = transfer_.artifact.size ? transfer_.artifact.size : head.content_length;
        if (expected_ && *expected_ > kPerFileBudget)
            return std::unexpected(BackendError(core::codes::kDownloadLimit, kBudgetMessage));
        if (expected_) {
            const auto free = transfer_.services.free_space(folder());
            if (free && *free < saturating_add(*expected_, kFreeSpaceReserve))
                return std::unexpected(
                    BackendError(core::codes::kDiskSpace, "Insufficient free space for this download"));
        }
        last_report_ = transfer_.backend.clock.now();
        return true;
    }

    Result<void> on_chunk(std::span<const char> chunk) override {
        PELLIX_TRY(transfer_.operation.cancel.check());
        const std::uint64_t budget = expected_ ? std::min(*expected_, kPerFileBudget) : kPerFileBudget;
        if (chunk.size() > budget - attempt_bytes_)
            return std::unexpected(
                checksum_error("Download exceeds the declared file size or download budget"));

        const auto now = transfer_.backend.clock.now();
        const bool due = now - last_report_ > kReceiveReportInterval;
        if (due) {
            const auto free = transfer_.services.free_space(folder());
            if (free && *free < kFreeSpaceReserve)
                return std::unexpected(
                    BackendError(core::codes::kDiskSpace, "Download stopped before exhausting disk space"));
        }

        PELLIX_TRY(transfer_.buffer.append(file_, chunk));
        if (digest_) digest_->update(chunk);
        if (sha256_) sha256_->update(chunk);
        attempt_bytes_ += chunk.size();
        transfer_.counters().transferred.fetch_add(chunk.size(), std::memory_order_relaxed);
        transfer_.counters().downloaded.fetch_add(chunk.size(), std::memory_order_relaxed);

        if (due) {
            transfer_.report();
            last_report_ = now;
        }
        return {};
    }

    const std::optional<std::uint64_t>& expected() const { return expected_; }
    std::optional<core::StreamHash>& digest() { return digest_; }
    std::optional<core::StreamHash>& sha256() { return sha256_; }

  private:
    const platform::UniqueFd& folder() const { return transfer_.target.folder; }

    const Transfer& transfer_;
    const platform::UniqueFd& file_;
    std::uint64_t& attempt_bytes_;
    std::optional<std::uint64_t> expected_;
    std::optional<core::StreamHash> digest_;
    std::optional<core::StreamHash> sha256_;
    core::Clock::time_point last_report_{};
};

// One attempt from the request to the verified body into the partial file. Hands back the body's
// SHA-256 when the transfer asks for it.
Result<std::optional<std::string>> run_attempt(const Transfer& transfer, const core::TempFile& part,
                                               std::uint64_t& attempt_bytes) {
    const core::CancelFlag& cancel = transfer.operation.cancel;
    PELLIX_TRY(check_public_https_url(transfer.url));

    transfer.buffer.clear();
    PartialFileSink sink(transfer, part.file(), attempt_bytes);
    const HttpClients& clients = http_clients_of(transfer.backend);
    if (is_trusted_curseforge_cdn(transfer.url, *transfer.services.endpoints)) {
        PELLIX_TRY(curseforge_cdn_request(transfer.backend, transfer.url, sink, cancel,
                                          *transfer.services.endpoints));
    } else {
        HttpRequest request;
        request.url = transfer.url;
        request.cancel = cancel;
        PELLIX_TRY(clients.public_client.send(request, sink));
    }
    PELLIX_TRY(transfer.buffer.write_out(part.file()));

    PELLIX_TRY(transfer.operation.cancel.check());
    if (sink.expected() && attempt_bytes != *sink.expected())
        return std::unexpected(checksum_error("Downloaded length does not match metadata"));

    PELLIX_TRY(transfer.operation.cancel.check());
    std::optional<std::string> sha256;
    if (sink.digest()) {
        std::string digest = PELLIX_TRY(sink.digest()->finish());
        if (!core::equal_ignoring_ascii_case(digest, transfer.artifact.checksum->hex)) {
            BackendError mismatch = checksum_error("Artifact checksum mismatch");
            mismatch.context =
                nlohmann::json{{"actual_hash", digest}, {"expected_hash", transfer.artifact.checksum->hex}};
            return std::unexpected(std::move(mismatch));
        }
        if (transfer.sha256 && !sink.sha256()) sha256 = std::move(digest);
    }
    if (sink.sha256()) sha256 = PELLIX_TRY(sink.sha256()->finish());
    return sha256;
}

// Removes a partial file after a failure; only a removal that fails for another reason than the
// file being gone already is an error of its own.
Result<void> remove_partial(core::TempFile& part) {
    if (auto removed = part.remove(); !removed && removed.error().kind != platform::IoKind::not_found)
        return std::unexpected(BackendError(core::codes::kCleanup,
                                            "Could not remove partial download: " + removed.error().text));
    return {};
}

// A received and verified partial file, still to be forced to disk and renamed over its target,
// which is the name `target_name` in the partial file's folder.
struct PendingCommit {
    std::string target_name;
    core::TempFile part;
    std::uint64_t bytes = 0;
    std::string file_name;
    std::optional<std::string> sha256;
    std::size_t index = 0;  // the artifact's place in its manifest
};

// Forces the partial file to disk, then renames it over the target, so that the target is either
// the old file or the whole verified new one even across a crash. On failure the partial file is
// removed and its bytes are taken back out of the counters.
Result<void> commit(PendingCommit& pending, const core::OperationProgress& operation,
                    std::string_view stage) {
    auto committed = [&]() -> Result<void> {
        PELLIX_TRY(pending.part.flush_to_disk());
        PELLIX_TRY(operation.cancel.check());
        return core::from_io(pending.part.rename_over(pending.target_name));
    }();
    if (!committed) {
        operation.counters->downloaded.fetch_sub(pending.bytes, std::memory_order_relaxed);
        PELLIX_TRY(remove_partial(pending.part));
        return committed;
    }
    operation.counters->completed.fetch_add(1, std::memory_order_relaxed);
    operation.emit(stage, "running", pending.file_name);
    return {};
}

bool worth_another_attempt(const BackendError& error) {
    return error.code != core::codes::kCancelled &&
           (core::is_retryable_code(error.code) || error.code == core::codes::kChecksum);
}

struct VerifiedPart {
    core::TempFile part;
    std::uint64_t bytes = 0;
    std::optional<std::string> sha256;
};

// Up to three attempts, each with a fresh partial file that is removed when the attempt fails.
// The partial file of the attempt that succeeds is handed back for its commit.
Result<VerifiedPart> run_attempts(const Transfer& transfer) {
    for (int attempt = 0;; ++attempt) {
        PELLIX_TRY(transfer.operation.cancel.check());
        auto part = PELLIX_TRY(core::create_temp_file(transfer.target.folder));
        std::uint64_t attempt_bytes = 0;
        auto result = run_attempt(transfer, part, attempt_bytes);
        if (result) return VerifiedPart{std::move(part), attempt_bytes, std::move(*result)};

        transfer.counters().downloaded.fetch_sub(attempt_bytes, std::memory_order_relaxed);
        PELLIX_TRY(remove_partial(part));

        if (attempt + 1 >= kAttemptsPerArtifact || !worth_another_attempt(result.error()))
            return std::unexpected(std::move(result).error());
        const auto pause = transfer.services.retry_pauses[static_cast<std::size_t>(attempt)];
        if (transfer.operation.cancel.wait_for(pause, transfer.backend.clock))
            return std::unexpected(core::cancelled_error());
    }
}

// Everything of one artifact up to its commit: none when the file on disk already verifies.
Result<std::optional<PendingCommit>> fetch_artifact(core::Backend& backend, const DownloadServices& services,
                                                    const DownloadArtifact& artifact,
                                                    const core::OperationProgress& operation,
                                                    std::string_view stage, bool sha256, BodyBuffer& buffer) {
    const core::CancelFlag& cancel = operation.cancel;
    PELLIX_TRY(cancel.check());
    if (artifact.size && *artifact.size > kPerFileBudget)
        return std::unexpected(BackendError(core::codes::kDownloadLimit, kBudgetMessage));
    if (artifact.checksum)
        PELLIX_TRY(core::parse_checksum(artifact.checksum->hex, artifact.checksum->algorithm));

    std::string file_name = core::utf8_lossy(artifact.target.filename().string());
    if (PELLIX_TRY(core::file_matches_checksum(services.runtime, artifact.target, artifact.size,
                                               artifact.checksum, cancel))) {
        PELLIX_TRY(cancel.check());
        const platform::FileInfo info =
            PELLIX_TRY(platform::path_info(artifact.target, platform::FollowLinks::yes));
        const std::uint64_t size = artifact.size ? *artifact.size : info.size;
        operation.counters->downloaded.fetch_add(size, std::memory_order_relaxed);
        operation.counters->completed.fetch_add(1, std::memory_order_relaxed);
        operation.emit(stage, "running", file_name);
        return std::nullopt;
    }

    const auto url = Url::parse(artifact.url);
    if (!url) return std::unexpected(BackendError(core::codes::kDownload, "Invalid download URL"));
    PELLIX_TRY(check_public_https_url(*url));
    auto target = PELLIX_TRY(core::check_safe_path(artifact.target, true));

    VerifiedPart verified;
    {
        const Transfer transfer{backend, services, artifact,  operation, stage,
                                *url,    target,   file_name, sha256,    buffer};
        verified = PELLIX_TRY(run_attempts(transfer));
    }
    return PendingCommit{std::move(target.name), std::move(verified.part), verified.bytes,
                         std::move(file_name), std::move(verified.sha256)};
}

// Group commit of the verified files of a manifest. A transfer hands its verified partial file
// over and goes on with its next artifact; one commit thread takes everything handed over so far,
// forces it to disk with one flush per file system, and only then renames each file over its
// target. A file is thus renamed only once its bytes are durable, as with a flush per file, but a
// batch of small files costs one flush instead of one each. Before a file joins the commit queue a
// writeback thread asks the disk to start writing it, so that the disk works while the transfers
// go on and each flush finds little left; at most kMaxWriting files wait for that, with their
// descriptors open, and a file handed over beyond them goes to the commit queue at once. At most
// kMaxQueued files wait for their commit; handing over more waits. A failed commit goes to `fail`.
// The SHA-256 of a file goes to `digests` (when given) only once the file is renamed over its target.
class Committer {
  public:
    Committer(const core::OperationProgress& operation, std::string_view stage,
              std::function<void(BackendError, std::size_t)> fail, StreamedSha256* digests,
              const ManifestObserver* observer)
        : operation_(operation),
          stage_(stage),
          fail_(std::move(fail)),
          digests_(digests),
          observer_(observer) {
        thread_ = std::thread([this] { loop(); });
        try {
            writeback_thread_ = std::thread([this] { write_back(); });
        } catch (...) {
            finish();
            throw;
        }
    }
    Committer(const Committer&) = delete;
    Committer& operator=(const Committer&) = delete;
    ~Committer() { finish(); }

    // Takes the verified partial file, its data still unflushed.
    void post(PendingCommit pending) {
        {
            std::lock_guard lock(mutex_);
            if (writing_.size() < kMaxWriting) {
                writing_.push_back(std::move(pending));
                changed_.notify_all();
                return;
            }
        }
        enqueue(std::move(pending));
    }

    // Commits what is handed over and ends both threads.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        if (writeback_thread_.joinable()) writeback_thread_.join();
        {
            std::lock_guard lock(mutex_);
            written_back_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) thread_.join();
    }

  private:
    static constexpr std::size_t kMaxQueued = 1024;
    static constexpr std::size_t kMaxWriting = 64;

    // Closes the partial file's descriptor and queues the file for its commit.
    void enqueue(PendingCommit pending) {
        if (auto closed = pending.part.close(); !closed) {
            fail_rejected(pending, core::io_error_to_backend(closed.error()));
            return;
        }
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queue_.size() < kMaxQueued; });
        queue_.push_back(std::move(pending));
        changed_.notify_all();
    }

    void write_back() {
        for (;;) {
            std::optional<PendingCommit> pending;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !writing_.empty() || stopping_; });
                if (writing_.empty()) return;
                pending.emplace(std::move(writing_.front()));
                writing_.pop_front();
            }
            platform::start_writeback(pending->part.file(), 0, pending->bytes);
            enqueue(std::move(*pending));
        }
    }

    void loop() {
        for (;;) {
            std::vector<PendingCommit> batch;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || written_back_; });
                if (queue_.empty()) return;
                batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
                queue_.clear();
                changed_.notify_all();
            }
            commit_batch(batch);
        }
    }

    void commit_batch(std::vector<PendingCommit>& batch) {
        std::map<std::uint64_t, Result<void>> flushed;
        for (auto& pending : batch) {
            Result<void> result = flush(flushed, pending);
            if (result) result = operation_.cancel.check();
            if (result) result = core::from_io(pending.part.rename_over(pending.target_name));
            if (!result) {
                fail_rejected(pending, std::move(result).error());
                continue;
            }
            if (digests_ != nullptr && pending.sha256) (*digests_)[pending.index] = std::move(pending.sha256);
            if (observer_ != nullptr && observer_->settled) observer_->settled(pending.index, pending.bytes);
            operation_.counters->completed.fetch_add(1, std::memory_order_relaxed);
            operation_.emit(stage_, "running", pending.file_name);
        }
    }

    // The flush of the file system that holds the pending file's folder, once per batch.
    static Result<void> flush(std::map<std::uint64_t, Result<void>>& flushed, const PendingCommit& pending) {
        const auto info = platform::stat_file(pending.part.folder());
        if (!info) return std::unexpected(core::io_error_to_backend(info.error()));
        auto [entry, fresh] = flushed.try_emplace(info->device);
        if (fresh) entry->second = core::from_io(platform::sync_filesystem(pending.part.folder()));
        return entry->second;
    }

    void fail_rejected(PendingCommit& pending, BackendError error) {
        operation_.counters->downloaded.fetch_sub(pending.bytes, std::memory_order_relaxed);
        auto removed = remove_partial(pending.part);
        fail_(removed ? std::move(error) : std::move(removed).error(), pending.index);
    }

    const core::OperationProgress& operation_;
    std::string_view stage_;
    std::function<void(BackendError, std::size_t)> fail_;
    StreamedSha256* digests_;
    const ManifestObserver* observer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<PendingCommit> writing_;
    std::deque<PendingCommit> queue_;
    bool stopping_ = false;      // nothing more is handed over
    bool written_back_ = false;  // and the writeback thread is done with what was
    std::thread thread_;
    std::thread writeback_thread_;
};

// The manifest run of both entry points; `digests`, when given, asks for the SHA-256 of every body
// and must hold one entry per artifact.
Result<void> run_manifest(core::Backend& backend, const DownloadServices& services,
                          const core::OperationProgress& operation, std::string_view stage,
                          const std::vector<DownloadArtifact>& manifest, StreamedSha256* digests,
                          const ManifestObserver* observer = nullptr) {
    if (manifest.size() > kMaxManifestArtifacts)
        return std::unexpected(BackendError(core::codes::kDownloadLimit, "Manifest has too many files"));
    std::uint64_t declared_total = 0;
    bool all_declared = true;
    for (const auto& artifact : manifest) {
        if (!artifact.size) {
            all_declared = false;
            continue;
        }
        if (*artifact.size > std::numeric_limits<std::uint64_t>::max() - declared_total)
            return std::unexpected(BackendError(core::codes::kDownloadLimit, "Manifest size overflow"));
        declared_total += *artifact.size;
    }

    core::ProgressCounters& counters = *operation.counters;
    counters.total.store(manifest.size());
    counters.bytes_total.store(all_declared ? declared_total : 0);
    counters.completed.store(0);
    counters.downloaded.store(0);

    const std::size_t workers =
        std::min(transfers_in_flight(core::current_settings(backend).concurrency), manifest.size());

    // A fixed set of workers takes the artifacts in manifest order. The first failure is kept and
    // raises the cancel flag, which stops the other transfers at their next check and keeps any
    // worker from starting another artifact.
    std::atomic<std::size_t> next{0};
    std::mutex failure_lock;
    std::optional<BackendError> first_failure;
    auto fail = [&](BackendError error, std::optional<std::size_t> index) {
        {
            std::lock_guard lock(failure_lock);
            if (!first_failure) {
                if (index && observer != nullptr && observer->failed) observer->failed(*index, error);
                first_failure = std::move(error);
            }
        }
        operation.cancel.set();
    };
    Committer committer(operation, stage, fail, digests, observer);
    auto work = [&] {
        BodyBuffer buffer;
        while (!operation.cancel.is_set()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= manifest.size()) return;
            Result<std::optional<PendingCommit>> fetched;
            try {
                fetched = fetch_artifact(backend, services, manifest[index], operation, stage,
                                         digests != nullptr, buffer);
            } catch (...) {
                fetched = std::unexpected(
                    BackendError(core::codes::kDownload, exception_text(std::current_exception())));
            }
            if (!fetched) {
                fail(std::move(fetched).error(), index);
                return;
            }
            if (*fetched) {
                (*fetched)->index = index;
                committer.post(std::move(**fetched));
            } else if (observer != nullptr && observer->settled) {
                observer->settled(index, manifest[index].size ? *manifest[index].size : 0);
            }
        }
    };

    std::vector<std::future<void>> running;
    running.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        try {
            running.push_back(services.runtime.workers.spawn(work));
        } catch (...) {
            fail(BackendError(core::codes::kDownload, exception_text(std::current_exception())),
                 std::nullopt);
            break;
        }
    }
    for (auto& task : running) {
        try {
            task.get();
        } catch (...) {
            fail(BackendError(core::codes::kDownload, exception_text(std::current_exception())),
                 std::nullopt);
        }
    }

    committer.finish();

    std::lock_guard lock(failure_lock);
    if (first_failure) return std::unexpected(std::move(*first_failure));
    PELLIX_TRY(operation.cancel.check());
    return {};
}

}  // namespace

platform::IoResult<std::uint64_t> DownloadServices::default_free_space(const platform::UniqueFd& folder) {
    return platform::free_space(folder);
}

std::size_t transfers_in_flight(std::uint64_t concurrency) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(concurrency, 1, kMaxTransfers));
}

Result<void> download_artifact(core::Backend& backend, const DownloadServices& services,
                               const DownloadArtifact& artifact, const core::OperationProgress& operation,
                               std::string_view stage) {
    BodyBuffer buffer;
    auto pending = PELLIX_TRY(fetch_artifact(backend, services, artifact, operation, stage, false, buffer));
    if (!pending) return {};
    return commit(*pending, operation, stage);
}

Result<void> run_download_manifest(core::Backend& backend, const DownloadServices& services,
                                   const core::OperationProgress& operation, std::string_view stage,
                                   std::vector<DownloadArtifact> manifest) {
    return run_manifest(backend, services, operation, stage, manifest, nullptr);
}

Result<void> run_download_manifest_observed(core::Backend& backend, const DownloadServices& services,
                                            const core::OperationProgress& operation, std::string_view stage,
                                            std::vector<DownloadArtifact> manifest,
                                            const ManifestObserver& observer) {
    return run_manifest(backend, services, operation, stage, manifest, nullptr, &observer);
}

Result<StreamedSha256> run_download_manifest_sha256(core::Backend& backend, const DownloadServices& services,
                                                    const core::OperationProgress& operation,
                                                    std::string_view stage,
                                                    std::vector<DownloadArtifact> manifest) {
    StreamedSha256 digests(manifest.size());
    PELLIX_TRY(run_manifest(backend, services, operation, stage, manifest, &digests));
    return digests;
}

}  // namespace pellix::net
