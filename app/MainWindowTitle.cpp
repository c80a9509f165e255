/*
 * Builds the main window's title, with a suffix when the bridge is simulated.
 */
#include "app/MainWindowTitle.h"

QString MainWindowTitle(bool simulatedBridge) {
  QString title = QStringLiteral("Kestrana");
  if (simulatedBridge) title += QStringLiteral("（模拟 simulated）");
  return title;
}
