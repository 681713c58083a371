/*
 * Describes the command line as data for the shared converter runner, which main calls with this
 * description and zip2kiv::convert. Both required flags are set here, so convert can dereference
 * input and outfile without testing them.
 */
#include "cli.hpp"

#include <string>

namespace zip2kiv {

namespace cli = platform::cli;

convert::ConverterProgram program() {
  // Designated initializers must follow the order in which ConverterProgram declares its members,
  // so a new field has a fixed place in this list.
  return {
      .name = std::string(program_name),
      .about = "Convert a zip archive into a kiv archive.",
      .input = cli::Arg::positional("zip_file", "ZIP_FILE").help("Zip file to convert").hint(cli::ValueHint::FilePath),
      .input_required = true,
      .outfile_required = true,
      .man_input =
          "ZIP_FILE is read through its central directory. Entries stored without compression are "
          "copied from it as they are; the others are decompressed (deflate, deflate64, bzip2, LZMA, "
          "xz and zstd) and compressed again. Both ZIP_FILE and --outfile are needed for a conversion.",
      .man_examples =
          {
              {"Convert a zip file:", {"zip2kiv photos.zip -o photos.kiv"}},
              {"Convert with lz4, which decompresses fastest, or with zstd at level 19:",
               {"zip2kiv -c lz4 data.zip -o data.kiv", "zip2kiv -c zstd=19 data.zip -o data.kiv"}},
              {"Read the archive back through a mount:", {"mount -t fuse.kiv -o ro photos.kiv /mnt/photos"}},
          },
      .see_also = {"tar2kiv(1)", "mount.fuse.kiv(8)", "zip(1)"},
  };
}

}  // namespace zip2kiv
