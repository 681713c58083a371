// The error report of zip2kiv and mount.fuse.kiv: a readable message and its causes, then the "Kind: " line.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "convert/error_report.hpp"
#include "velmor/bases/types/error.hpp"

namespace {

using convert::render_container_error;

template <class F>
std::string rendered(F&& thrower) {
  try {
    thrower();
  } catch (const std::exception& e) {
    return render_container_error(e);
  }
  return "nothing thrown";
}

TEST(ContainerErrorReport, MessageCausesThenTheInnermostKind) {
  EXPECT_EQ(rendered([] { throw velmor::Error::other_static("Invalid path"); }),
            "Error: Unknown error : Invalid path\nKind: OtherStatic(\"Invalid path\")\n");

  // A member named around the container error: the kind is that of the error, not of its wrapper.
  EXPECT_EQ(rendered([] {
              try {
                throw velmor::Error::other_static("Invalid path");
              } catch (...) {
                std::throw_with_nested(std::runtime_error("a/../../x"));
              }
            }),
            "Error: a/../../x\n\nCaused by:\n    Unknown error : Invalid path\nKind: OtherStatic(\"Invalid path\")\n");

  // Another type becomes the container error it stands for.
  const std::string io = rendered([] { throw std::system_error(ENOSPC, std::generic_category(), "cannot write"); });
  EXPECT_EQ(io.rfind("Error: cannot write: No space left on device\nKind: Io(IoError { code: 28,", 0), 0u) << io;
}

}  // namespace
