#include <clocale>
#include <gtest/gtest.h>

// The program takes the user's locale and then makes LC_CTYPE UTF-8 (the drivers convert
// narrow text through it); the tests that run the dialogue in this process do the same.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
