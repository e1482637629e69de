#pragma once

#include <QCoroTask>
#include <QWidget>

class QStackedLayout;

namespace mirvanto {

// The program's window. Shows the start-up loading view until the shared HTTP client and the
// stored theme are ready, then the root application.
class MirvantoBootstrap : public QWidget
{
    Q_OBJECT
public:
    explicit MirvantoBootstrap(QStringList arguments = {}, QWidget *parent = nullptr);

    bool isReady() const { return m_ready; }

Q_SIGNALS:
    void ready();

private:
    QCoro::Task<> boot();
    void showApp();

    QStringList m_arguments;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    bool m_ready = false;
};

} // namespace mirvanto
