/*
 * Builds an archive from two kinds of input: contents go to a caching adder wrapped around the
 * basic creator, and entries go to a tree held apart from it. A file's entry carries the address
 * of its content, so the content has to be added before its entry. SimpleCreator::finalize
 * consumes the creator, takes the basic creator back out of the adder and gives it the entries to
 * write, after which nothing more can be added.
 */
#include "libkiv/create/creator.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "libkiv/common/vendor_id.hpp"
#include "libkiv/create/entry_store_creator.hpp"
#include "libkiv/create/warning.hpp"
#include "velmor/creator/basic_creator/basic_creator.hpp"

namespace libkiv::create::creator {

using velmor::creator::basic_creator::BasicCreator;
using velmor::creator::content_pack::CachedContentAdder;

namespace {

// The longest name a mounted filesystem can show.
constexpr std::size_t max_shown_name = 255;

// Warnings for a path stored as given that a mount cannot show whole; at most one of each kind.
void warn_about_path(std::string_view path) {
  bool parent_component = false;
  std::size_t longest = 0;
  // The bound is <= so that the empty component of an empty path or after a last slash is visited
  // too. Capping find's result at the size matters: npos + 1 would wrap begin to 0 and the loop
  // would never end. For "a/b" begin goes 0, 2, 4 and stops, as 4 is past the size of 3.
  for (std::size_t begin = 0; begin <= path.size();) {
    const std::size_t slash = std::min(path.find('/', begin), path.size());
    const std::string_view component = path.substr(begin, slash - begin);
    parent_component = parent_component || component == "..";
    longest = std::max(longest, component.size());
    begin = slash + 1;
  }
  if (parent_component) {
    warning::emit(warning::shown_path(path) + ": stored with a \"..\" component, which a mount cannot show");
  }
  // The length is in bytes, not characters: 128 characters of two bytes each make 256 and are
  // warned about, while 255 bytes pass.
  if (longest > max_shown_name) {
    warning::emit(warning::shown_path(path) + ": stored with a name of " + std::to_string(longest) +
                  " bytes, longer than the " + std::to_string(max_shown_name) + " a mount can show");
  }
}

}  // namespace

// The entry store sits behind its own pointer because finalize hands it to the basic creator
// separately from the adder.
struct SimpleCreator::Impl {
  CachedContentAdder<BasicCreator> adder;
  std::unique_ptr<entry_store_creator::EntryStoreCreator> entry_store;
};

SimpleCreator::SimpleCreator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SimpleCreator::~SimpleCreator() = default;

std::unique_ptr<SimpleCreator> SimpleCreator::create(
    const std::string& outfile, velmor::creator::basic_creator::ConcatMode concat_mode,
    std::shared_ptr<velmor::creator::content_pack::Progress> progress,
    std::shared_ptr<velmor::creator::content_pack::CacheProgress> cache_progress,
    velmor::creator::Compression compression) {
  BasicCreator basic = BasicCreator::create(outfile, concat_mode, common::vendor_id, compression, std::move(progress));
  auto impl = std::make_unique<Impl>(Impl{CachedContentAdder<BasicCreator>(std::move(basic), std::move(cache_progress)),
                                          std::make_unique<entry_store_creator::EntryStoreCreator>()});
  return std::unique_ptr<SimpleCreator>(new SimpleCreator(std::move(impl)));
}

velmor::creator::content_pack::ContentAdder& SimpleCreator::content_adder() { return impl_->adder; }

velmor::bases::types::ContentAddress SimpleCreator::add_hashed_content(
    const velmor::creator::content_pack::ContentHash& hash, std::unique_ptr<velmor::creator::InputReader> content,
    velmor::creator::ContentHint hint) {
  return impl_->adder.cache_content(hash, std::move(content), hint);
}

// The notice goes to the basic creator beneath the cache, the same object that throw_if_failed
// asks.
void SimpleCreator::set_failure_notice(velmor::creator::content_pack::clusterwriter::FailureNotice notice) {
  impl_->adder.inner().set_failure_notice(std::move(notice));
}

void SimpleCreator::throw_if_failed() const { impl_->adder.inner().throw_if_failed(); }

void SimpleCreator::add_entry(const EntryDef& entry) {
  // The entry is added before any warning is given: a refused one throws here, and nothing is then
  // said about a path that was not stored.
  const entry_store_creator::Added added = impl_->entry_store->add_entry(entry);
  warn_about_path(entry.path);
  if (added == entry_store_creator::Added::Replaced) {
    warning::emit(warning::shown_path(entry.path) + ": replaces the earlier entry of the same path");
  }
}

void SimpleCreator::finalize(std::unique_ptr<SimpleCreator> creator, const std::string& outfile) {
  // The implementation is moved out before the creator is destroyed, and both of its parts are
  // moved out before it is destroyed in turn, so the last call works on objects owned by this
  // function alone.
  std::unique_ptr<Impl> impl = std::move(creator->impl_);
  creator.reset();
  BasicCreator basic = std::move(impl->adder).into_inner();
  auto entry_store = std::move(impl->entry_store);
  impl.reset();
  BasicCreator::finalize(std::move(basic), outfile, std::move(entry_store));
}

}  // namespace libkiv::create::creator
