#pragma once

#include "net/download_engine.h"
#include "net/verify_files.h"

namespace pellix::game {

// The game code builds download manifests and file receipts in the download engine's own types.
using DownloadArtifact = net::DownloadArtifact;
using Receipt = net::Receipt;

}  // namespace pellix::game
