#include "TextHeight.h"

#include <QFontMetrics>

int TextHeightOf(const QFont& font)
{
    return QFontMetrics(font).size(Qt::TextSingleLine, QStringLiteral("0")).height();
}
