#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace mirvanto {

class TilloraButton;
class TilloraLabel;

// A centred failed-load state in place of a list or a screen: what failed ("Could not load
// products"), the reason, and a Retry button. Never an empty list that looks like no data.
class TilloraLoadFailurePanel : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraLoadFailurePanel(const QString &title, int minHeight = 160,
                                     QWidget *parent = nullptr);

    QString title() const;
    QString message() const;
    // The reason under the title (a failure text from tilloraErrorMessage, say).
    void setMessage(const QString &message);
    // At most this many lines of the reason, the last cut with an ellipsis and the whole reason
    // in the tooltip; 0 (the default) shows it whole.
    void setMessageMaxLines(int lines);
    void setOnRetry(std::function<void()> retry);
    TilloraButton *retryButton() const { return m_retry; }

private:
    TilloraLabel *m_title = nullptr;
    TilloraLabel *m_message = nullptr;
    TilloraButton *m_retry = nullptr;
    int m_maxLines = 0;
};

} // namespace mirvanto
