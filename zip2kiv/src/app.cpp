#include "app.hpp"

#include <system_error>

#include "cli.hpp"
#include "converter.hpp"
#include "platform/convert/modes.hpp"
#include "velmor/bases/types/error.hpp"

namespace zip2kiv {

void main(int argc, const char* const* argv) {
  const Cli cli = platform::convert::parse_or_exit<Cli>(argc, argv);
  if (platform::convert::run_print_mode(cli, &Cli::command, kName)) return;
  convert(cli);
}

std::string render_error(const std::exception& error) {
  namespace err = velmor::bases::types::error;
  if (const auto* e = dynamic_cast<const velmor::Error*>(&error)) return "Error: " + e->debug();
  if (const auto* e = dynamic_cast<const std::system_error*>(&error)) {
    return "Error: " + velmor::Error(err::IoError::custom(e->code().value(), e->what())).debug();
  }
  return "Error: " + velmor::Error::from_exception(error).debug();
}

int run(int argc, const char* const* argv) {
  return platform::convert::run_main([&] { main(argc, argv); }, render_error);
}

}  // namespace zip2kiv
