/*
 * Installs the crash reporter and then runs the program, turning a std::exception into its
 * rendered message and a failure status while any other throw passes through uncaught.
 */
#include "platform/crash/safe_main.hpp"

#include <cstdio>

#include "platform/cli/exit_status.hpp"

namespace platform::crash {

int safe_main(int argc, char** argv, const Program& program) {
  install(program.metadata);
  if (program.prepare) program.prepare();
  try {
    return program.run(argc, argv);
  } catch (const std::exception& e) {
    const std::string text = program.render_error(e);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    return cli::exit_status::failure;
  }
}

}  // namespace platform::crash
