/*
 * Runs around each test function; the reset comes first, so what setUp() installs survives it.
 */
#include "support/test_case.h"

#include "support/test_main.h"

namespace mirvanto::test {

void TestCase::init()
{
    if (m_reset == Reset::BeforeEachFunction) resetProcessState();
    setUp();
}

void TestCase::cleanup()
{
    tearDown();
}

} // namespace mirvanto::test
