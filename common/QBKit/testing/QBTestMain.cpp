// The main of every test executable: the tests, then the process-wide
// singletons ended in order, so that the exit cannot run a destructor
// against a singleton that is already gone.
#include "common/QBKit/app/QBSingletonShutdown.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    QBShutdownSingletons();
    return result;
}
