// A background thread that drops what it is given, so that closing files never costs the sender.
#pragma once

#include <string>
#include <thread>
#include <utility>

#include "velmor/bases/sync/channel.hpp"
#include "velmor/bases/sync/thread.hpp"

namespace velmor::bases::sync {

template <class T>
class Dropper {
 public:
  // An empty name keeps the name inherited from the starting thread.
  explicit Dropper(std::string name = {}) {
    auto [sender, receiver] = channel<T>();
    sender_ = std::move(sender);
    thread_ = spawn(std::move(name), [receiver = std::move(receiver)]() mutable {
      while (receiver.receive()) {
      }
    });
  }
  Dropper(const Dropper&) = delete;
  Dropper& operator=(const Dropper&) = delete;
  // Drops everything already sent, then joins.
  ~Dropper() {
    sender_.reset();
    if (thread_.joinable()) thread_.join();
  }

  // Dropped right here when the thread is gone.
  void drop(T value) { sender_.send(std::move(value)); }

 private:
  ChannelSender<T> sender_;
  std::thread thread_;
};

}  // namespace velmor::bases::sync
