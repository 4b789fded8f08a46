// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// window-contrast: the contrast of text against its background in parts of
// a screenshot, and the picture's mean luminance, as WCAG measures them.
//   window-contrast PNG LEAST NAME=X,Y,W,H...
// prints one line a part ("NAME 12.34 text #rrggbb on #rrggbb"), then
// "mean-luminance 0.123"; exits 1 when a part's ratio is below LEAST, 2 on
// wrong usage or an unreadable picture.

#include "support/Contrast.h"

#include <QImage>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fputs("usage: window-contrast PNG LEAST NAME=X,Y,W,H...\n", stderr);
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    bool number = false;
    const double least = QString::fromLocal8Bit(argv[2]).toDouble(&number);
    if (picture.isNull() || !number) {
        std::fprintf(stderr, "window-contrast: cannot read %s, or %s is no number\n", argv[1], argv[2]);
        return 2;
    }
    int low = 0;
    for (int i = 3; i < argc; ++i) {
        const QString part = QString::fromLocal8Bit(argv[i]);
        const QString name = part.section(u'=', 0, 0);
        const QStringList edges = part.section(u'=', 1).split(u',');
        if (edges.size() != 4) {
            std::fprintf(stderr, "window-contrast: not NAME=X,Y,W,H: %s\n", argv[i]);
            return 2;
        }
        const QRect area(edges[0].toInt(), edges[1].toInt(), edges[2].toInt(), edges[3].toInt());
        const test_support::TextColors colors = test_support::TextColorsIn(picture, area);
        std::printf("%s %.2f text %s on %s\n", qPrintable(name), colors.Ratio, qPrintable(colors.Text.name()),
                    qPrintable(colors.Background.name()));
        if (colors.Ratio < least)
            ++low;
    }
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            sum += test_support::RelativeLuminance(picture.pixelColor(x, y));
    const double pixels = double(picture.width()) * picture.height();
    std::printf("mean-luminance %.3f\n", pixels > 0 ? sum / pixels : 0.0);
    return low == 0 ? 0 : 1;
}
