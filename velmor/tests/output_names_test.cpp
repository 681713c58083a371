// The names of the files a container is spread over.
#include <gtest/gtest.h>

#include "velmor/creator/basic_creator/output_names.hpp"

namespace {

using namespace velmor::creator::basic_creator;

// content_file_path adds vmrc to the existing extension, or .vmrc when there is none.
// new_with_extension puts .vmrd after the extension's dot and text, so an empty extension leaves
// two dots. Dots in a directory name or at the start of the file name don't begin an extension.
TEST(OutputNames, ContentDirectoryAndLocation) {
  struct Case {
    const char* outfile;
    const char* content;
    const char* directory;
  };
  const Case cases[] = {
      {"x.kiv", "x.kivvmrc", "x.kiv.vmrd"},
      {"x", "x.vmrc", "x..vmrd"},
      {"d/x.tar.kiv", "d/x.tar.kivvmrc", "d/x.tar.kiv.vmrd"},
      {"out/a", "out/a.vmrc", "out/a..vmrd"},
      {"d.e/x", "d.e/x.vmrc", "d.e/x..vmrd"},
      {".hidden", ".hidden.vmrc", ".hidden..vmrd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_file_path(c.outfile), c.content) << c.outfile;
    EXPECT_EQ(new_with_extension(c.outfile), c.directory) << c.outfile;
  }
  EXPECT_EQ(location_of("out/a.vmrc"), "a.vmrc");
  EXPECT_EQ(location_of("/abs/dir/a.kivvmrc"), "a.kivvmrc");
  EXPECT_EQ(location_of("a.kivvmrc"), "a.kivvmrc");
}

}  // namespace
