/*
 * Entry point of the text tests; all setup and test running is left to the shared GL test runner.
 */
#include "../support/gl_test_main.h"

int main(int argc, char** argv) { return zev::test::RunGlTests(argc, argv); }
