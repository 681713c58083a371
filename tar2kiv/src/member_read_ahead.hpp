// Members read ahead of their conversion, in order: a "Tar reader" thread reads them and a "Content
// hasher" thread computes their contents' keys, so neither task lies on the creating thread, which
// is the conversion's critical path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "platform/tar/reader.hpp"
#include "tar_entry.hpp"
#include "velmor/bases/sync/channel.hpp"
#include "velmor/bases/sync/in_flight.hpp"
#include "velmor/bases/types.hpp"
#include "velmor/creator/content_pack/cached_content_adder.hpp"
#include "velmor/creator/input_reader.hpp"

namespace tar2kiv {

// Memory is budgeted in units: a member costs one unit and one more per unit of its size, at most
// the whole budget; a large member, staged on disk rather than in memory, a quarter of it, so that
// few wait staged at once.
class MemberReadAhead {
 public:
  static constexpr std::uint64_t unit = 1u << 20;
  static constexpr std::size_t units = MemberConverter::read_ahead_bytes / unit;
  static constexpr std::size_t large_cost = units / 4;

  struct Item {
    platform::tar::Member member;
    velmor::bases::types::Bytes data;
    std::unique_ptr<velmor::creator::InputReader> large;  // the data of a large member, in place of `data`
    velmor::creator::content_pack::ContentHash hash{};
    std::size_t cost = 0;
    std::exception_ptr failure;  // the reader's, after every member before it
  };

  MemberReadAhead(platform::tar::TarReader& reader, const LargeMembers& large);
  // Wakes the threads wherever they wait; a read of the input in progress runs to its end.
  ~MemberReadAhead();
  MemberReadAhead(const MemberReadAhead&) = delete;
  MemberReadAhead& operator=(const MemberReadAhead&) = delete;

  // The next member; none at the end of the archive. Throws the reader's error in its place.
  std::optional<Item> next();
  // The member is converted: its budget is free again.
  void done(const Item& item);

 private:
  void read(platform::tar::TarReader& reader, velmor::bases::sync::ChannelSender<Item> sender);
  static void hash(velmor::bases::sync::ChannelReceiver<Item> read, velmor::bases::sync::ChannelSender<Item> sender);
  std::unique_ptr<velmor::creator::InputReader> streamed_source(platform::tar::TarReader& reader,
                                                                const platform::tar::Member& member, bool large) const;

  const LargeMembers& large_;
  velmor::bases::sync::InFlight budget_;
  velmor::bases::sync::ChannelReceiver<Item> receiver_;
  std::thread hasher_;  // last: started once everything above exists
  std::thread reader_;
};

}  // namespace tar2kiv
