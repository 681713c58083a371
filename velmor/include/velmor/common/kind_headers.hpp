// The 60-byte kind headers that follow the pack header (each followed by its CRC).
// Each ends with 24 bytes of free data for the application; the bytes between its own fields and
// the free data are reserved.
#pragma once

#include <cstdint>
#include <tuple>

#include "velmor/bases/record/codecs.hpp"
#include "velmor/bases/record/write.hpp"
#include "velmor/bases/types.hpp"

namespace velmor::common {

namespace record = bases::record;

inline constexpr std::size_t kind_header_size = 60;
inline constexpr std::size_t kind_header_free_data_offset = 36;

// What every kind header shares: its size, and the free data that ends it.
template <class H>
struct KindHeader : record::Serializable<H> {
  static constexpr std::size_t size = kind_header_size;

  bases::types::FreeData free_data{};

  // The layout of H: its own fields, then the free data.
  template <class... Fields>
  static consteval auto layout_of(std::tuple<Fields...> fields) {
    return record::layout<size>(
        std::tuple_cat(fields, std::tuple{record::bytes(kind_header_free_data_offset, &KindHeader::free_data)}));
  }
};

struct ContainerPackHeader : KindHeader<ContainerPackHeader> {
  bases::types::Offset locators_pos = 0;
  std::uint16_t pack_count = 0;

  static constexpr auto layout = layout_of(std::tuple{
      record::u64(0, &ContainerPackHeader::locators_pos),
      record::u16(8, &ContainerPackHeader::pack_count),
  });
};

struct ManifestPackHeader : KindHeader<ManifestPackHeader> {
  std::uint16_t pack_count = 0;
  bases::types::SizedOffset value_store;

  static constexpr auto layout = layout_of(std::tuple{
      record::u16(0, &ManifestPackHeader::pack_count),
      record::sized_offset(2, &ManifestPackHeader::value_store),
  });
};

struct DirectoryPackHeader : KindHeader<DirectoryPackHeader> {
  bases::types::Offset index_ptr_pos = 0;
  bases::types::Offset entry_store_ptr_pos = 0;
  bases::types::Offset value_store_ptr_pos = 0;
  std::uint32_t index_count = 0;
  std::uint32_t entry_store_count = 0;
  std::uint8_t value_store_count = 0;

  static constexpr auto layout = layout_of(std::tuple{
      record::u64(0, &DirectoryPackHeader::index_ptr_pos),
      record::u64(8, &DirectoryPackHeader::entry_store_ptr_pos),
      record::u64(16, &DirectoryPackHeader::value_store_ptr_pos),
      record::u32(24, &DirectoryPackHeader::index_count),
      record::u32(28, &DirectoryPackHeader::entry_store_count),
      record::u8(32, &DirectoryPackHeader::value_store_count),
  });
};

struct ContentPackHeader : KindHeader<ContentPackHeader> {
  bases::types::Offset content_ptr_pos = 0;
  bases::types::Offset cluster_ptr_pos = 0;
  std::uint32_t content_count = 0;
  std::uint32_t cluster_count = 0;

  static constexpr auto layout = layout_of(std::tuple{
      record::u64(0, &ContentPackHeader::content_ptr_pos),
      record::u64(8, &ContentPackHeader::cluster_ptr_pos),
      record::u32(16, &ContentPackHeader::content_count),
      record::u32(20, &ContentPackHeader::cluster_count),
  });
};

}  // namespace velmor::common
