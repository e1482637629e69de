#pragma once

#include <QObject>

namespace mirvanto {

// An integer that starts at 0 and grows by one on every real change of the value it stands
// for. Listeners keep no copy of that value: they reload or rebuild when the counter moves.
class ChangeCounter : public QObject
{
    Q_OBJECT
public:
    explicit ChangeCounter(QObject *parent = nullptr)
        : QObject(parent)
    {}

    int value() const { return m_value; }
    void bump()
    {
        ++m_value;
        Q_EMIT changed(m_value);
    }
    // Tests only: back to 0 without telling anyone.
    void resetForTests() { m_value = 0; }

Q_SIGNALS:
    void changed(int value);

private:
    int m_value = 0;
};

} // namespace mirvanto
