#pragma once

#include <QObject>

namespace mirvanto::test {

// The base of every test class. Before each test function (each row of a data-driven one)
// it puts every process-wide holder back to a first start (resetProcessState()), then runs
// setUp(); after the function it runs tearDown(). A test class overrides setUp()/tearDown()
// for its own set-up and never declares init() or cleanup() slots (the test main refuses to
// run one that does, since it would skip the reset).
//
// Declare setUp()/tearDown() outside the `private Q_SLOTS:` section (under `protected:`):
// QtTest runs every private slot as a test function.
//
// A story told over several test functions (sign in, then open a module, ...) passes
// Reset::OncePerCase: the holders are then reset once, before initTestCase(), and each
// function goes on from where the last one left.
class TestCase : public QObject
{
    Q_OBJECT

public:
    enum class Reset { BeforeEachFunction, OncePerCase };

    explicit TestCase(Reset reset = Reset::BeforeEachFunction)
        : m_reset(reset)
    {}

protected:
    virtual void setUp() {}
    virtual void tearDown() {}

private Q_SLOTS:
    void init();
    void cleanup();

private:
    Reset m_reset;
};

} // namespace mirvanto::test
