/*
 * An application-wide event filter that swallows left-button presses and double-clicks aimed at
 * any widget of one window while isBusy returns true.
 */
#include "app/window/BusyClickFilter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

BusyClickFilter::BusyClickFilter(QWidget* window, std::function<bool()> isBusy, QObject* parent)
    : QObject(parent), window_(window), isBusy_(std::move(isBusy)) {
  // Without an application object nothing is installed, and the destructor likewise skips removal.
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->installEventFilter(this);
}

BusyClickFilter::~BusyClickFilter() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

bool BusyClickFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
  if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->window() != window_) return false;
  // An empty callback never blocks a click.
  return isBusy_ && isBusy_();
}
