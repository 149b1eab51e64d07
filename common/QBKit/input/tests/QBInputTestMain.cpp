#include <gtest/gtest.h>

// The shared test-support library may provide a main of its own; a strong definition there
// replaces this one.
__attribute__((weak)) int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
