#pragma once
// The main window's title: "Kestrana <version>", so that the PCs of a line
// can be told apart. On the simulated bridge it says so, so that an
// environment variable left in a login profile cannot pass unnoticed.

#include <QString>

QString MainWindowTitle(bool simulatedBridge);
