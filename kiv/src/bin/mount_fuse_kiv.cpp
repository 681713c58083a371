#include "mount_fuse_kiv/inner.hpp"

int main(int argc, char** argv) { return mount_fuse_kiv::run(argc, argv); }
