/*
 * Writes a container file: room for the headers, the packs one after another, then a locator for
 * each pack and the check info. The file passes back and forth between two owners: into_file moves
 * the creator into a view through which one pack is written, and close moves it back with that
 * pack's locator added. finalize takes the creator when no view is open and returns the finished
 * file.
 */
#include "velmor/creator/container_pack.hpp"

#include "velmor/bases/types/error.hpp"
#include "velmor/bases/write/out_stream.hpp"
#include "velmor/common/check_info.hpp"
#include "velmor/common/kind_headers.hpp"
#include "velmor/creator/pack_frame.hpp"

namespace velmor::creator::container_pack {

using bases::io::Whence;

ContainerPackCreator ContainerPackCreator::from_file(std::unique_ptr<PackRecipient> file,
                                                     bases::types::FreeData free_data) {
  // Leaves room for the headers, whose locator position and pack count are not known before
  // finalize.
  file->seek(Whence::Start, common::PackHeader::headers_size);
  return ContainerPackCreator(std::move(file), free_data);
}

std::unique_ptr<InContainerFile> ContainerPackCreator::into_file(ContainerPackCreator creator) {
  const bases::types::Offset start = creator.file_->seek(Whence::Current, 0);
  return std::unique_ptr<InContainerFile>(new InContainerFile(std::move(creator), start));
}

std::unique_ptr<PackRecipient> ContainerPackCreator::finalize(ContainerPackCreator creator) {
  PackRecipient& file = *creator.file_;
  const bases::types::Offset locators_pos = file.tell();
  for (const auto& locator : creator.packs_) file.ser_write(locator);
  const bases::types::Offset check_info_pos = file.tell();

  common::ContainerPackHeader kind_header;
  kind_header.locators_pos = locators_pos;
  // The cast loses nothing, because close refuses to go past 65535 packs.
  kind_header.pack_count = static_cast<std::uint16_t>(creator.packs_.size());
  kind_header.free_data = creator.free_data_;

  const creator::private_::PackClosing closing{
      .kind = common::PackKind::Container, .check_pos = check_info_pos, .blake3_checked = false};
  creator::private_::close_pack(file, closing, kind_header);
  return std::move(creator.file_);
}

std::uint64_t InContainerFile::seek(Whence whence, std::int64_t offset) {
  return bases::write::private_::Skip(*creator_.file_, skip_).seek(whence, offset);
}

ContainerPackCreator InContainerFile::close(std::unique_ptr<InContainerFile> view, const common::Uuid& uuid) {
  // Offsets in the view count from the pack's start, so its end is its size. Rewinding the view
  // then puts the underlying file at the pack's absolute start. A pack lying from byte 1000 to
  // 1500 gives size 500 and start 1000.
  const bases::types::Size size = view->seek(Whence::End, 0);
  view->seek(Whence::Start, 0);
  const bases::types::Offset start = view->creator_.file_->tell();
  // Back to the end, or the next pack or the locators would overwrite this one.
  view->creator_.file_->seek(Whence::End, 0);
  ContainerPackCreator creator = std::move(view->creator_);
  if (creator.packs_.size() >= 0xFFFF) throw Error::other_static("A container holds at most 65535 packs");
  creator.packs_.emplace_back(uuid, size, start);
  return creator;
}

}  // namespace velmor::creator::container_pack
