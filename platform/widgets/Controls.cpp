#include "Controls.h"

#include "Application.h"

#include <QFontMetrics>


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
