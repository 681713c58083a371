/*
 * Process entry point: run_converter gets the program's description, the conversion and the error
 * renderer.
 */
#include "cli.hpp"
#include "convert/converter_main.hpp"
#include "converter.hpp"
#include "convert/error_report.hpp"

int main(int argc, char** argv) {
  return convert::run_converter(argc, argv, tar2kiv::program(), tar2kiv::convert, convert::render_error);
}
