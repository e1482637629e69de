#pragma once

#include <QString>
#include <QWidget>

namespace mirvanto {

class TilloraLabel;

// A centred loading state: a short indeterminate bar over a caption ("Loading products...").
class TilloraLoadingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraLoadingPanel(const QString &message, int minHeight = 160,
                                 QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

private:
    TilloraLabel *m_message = nullptr;
};

} // namespace mirvanto
