// Unbounded queues with close semantics, shared by every pipeline.
//
// A queue lives as long as any of its ends. It ends gracefully when its last sender is gone: the
// receivers take what is left and then see the end. `close` on any end (or a closer) ends it at
// once: what is queued is dropped, sends fail and receivers see the end. Sending also fails once
// every receiver is gone.
//
//   channel<T>(): many senders (clone), one receiver: a multi-producer, single-consumer channel.
//   queue<T>():   one sender, many receivers (clone): a single-producer, multi-consumer queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velmor::bases::sync {

namespace detail {

class Closable {
 public:
  virtual ~Closable() = default;
  virtual void close() = 0;
};

template <class T>
class State final : public Closable {
 public:
  void add_sender() {
    const std::lock_guard lock(mutex_);
    ++senders_;
  }
  void add_receiver() {
    const std::lock_guard lock(mutex_);
    ++receivers_;
  }

  void drop_sender() {
    const std::lock_guard lock(mutex_);
    if (--senders_ == 0) ready_.notify_all();
  }

  void drop_receiver() {
    std::deque<T> dropped;
    {
      const std::lock_guard lock(mutex_);
      if (--receivers_ == 0) dropped.swap(items_);
    }
  }

  // The value is dropped, outside the lock, when it cannot be delivered.
  bool send(T value) {
    {
      const std::lock_guard lock(mutex_);
      if (!closed_ && receivers_ != 0) {
        items_.push_back(std::move(value));
        ready_.notify_one();
        return true;
      }
    }
    return false;
  }

  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !items_.empty() || senders_ == 0; });
    if (closed_ || items_.empty()) return std::nullopt;
    std::optional<T> value(std::in_place, std::move(items_.front()));
    items_.pop_front();
    return value;
  }

  void close() override {
    std::deque<T> dropped;
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(items_);
      ready_.notify_all();
    }
  }

  bool is_closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  std::size_t senders_ = 0;
  std::size_t receivers_ = 0;
  bool closed_ = false;
};

}  // namespace detail

// Ends a queue from outside, without counting as one of its ends.
class Closer {
 public:
  Closer() = default;
  explicit Closer(std::shared_ptr<detail::Closable> state) : state_(std::move(state)) {}
  void close() const {
    if (state_) state_->close();
  }

 private:
  std::shared_ptr<detail::Closable> state_;
};

namespace detail {

enum class Side { Sending, Receiving };

// One end of a queue, counted among its senders or its receivers for as long as it holds the queue.
template <class T, Side side>
class End {
 public:
  End() = default;
  explicit End(std::shared_ptr<State<T>> state) : state_(std::move(state)) {
    if constexpr (side == Side::Sending) {
      state_->add_sender();
    } else {
      state_->add_receiver();
    }
  }
  End(End&& other) noexcept = default;
  End& operator=(End&& other) noexcept {
    if (this != &other) {
      reset();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  End(const End&) = delete;
  End& operator=(const End&) = delete;
  ~End() { reset(); }

  void close() {
    if (state_) state_->close();
  }
  // Gives up this end: with no sender left the queue ends gracefully, with no receiver sends fail.
  void reset() {
    if (!state_) return;
    if constexpr (side == Side::Sending) {
      state_->drop_sender();
    } else {
      state_->drop_receiver();
    }
    state_.reset();
  }
  Closer closer() const { return Closer(state_); }

 protected:
  std::shared_ptr<State<T>> state_;
};

}  // namespace detail

template <class T, bool Clonable>
class Sender : public detail::End<T, detail::Side::Sending> {
 public:
  using detail::End<T, detail::Side::Sending>::End;

  Sender clone() const requires Clonable { return Sender(this->state_); }

  // False when the queue is closed or has no receiver left; the value is dropped then.
  bool send(T value) { return this->state_ && this->state_->send(std::move(value)); }
};

template <class T, bool Clonable>
class Receiver : public detail::End<T, detail::Side::Receiving> {
 public:
  using detail::End<T, detail::Side::Receiving>::End;

  Receiver clone() const requires Clonable { return Receiver(this->state_); }

  // Waits for the next value; nothing once the queue is closed, or has ended and is empty.
  std::optional<T> receive() { return this->state_ ? this->state_->receive() : std::nullopt; }
};

template <class T>
using ChannelSender = Sender<T, true>;
template <class T>
using ChannelReceiver = Receiver<T, false>;
template <class T>
using QueueSender = Sender<T, false>;
template <class T>
using QueueReceiver = Receiver<T, true>;

// Multi-producer, single-consumer.
template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> channel() {
  auto state = std::make_shared<detail::State<T>>();
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

// Single-producer, multi-consumer.
template <class T>
std::pair<QueueSender<T>, QueueReceiver<T>> queue() {
  auto state = std::make_shared<detail::State<T>>();
  return {QueueSender<T>(state), QueueReceiver<T>(state)};
}

}  // namespace velmor::bases::sync
