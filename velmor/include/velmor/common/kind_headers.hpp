// The 60-byte kind headers that follow the pack header (each followed by its CRC).
// Each ends with 24 bytes of free data for the application.
#pragma once

#include <cstdint>

#include "velmor/bases/types.hpp"
#include "velmor/bases/write/serializer.hpp"

namespace velmor::common {

inline constexpr std::size_t kind_header_size = 60;
inline constexpr std::size_t kind_header_free_data_offset = 36;

struct ContainerPackHeader : bases::write::private_::Serializable {
  static constexpr std::size_t size = kind_header_size;
  struct Field {
    static constexpr std::size_t locators_pos = 0;
    static constexpr std::size_t pack_count = 8;
    static constexpr std::size_t reserved = 10;  // 26 bytes
    static constexpr std::size_t free_data = kind_header_free_data_offset;
  };

  bases::types::Offset locators_pos = 0;
  std::uint16_t pack_count = 0;
  bases::types::FreeData free_data{};

  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

struct ManifestPackHeader : bases::write::private_::Serializable {
  static constexpr std::size_t size = kind_header_size;
  struct Field {
    static constexpr std::size_t pack_count = 0;
    static constexpr std::size_t value_store = 2;
    static constexpr std::size_t reserved = 10;  // 26 bytes
    static constexpr std::size_t free_data = kind_header_free_data_offset;
  };

  std::uint16_t pack_count = 0;
  bases::types::SizedOffset value_store;
  bases::types::FreeData free_data{};

  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

struct DirectoryPackHeader : bases::write::private_::Serializable {
  static constexpr std::size_t size = kind_header_size;
  struct Field {
    static constexpr std::size_t index_ptr_pos = 0;
    static constexpr std::size_t entry_store_ptr_pos = 8;
    static constexpr std::size_t value_store_ptr_pos = 16;
    static constexpr std::size_t index_count = 24;
    static constexpr std::size_t entry_store_count = 28;
    static constexpr std::size_t value_store_count = 32;
    static constexpr std::size_t reserved = 33;  // 3 bytes
    static constexpr std::size_t free_data = kind_header_free_data_offset;
  };

  bases::types::Offset index_ptr_pos = 0;
  bases::types::Offset entry_store_ptr_pos = 0;
  bases::types::Offset value_store_ptr_pos = 0;
  std::uint32_t index_count = 0;
  std::uint32_t entry_store_count = 0;
  std::uint8_t value_store_count = 0;
  bases::types::FreeData free_data{};

  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

struct ContentPackHeader : bases::write::private_::Serializable {
  static constexpr std::size_t size = kind_header_size;
  struct Field {
    static constexpr std::size_t content_ptr_pos = 0;
    static constexpr std::size_t cluster_ptr_pos = 8;
    static constexpr std::size_t content_count = 16;
    static constexpr std::size_t cluster_count = 20;
    static constexpr std::size_t reserved = 24;  // 12 bytes
    static constexpr std::size_t free_data = kind_header_free_data_offset;
  };

  bases::types::Offset content_ptr_pos = 0;
  bases::types::Offset cluster_ptr_pos = 0;
  std::uint32_t content_count = 0;
  std::uint32_t cluster_count = 0;
  bases::types::FreeData free_data{};

  std::size_t serialize(bases::write::private_::Serializer& ser) const override;
};

}  // namespace velmor::common
