// Damaged directory packs whose CRCs still match: every use of what the file says ends with a
// container error or a value, never a crash or a read outside the pack (run under the sanitizers).
#include <gtest/gtest.h>

#include <random>

#include "test_support/container_fixtures.hpp"
#include "velmor/reader/directory_pack/builder/property.hpp"
#include "velmor/reader/directory_pack/directory_pack.hpp"
#include "velmor/reader/directory_pack/range.hpp"

namespace {

using namespace container_fixtures;
namespace rdp = velmor::reader::directory_pack;
namespace prop = rdp::builder::property;
using velmor::bases::types::EntryIdx;

// Reads every property of every entry the way the archive layer does.
void read_everything(const Buf& pack_bytes) {
  const auto pack = rdp::DirectoryPack::open(memory_reader(pack_bytes));
  const auto values = rdp::create_value_storage(pack);
  const auto entries = rdp::create_entry_storage(pack);
  const auto index = pack->get_index_from_name("kiv_entries");
  const auto store = index.get_store(*entries);
  const auto range = rdp::range::Range::from(index);
  const auto& layout = store->get_layout();
  std::vector<const rdp::layout::Properties*> parts{&layout.common};
  if (layout.variant_part) {
    for (const auto& v : layout.variant_part->variants) parts.push_back(v.get());
  }
  for (const auto* part : parts) {
    for (const auto& [name, property] : part->all()) {
      for (std::uint32_t i = range.begin.value; i < std::min(range.end.value, 64u); ++i) {
        try {
          const auto record = store->get_entry(EntryIdx(i));
          if (std::holds_alternative<rdp::raw_layout::Array>(property.kind)) {
            const auto array = prop::ArrayProperty::from(property, *values).create(record);
            array.to_vec();
            (void)array.partial_cmp(bytes("hello"));
          } else if (std::holds_alternative<rdp::raw_layout::ContentAddress>(property.kind)) {
            prop::ContentProperty::from(property).create(record);
          } else {
            prop::IntProperty::from(property, *values).create(record);
          }
        } catch (const velmor::Error&) {
        }
      }
    }
  }
}

TEST(ReaderDamage, MutatedLayoutsRecordsAndTails) {
  std::mt19937 rng(20261218);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    DirPack pack = kiv_dir_pack();
    // Damage one to three bytes of the entry store's tail, its records, the value store's tail or
    // an index tail; the builder computes CRCs that match the damaged bytes.
    for (int k = 0, n = 1 + static_cast<int>(pick(3)); k < n; ++k) {
      Buf* target = nullptr;
      switch (pick(4)) {
        case 0:
          target = &pack.entry_stores[0].tail;
          break;
        case 1:
          target = &pack.entry_stores[0].data;
          break;
        case 2:
          target = &pack.value_stores[0].tail;
          break;
        default:
          target = &pack.indexes[pick(pack.indexes.size())];
          break;
      }
      if (target->empty()) continue;
      (*target)[pick(target->size())] = static_cast<std::uint8_t>(pick(3) == 0 ? 0xFF : rng());
    }
    try {
      read_everything(pack.build());
      ++opened;
    } catch (const velmor::Error&) {
    }
  }
  // Most damage leaves something readable; the point is that nothing else happened.
  EXPECT_GT(opened, 0);
}

}  // namespace
