/*
 * Lays out a party summary: a centred caption and document number, a divider, then a row with the
 * avatar, the name, the info lines and an optional edit button. The constructor reads the fields
 * once and builds everything from them. Colours are passed as functions that look up the current
 * theme, so they are not fixed at construction.
 */
#include "shared/widgets/document_editor/tillora_document_party_summary_panel.h"

#include "shared/ui/tillora_button.h"
#include "shared/ui/tillora_initials_avatar.h"
#include "shared/ui/tillora_kit_style.h"
#include "shared/ui/tillora_label.h"
#include "shared/widgets/document_editor/document_text.h"
#include "shared/widgets/document_editor/document_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace mirvanto {

namespace {

class PartyDivider : public QWidget
{
public:
    explicit PartyDivider(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        followTheme(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), DocumentTheme::current().border);
    }
};

// The document number, wrapped when it is long. Every layout pass asks its height for a width
// many times over (once per nested layout), each time laying the text out again: the heights are
// kept for the text, font and style they were measured with.
class PartyNumberLabel : public TilloraLabel
{
public:
    using TilloraLabel::TilloraLabel;

    // Answers from the kept heights when the width is known, else measures once and stores the
    // result. A changed text or font is noticed here by comparison, other changes in
    // changeEvent().
    int heightForWidth(int width) const override
    {
        if (text() != m_measuredText || font() != m_measuredFont) {
            m_heights.clear();
            m_measuredText = text();
            m_measuredFont = font();
        }
        if (const auto known = m_heights.constFind(width); known != m_heights.constEnd())
            return *known;
        // Dragging a window edge brings a new width at each step; this keeps the table at 33
        // entries at most.
        if (m_heights.size() > 32) m_heights.clear();
        const int height = TilloraLabel::heightForWidth(width);
        m_heights.insert(width, height);
        return height;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // Style and contents margins affect the height but are not compared in heightForWidth(),
        // so the heights are dropped here.
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::ContentsRectChange)
            m_heights.clear();
        TilloraLabel::changeEvent(event);
    }

private:
    // Mutable because heightForWidth() is const and fills them while it answers.
    mutable QHash<int, int> m_heights;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
};

} // namespace

// Takes the first character of the first and of the last word, in upper case: "north sea trading"
// gives "NT", "north" gives "N", and a blank name gives "?".
QString initialsFor(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString initials = tilloraLeadingGraphemes(parts.first(), 1);
    // Needs two words, or a single one would have its initial doubled.
    if (parts.size() >= 2) initials += tilloraLeadingGraphemes(parts.last(), 1);
    return initials.toUpper();
}

TilloraDocumentPartySummaryPanel::TilloraDocumentPartySummaryPanel(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("documentPartySummary"));
    const auto muted = [] { return DocumentTheme::current().muted; };
    const auto text = [] { return DocumentTheme::current().text; };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *caption = new DocumentText(m_fields.documentLabel, AppTextStyles::caption(), muted, this);
    caption->setObjectName(QStringLiteral("documentPartyCaption"));
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    column->addSpacing(2);

    // Copied so the colour function does not depend on the panel. A set colour wins; without one
    // the theme's text colour is looked up at each call.
    const std::optional<QColor> numberColor = m_fields.numberColor;
    auto *number = new PartyNumberLabel(
        m_fields.documentNumber, AppTextStyles::display().withWeight(700),
        [numberColor] { return numberColor.value_or(DocumentTheme::current().text); }, this);
    number->setObjectName(QStringLiteral("documentPartyNumber"));
    number->setAlignment(Qt::AlignCenter);
    // Set before any layout pass measures the label, as word wrap is not among the things that
    // clear its kept heights.
    number->setWordWrap(true);
    column->addWidget(number);
    column->addSpacing(8);
    column->addWidget(new PartyDivider(this));
    column->addSpacing(8);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *avatar = new TilloraInitialsAvatar(initialsFor(m_fields.name), 44, {}, this);
    avatar->setObjectName(QStringLiteral("documentPartyAvatar"));
    row->addWidget(avatar, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    auto *name = new DocumentText(m_fields.name, AppTextStyles::body().withWeight(600), text, this);
    name->setObjectName(QStringLiteral("documentPartyName"));
    lines->addWidget(name);
    const QStringList info = shownInfoLines();
    for (const QString &line : info) {
        auto *label = new DocumentText(line, AppTextStyles::caption(), muted, this);
        label->setObjectName(QStringLiteral("documentPartyInfo"));
        lines->addWidget(label);
    }
    row->addLayout(lines, 1);

    // Without an edit callback both the button and the gap before it are left out, and the text
    // lines get the width.
    if (m_fields.onEdit) {
        const auto onEdit = m_fields.onEdit;
        m_edit = new TilloraButton(
            QStringLiteral("Edit"), [onEdit] { onEdit(); }, TilloraButtonVariant::ghost, {}, this);
        m_edit->setObjectName(QStringLiteral("documentPartyEdit"));
        m_edit->setButtonHeight(32);
        row->addSpacing(4);
        row->addWidget(m_edit, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);
}

// Collects the contact line, the second contact line and then the info lines, trimmed and without
// blanks. The contact " Room 4 ", no second line and the info lines "" and "Floor 2" give "Room
// 4", "Floor 2".
QStringList TilloraDocumentPartySummaryPanel::shownInfoLines() const
{
    QStringList lines;
    const auto add = [&lines](const QString &line) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) lines.append(trimmed);
    };
    // An unset line becomes an empty string, which the blank check drops.
    add(m_fields.contactLine.value_or(QString()));
    add(m_fields.secondContactLine.value_or(QString()));
    for (const QString &line : m_fields.infoLines)
        add(line);
    return lines;
}

} // namespace mirvanto
