#include "app.hpp"

int main(int argc, char** argv) { return zip2kiv::run(argc, argv); }
