#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QPaintEvent;

namespace mirvanto {

// The editor's picture: the picked bytes, else the product's picture (through the one image
// cache), else the initials of the name typed.
class EditorImagePreview : public QWidget
{
public:
    EditorImagePreview(int size, QWidget *parent);

    void set(const std::optional<QByteArray> &bytes, const std::optional<QString> &url,
             const QString &initials);

    bool showsPicture() const
    {
        return !m_picked.isNull() || (!m_url.isEmpty() && !m_remote.isNull());
    }
    QString initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_size;
    QString m_initials;
    QImage m_picked;
    QImage m_remote;
    QString m_url;
    bool m_remoteFailed = false;
};

} // namespace mirvanto
