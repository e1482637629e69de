#pragma once

#include <QString>
#include <QWidget>

namespace mirvanto {

class TilloraLabel;

// The full-window start-up view: the app logo, an indeterminate bar and a message
// ("Starting Mirvanto...") on the page background.
class TilloraAppLoadingScreen : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraAppLoadingScreen(const QString &message, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TilloraLabel *m_message = nullptr;
};

// The 82 x 82 brand mark of loading views (the shipped logo, or a drawn mark without it).
QWidget *createTilloraLoadingBrand(QWidget *parent = nullptr);

} // namespace mirvanto
