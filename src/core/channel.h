#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/error.h"

namespace pellix::core {

// A queue of at most `capacity` values between one sending and one receiving thread. A full queue
// holds the sender back; closing either side wakes the other. Values still queued when the sender
// closes are received first; values queued when the receiver closes are dropped.
template <class T>
class BoundedChannel {
  public:
    explicit BoundedChannel(std::size_t capacity) : capacity_(capacity) { PELLIX_CHECK(capacity > 0); }

    // Waits while the queue is full. False, with the value dropped, once the receiver has closed.
    bool send(T value) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return receiver_closed_ || queue_.size() < capacity_; });
        if (receiver_closed_) return false;
        queue_.push_back(std::move(value));
        lock.unlock();
        ready_.notify_one();
        return true;
    }

    // Waits for a value. nullopt once the sender has closed and the queue is empty, or after the
    // receiver closed.
    std::optional<T> receive() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return receiver_closed_ || sender_closed_ || !queue_.empty(); });
        if (receiver_closed_ || queue_.empty()) return std::nullopt;
        return take_front(lock);
    }

    // Waits for a value until `deadline`. nullopt when none came in time; `closed` is then true once
    // the sender has closed and the queue is empty, or after the receiver closed.
    std::optional<T> receive_until(std::chrono::steady_clock::time_point deadline, bool& closed) {
        std::unique_lock lock(mutex_);
        ready_.wait_until(lock, deadline,
                          [&] { return receiver_closed_ || sender_closed_ || !queue_.empty(); });
        closed = receiver_closed_ || (sender_closed_ && queue_.empty());
        if (receiver_closed_ || queue_.empty()) return std::nullopt;
        return take_front(lock);
    }

    // One more sending end: the sending side closes when every sending end has closed.
    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }

    // This sending end sends no more; once the last one closes, no more values come.
    void close_sender() {
        {
            std::lock_guard lock(mutex_);
            if (senders_ > 0) --senders_;
            if (senders_ > 0) return;
            sender_closed_ = true;
        }
        ready_.notify_all();
    }

    // No more values are wanted: queued ones are dropped and every later send fails.
    void close_receiver() {
        std::deque<T> dropped;
        {
            std::lock_guard lock(mutex_);
            receiver_closed_ = true;
            dropped.swap(queue_);
        }
        room_.notify_all();
        ready_.notify_all();
    }

    bool receiver_closed() const {
        std::lock_guard lock(mutex_);
        return receiver_closed_;
    }

  private:
    // Takes the front value, then lets the lock go and wakes a sender waiting for room.
    T take_front(std::unique_lock<std::mutex>& lock) {
        T value = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        room_.notify_one();
        return value;
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable ready_;
    std::deque<T> queue_;
    std::size_t senders_ = 1;
    bool sender_closed_ = false;
    bool receiver_closed_ = false;
};

// One end of a channel, which closes its side (`Close`) when it is dropped or replaced.
template <class T, void (BoundedChannel<T>::*Close)()>
class ChannelEnd {
  public:
    explicit ChannelEnd(std::shared_ptr<BoundedChannel<T>> channel) : channel_(std::move(channel)) {}
    ChannelEnd(ChannelEnd&&) noexcept = default;
    ChannelEnd& operator=(ChannelEnd&& other) noexcept {
        if (this != &other) {
            close();
            channel_ = std::move(other.channel_);
        }
        return *this;
    }
    ChannelEnd(const ChannelEnd&) = delete;
    ChannelEnd& operator=(const ChannelEnd&) = delete;
    ~ChannelEnd() { close(); }

    void close() {
        if (channel_) (std::exchange(channel_, nullptr).get()->*Close)();
    }

  protected:
    std::shared_ptr<BoundedChannel<T>> channel_;
};

// The sending end; dropping it closes the sending side.
template <class T>
class ChannelSender : public ChannelEnd<T, &BoundedChannel<T>::close_sender> {
    using End = ChannelEnd<T, &BoundedChannel<T>::close_sender>;

  public:
    using End::End;

    bool send(T value) { return this->channel_ && this->channel_->send(std::move(value)); }
    // A second sending end of the same channel.
    ChannelSender share() const {
        PELLIX_CHECK(this->channel_ != nullptr);
        this->channel_->add_sender();
        return ChannelSender(this->channel_);
    }
    bool receiver_closed() const { return !this->channel_ || this->channel_->receiver_closed(); }
};

// The receiving end; dropping it closes the receiving side.
template <class T>
class ChannelReceiver : public ChannelEnd<T, &BoundedChannel<T>::close_receiver> {
    using End = ChannelEnd<T, &BoundedChannel<T>::close_receiver>;

  public:
    using End::End;

    std::optional<T> receive() { return this->channel_ ? this->channel_->receive() : std::nullopt; }
    std::optional<T> receive_until(std::chrono::steady_clock::time_point deadline, bool& closed) {
        if (!this->channel_) {
            closed = true;
            return std::nullopt;
        }
        return this->channel_->receive_until(deadline, closed);
    }
};

template <class T>
struct Channel {
    ChannelSender<T> sender;
    ChannelReceiver<T> receiver;
};

template <class T>
Channel<T> make_channel(std::size_t capacity) {
    auto shared = std::make_shared<BoundedChannel<T>>(capacity);
    return {ChannelSender<T>(shared), ChannelReceiver<T>(shared)};
}

}  // namespace pellix::core
