#include "mount_fuse_kiv/app.hpp"

int main(int argc, char** argv) { return mount_fuse_kiv::run(argc, argv); }
