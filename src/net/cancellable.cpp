/*
 * Flips a coin from a generator that each thread seeds once.
 */
#include "net/cancellable.h"

#include <random>

namespace pellix::net::detail {

bool pick_operation_first() {
    thread_local std::minstd_rand engine{std::random_device{}()};
    return (engine() & 1u) != 0;
}

}  // namespace pellix::net::detail
