#include "Controls.h"

#include "Application.h"

#include <QFontMetrics>

#include <limits>

int TextHeightOf(const QFont& font)
{
    return QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("0")).height();
}

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

std::string TLabel::Caption() const
{
    return text().toStdString();
}

void TLabel::SetCaption(const std::string& caption)
{
    setText(QString::fromStdString(caption));
    FitToText();
}

void TLabel::FitToText()
{
    const QSize size = QFontMetrics(font()).size(Qt::TextSingleLine, text());
    resize(size.width(), std::max(size.height(), TextHeightOf(font())));
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    // Qt cuts texts at 32767 characters by default; the edits have no limit
    // of their own.
    setMaxLength(std::numeric_limits<int>::max());
    setFocusPolicy(Qt::StrongFocus);
}

std::string TEdit::Text() const
{
    return text().toStdString();
}

void TEdit::SetText(std::string text)
{
    const QString replacement = QString::fromStdString(text);
    if (replacement == QLineEdit::text())
        return;
    setText(replacement);
}

void TEdit::FitHeightToFont()
{
    resize(width(), TextHeightOf(font()) + 8);
}

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // An auto-default button becomes the default button while it has the
    // focus and stops being it when it loses the focus; it also makes Enter
    // click it then. It is never the default button otherwise.
    setAutoDefault(true);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick)
            Dispatch([this] { OnClick(this); });
    });
}

std::string TButton::Caption() const
{
    return text().toStdString();
}

void TButton::SetCaption(const std::string& caption)
{
    setText(QString::fromStdString(caption));
}
