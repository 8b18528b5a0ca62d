// The fault tests' main: the mount namespace is entered before gtest or the
// tests start any thread, since unshare affects only the calling thread.
#include <gtest/gtest.h>

#include "faults/mounts.hpp"

int main(int argc, char** argv) {
    orvi::test::private_mounts_available();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
