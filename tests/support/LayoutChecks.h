#pragma once

// Checks of a window's layout as the user sees it.

#include <QStringList>

class QWidget;

namespace testsupport {

// The texts under root that need more room than their control has, each as
// "name 'text' needs N px, has M": single-line labels, push buttons, check boxes, radio
// buttons, group box titles and tab texts. Only controls visible within root are looked at.
QStringList clippedTexts(QWidget* root);

// The same for a window as the user gets it: shown (not modally), its layouts settled.
QStringList clippedTextsWhenShown(QWidget* window);

}  // namespace testsupport
