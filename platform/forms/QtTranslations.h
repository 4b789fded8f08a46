// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Qt's own translations, so that its stock texts (a box's "OK", a dialog's
// buttons) follow the desktop's language. The program's own texts are not
// translated.

#include <QString>

namespace forms {

// Loads Qt's base translation for the first of the default locale's
// interface languages found in `folder` (Qt's translations folder unless
// told; Debian's qt6-translations-l10n fills it) and installs it in the
// application, which must exist. Without one, Qt's English texts stay.
// Says whether one was installed.
bool InstallQtTranslations(const QString& folder = QString());

} // namespace forms
