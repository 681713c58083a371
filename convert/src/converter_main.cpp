#include "convert/converter_main.hpp"

#include "kiv/version.hpp"
#include "libkiv/create/warning.hpp"
#include "platform/cli/exit_status.hpp"
#include "platform/crash/safe_main.hpp"

namespace convert {

int run_converter(int argc, char** argv, std::string_view bin_name,
                  const std::function<void(int argc, const char* const* argv)>& main,
                  const std::function<std::string(const std::exception&)>& render_error) {
  return platform::crash::safe_main(
      argc, argv,
      {.metadata = {std::string(bin_name), std::string(kiv::version), std::string(kiv::homepage)},
       .prepare =
           [] {
             libkiv::create::warning::set_sink(libkiv::create::warning::print_to_stderr);
             platform::crash::remove_leftovers_on_interrupt();
           },
       .run =
           [&](int argc, char** argv) {
             main(argc, argv);
             return platform::cli::exit_status::success;
           },
       .render_error = render_error});
}

}  // namespace convert
