#include "velmor/bases/io/compression/sync_vec.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <limits>

#include "velmor/bases/internal_failure.hpp"
#include "velmor/bases/types/error.hpp"

namespace velmor::bases::io::compression {

DecodeBuffer::DecodeBuffer(Size size) : size_(size) {
  if (size == 0) return;
  if (size > std::numeric_limits<std::size_t>::max() / 2) throw Error::io_errno(ENOMEM);
  // Reserved, not committed: a page costs memory only once the job writes it.
  void* p = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) throw Error::io_errno(errno);
  data_ = static_cast<std::uint8_t*>(p);
  // Huge pages where the kernel offers them: a few faults per cluster rather than one per 4 KiB.
  // Still committed only as the job writes; a refusal leaves ordinary pages.
  ::madvise(p, static_cast<std::size_t>(size), MADV_HUGEPAGE);
}

DecodeBuffer::~DecodeBuffer() {
  if (data_ != nullptr) ::munmap(data_, static_cast<std::size_t>(size_));
}

std::span<std::uint8_t> SyncVecWr::spare(Size max) {
  const Size room = std::min(max, buffer_->size() - written_);
  return std::span<std::uint8_t>(buffer_->data() + written_, static_cast<std::size_t>(room));
}

void SyncVecWr::commit(Size n) {
  if (n > buffer_->size() - written_) internal_failure("decode buffer overrun");
  written_ += n;
}

void SyncVecWr::publish() {
  bool wake = false;
  {
    const std::lock_guard lock(progress_->mutex);
    progress_->decoded = written_;
    wake = !progress_->waiting_ends.empty() && *progress_->waiting_ends.begin() <= written_;
  }
  if (wake) progress_->changed.notify_all();
}

void SyncVecWr::fail(std::string message) {
  {
    const std::lock_guard lock(progress_->mutex);
    progress_->failure = std::move(message);
  }
  progress_->changed.notify_all();
}

Size SyncVecRd::wait_while(Size end) const {
  std::unique_lock lock(progress_->mutex);
  const auto ready = [&] { return progress_->failure || progress_->decoded >= end; };
  if (!ready()) {
    const auto mine = progress_->waiting_ends.insert(end);
    progress_->changed.wait(lock, ready);
    progress_->waiting_ends.erase(mine);
  }
  if (progress_->failure) throw Error::format(*progress_->failure);
  return progress_->decoded;
}

SyncVec create_sync_vec(Size size) {
  auto buffer = std::make_shared<DecodeBuffer>(size);
  auto progress = std::make_shared<DecodeProgress>();
  return SyncVec{SyncVecWr(buffer, progress), SyncVecRd(buffer, progress)};
}

}  // namespace velmor::bases::io::compression
