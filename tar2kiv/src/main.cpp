#include "app.hpp"

int main(int argc, char** argv) { return tar2kiv::run(argc, argv); }
