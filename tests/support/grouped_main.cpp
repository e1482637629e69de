// The main() of a test program that holds a folder's tests.

#include "support/test_main.h"

int main(int argc, char **argv)
{
    return mirvanto::test::runRegisteredTest(argc, argv);
}
