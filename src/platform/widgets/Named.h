#pragma once

// Making a control with its name in one step. Every control carries its name as its objectName,
// so tests find it with findChild and a reader finds it in the window's control tables:
//
//     cboRate = widgets::named<QComboBox>(this, "cboRate");
//     auto* ok = widgets::named<QPushButton>(this, "cmdOK", QStringLiteral("OK"));
//
// The arguments after the name are the control's own constructor arguments before its parent.

#include <QString>
#include <QWidget>

#include <utility>

namespace widgets {

template <class Control, class... Args>
Control* named(QWidget* parent, const char* name, Args&&... args)
{
    auto* control = new Control(std::forward<Args>(args)..., parent);
    control->setObjectName(QLatin1String(name));
    return control;
}

}  // namespace widgets
