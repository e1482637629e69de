#pragma once

#include <QWidget>

#include <QCoroTask>

namespace mirvanto {

// The page of route "/auth/boot": waits at least 800 ms (fetching the profile meanwhile, whose
// failures are ignored), then replaces the whole stack with the home of the role the session
// had when the page opened.
class PostLoginSplash : public QWidget
{
    Q_OBJECT
public:
    explicit PostLoginSplash(QWidget *parent = nullptr);

private:
    QCoro::Task<> boot();
};

} // namespace mirvanto
