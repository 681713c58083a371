/*
 * Decodes the wanted entries on worker threads while a single consumer takes them in index order.
 * A worker claims the next wanted index under the mutex, decodes with the mutex released, then
 * publishes a slot. The consumer waits for its slot, gives the entry's bytes back to the budget
 * and wakes the workers. One mutex guards the slots, both positions, the byte count and the stop
 * flag.
 */
#include "decode_ahead.hpp"

#include <algorithm>
#include <string>

#include "convert/spill_file.hpp"
#include "velmor/bases/sync/thread.hpp"
#include "velmor/creator/input_file.hpp"

namespace zip2kiv {

DecodeAhead::DecodeAhead(const platform::zip::ZipArchive& archive, std::vector<bool> wanted,
                         std::filesystem::path spill_dir)
    : archive_(archive), wanted_(std::move(wanted)), spill_dir_(std::move(spill_dir)), slots_(wanted_.size()) {
  if (std::find(wanted_.begin(), wanted_.end(), true) == wanted_.end()) return;
  const unsigned hardware = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0, which the clamp raises to 1; 8 gives 2 threads, and 16 or
  // more give 4.
  const unsigned count = std::clamp(hardware / 4, 1u, max_threads);
  for (unsigned i = 0; i < count; ++i) {
    threads_.push_back(velmor::bases::sync::spawn("ZipDecode " + std::to_string(i), [this] { work(); }));
  }
}

DecodeAhead::~DecodeAhead() {
  {
    // Set under the mutex, so that a worker between testing its condition and going to sleep
    // cannot miss the wake-up.
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void DecodeAhead::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    while (next_claim_ < wanted_.size() && !wanted_[next_claim_]) ++next_claim_;
    if (stop_ || next_claim_ == wanted_.size()) return;
    const std::size_t index = next_claim_;
    const std::uint64_t size = archive_.entry(index).uncompressed_size();
    // The entry the main thread waits for next is always decoded, whatever the budget says.
    const auto fits = [&] { return stop_ || index == next_take_ || waiting_bytes_ + size <= budget_bytes; };
    if (!fits()) {
      changed_.wait(lock, [&] { return fits() || next_claim_ != index; });
      continue;  // claimed by another thread meanwhile, or stopped: look again
    }
    ++next_claim_;
    waiting_bytes_ += size;
    lock.unlock();
    Slot result;
    try {
      const std::unique_ptr<platform::zip::EntryReader> reader = archive_.open_entry(index);
      if (size >= to_file_size) {
        result.data = velmor::creator::InputFile::new_range(convert::spill_to_temporary(*reader, spill_dir_), 0, size);
      } else {
        result.data = std::make_unique<velmor::creator::MemoryInputReader>(reader->read_to_end());
      }
    } catch (...) {
      result.error = std::current_exception();
    }
    lock.lock();
    // A failed entry becomes done too, with its error in the slot; otherwise take would wait for
    // it forever.
    result.done = true;
    slots_[index] = std::move(result);
    changed_.notify_all();
  }
}

std::unique_ptr<velmor::creator::InputReader> DecodeAhead::take(std::size_t index) {
  std::unique_lock lock(mutex_);
  next_take_ = index;
  changed_.notify_all();
  changed_.wait(lock, [&] { return slots_[index].done; });
  Slot slot = std::move(slots_[index]);
  slots_[index] = Slot{};
  waiting_bytes_ -= archive_.entry(index).uncompressed_size();
  next_take_ = index + 1;
  changed_.notify_all();
  lock.unlock();
  if (slot.error) std::rethrow_exception(slot.error);
  return std::move(slot.data);
}

}  // namespace zip2kiv
