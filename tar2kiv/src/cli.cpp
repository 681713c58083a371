/*
 * Describes the program to the shared converter code as a single value: its name, its about line,
 * its one positional argument and the man page's own parts.
 */
#include "cli.hpp"

#include <string>

namespace tar2kiv {

namespace cli = platform::cli;

// The man_input text restates rules that code elsewhere applies: input_kind takes an absent
// argument or "-" as standard input and the two URL prefixes as an address, and settle_output_name
// throws for standard input without an outfile. A change to either needs one here.
convert::ConverterProgram program() {
  // Designated initialisers must keep the order in which ConverterProgram declares its members.
  return {
      .name = std::string(program_name),
      .about = "Convert a tar archive into a kiv archive.",
      .input = cli::Arg::positional("tar_file", "TAR_FILE").help("Tar file to convert").hint(cli::ValueHint::FilePath),
      .man_input =
          "TAR_FILE is a file, an http:// or https:// address, or standard input when it is absent or "
          "\"-\"; it may be compressed with gzip, bzip2, xz or zstd, which is recognised by its first "
          "bytes. Without --outfile the archive is named after TAR_FILE, its tar and compression "
          "extensions replaced by .kiv, in the current directory; standard input needs --outfile.",
      .man_examples =
          {
              {"Convert a compressed tar file; the archive is linux.kiv:", {"tar2kiv linux.tar.xz"}},
              {"Convert what another program writes to standard input:",
               {"tar -C project -cf - . | tar2kiv -o project.kiv"}},
              {"Convert a tar file from an address:", {"tar2kiv https://example.org/release.tar.gz -o release.kiv"}},
              {"Compress harder with zstd at level 19, or store the contents without compression:",
               {"tar2kiv -c zstd=19 backup.tar -o backup.kiv", "tar2kiv -c none backup.tar -o backup.kiv"}},
              {"Read the archive back through a mount:", {"mount -t fuse.kiv -o ro linux.kiv /mnt/linux"}},
          },
      .see_also = {"zip2kiv(1)", "mount.fuse.kiv(8)", "tar(1)"},
  };
}

}  // namespace tar2kiv
