/*
 * Runs a function on a thread with a chosen stack size while the caller waits in pthread_join.
 * That wait is what lets Start live on the caller's stack and hold only a pointer to the body.
 */
#include <pthread.h>

#include "platform/threads.h"

namespace pellix::platform {

namespace {

struct Start {
    std::string name;
    const std::function<void()>* body;
};

void* run_start(void* data) {
    const auto* start = static_cast<const Start*>(data);
    name_current_thread(start->name);
    (*start->body)();
    return nullptr;
}

}  // namespace

IoResult<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::string& name,
                                        const std::function<void()>& body) {
    const Start start{name, &body};
    pthread_attr_t attributes;
    if (const int err = pthread_attr_init(&attributes); err != 0)
        return std::unexpected(IoError::from_errno(err));
    int err = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread{};
    // The pthread calls return their error instead of setting errno; a refused stack size skips
    // the creation and is reported below, after the attributes are released.
    if (err == 0) err = pthread_create(&thread, &attributes, run_start, const_cast<Start*>(&start));
    pthread_attr_destroy(&attributes);
    if (err != 0) return std::unexpected(IoError::from_errno(err));
    if (const int joined = pthread_join(thread, nullptr); joined != 0)
        return std::unexpected(IoError::from_errno(joined));
    return {};
}

void name_current_thread(std::string_view name) {
    // The limit is 16 bytes with the terminating zero, and a longer name would be refused whole.
    // The copy also supplies that zero, which a string_view need not have.
    const std::string kept(name.substr(0, 15));
    (void)pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace pellix::platform
