#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/events.h"
#include "core/operation_context.h"
#include "core/record_fields.h"
#include "modpacks/install_error.h"

// How the Modrinth pack installer tells where it stands: its progress record, handed to a reporter
// at every stage start and twice per pack file, and its lines on standard error.
namespace pellix::modpacks {

struct InstallProgress {
    std::string stage = "fetch_version";
    std::string status = "running";  // "failure" in the one report made after a failure
    std::string file;                // the index path of the file in hand, empty otherwise
    std::uint64_t completed = 0;     // files downloaded and verified
    std::uint64_t total = 0;         // files to download
    std::uint64_t downloaded = 0;    // bytes of the finished files
    std::uint64_t bytes_total = 0;   // declared bytes of all files
    double percent = 0;              // 0 to 98; the task reaches 100 when it finishes

    bool operator==(const InstallProgress&) const = default;
};

}  // namespace pellix::modpacks

namespace pellix::core {

template <>
struct RecordFields<modpacks::InstallProgress> {
    using Progress = modpacks::InstallProgress;
    static constexpr std::string_view name = "struct InstallProgress";
    static constexpr auto fields = std::tuple{
        field("stage", &Progress::stage),
        field("status", &Progress::status),
        field("file", &Progress::file),
        field("completed", &Progress::completed),
        field("total", &Progress::total),
        field("downloaded", &Progress::downloaded),
        field("bytes_total", &Progress::bytes_total),
        field("percent", &Progress::percent),
    };
};

}  // namespace pellix::core

namespace pellix::modpacks {

InstallProgress new_install_progress();

// Told about a snapshot of the record at every report.
using InstallReporter = std::function<void(const InstallProgress& snapshot)>;

// Where the installer's diagnostic lines go (one line each, without its line break). The default
// writes them to standard error.
using InstallLog = std::function<void(std::string_view line)>;
void log_to_stderr(std::string_view line);

// The "install-progress" payload: the eight fields in record order, `percent` in floating-point form.
std::string serialize_install_progress(const InstallProgress& progress);

// The reporter of install_modpack: copies the four counters into the task, reports the stage and
// file to it as "running", and emits "install-progress" to `app` (when given).
void emit_install_progress(core::OperationContext& context, core::EventSink* app,
                           const InstallProgress& snapshot);

// The last report after a failed install: the line "[install][<stage>] failure <details>", then the
// record with the failed stage and status "failure" handed to the reporter.
void report_install_failure(const InstallErrorDetails& error, InstallProgress& progress,
                            const InstallReporter& reporter, const InstallLog& log);

}  // namespace pellix::modpacks
