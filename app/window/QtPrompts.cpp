/*
 * Implements the prompts with modal Qt dialogs parented to m_parent and captioned with the
 * application's display name. A cancelled file dialog gives nullopt.
 */
#include "app/window/QtPrompts.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

QString Caption() { return QGuiApplication::applicationDisplayName(); }

}  // namespace

void QtPrompts::info(const QString& text) { QMessageBox::information(m_parent, Caption(), text); }

void QtPrompts::warn(const QString& text) { QMessageBox::warning(m_parent, Caption(), text); }

bool QtPrompts::askYesNo(const QString& text) {
  // Yes is the default button, and No or closing the box gives false.
  return QMessageBox::question(m_parent, Caption(), text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<QString> QtPrompts::openFileName(const QString& folder, const QString& filter) {
  // getOpenFileName only returns files that exist.
  const QString path = QFileDialog::getOpenFileName(m_parent, QString(), folder, filter);
  // A cancelled dialog returns an empty path.
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtPrompts::saveFileName(const QString& folder, const QString& filter,
                                               const QString& proposedName,
                                               const QString& defaultSuffix) {
  QFileDialog dialog(m_parent, QString(), folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The suffix is added when the typed name has none of its own.
  dialog.setDefaultSuffix(defaultSuffix);
  // The bare name: the dialog starts in the folder already, and a name joined
  // to an empty folder would show as "./name".
  if (!proposedName.isEmpty()) dialog.selectFile(proposedName);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // An accepted dialog with no usable selection is treated like a cancel.
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return chosen.first();
}
