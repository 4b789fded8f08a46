// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Contrast of two colours as WCAG 2 measures it: relative luminance of the
// sRGB colours, (lighter + 0.05) / (darker + 0.05), from 1 to 21. Text is
// readable from 4.5:1, large text and disabled text from 3:1.

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <map>

namespace test_support {

inline double RelativeLuminance(QColor color)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

inline double ContrastRatio(QColor a, QColor b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The text in `area` of a picture: its background is the colour most of its
// pixels have; its text colour the one that differs most from that (a
// glyph's stem is drawn in the full text colour, its edges blended), among
// those of at least three pixels, so that one stray pixel is no text.
struct TextColors {
    QColor Background;
    QColor Text;
    double Ratio = 1.0;
};

inline TextColors TextColorsIn(const QImage& picture, const QRect& area)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect inside = area & image.rect();
    std::map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) & RGB_MASK];
    TextColors colors;
    if (counts.empty())
        return colors;
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    colors.Background = QColor::fromRgb(most->first);
    colors.Text = colors.Background;
    for (const auto& [rgb, count] : counts) {
        if (count < 3)
            continue;
        const double ratio = ContrastRatio(QColor::fromRgb(rgb), colors.Background);
        if (ratio > colors.Ratio) {
            colors.Ratio = ratio;
            colors.Text = QColor::fromRgb(rgb);
        }
    }
    return colors;
}

} // namespace test_support
