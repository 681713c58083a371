#include "cli.hpp"

namespace zip2kiv {

namespace cli = platform::cli;

namespace {

void describe_in_man_page(cli::ManPage& man) {
  man.sections.push_back(
      {"Input and output",
       {"ZIP_FILE is read through its central directory. Entries stored without compression are copied from it "
        "as they are; the others are decompressed (deflate, deflate64, bzip2, LZMA, xz and zstd) and compressed "
        "again. Both ZIP_FILE and --outfile are needed for a conversion.",
        "The archive is written to a temporary file beside it and takes its name only once complete."}});
  man.examples = {
      {"Convert a zip file:", {"zip2kiv photos.zip -o photos.kiv"}},
      {"Convert with lz4, which decompresses fastest, or with zstd at level 19:",
       {"zip2kiv -c lz4 data.zip -o data.kiv", "zip2kiv -c zstd=19 data.zip -o data.kiv"}},
      {"Read the archive back through a mount:", {"mount -t fuse.kiv -o ro photos.kiv /mnt/photos"}},
  };
  man.see_also = {"tar2kiv(1)", "mount.fuse.kiv(8)", "zip(1)"};
}

}  // namespace

cli::Command Cli::command() {
  cli::Command c{std::string(program_name)};
  cli::Arg zip_file =
      cli::Arg::positional("zip_file", "ZIP_FILE").help("Zip file to convert").hint(cli::ValueHint::FilePath);
  c.arg(std::move(required_for_conversion(zip_file)));
  declare(c, true);
  describe(c, "Convert a zip archive into a kiv archive.");
  describe_in_man_page(c.man_page());
  return c;
}

Cli Cli::from_arg_matches(const cli::Matches& matches) {
  Cli out;
  out.zip_file = matches.value("zip_file");
  out.read(matches);
  return out;
}

}  // namespace zip2kiv
