// The names of the files a container is spread over, derived from the output path.
#pragma once

#include <string>

namespace velmor::creator::basic_creator {

// The file holding the content pack: the extension gets "vmrc" appended (x.kiv -> x.kivvmrc),
// or "vmrc" becomes the extension (x -> x.vmrc).
std::string content_file_path(const std::string& outfile);

// The file holding a bare directory pack: x.kiv -> x.kiv.vmrd, x -> x..vmrd.
std::string new_with_extension(const std::string& outfile);

// What the manifest records for a file: its name alone, resolved by the reader against the
// directory of the archive it opened, so an archive can be moved.
std::string location_of(const std::string& path);

}  // namespace velmor::creator::basic_creator
