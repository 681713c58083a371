/*
 * Turns the variant byte of a record into its entry type, and throws for a byte not below
 * entry_type_count, so that no damaged record yields a value outside the enum.
 */
#include "libkiv/common/entry_type.hpp"

#include "velmor/bases/types/error.hpp"

namespace libkiv::common::entry_type {

EntryType read(const velmor::bases::parse::RandomParser& record, velmor::bases::types::Offset variant_id_offset) {
  const std::uint8_t id = record.read_u8(variant_id_offset);
  if (id >= entry_type_count) throw velmor::Error::other("Invalid variant id");
  return static_cast<EntryType>(id);
}

}  // namespace libkiv::common::entry_type
