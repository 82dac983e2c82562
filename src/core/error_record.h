#pragma once

// The error's table, apart from core/error.h since the table machinery itself reports through
// BackendError: every record that carries an error writes it in this one order, its context left
// out when there is none.

#include <string_view>
#include <tuple>

#include "core/error.h"
#include "core/record_fields.h"

namespace pellix::core {

template <>
struct RecordFields<BackendError> {
    static constexpr std::string_view name = "struct BackendError";
    static constexpr auto fields = std::tuple{
        field("code", &BackendError::code),
        field("stage", &BackendError::stage),
        field("message", &BackendError::message),
        field("retryable", &BackendError::retryable),
        field("context", &BackendError::context, Absent::left_out),
    };
};

}  // namespace pellix::core
