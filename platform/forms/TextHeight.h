#pragma once
// The measure stored layouts are made for.

class QFont;

// Height of the text "0" in `font`, in pixels.
int TextHeightOf(const QFont& font);
