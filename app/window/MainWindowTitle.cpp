/*
 * Builds the window title from the program's name and version, adding a simulated marker when
 * asked.
 */
#include "app/window/MainWindowTitle.h"

#include "app/KestranaVersion.h"

QString MainWindowTitle(bool simulatedBridge) {
  QString title = QString::fromStdString(KestranaNameAndVersion());
  if (simulatedBridge) title += QStringLiteral("（模拟 simulated）");
  return title;
}
