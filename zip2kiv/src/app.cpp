#include "app.hpp"

#include "cli.hpp"
#include "converter.hpp"
#include "platform/convert/error_report.hpp"
#include "platform/convert/modes.hpp"

namespace zip2kiv {

void main(int argc, const char* const* argv) {
  const Cli cli = platform::convert::parse_or_exit<Cli>(argc, argv);
  if (platform::convert::run_print_mode(cli, &Cli::command, kName)) return;
  convert(cli);
}

int run(int argc, const char* const* argv) {
  return platform::convert::run_main([&] { main(argc, argv); }, platform::convert::render_container_error);
}

}  // namespace zip2kiv
